// Repaint optimizers: they watch the layer sets drawn into a back buffer and compute,
// before a repaint, the rectangles that really need repainting. The layer side is an
// interface here; the program's layer classes would implement it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"
#include "platform/rtl/lists.h"
#include "toolkit/rect_array_list.h"
#include "toolkit/rects.h"

namespace toolkit {

class TBT32Bitmap;
class TDrawLayer;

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

class TDrawLayer : public platform::TObject {
public:
  // Draws the layer into Buffer; in the buffer's measuring mode this reports areas.
  virtual void Paint(TBT32Bitmap* Buffer) = 0;

  uint32_t LayerOptions = 0;
  TPaintLayerEvent OnPaint;  // after Paint, when assigned
};

class TDrawLayerSet : public platform::TObject {
public:
  virtual int32_t Count() const = 0;
  // In drawing order.
  virtual TDrawLayer* Items(int32_t Index) const = 0;

  TLayerListNotifyEvent OnListChange;
  TLayerUpdateEvent OnLayerUpdated;
  TAreaUpdateEvent OnAreaUpdated;
};

class TCustomRepaintOptimizer : public platform::TObject {
  PLATFORM_CLASS(TCustomRepaintOptimizer, platform::TObject)
public:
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
  TBT32Bitmap* Buffer() const { return FBuffer; }

protected:
  bool FActive = false;
  std::unique_ptr<platform::TList> FLayerCollections;
  TRectArrayList* FInvalidRects;
  TBT32Bitmap* FBuffer;
};

// The optimizer class a layered buffer creates; set by the default-optimizer module.
extern platform::TClass DefaultRepaintOptimizerClass;
void DefaultRepaintOptimizerStartup();
void DefaultRepaintOptimizerShutdown();

}  // namespace toolkit
