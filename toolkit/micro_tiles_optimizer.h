// The repaint optimizer on micro-tile grids: one grid per layer records the area the
// layer covered when last measured, and it coarsens its bookkeeping when partial
// repaints turn out slower than full ones.
#pragma once

#include <cstdint>
#include <exception>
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

// Layers are measured by painting them; a layer's paint (or its paint event) may free or
// remove that layer, free its set, the buffer or the optimizer itself, or call the optimizer
// again. Nothing freed is touched afterwards, a removed layer keeps no grid, and calls that
// would measure again while a layer is measured (Optimize, the validation of HasPendingUpdates)
// do nothing; a restart asked for then runs once the measuring ends. A paint that raises ends
// the measuring as well, and the first error reaches the caller once every other layer has
// been measured: a failing layer keeps no other from being measured. Optimize delivers the other
// layers' rectangles, then raises, and keeps such a layer pending for the next call; a validation
// counts it as covering the whole buffer. Optimize measures the layers pending when it starts,
// each once: a layer that a paint marks changed meanwhile waits for the next call.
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
  void DetachLayers(TDrawLayerSet* Layers) override;

  TRect BufferBounds;
  // The grid measured areas go to while a layer is measured (ScratchGrid), else null.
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

protected:
  void LayerFreed(TDrawLayer* Layer) override;
  void LayersFreed(TDrawLayerSet* Layers) override;

private:
  // Skipped: not painted (no buffer, or another layer is being measured); Raised: its paint
  // raised, and the layer is still on the list of its set, still attached; LayerRemoved: taken
  // off its list (or its set detached or freed) during its paint; LayerFreed: freed during its
  // paint.
  enum class TMeasured { Measured, Skipped, Raised, LayerRemoved, LayerFreed, OptimizerGone };

  void ValidateGrids();
  // False when the optimizer was freed meanwhile. The first error of a layer's paint goes to
  // Error (here and below), for the public operation to raise once it is done.
  bool ValidateLayerGrids(std::exception_ptr& Error);
  bool DoRestart(std::exception_ptr& Error);
  // Paints Layer (of set Set) into the buffer's measuring mode with ScratchGrid, cleared first,
  // taking its areas. Skipped without a buffer or while another layer is measured. A paint that
  // raises leaves nothing measuring; the error goes to Error when it is the first.
  TMeasured MeasureLayer(TDrawLayer* Layer, platform::TObject* Set, std::exception_ptr& Error);
  // Leaves the buffer's measuring mode and forgets the layer measured.
  void EndMeasuring();
  void AddAreaToWorkGrid(platform::TObject* Sender, const TRect& Area, uint32_t Info);
  void AddArea(TMicroTileGrid& Grid, const TRect& Area, uint32_t Info);
  void SetHooks(TDrawLayerSet* Layers);
  void ResetAdaptation();
  void CheckAdaptation();
  void MeasureRepaint();
  // Takes entry Index off PendingLayers and clears that layer's pending flag.
  void RemovePending(int32_t Index);
  // Forgets a set's place in the measuring queue (freed or detached during a measurement).
  void DropQueuedSet(platform::TObject* Set);

  // The set each entry of PendingLayers came from, so that clearing a set drops its
  // pending layers.
  std::vector<platform::TObject*> FPendingSets;
  // The layers a validation has yet to measure, with their sets; a layer or set that goes
  // meanwhile is nulled here.
  std::vector<TDrawLayer*> FQueue;
  std::vector<platform::TObject*> FQueueSets;
  // The layer being measured and its set; FMeasuredLayer is nulled when the layer is freed or
  // taken off its list during its paint, FMeasuredFreed set when it is freed.
  TDrawLayer* FMeasuredTarget = nullptr;
  TDrawLayer* FMeasuredLayer = nullptr;
  platform::TObject* FMeasuredSet = nullptr;
  bool FMeasuredFreed = false;
  bool FMeasuring = false;
  bool FRestartPending = false;
  // A restart whose validation a layer's paint broke off by raising: run by the next call.
  bool FRestartOwed = false;
  // Set to true when this optimizer is freed during a measurement.
  bool* FGone = nullptr;
  // Counts the resets of the layer grids (deactivation, restarts, cleared lists), so that a
  // validation a layer's paint overtook stops.
  uint64_t FGeneration = 0;
};

}  // namespace toolkit
