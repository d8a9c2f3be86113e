// The repaint optimizer on micro-tile grids: one grid per layer records the area the
// layer covered when last measured, and it coarsens its bookkeeping when partial
// repaints turn out slower than full ones.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/micro_tiles.h"
#include "toolkit/perf_timer.h"
#include "toolkit/pointer_map.h"
#include "toolkit/repaint_optimizer.h"

namespace toolkit {

// Layer -> owned grid.
class TMicroTilesMap : public TPointerMap {
public:
  ~TMicroTilesMap() override;
  // The grid slot of Layer; a new key gets a zeroed grid without tile storage.
  TMicroTileGrid* Add(TDrawLayer* Layer);
  // Null when the layer has no grid.
  TMicroTileGrid* Grid(TDrawLayer* Layer) const;

protected:
  void* Delete(int32_t BucketIndex, int32_t ItemIndex) override;
};

// Where the adaptation reads time; tests install their own.
class TRepaintClock {
public:
  virtual ~TRepaintClock() = default;
  virtual uint32_t TickCount() { return TickCountMilliseconds(); }
  virtual void StartTimer(TPerfTimer& Timer) { Timer.Start(); }
  virtual int64_t ElapsedMicroseconds(TPerfTimer& Timer) { return Timer.ElapsedMicroseconds(); }
};

class TMicroTilesRepaintOptimizer : public TCustomRepaintOptimizer {
  PLATFORM_CLASS(TMicroTilesRepaintOptimizer, TCustomRepaintOptimizer)
public:
  TMicroTilesRepaintOptimizer(TBT32Bitmap* Buffer, TRectArrayList* InvalidRects);
  ~TMicroTilesRepaintOptimizer() override;

  void SetActive(bool Value) override;
  void AttachLayers(TDrawLayerSet* Layers) override;
  void OnLayerListChange(platform::TObject* Sender, TLayerListChange Action, TDrawLayer* Layer,
                         int32_t Index) override;
  void BufferPaintStarting() override;
  void BufferPaintFinished() override;
  void Restart() override;
  bool HasPendingUpdates() override;
  void Optimize() override;
  void OnAreaChanged(platform::TObject* Sender, const TRect& Area, uint32_t Info) override;
  void OnLayerChanged(platform::TObject* Sender, TDrawLayer* Layer) override;
  void OnBufferResized(int32_t NewWidth, int32_t NewHeight) override;

  TRect BufferBounds;
  TMicroTileGrid* WorkGrid = nullptr;
  TMicroTileGrid ScratchGrid, InvalidGrid, ForcedGrid;
  std::unique_ptr<platform::TList> PendingLayers;
  std::unique_ptr<TMicroTilesMap> LayerGrids;
  bool GridsReady = false;
  bool LayerGridsReady = false;
  bool HasInvalid = false;
  bool Adaptive = true;
  std::unique_ptr<TPerfTimer> Timer;
  int32_t CoarseLevel = 0;
  int64_t FullSceneTime = 0;
  bool RecentlyEscalated = false;
  bool ProbeRunning = false;
  int32_t ProbeInterval = 1000;
  uint32_t NextProbeTick = 0;
  int64_t PenaltyTime = 0;
  int32_t RectCountAtEscalation = 0;
  // Not owned; the system's clock unless a test replaces it.
  TRepaintClock* Clock;

private:
  void ValidateGrids();
  void ValidateLayerGrids();
  void DrawLayerToGrid(TMicroTileGrid& Grid, TDrawLayer* Layer);
  void AddAreaToWorkGrid(platform::TObject* Sender, const TRect& Area, uint32_t Info);
  void AddArea(TMicroTileGrid& Grid, const TRect& Area, uint32_t Info);
  void SetHooks(TDrawLayerSet* Layers);
  void ResetAdaptation();
  void CheckAdaptation();
  void MeasureRepaint();
  void RemovePending(int32_t Index);

  // The set each entry of PendingLayers came from, so that clearing a set drops its
  // pending layers.
  std::vector<platform::TObject*> FPendingSets;
};

}  // namespace toolkit
