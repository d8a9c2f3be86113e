// Resolution adjustment: unequal resolutions become equal, the image stretched to match.
#include <gtest/gtest.h>

#include <memory>

#include "common/test_paths.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "tests/imaging/ie_test_util.h"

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

// Every load frame runs the adjustment when AutoAdjustDPI is set: the per-format loaders, the
// further format operations and the registry's generic path alike.
TEST(AdjustDPI, RunsAfterLoadsWhenAutoAdjustIsSet) {
  testing_support::TempDir dir;
  for (const char* name : {"a.png", "a.bmp", "a.psd", "a.jpg"}) {
    const std::string file = dir.File(name);
    {
      TVoradIrIO io(nullptr);
      io.IEBitmap()->Allocate(40, 20, ie24RGB);
      io.IEBitmap()->Fill(0);
      io.Params().SetDpiX(300);
      io.Params().SetDpiY(150);
      io.SaveToFile(file);
      ASSERT_FALSE(io.Aborting) << name;
    }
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
