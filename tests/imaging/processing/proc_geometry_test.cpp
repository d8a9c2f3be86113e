// Resample and Flip of TVoradIrProc, the operations the application runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "imaging/core/ie_load_budget.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_proc_geometry.h"
#include "platform/rtl/sysutils.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// Resample takes a width and a height, either of which may be a marker rather than a size. Each
// case starts from a fresh 400 x 200 image, because the call replaces the attached image's
// contents, and lists the arguments followed by the size they must give.
TEST(ProcGeometry, ResampleSizes) {
  struct Case {
    int32_t NewW, NewH, W, H;
  };
  // A -1 follows the other side in proportion: -1,300 gives 300 * 400 / 200 = 600 wide. A 0 keeps
  // the present side, so 0,100 gives 400 x 100. Other negatives lose their sign when the other
  // side is given: -50,20 gives 50 x 20. The last four cases come out at the present size.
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
    const bool changed = c.W != 400 || c.H != 200;
    // A resample that changes the size raises the finish event twice, while one that resolves to
    // the present size returns without raising it.
    EXPECT_EQ(finished, changed ? 2 : 0) << c.NewW << "," << c.NewH;
  }
}

// The component needs an owner here, since an ownerless one starts with AutoUndo off and would
// record nothing.
TEST(ProcGeometry, ResampleKeepsAlphaAndRecordsItsCaption) {
  platform::TComponent owner(nullptr);
  auto* proc = new TVoradIrProc(&owner);
  auto img = NewImage(Storage::Memory, 40, 20, ie24RGB);
  FillPattern(*img);
  img->GetAlphaChannel()->Fill(128);
  proc->SetAttachedIEBitmap(img.get());
  // The default limit is 1, which would drop the Resample entry as soon as Flip saved its own.
  proc->SetUndoLimit(4);
  proc->Resample(-1, 10, rfLanczos3);
  proc->Flip(0);
  proc->Resample(-1, 0, rfLanczos3);  // nothing to do: no entry
  ASSERT_TRUE(img->HasAlphaChannel());
  // Height 10 is half of 20, so the -1 width becomes 20, and the alpha channel has to shrink along
  // with the pixels. Its uniform 128 must come through the filter unchanged.
  EXPECT_EQ(img->GetAlphaChannel()->Width(), 20);
  EXPECT_EQ(img->GetAlphaChannel()->GetPixel8(7, 7), 128);
  ASSERT_EQ(proc->UndoCount(), 2);
  // Index 0 is the newest entry. The Resample caption holds the arguments as passed, so it shows
  // -1 and not the computed 20.
  EXPECT_EQ(proc->GetUndoCaption(0), "Flip");
  EXPECT_EQ(proc->GetUndoCaption(1), "Resample -1,10");
  // Undoing at index 1 goes back past the Flip as well, to the image before the resample, 40 wide.
  proc->UndoAt(1);
  EXPECT_EQ(img->Width(), 40);
}

// Direction 0 mirrors left to right and 1 top to bottom. A 1-bit row of 10 pixels does not fill
// whole bytes, so a mirror that merely reversed bytes would misplace the bits: x 9 must land on 0
// and x 2 on 7.
TEST(ProcGeometry, FlipMirrorsBitsAndTurnsAlpha) {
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
    EXPECT_TRUE(ref->Assign(img.get()));
    img->GetAlphaChannel()->SetPixel8(1, 0, 9);
    // Both flips together make a half turn: pixel (x, y) comes from (4 - x, 2 - y), and the alpha
    // value set at (1, 0) ends at (3, 2).
    IEFlipBitmap(img.get(), 1);
    IEFlipBitmap(img.get(), 0);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x)
        ASSERT_EQ(GetBytes(*img, x, y), GetBytes(*ref, 4 - x, 2 - y)) << IEPixelFormatName(pf);
    EXPECT_EQ(img->GetAlphaChannel()->GetPixel8(3, 2), 9);
  }
}

TEST(ProcGeometry, ImageResizeAlignsAndFills) {
  struct Case {
    uint8_t h, v;
    int32_t x, y;  // where the old (0, 0) lands
  };
  // Alignment 0 keeps the old image at the left or top, 1 centers it and 2 puts it at the right or
  // bottom. Centered, the offsets are (200 - 100) / 2 = 50 and (100 - 50) / 2 = 25.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 1, 50, 25}, Case{2, 2, 100, 50}}) {
    auto img = NewImage(Storage::Memory, 100, 50, ie24RGB);
    FillPattern(*img);
    const auto first = GetBytes(*img, 0, 0);
    TVoradIrProc proc(nullptr);
    proc.SetAttachedIEBitmap(img.get());
    proc.SetBackground(0x0000FF);
    proc.ImageResize(200, 100, c.h, c.v, 100);
    ASSERT_EQ(img->Width(), 200);
    ASSERT_EQ(img->Height(), 100);
    EXPECT_EQ(GetBytes(*img, c.x, c.y), first) << int(c.h);
    // Picks a corner the old image does not cover: the far one when it sits at the origin,
    // otherwise (0, 0). That corner must have the background, red stored as blue, green, red
    // bytes, and the alpha passed in, while the old pixels stay opaque.
    const int32_t fx = c.x == 0 ? 199 : 0, fy = c.y == 0 ? 99 : 0;
    EXPECT_EQ(GetBytes(*img, fx, fy), (std::vector<uint8_t>{0, 0, 255})) << int(c.h);
    ASSERT_TRUE(img->HasAlphaChannel());
    EXPECT_EQ(img->GetAlphaValue(fx, fy), 100);
    EXPECT_EQ(img->GetAlphaValue(c.x, c.y), 255);
  }
  // Zero or negative sizes and the same size change nothing.
  auto img = NewImage(Storage::Memory, 10, 5, ie8g);
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  int32_t finished = 0;
  proc.OnFinishWork = [&](platform::TObject*) { ++finished; };
  for (auto [w, h] : {std::pair{0, 5}, {10, 5}, {-4, 5}}) proc.ImageResize(w, h, 0, 0, 255);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(img->Width(), 10);
  EXPECT_FALSE(img->HasAlphaChannel());
}

TEST(ProcGeometry, CropKeepsTheRectangleAndItsAlpha) {
  platform::TComponent owner(nullptr);
  auto* proc = new TVoradIrProc(&owner);
  proc->SetUndoLimit(4);
  proc->AutoUndo = true;
  for (TIEPixelFormat pf : {ie24RGB, ie8p, ie1g, ieCMYK}) {
    auto img = NewImage(Storage::Memory, 20, 10, pf);
    FillPattern(*img);
    img->GetAlphaChannel()->Fill(255);
    img->SetAlphaValue(5, 3, 7);
    auto ref = NewImage(Storage::Memory, 20, 10, pf);
    FillPattern(*ref);
    proc->SetAttachedIEBitmap(img.get());
    // One component serves every format, so entries from the previous pass must go before the
    // counts below mean anything.
    proc->ClearAllUndo();
    proc->Crop(0, 0, 19, 9);  // the whole image: no change, no undo
    EXPECT_EQ(proc->UndoCount(), 0);
    // Right and bottom are inclusive: 12 - 4 + 1 = 9 wide and 8 - 2 + 1 = 7 high. The alpha value
    // at (5, 3) moves to (1, 1).
    proc->CropToRect(platform::TRect{4, 2, 12, 8});
    ASSERT_EQ(img->Width(), 9) << pf;
    ASSERT_EQ(img->Height(), 7) << pf;
    ASSERT_EQ(img->PixelFormat(), pf);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(GetBytes(*img, x, y), GetBytes(*ref, x + 4, y + 2)) << pf;
    if (pf == ie8p) { EXPECT_EQ(img->GetPaletteColor(3).g, ref->GetPaletteColor(3).g); }
    EXPECT_EQ(img->GetAlphaChannel()->Width(), 9);
    EXPECT_EQ(img->GetAlphaValue(1, 1), 7);
    ASSERT_EQ(proc->UndoCount(), 1);
    EXPECT_EQ(proc->GetUndoCaption(0), "Crop");
  }
  // Reaching outside: the requested size, the image's pixels at their place, the rest
  // transparent; an inverted rectangle does nothing.
  auto img = NewImage(Storage::Memory, 4, 4, ie8g);
  img->Fill(9);
  img->GetAlphaChannel()->Fill(255);
  proc->SetAttachedIEBitmap(img.get());
  // The size is 5 + 2 + 1 = 8 by 3 + 1 + 1 = 5. The old image's origin lands at (2, 1) and its
  // last pixel at (5, 4).
  proc->Crop(-2, -1, 5, 3);
  ASSERT_EQ(img->Width(), 8);
  ASSERT_EQ(img->Height(), 5);
  EXPECT_EQ(GetBytes(*img, 2, 1)[0], 9);
  EXPECT_EQ(GetBytes(*img, 0, 0)[0], 0);
  EXPECT_EQ(img->GetAlphaValue(0, 0), 0);
  EXPECT_EQ(img->GetAlphaValue(5, 4), 255);
  proc->Crop(5, 0, 2, 3);
  EXPECT_EQ(img->Width(), 8);
}

TEST(ProcGeometry, CropTransparentBorder) {
  platform::TComponent owner(nullptr);
  auto* proc = new TVoradIrProc(&owner);
  proc->SetUndoLimit(4);
  proc->AutoUndo = true;
  auto img = NewImage(Storage::Memory, 10, 8, ie24RGB);
  FillPattern(*img);
  proc->SetAttachedIEBitmap(img.get());
  // Without an alpha channel the whole image is opaque.
  EXPECT_EQ(IEGetOpaqueRect(img.get()), (platform::TRect{0, 0, 9, 7}));
  proc->CropTransparentBorder();
  EXPECT_EQ(img->Width(), 10);
  TIEBitmap* a = img->GetAlphaChannel();
  a->Fill(0);
  // With nothing opaque the result is an empty rectangle, its right and bottom one less than its
  // left and top.
  EXPECT_EQ(IEGetOpaqueRect(img.get()), (platform::TRect{0, 0, -1, -1}));
  proc->CropTransparentBorder();  // nothing opaque: the image stays
  EXPECT_EQ(img->Width(), 10);
  // An alpha of 1 already counts as opaque. The two pixels span x 2 to 6 and y 3 to 5, so the crop
  // gives 5 x 3 and moves (6, 3) to (4, 0).
  img->SetAlphaValue(2, 5, 1);
  img->SetAlphaValue(6, 3, 200);
  EXPECT_EQ(IEGetOpaqueRect(img.get()), (platform::TRect{2, 3, 6, 5}));
  proc->CropTransparentBorder();
  EXPECT_EQ(img->Width(), 5);
  EXPECT_EQ(img->Height(), 3);
  EXPECT_EQ(img->GetAlphaValue(4, 0), 200);
  // Unlike Crop, trimming the border records no undo entry, and AutoUndo must still be on
  // afterwards.
  EXPECT_EQ(proc->UndoCount(), 0);
  EXPECT_TRUE(proc->AutoUndo);
}

}  // namespace

namespace {

// A load's budget of a few hundred bytes while it lives (the scope a load opens).
struct TTinyLoadBudget {
  TTinyLoadBudget() { IESetLoadBudget(300); }
  ~TTinyLoadBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
  // As a member, the scope opens before the constructor body sets the budget and closes after the
  // destructor body restores the default.
  TIELoadBudgetScope Scope;
};

}  // namespace

// An operation whose result image cannot be made raises EOutOfMemory, the image as it was; it
// never ends as if it had done its work (the image unresampled, unturned, uncropped). An image
// 90,000,000 pixels wide has rows too long to address; under a load's budget every result is
// refused.
TEST(ProcGeometry, ResultThatCannotBeMadeRaises) {
  TIEBitmap target;
  struct TOp {
    const char* Name;
    // True for results that fail even without a budget. At 24 bits a pixel, 90,000,000 pixels make
    // a row of 2,160,000,000 bits, more than a signed 32-bit integer holds.
    bool RowsTooLong;
    std::function<void(TVoradIrProc&)> Run;
  };
  const TOp ops[] = {
      {"Resample(90000000, 1), rfNone", true, [](TVoradIrProc& P) { P.Resample(90000000, 1, rfNone); }},
      {"ResampleTo(90000000, 1)", true, [&](TVoradIrProc& P) { P.ResampleTo(&target, 90000000, 1, rfTriangle); }},
      {"Crop to 90000000 x 1", true, [](TVoradIrProc& P) { P.Crop(0, 0, 89999999, 0); }},
      {"Resample, triangle", false, [](TVoradIrProc& P) { P.Resample(300, 240, rfTriangle); }},
      {"ResampleTo", false, [&](TVoradIrProc& P) { P.ResampleTo(&target, 300, 240, rfLanczos3); }},
      {"Rotate(45)", false, [](TVoradIrProc& P) { P.Rotate(45, false); }},
      {"Rotate(90)", false, [](TVoradIrProc& P) { P.Rotate(90, false); }},
      {"Rotate(180), antialiased", false, [](TVoradIrProc& P) { P.Rotate(180, true); }},
      {"Rotate(30), shear", false, [](TVoradIrProc& P) { P.Rotate(30, true, 0); }},
      {"Rotate(30), bilinear", false, [](TVoradIrProc& P) { P.Rotate(30, true, 1); }},
      {"Flip(0)", false, [](TVoradIrProc& P) { P.Flip(0); }},
      {"Flip(1)", false, [](TVoradIrProc& P) { P.Flip(1); }},
      {"Crop", false, [](TVoradIrProc& P) { P.Crop(-5, -5, 120, 90); }},
      {"ConvertTo(2), ordered", false, [](TVoradIrProc& P) { P.ConvertTo(2, false); }},
      {"ConvertTo(2), threshold", false, [](TVoradIrProc& P) { P.ConvertTo(2, true); }},
  };
  for (bool budget : {false, true})
    for (const TOp& op : ops) {
      // Without a budget the other operations would succeed, so they run only in the second pass.
      if (!budget && !op.RowsTooLong) continue;
      const std::string what = std::string(op.Name) + (budget ? ", load budget" : "");
      // The image and its reference copy are made before the budget is opened; at 24,000 bytes of
      // pixels each, they would not fit in 300.
      auto img = NewImage(Storage::Memory, 100, 80, ie24RGB);
      FillPattern(*img);
      auto before = NewImage(Storage::Memory, 100, 80, ie24RGB);
      EXPECT_TRUE(before->Assign(img.get()));
      TVoradIrProc proc(nullptr);
      proc.SetAttachedIEBitmap(img.get());
      int32_t finished = 0;
      proc.OnFinishWork = [&](platform::TObject*) { ++finished; };
      if (budget) {
        TTinyLoadBudget tiny;
        EXPECT_THROW(op.Run(proc), platform::EOutOfMemory) << what;
        // Refused is read while the scope is still open, and shows that the budget caused the
        // exception.
        EXPECT_TRUE(tiny.Scope.Refused()) << what;
      } else {
        EXPECT_THROW(op.Run(proc), platform::EOutOfMemory) << what;
      }
      EXPECT_EQ(finished, 0) << what;
      EXPECT_EQ(img->Width(), 100) << what;
      EXPECT_EQ(img->Height(), 80) << what;
      EXPECT_EQ(img->PixelFormat(), ie24RGB) << what;
      // The size checks above do not stop the test, so this keeps the pixel comparison from
      // reading outside an image of another size.
      if (img->Width() != 100 || img->Height() != 80) continue;
      for (int32_t y = 0; y < 80; y += 13)
        for (int32_t x = 0; x < 100; x += 11) ASSERT_EQ(GetBytes(*img, x, y), GetBytes(*before, x, y)) << what;
    }
}
