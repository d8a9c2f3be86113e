// The operations and routines of the processing layer given an image that has a size but no
// pixels (its pixels freed, then SetWidth and SetHeight): they read and write no rows (they
// read the rows it did not have), and what they leave is still an image without pixels or
// one they made whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "imaging/core/ie_mask.h"
#include "imaging/processing/ie_analysis.h"
#include "imaging/processing/ie_color_ops.h"
#include "imaging/processing/ie_geometry_ops.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_proc_geometry.h"
#include "imaging/processing/ie_region_select.h"
#include "imaging/processing/ie_rotate.h"
#include "imaging/processing/resample/ie_resample.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

std::unique_ptr<TIEBitmap> Rowless(TIEPixelFormat Format) {
  auto b = NewImage(Storage::Memory, 8, 8, Format);
  b->FreeImage(true);
  EXPECT_TRUE(b->SetWidth(60));
  EXPECT_TRUE(b->SetHeight(40));
  return b;
}

TEST(ProcRowless, OperationsAndRoutinesTouchNoRows) {
  TIEBitmap target;
  const std::pair<const char*, std::function<void(TVoradIrProc&, TIEBitmap&)>> calls[] = {
      {"Resample, rfNone", [](TVoradIrProc& P, TIEBitmap&) { P.Resample(30, 20, rfNone); }},
      {"Resample, rfTriangle", [](TVoradIrProc& P, TIEBitmap&) { P.Resample(90, 20, rfTriangle); }},
      {"Resample, rfFastLinear", [](TVoradIrProc& P, TIEBitmap&) { P.Resample(90, 20, rfFastLinear); }},
      {"Resample, rfBilinear", [](TVoradIrProc& P, TIEBitmap&) { P.Resample(90, 20, rfBilinear); }},
      {"Resample, rfProjectWB", [](TVoradIrProc& P, TIEBitmap&) { P.Resample(30, 20, rfProjectWB); }},
      {"ResampleTo", [&](TVoradIrProc& P, TIEBitmap&) { P.ResampleTo(&target, 30, 20, rfLanczos3); }},
      {"Flip(0)", [](TVoradIrProc& P, TIEBitmap&) { P.Flip(0); }},
      {"Flip(1)", [](TVoradIrProc& P, TIEBitmap&) { P.Flip(1); }},
      {"Rotate(90)", [](TVoradIrProc& P, TIEBitmap&) { P.Rotate(90, false); }},
      {"Rotate(30)", [](TVoradIrProc& P, TIEBitmap&) { P.Rotate(30, false); }},
      {"Rotate(30), sheared", [](TVoradIrProc& P, TIEBitmap&) { P.Rotate(30, true, 0); }},
      {"Rotate(30), interpolated", [](TVoradIrProc& P, TIEBitmap&) { P.Rotate(30, true, 2); }},
      {"ImageResize", [](TVoradIrProc& P, TIEBitmap&) { P.ImageResize(80, 50, 1, 1, 128); }},
      {"Crop", [](TVoradIrProc& P, TIEBitmap&) { P.Crop(2, 2, 20, 20); }},
      {"CropTransparentBorder", [](TVoradIrProc& P, TIEBitmap&) { P.CropTransparentBorder(); }},
      {"ConvertTo(200)", [](TVoradIrProc& P, TIEBitmap&) { P.ConvertTo(200, false); }},
      {"ConvertTo(2)", [](TVoradIrProc& P, TIEBitmap&) { P.ConvertTo(2, false); }},
      {"ConvertToPalette(2)", [](TVoradIrProc& P, TIEBitmap&) { P.ConvertToPalette(2, nullptr, true); }},
      {"ConvertToGray", [](TVoradIrProc& P, TIEBitmap&) { P.ConvertToGray(); }},
      {"Clear", [](TVoradIrProc& P, TIEBitmap&) { P.Clear(); }},
      {"Fill", [](TVoradIrProc& P, TIEBitmap&) { P.Fill(TRGB{1, 2, 3}); }},
      {"SaveUndo, Undo", [](TVoradIrProc& P, TIEBitmap&) {
         P.SaveUndo();
         P.Undo();
       }},
      {"IEFlipBitmap", [](TVoradIrProc&, TIEBitmap& B) { IEFlipBitmap(&B, 0); }},
      {"IERotateTo", [](TVoradIrProc&, TIEBitmap& B) {
         TIEBitmap t;
         IERotateTo(&B, &t, 0, nullptr, TIEProgressEvent(), 33);
         IERotateTo(&B, &t, 0, nullptr, TIEProgressEvent(), 180);
       }},
      {"IEResampleBitmap into it", [](TVoradIrProc&, TIEBitmap& B) {
         auto src = NewImage(Storage::Memory, 9, 7, B.PixelFormat());
         for (TResampleFilter f : {rfNone, rfTriangle, rfFastLinear, rfBicubic, rfProjectBW})
           IEResampleBitmap(src.get(), &B, f, nullptr, TIEProgressEvent());
       }},
      {"IEGrayRect, IEReduceColors, IEFillRectRGB", [](TVoradIrProc&, TIEBitmap& B) {
         IEGrayRect(&B, 0, 0, nullptr, TIEProgressEvent(), 40, 60);
         IEReduceColors(&B, 16, nullptr, nullptr, TIEProgressEvent());
         IEFillRectRGB(&B, 0, 0, 60, 40, TRGB{4, 5, 6}, nullptr, TIEProgressEvent());
       }},
      {"analysis routines", [](TVoradIrProc&, TIEBitmap& B) {
         IEGaussianBlurGray(&B, 0, 0, 59, 39, 2);
         IEFilter3x3Gray(&B, IENamedFilters[0], 0, 0, 59, 39);
         auto twin = Rowless(B.PixelFormat());
         EXPECT_TRUE(IEBitmapsEqual(&B, twin.get()));
         IEAddSoftShadow(&B, 3, 3, 10, 10, 30, 30, TRGB{}, 50, 2);
         IEMatchHistogram(twin.get(), &B);
         IEReorderChannels(&B, "RGB", nullptr, TIEProgressEvent());
       }},
      {"magic wand", [](TVoradIrProc&, TIEBitmap& B) {
         TIEMask m;
         m.AllocateBits(60, 40, 8);
         IEMagicWandFill(B, 3, 3, 255, m, 10, true);
         IEMagicWandColorRange(B, 3, 3, 255, m, 10);
         EXPECT_TRUE(IEMagicWandContour(B, 3, 3, 10, true).empty());
         EXPECT_TRUE(m.IsEmpty());
       }},
  };
  for (TIEPixelFormat pf : {ie1g, ie8g, ie24RGB, ieRGB48})
    for (const auto& [name, call] : calls) {
      const std::string what = std::string(name) + ", format " + std::to_string(int(pf));
      auto image = Rowless(pf);
      target.FreeImage(true);
      TVoradIrProc proc(nullptr);
      proc.AutoUndo = true;
      proc.SetAttachedIEBitmap(image.get());
      call(proc, *image);
      // Left without pixels, or made whole (a crop's canvas, the black image a resize gives).
      EXPECT_TRUE(image->IsEmpty() || image->ScanLine(image->Height() - 1) != nullptr) << what;
    }
}

}  // namespace
