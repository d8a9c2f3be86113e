// The micro-tile repaint optimizer with a fake layer set, a fake buffer and a clock
// driven by the test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "toolkit/bt32_bitmap.h"
#include "toolkit/micro_tiles_optimizer.h"
#include "toolkit/repaint_optimizer.h"

namespace {

using namespace toolkit;

// Reports its areas when painted into a measuring buffer.
class FakeLayer : public TDrawLayer {
public:
  explicit FakeLayer(const TRect& Area, uint32_t Info = 0) { Areas.push_back({Area, Info}); }
  void Paint(TBT32Bitmap* Buffer) override {
    ++Paints;
    // Paint still counts when the set has already retired the layer, so a pending entry that
    // outlives its layer shows up as a nonzero count.
    if (Gone) ++PaintsAfterRemoval;
    if (Buffer->Measuring)
      for (const auto& a : Areas) Buffer->OnAreaChanged(Buffer, a.Area, a.Info);
  }
  struct Area {
    TRect Area;
    uint32_t Info;
  };
  // Tests move a layer by editing Areas[0].Area and then calling the set's Changed; the edit alone
  // notifies nobody.
  std::vector<Area> Areas;
  int Paints = 0;
  int PaintsAfterRemoval = 0;
  bool Gone = false;
};

// Raises the set's events by hand. They are called without asking Assigned(), also while no
// optimizer is hooked (layers are added before activation), so calling an unassigned event has to
// do nothing.
class FakeSet : public TDrawLayerSet {
public:
  int32_t Count() const override { return static_cast<int32_t>(FLayers.size()); }
  TDrawLayer* Items(int32_t Index) const override { return FLayers[Index].get(); }
  FakeLayer* Add(const TRect& Area, uint32_t Info = 0) {
    FLayers.push_back(std::make_unique<FakeLayer>(Area, Info));
    OnListChange(this, TLayerListChange::lcAdded, FLayers.back().get(), Count() - 1);
    return FLayers.back().get();
  }
  void Delete(int32_t Index) {
    // The event goes out while the layer is still in the list at Index; erasing first would make
    // Index name the next layer.
    OnListChange(this, TLayerListChange::lcDeleted, FLayers[Index].get(), Index);
    Retire(std::move(FLayers[Index]));
    FLayers.erase(FLayers.begin() + Index);
  }
  void Clear() {
    // Unlike Delete, the event comes last, when the list is already empty, with no layer and index
    // -1. Nothing may read Items between the loop and clear(), as the entries are null there.
    for (auto& l : FLayers) Retire(std::move(l));
    FLayers.clear();
    OnListChange(this, TLayerListChange::lcCleared, nullptr, -1);
  }
  void Changed(FakeLayer* L) { OnLayerUpdated(this, L); }
  void AreaChanged(const TRect& R, uint32_t Info = 0) { OnAreaUpdated(this, R, Info); }
  bool Hooked() const { return OnListChange.Assigned() && OnLayerUpdated.Assigned() && OnAreaUpdated.Assigned(); }
  bool Unhooked() const { return !OnListChange.Assigned() && !OnLayerUpdated.Assigned() && !OnAreaUpdated.Assigned(); }
  // Removed layers stay alive so that a late paint shows.
  std::vector<std::unique_ptr<FakeLayer>> Removed;

private:
  void Retire(std::unique_ptr<FakeLayer> L) {
    L->Gone = true;
    Removed.push_back(std::move(L));
  }
  std::vector<std::unique_ptr<FakeLayer>> FLayers;
};

// Time stands still unless a test moves it: Tick is what the optimizer reads as now, and Elapsed
// is returned for whichever timer is asked about.
class FakeClock : public TRepaintClock {
public:
  uint32_t TickCount() override { return Tick; }
  void StartTimer(TPerfTimer&) override {}
  int64_t ElapsedMicroseconds(TPerfTimer&) override { return Elapsed; }
  uint32_t Tick = 100;
  int64_t Elapsed = 0;
};

class RepaintOptimizer : public ::testing::Test {
protected:
  RepaintOptimizer() : Buffer(200, 100), Opt(&Buffer, &Rects) { Opt.Clock = &Clock; }

  // Clears the shared list first, so the result holds this call's rectangles alone. They also stay
  // in Rects, where a following Repaint finds them and counts as partial.
  std::vector<TRect> Optimized() {
    Rects.Clear();
    Opt.Optimize();
    return std::vector<TRect>(Rects.List(), Rects.List() + Rects.Count());
  }
  // A repaint of the whole buffer (an empty list), taking Microseconds.
  void FullRepaint(int64_t Microseconds) {
    Rects.Clear();
    Repaint(Microseconds);
  }
  // A repaint of the listed rectangles, taking Microseconds.
  void Repaint(int64_t Microseconds) {
    Opt.BufferPaintStarting();
    // Has to be set before BufferPaintFinished, which takes the duration from the clock.
    Clock.Elapsed = Microseconds;
    Opt.BufferPaintFinished();
  }

  // Buffer, Rects and Clock are declared before Opt, which holds pointers to them: they are built
  // before it and destroyed after it.
  TBT32Bitmap Buffer;
  TRectArrayList Rects;
  FakeClock Clock;
  // The sets outlive the optimizer, which unhooks them when it goes.
  FakeSet A, B;
  TMicroTilesRepaintOptimizer Opt;
};

TEST_F(RepaintOptimizer, ActivationYieldsOneFullRectangle) {
  FakeSet& set = A;
  Opt.AttachLayers(&set);
  set.Add(MakeRect(10, 10, 20, 20));
  Opt.SetActive(true);
  EXPECT_TRUE(set.Hooked());
  EXPECT_TRUE(Opt.HasPendingUpdates());
  EXPECT_EQ(Optimized(), (std::vector<TRect>{MakeRect(0, 0, 200, 100)}));
  FullRepaint(500);
  EXPECT_FALSE(Opt.HasPendingUpdates());
}

TEST_F(RepaintOptimizer, LayerChangeRepaintsOldAndNewArea) {
  FakeSet& set = A;
  FakeLayer* layer = set.Add(MakeRect(10, 10, 20, 20));
  Opt.AttachLayers(&set);
  Opt.SetActive(true);
  Optimized();
  // The 500 becomes the full repaint time that partial ones are compared with; the Repaint(100)
  // below stays under it, so the tiles are not coarsened.
  FullRepaint(500);

  layer->Areas[0].Area = MakeRect(50, 40, 60, 45);
  set.Changed(layer);
  EXPECT_NE(layer->LayerOptions & LOB_UPDATE_PENDING, 0u);
  // Read after the first Changed, so the paints + 1 below shows that two changes cost one
  // measuring paint.
  const int paints = layer->Paints;
  set.Changed(layer);  // already pending: nothing more
  EXPECT_EQ(Opt.PendingLayers->Count(), 1);
  EXPECT_TRUE(Opt.HasPendingUpdates());
  EXPECT_EQ(Optimized(), (std::vector<TRect>{MakeRect(10, 10, 20, 20), MakeRect(50, 40, 60, 45)}));
  EXPECT_EQ(layer->Paints, paints + 1);
  EXPECT_EQ(layer->LayerOptions & LOB_UPDATE_PENDING, 0u);
  Repaint(100);

  // Areas changed directly and lines.
  set.AreaChanged(MakeRect(100, 60, 110, 70));
  // A vertical line has no width of its own, yet its area grows by 3 on each side: x 150 gives
  // 147..153 and y 20..50 gives 17..53. It comes first in the result although it was reported
  // second, since its top, 17, lies above 60.
  set.AreaChanged(MakeRect(150, 20, 150, 50), AREAINFO_LINE | 1);
  EXPECT_EQ(Optimized(), (std::vector<TRect>{MakeRect(147, 17, 153, 53), MakeRect(100, 60, 110, 70)}));
}

TEST_F(RepaintOptimizer, ChangesBeforeActivationAndDeletionsInvalidateWhatTheyCovered) {
  FakeSet& set = A;
  Opt.AttachLayers(&set);
  FakeLayer* l = set.Add(MakeRect(0, 0, 5, 5));
  set.Changed(l);  // not hooked while inactive
  EXPECT_EQ(l->LayerOptions & LOB_UPDATE_PENDING, 0u);
  set.Add(MakeRect(70, 70, 80, 80));
  Opt.SetActive(true);
  Optimized();
  FullRepaint(1000);
  // This layer was added while the set was unhooked, so the optimizer knows its area only from the
  // measuring at activation.
  set.Delete(1);
  EXPECT_EQ(Optimized(), (std::vector<TRect>{MakeRect(70, 70, 80, 80)}));
}

TEST_F(RepaintOptimizer, ClearingASetDropsItsPendingLayersAndOthersGetNewGrids) {
  FakeSet &a = A, &b = B;
  Opt.AttachLayers(&a);
  Opt.AttachLayers(&b);
  FakeLayer* la = a.Add(MakeRect(0, 0, 10, 10));
  FakeLayer* lb = b.Add(MakeRect(100, 0, 110, 10));
  Opt.SetActive(true);
  Optimized();
  FullRepaint(1000);

  a.Changed(la);
  b.Changed(lb);
  // Both layers are pending here, so the clear must take la off the pending list and leave lb on
  // it.
  a.Clear();
  lb->Areas[0].Area = MakeRect(100, 50, 110, 60);
  const std::vector<TRect> rects = Optimized();
  EXPECT_EQ(la->PaintsAfterRemoval, 0);
  // What both layers covered before, and b's layer where it is now.
  EXPECT_EQ(rects, (std::vector<TRect>{MakeRect(0, 0, 10, 10), MakeRect(100, 0, 110, 10), MakeRect(100, 50, 110, 60)}));
  Repaint(100);
  // The old x range 100..110 and the new 120..130 give 100..130, so the gap between them is
  // repainted too.
  lb->Areas[0].Area = MakeRect(120, 50, 130, 60);
  b.Changed(lb);
  // Both lie in one tile row and merge into their bounding box.
  EXPECT_EQ(Optimized(), (std::vector<TRect>{MakeRect(100, 50, 130, 60)}));
}

TEST_F(RepaintOptimizer, SlowPartialRepaintsCoarsenUpToLevelTwo) {
  FakeSet& set = A;
  Opt.AttachLayers(&set);
  FakeLayer* l = set.Add(MakeRect(0, 0, 10, 10));
  Opt.SetActive(true);
  Optimized();
  FullRepaint(1000);
  EXPECT_EQ(Opt.FullSceneTime, 1000);

  Clock.Tick = 0;  // no probe is due yet
  Opt.NextProbeTick = 1000000;
  for (int level = 1; level <= 2; ++level) {
    set.Changed(l);
    const size_t n = Optimized().size();
    // An empty list would make the next Repaint count as a full one, and the level would not rise.
    ASSERT_GT(n, 0u);
    // 2000 is slower than the full repaint's 1000, which raises the level by one each round.
    Repaint(2000);
    EXPECT_EQ(Opt.CoarseLevel, level);
    EXPECT_EQ(Opt.RectCountAtEscalation, static_cast<int32_t>(n));
    EXPECT_TRUE(Opt.RecentlyEscalated);
  }
  // At level 2 with no probe due the whole buffer is repainted.
  set.Changed(l);
  EXPECT_TRUE(Optimized().empty());
  // A slow partial repaint cannot raise it further.
  Rects.Add(MakeRect(0, 0, 1, 1));
  Repaint(3000);
  EXPECT_EQ(Opt.CoarseLevel, 2);
}

TEST_F(RepaintOptimizer, FailedProbesLengthenTheIntervalUpTo5000) {
  FakeSet& set = A;
  Opt.AttachLayers(&set);
  FakeLayer* l = set.Add(MakeRect(0, 0, 10, 10));
  Opt.SetActive(true);
  Optimized();
  FullRepaint(1000);
  EXPECT_EQ(Opt.NextProbeTick, 0u);

  set.Changed(l);
  Optimized();
  Repaint(2000);
  ASSERT_EQ(Opt.CoarseLevel, 1);
  // Each failed probe adds 250: 1250 after the first, 5000 after the sixteenth. The last four of
  // the 20 rounds check that it stays there.
  int32_t want = 1000;
  for (int i = 0; i < 20; ++i) {
    // The probe is due: the next optimization tries the finer level...
    Clock.Tick = Opt.NextProbeTick + 1;
    set.Changed(l);
    Optimized();
    // The level drops as soon as Optimize starts the probe; the repaint's time then decides
    // whether it stays down.
    ASSERT_EQ(Opt.CoarseLevel, 0);
    ASSERT_TRUE(Opt.ProbeRunning);
    // ...which is slower again.
    Repaint(2000);
    want = std::min(want + 250, 5000);
    ASSERT_EQ(Opt.ProbeInterval, want) << i;
    ASSERT_EQ(Opt.NextProbeTick, Clock.Tick + static_cast<uint32_t>(want));
    ASSERT_EQ(Opt.CoarseLevel, 1);
    ASSERT_FALSE(Opt.ProbeRunning);
  }
  // A successful probe resets the interval.
  Clock.Tick = Opt.NextProbeTick + 1;
  set.Changed(l);
  Optimized();
  // 500 beats the full repaint's 1000, so the finer level is kept.
  Repaint(500);
  EXPECT_EQ(Opt.ProbeInterval, 1000);
  EXPECT_EQ(Opt.NextProbeTick, Clock.Tick + 1000);
  EXPECT_EQ(Opt.CoarseLevel, 0);
}

TEST_F(RepaintOptimizer, DetachingAndDestroyingUnhookEverySet) {
  // Declared outside the block so that they outlive the optimizer and can be inspected after its
  // destructor.
  FakeSet a, b, c;
  {
    TRectArrayList rects;
    TMicroTilesRepaintOptimizer o(&Buffer, &rects);
    o.AttachLayers(&a);
    o.AttachLayers(&b);
    o.AttachLayers(&c);
    o.SetActive(true);
    EXPECT_TRUE(a.Hooked() && b.Hooked() && c.Hooked());
    o.DetachLayers(&b);
    EXPECT_TRUE(b.Unhooked());
    EXPECT_EQ(o.LayerCollections()->Count(), 2);
    o.SetActive(false);
    EXPECT_TRUE(a.Unhooked() && c.Unhooked());
    // Hooks a and c again, so the final check tests the destructor of an active optimizer; b was
    // already detached.
    o.SetActive(true);
  }
  EXPECT_TRUE(a.Unhooked() && b.Unhooked() && c.Unhooked());
}

}  // namespace
