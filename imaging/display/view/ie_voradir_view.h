// TVoradIrView: the scrollable, zoomable image display control. It shows a stack of layers
// (layer 0 the main image, the current layer's image the working one), maps the image onto
// the client area by zoom, scroll position and centring, composes background and layers into
// a back buffer and copies that to the window. Geometry, zoom, scrolling and Update are in
// ie_view_geometry.cpp; the back buffer, coordinate tables and painting in ie_view_paint.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_lists.h"
#include "imaging/core/ie_types.h"
#include "imaging/core/view/ie_view.h"
#include "imaging/display/view/ie_layer.h"
#include "imaging/processing/ie_proc.h"
#include "platform/rtl/events.h"

namespace platform {
class TBitmap;
class TCanvas;
}  // namespace platform

namespace imaging {

class TIEMask;
class TVoradIrIO;

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

enum TIEBackgroundStyle : uint8_t {
  iebsSolid, iebsHorizontal, iebsVertical, iebsFDiagonal, iebsBDiagonal, iebsCross, iebsDiagCross,
  iebsChessboard, iebsDiagonals, iebsCropped, iebsCropShadow, iebsGradient, iebsSoftShadow, iebsPhotoLike
};

enum TIEWallPaperStyle : uint8_t { iewoNormal, iewoStretch, iewoTile };

// Actions of ScrollHorz / ScrollVert.
enum TIEScrollCommand : uint8_t {
  iescLineLeft, iescLineRight, iescPageLeft, iescPageRight, iescLeftEnd, iescRightEnd, iescPosition
};

using TViewChangeEvent = platform::TEvent<void(platform::TObject*, int32_t)>;
using TViewChangingEvent = platform::TEvent<void(platform::TObject*, int32_t, double)>;
using TIEZoomEvent = platform::TEvent<void(platform::TObject*, double&)>;
using TIEOnDrawCanvas = platform::TEvent<void(platform::TObject*, platform::TCanvas*, platform::TRect)>;
using TIEOnDrawBackground =
    platform::TEvent<void(platform::TObject*, platform::TCanvas*, platform::TRect, bool&)>;

// Paints the area (Left, Top, Width, Height) of Canvas in the given style; the image
// rectangle tells the styles that frame the image where it lies.
void IEPaintBackground(bool Designing, platform::TCanvas* Canvas, platform::TBitmap* Bitmap, TIEBackgroundStyle Style,
                       TColor Color, int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t ImageLeft,
                       int32_t ImageTop, int32_t ImageRight, int32_t ImageBottom);

class TVoradIrView : public TIEView, public TIEViewHost {
  PLATFORM_CLASS(TVoradIrView, TIEView)
public:
  explicit TVoradIrView(platform::TComponent* AOwner);
  ~TVoradIrView() override;

  // --- image --------------------------------------------------------------------
  TIEBitmap* GetIEBitmap() override { return FIEBitmap; }
  platform::TBitmap* GetTBitmap() override { return FLegacyTBitmap; }
  TIEBitmap* GetAlphaChannel() override;
  bool HasAlphaChannel() override;
  void RemoveAlphaChannel(bool Merge) override;
  void SetLegacyBitmap(bool Value);
  // Less than 2 pixels wide and less than 2 high.
  bool IsEmpty();
  void FillBackground();
  void ClearImage();
  // nil, another view or a GUI-library bitmap; anything else is ignored.
  void Assign(platform::TObject* Source);
  void ImageChange() override;
  void SetBackground(TColor Value) override;
  static std::string VoradIrVersion() { return "3.1.1"; }

  // --- locks --------------------------------------------------------------------
  void LockPaint() override { ++PaintLockCount; }
  int32_t UnlockPaint() override;
  int32_t UnlockPaintNoUpdate() override;
  void LockUpdate() override { ++UpdateLockCount; }
  void UnlockUpdate() override;
  void UnlockUpdateNoRefresh() override;

  // --- own components (made on first use) ------------------------------------------
  TVoradIrIO* GetIO();
  TVoradIrProc* GetProc();
  void SetOnProgress(const TIEProgressEvent& Value);
  void SetOnFinishWork(const platform::TNotifyEvent& Value);
  void SetOnSaveUndo(const TIESaveUndoEvent& Value);
  const TIEProgressEvent& GetOnProgress() const { return FOnProgress; }
  const platform::TNotifyEvent& GetOnFinishWork() const { return FOnFinishWork; }

  // --- layers -------------------------------------------------------------------
  TIELayer* Layer(int32_t Index) const { return FLayers.at(size_t(Index)).get(); }
  TIELayer* GetCurrentLayer() const { return Layer(FLayersCurrent); }
  // Writes the working image back into the current layer and takes the geometry's size.
  void SyncLayers();

  // --- geometry, zoom and scrolling ---------------------------------------------------
  virtual int32_t ExtentX();
  virtual int32_t ExtentY();
  virtual void ComputeExtents();
  virtual void GetVisibleBitmapRect();
  void GetMaxViewXY(int32_t& MaxX, int32_t& MaxY);
  bool CanScroll();
  void GetFrameMargins(int32_t& MX, int32_t& MY);
  double GetFitZoom();
  void Fit();
  double ComputeAutoZoom(int32_t W, int32_t H, int32_t AvailW, int32_t AvailH, bool Stretch, bool Shrink);
  // Zoom without event, update or repaint, keeping the client centre on the same image point.
  virtual void SetZoom(double Value);
  virtual void SetZoomX(double Value);
  virtual void SetZoomY(double Value);
  // The zoom properties, as every interactive zoom sets them.
  double Zoom() const { return ZoomX; }
  void SetZoomProperty(double Value);
  void SetZoomXProperty(double Value);
  void SetZoomYProperty(double Value);
  void ZoomAt(int32_t X, int32_t Y, double Value, bool KeepCenter);
  void SetViewXY(int32_t X, int32_t Y);
  void SetViewX(int32_t X);
  void SetViewY(int32_t Y);
  virtual void DoViewChanging(int32_t Change, double NewValue);
  virtual void DoViewChange(int32_t Change);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  virtual void SetScrollBars(TScrollStyle Value);
  bool FlatScrollBars() const { return FFlatScrollBars; }
  void SetFlatScrollBars(bool Value);
  void HideHorzScrollBar();
  void HideVertScrollBar();
  void ScrollHorz(TIEScrollCommand Action, int32_t Position);
  void ScrollVert(TIEScrollCommand Action, int32_t Position);
  void DoMouseWheel(int32_t WheelDelta, int32_t X, bool Ctrl, int32_t Y);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  int32_t ScreenToBitmapX(int32_t X);
  int32_t ScreenToBitmapY(int32_t Y);
  int32_t BitmapToScreenX(int32_t B);
  int32_t BitmapToScreenY(int32_t B);
  // Brings layers, zoom, mask, scroll bars and the geometry in line with the image and
  // repaints; the one place where a change becomes visible.
  void Update() override;

  // --- composition and painting ---------------------------------------------------------
  virtual void BuildZoomTables();
  int32_t SnapViewX(int32_t Offset);
  int32_t SnapViewY(int32_t Offset);
  // Composes background and layers into Dest (24-bit); ClipRect: inclusive bounds or nil.
  virtual void PaintToBackBuffer(TIEBitmap* Dest, bool DrawDecorations, bool DrawBackground, const int32_t* ClipRect);
  void BlitBackBuffer(const platform::TRect& R);
  void Paint() override;
  void InvalidateArea(const platform::TRect& R);
  TResampleFilter ZoomFilter() const { return FZoomFilter; }
  void SetZoomFilter(TResampleFilter Value);
  TIEBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
  void SetBackgroundStyle(TIEBackgroundStyle Value);
  bool EnableAlphaChannel() const { return FEnableAlphaChannel; }
  void SetEnableAlphaChannel(bool Value);
  bool HasParentWindow() const;
  TIEBitmap* BackBuffer() const { return FBackBuffer.get(); }
  const std::vector<int32_t>& ScreenToBitmapTableX() const { return FS2BX; }
  const std::vector<int32_t>& BitmapToScreenTableX() const { return FB2SX; }
  int32_t ScreenToBitmapSliceLenX() const { return FS2BSliceLenX; }
  int32_t BitmapToScreenSliceLenX() const { return FB2SSliceLenX; }

  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

  // --- what the core's components ask of the control -----------------------------------
  bool Selected() const override { return FSelected; }
  TIEMask* SelectionMask() override { return FSelectionMask.get(); }
  const platform::TPoint* GetSelectionPolygon() const override { return nullptr; }
  int32_t GetSelectionPointCount() const override { return 0; }
  bool SaveSelectionToStream(platform::TStream& Stream) override;
  bool LoadSelectionFromStream(platform::TStream& Stream, int32_t Mode) override;
  int32_t LayersCount() const override { return int32_t(FLayers.size()); }
  int32_t LayersCurrent() const override { return FLayersCurrent; }
  TIEBitmap* LayerBitmap(int32_t Index) override;
  bool LayerIdentifier(int32_t Index, uint8_t* Id16) const override;
  bool SaveLayerToStream(int32_t Index, platform::TStream& Stream, bool WithPixels) override;
  bool LoadLayerFromStream(int32_t Index, platform::TStream& Stream) override;
  bool SaveToStreamLYR(platform::TStream& Stream, int32_t ImageFormat) override;
  bool LoadFromStreamLYR(platform::TStream& Stream) override;

  // --- plain settings and state -----------------------------------------------------------
  bool AutoFit = false;
  bool InvalidateOnUpdate = true;
  bool AutoStretch = false;
  bool AutoShrink = false;
  bool DelayZoomFilter = false;
  bool DoubleBuffer = true;
  bool ScrollBarsAlwaysVisible = false;
  bool PaintOffscreen = false;
  bool SkipInvalidate = false;
  bool FullRepaint = true;
  bool BackBufferDirty = true;
  bool HScrollBarShown = false;
  bool VScrollBarShown = false;
  double HScrollScale = 1.0;
  double VScrollScale = 1.0;
  TIEScrollBarParams HScrollBarParams;
  TIEScrollBarParams VScrollBarParams;
  TIEMouseWheelParams MouseWheelParams;
  int32_t DelayZoomTicks = 4;
  int32_t DelayDisplayTicks = 2;
  int32_t DelayZoomCountdown = 0;
  int32_t DelayDisplayCountdown = 0;
  int32_t PaintLockCount = 0;
  int32_t UpdateLockCount = 0;
  uint8_t UpdateReason = 0;
  bool InUpdate = false;
  bool UpdateNested = false;
  int32_t LayerCacheToDrop = -1;
  int32_t LastBitmapWidth = 0;
  int32_t LastBitmapHeight = 0;
  int32_t SelectionMaskDepth = 1;
  int32_t LayersMinDrawSize = 2;

  // Geometry (read-only for callers; kept by Update and the zoom and scroll setters).
  int32_t BitmapWidth = 0, BitmapHeight = 0;
  double ZoomX = 100, ZoomY = 100;
  double ZoomXFactor = 1, ZoomXInverse = 1, ZoomYFactor = 1, ZoomYInverse = 1;
  int32_t ViewX = 0, ViewY = 0;
  int32_t ZoomedWidth = 0, ZoomedHeight = 0;
  int32_t DisplayWidth = 0, DisplayHeight = 0;
  int32_t ImageOffsetX = 0, ImageOffsetY = 0;
  int32_t VisibleBitmapLeft = 0, VisibleBitmapTop = 0, VisibleBitmapWidth = 0, VisibleBitmapHeight = 0;
  int32_t VisibleScreenWidth = 0, VisibleScreenHeight = 0;

  platform::TNotifyEvent OnImageChange;
  TViewChangeEvent OnViewChange;
  TViewChangingEvent OnViewChanging;
  TIEZoomEvent OnZoomIn;
  TIEZoomEvent OnZoomOut;
  platform::TNotifyEvent OnPaint;
  platform::TNotifyEvent OnDrawBackBuffer;
  TIEOnDrawCanvas OnDrawCanvas;
  TIEOnDrawBackground OnDrawBackground;

protected:
  void DefaultWndProc(platform::TMessage& Message) override;
  void ScrollMessage(platform::TMessage& Message, bool Vertical);
  using platform::TControl::DoMouseWheel;
  void FixScrollFactors();

private:
  void UpdateBody();
  void ApplyScrollBar(bool Vertical, int32_t Max);
  void SetViewAxis(bool Vertical, int32_t V);
  void ScrollAxis(bool Vertical, TIEScrollCommand Action, int32_t Position);
  void SetZoomAxis(bool Vertical, double Value);
  void StoreViewX(int32_t X);
  void StoreViewY(int32_t Y);
  void ZoomAxisProperty(bool Vertical, double Value);
  void CopyBackBufferToSurface(const platform::TRect& R);
  bool Designing() const;
  bool FInPaintMessage = false;

  std::vector<std::unique_ptr<TIELayer>> FLayers;
  int32_t FLayersCurrent = 0;
  TIEBitmap* FIEBitmap = nullptr;
  platform::TBitmap* FLegacyTBitmap = nullptr;
  std::unique_ptr<platform::TBitmap> FOwnedLegacyTBitmap;
  std::unique_ptr<TIEBitmap> FBackBuffer;
  std::unique_ptr<TIEMask> FSelectionMask;
  bool FSelected = false;
  TVoradIrIO* FIO = nullptr;
  TVoradIrProc* FProc = nullptr;
  TIEProgressEvent FOnProgress;
  platform::TNotifyEvent FOnFinishWork;
  TIESaveUndoEvent FOnSaveUndo;
  bool FCenter = true;
  TScrollStyle FScrollBars = ssBoth;
  bool FFlatScrollBars = false;
  TResampleFilter FZoomFilter = rfNone;
  TResampleFilter FSavedZoomFilter = rfNone;
  TIEBackgroundStyle FBackgroundStyle = iebsSolid;
  bool FEnableAlphaChannel = true;

  // Coordinate tables (ie_view_paint.cpp) with the keys of their last build.
  std::vector<int32_t> FS2BX, FS2BY, FB2SX, FB2SY;
  int32_t FS2BSliceX = 0, FS2BSliceY = 0, FB2SSliceX = 0, FB2SSliceY = 0;  // slice starts
  int32_t FS2BSliceLenX = 0, FS2BSliceLenY = 0, FB2SSliceLenX = 0, FB2SSliceLenY = 0;
  double FTablesZoomX = -1, FTablesZoomY = -1;
  int32_t FTablesVisibleW = -1, FTablesVisibleH = -1, FTablesBitmapW = -1, FTablesBitmapH = -1;
  std::vector<int32_t> FColumnSlice, FRowSlice;  // what StretchRectTo reads
};

}  // namespace imaging
