// Repaint optimizers: they watch the layer sets drawn into a back buffer and compute,
// before a repaint, the rectangles that really need repainting. The layer side is an
// interface here; the program's layer classes would implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"
#include "platform/rtl/lists.h"
#include "toolkit/persistent_bases.h"
#include "toolkit/rect_array_list.h"
#include "toolkit/rects.h"

namespace toolkit {

class TBT32Bitmap;
class TDrawLayer;
class TCustomRepaintOptimizer;

// The pending-update flag of a layer's option word.
constexpr uint32_t LOB_UPDATE_PENDING = 0x04000000;
// Area information word: the area is a line whose width is the low 24 bits.
constexpr uint32_t AREAINFO_LINE = 0x40000000;

enum class TLayerListChange : uint8_t { lcAdded, lcInserted, lcDeleted, lcCleared };

using TLayerListNotifyEvent =
    platform::TEvent<void(platform::TObject* Sender, TLayerListChange Action, TDrawLayer* Layer, int32_t Index)>;
using TLayerUpdateEvent = platform::TEvent<void(platform::TObject* Sender, TDrawLayer* Layer)>;
using TAreaUpdateEvent = platform::TEvent<void(platform::TObject* Sender, const TRect& Area, uint32_t Info)>;
using TPaintLayerEvent = platform::TEvent<void(platform::TObject* Sender, TBT32Bitmap* Buffer)>;

// A layer and a layer set tell the optimizers that hold them when they are freed, so that no
// optimizer keeps a freed one (in its lists, its grids or a measurement under way).
class TDrawLayer : public platform::TObject {
public:
  ~TDrawLayer() override;
  // Draws the layer into Buffer; in the buffer's measuring mode this reports areas.
  virtual void Paint(TBT32Bitmap* Buffer) = 0;

  uint32_t LayerOptions = 0;
  TPaintLayerEvent OnPaint;  // after Paint, when assigned

private:
  friend class TCustomRepaintOptimizer;
  std::vector<TCustomRepaintOptimizer*> FWatchers;
};

class TDrawLayerSet : public platform::TObject {
public:
  ~TDrawLayerSet() override;
  virtual int32_t Count() const = 0;
  // In drawing order.
  virtual TDrawLayer* Items(int32_t Index) const = 0;

  TLayerListNotifyEvent OnListChange;
  TLayerUpdateEvent OnLayerUpdated;
  TAreaUpdateEvent OnAreaUpdated;

private:
  friend class TCustomRepaintOptimizer;
  std::vector<TCustomRepaintOptimizer*> FWatchers;
};

class TCustomRepaintOptimizer : public platform::TObject {
  PLATFORM_CLASS(TCustomRepaintOptimizer, platform::TObject)
public:
  // Buffer is watched: the optimizer forgets it when it is freed. InvalidRects must outlive it.
  TCustomRepaintOptimizer(TBT32Bitmap* Buffer, TRectArrayList* InvalidRects);
  // Detaches every attached set.
  ~TCustomRepaintOptimizer() override;

  virtual bool IsActive() const { return FActive; }
  virtual void SetActive(bool Value) { FActive = Value; }
  virtual void OnLayerListChange(platform::TObject* Sender, TLayerListChange Action, TDrawLayer* Layer,
                                 int32_t Index) = 0;
  // A new set is appended and hears list changes from then on.
  virtual void AttachLayers(TDrawLayerSet* Layers);
  // Clears the set's three hooks and forgets it.
  virtual void DetachLayers(TDrawLayerSet* Layers);
  virtual void PaintStarting() {}
  virtual void PaintFinished() {}
  virtual void BufferPaintStarting() {}
  virtual void BufferPaintFinished() {}
  virtual void Restart() = 0;
  virtual bool HasPendingUpdates() = 0;
  virtual void Optimize() = 0;
  virtual void OnAreaChanged(platform::TObject* Sender, const TRect& Area, uint32_t Info) = 0;
  virtual void OnLayerChanged(platform::TObject* Sender, TDrawLayer* Layer) = 0;
  virtual void OnBufferResized(int32_t NewWidth, int32_t NewHeight) = 0;

  platform::TList* LayerCollections() const { return FLayerCollections.get(); }
  TRectArrayList* InvalidRects() const { return FInvalidRects; }
  // Null once the buffer is freed.
  TBT32Bitmap* Buffer() const;

protected:
  // A layer this optimizer watches is being freed (called from its destructor: only its
  // address may be used).
  virtual void LayerFreed(TDrawLayer*) {}
  // An attached set is being freed: the base forgets it.
  virtual void LayersFreed(TDrawLayerSet* Layers);
  // Asks to be told when Layer is freed; watching twice is watching once.
  void WatchLayer(TDrawLayer* Layer);
  // Stops watching every layer this optimizer watches.
  void UnwatchLayers();

  bool FActive = false;
  std::unique_ptr<platform::TList> FLayerCollections;
  TRectArrayList* FInvalidRects;
  TNotifiableRef<TBT32Bitmap> FBuffer;

private:
  friend class TDrawLayer;
  friend class TDrawLayerSet;
  std::vector<TDrawLayer*> FWatchedLayers;
};

// The optimizer class a layered buffer creates; set by the default-optimizer module.
extern platform::TClass DefaultRepaintOptimizerClass;
void DefaultRepaintOptimizerStartup();
void DefaultRepaintOptimizerShutdown();

}  // namespace toolkit
