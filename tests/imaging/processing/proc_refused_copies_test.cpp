// Every operation and routine that builds an image, with each image it asks for refused in turn
// (as the memory or a load's budget refuses one): it either gives the picture it gives when
// nothing is refused, or raises EOutOfMemory with the image as it was. It never reports success
// with the image left half changed, black, empty or without its transparency, and an undo entry
// it could not make never wipes the image when undone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/processing/ie_analysis.h"
#include "imaging/processing/ie_geometry_ops.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_proc_geometry.h"
#include "imaging/processing/ie_rotate.h"
#include "tests/imaging/refused_copy_util.h"

using namespace imaging_test;

namespace {

using TCall = std::function<void(TVoradIrProc&, TIEBitmap&)>;

struct TRoutine {
  std::string Name;
  TCall Call;
  // The format the operation's gate converts the image to first (ieNull: none). That conversion
  // is the operation's first step and stays (the undo entry saved after it holds it), also when
  // the operation then fails.
  TIEPixelFormat Gate = ieNull;
};

std::vector<TRoutine> Routines() {
  std::vector<TRoutine> r;
  for (TResampleFilter f : {rfNone, rfTriangle, rfFastLinear, rfBilinear, rfLanczos3})
    r.push_back(
        {"Resample filter " + std::to_string(int(f)), [f](TVoradIrProc& p, TIEBitmap&) { p.Resample(14, 3, f); }});
  r.push_back({"Resample to the same size", [](TVoradIrProc& p, TIEBitmap& b) {
                 p.Resample(b.Width(), b.Height() + 1, rfTriangle);
               }});
  for (TResampleFilter f : {rfNone, rfTriangle, rfLanczos3})
    r.push_back({"ResampleTo filter " + std::to_string(int(f)), [f](TVoradIrProc& p, TIEBitmap& b) {
                   // The target's picture, alpha channel included, becomes the image compared.
                   TIEBitmap target;
                   p.ResampleTo(&target, 14, 3, f);
                   if (!b.Assign(&target)) throw platform::EOutOfMemory("Out of memory");
                 }});
  r.push_back({"Flip 0", [](TVoradIrProc& p, TIEBitmap&) { p.Flip(0); }});
  r.push_back({"Flip 1", [](TVoradIrProc& p, TIEBitmap&) { p.Flip(1); }});
  r.push_back({"IEFlipBitmap", [](TVoradIrProc&, TIEBitmap& b) { IEFlipBitmap(&b, 0); }});
  for (double a : {45.0, 30.0, 90.0, -90.0, 180.0, 360.0})
    for (int32_t mode : {-1, 0, 1}) {
      const bool aa = mode >= 0;
      r.push_back({"Rotate " + std::to_string(a) + " mode " + std::to_string(mode),
                   [a, aa, mode](TVoradIrProc& p, TIEBitmap&) {
                     p.Rotate(a, aa, uint8_t(std::max(mode, 0)), 0x336699);
                   }});
    }
  r.push_back({"IERotateTo 360", [](TVoradIrProc&, TIEBitmap& b) {
                 // A whole turn is a copy of the picture, alpha channel included (it was left empty).
                 TIEBitmap target;
                 IERotateTo(&b, &target, 0, nullptr, {}, 360);
                 EXPECT_EQ(StateOf(target), StateOf(b));
               }});
  r.push_back({"IETurnRightAngles 0", [](TVoradIrProc&, TIEBitmap& b) {
                 TIEBitmap target;
                 ASSERT_TRUE(IETurnRightAngles(&b, &target, 0));
                 EXPECT_EQ(StateOf(target), StateOf(b));
               }});
  r.push_back({"ImageResize", [](TVoradIrProc& p, TIEBitmap&) { p.ImageResize(13, 8, 1, 1, 128); }});
  r.push_back({"ImageResize opaque", [](TVoradIrProc& p, TIEBitmap&) { p.ImageResize(4, 3, 0, 0, 255); }});
  r.push_back({"Crop", [](TVoradIrProc& p, TIEBitmap&) { p.Crop(1, 1, 6, 3); }});
  r.push_back({"Crop past the edges", [](TVoradIrProc& p, TIEBitmap&) { p.Crop(-2, -1, 11, 6); }});
  r.push_back({"ConvertToGray", [](TVoradIrProc& p, TIEBitmap&) { p.ConvertToGray(); }, ie24RGB});
  r.push_back({"ConvertTo 2 threshold", [](TVoradIrProc& p, TIEBitmap&) { p.ConvertTo(2, true); }, ie24RGB});
  r.push_back({"ConvertTo 2 ordered", [](TVoradIrProc& p, TIEBitmap&) { p.ConvertTo(2, false); }, ie24RGB});
  r.push_back({"ConvertTo 16", [](TVoradIrProc& p, TIEBitmap&) { p.ConvertTo(16, false); }, ie24RGB});
  r.push_back({"ConvertToPalette 2", [](TVoradIrProc& p, TIEBitmap&) {
                 TRGB pal[2];
                 p.ConvertToPalette(2, pal, false);
               },
               ie24RGB});
  r.push_back({"ConvertToPalette 8", [](TVoradIrProc& p, TIEBitmap&) {
                 TRGB pal[8];
                 p.ConvertToPalette(8, pal, true);
               },
               ie24RGB});
  r.push_back({"Clear", [](TVoradIrProc& p, TIEBitmap&) { p.Clear(); }});
  r.push_back({"Fill", [](TVoradIrProc& p, TIEBitmap&) { p.Fill(TRGB{1, 2, 3}); }});
  r.push_back({"IEAddSoftShadow", [](TVoradIrProc&, TIEBitmap& b) {
                 if (b.PixelFormat() != ie24RGB && b.PixelFormat() != ie1g) return;
                 IEAddSoftShadow(&b, 2, 1, 3, 1, 5, 2, TRGB{0, 0, 0}, 50, 0);
               }});
  return r;
}

// Runs Call on a new picture with a component attached; EOutOfMemory is told in the result.
struct TOutcome {
  TImageState Image;
  bool Raised = false;
  bool Aborting = false;
};

TOutcome RunOnPicture(const TCall& Call, TIEPixelFormat Format, bool Alpha, bool Undo, int64_t Refused,
                      TRefusedRun* Refusal, TImageState* Before = nullptr, TImageState* Undone = nullptr) {
  auto b = RefusalPicture(Storage::Memory, Format, Alpha);
  TVoradIrProc p(nullptr);
  p.SetAttachedIEBitmap(b.get());
  p.AutoUndo = Undo;
  p.SetUndoLimit(1);
  if (Before) *Before = StateOf(*b);
  TOutcome o;
  const TRefusedRun r = RunRefusing(Refused, [&] { Call(p, *b); });
  if (Refusal) *Refusal = r;
  o.Raised = r.Raised;
  o.Aborting = p.Aborting;
  o.Image = StateOf(*b);
  // Whatever was saved before the change gives the picture back.
  if (Undone && p.CanUndo()) {
    p.Undo();
    *Undone = StateOf(*b);
  }
  return o;
}

}  // namespace

TEST(ProcRefusedCopies, EveryRoutineGivesItsPictureOrRaisesWithTheImageAsItWas) {
  const std::vector<TIEPixelFormat> formats = {ie1g, ie8p, ie8g, ie16g, ie24RGB, ieCMYK, ieRGB48, ie32RGB};
  for (const TRoutine& routine : Routines())
    for (TIEPixelFormat pf : formats)
      for (bool alpha : {false, true})
        for (bool undo : {false, true}) {
          SCOPED_TRACE(routine.Name + ", format " + std::to_string(int(pf)) + (alpha ? ", alpha" : "") +
                       (undo ? ", undo" : ""));
          const TOutcome done = RunOnPicture(routine.Call, pf, alpha, undo, 0, nullptr);
          if (done.Raised || done.Aborting) continue;  // not an operation of this format
          TImageState gated;
          if (routine.Gate != ieNull) {
            auto g = RefusalPicture(Storage::Memory, pf, alpha);
            ASSERT_TRUE(g->SetPixelFormat(routine.Gate));
            gated = StateOf(*g);
          }
          WalkRefusals([&](int64_t n) {
            TRefusedRun r;
            TImageState before, undone;
            const TOutcome o = RunOnPicture(routine.Call, pf, alpha, undo, n, &r, &before, &undone);
            if (o.Raised) {
              EXPECT_TRUE(o.Image == before || (routine.Gate != ieNull && o.Image == gated))
                  << "refusal " << n << ": raised with the image changed, " << Describe(o.Image) << " for "
                  << Describe(before);
            } else {
              EXPECT_EQ(o.Image, done.Image) << "refusal " << n << ": another picture reported as done, "
                                             << Describe(o.Image) << " for " << Describe(done.Image);
            }
            if (undo && !undone.Pixels.empty()) {
              EXPECT_TRUE(undone == before || (routine.Gate != ieNull && undone == gated))
                  << "refusal " << n << ": the undo entry does not give the picture back";
            }
            return r;
          });
        }
}

// A 1-bit strip whose 24-bit row would pass 2^31 bits: the colour operations cannot make their
// working format, and say so; the canvas resize cannot make its canvas, and says so.
TEST(ProcRefusedCopies, AStripWhoseColourRowPassesTwoGigabits) {
  TIEBitmap strip;
  ASSERT_TRUE(strip.Allocate(90000000, 1, ie1g));
  TVoradIrProc p(nullptr);
  p.SetAttachedIEBitmap(&strip);
  int32_t finished = 0;
  p.OnFinishWork = [&](platform::TObject*) { ++finished; };
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"ConvertToGray", [&] { p.ConvertToGray(); }},
      {"ConvertTo", [&] { p.ConvertTo(16, false); }},
      {"ConvertToPalette", [&] {
         TRGB pal[16];
         p.ConvertToPalette(16, pal, false);
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_THROW(call(), platform::EOutOfMemory);
    EXPECT_EQ(strip.PixelFormat(), ie1g);
    EXPECT_EQ(strip.Width(), 90000000);
    EXPECT_EQ(finished, 0);
  }
  TIEBitmap small;
  ASSERT_TRUE(small.Allocate(2, 2, ie24RGB));
  p.SetAttachedIEBitmap(&small);
  EXPECT_THROW(p.ImageResize(90000000, 1), platform::EOutOfMemory);
  EXPECT_EQ(small.Width(), 2);
  EXPECT_EQ(finished, 0);
}

// An undo entry whose copy cannot be made raises and is not pushed: an empty entry wiped the
// image to 0 x 0 when undone. An undo that cannot give its copy back leaves the image as it is.
TEST(ProcRefusedCopies, UndoNeverWipesTheImage) {
  auto b = RefusalPicture(Storage::Memory, ie24RGB, true);
  TVoradIrProc p(nullptr);
  p.SetAttachedIEBitmap(b.get());
  p.AutoUndo = true;
  const TImageState before = StateOf(*b);
  {
    TRefusedAllocation refuse(1);  // the undo copy
    EXPECT_THROW(p.Flip(0), platform::EOutOfMemory);
  }
  EXPECT_EQ(p.UndoCount(), 0);
  EXPECT_EQ(StateOf(*b), before);
  p.Undo();
  EXPECT_EQ(StateOf(*b), before);

  p.Flip(1);
  const TImageState flipped = StateOf(*b);
  ASSERT_EQ(p.UndoCount(), 1);
  {
    TRefusedAllocation refuse(1);  // the restored copy
    EXPECT_THROW(p.Undo(true), platform::EOutOfMemory);
  }
  EXPECT_EQ(StateOf(*b), flipped);
  EXPECT_EQ(p.RedoCount(), 0);  // nothing was undone, so nothing to redo
  p.Undo();
  EXPECT_EQ(StateOf(*b), before);
}
