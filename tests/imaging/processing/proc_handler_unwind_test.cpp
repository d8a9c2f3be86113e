// Handlers are user code: one may raise to cancel an operation, or delete an image the
// operation works on (having detached it first, as its owner may). Whatever they do, the
// operation leaves nothing of its run behind (the target it watched, a selection copy) and
// never touches a deleted image again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/core/ie_mask.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/resample/ie_resample.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

struct TCancel {};

// A component whose work area is a given selection when one is set, as a view's would be.
class TSelectingProc : public TVoradIrProc {
public:
  TSelectingProc() : TVoradIrProc(nullptr) {}
  bool GetWorkArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const platform::TPoint*& Polygon,
                   int32_t& PointCount, TIEMask*& Mask) override {
    const bool whole = TVoradIrProc::GetWorkArea(x1, y1, x2, y2, Polygon, PointCount, Mask);
    if (Selection.IsEmpty()) return whole;
    Mask = &Selection;
    return true;
  }
  TIEMask Selection;
};

std::unique_ptr<TIEBitmap> Picture(Storage S, int32_t W, int32_t H, bool Alpha = false) {
  auto b = NewImage(S, W, H, ie24RGB);
  FillPattern(*b);
  if (Alpha) {
    TIEBitmap* a = b->GetAlphaChannel();
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) a->SetPixel8(x, y, uint8_t(x * 5 + y));
  }
  return b;
}

std::vector<uint8_t> Bytes(TIEBitmap& B) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    out.insert(out.end(), row, row + B.Width() * 3);
  }
  return out;
}

using TOperation = std::function<void(TSelectingProc&, TIEBitmap& Target)>;

struct TOp {
  const char* Name;
  TOperation Run;
};

const TOp KProgressOps[] = {
    {"Resample, rfNone", [](TSelectingProc& P, TIEBitmap&) { P.Resample(60, 50, rfNone); }},
    {"Resample, rfTriangle", [](TSelectingProc& P, TIEBitmap&) { P.Resample(60, 50, rfTriangle); }},
    {"Resample, rfLanczos3", [](TSelectingProc& P, TIEBitmap&) { P.Resample(30, 20, rfLanczos3); }},
    {"Resample, rfFastLinear", [](TSelectingProc& P, TIEBitmap&) { P.Resample(60, 50, rfFastLinear); }},
    {"Resample, rfBilinear", [](TSelectingProc& P, TIEBitmap&) { P.Resample(60, 50, rfBilinear); }},
    {"Resample, rfProjectBW", [](TSelectingProc& P, TIEBitmap&) { P.Resample(30, 20, rfProjectBW); }},
    {"ResampleTo, rfNone", [](TSelectingProc& P, TIEBitmap& T) { P.ResampleTo(&T, 60, 50, rfNone); }},
    {"ResampleTo, rfTriangle", [](TSelectingProc& P, TIEBitmap& T) { P.ResampleTo(&T, 60, 50, rfTriangle); }},
    {"ConvertTo(200)", [](TSelectingProc& P, TIEBitmap&) { P.ConvertTo(200, false); }},
    {"ConvertTo(2)", [](TSelectingProc& P, TIEBitmap&) { P.ConvertTo(2, true); }},
    {"ConvertToGray", [](TSelectingProc& P, TIEBitmap&) { P.ConvertToGray(); }},
    {"Fill", [](TSelectingProc& P, TIEBitmap&) { P.Fill(TRGB{1, 2, 3}); }},
    {"Rotate(30)", [](TSelectingProc& P, TIEBitmap&) { P.Rotate(30, false); }},
    {"Rotate(30), sheared", [](TSelectingProc& P, TIEBitmap&) { P.Rotate(30, true, 0); }},
};

// A handler that raises at the first event: the raise goes through to the caller, the working
// image of a whole-image resample or of a selection's copy is left as it was, and the component
// keeps nothing of the cancelled run: a later operation's events watch its own images only (the
// resample's target stayed watched, a freed temporary one too).
TEST(ProcHandlerUnwind, RaiseLeavesNothingOfTheRun) {
  for (bool selection : {false, true})
    for (const TOp& op : KProgressOps) {
      const std::string what = std::string(op.Name) + (selection ? ", selection" : "");
      auto image = Picture(Storage::Memory, 40, 32);
      const std::vector<uint8_t> before = Bytes(*image);
      TIEBitmap target;
      TSelectingProc proc;
      proc.SetAttachedIEBitmap(image.get());
      if (selection) {
        proc.Selection.AllocateBits(40, 32, 8);
        for (int32_t y = 4; y < 20; ++y)
          for (int32_t x = 3; x < 30; ++x) proc.Selection.SetPixel(x, y, 255);
      }
      bool raised = false;
      proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
        if (raised || Percent >= 100) return;
        raised = true;
        throw TCancel();
      });
      EXPECT_THROW(op.Run(proc, target), TCancel) << what;
      ASSERT_TRUE(raised) << what;
      // The routines that work in place on the whole image have changed the rows before the event.
      const std::string name = op.Name;
      const bool inPlace = name == "ConvertTo(200)" || (!selection && (name == "ConvertToGray" || name == "Fill"));
      if (!inPlace) {
        EXPECT_EQ(Bytes(*image), before) << what;
      }

      // The next operation, whose handler reallocates the cancelled resample's target.
      auto next = Picture(Storage::Memory, 40, 32);
      proc.Selection.AllocateBits(0, 0, 8);
      proc.SetAttachedIEBitmap(next.get());
      int32_t events = 0;
      proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
        if (events++ == 0) {
          EXPECT_TRUE(target.Allocate(5, 5, ie8g));
        }
      });
      proc.ConvertTo(200, false);
      EXPECT_GT(events, 1) << what;
      EXPECT_FALSE(proc.Aborting) << what;
      EXPECT_EQ(next->Width(), 40) << what;
    }
}

// The caller's own image, given up by a handler (another attached) and deleted while the
// operation works on it: the operation stops (Aborting) and touches neither image again. File
// storage too: its rows are mapped and written back as the routines end.
TEST(ProcHandlerUnwind, HandlerDeletingTheCallersImage) {
  for (Storage storage : {Storage::Memory, Storage::File})
    for (bool alpha : {false, true})
      for (const TOp& op : KProgressOps) {
        const std::string what = std::string(op.Name) + ", " + StorageName(storage) + (alpha ? ", alpha" : "");
        TIEBitmap* image = Picture(storage, 40, 32, alpha).release();
        TIEBitmap other, target;
        ASSERT_TRUE(other.Allocate(3, 2, ie8g));
        other.Fill(77);
        TSelectingProc proc;
        proc.SetAttachedIEBitmap(image);
        bool acted = false;
        proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
          if (acted || Percent >= 100) return;
          acted = true;
          proc.SetAttachedIEBitmap(&other);
          delete image;
        });
        op.Run(proc, target);
        ASSERT_TRUE(acted) << what;
        EXPECT_TRUE(proc.Aborting) << what;
        EXPECT_EQ(other.Width(), 3) << what;
        EXPECT_EQ(other.GetPixel8(2, 1), 77) << what;
        EXPECT_EQ(proc.AttachedIEBitmap(), &other) << what;
      }
}

// ResampleTo's target, deleted by a handler: the resample stops and writes nothing more.
TEST(ProcHandlerUnwind, HandlerDeletingTheResampleTarget) {
  const TResampleFilter filters[] = {rfNone, rfTriangle, rfLanczos3, rfFastLinear, rfBilinear, rfProjectWB};
  for (Storage storage : {Storage::Memory, Storage::File})
    for (bool alpha : {false, true})
      for (TResampleFilter filter : filters) {
        const std::string what =
            std::string(StorageName(storage)) + ", filter " + std::to_string(int(filter)) + (alpha ? ", alpha" : "");
        auto image = Picture(Storage::Memory, 40, 32, alpha);
        const std::vector<uint8_t> before = Bytes(*image);
        TIEBitmap* target = NewImage(storage).release();
        TVoradIrProc proc(nullptr);
        proc.SetAttachedIEBitmap(image.get());
        bool acted = false;
        proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
          if (acted || Percent >= 100) return;
          acted = true;
          delete target;
        });
        proc.ResampleTo(target, 70, 45, filter);
        ASSERT_TRUE(acted) << what;
        EXPECT_TRUE(proc.Aborting) << what;
        EXPECT_EQ(Bytes(*image), before) << what;
      }
}

// The resampler called directly, its handler deleting the source or the target: it stops, the
// alpha channels included, and the other image is left as the stop found it.
TEST(ProcHandlerUnwind, ResampleBitmapSourceOrTargetDeleted) {
  const TResampleFilter filters[] = {rfNone, rfTriangle, rfLanczos3, rfFastLinear, rfBilinear, rfProjectBW};
  for (bool deleteSource : {true, false})
    for (Storage storage : {Storage::Memory, Storage::File})
      for (bool alpha : {false, true})
        for (TResampleFilter filter : filters) {
          const std::string what = std::string(deleteSource ? "source" : "target") + ", " + StorageName(storage) +
                                   ", filter " + std::to_string(int(filter)) + (alpha ? ", alpha" : "");
          TIEBitmap* source = Picture(storage, 40, 32, alpha).release();
          TIEBitmap* target = NewImage(storage, 70, 45, ie24RGB).release();
          bool acted = false;
          IEResampleBitmap(source, target, filter, nullptr, TIEProgressEvent([&](platform::TObject*, int32_t) {
                             if (acted) return;
                             acted = true;
                             delete (deleteSource ? source : target);
                           }));
          ASSERT_TRUE(acted) << what;
          TIEBitmap* kept = deleteSource ? target : source;
          EXPECT_GT(kept->Width(), 0) << what;
          EXPECT_EQ(kept->HasAlphaChannel(), !deleteSource && alpha) << what;
          delete kept;
        }
}

}  // namespace
