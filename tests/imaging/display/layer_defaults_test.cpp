// A layer's SetDefaults and its user-data block: a block the layer owns is freed (run under
// LeakSanitizer, the old way of only forgetting it leaks), a caller's block is only forgotten.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/view/ie_layer.h"

using namespace imaging;

TEST(LayerRecord, SetDefaultsFreesAnOwnedUserDataBlock) {
  TIELayer l(nullptr, nullptr, false);
  std::memcpy(l.AllocUserData(64), "owned", 5);
  l.Opacity = 10;
  l.SetDefaults();
  EXPECT_EQ(l.UserData(), nullptr);
  EXPECT_EQ(l.UserDataSize(), 0);
  EXPECT_EQ(l.Opacity, 255);
  char caller[4] = "abc";
  l.SetUserData(caller, 0);
  l.SetDefaults();
  EXPECT_EQ(l.UserData(), nullptr);
  EXPECT_STREQ(caller, "abc");
}
