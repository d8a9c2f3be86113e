#include "toolkit/repaint_optimizer.h"

#include "toolkit/micro_tiles_optimizer.h"
#include "toolkit/module_use_count.h"

namespace toolkit {

PLATFORM_CLASS_INFO(TCustomRepaintOptimizer, platform::TObject)

platform::TClass DefaultRepaintOptimizerClass = nullptr;

namespace {
TModuleUseCount DefaultOptimizerUseCount;
}  // namespace

TCustomRepaintOptimizer::TCustomRepaintOptimizer(TBT32Bitmap* Buffer, TRectArrayList* InvalidRects)
    : FLayerCollections(std::make_unique<platform::TList>()), FInvalidRects(InvalidRects), FBuffer(Buffer) {}

TCustomRepaintOptimizer::~TCustomRepaintOptimizer() {
  while (FLayerCollections->Count() > 0)
    DetachLayers(static_cast<TDrawLayerSet*>(FLayerCollections->Items(FLayerCollections->Count() - 1)));
}

void TCustomRepaintOptimizer::AttachLayers(TDrawLayerSet* Layers) {
  if (FLayerCollections->IndexOf(Layers) >= 0) return;
  FLayerCollections->Add(Layers);
  Layers->OnListChange = TLayerListNotifyEvent(this, &TCustomRepaintOptimizer::OnLayerListChange);
}

void TCustomRepaintOptimizer::DetachLayers(TDrawLayerSet* Layers) {
  Layers->OnListChange = nullptr;
  Layers->OnLayerUpdated = nullptr;
  Layers->OnAreaUpdated = nullptr;
  FLayerCollections->Remove(Layers);
}

void DefaultRepaintOptimizerStartup() {
  if (!DefaultOptimizerUseCount.Enter()) return;
  DefaultRepaintOptimizerClass = TMicroTilesRepaintOptimizer::StaticClass();
}

void DefaultRepaintOptimizerShutdown() { DefaultOptimizerUseCount.Leave(); }

}  // namespace toolkit
