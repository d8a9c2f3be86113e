// A progress handler is user code that may reallocate or free the image an operation works
// on: the operation stops, sets Aborting and leaves the image as the handler made it, rather
// than going on with rows sized before the event.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/gui/picture_controls.h"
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
    {"reallocated smaller", [](TIEBitmap& B) { EXPECT_TRUE(B.Allocate(5, 3, B.PixelFormat())); }},
    {"same size, other pixel format",
     [](TIEBitmap& B) { EXPECT_TRUE(B.Allocate(B.Width(), B.Height(), B.PixelFormat() == ie1g ? ie8g : ie1g)); }},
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
    // The events before the closing one (the operation's own 100); the handler acts at the
    // first two, one in the middle or the last two (Resample's inner finish among them).
    int32_t events = -1;
    {
      auto image = Ramp(op.Format);
      TVoradIrProc proc(nullptr);
      proc.SetAttachedIEBitmap(image.get());
      proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) { ++events; });
      op.Run(proc);
    }
    ASSERT_GT(events, 0) << op.Name;
    std::vector<int32_t> acting;
    for (int32_t i : {0, 1, events / 2, events - 2, events - 1})
      if (i >= 0 && i < events && std::find(acting.begin(), acting.end(), i) == acting.end()) acting.push_back(i);
    for (int32_t at : acting) {
      for (const TChange& change : KChanges) {
        const std::string what = std::string(op.Name) + ", event " + std::to_string(at) + ", " + change.Name;
        auto image = Ramp(op.Format);
        target.FreeImage(true);
        TVoradIrProc proc(nullptr);
        proc.SetAttachedIEBitmap(image.get());
        TIEBitmap& changed = op.ChangesTarget ? target : *image;
        int32_t seen = 0;
        bool acted = false;
        TSnapshot made;
        proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
          if (seen++ != at) return;
          acted = true;
          change.Apply(changed);
          made = Snap(changed);
        });
        op.Run(proc);
        ASSERT_TRUE(acted) << what;
        EXPECT_TRUE(proc.Aborting) << what;
        EXPECT_TRUE(Snap(changed) == made) << what;
      }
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

// A handler that gives the component another image, or detaches it, at an event inside an
// operation (the undo save, progress, the finish of an operation run inside another): the
// request takes effect for what comes next. The operation keeps the image it started with (the
// component's own is freed once the operation has ended), writes nothing into the new one and,
// with work left after the event, stops with Aborting.
TEST(ProcProgressGuard, HandlerGivingTheComponentAnotherImage) {
  enum TEventKind { evSaveUndo, evProgress, evFinishWork };
  struct TOp {
    const char* Name;
    TIEPixelFormat Format;
    bool WorksAfterFinish;  // runs another operation whose finish comes before its own work ends
    std::function<void(TVoradIrProc&)> Run;
  } ops[] = {
      {"ConvertTo(200)", ie24RGB, false, [](TVoradIrProc& P) { P.ConvertTo(200, false); }},
      {"ConvertTo(2)", ie24RGB, false, [](TVoradIrProc& P) { P.ConvertTo(2, true); }},
      {"ConvertToPalette(16)", ie24RGB, false, [](TVoradIrProc& P) { P.ConvertToPalette(16, nullptr, false); }},
      {"ConvertToGray", ie24RGB, false, [](TVoradIrProc& P) { P.ConvertToGray(); }},
      {"Fill", ie24RGB, false, [](TVoradIrProc& P) { P.Fill(IECreateRGB(1, 2, 3)); }},
      {"Clear", ie24RGB, false, [](TVoradIrProc& P) { P.Clear(); }},
      {"Resample, triangle", ie24RGB, true, [](TVoradIrProc& P) { P.Resample(100, 70, rfTriangle); }},
      {"Resample, rfNone", ie8g, true, [](TVoradIrProc& P) { P.Resample(30, 20, rfNone); }},
      {"Rotate(30), 1 bit", ie1g, false, [](TVoradIrProc& P) { P.Rotate(30); }},
      {"Rotate(30), plain", ie24RGB, false, [](TVoradIrProc& P) { P.Rotate(30, false); }},
      {"Rotate(90)", ie24RGB, false, [](TVoradIrProc& P) { P.Rotate(90, false); }},
      {"Flip(0)", ie24RGB, false, [](TVoradIrProc& P) { P.Flip(0); }},
      {"Flip(1)", ie8g, false, [](TVoradIrProc& P) { P.Flip(1); }},
      {"Crop", ie24RGB, false, [](TVoradIrProc& P) { P.Crop(2, 2, 40, 30); }},
      {"ImageResize", ie24RGB, false, [](TVoradIrProc& P) { P.ImageResize(80, 60, 1, 1, 128); }},
      {"ImageResize of 1 x 1", ie24RGB, true, [](TVoradIrProc& P) {
         EXPECT_TRUE(P.AttachedIEBitmap()->Allocate(1, 1, ie24RGB));
         P.ImageResize(5, 4);
       }},
  };
  const std::pair<TEventKind, const char*> events[] = {
      {evSaveUndo, "OnSaveUndo"}, {evProgress, "OnProgress"}, {evFinishWork, "first OnFinishWork"}};
  const std::pair<const char*, bool> actions[] = {{"another image attached", true}, {"detached", false}};
  for (const TOp& op : ops) {
    for (const auto& [event, eventName] : events) {
      for (const auto& [actionName, attach] : actions) {
        const std::string what = std::string(op.Name) + ", " + eventName + ", " + actionName;
        TIEBitmap other;
        EXPECT_TRUE(other.Allocate(3, 2, ie8g));
        other.Fill(77);
        TVoradIrProc proc(nullptr);
        proc.AutoUndo = true;
        // The component's own image: the one a detach frees.
        TIEBitmap* own = proc.AttachedIEBitmap();
        EXPECT_TRUE(own->Allocate(64, 48, op.Format));
        for (int32_t y = 0; y < 48; ++y) {
          auto* row = static_cast<uint8_t*>(own->ScanLine(y));
          for (int32_t x = 0; x < own->RowLen(); ++x) row[x] = uint8_t(x * 7 + y * 13);
        }
        bool acted = false;
        auto act = [&] {
          if (acted) return;
          acted = true;
          proc.SetAttachedIEBitmap(attach ? &other : nullptr);
        };
        if (event == evSaveUndo) proc.OnSaveUndo = TIESaveUndoEvent([&](platform::TObject*, TIEUndoSource) { act(); });
        if (event == evProgress)
          proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
            if (Percent < 100) act();
          });
        if (event == evFinishWork) proc.OnFinishWork = platform::TNotifyEvent([&](platform::TObject*) { act(); });
        op.Run(proc);
        if (!acted) continue;  // the operation fires no such event
        EXPECT_EQ(other.Width(), 3) << what;
        EXPECT_EQ(other.Height(), 2) << what;
        EXPECT_EQ(other.PixelFormat(), ie8g) << what;
        EXPECT_EQ(other.GetPixel8(2, 1), 77) << what;
        EXPECT_EQ(proc.AttachedIEBitmap(), attach ? &other : nullptr) << what;
        if (event != evFinishWork || op.WorksAfterFinish) {
          EXPECT_TRUE(proc.Aborting) << what;
        }
      }
    }
  }
}

// The caller's image, given up for another by a handler while an operation works on it whole,
// stays the caller's: the operation's end frees only a selection copy of its own (it took the
// image for one, and freed it). The operation stops at that event: the rows it had not reached
// keep their pixels, and a conversion that builds a new image assigns nothing.
TEST(ProcProgressGuard, HandlerGivingAnotherImageLeavesTheCallersOwn) {
  const std::pair<const char*, std::function<void(TVoradIrProc&)>> ops[] = {
      {"ConvertToGray", [](TVoradIrProc& P) { P.ConvertToGray(); }},
      {"Fill", [](TVoradIrProc& P) { P.Fill(IECreateRGB(1, 2, 3)); }},
      {"ConvertTo(200)", [](TVoradIrProc& P) { P.ConvertTo(200, false); }},
      {"ConvertTo(2), ordered", [](TVoradIrProc& P) { P.ConvertTo(2, false); }},
      {"ConvertTo(2), threshold", [](TVoradIrProc& P) { P.ConvertTo(2, true); }},
      {"ConvertToPalette(16)", [](TVoradIrProc& P) { P.ConvertToPalette(16, nullptr, false); }},
      {"Rotate(30)", [](TVoradIrProc& P) { P.Rotate(30, false); }},
      {"Resample, triangle", [](TVoradIrProc& P) { P.Resample(100, 70, rfTriangle); }},
  };
  for (const auto& [name, run] : ops)
    for (bool attach : {true, false}) {
      const std::string what = std::string(name) + (attach ? ", another image" : ", detached");
      std::unique_ptr<TIEBitmap> mine = Ramp(ie24RGB);
      const TSnapshot was = Snap(*mine);
      TIEBitmap other;
      EXPECT_TRUE(other.Allocate(3, 2, ie8g));
      other.Fill(77);
      TVoradIrProc proc(nullptr);
      proc.SetAttachedIEBitmap(mine.get());
      bool acted = false;
      proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
        if (acted || Percent >= 100) return;
        acted = true;
        proc.SetAttachedIEBitmap(attach ? &other : nullptr);
      });
      run(proc);
      ASSERT_TRUE(acted) << what;
      EXPECT_TRUE(proc.Aborting) << what;
      EXPECT_EQ(other.GetPixel8(2, 1), 77) << what;
      EXPECT_EQ(proc.AttachedIEBitmap(), attach ? &other : nullptr) << what;
      const TSnapshot now = Snap(*mine);
      ASSERT_EQ(now.Width, 64) << what;
      ASSERT_EQ(now.Height, 48) << what;
      ASSERT_EQ(now.PixelFormat, ie24RGB) << what;
      // The first row may have been done before the event; the rest is as it was.
      const size_t row = size_t(mine->RowLen());
      EXPECT_TRUE(std::equal(now.Bytes.begin() + ptrdiff_t(row), now.Bytes.end(), was.Bytes.begin() + ptrdiff_t(row)))
          << what;
    }
}

// A component attached to an image control follows the control's bitmap: one given to the
// control between operations is the next operation's; one given during an operation (which
// frees the bitmap being worked on) stops that operation and is left as it was given.
TEST(ProcProgressGuard, ImageControlGivenAnotherBitmap) {
  auto picture = [](int32_t W, int32_t H) {
    auto b = std::make_unique<platform::TBitmap>();
    b->SetPixelFormat(platform::TPixelFormat::pf24bit);
    b->SetSize(W, H);  // white
    return b;
  };
  platform::TImage image(nullptr);
  image.Picture()->SetBitmap(picture(8, 4).get());
  TVoradIrProc proc(nullptr);
  proc.SetAttachedTImage(&image);
  image.Picture()->SetBitmap(picture(6, 5).get());  // frees the bitmap the component wrapped
  proc.Fill(IECreateRGB(255, 0, 0));
  platform::TBitmap* now = image.Picture()->Bitmap();
  ASSERT_EQ(now->Width(), 6);
  EXPECT_EQ(now->ScanLine(4)[3 * 5 + 2], 255);
  EXPECT_EQ(now->ScanLine(4)[3 * 5 + 0], 0);

  image.Picture()->SetBitmap(picture(64, 48).get());
  bool acted = false;
  proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
    if (acted || Percent >= 100) return;
    acted = true;
    image.Picture()->SetBitmap(picture(7, 3).get());
  });
  proc.Fill(IECreateRGB(0, 0, 255));
  ASSERT_TRUE(acted);
  EXPECT_TRUE(proc.Aborting);
  now = image.Picture()->Bitmap();
  ASSERT_EQ(now->Width(), 7);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t i = 0; i < 7 * 3; ++i) EXPECT_EQ(now->ScanLine(y)[i], 255) << y << ", " << i;
}

}  // namespace
