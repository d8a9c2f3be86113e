// Resolution adjustment: unequal resolutions become equal, the image stretched to match.
#include <gtest/gtest.h>

#include <memory>

#include "ie_test_util.h"
#include "imaging/core/ie_io.h"
#include "imaging/core/ie_params.h"

using namespace imaging_test;

TEST(AdjustDPI, StretchesTheShorterSide) {
  struct Case {
    int32_t w, h, dx, dy;
    bool filtered;
    int32_t ew, eh, edpi;
  };
  const Case cases[] = {
      {1000, 500, 300, 150, false, 1000, 1000, 300},
      {1000, 500, 300, 150, true, 1000, 1000, 300},
      {40, 80, 100, 200, false, 80, 80, 200},
  };
  for (const Case& c : cases) {
    auto b = NewImage(Storage::Memory, c.w, c.h, ie24RGB);
    b->GetAlphaChannel();
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(b.get()));
    io->FilteredAdjustDPI = c.filtered;
    io->Params().Width = c.w;
    io->Params().Height = c.h;
    io->Params().DpiX = c.dx;
    io->Params().DpiY = c.dy;
    io->AdjustDPI();
    EXPECT_EQ(b->Width(), c.ew);
    EXPECT_EQ(b->Height(), c.eh);
    EXPECT_EQ(io->Params().Width, c.ew);
    EXPECT_EQ(io->Params().Height, c.eh);
    EXPECT_EQ(io->Params().DpiX, c.edpi);
    EXPECT_EQ(io->Params().DpiY, c.edpi);
    ASSERT_TRUE(b->HasAlphaChannel());
    EXPECT_EQ(b->GetAlphaChannel()->Width(), c.ew);
    EXPECT_EQ(b->GetAlphaChannel()->Height(), c.eh);
  }
}

TEST(AdjustDPI, EqualOrMissingResolutionChangesNothing) {
  for (auto [dx, dy] : {std::pair{150, 150}, {0, 150}, {300, 0}}) {
    auto b = NewImage(Storage::Memory, 20, 10, ie24RGB);
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(b.get()));
    io->Params().Width = 20;
    io->Params().Height = 10;
    io->Params().DpiX = dx;
    io->Params().DpiY = dy;
    io->AdjustDPI();
    EXPECT_EQ(b->Width(), 20);
    EXPECT_EQ(b->Height(), 10);
  }
}
