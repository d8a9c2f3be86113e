// What the imaging core calls in the display, editing and dialog subsystem: the display
// controls it can be attached to, layers, layer and vector-object files, the drawing
// canvas (imaging/processing/canvas), the parameters dialog and the acquisition objects. The
// controls are not built yet: what only stores a value does so, and every operation that
// would need the real control reports failure (False, -1 or nil) instead of pretending to work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"

namespace platform {
class TBitmap;
class TCanvas;
class TFont;
}  // namespace platform

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TVoradIrIO;
class TVoradIrProc;

// Callback of a control's image change: (sender, destroying).
using TIEBitmapChangeEvent = platform::TEvent<void(platform::TObject*, bool)>;

// The display control base class.
class TIEView : public platform::TComponent {
public:
  explicit TIEView(platform::TComponent* AOwner);
  ~TIEView() override;

  TColor Background() const { return FBackground; }
  virtual void SetBackground(TColor Value);
  int32_t DpiX() const { return FDpiX; }
  int32_t DpiY() const { return FDpiY; }
  void SetDpiX(int32_t Value);  // 0 is ignored
  void SetDpiY(int32_t Value);
  void SetDPI(int32_t X, int32_t Y);

  virtual TIEBitmap* GetIEBitmap() { return nullptr; }
  virtual platform::TBitmap* GetTBitmap() { return nullptr; }
  virtual void ImageChange() {}
  virtual void Update() {}

  // Returns a handle for RemoveBitmapChangeEvent; every callback hears (this, true) when the
  // control is destroyed.
  void* AddBitmapChangeEvent(const TIEBitmapChangeEvent& Callback);
  void RemoveBitmapChangeEvent(void* Handle);

protected:
  void CallBitmapChangeEvents(bool Destroying);

private:
  TColor FBackground;
  int32_t FDpiX = 0;
  int32_t FDpiY = 0;
  std::vector<std::unique_ptr<TIEBitmapChangeEvent>> FBitmapChangeEvents;
};

class TVoradIrView;

// One layer of a control.
class TIELayer : public platform::TObject {
public:
  // A layer with its own empty image (UseBitmap False) or the given one.
  TIELayer(TVoradIrView* Owner, TIEBitmap* Bitmap, bool UseBitmap);
  ~TIELayer() override;
  void Assign(const TIELayer& Source);
  void SetDefaults();
  int32_t GetWidth();
  int32_t GetHeight();
  TIEBitmap* Bitmap() const { return FBitmap.get(); }
  TVoradIrView* Owner() const { return FOwner; }
  // Layer records are not built yet: both report False.
  static bool SaveToStream(TIELayer& Layer, platform::TStream& Stream, bool WithPixels);
  static bool LoadFromStream(TIELayer& Layer, platform::TStream& Stream);

  uint8_t Identifier[16] = {};
  int32_t PosX = 0;
  int32_t PosY = 0;
  uint8_t Transparency = 255;
  std::string Name;
  bool Visible = true;
  bool IsMask = false;
  bool Clipping = false;
  int32_t Width = 0;  // 0: the bitmap's
  int32_t Height = 0;
  TResampleFilter ResampleFilter = rfNone;
  bool UseResampleFilter = false;

private:
  TVoradIrView* FOwner;
  std::unique_ptr<TIEBitmap> FBitmap;
};

// The image display control.
class TVoradIrView : public TIEView {
public:
  explicit TVoradIrView(platform::TComponent* AOwner);
  ~TVoradIrView() override;

  void SetLegacyBitmap(bool Value) { FLegacyBitmap = Value; }
  TIEBitmap* GetIEBitmap() override;
  TVoradIrProc* GetProc() { return nullptr; }
  void UseExternalBitmap(TIEBitmap* Bitmap);
  void ClearImage();
  void LockUpdate() { ++FUpdateLock; }
  void UnlockUpdateNoRefresh() {
    if (FUpdateLock > 0) --FUpdateLock;
  }
  int32_t UpdateLockCount() const { return FUpdateLock; }

  TIEMask* SelectionMask() { return nullptr; }
  bool HasSelection() const { return false; }
  const platform::TPoint* GetSelectionPolygon() const { return nullptr; }
  int32_t GetSelectionPointCount() const { return 0; }
  bool SaveSelectionToStream(platform::TStream& Stream);
  bool LoadSelectionFromStream(platform::TStream& Stream, int32_t Mode);

  int32_t GetLayerCount() const { return 1; }
  TIELayer* GetLayer(int32_t Index) { return Index == 0 ? FLayer0.get() : nullptr; }
  int32_t CurrentLayer() const { return 0; }
  int32_t AddLayer() { return -1; }
  void RemoveExtraLayers() {}
  bool RenderLayersTo(TIEBitmap& Target);
  bool FlattenLayers() { return false; }

  bool SaveToStreamLYR(platform::TStream& Stream, int32_t ImageFormat);
  bool LoadFromStreamLYR(platform::TStream& Stream);
  bool LoadFromFileLYR(const std::string& FileName);

private:
  bool FLegacyBitmap = true;
  int32_t FUpdateLock = 0;
  TIEBitmap* FExternalBitmap = nullptr;
  std::unique_ptr<TIELayer> FLayer0;
};

// The control with vector objects.
class TVoradIrVect : public TVoradIrView {
public:
  explicit TVoradIrVect(platform::TComponent* AOwner);
  bool SaveToStreamIEV(platform::TStream& Stream);
  bool LoadFromStreamIEV(platform::TStream& Stream);
  bool LoadFromFileIEV(const std::string& FileName);
  bool SaveToStreamALL(platform::TStream& Stream, int32_t ImageFormat);
  bool LoadFromStreamALL(platform::TStream& Stream);
  bool LoadFromFileALL(const std::string& FileName);
  platform::TRect GetObjectsExtent() const { return platform::TRect{0, 0, 0, 0}; }
  bool DrawObjectsOnImage(bool Antialias);
};

// Probes of the layer and vector-object files (formats not built: False).
bool IsIEV(platform::TStream& Stream);
bool IsLYR(platform::TStream& Stream);
bool IsALL(platform::TStream& Stream);

// The parameters dialog: not built, so no page applies and nothing is ever confirmed.
class TfIOPreviews : public platform::TComponent {
public:
  explicit TfIOPreviews(platform::TComponent* AOwner) : platform::TComponent(AOwner) {}
  void SetLanguage(TMsgLanguage Value) { Language = Value; }
  bool SelectPages(uint32_t Pages);
  bool ShowModal() { return false; }
  TMsgLanguage Language = msSystem;
  TIOParamsVals* Params = nullptr;
};

// Image acquisition and video capture: not available on this platform.
class TIEWia : public platform::TObject {
public:
  explicit TIEWia(TVoradIrIO* Owner) : FOwner(Owner) {}
  bool Available() const { return false; }
  TVoradIrIO* Owner() const { return FOwner; }

private:
  TVoradIrIO* FOwner;
};

class TIEDirectShow : public platform::TObject {
public:
  void SetNotifyWindow(void* Window, uint32_t NewFrameMessage, uint32_t EventMessage);
  void ReleaseGraph() {}
  void* NotifyWindow() const { return FWindow; }
  uint32_t NewFrameMessage() const { return FNewFrameMessage; }
  uint32_t EventMessage() const { return FEventMessage; }

private:
  void* FWindow = nullptr;
  uint32_t FNewFrameMessage = 0;
  uint32_t FEventMessage = 0;
};

void IETW_FreeResources(void* TwainState, void* Window);

}  // namespace imaging
