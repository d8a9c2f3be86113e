// A progress handler is user code that may reallocate or free the image an operation works
// on: the operation stops, sets Aborting and leaves the image as the handler made it, rather
// than going on with rows sized before the event.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/resample/ie_resample_nearest.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

struct TChange {
  const char* Name;
  std::function<void(TIEBitmap&)> Apply;
};

const TChange KChanges[] = {
    {"reallocated smaller", [](TIEBitmap& B) { B.Allocate(5, 3, B.PixelFormat()); }},
    {"same size, other pixel format",
     [](TIEBitmap& B) { B.Allocate(B.Width(), B.Height(), B.PixelFormat() == ie1g ? ie8g : ie1g); }},
    {"freed", [](TIEBitmap& B) { B.FreeImage(true); }},
};

// Size, format and every row's bytes.
struct TSnapshot {
  int32_t Width = 0, Height = 0;
  TIEPixelFormat PixelFormat = ieNull;
  std::vector<uint8_t> Bytes;
  bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snap(TIEBitmap& B) {
  TSnapshot s{B.Width(), B.Height(), B.PixelFormat(), {}};
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    s.Bytes.insert(s.Bytes.end(), row, row + B.RowLen());
  }
  return s;
}

std::unique_ptr<TIEBitmap> Ramp(TIEPixelFormat Format) {
  auto b = NewImage(Storage::Memory, 64, 48, Format);
  for (int32_t y = 0; y < 48; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t x = 0; x < b->RowLen(); ++x) row[x] = uint8_t(x * 7 + y * 13);
  }
  return b;
}

TEST(ProcProgressGuard, HandlerChangingTheImageStopsTheOperation) {
  TIEBitmap target;  // ResampleTo's
  struct TOp {
    const char* Name;
    TIEPixelFormat Format;
    bool ChangesTarget;
    std::function<void(TVoradIrProc&)> Run;
  } ops[] = {
      {"ConvertTo(200)", ie24RGB, false, [](TVoradIrProc& P) { P.ConvertTo(200, false); }},
      {"ConvertTo(2), ordered", ie24RGB, false, [](TVoradIrProc& P) { P.ConvertTo(2, false); }},
      {"ConvertTo(2), threshold", ie24RGB, false, [](TVoradIrProc& P) { P.ConvertTo(2, true); }},
      {"ConvertToGray", ie24RGB, false, [](TVoradIrProc& P) { P.ConvertToGray(); }},
      {"Fill", ie24RGB, false, [](TVoradIrProc& P) { P.Fill(IECreateRGB(1, 2, 3)); }},
      {"Resample, rfNone", ie24RGB, false, [](TVoradIrProc& P) { P.Resample(100, 70, rfNone); }},
      {"ResampleTo, rfNone", ie24RGB, true, [&](TVoradIrProc& P) { P.ResampleTo(&target, 100, 70, rfNone); }},
      {"ResampleTo, rfNone, 1 bit", ie1g, true, [&](TVoradIrProc& P) { P.ResampleTo(&target, 100, 70, rfNone); }},
      {"Resample, fast linear", ie24RGB, false, [](TVoradIrProc& P) { P.Resample(100, 70, rfFastLinear); }},
      {"ResampleTo, fast linear", ie24RGB, true,
       [&](TVoradIrProc& P) { P.ResampleTo(&target, 30, 20, rfFastLinear); }},
      {"Resample, projection", ie24RGB, false, [](TVoradIrProc& P) { P.Resample(30, 20, rfProjectBW); }},
      {"Resample, triangle", ie24RGB, false, [](TVoradIrProc& P) { P.Resample(100, 70, rfTriangle); }},
      {"ResampleTo, triangle", ie24RGB, true, [&](TVoradIrProc& P) { P.ResampleTo(&target, 100, 70, rfTriangle); }},
      {"Resample, bilinear", ie24RGB, false, [](TVoradIrProc& P) { P.Resample(100, 70, rfBilinear); }},
      {"Rotate(30), 1 bit", ie1g, false, [](TVoradIrProc& P) { P.Rotate(30); }},
      {"Rotate(30), sheared", ie24RGB, false, [](TVoradIrProc& P) { P.Rotate(30, true, 0); }},
      {"Rotate(30), interpolated", ie24RGB, false, [](TVoradIrProc& P) { P.Rotate(30, true, 1); }},
      {"Rotate(30), plain", ie24RGB, false, [](TVoradIrProc& P) { P.Rotate(30, false); }},
  };
  for (const TOp& op : ops) {
    for (const TChange& change : KChanges) {
      auto image = Ramp(op.Format);
      target.FreeImage(true);
      TVoradIrProc proc(nullptr);
      proc.SetAttachedIEBitmap(image.get());
      TIEBitmap& changed = op.ChangesTarget ? target : *image;
      bool acted = false;
      TSnapshot made;
      proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
        if (acted || Percent >= 100) return;
        acted = true;
        change.Apply(changed);
        made = Snap(changed);
      });
      op.Run(proc);
      ASSERT_TRUE(acted) << op.Name;
      EXPECT_TRUE(proc.Aborting) << op.Name << ", " << change.Name;
      EXPECT_TRUE(Snap(changed) == made) << op.Name << ", " << change.Name;
    }
  }
}

// The routines the operations use stop as well when called by themselves.
TEST(ProcProgressGuard, RoutinesStopWhenTheirImagesChange) {
  using TRoutine = std::function<void(TIEBitmap*, TIEBitmap*, const TIEProgressEvent&)>;
  struct {
    const char* Name;
    TIEPixelFormat Format;
    TRoutine Run;
  } routines[] = {
      {"IEStretchNearest", ie8g, [](TIEBitmap* S, TIEBitmap* T, const TIEProgressEvent& E) {
         IEStretchNearest(S, T, nullptr, E);
       }},
      {"IEResampleFastLinear8", ie8g, [](TIEBitmap* S, TIEBitmap* T, const TIEProgressEvent& E) {
         IEResampleFastLinear8(S, T, nullptr, E);
       }},
      {"IEResampleFastLinear24", ie24RGB, [](TIEBitmap* S, TIEBitmap* T, const TIEProgressEvent& E) {
         IEResampleFastLinear24(S, T, nullptr, E);
       }},
      {"IEProject1Bit", ie1g, [](TIEBitmap* S, TIEBitmap* T, const TIEProgressEvent& E) {
         IEProject1Bit(S, T, true, nullptr, E);
       }},
      {"IEProject24To1Bit", ie24RGB, [](TIEBitmap* S, TIEBitmap* T, const TIEProgressEvent& E) {
         IEProject24To1Bit(S, T, false, nullptr, E);
       }},
  };
  for (const auto& routine : routines) {
    for (bool source : {true, false}) {
      for (const TChange& change : KChanges) {
        auto src = Ramp(routine.Format);
        const TIEPixelFormat targetFormat =
            std::string(routine.Name).find("Project") != std::string::npos ? ie1g : routine.Format;
        auto dst = NewImage(Storage::Memory, 30, 20, targetFormat);
        TIEBitmap& changed = source ? *src : *dst;
        bool acted = false;
        TSnapshot made;
        routine.Run(src.get(), dst.get(), TIEProgressEvent([&](platform::TObject*, int32_t) {
                      if (acted) return;
                      acted = true;
                      change.Apply(changed);
                      made = Snap(changed);
                    }));
        ASSERT_TRUE(acted) << routine.Name;
        EXPECT_TRUE(Snap(changed) == made) << routine.Name << (source ? ", source " : ", target ") << change.Name;
      }
    }
  }
}

}  // namespace
