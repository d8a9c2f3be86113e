/*
 * Keeps the links between repaint optimizers and the layers and layer sets they observe. Each link
 * is recorded on both sides, so whichever object dies first can remove itself from the other.
 * Attaching a set also hooks its list-change event to the optimizer, and detaching clears the
 * hooks. The start-up step selects the default optimizer class.
 */
#include "toolkit/repaint_optimizer.h"

#include <algorithm>

#include "toolkit/bt32_bitmap.h"
#include "toolkit/micro_tiles_optimizer.h"
#include "toolkit/module_use_count.h"

namespace toolkit {

PLATFORM_CLASS_INFO(TCustomRepaintOptimizer, platform::TObject)

platform::TClass DefaultRepaintOptimizerClass = nullptr;

namespace {
TModuleUseCount DefaultOptimizerUseCount;
}  // namespace

TDrawLayer::~TDrawLayer() {
  // Each watcher lets go of this layer, which also takes it off this list.
  while (!FWatchers.empty()) {
    TCustomRepaintOptimizer* o = FWatchers.back();
    FWatchers.pop_back();
    // Both lists have dropped the link before LayerFreed runs, so an override sees them
    // consistent.
    std::erase(o->FWatchedLayers, this);
    o->LayerFreed(this);
  }
}

TDrawLayerSet::~TDrawLayerSet() {
  while (!FWatchers.empty()) {
    TCustomRepaintOptimizer* o = FWatchers.back();
    FWatchers.pop_back();
    o->LayersFreed(this);
  }
}

TCustomRepaintOptimizer::TCustomRepaintOptimizer(TBT32Bitmap* Buffer, TRectArrayList* InvalidRects)
    : FLayerCollections(std::make_unique<platform::TList>()), FInvalidRects(InvalidRects) {
  FBuffer = Buffer;
}

TCustomRepaintOptimizer::~TCustomRepaintOptimizer() {
  // DetachLayers shortens the list, which ends the loop. During destruction the call reaches this
  // class's version, not a descendant's override.
  while (FLayerCollections->Count() > 0)
    DetachLayers(static_cast<TDrawLayerSet*>(FLayerCollections->Items(FLayerCollections->Count() - 1)));
  UnwatchLayers();
}

TBT32Bitmap* TCustomRepaintOptimizer::Buffer() const { return FBuffer.Get(); }

void TCustomRepaintOptimizer::AttachLayers(TDrawLayerSet* Layers) {
  if (FLayerCollections->IndexOf(Layers) >= 0) return;
  FLayerCollections->Add(Layers);
  Layers->FWatchers.push_back(this);
  // Assignment replaces any earlier handler, so a set reports list changes to the optimizer
  // attached last.
  Layers->OnListChange = TLayerListNotifyEvent(this, &TCustomRepaintOptimizer::OnLayerListChange);
}

void TCustomRepaintOptimizer::DetachLayers(TDrawLayerSet* Layers) {
  Layers->OnListChange = nullptr;
  Layers->OnLayerUpdated = nullptr;
  Layers->OnAreaUpdated = nullptr;
  std::erase(Layers->FWatchers, this);
  FLayerCollections->Remove(Layers);
}

// The set is already in its destructor and has dropped this watcher, so its hooks and list are
// left alone.
void TCustomRepaintOptimizer::LayersFreed(TDrawLayerSet* Layers) { FLayerCollections->Remove(Layers); }

void TCustomRepaintOptimizer::WatchLayer(TDrawLayer* Layer) {
  if (std::find(FWatchedLayers.begin(), FWatchedLayers.end(), Layer) != FWatchedLayers.end()) return;
  FWatchedLayers.push_back(Layer);
  Layer->FWatchers.push_back(this);
}

void TCustomRepaintOptimizer::UnwatchLayers() {
  // The layers' back pointers must go before the list is cleared, or a layer freed later would
  // call an optimizer that no longer watches it.
  for (TDrawLayer* l : FWatchedLayers) std::erase(l->FWatchers, this);
  FWatchedLayers.clear();
}

void DefaultRepaintOptimizerStartup() {
  if (!DefaultOptimizerUseCount.Enter()) return;
  DefaultRepaintOptimizerClass = TMicroTilesRepaintOptimizer::StaticClass();
}

// DefaultRepaintOptimizerClass stays set after the last shut-down.
void DefaultRepaintOptimizerShutdown() { DefaultOptimizerUseCount.Leave(); }

}  // namespace toolkit
