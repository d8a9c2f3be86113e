// Resample and Flip of TVoradIrProc, the operations the application runs.
#include <gtest/gtest.h>

#include "imaging/core/ie_proc.h"
#include "imaging/core/ie_proc_geometry.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// The source is 400 x 200. A side of -1 follows the other in proportion: height 300 gives width
// 300 * 400 / 200 = 600. A 0 keeps that side as it was, and -50 beside 20 gives 50. A -1 beside a
// side that is not positive changes nothing.
TEST(ProcGeometry, ResampleSizes) {
  struct Case {
    int32_t NewW, NewH, W, H;
  };
  for (Case c : {Case{-1, 300, 600, 300}, Case{0, 100, 400, 100}, Case{300, -1, 300, 150}, Case{-50, 20, 50, 20},
                 Case{400, 200, 400, 200}, Case{-1, -1, 400, 200}, Case{-1, 0, 400, 200}, Case{-3, -1, 400, 200}}) {
    auto img = NewImage(Storage::Memory, 400, 200, ie24RGB);
    FillPattern(*img);
    TVoradIrProc proc(nullptr);
    proc.SetAttachedIEBitmap(img.get());
    int32_t finished = 0;
    proc.OnFinishWork = [&](platform::TObject*) { ++finished; };
    proc.Resample(c.NewW, c.NewH, rfLanczos3);
    EXPECT_EQ(img->Width(), c.W) << c.NewW << "," << c.NewH;
    EXPECT_EQ(img->Height(), c.H) << c.NewW << "," << c.NewH;
    EXPECT_EQ(img->PixelFormat(), ie24RGB);
    // A resample that changes the size fires OnFinishWork twice; one that leaves it alone does not
    // fire it.
    const bool changed = c.W != 400 || c.H != 200;
    EXPECT_EQ(finished, changed ? 2 : 0) << c.NewW << "," << c.NewH;
  }
}

TEST(ProcGeometry, ResampleKeepsAlphaAndRecordsItsCaption) {
  platform::TComponent owner(nullptr);
  auto* proc = new TVoradIrProc(&owner);
  auto img = NewImage(Storage::Memory, 40, 20, ie24RGB);
  FillPattern(*img);
  img->GetAlphaChannel()->Fill(128);
  proc->SetAttachedIEBitmap(img.get());
  // Leaves room for more than the two entries made below, so none is pushed out.
  proc->SetUndoLimit(4);
  proc->Resample(-1, 10, rfLanczos3);
  proc->Flip(0);
  proc->Resample(-1, 0, rfLanczos3);  // nothing to do: no entry
  ASSERT_TRUE(img->HasAlphaChannel());
  // Height 10 of 20 halves the width from 40 to 20, and the alpha plane must follow.
  EXPECT_EQ(img->GetAlphaChannel()->Width(), 20);
  EXPECT_EQ(img->GetAlphaChannel()->GetPixel8(7, 7), 128);
  ASSERT_EQ(proc->UndoCount(), 2);
  // Index 0 is the newest entry, so undoing index 1 goes back past both operations to width 40.
  EXPECT_EQ(proc->GetUndoCaption(0), "Flip");
  EXPECT_EQ(proc->GetUndoCaption(1), "Resample -1,10");
  proc->UndoAt(1);
  EXPECT_EQ(img->Width(), 40);
}

TEST(ProcGeometry, FlipMirrorsBitsAndTurnsAlpha) {
  // Ten 1-bit pixels need two bytes, so mirroring (x to 9 - x) must move bits across the byte
  // boundary: 9 goes to 0 and 2 to 7.
  auto bits = NewImage(Storage::Memory, 10, 2, ie1g);
  ZeroRows(*bits);
  SetBytes(*bits, 9, 0, {1});
  SetBytes(*bits, 2, 1, {1});
  IEFlipBitmap(bits.get(), 0);
  EXPECT_EQ(GetBytes(*bits, 0, 0)[0], 1);
  EXPECT_EQ(GetBytes(*bits, 7, 1)[0], 1);
  EXPECT_EQ(GetBytes(*bits, 9, 0)[0], 0);
  for (TIEPixelFormat pf : AllFormats()) {
    auto img = NewImage(Storage::File, 5, 3, pf);
    FillPattern(*img);
    auto ref = NewImage(Storage::Memory, 5, 3, pf);
    ref->Assign(img.get());
    img->GetAlphaChannel()->SetPixel8(1, 0, 9);
    // The two flips together are a half turn: pixel (x, y) comes from (4 - x, 2 - y), and the
    // alpha value set at (1, 0) ends at (3, 2).
    IEFlipBitmap(img.get(), 1);
    IEFlipBitmap(img.get(), 0);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x)
        ASSERT_EQ(GetBytes(*img, x, y), GetBytes(*ref, 4 - x, 2 - y)) << IEPixelFormatName(pf);
    EXPECT_EQ(img->GetAlphaChannel()->GetPixel8(3, 2), 9);
  }
}

}  // namespace
