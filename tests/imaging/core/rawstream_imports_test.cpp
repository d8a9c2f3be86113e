// Drawing one image into another with opacity and alpha.
#include <gtest/gtest.h>

#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

TEST(RawStreamImports, CopyRectWithAlphaTakesTheSmallerOfAlphaAndOpacity) {
  struct Case {
    int32_t sourceAlpha;  // -1: no alpha channel
    uint8_t expected;
  };
  for (const Case c : {Case{-1, 128}, Case{200, 128}, Case{50, 50}}) {
    auto src = NewImage(Storage::Memory, 4, 3, ie24RGB);
    FillPattern(*src);
    if (c.sourceAlpha >= 0) {
      src->GetAlphaChannel()->Fill(c.sourceAlpha);
      src->GetAlphaChannel()->Full = false;
    }
    auto dst = NewImage(Storage::Memory, 6, 5, ie24RGB);
    dst->Fill(0);
    src->CopyRectWithAlphaTo(dst.get(), 1, 1, 128, rfNone, 0, 0, 4, 3, 4, 3);
    for (int32_t y = 1; y <= 3; ++y)
      for (int32_t x = 1; x <= 4; ++x) {
        ASSERT_EQ(dst->GetAlphaValue(x, y), c.expected) << c.sourceAlpha;
        ASSERT_EQ(GetBytes(*dst, x, y), GetBytes(*src, x - 1, y - 1));
      }
    EXPECT_EQ(dst->GetAlphaValue(0, 0), 255);
  }
}

TEST(RawStreamImports, CopyRectWithAlphaClipsANegativeDestination) {
  auto src = NewImage(Storage::Memory, 20, 1, ie24RGB);
  for (int32_t x = 0; x < 20; ++x) SetBytes(*src, x, 0, {uint8_t(x), 0, 0});
  auto dst = NewImage(Storage::File, 5, 1, ie24RGB);
  dst->Fill(0);
  src->CopyRectWithAlphaTo(dst.get(), -10, 0, 255, rfNone, 0, 0, 20, 1, 20, 1);
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(GetBytes(*dst, x, 0)[0], 10 + x);
}

// A destination that has no alpha channel of its own (it is another image's alpha channel, made
// 24-bit) takes the colours alone (the copy wrote the opacity through the channel it lacked).
TEST(RawStreamImports, CopyRectWithAlphaIntoAnImageWithoutAlphaTakesTheColours) {
  auto src = NewImage(Storage::Memory, 3, 2, ie24RGB);
  FillPattern(*src);
  for (bool srcAlpha : {false, true}) {
    if (srcAlpha) {
      src->GetAlphaChannel()->Fill(90);
      src->GetAlphaChannel()->Full = false;
    }
    auto owner = NewImage(Storage::Memory, 4, 4, ie24RGB);
    TIEBitmap* dst = owner->GetAlphaChannel();
    ASSERT_TRUE(dst->ConvertToPixelFormat(ie24RGB));
    ASSERT_EQ(dst->GetAlphaChannel(), nullptr);
    src->CopyRectWithAlphaTo(dst, 1, 1, 128, rfNone, 0, 0, 3, 2, 3, 2);
    for (int32_t y = 1; y <= 2; ++y)
      for (int32_t x = 1; x <= 3; ++x) ASSERT_EQ(GetBytes(*dst, x, y), GetBytes(*src, x - 1, y - 1)) << srcAlpha;
  }
}

}  // namespace
