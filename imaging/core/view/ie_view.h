// TIEView: the base of the display controls, a custom-painted window with a background
// colour, an image resolution, a border and the bitmap-change callbacks through which the
// I/O and processing components follow an attached control. It sits in the core because
// those components are written against it; the controls themselves are in display/view.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/gui/controls.h"
#include "platform/rtl/events.h"

namespace platform {
class TBitmap;
class TStream;
}  // namespace platform

namespace imaging {

class TIEBitmap;
class TIELayer;
class TIEMask;

// Callback of a control's image change: (sender, destroying).
using TIEBitmapChangeEvent = platform::TEvent<void(platform::TObject*, bool)>;

enum TBorderStyle : uint8_t { bsNone, bsSingle };

// Private messages posted to a display control from other threads.
constexpr uint32_t IEM_UPDATE = 0x1F58;
constexpr uint32_t IEM_NEWFRAME = 0x1F59;
constexpr uint32_t IEM_EVENT = 0x1F5A;
constexpr uint32_t IEM_PROGRESS = 0x1F5B;
constexpr uint32_t IEM_FINISHWORK = 0x1F5C;
// The control's image changed (its ImageChange runs on the GUI thread).
constexpr uint32_t IEM_IMAGECHANGE = 0x1F5D;

class TIEView : public platform::TCustomControl {
  PLATFORM_CLASS(TIEView, platform::TCustomControl)
public:
  explicit TIEView(platform::TComponent* AOwner);
  // Every registered callback hears (this, true) once, first registered first.
  ~TIEView() override;

  TColor Background() const { return FBackground; }
  virtual void SetBackground(TColor Value);
  virtual platform::TBitmap* GetTBitmap() { return nullptr; }
  virtual TIEBitmap* GetIEBitmap() { return nullptr; }
  virtual TIEBitmap* GetAlphaChannel() = 0;
  virtual bool HasAlphaChannel() = 0;
  virtual void RemoveAlphaChannel(bool Merge) = 0;
  virtual void LockPaint() = 0;
  virtual int32_t UnlockPaint() = 0;
  virtual int32_t UnlockPaintNoUpdate() = 0;
  int32_t DpiX() const { return FDpiX; }
  int32_t DpiY() const { return FDpiY; }
  // 0 leaves the stored resolution unchanged.
  virtual void SetDpiX(int32_t Value);
  virtual void SetDpiY(int32_t Value);
  virtual void SetDPI(int32_t X, int32_t Y);
  virtual void ImageChange() {}
  // Tells every registered component that the image handed out may be another one.
  virtual void CallBitmapChangeEvents();

  // The handle is the callback's own record; the same method may be registered twice.
  void* AddBitmapChangeEvent(const TIEBitmapChangeEvent& Callback);
  // Unknown or nil handles are ignored.
  void RemoveBitmapChangeEvent(void* Handle);
  int32_t BitmapChangeEventCount() const { return int32_t(FBitmapChangeCallbacks.size()); }

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool ParentCtl3D = true;
  bool LegacyBitmap() const { return FLegacyBitmap; }
  platform::TCanvas* GetCanvas() { return Canvas(); }

protected:
  // The window's frame from BorderStyle and Ctl3D: a client edge, a plain border or none.
  virtual void CreateParams();
  // IEM_IMAGECHANGE runs ImageChange; the rest goes to the control.
  void DefaultWndProc(platform::TMessage& Message) override;
  bool FLegacyBitmap = false;

private:
  TBorderStyle FBorderStyle = bsSingle;
  bool FCtl3D = false;
  TColor FBackground;
  int32_t FDpiX = 0;
  int32_t FDpiY = 0;
  std::vector<std::unique_ptr<TIEBitmapChangeEvent>> FBitmapChangeCallbacks;
};

// What the core's components ask of a full display control beyond TIEView: the update lock
// around their changes, the selection they work inside and the states they keep as undo
// steps. The display control implements it; a vector control adds its object states.
class TIEViewHost {
public:
  virtual ~TIEViewHost() = default;
  virtual void LockUpdate() = 0;
  virtual void UnlockUpdate() = 0;
  virtual void UnlockUpdateNoRefresh() = 0;

  virtual bool Selected() const = 0;
  virtual TIEMask* SelectionMask() = 0;
  virtual const platform::TPoint* GetSelectionPolygon() const = 0;
  virtual int32_t GetSelectionPointCount() const = 0;
  virtual bool SaveSelectionToStream(platform::TStream& Stream) = 0;
  virtual bool LoadSelectionFromStream(platform::TStream& Stream, int32_t Mode) = 0;

  virtual int32_t LayersCount() const = 0;
  virtual int32_t LayersCurrent() const = 0;
  virtual TIEBitmap* LayerBitmap(int32_t Index) = 0;
  // Layer records carry the layer's 16-byte identifier at offset 4; a record is restored into
  // the layer with the same identifier.
  virtual bool LayerIdentifier(int32_t Index, uint8_t* Id16) const = 0;
  virtual bool SaveLayerToStream(int32_t Index, platform::TStream& Stream, bool WithPixels) = 0;
  virtual bool LoadLayerFromStream(int32_t Index, platform::TStream& Stream) = 0;
  virtual bool SaveToStreamLYR(platform::TStream& Stream, int32_t ImageFormat) = 0;
  // The layer list as the PSD operations use it: nil outside 0..count-1; AddLayer appends a
  // layer of the current image's size filled with the background and makes it current;
  // RemoveExtraLayers leaves layer 0 alone, reset; RenderLayersTo merges every layer at 100 %
  // and FlattenLayers merges them into layer 0. Both are False, the images untouched, when the
  // merged size cannot be an image (layer positions and sizes come from files).
  virtual TIELayer* GetLayer(int32_t Index) = 0;
  // -1 when no layer could be added (its image cannot be made) or user code removed it.
  [[nodiscard]] virtual int32_t AddLayer() = 0;
  virtual void RemoveExtraLayers() = 0;
  virtual bool RenderLayersTo(TIEBitmap* Dest) = 0;
  virtual bool FlattenLayers() = 0;
  virtual bool LoadFromStreamLYR(platform::TStream& Stream) = 0;

  // A vector control. FitImageToObjects gives the working image the size of the objects'
  // extent (top-left kept), white with a fully transparent alpha channel (left alone when there
  // are no objects); False when that image cannot be made. DrawObjectsOnImage draws every
  // object into the working image.
  virtual bool HasObjects() const { return false; }
  virtual bool FitImageToObjects() { return false; }
  virtual void DrawObjectsOnImage(bool) {}
  virtual bool SaveToStreamIEV(platform::TStream&) { return false; }
  virtual bool LoadFromStreamIEV(platform::TStream&) { return false; }
  // An objects file read as the file component reads one into a vector control: the objects
  // replace the control's and the working image takes their extent (FitImageToObjects). False,
  // the objects as they were, when the block cannot be read or a load's budget refuses that image.
  virtual bool LoadObjectsFile(platform::TStream&) { return false; }
  virtual bool SaveToStreamALL(platform::TStream&, int32_t) { return false; }
  virtual bool LoadFromStreamALL(platform::TStream&) { return false; }
};

}  // namespace imaging
