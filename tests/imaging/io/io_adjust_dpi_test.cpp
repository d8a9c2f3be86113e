// Resolution adjustment: unequal resolutions become equal, the image stretched to match.
#include <gtest/gtest.h>

#include <memory>

#include "common/test_paths.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging_test;

// The axis with the lower resolution is scaled by the ratio of the two, and both then carry the
// higher one: 500 rows at 300 x 150 dpi become 500 * 300 / 150 = 1000, and 40 columns at 100 x 200
// become 80. The first two rows differ only in the filter switch, which must not change the sizes.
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
    // Called for its effect: the channel must exist before the adjustment, so that the checks
    // below can see it stretched along with the pixels.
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
  // A resolution of 0 gives no ratio to scale by: with {0, 150} the width would be 20 * 150 / 0.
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

// Resolutions from a file may ask for any size: a stretched size over the memory budget of loads,
// or one that cannot be allocated, is refused with the abort flag and a warning, and leaves the
// image and its parameters as they were (2000 x 1000 at 100000 x 1 dpi once gave 0 x 0).
TEST(AdjustDPI, SizesOverTheBudgetOrMemoryAreRefused) {
  struct Case {
    const char* What;
    int32_t w, h, dx, dy;
    int64_t Budget, AllocationLimit;
  };
  // The sizes asked for: 1000 * 100000 is 100,000,000 rows; 1000 * 300 / 150 makes 2000 x 2000, or
  // 4,000,000 pixels against 3,000,000; 1000 * 10000000 is a width of 10,000,000,000, more than
  // int32_t holds; the last is 2000 x 2000 again, about 12 MB at 24 bits against 1 MiB.
  const Case cases[] = {
      {"over the default budget", 2000, 1000, 100000, 1, IEDefaultLoadBudget, -1},
      {"over a set budget", 2000, 1000, 300, 150, 3000000, -1},
      {"past 32 bits without a budget", 1000, 2000, 1, 10000000, 0, -1},
      {"no memory", 2000, 1000, 300, 150, 0, 1 << 20},
  };
  for (const Case& c : cases) {
    auto b = NewImage(Storage::Memory, c.w, c.h, ie24RGB);
    b->SetPixel24(c.w - 1, c.h - 1, TRGB{1, 2, 3});
    b->GetAlphaChannel();
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(b.get()));
    io->Params().Width = c.w;
    io->Params().Height = c.h;
    io->Params().DpiX = c.dx;
    io->Params().DpiY = c.dy;
    // The limits are set only once the image exists: 2000 x 1000 at 24 bits takes about 6 MB,
    // itself more than the last row's 1 MiB.
    IESetLoadBudget(c.Budget);
    IESetAllocationLimit(c.AllocationLimit);
    IEFileFallback = c.AllocationLimit < 0;
    io->AdjustDPI();
    // These settings are global, so they go back before the next row creates its image.
    IEFileFallback = true;
    IESetAllocationLimit(-1);
    IESetLoadBudget(IEDefaultLoadBudget);
    EXPECT_TRUE(io->Aborting) << c.What;
    EXPECT_NE(io->LastWarning.find("Resolution adjustment to "), std::string::npos) << c.What << ": " << io->LastWarning;
    EXPECT_EQ(b->Width(), c.w) << c.What;
    EXPECT_EQ(b->Height(), c.h) << c.What;
    // The pixel marked in the last corner shows that the contents survived the refusal, not just
    // the size.
    EXPECT_EQ(b->GetPixel24(c.w - 1, c.h - 1), (TRGB{1, 2, 3})) << c.What;
    EXPECT_EQ(b->GetAlphaChannel()->Width(), c.w) << c.What;
    EXPECT_EQ(io->Params().Width, c.w) << c.What;
    EXPECT_EQ(io->Params().Height, c.h) << c.What;
    EXPECT_EQ(io->Params().DpiX, c.dx) << c.What;
    EXPECT_EQ(io->Params().DpiY, c.dy) << c.What;
  }
}

// Every load frame runs the adjustment when AutoAdjustDPI is set: the per-format loaders, the
// further format operations and the registry's generic path alike.
TEST(AdjustDPI, RunsAfterLoadsWhenAutoAdjustIsSet) {
  testing_support::TempDir dir;
  for (const char* name : {"a.png", "a.bmp", "a.psd", "a.jpg"}) {
    const std::string file = dir.File(name);
    {
      TVoradIrIO io(nullptr);
      EXPECT_TRUE(io.IEBitmap()->Allocate(40, 20, ie24RGB));
      io.IEBitmap()->Fill(0);
      io.Params().SetDpiX(300);
      io.Params().SetDpiY(150);
      io.SaveToFile(file);
      ASSERT_FALSE(io.Aborting) << name;
    }
    // The run without adjustment is the control: it shows that the file really holds 40 x 20 at
    // 150 dpi vertically, so the 40 rows and 300 dpi of the second run can only come from the
    // adjustment.
    for (bool adjust : {false, true}) {
      TVoradIrIO io(nullptr);
      io.AutoAdjustDPI = adjust;
      io.LoadFromFile(file);
      ASSERT_FALSE(io.Aborting) << name;
      EXPECT_EQ(io.IEBitmap()->Width(), 40) << name;
      EXPECT_EQ(io.IEBitmap()->Height(), adjust ? 40 : 20) << name;
      EXPECT_EQ(io.Params().DpiY, adjust ? 300 : 150) << name;
    }
  }
}
