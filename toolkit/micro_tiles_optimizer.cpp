#include "toolkit/micro_tiles_optimizer.h"

#include <algorithm>
#include <cstdlib>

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
  // The hooks point at this object: unhook before anything goes.
  while (FLayerCollections->Count() > 0)
    DetachLayers(static_cast<TDrawLayerSet*>(FLayerCollections->Items(FLayerCollections->Count() - 1)));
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
    OnBufferResized(FBuffer->Width(), FBuffer->Height());
  } else {
    for (int32_t i = 0; i < FLayerCollections->Count(); ++i) {
      auto* set = static_cast<TDrawLayerSet*>(FLayerCollections->Items(i));
      set->OnListChange = nullptr;
      set->OnLayerUpdated = nullptr;
      set->OnAreaUpdated = nullptr;
    }
    GridFreeTiles(ScratchGrid);
    GridFreeTiles(InvalidGrid);
    GridFreeTiles(ForcedGrid);
    HasInvalid = false;
    LayerGridsReady = false;
    LayerGrids->Clear();
    PendingLayers->Clear();
    FPendingSets.clear();
  }
  TCustomRepaintOptimizer::SetActive(Value);
}

void TMicroTilesRepaintOptimizer::AttachLayers(TDrawLayerSet* Layers) {
  TCustomRepaintOptimizer::AttachLayers(Layers);
  if (FActive) SetHooks(Layers);
}

void TMicroTilesRepaintOptimizer::OnBufferResized(int32_t NewWidth, int32_t NewHeight) {
  BufferBounds = MakeRect(0, 0, NewWidth, NewHeight);
  Restart();
}

void TMicroTilesRepaintOptimizer::Restart() {
  GridsReady = false;
  LayerGridsReady = false;
  ValidateLayerGrids();
  GridFill(ForcedGrid, MICROTILE_FULL);
  ForcedGrid.UsedTiles = MakeRect(0, 0, ForcedGrid.ColumnCount, ForcedGrid.RowCount);
  HasInvalid = true;
}

void TMicroTilesRepaintOptimizer::ValidateGrids() {
  if (GridsReady) return;
  GridSetBounds(ScratchGrid, BufferBounds);
  GridSetBounds(InvalidGrid, BufferBounds);
  GridSetBounds(ForcedGrid, BufferBounds);
  GridsReady = true;
}

void TMicroTilesRepaintOptimizer::ValidateLayerGrids() {
  if (LayerGridsReady) return;
  ValidateGrids();
  for (int32_t s = 0; s < FLayerCollections->Count(); ++s) {
    auto* set = static_cast<TDrawLayerSet*>(FLayerCollections->Items(s));
    for (int32_t i = 0; i < set->Count(); ++i) {
      TDrawLayer* layer = set->Items(i);
      TMicroTileGrid* g = LayerGrids->Add(layer);
      GridSetBounds(*g, BufferBounds);
      DrawLayerToGrid(*g, layer);
      layer->LayerOptions &= ~LOB_UPDATE_PENDING;
    }
  }
  PendingLayers->Clear();
  FPendingSets.clear();
  LayerGridsReady = true;
  HasInvalid = false;
}

void TMicroTilesRepaintOptimizer::DrawLayerToGrid(TMicroTileGrid& Grid, TDrawLayer* Layer) {
  BT32BitmapBeginMeasuring(FBuffer, TAreaChangedEvent(this, &TMicroTilesRepaintOptimizer::AddAreaToWorkGrid));
  WorkGrid = &Grid;
  Layer->Paint(FBuffer);
  if (Layer->OnPaint.Assigned()) Layer->OnPaint(Layer, FBuffer);
  BT32BitmapEndMeasuring(FBuffer);
}

void TMicroTilesRepaintOptimizer::AddAreaToWorkGrid(platform::TObject*, const TRect& Area, uint32_t Info) {
  AddArea(*WorkGrid, Area, Info);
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
  ValidateLayerGrids();
  return HasInvalid;
}

void TMicroTilesRepaintOptimizer::OnAreaChanged(platform::TObject*, const TRect& Area, uint32_t Info) {
  ValidateGrids();
  AddArea(ForcedGrid, Area, Info);
  HasInvalid = true;
}

void TMicroTilesRepaintOptimizer::OnLayerChanged(platform::TObject* Sender, TDrawLayer* Layer) {
  if (!LayerGridsReady || (Layer->LayerOptions & LOB_UPDATE_PENDING)) return;
  PendingLayers->Add(Layer);
  FPendingSets.push_back(Sender);
  Layer->LayerOptions |= LOB_UPDATE_PENDING;
  HasInvalid = true;
}

void TMicroTilesRepaintOptimizer::RemovePending(int32_t Index) {
  PendingLayers->Delete(Index);
  FPendingSets.erase(FPendingSets.begin() + Index);
}

void TMicroTilesRepaintOptimizer::OnLayerListChange(platform::TObject* Sender, TLayerListChange Action,
                                                    TDrawLayer* Layer, int32_t) {
  switch (Action) {
    case TLayerListChange::lcAdded:
    case TLayerListChange::lcInserted:
      GridSetBounds(*LayerGrids->Add(Layer), BufferBounds);
      LayerGridsReady = true;
      break;
    case TLayerListChange::lcDeleted:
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
      for (int32_t i = PendingLayers->Count() - 1; i >= 0; --i)
        if (FPendingSets[i] == Sender) RemovePending(i);
      LayerGrids->Clear();
      LayerGridsReady = true;
      break;
  }
}

void TMicroTilesRepaintOptimizer::Optimize() {
  if (HasInvalid) {
    ValidateGrids();
    const bool whole = CoarseLevel > 0;
    for (int32_t i = 0; i < PendingLayers->Count(); ++i) {
      auto* layer = static_cast<TDrawLayer*>(PendingLayers->Items(i));
      GridClearUsed(ScratchGrid, 0);
      DrawLayerToGrid(ScratchGrid, layer);
      GridUnion(InvalidGrid, ScratchGrid, whole);
      // A layer whose grid went with a cleared list gets a new, empty one.
      TMicroTileGrid* old = LayerGrids->Add(layer);
      GridUnion(InvalidGrid, *old, whole);
      GridCopy(*old, ScratchGrid);
      layer->LayerOptions &= ~LOB_UPDATE_PENDING;
    }
    PendingLayers->Clear();
    FPendingSets.clear();
    GridToRects(InvalidGrid, *FInvalidRects, false, whole);
    GridToRects(ForcedGrid, *FInvalidRects, false, whole);
  }
  CheckAdaptation();
  GridClearUsed(InvalidGrid, 0);
  GridClearUsed(ForcedGrid, 0);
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
  HasInvalid = false;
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
