// The repaint optimizer when the things it holds go while it works: a layer's paint event
// that frees or removes its layer, frees the layer's set, the buffer or the optimizer, or
// calls the optimizer again; and sets freed while attached.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/micro_tiles_optimizer.h"
#include "toolkit/repaint_optimizer.h"

namespace {

using namespace toolkit;

class AreaLayer : public TDrawLayer {
public:
  explicit AreaLayer(const TRect& R) : Area(R) {}
  void Paint(TBT32Bitmap* Buffer) override {
    if (Buffer && Buffer->Measuring) Buffer->OnAreaChanged(Buffer, Area, 0);
    if (BeforePaintEnds) BeforePaintEnds();
  }
  TRect Area;
  std::function<void()> BeforePaintEnds;
};

// A set that owns its layers: a layer taken off the list is freed.
class OwningSet : public TDrawLayerSet {
public:
  int32_t Count() const override { return static_cast<int32_t>(FLayers.size()); }
  TDrawLayer* Items(int32_t Index) const override { return FLayers[size_t(Index)].get(); }
  AreaLayer* Add(const TRect& R) {
    FLayers.push_back(std::make_unique<AreaLayer>(R));
    if (OnListChange.Assigned()) OnListChange(this, TLayerListChange::lcAdded, FLayers.back().get(), Count() - 1);
    return FLayers.back().get();
  }
  // Takes the layer off the list; Free frees it too, else the caller gets it.
  std::unique_ptr<AreaLayer> Remove(TDrawLayer* L) {
    for (size_t i = 0; i < FLayers.size(); ++i)
      if (FLayers[i].get() == L) {
        if (OnListChange.Assigned()) OnListChange(this, TLayerListChange::lcDeleted, L, int32_t(i));
        std::unique_ptr<AreaLayer> out = std::move(FLayers[i]);
        FLayers.erase(FLayers.begin() + std::ptrdiff_t(i));
        return out;
      }
    return nullptr;
  }
  void Changed(TDrawLayer* L) {
    if (OnLayerUpdated.Assigned()) OnLayerUpdated(this, L);
  }

private:
  std::vector<std::unique_ptr<AreaLayer>> FLayers;
};

struct TScene {
  std::unique_ptr<TBT32Bitmap> Buffer = std::make_unique<TBT32Bitmap>(200, 100);
  TRectArrayList Rects;
  std::unique_ptr<OwningSet> Set = std::make_unique<OwningSet>();
  std::unique_ptr<TMicroTilesRepaintOptimizer> Opt =
      std::make_unique<TMicroTilesRepaintOptimizer>(Buffer.get(), &Rects);
  std::vector<std::unique_ptr<AreaLayer>> Kept;
  int32_t BufferAreaCalls = 0;

  TScene() {
    Buffer->OnAreaChanged = [this](platform::TObject*, const TRect&, uint32_t) { ++BufferAreaCalls; };
    Set->Add(MakeRect(0, 0, 10, 10));
    Set->Add(MakeRect(40, 40, 50, 50));
    Set->Add(MakeRect(100, 0, 110, 10));
    Opt->AttachLayers(Set.get());
  }
  std::vector<TRect> Optimized() {
    Rects.Clear();
    Opt->Optimize();
    return std::vector<TRect>(Rects.List(), Rects.List() + Rects.Count());
  }
};

// What the paint event of the middle layer does, once.
struct TPaintAction {
  const char* Name;
  std::function<void(TScene&, TDrawLayer*)> Act;
  bool LayerGoes;  // the layer leaves the set
};

const TPaintAction kActions[] = {
    {"removes and frees its layer", [](TScene& s, TDrawLayer* l) { s.Set->Remove(l); }, true},
    {"removes its layer and keeps it", [](TScene& s, TDrawLayer* l) { s.Kept.push_back(s.Set->Remove(l)); }, true},
    {"frees the layer's set", [](TScene& s, TDrawLayer*) { s.Set.reset(); }, true},
    {"frees the buffer", [](TScene& s, TDrawLayer*) { s.Buffer.reset(); }, false},
    {"frees the optimizer", [](TScene& s, TDrawLayer*) { s.Opt.reset(); }, false},
    {"deactivates the optimizer", [](TScene& s, TDrawLayer*) { s.Opt->SetActive(false); }, false},
    {"restarts the optimizer", [](TScene& s, TDrawLayer*) { s.Opt->Restart(); }, false},
    {"optimizes again", [](TScene& s, TDrawLayer*) { s.Optimized(); }, false},
    {"asks for pending updates", [](TScene& s, TDrawLayer*) { s.Opt->HasPendingUpdates(); }, false},
    {"detaches the set", [](TScene& s, TDrawLayer*) { s.Opt->DetachLayers(s.Set.get()); }, false},
};

// Checks what every action leaves: the optimizer keeps no grid or pending entry for a layer
// that left, the buffer has its own area handler back, and what is left still works.
void CheckAfter(TScene& s, const TPaintAction& a, TDrawLayer* middle) {
  if (s.Buffer) {
    EXPECT_FALSE(s.Buffer->Measuring);
    const int32_t before = s.BufferAreaCalls;
    s.Buffer->OnAreaChanged(s.Buffer.get(), MakeRect(0, 0, 1, 1), 0);
    EXPECT_EQ(s.BufferAreaCalls, before + 1) << "the buffer's own handler is back";
  }
  if (!s.Opt) return;
  if (a.LayerGoes) {
    EXPECT_EQ(s.Opt->LayerGrids->Grid(middle), nullptr);
    EXPECT_LT(s.Opt->PendingLayers->IndexOf(middle), 0);
  }
  if (s.Opt->LayerGridsReady && s.Set && s.Opt->LayerCollections()->IndexOf(s.Set.get()) >= 0) {
    EXPECT_EQ(s.Opt->LayerGrids->Count(), s.Set->Count());
  }
  // Still usable: activate again, change a layer, optimize.
  s.Opt->SetActive(false);
  s.Opt->SetActive(true);
  s.Optimized();
  if (s.Set && s.Set->Count() > 0 && s.Buffer) {
    auto* first = static_cast<AreaLayer*>(s.Set->Items(0));
    first->Area = MakeRect(60, 60, 70, 70);
    s.Set->Changed(first);
    if (s.Opt->LayerCollections()->IndexOf(s.Set.get()) >= 0) {
      EXPECT_EQ(s.Optimized(), (std::vector<TRect>{MakeRect(0, 0, 10, 10), MakeRect(60, 60, 70, 70)}));
    }
  }
}

// The middle layer's paint event acts while Optimize measures it after a change.
TEST(RepaintOptimizerLifetimes, PaintEventsActingDuringOptimize) {
  for (const TPaintAction& a : kActions) {
    SCOPED_TRACE(a.Name);
    TScene s;
    s.Opt->SetActive(true);
    s.Optimized();
    TDrawLayer* middle = s.Set->Items(1);
    bool acted = false;
    middle->OnPaint = [&](platform::TObject* Sender, TBT32Bitmap*) {
      if (acted) return;
      acted = true;
      a.Act(s, static_cast<TDrawLayer*>(Sender));
    };
    s.Set->Changed(middle);
    s.Optimized();
    EXPECT_TRUE(acted);
    CheckAfter(s, a, middle);
  }
}

// The same while the activation measures every layer.
TEST(RepaintOptimizerLifetimes, PaintEventsActingDuringActivation) {
  for (const TPaintAction& a : kActions) {
    SCOPED_TRACE(a.Name);
    TScene s;
    TDrawLayer* middle = s.Set->Items(1);
    bool acted = false;
    middle->OnPaint = [&](platform::TObject* Sender, TBT32Bitmap*) {
      if (acted) return;
      acted = true;
      a.Act(s, static_cast<TDrawLayer*>(Sender));
    };
    s.Opt->SetActive(true);
    EXPECT_TRUE(acted);
    CheckAfter(s, a, middle);
  }
}

// A set freed while attached leaves the optimizer's list (its destructor wrote to the freed
// set), and a freed layer's area is repainted as if it had been taken off its list.
TEST(RepaintOptimizerLifetimes, SetsAndLayersFreedWhileWatched) {
  TScene s;
  auto other = std::make_unique<OwningSet>();
  AreaLayer* lone = other->Add(MakeRect(150, 50, 160, 60));
  s.Opt->AttachLayers(other.get());
  s.Opt->SetActive(true);
  s.Optimized();
  ASSERT_EQ(s.Opt->LayerCollections()->Count(), 2);
  other->Changed(lone);
  ASSERT_EQ(s.Opt->PendingLayers->Count(), 1);
  other.reset();
  EXPECT_EQ(s.Opt->LayerCollections()->Count(), 1);
  EXPECT_EQ(s.Opt->PendingLayers->Count(), 0);
  EXPECT_EQ(s.Opt->LayerGrids->Grid(lone), nullptr);
  EXPECT_EQ(s.Optimized(), (std::vector<TRect>{MakeRect(150, 50, 160, 60)}));
  // A layer freed without a word to the optimizer: its grid goes and its area is repainted.
  std::unique_ptr<AreaLayer> taken;
  {
    const TLayerListNotifyEvent hook = s.Set->OnListChange;
    s.Set->OnListChange = nullptr;
    taken = s.Set->Remove(s.Set->Items(2));
    s.Set->OnListChange = hook;
  }
  AreaLayer* gone = taken.get();
  taken.reset();
  EXPECT_EQ(s.Opt->LayerGrids->Grid(gone), nullptr);
  EXPECT_EQ(s.Optimized(), (std::vector<TRect>{MakeRect(100, 0, 110, 10)}));
  // The optimizer goes before the remaining set; the set then goes without it.
  s.Opt.reset();
  EXPECT_FALSE(s.Set->OnListChange.Assigned());
  s.Set.reset();
}

// Once a paint has freed the buffer, the layers after it cannot be measured: they get grids
// with no areas, not the areas the last measured layer left in the scratch grid.
TEST(RepaintOptimizerLifetimes, LayersLeftUnmeasuredGetNoAreasOfAnother) {
  TScene s;
  TDrawLayer* middle = s.Set->Items(1);
  TDrawLayer* last = s.Set->Items(2);
  middle->OnPaint = [&](platform::TObject*, TBT32Bitmap*) { s.Buffer.reset(); };
  s.Opt->SetActive(true);
  ASSERT_FALSE(s.Buffer);
  const TMicroTileGrid* measured = s.Opt->LayerGrids->Grid(middle);
  const TMicroTileGrid* unmeasured = s.Opt->LayerGrids->Grid(last);
  ASSERT_NE(measured, nullptr);
  ASSERT_NE(unmeasured, nullptr);
  EXPECT_LE(measured->UsedTiles.Left, measured->UsedTiles.Right) << "the middle layer's own area";
  EXPECT_GT(unmeasured->UsedTiles.Left, unmeasured->UsedTiles.Right) << "no areas";
}

// A layer's paint, or its paint event, that raises while the optimizer measures it (after a
// change, or while the activation measures every layer): the error reaches the caller, the buffer
// leaves its measuring mode with its own area handler back, and the optimizer goes on: the layer
// is measured again by the next call, and the activation's whole-buffer repaint still comes.
TEST(RepaintOptimizerLifetimes, APaintThatRaisesLeavesTheOptimizerWorking) {
  for (bool inEvent : {false, true})
    for (bool inActivation : {false, true}) {
      SCOPED_TRACE(std::string(inEvent ? "paint event" : "paint") + (inActivation ? " in activation" : " in Optimize"));
      TScene s;
      auto* middle = static_cast<AreaLayer*>(s.Set->Items(1));
      int32_t raises = 0;
      auto raise = [&] {
        if (raises == 0) return;
        --raises;
        throw platform::Exception("paint failed");
      };
      if (inEvent)
        middle->OnPaint = [&](platform::TObject*, TBT32Bitmap*) { raise(); };
      else
        middle->BeforePaintEnds = raise;
      if (inActivation) {
        raises = 1;
        EXPECT_THROW(s.Opt->SetActive(true), platform::Exception);
        EXPECT_TRUE(s.Opt->HasPendingUpdates());
        EXPECT_EQ(s.Optimized(), (std::vector<TRect>{MakeRect(0, 0, 200, 100)}));
      } else {
        s.Opt->SetActive(true);
        s.Optimized();
        middle->Area = MakeRect(40, 40, 60, 60);
        s.Set->Changed(middle);
        raises = 1;
        EXPECT_THROW(s.Optimized(), platform::Exception);
        EXPECT_EQ(s.Optimized(), (std::vector<TRect>{MakeRect(40, 40, 60, 60)}));
      }
      EXPECT_EQ(raises, 0);
      EXPECT_FALSE(s.Buffer->Measuring);
      const int32_t before = s.BufferAreaCalls;
      s.Buffer->OnAreaChanged(s.Buffer.get(), MakeRect(0, 0, 1, 1), 0);
      EXPECT_EQ(s.BufferAreaCalls, before + 1) << "the buffer's own handler is back";
      // Measured as usual afterwards.
      middle->Area = MakeRect(70, 10, 80, 20);
      s.Set->Changed(middle);
      EXPECT_TRUE(s.Opt->HasPendingUpdates());
      const std::vector<TRect> after = s.Optimized();
      EXPECT_FALSE(after.empty());
      s.Opt->SetActive(false);
      s.Opt->SetActive(true);
      EXPECT_EQ(s.Optimized(), (std::vector<TRect>{MakeRect(0, 0, 200, 100)}));
      s.Opt.reset();
    }
}

}  // namespace

namespace {

// A layer whose paint (or paint event) raises every time keeps no other layer from being
// measured: the activation measures every other layer and counts the failing one as covering the
// whole buffer, and Optimize measures every other pending layer and delivers their rectangles
// before the error reaches the caller, the failing layer waiting behind them. It went back first
// on the pending list, and the activation stopped at it, so the layers after it were never
// measured while it kept failing; then Optimize raised before it turned the grids into rectangles,
// so no call delivered any while the layer failed.
TEST(RepaintOptimizerLifetimes, ALayerThatAlwaysRaisesStarvesNoOther) {
  for (bool inEvent : {false, true}) {
    SCOPED_TRACE(inEvent ? "paint event" : "paint");
    TScene s;
    auto* first = static_cast<AreaLayer*>(s.Set->Items(0));
    auto* second = static_cast<AreaLayer*>(s.Set->Items(1));
    auto* third = static_cast<AreaLayer*>(s.Set->Items(2));
    bool failing = true;
    auto raise = [&] {
      if (failing) throw platform::Exception("paint failed");
    };
    if (inEvent)
      first->OnPaint = [&](platform::TObject*, TBT32Bitmap*) { raise(); };
    else
      first->BeforePaintEnds = raise;

    EXPECT_THROW(s.Opt->SetActive(true), platform::Exception);
    for (AreaLayer* l : {second, third}) {
      const TMicroTileGrid* g = s.Opt->LayerGrids->Grid(l);
      ASSERT_NE(g, nullptr);
      EXPECT_LE(g->UsedTiles.Left, g->UsedTiles.Right) << "measured";
    }
    EXPECT_TRUE(s.Opt->HasPendingUpdates());
    EXPECT_EQ(s.Optimized(), (std::vector<TRect>{MakeRect(0, 0, 200, 100)}));
    failing = false;
    s.Opt->SetActive(false);
    s.Opt->SetActive(true);
    s.Optimized();

    failing = true;
    s.Set->Changed(first);
    second->Area = MakeRect(40, 40, 60, 60);
    s.Set->Changed(second);
    third->Area = MakeRect(100, 60, 110, 70);
    s.Set->Changed(third);
    auto raisingCall = [&] {
      s.Rects.Clear();
      EXPECT_THROW(s.Opt->Optimize(), platform::Exception);
      return std::vector<TRect>(s.Rects.List(), s.Rects.List() + s.Rects.Count());
    };
    EXPECT_EQ(raisingCall(), (std::vector<TRect>{MakeRect(100, 0, 110, 10), MakeRect(40, 40, 60, 60),
                                                 MakeRect(100, 60, 110, 70)}));
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(raisingCall(), std::vector<TRect>{});
    EXPECT_GE(s.Opt->PendingLayers->IndexOf(first), 0);
    EXPECT_LT(s.Opt->PendingLayers->IndexOf(second), 0);
    EXPECT_LT(s.Opt->PendingLayers->IndexOf(third), 0);
    EXPECT_FALSE(s.Buffer->Measuring);
    // Another layer's change is delivered while the failing one keeps failing.
    second->Area = MakeRect(40, 40, 50, 50);
    s.Set->Changed(second);
    EXPECT_EQ(raisingCall(), (std::vector<TRect>{MakeRect(40, 40, 60, 60)}));
    failing = false;
    EXPECT_EQ(s.Optimized(), (std::vector<TRect>{MakeRect(0, 0, 10, 10)}));
  }
}

// Two layers whose paints mark each other changed: each Optimize measures the layers pending when
// it starts, once each, and leaves what their paints marked for the next call, which the buffer's
// repaint does not forget. Optimize went on taking the layers queued while it ran and never
// returned.
TEST(RepaintOptimizerLifetimes, LayersWhosePaintsMarkEachOtherChanged) {
  TScene s;
  auto* a = static_cast<AreaLayer*>(s.Set->Items(0));
  auto* b = static_cast<AreaLayer*>(s.Set->Items(1));
  s.Opt->SetActive(true);
  s.Optimized();
  int32_t paintsA = 0, paintsB = 0;
  // A runaway loop is stopped by a raise of its own, which the optimizer passes on.
  auto count = [&](int32_t& Paints) {
    if (++Paints > 50) throw platform::Exception("painted again and again");
  };
  a->BeforePaintEnds = [&] {
    count(paintsA);
    s.Set->Changed(b);
  };
  b->BeforePaintEnds = [&] {
    count(paintsB);
    s.Set->Changed(a);
  };
  a->Area = MakeRect(60, 60, 70, 70);
  s.Set->Changed(a);
  for (int32_t call = 1; call <= 4; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    ASSERT_TRUE(s.Opt->HasPendingUpdates());
    s.Opt->BufferPaintStarting();
    std::vector<TRect> rects;
    ASSERT_NO_THROW(rects = s.Optimized());
    s.Opt->BufferPaintFinished();
    EXPECT_EQ(paintsA, (call + 1) / 2);
    EXPECT_EQ(paintsB, call / 2);
    if (call == 1) EXPECT_EQ(rects, (std::vector<TRect>{MakeRect(0, 0, 10, 10), MakeRect(60, 60, 70, 70)}));
    // The layer marked by the other's paint waits for the next call.
    EXPECT_EQ(s.Opt->PendingLayers->Count(), 1);
  }
  a->BeforePaintEnds = nullptr;
  b->BeforePaintEnds = nullptr;
  ASSERT_TRUE(s.Opt->HasPendingUpdates());
  s.Optimized();
  EXPECT_EQ(s.Opt->PendingLayers->Count(), 0);
}

}  // namespace
