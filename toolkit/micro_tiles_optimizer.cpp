#include "toolkit/micro_tiles_optimizer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "toolkit/bt32_bitmap.h"

namespace toolkit {

PLATFORM_CLASS_INFO(TMicroTilesRepaintOptimizer, TCustomRepaintOptimizer)

namespace {

TRepaintClock SystemRepaintClock;

constexpr int32_t MinProbeInterval = 1000;
constexpr int32_t MaxProbeInterval = 5000;
constexpr int32_t ProbePenalty = 250;
constexpr int32_t MaxCoarseLevel = 2;

}  // namespace

// TMicroTilesMap

TMicroTilesMap::~TMicroTilesMap() { Clear(); }

TMicroTileGrid* TMicroTilesMap::Add(TDrawLayer* Layer) {
  bool isNew = false;
  void** slot = TPointerMap::Add(Layer, isNew);
  if (isNew) *slot = new TMicroTileGrid();
  return static_cast<TMicroTileGrid*>(*slot);
}

TMicroTileGrid* TMicroTilesMap::Grid(TDrawLayer* Layer) const {
  int32_t b, i;
  if (!Exists(Layer, b, i)) return nullptr;
  return static_cast<TMicroTileGrid*>(Buckets(b).Items[i].Data);
}

void* TMicroTilesMap::Delete(int32_t BucketIndex, int32_t ItemIndex) {
  auto* grid = static_cast<TMicroTileGrid*>(TPointerMap::Delete(BucketIndex, ItemIndex));
  if (grid) {
    GridFreeTiles(*grid);
    delete grid;
  }
  return nullptr;
}

// TMicroTilesRepaintOptimizer

TMicroTilesRepaintOptimizer::TMicroTilesRepaintOptimizer(TBT32Bitmap* Buffer, TRectArrayList* InvalidRects)
    : TCustomRepaintOptimizer(Buffer, InvalidRects),
      PendingLayers(std::make_unique<platform::TList>()),
      LayerGrids(std::make_unique<TMicroTilesMap>()),
      Timer(std::make_unique<TPerfTimer>()),
      Clock(&SystemRepaintClock) {}

TMicroTilesRepaintOptimizer::~TMicroTilesRepaintOptimizer() {
  // Freed by a layer's paint: the measurement in progress stops touching this object, and
  // the buffer gets its own area handler back.
  if (FGone) *FGone = true;
  if (FMeasuring)
    if (TBT32Bitmap* b = Buffer()) BT32BitmapEndMeasuring(b);
  // The hooks point at this object: unhook before anything goes.
  while (FLayerCollections->Count() > 0)
    DetachLayers(static_cast<TDrawLayerSet*>(FLayerCollections->Items(FLayerCollections->Count() - 1)));
  UnwatchLayers();
  GridFreeTiles(ScratchGrid);
  GridFreeTiles(InvalidGrid);
  GridFreeTiles(ForcedGrid);
}

void TMicroTilesRepaintOptimizer::SetHooks(TDrawLayerSet* Layers) {
  TCustomRepaintOptimizer* self = this;
  Layers->OnListChange = TLayerListNotifyEvent(self, &TCustomRepaintOptimizer::OnLayerListChange);
  Layers->OnLayerUpdated = TLayerUpdateEvent(self, &TCustomRepaintOptimizer::OnLayerChanged);
  Layers->OnAreaUpdated = TAreaUpdateEvent(self, &TCustomRepaintOptimizer::OnAreaChanged);
}

void TMicroTilesRepaintOptimizer::SetActive(bool Value) {
  if (Value == FActive) return;
  if (Value) {
    for (int32_t i = 0; i < FLayerCollections->Count(); ++i)
      SetHooks(static_cast<TDrawLayerSet*>(FLayerCollections->Items(i)));
    // Active from here, so that a layer's paint during the restart sees the optimizer active.
    TCustomRepaintOptimizer::SetActive(true);
    const TBT32Bitmap* b = Buffer();
    OnBufferResized(b ? b->Width() : 0, b ? b->Height() : 0);
    return;
  }
  for (int32_t i = 0; i < FLayerCollections->Count(); ++i) {
    auto* set = static_cast<TDrawLayerSet*>(FLayerCollections->Items(i));
    set->OnListChange = nullptr;
    set->OnLayerUpdated = nullptr;
    set->OnAreaUpdated = nullptr;
  }
  GridFreeTiles(ScratchGrid);
  GridFreeTiles(InvalidGrid);
  GridFreeTiles(ForcedGrid);
  GridsReady = false;
  HasInvalid = false;
  LayerGridsReady = false;
  FRestartOwed = false;
  ++FGeneration;
  LayerGrids->Clear();
  while (PendingLayers->Count() > 0) RemovePending(PendingLayers->Count() - 1);
  TCustomRepaintOptimizer::SetActive(false);
}

void TMicroTilesRepaintOptimizer::AttachLayers(TDrawLayerSet* Layers) {
  TCustomRepaintOptimizer::AttachLayers(Layers);
  if (FActive) SetHooks(Layers);
}

void TMicroTilesRepaintOptimizer::DetachLayers(TDrawLayerSet* Layers) {
  DropQueuedSet(Layers);
  TCustomRepaintOptimizer::DetachLayers(Layers);
}

void TMicroTilesRepaintOptimizer::DropQueuedSet(platform::TObject* Set) {
  for (size_t i = 0; i < FQueue.size(); ++i)
    if (FQueueSets[i] == Set) FQueue[i] = nullptr;
  if (FMeasuredSet == Set) FMeasuredSet = nullptr;
}

void TMicroTilesRepaintOptimizer::LayerFreed(TDrawLayer* Layer) {
  if (Layer == FMeasuredTarget) {
    FMeasuredLayer = nullptr;
    FMeasuredFreed = true;
  }
  std::replace(FQueue.begin(), FQueue.end(), Layer, static_cast<TDrawLayer*>(nullptr));
  // As its removal from the list would: the area it covered is repainted.
  if (const TMicroTileGrid* old = LayerGrids->Grid(Layer)) {
    if (LayerGridsReady) {
      GridUnion(InvalidGrid, *old, false);
      HasInvalid = true;
    }
    LayerGrids->Remove(Layer);
  }
  // Its pending flag went with it.
  for (int32_t i = PendingLayers->IndexOf(Layer); i >= 0; i = PendingLayers->IndexOf(Layer)) {
    PendingLayers->Delete(i);
    FPendingSets.erase(FPendingSets.begin() + i);
  }
}

void TMicroTilesRepaintOptimizer::LayersFreed(TDrawLayerSet* Layers) {
  DropQueuedSet(Layers);
  for (int32_t i = PendingLayers->Count() - 1; i >= 0; --i)
    if (FPendingSets[size_t(i)] == Layers) RemovePending(i);
  TCustomRepaintOptimizer::LayersFreed(Layers);
}

namespace {

// The first error a layer's paint raised during an operation, raised once the operation is done.
void RaiseIf(const std::exception_ptr& Error) {
  if (Error) std::rethrow_exception(Error);
}

}  // namespace

void TMicroTilesRepaintOptimizer::OnBufferResized(int32_t NewWidth, int32_t NewHeight) {
  BufferBounds = MakeRect(0, 0, NewWidth, NewHeight);
  std::exception_ptr error;
  DoRestart(error);
  RaiseIf(error);
}

void TMicroTilesRepaintOptimizer::Restart() {
  std::exception_ptr error;
  DoRestart(error);
  RaiseIf(error);
}

bool TMicroTilesRepaintOptimizer::DoRestart(std::exception_ptr& Error) {
  GridsReady = false;
  LayerGridsReady = false;
  ++FGeneration;
  if (FMeasuring) {
    // Asked for from a layer's paint: the measurement in progress is void, and the restart
    // runs once it has ended.
    FRestartPending = true;
    return true;
  }
  // Owed until the whole buffer is marked: a layer's paint that asks for a restart and raises
  // while the layers are measured leaves it to the next HasPendingUpdates or Optimize.
  FRestartOwed = true;
  const uint64_t generation = FGeneration;
  if (!ValidateLayerGrids(Error)) return false;
  // A layer's paint that reset the optimizer during the validation has taken over.
  if (!LayerGridsReady && generation != FGeneration) return true;
  ValidateGrids();
  GridFill(ForcedGrid, MICROTILE_FULL);
  ForcedGrid.UsedTiles = MakeRect(0, 0, ForcedGrid.ColumnCount, ForcedGrid.RowCount);
  HasInvalid = true;
  FRestartOwed = false;
  return true;
}

void TMicroTilesRepaintOptimizer::ValidateGrids() {
  if (GridsReady) return;
  GridSetBounds(ScratchGrid, BufferBounds);
  GridSetBounds(InvalidGrid, BufferBounds);
  GridSetBounds(ForcedGrid, BufferBounds);
  GridsReady = true;
}

bool TMicroTilesRepaintOptimizer::ValidateLayerGrids(std::exception_ptr& Error) {
  if (LayerGridsReady || FMeasuring) return true;
  ValidateGrids();
  const uint64_t generation = ++FGeneration;
  // Every layer is listed first: a layer's paint may change the sets and their lists.
  FQueue.clear();
  FQueueSets.clear();
  for (int32_t s = 0; s < FLayerCollections->Count(); ++s) {
    auto* set = static_cast<TDrawLayerSet*>(FLayerCollections->Items(s));
    for (int32_t i = 0; i < set->Count(); ++i) {
      TDrawLayer* layer = set->Items(i);
      FQueue.push_back(layer);
      FQueueSets.push_back(set);
      WatchLayer(layer);
    }
  }
  for (size_t k = 0; k < FQueue.size(); ++k) {
    TDrawLayer* layer = FQueue[k];
    if (!layer) continue;
    const TMeasured m = MeasureLayer(layer, FQueueSets[k], Error);
    if (m == TMeasured::OptimizerGone) return false;
    if (generation != FGeneration) {
      // A paint reset the grids or asked for a restart: this validation is void.
      FQueue.clear();
      FQueueSets.clear();
      if (FRestartPending) {
        FRestartPending = false;
        return DoRestart(Error);
      }
      return true;
    }
    if (m == TMeasured::LayerFreed) continue;
    if (m == TMeasured::Measured) GridCopy(*LayerGrids->Add(layer), ScratchGrid);
    if (m == TMeasured::Skipped) GridSetBounds(*LayerGrids->Add(layer), BufferBounds);
    if (m == TMeasured::Raised) {
      // What it covers is unknown: all of it, so that its next change repaints whatever it drew.
      TMicroTileGrid& grid = *LayerGrids->Add(layer);
      GridSetBounds(grid, BufferBounds);
      GridFill(grid, MICROTILE_FULL);
      grid.UsedTiles = MakeRect(0, 0, grid.ColumnCount, grid.RowCount);
    }
    layer->LayerOptions &= ~LOB_UPDATE_PENDING;
  }
  FQueue.clear();
  FQueueSets.clear();
  while (PendingLayers->Count() > 0) RemovePending(PendingLayers->Count() - 1);
  LayerGridsReady = true;
  HasInvalid = false;
  return true;
}

TMicroTilesRepaintOptimizer::TMeasured TMicroTilesRepaintOptimizer::MeasureLayer(TDrawLayer* Layer,
                                                                                platform::TObject* Set,
                                                                                std::exception_ptr& Error) {
  TBT32Bitmap* buffer = Buffer();
  if (FMeasuring || !buffer) return TMeasured::Skipped;
  ValidateGrids();
  GridClearUsed(ScratchGrid, 0);
  bool gone = false;
  FGone = &gone;
  FMeasuring = true;
  FMeasuredTarget = Layer;
  FMeasuredLayer = Layer;
  FMeasuredSet = Set;
  FMeasuredFreed = false;
  WorkGrid = &ScratchGrid;
  WatchLayer(Layer);
  BT32BitmapBeginMeasuring(buffer, TAreaChangedEvent(this, &TMicroTilesRepaintOptimizer::AddAreaToWorkGrid));
  bool raised = false;
  try {
    Layer->Paint(buffer);
    // The buffer may have gone in the paint; the event may free its layer.
    if (!gone && FMeasuredLayer) Layer->OnPaint(Layer, Buffer());
  } catch (...) {
    // A paint or paint event that raised ends the measuring as a return would: the buffer gets
    // its own area handler back. The error waits until the caller's operation is done, so that
    // a layer that raises every time keeps no other from being measured.
    if (!Error) Error = std::current_exception();
    raised = true;
  }
  if (gone) return TMeasured::OptimizerGone;
  TMeasured result = FMeasuredLayer ? TMeasured::Measured
                     : FMeasuredFreed ? TMeasured::LayerFreed
                                      : TMeasured::LayerRemoved;
  if (raised) {
    // A restart asked for by a paint that then raised is owed to the next call.
    if (FRestartPending) {
      FRestartPending = false;
      FRestartOwed = true;
    }
    if (result == TMeasured::Measured) result = FMeasuredSet ? TMeasured::Raised : TMeasured::LayerRemoved;
  }
  EndMeasuring();
  return result;
}

void TMicroTilesRepaintOptimizer::EndMeasuring() {
  if (TBT32Bitmap* b = Buffer()) BT32BitmapEndMeasuring(b);
  FGone = nullptr;
  FMeasuring = false;
  WorkGrid = nullptr;
  FMeasuredTarget = nullptr;
  FMeasuredLayer = nullptr;
  FMeasuredSet = nullptr;
}

void TMicroTilesRepaintOptimizer::AddAreaToWorkGrid(platform::TObject*, const TRect& Area, uint32_t Info) {
  if (WorkGrid) AddArea(*WorkGrid, Area, Info);
}

void TMicroTilesRepaintOptimizer::AddArea(TMicroTileGrid& Grid, const TRect& Area, uint32_t Info) {
  const bool whole = CoarseLevel > 0;
  if (Info & AREAINFO_LINE) {
    const int32_t w = static_cast<int32_t>(Info & 0xFFFFFF);
    TRect r = Area;
    InflateEdges(r, w, w);
    GridAddLine(Grid, r.Left, r.Top, r.Right, r.Bottom, w, whole);
  } else {
    GridAddRect(Grid, Area, whole);
  }
}

bool TMicroTilesRepaintOptimizer::HasPendingUpdates() {
  std::exception_ptr error;
  const bool pending = [&] {
    if (FRestartOwed && !FMeasuring && !DoRestart(error)) return false;
    if (!ValidateLayerGrids(error)) return false;
    return HasInvalid;
  }();
  RaiseIf(error);
  return pending;
}

void TMicroTilesRepaintOptimizer::OnAreaChanged(platform::TObject*, const TRect& Area, uint32_t Info) {
  ValidateGrids();
  AddArea(ForcedGrid, Area, Info);
  HasInvalid = true;
}

void TMicroTilesRepaintOptimizer::OnLayerChanged(platform::TObject* Sender, TDrawLayer* Layer) {
  if (!LayerGridsReady || (Layer->LayerOptions & LOB_UPDATE_PENDING)) return;
  WatchLayer(Layer);
  PendingLayers->Add(Layer);
  FPendingSets.push_back(Sender);
  Layer->LayerOptions |= LOB_UPDATE_PENDING;
  HasInvalid = true;
}

void TMicroTilesRepaintOptimizer::RemovePending(int32_t Index) {
  // Pending layers are alive: a freed one leaves the list from its destructor.
  static_cast<TDrawLayer*>(PendingLayers->Items(Index))->LayerOptions &= ~LOB_UPDATE_PENDING;
  PendingLayers->Delete(Index);
  FPendingSets.erase(FPendingSets.begin() + Index);
}

void TMicroTilesRepaintOptimizer::OnLayerListChange(platform::TObject* Sender, TLayerListChange Action,
                                                    TDrawLayer* Layer, int32_t) {
  switch (Action) {
    case TLayerListChange::lcAdded:
    case TLayerListChange::lcInserted:
      WatchLayer(Layer);
      GridSetBounds(*LayerGrids->Add(Layer), BufferBounds);
      LayerGridsReady = true;
      break;
    case TLayerListChange::lcDeleted:
      if (Layer == FMeasuredLayer) FMeasuredLayer = nullptr;
      std::replace(FQueue.begin(), FQueue.end(), Layer, static_cast<TDrawLayer*>(nullptr));
      if (LayerGridsReady) {
        if (const TMicroTileGrid* old = LayerGrids->Grid(Layer)) GridUnion(InvalidGrid, *old, false);
        HasInvalid = true;
      }
      for (int32_t i = PendingLayers->IndexOf(Layer); i >= 0; i = PendingLayers->IndexOf(Layer)) RemovePending(i);
      LayerGrids->Remove(Layer);
      break;
    case TLayerListChange::lcCleared:
      if (LayerGridsReady) {
        TPointerMapIterator it(LayerGrids.get());
        while (it.Next()) GridUnion(InvalidGrid, *static_cast<const TMicroTileGrid*>(it.Data()), false);
        HasInvalid = true;
        ResetAdaptation();
      }
      // The set's layers are gone: none of them may be measured later.
      if (Sender == FMeasuredSet) FMeasuredLayer = nullptr;
      DropQueuedSet(Sender);
      for (int32_t i = PendingLayers->Count() - 1; i >= 0; --i)
        if (FPendingSets[size_t(i)] == Sender) RemovePending(i);
      LayerGrids->Clear();
      ++FGeneration;
      LayerGridsReady = true;
      break;
  }
}

void TMicroTilesRepaintOptimizer::Optimize() {
  if (FMeasuring) return;
  std::exception_ptr error;
  if (FRestartOwed && !DoRestart(error)) return RaiseIf(error);
  if (HasInvalid) {
    ValidateGrids();
    const bool whole = CoarseLevel > 0;
    // The layers pending now are measured, each once; those their paints mark changed meanwhile
    // (two layers may mark each other every time) wait behind them for the next call, as does a
    // layer whose paint raised. The ones waiting stay in front of the list in their order: the
    // list only grows at its end. Their addresses are only compared: one freed meanwhile has
    // left the list.
    std::vector<uintptr_t> waiting;
    waiting.reserve(size_t(PendingLayers->Count()));
    for (int32_t i = 0; i < PendingLayers->Count(); ++i)
      waiting.push_back(reinterpret_cast<uintptr_t>(PendingLayers->Items(i)));
    auto takeFirst = [&]() -> bool {
      if (PendingLayers->Count() == 0) return false;
      const auto at = std::find(waiting.begin(), waiting.end(), reinterpret_cast<uintptr_t>(PendingLayers->Items(0)));
      if (at == waiting.end()) return false;
      waiting.erase(at);
      return true;
    };
    while (takeFirst()) {
      auto* layer = static_cast<TDrawLayer*>(PendingLayers->Items(0));
      platform::TObject* set = FPendingSets.front();
      // Its flag stays set while it is measured, so that its own changes are not queued again.
      PendingLayers->Delete(0);
      FPendingSets.erase(FPendingSets.begin());
      const TMeasured m = MeasureLayer(layer, set, error);
      if (m == TMeasured::OptimizerGone) return RaiseIf(error);
      if (m == TMeasured::LayerFreed) continue;
      if (m == TMeasured::Raised) {
        PendingLayers->Add(layer);
        FPendingSets.push_back(set);
        continue;
      }
      if (m != TMeasured::Measured) {
        layer->LayerOptions &= ~LOB_UPDATE_PENDING;
        continue;
      }
      GridUnion(InvalidGrid, ScratchGrid, whole);
      // A layer whose grid went with a cleared list gets a new, empty one.
      TMicroTileGrid* old = LayerGrids->Add(layer);
      GridUnion(InvalidGrid, *old, whole);
      GridCopy(*old, ScratchGrid);
      layer->LayerOptions &= ~LOB_UPDATE_PENDING;
    }
    if (FRestartPending) {
      FRestartPending = false;
      if (!DoRestart(error)) return RaiseIf(error);
    }
    GridToRects(InvalidGrid, *FInvalidRects, false, whole);
    GridToRects(ForcedGrid, *FInvalidRects, false, whole);
  }
  CheckAdaptation();
  GridClearUsed(InvalidGrid, 0);
  GridClearUsed(ForcedGrid, 0);
  // What the other layers changed is delivered; a paint's error comes after it.
  RaiseIf(error);
}

void TMicroTilesRepaintOptimizer::ResetAdaptation() {
  ProbeInterval = MinProbeInterval;
  RecentlyEscalated = false;
  CoarseLevel = 0;
}

void TMicroTilesRepaintOptimizer::CheckAdaptation() {
  if (!Adaptive || CoarseLevel <= 0) return;
  if (static_cast<int32_t>(Clock->TickCount()) > static_cast<int32_t>(NextProbeTick)) {
    CoarseLevel = std::clamp(CoarseLevel - 1, 0, MaxCoarseLevel);
    ProbeRunning = true;
  } else if (!RecentlyEscalated && FInvalidRects->Count() < RectCountAtEscalation - 10) {
    CoarseLevel = std::clamp(CoarseLevel - 1, 0, MaxCoarseLevel);
  } else if (CoarseLevel == 2) {
    FInvalidRects->Clear();
  }
}

void TMicroTilesRepaintOptimizer::BufferPaintStarting() {
  if (Adaptive) Clock->StartTimer(*Timer);
}

void TMicroTilesRepaintOptimizer::BufferPaintFinished() {
  // Layers left pending by the last Optimize (marked changed by another's paint, or raising)
  // are still to be repainted.
  HasInvalid = PendingLayers->Count() > 0;
  MeasureRepaint();
}

void TMicroTilesRepaintOptimizer::MeasureRepaint() {
  const int64_t t = Clock->ElapsedMicroseconds(*Timer);
  const int32_t n = FInvalidRects->Count();
  const uint32_t tick = Clock->TickCount();
  if (n == 0) {
    FullSceneTime = t;
    return;
  }
  if (!Adaptive) return;
  if (t > FullSceneTime) {
    const int32_t level = std::clamp(CoarseLevel + 1, 0, MaxCoarseLevel);
    if (level != CoarseLevel) {
      RectCountAtEscalation = n;
      CoarseLevel = level;
      if (ProbeRunning) {
        ProbeInterval = std::clamp(ProbeInterval + ProbePenalty, MinProbeInterval, MaxProbeInterval);
        NextProbeTick = tick + static_cast<uint32_t>(ProbeInterval);
        PenaltyTime = t;
        ProbeRunning = false;
      }
      RecentlyEscalated = true;
    }
  } else if (t < FullSceneTime) {
    if (ProbeRunning) {
      ProbeInterval = MinProbeInterval;
      NextProbeTick = tick + MinProbeInterval;
      ProbeRunning = false;
    } else if (ProbeInterval > MinProbeInterval) {
      ProbeInterval = std::clamp(ProbeInterval - 1000, MinProbeInterval, MaxProbeInterval);
      NextProbeTick = tick + static_cast<uint32_t>(ProbeInterval);
    }
    RecentlyEscalated = false;
  } else if (t < PenaltyTime && ProbeRunning) {
    ProbeInterval = std::clamp(ProbeInterval - ProbePenalty, MinProbeInterval, MaxProbeInterval);
    NextProbeTick = tick + static_cast<uint32_t>(ProbeInterval);
    ProbeRunning = false;
  }
}

}  // namespace toolkit
