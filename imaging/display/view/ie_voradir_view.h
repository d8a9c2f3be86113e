// TVoradIrView: the scrollable, zoomable image display control. It shows a stack of layers
// (layer 0 the main image, the current layer's image the working one), maps the image onto
// the client area by zoom, scroll position and centring, composes background and layers into
// a back buffer and copies that to the window. Geometry, zoom, scrolling and Update are in
// ie_view_geometry.cpp; the layer list in ie_view_layers.cpp; the coordinate tables, the
// composition and the merging of layers in ie_view_compose.cpp; the background painter in
// ie_view_background.cpp; the back buffer's copy onto the window in ie_view_paint.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/ie_lists.h"
#include "imaging/core/ie_types.h"
#include "imaging/core/view/ie_view.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/display/selection/ie_polygon_record.h"
#include "imaging/display/transitions/ie_transition_effects.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/dc.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/gui/gui_types.h"
#include "platform/gui/timer.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/events.h"
#include "platform/rtl/scopes.h"

namespace platform {
class TBitmap;
class TCanvas;
class TPen;
class TPicture;
}  // namespace platform

namespace imaging {

class TIEMask;
class TVoradIrIO;
class TIEDirectShow;

// Posted to the control by a resize that ended its transition: the stop event follows.
constexpr uint32_t IEM_TRANSITIONSTOP = 0x1F5E;

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

enum TIEBackgroundStyle : uint8_t {
  iebsSolid, iebsHorizontal, iebsVertical, iebsFDiagonal, iebsBDiagonal, iebsCross, iebsDiagCross,
  iebsChessboard, iebsDiagonals, iebsCropped, iebsCropShadow, iebsGradient, iebsSoftShadow, iebsPhotoLike
};

enum TIEWallPaperStyle : uint8_t { iewoNormal, iewoStretch, iewoTile };

// Mouse modes, as bits of TVoradIrView::MouseInteract.
enum TIEMouseInteractItem : uint16_t {
  miZoom = 1 << 0, miScroll = 1 << 1, miSelect = 1 << 2, miSelectPolygon = 1 << 3, miSelectCircle = 1 << 4,
  miSelectZoom = 1 << 5, miSelectMagicWand = 1 << 6, miSelectLasso = 1 << 7, miMoveLayers = 1 << 8,
  miResizeLayers = 1 << 9, miRotateLayers = 1 << 10, miMovingScroll = 1 << 11
};

// Selection options, as bits of TVoradIrView::SelectionOptions.
enum TIESelectionOption : uint16_t {
  iesoAnimated = 1 << 0, iesoSizeable = 1 << 1, iesoMoveable = 1 << 2, iesoFilled = 1 << 3, iesoCutBorders = 1 << 4,
  iesoMarkOuter = 1 << 5, iesoCanScroll = 1 << 6, iesoSelectTranspLayers = 1 << 7,
  iesoRightButtonSelectLayers = 1 << 8, iesoRightButtonTerminatePolySelect = 1 << 9
};

// How the selection operations read their coordinates: client pixels converted through the
// current layer, or pixels of the current layer's image.
enum TIESelectionBase : uint8_t { iesbClientArea, iesbBitmap };

enum TIELayerEvent : uint8_t {
  ielSelected, ielMoved, ielResized, ielMoving, ielResizing, ielRotating, ielRotated, ielBeginResizing,
  ielBeginMoving
};

// Grips of a layer as GetLayerGripAt reports them.
enum TIEGrip : uint8_t {
  ieNone, ieTopLeft, ieTopRight, ieBottomRight, ieBottomLeft, ieLeftSide, ieRightSide, ieTopSide, ieBottomSide,
  ieRotationCenter
};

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
// (sender, polygon record index, point index, canvas, client x, client y)
using TIEDrawPolygonEvent =
    platform::TEvent<void(platform::TObject*, int32_t, int32_t, platform::TCanvas*, int32_t, int32_t)>;
using TIEMouseInResizingGripEvent = platform::TEvent<void(platform::TObject*, int32_t)>;
using TIESpecialKeyEvent = platform::TEvent<void(platform::TObject*, uint16_t, platform::TShiftState, bool&)>;
using TIEVirtualKeyEvent = platform::TEvent<void(platform::TObject*, uint16_t, int32_t, bool)>;
using TIELayerNotify = platform::TEvent<void(platform::TObject*, int32_t, TIELayerEvent)>;
// (sender, the back buffer's GUI-library bitmap, layer index)
using TIEDrawLayerBoxEvent = platform::TEvent<void(platform::TObject*, platform::TBitmap*, int32_t)>;
// (sender, bitmap, layer index, grip 0..8, grip rectangle)
using TIEDrawLayerGrip =
    platform::TEvent<void(platform::TObject*, platform::TBitmap*, int32_t, int32_t, platform::TRect)>;

// Paints the area (Left, Top, Width, Height) of Canvas in the given style; the image
// rectangle tells the styles that frame the image where it lies. Bitmap, when given, is the
// 24-bit GUI-library bitmap behind Canvas (the pixel chessboard and the shadows need it).
void IEPaintBackground(bool Designing, platform::TCanvas* Canvas, platform::TBitmap* Bitmap, TIEBackgroundStyle Style,
                       TColor Color, int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t ImageLeft,
                       int32_t ImageTop, int32_t ImageRight, int32_t ImageBottom, int32_t ChessSize = 16,
                       platform::TBrushStyle ChessBrushStyle = platform::TBrushStyle::bsSolid,
                       TColor GradientEnd = 0xFF0000, platform::TPicture* WallPaper = nullptr,
                       TIEWallPaperStyle WallPaperStyle = iewoNormal);
// A two-colour gradient over R, Color1 at the top (left) and Color2 at the bottom (right).
bool IEGradientFill(const platform::TRect& R, platform::HDC DC, TColor Color1, bool Vertical, TColor Color2);

// The largest zoom in percent (a thousand screen pixels to an image pixel): the coordinate
// tables grow with the zoomed image. Larger values are held to it; values not above 0, and
// NaN, are ignored.
constexpr double IEMaxZoom = 100000;

class TVoradIrView : public TIEView, public TIEViewHost {
  PLATFORM_CLASS(TVoradIrView, TIEView)
public:
  explicit TVoradIrView(platform::TComponent* AOwner);
  ~TVoradIrView() override;

  // --- image --------------------------------------------------------------------
  TIEBitmap* GetIEBitmap() override { return FIEBitmap; }
  // The GUI-library bitmap the working image lives in (nil without LegacyBitmap). Asked of the
  // image each time: a reallocation may give it a new bitmap and free the old one.
  platform::TBitmap* GetTBitmap() override;
  TIEBitmap* GetAlphaChannel() override;
  bool HasAlphaChannel() override;
  void RemoveAlphaChannel(bool Merge) override;
  void SetLegacyBitmap(bool Value);
  // Less than 2 pixels wide and less than 2 high.
  bool IsEmpty();
  void FillBackground();
  void ClearImage();
  // nil, another view or a GUI-library bitmap; anything else is ignored. It overrides the
  // class library's Assign, so a caller holding the view as a persistent object gets it too.
  // A copy of the picture that cannot be made (memory, or the budget of a load whose handler
  // assigns) raises EOutOfMemory with the view's picture as it was.
  void Assign(const platform::TPersistent* Source) override;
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
  // The paint lock (or the update lock) for the length of a scope: however the scope ends, a
  // handler that raised included, the lock comes off. Unlock() takes it off early with the
  // update UnlockPaint (UnlockUpdate) makes; the end of the scope takes it off without one (a
  // raise is unwinding, or the caller asked for none: UnlockNoUpdate).
  class TPaintLock {
  public:
    explicit TPaintLock(TVoradIrView& View) : FView(&View) { View.LockPaint(); }
    ~TPaintLock() {
      if (FView) FView->UnlockPaintNoUpdate();
    }
    TPaintLock(const TPaintLock&) = delete;
    TPaintLock& operator=(const TPaintLock&) = delete;
    int32_t Unlock() { return std::exchange(FView, nullptr)->UnlockPaint(); }
    int32_t UnlockNoUpdate() { return std::exchange(FView, nullptr)->UnlockPaintNoUpdate(); }

  private:
    TVoradIrView* FView;
  };
  class TUpdateLock {
  public:
    explicit TUpdateLock(TVoradIrView& View) : FView(&View) { View.LockUpdate(); }
    ~TUpdateLock() {
      if (FView) FView->UnlockUpdateNoRefresh();
    }
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;
    void Unlock() { std::exchange(FView, nullptr)->UnlockUpdate(); }

  private:
    TVoradIrView* FView;
  };

  // --- own components (made on first use) ------------------------------------------
  TVoradIrIO* GetIO();
  TVoradIrProc* GetProc();
  void SetOnProgress(const TIEProgressEvent& Value);
  void SetOnFinishWork(const platform::TNotifyEvent& Value);
  void SetOnSaveUndo(const TIESaveUndoEvent& Value);
  const TIEProgressEvent& GetOnProgress() const { return FOnProgress; }
  const platform::TNotifyEvent& GetOnFinishWork() const { return FOnFinishWork; }
  const TIESaveUndoEvent& GetOnSaveUndo() const { return FOnSaveUndo; }

  // --- layers (ie_view_layers.cpp) ------------------------------------------------------
  TIELayer* Layer(int32_t Index) const { return FLayers.at(size_t(Index)).get(); }
  int32_t GetLayerCount() const { return int32_t(FLayers.size()); }
  // Raises on an index outside the list, as the list itself does.
  TIELayer* GetLayer(int32_t Index) override { return Layer(Index); }
  TIELayer* GetCurrentLayer() const { return Layer(FLayersCurrent); }
  // Counts the times layers' images were freed or taken out of their layers (layers removed
  // or reloaded, an external image put in a layer's place): an image kept across user code is
  // still a layer's while this is unchanged, and after a change while a layer holds it.
  uint64_t LayerImageReleases() const { return FLayerImageReleases; }
  bool IsLayerImage(const TIEBitmap* Bitmap) const;
  // The index of L among the layers; -1 when it is none of them (freed, or another view's).
  int32_t IndexOfLayer(const TIELayer* L) const;
  // A layer kept across user code (an event, a paint, an Update): afterwards Layer() is nil
  // once the layer was freed, and Index() finds it again by identity (a removal below it
  // moves its index), -1 once it is gone. An index outside the list holds no layer.
  class TLayerHold {
  public:
    TLayerHold(const TVoradIrView& View, int32_t Index);
    TLayerHold(const TLayerHold&) = delete;
    TLayerHold& operator=(const TLayerHold&) = delete;
    TIELayer* Layer() const { return FWatch.Ended() || FView.IndexOfLayer(FLayer) < 0 ? nullptr : FLayer; }
    int32_t Index() const { return FWatch.Ended() ? -1 : FView.IndexOfLayer(FLayer); }

  private:
    const TVoradIrView& FView;
    TIELayer* FLayer;
    platform::TFreeWatchable::TWatch FWatch;
  };
  // Writes the working image back into the current layer and takes the geometry's size
  // (with LayersFitToLargest, the largest layer's, every layer grown to it).
  void SyncLayers();
  // Ignored outside the list or when already current; walks down to a selectable layer.
  virtual void SetLayersCurrent(int32_t Index);
  // The new layer's index: -1 when its image cannot be made (memory, or the budget of a load
  // whose handler adds the layer: no layer is added, the current one stays) or when user code
  // run while it was made current removed it.
  [[nodiscard]] int32_t AddLayer() override;
  // Ignored with one layer or an index outside the list; takes the mask layer above along.
  void RemoveLayer(int32_t Index);
  void RemoveExtraLayers() override;
  // The topmost visible layer opaque under the client point, or -1.
  int32_t FindLayerAt(int32_t X, int32_t Y, bool SelectableOnly);
  bool IsPointInLayer(int32_t X, int32_t Y, int32_t Index);
  virtual void DoLayerNotify(int32_t Layer, TIELayerEvent Event);
  // Index -1: every layer.
  void ResampleLayers(int32_t Index);
  void CropLayersToOpaque(int32_t Index);
  void ApplyLayerRotations(int32_t Index);
  // Merges every layer at 100 % into Dest, grown to hold layers outside layer 0; False, Dest
  // untouched, when that size is no image.
  bool RenderLayersTo(TIEBitmap* Dest) override;
  // Merges every layer into layer 0 and drops the others; False, nothing changed, when the
  // merge is no image.
  bool FlattenLayers() override;
  // 1 + the first grip rectangle under the client point (TIEGrip), 0 for none.
  int32_t GetLayerGripAt(int32_t X, int32_t Y);
  void GetLayerGripRects(int32_t Index, platform::TRect (&Rects)[9]);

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
  // Zoom without event, update or repaint, keeping the client centre on the same image point
  // (held to IEMaxZoom).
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
  void PaintVersion();
  void InvalidateArea(const platform::TRect& R);
  void SetDrawVersion(bool Value);
  bool DrawVersion() const { return FDrawVersion; }
  // Decorations drawn onto the back buffer's GUI-library bitmap.
  void DrawLayerBox(platform::TBitmap* ABitmap, int32_t Index);
  void DrawLayerGrips(platform::TBitmap* ABitmap, int32_t Index);
  void DrawLayerRotationCenter(platform::TBitmap* ABitmap, int32_t Index);
  void ShadeOutsideLayer(platform::TBitmap* ABitmap, int32_t Index);
  void DrawSelectionShading(platform::TBitmap* ABitmap);
  void DrawPixelGrid(platform::TBitmap* ABitmap);
  TResampleFilter ZoomFilter() const { return FZoomFilter; }
  void SetZoomFilter(TResampleFilter Value);
  TIEBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
  void SetBackgroundStyle(TIEBackgroundStyle Value);
  bool EnableAlphaChannel() const { return FEnableAlphaChannel; }
  void SetEnableAlphaChannel(bool Value);
  bool HasParentWindow() const;
  TIEBitmap* BackBuffer() const { return FBackBuffer.get(); }
  // The coordinate tables as the view holds them: the slices it shows (what the screen
  // columns of the visible area show, and where the bitmap columns from there on start).
  const std::vector<int32_t>& ScreenToBitmapSliceX() const { return FS2BX; }
  const std::vector<int32_t>& BitmapToScreenSliceX() const { return FB2SX; }
  const std::vector<int32_t>& ScreenToBitmapSliceY() const { return FS2BY; }
  const std::vector<int32_t>& BitmapToScreenSliceY() const { return FB2SY; }
  int32_t ScreenToBitmapSliceLenX() const { return FS2BSliceLenX; }
  int32_t BitmapToScreenSliceLenX() const { return FB2SSliceLenX; }
  // One axis of the coordinate tables of the last build: the entries of the whole tables,
  // worked out one at a time (ie_view_paint.cpp).
  struct TZoomAxis {
    TZoomAxis() = default;
    TZoomAxis(double Zoom, double Factor, double Inverse, int32_t Zoomed, int32_t VisibleScreen, int32_t BitmapSize);
    // Screen offset in the zoomed image (0..N) to the first bitmap index shown there.
    int32_t ScreenToBitmap(int64_t S) const;
    // Bitmap index (0..In) to the first screen offset that shows it.
    int32_t BitmapToScreen(int64_t B) const;
    bool Built = false;
    bool Up = false;  // zoomed above 100 %
    double Factor = 1, Inverse = 1;
    int64_t N = 0, In = 0;
    int32_t Last = 0;
  };

  // --- transitions (transitions/ie_view_transition_events.cpp) ---------------------------
  // The engine, made when one of its events is first assigned; null before.
  TIETransitionEffects* Transition() const { return FTransition.get(); }
  TIETransitionEffects* GetTransition();
  void SetOnTransitionStop(const platform::TNotifyEvent& Value);
  void SetOnTransitionStep(const TIETransitionStepEvent& Value);
  void SetOnTransitionPaint(const TIEOnTransitionPaint& Value);
  platform::TNotifyEvent GetOnTransitionStop() const;
  TIETransitionStepEvent GetOnTransitionStep() const;
  TIEOnTransitionPaint GetOnTransitionPaint() const;

  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

  // --- selections (imaging/display/selection/) --------------------------------------------
  TIEPolygonRecord* NewPolygonRecord(TColor Color1, TColor Color2, bool Sizeable, bool Animated);
  TIEPolygonRecord& SelectionPolygon() { return *FPolygonRecords.front(); }
  const std::vector<std::unique_ptr<TIEPolygonRecord>>& PolygonRecords() const { return FPolygonRecords; }
  void ClearPolygon();
  void AppendPointAndPaint(int32_t X, int32_t Y);
  void AppendBreak() { SelectionPolygon().AppendBreak(); }
  void RemoveLastPoint() { SelectionPolygon().RemoveLastPoint(); }
  void DiscardLastPolygonPart();
  void Deselect();
  // Op 0 replaces the selection, 1 adds to it.
  virtual void SelectRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op);
  void SelectRectInternal(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op, bool ShiftInside,
                          bool Square);
  // Appends the ellipse around the client point (CX, CY) with client radii RX, RY.
  void AppendEllipse(int32_t CX, int32_t CY, int32_t RX, int32_t RY);
  virtual void AddSelPoint(int32_t X, int32_t Y);
  void AddSelBreak();
  // Draws every part of the polygon into the mask; an empty result removes the selection.
  virtual void EndSelect();
  void FinishPolygonSelection(bool AddMode, bool DropLastPoint);
  void SelectMagicWand(int32_t X, int32_t Y, int32_t Op);
  int32_t MoveSelection(int32_t State, int32_t DX, int32_t DY, bool CutBorders);
  void MoveSelectionBy(int32_t DX, int32_t DY);
  int32_t ResizeSelectionByGrip(int32_t Grip, int32_t X, bool KeepAspect, int32_t Y);
  int32_t GetSelectionGripAt(int32_t X, int32_t Y);
  int32_t SelectionGripAt(int32_t X, int32_t Y, platform::TShiftState Shift);
  int32_t HitMovableSelection(int32_t X, int32_t Y, platform::TShiftState Shift);
  int32_t GetSelectionLeft();
  int32_t GetSelectionTop();
  int32_t GetSelectionRight();
  int32_t GetSelectionBottom();
  void SetSelectionOptions(uint16_t Value);
  uint16_t GetSelectionOptions() const { return SelectionOptions; }
  void SetSelectionAspectRatio(double Value);
  double GetSelectionAspectRatio() const { return FSelectionAspectRatio; }
  void SetSelectionColor1(TColor Value);
  void SetSelectionColor2(TColor Value);
  void ShowSelectionOutline(bool Redraw);
  void HideSelectionOutline(bool Repaint);
  void DoBeforeSelectionChange();
  void DoSelectionChanging();
  void DoSelectionChange();
  // Outline and animation (ie_selection_outline.cpp); Sender is the animation timer on ticks.
  void DrawSelectionOutline(platform::TObject* Sender, bool LockTest);
  void AnimationTimerTick(platform::TObject*) { DrawSelectionOutline(FAnimationTimer, true); }
  virtual void DrawSelectionGrid(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  platform::TTimer* AnimationTimer() const { return FAnimationTimer; }
  // Zooms the selection to fill the control.
  void ZoomSelection(bool Uniform, bool FireZoomIn);
  // Image coordinates of the current layer for a client point.
  int32_t ClientToLayerX(int32_t X);
  int32_t ClientToLayerY(int32_t Y);
  // Selection state streams and the per-layer selection stack (ie_selection_stream.cpp).
  void PushSelection();
  bool PopSelection(bool Drop, int32_t Mode);
  size_t LayerSelectionCount() const { return FLayerSelections.size(); }

  // --- mouse (ie_view_mouse.cpp) ---------------------------------------------------------
  // Virtual: a vector control ends its object modes whoever sets a view mode.
  virtual void SetMouseInteract(uint16_t Value);
  uint16_t GetMouseInteract() const { return MouseInteract; }
  virtual void OffsetDragPoints(int32_t DX, int32_t DY);
  // While the mouse message being handled lies outside the image during a drag, scrolls toward
  // it step by step (repainting each time) until that side's limit; whether it scrolled.
  // Nothing while the view's geometry is not yet that of its present size.
  bool AutoScrollWhileDragging();
  void DrawRubberLine();
  void DragRectSelection(int32_t X, int32_t Y, platform::TShiftState Shift);
  void DragCircleSelection(int32_t X, int32_t Y, platform::TShiftState Shift);
  void ResizeLayerByGrip(int32_t X, int32_t Y, bool Constrain);
  // The view's cursor, the one interactions come back to: stored as UserCursor and shown.
  void SetCursor(platform::TCursor Value);
  void SetTempCursor(platform::TCursor Id);
  void RestoreCursor();
  void SetHint(const std::string& Text, int32_t X, int32_t Y, const std::string& Sample);
  void DoZoomIn(double& Zoom);
  void DoZoomOut(double& Zoom);
  void DoMouseInResizingGrip(int32_t Grip);
  void DoMouseInSel();
  bool HasOwner() const { return Owner() != nullptr; }

  // --- navigator and smooth scrolling (ie_view_navigator.cpp) -------------------------------
  // Shows Bitmap (nil: a new empty own image) in the current layer without copying it; an
  // image the layer owned is freed.
  void UseExternalBitmap(TIEBitmap* Bitmap);
  // Tells the attached components and moves a linked navigator to the current image.
  void CallBitmapChangeEvents() override;
  // Links ANavigator (nil: none) to this view, taking it from a view it served before. A view
  // itself, or one this view navigates for, is refused: the link stays as it was.
  void SetNavigator(TVoradIrView* ANavigator, uint8_t Options);
  bool CanNavigate(const TVoradIrView* ANavigator) const;
  TVoradIrView* Navigator() const { return FNavigator; }
  void SyncNavigator();
  void NavigatorSelectionChanging(platform::TObject* Sender);
  void NavigatorMouseWheel(platform::TObject* Sender, platform::TShiftState Shift, int32_t WheelDelta,
                           platform::TPoint MousePos, bool& Handled);
  void SmoothScrollTo(int32_t X, int32_t Y);
  void SmoothScrollStep(platform::TObject* Sender);
  void StopSmoothScroll();
  platform::TTimer* SmoothScrollTimer() const { return FSmoothScrollTimer; }
  void PaintBackgroundTo(platform::TCanvas* ACanvas);

  // --- what the core's components ask of the control -----------------------------------
  bool Selected() const override { return FSelected; }
  TIEMask* SelectionMask() override { return FSelectionMask.get(); }
  const platform::TPoint* GetSelectionPolygon() const override;
  int32_t GetSelectionPointCount() const override;
  bool SaveSelectionToStream(platform::TStream& Stream) override;
  bool LoadSelectionFromStream(platform::TStream& Stream, int32_t Mode) override;
  int32_t LayersCount() const override { return int32_t(FLayers.size()); }
  int32_t LayersCurrent() const override { return FLayersCurrent; }
  TIEBitmap* LayerBitmap(int32_t Index) override;
  bool LayerIdentifier(int32_t Index, uint8_t* Id16) const override;
  bool SaveLayerToStream(int32_t Index, platform::TStream& Stream, bool WithPixels) override;
  bool LoadLayerFromStream(int32_t Index, platform::TStream& Stream) override;
  // The layers file (ie_view_layers_file.cpp). ImageFormat: -1 deflated raw bitmaps, -2 raw
  // bitmaps, else a file format id (TIFF is written as PNG) that can be written and read:
  // every layer's image is written and read back first, and a format whose image does not
  // come back whole (or has no reader) gives False with nothing written. The reader checks the
  // whole block before it replaces the layers: False, the view unchanged, for a damaged one.
  // A stream that cannot seek (a pipe) is written the block whole from memory, and read through a
  // forward view that takes the block and no more.
  bool SaveToStreamLYR(platform::TStream& Stream, int32_t ImageFormat) override;
  bool LoadFromStreamLYR(platform::TStream& Stream) override;
  // A layers block read and checked whole, not yet given to the view.
  class TLayersBlock;
  struct TLayersBlockFree {
    void operator()(TLayersBlock* Block) const;
  };
  using TLayersBlockPtr = std::unique_ptr<TLayersBlock, TLayersBlockFree>;
  // The block at the stream's position, its images ending by End (for -1, the last one where its
  // reader stops), the stream left at the block's end; nil, the stream back at the block's start,
  // for a damaged one. The stream is asked for no size: a forward view of a pipe is read no
  // further than the block. Own: the block is the view's own state (TIEOwnStateStream), not held
  // to the load budget.
  TLayersBlockPtr ReadLayersBlock(platform::TStream& Stream, int64_t End, bool Own);
  // Replaces every layer by those of Block (whose images it takes), the top one current. No
  // handler runs: the caller tells them (CallBitmapChangeEvents, Update) once everything it
  // reads with the layers is the view's too.
  void ApplyLayersBlock(TLayersBlock& Block);
  // The bytes Images take once grown to the largest width and height among them, as
  // SyncLayers grows layers (each in its own bits a pixel, with an alpha channel when it grows
  // or has one); 0 when all have one size (nothing grows).
  static int64_t LayersGrownBytes(const std::vector<TIEBitmap*>& Images);
  // Raises the file error of a file that cannot be opened.
  bool LoadFromFileLYR(const std::string& FileName);

  // --- layer and composition settings --------------------------------------------------
  bool LayersFitToLargest = false;
  bool SelectableLayersOnly = true;
  bool LayersRotateAntialias = false;
  uint8_t LayersRotateAntialiasMode = 0;
  bool CropLayersOnRotate = true;
  int32_t LayersMinDrawSize = 2;
  // Layer pixels outside layer 0: 0 as they are, 1 alpha capped at LayersOutsideValue,
  // 2 checkered grey, 3 lightened by LayersOutsideValue.
  uint8_t LayersOutsideMode = 0;
  int32_t LayersOutsideValue = 60;
  bool ShowAllLayerBoxes = false;
  uint16_t MouseInteract = 0;  // TIEMouseInteractItem bits
  uint16_t SelectionOptions = iesoAnimated | iesoSizeable | iesoMoveable | iesoCanScroll;
  uint8_t LayerGrip = 0;       // the grip being dragged
  int32_t LayerGripSize = 5;
  uint8_t LayerGripShape = 1;  // 0 rectangles, 1 ellipses
  TColor LayerGripPenColor = 0;
  TColor LayerGripBrushColor = 0xBAFFFF;
  platform::TBrushStyle LayerGripBrushStyle = platform::TBrushStyle::bsSolid;
  platform::TPen* LayerBoxPen() const { return FLayerBoxPen.get(); }
  bool ShowPixelGrid = false;
  platform::TPoint HighlightedPixel{-1, -1};
  int32_t ChessboardSize = 16;
  platform::TBrushStyle ChessboardBrushStyle = platform::TBrushStyle::bsSolid;
  TColor GradientEndColor = 0xFF0000;
  platform::TPicture* WallPaper() const { return FWallPaper.get(); }
  // Copies Picture (nil: none) into the view's own and refreshes the view.
  void SetWallPaper(platform::TPicture* Picture);
  TIEWallPaperStyle WallPaperStyle() const { return FWallPaperStyle; }
  void SetWallPaperStyle(TIEWallPaperStyle Value);
  bool EnableInteractionHints = true;
  std::string HintText;
  int32_t HintX = 0, HintY = 0;
  std::string HintSample;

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

  // --- selection and mouse settings and state ---------------------------------------------
  TIESelectionBase SelectionBase = iesbClientArea;
  TIESelectionBase SavedSelectionBase = iesbClientArea;
  int32_t SelectionIntensity = 1;
  int32_t SelectionFixedWidth = 100;
  int32_t SelectionFixedHeight = 100;
  TColor SelectionColor1 = 0x000000;
  TColor SelectionColor2 = 0xFFFFFF;
  TColor SelGripPenColor = 0;
  TColor SelGripBrushColor = 0xBAFFFF;
  platform::TBrushStyle SelGripBrushStyle = platform::TBrushStyle::bsSolid;
  int32_t SelGripSize = 5;
  uint8_t SelGripShape = 1;  // 0 rectangles, 1 ellipses
  bool SelGripMidpoints = true;
  int32_t SelectionGridSize = 1;
  bool ShowSelection = true;
  // Shading of the unselected area with iesoMarkOuter: -1 one pixel in four gray, 0..255
  // the colour blended in by that weight.
  int32_t MarkOuterParam = -1;
  TColor MarkOuterColor = 0xFFFFFF;
  int32_t SelectionAnimPhase = 0;
  int32_t AnimationLoadPercent = -20;
  bool DelayDisplaySelection = true;
  platform::TRect SelectionScreenRect{0, 0, 0, 0};
  bool PolySelecting = false, LassoSelecting = false, RectSelecting = false, CircleSelecting = false;
  int32_t SelectionGrip = 0;
  int32_t SelectionMoveState = -1;
  bool MovingRectSelection = false;
  platform::TRect GripStartRect{0, 0, 0, 0};
  uint8_t MagicWandMode = 0;  // 0 contour polygon, 1 flood fill, 2 colour range
  int32_t MagicWandTolerance = 15;
  bool MagicWandMaxFilter = false;
  bool EnableMultiSelect = true;
  bool IsNavigator = false;
  uint8_t NavigatorOptions = 0;
  bool AutoScrolling = false;
  double MouseScrollRate = 1.0;
  bool ZoomSelectionUniform = true;
  bool ForceConstrain = false;
  double LayersRotateStep = 45;
  uint8_t LayerResizeAspectMode = 1;
  bool LayersAutoUndo = false;
  int32_t SmoothScrollDivisor = 8;
  int32_t SmoothScrollTargetX = 0, SmoothScrollTargetY = 0;
  // The cursor chosen through SetCursor; interactions show others for a while and put it back.
  platform::TCursor UserCursor = 1785;
  // The next paint applies the cursor again (set by the constructor).
  bool CursorPending = true;
  // Mouse tracking, client pixels.
  int32_t DownRawX = 0, DownRawY = 0, DownClientX = 0, DownClientY = 0, DownX = 0, DownY = 0;
  int32_t PrevX = 0, PrevY = 0, PrevRawX = 0, PrevRawY = 0, RubberX = 0, RubberY = 0;
  int32_t DownViewX = 0, DownViewY = 0, DownPolygonCount = 0;
  int32_t MovingLayer = -1, RotatingLayer = -1, CenterMovingLayer = -1;
  bool LayerMoved = false;
  bool LayerUndoSaved = false;
  double RotationAccumulator = 0;
  platform::TRect LayerResizeStartRect{0, 0, 0, 0};
  platform::TPoint LayerResizeStartCorners[4] = {};
  double LayerResizeRatio = 1;

  TIEDrawPolygonEvent OnDrawPolygon;
  platform::TNotifyEvent OnBeforeSelectionChange;
  platform::TNotifyEvent OnSelectionChanging;
  platform::TNotifyEvent OnSelectionChange;
  TIEMouseInResizingGripEvent OnMouseInResizingGrip;
  platform::TNotifyEvent OnMouseInSel;
  platform::TNotifyEvent OnDShowNewFrame;
  platform::TNotifyEvent OnDShowEvent;
  TIESpecialKeyEvent OnSpecialKey;
  TIEVirtualKeyEvent OnVirtualKey;

  platform::TNotifyEvent OnImageChange;
  TViewChangeEvent OnViewChange;
  TViewChangingEvent OnViewChanging;
  TIEZoomEvent OnZoomIn;
  TIEZoomEvent OnZoomOut;
  platform::TNotifyEvent OnPaint;
  platform::TNotifyEvent OnDrawBackBuffer;
  TIEOnDrawCanvas OnDrawCanvas;
  TIEOnDrawBackground OnDrawBackground;
  TIELayerNotify OnLayerNotify;
  TIEDrawLayerBoxEvent OnDrawLayerBox;
  TIEDrawLayerGrip OnDrawLayerGrip;

protected:
  void MouseDown(platform::TMouseButton Button, platform::TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(platform::TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(platform::TMouseButton Button, platform::TShiftState Shift, int32_t X, int32_t Y) override;
  void KeyDown(uint16_t& Key, platform::TShiftState Shift) override;
  void KeyUp(uint16_t& Key, platform::TShiftState Shift) override;
  void DefaultWndProc(platform::TMessage& Message) override;
  void ScrollMessage(platform::TMessage& Message, bool Vertical);
  using platform::TControl::DoMouseWheel;
  void FixScrollFactors();
  // The first step of a control's end, run by the most derived destructor: an operation of
  // the control's own I/O component still running on its threads fills this control's image
  // and reaches the control (its resolution, layers and events); it is stopped and waited for
  // while the control is whole.
  void StopOwnIO() noexcept;

private:
  // Assign's last step: the picture becomes a copy of Source; raises EOutOfMemory, the picture
  // as it was, when the copy cannot be made whole.
  void TakePicture(TIEBitmap& Source);
  void UpdateBody();
  void ApplyScrollBar(bool Vertical, int32_t Max);
  void SetViewAxis(bool Vertical, int32_t V);
  void ScrollAxis(bool Vertical, TIEScrollCommand Action, int32_t Position);
  void SetZoomAxis(bool Vertical, double Value);
  void StoreViewX(int32_t X);
  void StoreViewY(int32_t Y);
  void ZoomAxisProperty(bool Vertical, double Value);
  void CopyBackBufferToSurface(const platform::TRect& R);
  void CopyToSurface(TIEBitmap& Source, const platform::TRect& R);
  void BlitShadedCopy(const platform::TRect& R);
  bool Designing() const;
  // Composition steps (ie_view_compose.cpp).
  void PaintLayerBackground(TIEBitmap* Dest, const int32_t* ClipRect);
  void DrawLayer(TIEBitmap* Dest, int32_t Index, bool First, const int32_t* ClipRect);
  // The box, grips, rotation centre and outside shading of layer Index; False when a draw
  // event removed layers.
  bool DrawLayerDecorations(TIEBitmap* Dest, int32_t Index);
  void Magnify(TIEBitmap* Dest, TIELayer& L, TResampleFilter Filter);
  void PaintOutsideLayer0(TIEBitmap* Dest);
  void WriteBackWorkingImage();
  int32_t SelectableAtOrBelow(int32_t Index) const;
  void MakeLayerCurrent(int32_t Index, bool CarrySelection, bool SelectionPushed);
  void FreeOwnedLayerImage(TIELayer& L);
  // Some layer's image still lives in the GUI bitmap the view was made with.
  bool LayerWrapsOwnLegacyBitmap() const;
  void FollowInNavigator();
  bool FInPaintMessage = false;

  std::vector<std::unique_ptr<TIELayer>> FLayers;
  int32_t FLayersCurrent = 0;
  TIEBitmap* FIEBitmap = nullptr;
  std::unique_ptr<platform::TBitmap> FOwnedLegacyTBitmap;
  std::unique_ptr<TIEBitmap> FBackBuffer;
  std::unique_ptr<TIEBitmap> FShadeBitmap;  // navigator's shaded copy, made on first use
  platform::HWND FLastWindowHandle = 0;  // the window the last blit went to
  std::unique_ptr<TIEMask> FSelectionMask;
  bool FSelected = false;
  std::vector<std::unique_ptr<TIEPolygonRecord>> FPolygonRecords;
  std::vector<std::unique_ptr<platform::TMemoryStream>> FLayerSelections;
  platform::TTimer* FAnimationTimer = nullptr;
  platform::TTimer* FSmoothScrollTimer = nullptr;  // the running one, or nil
  platform::TTimer* FSmoothScrollTimerStore = nullptr;
  double FSelectionAspectRatio = -1;
  TVoradIrView* FNavigator = nullptr;
  TVoradIrView* FNavigatorMaster = nullptr;
  // Paint locks this view holds on its navigator while a zoom changes; undone with the link.
  int32_t FNavigatorLocks = 0;
  TVoradIrView* LockNavigatorPaint();
  // True when the lock was still held (Locked is still the navigator) and is now released.
  bool UnlockNavigatorPaint(TVoradIrView* Locked);
  // The paint lock of the navigator linked now, for the length of a scope (the link may change
  // meanwhile: only a lock still held comes off). Unlock(): whether it was still held.
  class TNavigatorPaintLock {
  public:
    explicit TNavigatorPaintLock(TVoradIrView& View) : FView(View), FLocked(View.LockNavigatorPaint()) {}
    ~TNavigatorPaintLock() { Unlock(); }
    TNavigatorPaintLock(const TNavigatorPaintLock&) = delete;
    TNavigatorPaintLock& operator=(const TNavigatorPaintLock&) = delete;
    bool Unlock() { return FView.UnlockNavigatorPaint(std::exchange(FLocked, nullptr)); }

  private:
    TVoradIrView& FView;
    TVoradIrView* FLocked;
  };
  // A mouse message works in client pixels: for its length SelectionBase reads so, the user's
  // own waiting in SavedSelectionBase, and both are put back however the message ends (a
  // message sent from a handler of another one leaves the outer one's as they were).
  class TClientSelectionBase {
  public:
    explicit TClientSelectionBase(TVoradIrView& View)
        : FView(View), FDepth(View.FMouseMessageDepth, View.FMouseMessageDepth + 1),
          FSaved(View.SavedSelectionBase, View.SelectionBase) {
      View.SelectionBase = iesbClientArea;
    }
    ~TClientSelectionBase() { FView.SelectionBase = FView.SavedSelectionBase; }
    TClientSelectionBase(const TClientSelectionBase&) = delete;
    TClientSelectionBase& operator=(const TClientSelectionBase&) = delete;

  private:
    TVoradIrView& FView;
    platform::TRollback<int32_t> FDepth;
    platform::TRollback<TIESelectionBase> FSaved;
  };
  // The events of the view show their handlers the user's SelectionBase: during a mouse message
  // it is swapped in for the handler's length and swapped back however the handler ends.
  class TUserSelectionBase {
  public:
    explicit TUserSelectionBase(TVoradIrView& View) : FView(View), FSwapped(View.FMouseMessageDepth > 0) {
      if (FSwapped) std::swap(View.SelectionBase, View.SavedSelectionBase);
    }
    ~TUserSelectionBase() {
      if (FSwapped) std::swap(FView.SelectionBase, FView.SavedSelectionBase);
    }
    TUserSelectionBase(const TUserSelectionBase&) = delete;
    TUserSelectionBase& operator=(const TUserSelectionBase&) = delete;

  private:
    TVoradIrView& FView;
    bool FSwapped;
  };
  // Mouse messages running now (one may be sent from a handler of another).
  int32_t FMouseMessageDepth = 0;
  // Lock: the zoom's own paint lock; Navigator: the navigator's, when the zoom took one. Both
  // come off before the repaint.
  void FinishZoomChange(TPaintLock& Lock, TNavigatorPaintLock* Navigator);
  bool FNavigatorSyncing = false;
  bool FNavigatorWheelLinked = false;  // this navigator's wheel event zooms its master
  bool FButtonCaptured = false;
  // Client position of the mouse message being handled (the auto-scroll reads it).
  platform::TPoint FMouseMessagePos;
  platform::TMouseButton FCapturedButton = platform::TMouseButton::mbLeft;
  // Mouse handlers, by interaction (ie_view_mouse.cpp).
  void MouseDownSelection(platform::TShiftState Shift, int32_t X, int32_t Y);
  void MouseDownLayers(platform::TMouseButton Button, int32_t X, int32_t Y);
  void MouseMoveCaptured(platform::TShiftState Shift, int32_t X, int32_t Y, int32_t RawX, int32_t RawY);
  void MouseMoveLayers(platform::TShiftState Shift, int32_t RawX, int32_t RawY);
  void MouseMoveFree(platform::TShiftState Shift, int32_t X, int32_t Y, int32_t RawX, int32_t RawY);
  bool MouseUpSelection(platform::TMouseButton Button, platform::TShiftState Shift, int32_t X, int32_t Y,
                        int32_t RawX, int32_t RawY);
  void MouseUpLayers(int32_t RawX, int32_t RawY);
  // Count layers from Index on are going (Current was the current layer): the layer drags
  // and the layer cache to drop follow.
  void LayersRemoved(int32_t Index, int32_t Count, int32_t Current);
  // Counts the removals of layers: an index or layer reference kept across a user event is
  // good while this is unchanged.
  uint64_t FLayersRemovals = 0;
  uint64_t FLayerImageReleases = 0;
  void ClampToCurrentLayer(int32_t& X, int32_t& Y);
  void DiscardDragPreview(bool Add);
  void ScrollToDragPoint(int32_t RawX, int32_t RawY);
  bool Constrain(platform::TShiftState Shift) const;
  bool AddMode(platform::TShiftState Shift) const;
  void PlotLine(TIEPolygonRecord& R, platform::TCanvas& C, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void DrawSelectionGrips(TIEPolygonRecord& R, platform::TCanvas& C);
  void DrawPolygonOutline(int32_t Index, TIEPolygonRecord& R, platform::TCanvas& C);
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
  bool FDrawVersion = false;
  std::unique_ptr<platform::TPen> FLayerBoxPen;
  std::unique_ptr<platform::TPicture> FWallPaper;
  TIEWallPaperStyle FWallPaperStyle = iewoNormal;
  std::unique_ptr<TIETransitionEffects> FTransition;

  // Coordinate tables (ie_view_paint.cpp) with the keys of their last build: the slices the
  // view shows, starting at these indexes of the whole tables.
  TZoomAxis FAxisX, FAxisY;
  std::vector<int32_t> FS2BX, FS2BY, FB2SX, FB2SY;
  int32_t FS2BSliceX = 0, FS2BSliceY = 0, FB2SSliceX = 0, FB2SSliceY = 0;  // slice starts
  int32_t FS2BSliceLenX = 0, FS2BSliceLenY = 0, FB2SSliceLenX = 0, FB2SSliceLenY = 0;
  double FTablesZoomX = -1, FTablesZoomY = -1;
  int32_t FTablesVisibleW = -1, FTablesVisibleH = -1, FTablesBitmapW = -1, FTablesBitmapH = -1;
  std::vector<int32_t> FColumnSlice, FRowSlice;  // what StretchRectTo reads
  std::vector<int32_t> FLayerColumns, FLayerRows;  // the index maps of placed layers
};

}  // namespace imaging
