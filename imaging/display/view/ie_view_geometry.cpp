// Geometry of TVoradIrView: extents, fitting, zoom, scroll position, scroll bars, the wheel,
// the client/image conversions and Update.
#include <algorithm>
#include <cmath>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_ui_routines.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/graphics/screen.h"
#include "platform/gui/messages.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {
// Positions times the zoom (up to IEMaxZoom) may pass the 32-bit range: they saturate.
int32_t Round(double V) { return platform::RoundSat32(V); }
// Cuts towards zero, so -0.5 gives 0, and saturates like Round.
int32_t Trunc(double V) { return platform::TruncSat32(V); }
}  // namespace

// Must follow any change of ZoomX or ZoomY: the extents, the scroll limits and the conversions
// read these factors, not the percentages. 250 gives a factor of 2.5 and an inverse of 0.4. A zoom
// of 0 would make the inverse infinite, which is why the setters turn away values that are not
// positive.
void TVoradIrView::FixScrollFactors() {
  ZoomXFactor = ZoomX / 100;
  ZoomXInverse = 100 / ZoomX;
  ZoomYFactor = ZoomY / 100;
  ZoomYInverse = 100 / ZoomY;
}

// --- extents and fitting --------------------------------------------------------------------

int32_t TVoradIrView::ExtentX() {
  // Offscreen painting uses the whole control; otherwise the client area counts, which shrinks
  // when a scroll bar appears. Without a window there is no client area to ask for, so a fixed 50
  // stands in.
  if (PaintOffscreen) return Width();
  if (HasParentWindow() && HandleAllocated()) return ClientWidth();
  return 50;
}

int32_t TVoradIrView::ExtentY() {
  if (PaintOffscreen) return Height();
  if (HasParentWindow() && HandleAllocated()) return ClientHeight();
  return 50;
}

// Sets the zoomed image size, the part of it that fits the view, and the centring offset.
// GetVisibleBitmapRect works from these results, so it has to run afterwards.
void TVoradIrView::ComputeExtents() {
  ZoomedWidth = Round(BitmapWidth * ZoomXFactor);
  ZoomedHeight = Round(BitmapHeight * ZoomYFactor);
  ImageOffsetX = ImageOffsetY = 0;
  if (Designing()) {
    DisplayWidth = std::min(ZoomedWidth, Width());
    DisplayHeight = std::min(ZoomedHeight, Height());
    return;
  }
  const int32_t ex = ExtentX(), ey = ExtentY();
  DisplayWidth = std::min(ZoomedWidth, ex);
  DisplayHeight = std::min(ZoomedHeight, ey);
  if (FCenter) {
    // An image 300 wide in an extent of 400 starts at 50.
    if (DisplayWidth < ex) ImageOffsetX = (ex - DisplayWidth) / 2;
    if (DisplayHeight < ey) ImageOffsetY = (ey - DisplayHeight) / 2;
  }
}

// Converts the scroll position and display size to image pixels by the ratio of bitmap to zoomed
// size. With a bitmap 1000 wide zoomed to 2000, a snapped view of 500 and a display of 400, the
// left column is 250 and the width 200. A zoomed size of 0 leaves that axis at 0 and avoids the
// division.
void TVoradIrView::GetVisibleBitmapRect() {
  VisibleBitmapLeft = VisibleBitmapTop = VisibleBitmapWidth = VisibleBitmapHeight = 0;
  VisibleScreenWidth = VisibleScreenHeight = 0;
  if (ZoomedWidth != 0) {
    const double r = double(BitmapWidth) / ZoomedWidth;
    VisibleBitmapLeft = Round(SnapViewX(ViewX) * r);
    VisibleBitmapWidth = Round(DisplayWidth * r);
    // Left and width are rounded separately, so their sum can pass the image's edge.
    if (VisibleBitmapLeft + VisibleBitmapWidth > BitmapWidth) --VisibleBitmapWidth;
  }
  if (ZoomedHeight != 0) {
    const double r = double(BitmapHeight) / ZoomedHeight;
    VisibleBitmapTop = Round(SnapViewY(ViewY) * r);
    VisibleBitmapHeight = Round(DisplayHeight * r);
    if (VisibleBitmapTop + VisibleBitmapHeight > BitmapHeight) --VisibleBitmapHeight;
  }
  if (ZoomX > 100) {
    // Above 100% the screen width is that of whole image pixels. At 250% a display of 33 gives 13
    // pixels, which cover 32; that falls short, so a 14th is added if the image has one and the
    // width becomes 35, slightly past the display.
    VisibleScreenWidth = Trunc(VisibleBitmapWidth * ZoomXFactor);
    if (VisibleScreenWidth < DisplayWidth && VisibleBitmapLeft + VisibleBitmapWidth + 1 <= BitmapWidth) {
      ++VisibleBitmapWidth;
      VisibleScreenWidth = Trunc(VisibleBitmapWidth * ZoomXFactor);
    }
  } else {
    VisibleScreenWidth = DisplayWidth;
  }
  if (ZoomY > 100) {
    VisibleScreenHeight = Trunc(VisibleBitmapHeight * ZoomYFactor);
    if (VisibleScreenHeight < DisplayHeight && VisibleBitmapTop + VisibleBitmapHeight + 1 <= BitmapHeight) {
      ++VisibleBitmapHeight;
      VisibleScreenHeight = Trunc(VisibleBitmapHeight * ZoomYFactor);
    }
  } else {
    VisibleScreenHeight = DisplayHeight;
  }
}

// Gives the largest scroll position per axis, never negative. With a bitmap 1000 wide at 200%, an
// extent of 500 and scroll bars on, the width of 2000 becomes 2002 with the extra pixel, and MaxX
// is 1502.
void TVoradIrView::GetMaxViewXY(int32_t& MaxX, int32_t& MaxY) {
  const int32_t ex = ExtentX(), ey = ExtentY();
  int32_t zw = Trunc(BitmapWidth * ZoomXFactor), zh = Trunc(BitmapHeight * ZoomYFactor);
  // Past ten pixels of overhang one more image pixel can be scrolled in, so that the last
  // column or row is shown whole.
  const bool equal = ZoomX == ZoomY;
  if (!equal) {
    if (zw > ex + 10) zw = Trunc((BitmapWidth + 1) * ZoomXFactor);
    // With equal zooms an overhang on one axis extends both, and it needs scroll bars; with
    // different zooms the axes are judged apart.
    if (zh > ey + 10) zh = Trunc((BitmapHeight + 1) * ZoomYFactor);
  } else if ((zw > ex + 10 || zh > ey + 10) && FScrollBars != ssNone) {
    zw = Trunc((BitmapWidth + 1) * ZoomXFactor);
    zh = Trunc((BitmapHeight + 1) * ZoomYFactor);
  }
  if (zw <= 0 || zh <= 0) {
    MaxX = MaxY = 0;
    return;
  }
  MaxX = zw - ex;
  MaxY = zh - ey;
  // ScreenToBitmapX reads the current offsets and tables, so the limit depends on them as well as
  // on the zoom.
  if (MaxX < 0 || ScreenToBitmapX(MaxX) == 0) MaxX = 0;
  if (MaxY < 0 || ScreenToBitmapY(MaxY) == 0) MaxY = 0;
  if (!equal) {
    // Compared with the full control, not the client area: an image 490 wide in a control of 500
    // does not scroll even if a vertical bar leaves 483 for the client.
    if (zw <= Width()) MaxX = 0;
    if (zh <= Height()) MaxY = 0;
  } else if (zw <= Width() && zh <= Height()) {
    MaxX = MaxY = 0;
  }
}

bool TVoradIrView::CanScroll() {
  int32_t mx, my;
  GetMaxViewXY(mx, my);
  return mx > 0 || my > 0;
}

// Gives the margin of one side; callers subtract it twice. The three framed background styles take
// precedence over the control's border.
void TVoradIrView::GetFrameMargins(int32_t& MX, int32_t& MY) {
  using platform::GetSystemMetrics;
  switch (FBackgroundStyle) {
    case iebsCropped:
      MX = GetSystemMetrics(platform::SM_CXEDGE);
      MY = GetSystemMetrics(platform::SM_CYEDGE);
      return;
    case iebsCropShadow: MX = MY = 5; return;
    case iebsSoftShadow: MX = MY = 9; return;
    default: break;
  }
  if (BorderStyle() == bsSingle && Ctl3D()) {
    MX = GetSystemMetrics(platform::SM_CXEDGE);
    MY = GetSystemMetrics(platform::SM_CYEDGE);
  } else if (BorderStyle() == bsSingle) {
    MX = GetSystemMetrics(platform::SM_CXBORDER);
    MY = GetSystemMetrics(platform::SM_CYBORDER);
  } else {
    MX = MY = 0;
  }
}

// The smaller of the two ratios lets both axes fit. A control 410 wide with margins of 5 and a
// bitmap 800 wide gives 400 / 8 = 50 percent. Both bitmap sizes must be nonzero; Fit and
// UpdateBody check that before they get here.
double TVoradIrView::GetFitZoom() {
  int32_t mx, my;
  GetFrameMargins(mx, my);
  const double fx = (Width() - 2 * mx) / (BitmapWidth / 100.0);
  const double fy = (Height() - 2 * my) / (BitmapHeight / 100.0);
  return std::min(fx, fy);
}

void TVoradIrView::Fit() {
  if (BitmapWidth == 0 || BitmapHeight == 0) return;
  // The bars go first, so that the extents read while zooming are those of a client area without
  // them.
  HideHorzScrollBar();
  HideVertScrollBar();
  SetZoomProperty(GetFitZoom());
}

// Decides whether to fit at all; the value itself comes from GetFitZoom. The axis with the larger
// ratio of image to space is the limiting one: 800 x 300 in 400 x 300 compares 2 with 1, so width
// decides, and as 800 does not fit, Shrink settles it. An image that fits on the limiting axis is
// enlarged if Stretch is set.
double TVoradIrView::ComputeAutoZoom(int32_t W, int32_t H, int32_t AvailW, int32_t AvailH, bool Stretch,
                                     bool Shrink) {
  if (W == 0 || H == 0 || AvailW == 0 || AvailH == 0) return 100;
  if (double(W) / AvailW > double(H) / AvailH) {
    if (AvailW >= W) return Stretch ? GetFitZoom() : 100;
    return Shrink ? GetFitZoom() : 100;
  }
  if (AvailH >= H) return Stretch ? GetFitZoom() : 100;
  return Shrink ? GetFitZoom() : 100;
}

// --- zoom -----------------------------------------------------------------------------------

void TVoradIrView::SetZoom(double Value) {
  // Written as a negation so that NaN is turned away too.
  if (!(Value > 0)) return;
  Value = std::min(Value, IEMaxZoom);
  const double z = Value / 100;
  const int32_t hx = ExtentX() / 2, hy = ExtentY() / 2;
  // The centre has to be taken with the old inverse factors, before FixScrollFactors replaces
  // them.
  const int32_t cx = Round((hx + ViewX - ImageOffsetX) * ZoomXInverse);
  const int32_t cy = Round((hy + ViewY - ImageOffsetY) * ZoomYInverse);
  const int32_t vx = Trunc(cx * z - hx), vy = Trunc(cy * z - hy);
  ZoomX = ZoomY = Value;
  FixScrollFactors();
  int32_t mx, my;
  // The limits depend on the new factors, so the position can be clamped only now.
  GetMaxViewXY(mx, my);
  ViewX = std::clamp(vx, 0, std::max(mx, 0));
  ViewY = std::clamp(vy, 0, std::max(my, 0));
}

// SetZoom for one axis. The reference picks the scroll position to change; the other axis keeps
// its own.
void TVoradIrView::SetZoomAxis(bool Vertical, double Value) {
  if (!(Value > 0)) return;
  Value = std::min(Value, IEMaxZoom);
  const int32_t h = (Vertical ? ExtentY() : ExtentX()) / 2;
  int32_t& view = Vertical ? ViewY : ViewX;
  const int32_t c = Round((h + view - (Vertical ? ImageOffsetY : ImageOffsetX)) * (Vertical ? ZoomYInverse : ZoomXInverse));
  const int32_t v = Trunc(c * (Value / 100) - h);
  (Vertical ? ZoomY : ZoomX) = Value;
  FixScrollFactors();
  int32_t mx, my;
  GetMaxViewXY(mx, my);
  view = std::clamp(v, 0, std::max(Vertical ? my : mx, 0));
}

void TVoradIrView::SetZoomX(double Value) { SetZoomAxis(false, Value); }
void TVoradIrView::SetZoomY(double Value) { SetZoomAxis(true, Value); }

void TVoradIrView::SetZoomProperty(double Value) {
  StopSmoothScroll();
  // Handlers hear of the requested value before it is checked or capped, so they are also called
  // for a zoom that is then rejected or unchanged.
  DoViewChanging(2, Value);
  if (!(Value > 0)) return;
  Value = std::min(Value, IEMaxZoom);
  if (Value == ZoomX && Value == ZoomY) return;
  // Tested against the old zoom: leaving exactly 100% on both axes does not start the filter
  // countdown.
  if (DelayZoomFilter && FZoomFilter != rfNone && (ZoomX != 100 || ZoomY != 100))
    DelayZoomCountdown = DelayZoomTicks;
  DelayDisplayCountdown = DelayDisplayTicks;
  // The updates run the view-change handlers: a raise from one takes both locks off.
  TPaintLock lock(*this);
  TNavigatorPaintLock navigator(*this);
  SetZoom(Value);
  FinishZoomChange(lock, &navigator);
}

// The common end of the zoom setters: the zoom is set under a paint lock; bring the view to it
// and tell the listeners.
void TVoradIrView::FinishZoomChange(TPaintLock& Lock, TNavigatorPaintLock* Navigator) {
  UpdateReason = 2;
  Update();
  // Update resets UpdateReason when it runs, so it is set again for the second pass. A reason of 0
  // would also make Update run the navigator's own update.
  UpdateReason = 2;
  Update();
  // The rectangle comes from the extents that Update has just computed, and the tables are rebuilt
  // after it.
  GetVisibleBitmapRect();
  BuildZoomTables();
  Lock.UnlockNoUpdate();
  if (Navigator) Navigator->Unlock();
  Paint();
  DoViewChange(1);
}

// SetZoomProperty for one axis: only that axis decides whether anything changes, and no navigator
// lock is held, hence the nullptr at the end.
void TVoradIrView::ZoomAxisProperty(bool Vertical, double Value) {
  StopSmoothScroll();
  DoViewChanging(2, Value);
  const double old = Vertical ? ZoomY : ZoomX;
  if (!(Value > 0)) return;
  Value = std::min(Value, IEMaxZoom);
  if (Value == old) return;
  if (DelayZoomFilter && FZoomFilter != rfNone && old != 100) DelayZoomCountdown = DelayZoomTicks;
  DelayDisplayCountdown = DelayDisplayTicks;
  TPaintLock lock(*this);
  if (Vertical)
    SetZoomY(Value);
  else
    SetZoomX(Value);
  FinishZoomChange(lock, nullptr);
}

void TVoradIrView::SetZoomXProperty(double Value) { ZoomAxisProperty(false, Value); }
void TVoradIrView::SetZoomYProperty(double Value) { ZoomAxisProperty(true, Value); }

// The navigator is synchronised once, at the end, with the zoom and the scroll position both
// in place.
void TVoradIrView::ZoomAt(int32_t X, int32_t Y, double Value, bool KeepCenter) {
  TNavigatorPaintLock navigator(*this);
  DoViewChanging(2, X);
  DoViewChanging(2, Y);
  TPaintLock lock(*this);
  // The image point under the cursor must be read before the zoom changes the conversion.
  const int32_t bx = ScreenToBitmapX(X), by = ScreenToBitmapY(Y);
  SetZoomProperty(Value);
  // Read back from ZoomX, since the setter may have capped or refused Value.
  const double z = ZoomX / 100;
  const int32_t hw = ExtentX() / 2, hh = ExtentY() / 2;
  // KeepCenter brings the point to the middle of the view; otherwise it stays under the cursor.
  // For column 100 at 200% and X = 50, the view becomes 200 - 50 + 2 = 152.
  if (KeepCenter)
    SetViewXY(Trunc(bx * z - hw), Trunc(by * z - hh));
  else
    SetViewXY(Trunc(bx * z - X + z), Trunc(by * z - Y + z));
  lock.Unlock();
  GetVisibleBitmapRect();
  BuildZoomTables();
  if (navigator.Unlock()) SyncNavigator();
}

// --- scroll position --------------------------------------------------------------------------

void TVoradIrView::StoreViewX(int32_t X) {
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
    IESetScrollPos(Handle(), platform::SB_HORZ, Trunc(X / HScrollScale), true, FFlatScrollBars);
}

void TVoradIrView::StoreViewY(int32_t Y) {
  if (FScrollBars == ssVertical || FScrollBars == ssBoth)
    IESetScrollPos(Handle(), platform::SB_VERT, Trunc(Y / VScrollScale), true, FFlatScrollBars);
}

// Handlers get the requested position, not the clamped one. The change is then tested twice: with
// a view and limit of 300, a request for 500 differs at first but clamps to 300, and nothing is
// painted.
void TVoradIrView::SetViewXY(int32_t X, int32_t Y) {
  DoViewChanging(0, X);
  DoViewChanging(1, Y);
  if (X == ViewX && Y == ViewY) return;
  int32_t mx, my;
  GetMaxViewXY(mx, my);
  const int32_t nx = std::clamp(X, 0, std::max(mx, 0)), ny = std::clamp(Y, 0, std::max(my, 0));
  if (nx == ViewX && ny == ViewY) return;
  ViewX = nx;
  ViewY = ny;
  if (DelayZoomFilter && FZoomFilter != rfNone && (ZoomX != 100 || ZoomY != 100))
    DelayZoomCountdown = DelayZoomTicks;
  DelayDisplayCountdown = DelayDisplayTicks;
  BackBufferDirty = true;
  FullRepaint = true;
  Paint();
  DoViewChange(0);
  if (HandleAllocated()) {
    // Reads the members again after the handlers have run, so the bars show a position that a
    // handler may have set.
    StoreViewX(ViewX);
    StoreViewY(ViewY);
  }
}

// One axis of SetViewXY: one OnViewChanging, one scroll bar.
void TVoradIrView::SetViewAxis(bool Vertical, int32_t V) {
  DoViewChanging(Vertical ? 1 : 0, V);
  int32_t& view = Vertical ? ViewY : ViewX;
  if (V == view) return;
  int32_t mx, my;
  GetMaxViewXY(mx, my);
  const int32_t nv = std::clamp(V, 0, std::max(Vertical ? my : mx, 0));
  if (nv == view) return;
  view = nv;
  if (DelayZoomFilter && FZoomFilter != rfNone && (ZoomX != 100 || ZoomY != 100))
    DelayZoomCountdown = DelayZoomTicks;
  DelayDisplayCountdown = DelayDisplayTicks;
  BackBufferDirty = true;
  FullRepaint = true;
  Paint();
  DoViewChange(0);
  if (!HandleAllocated()) return;
  if (Vertical)
    StoreViewY(ViewY);
  else
    StoreViewX(ViewX);
}

void TVoradIrView::SetViewX(int32_t X) { SetViewAxis(false, X); }
void TVoradIrView::SetViewY(int32_t Y) { SetViewAxis(true, Y); }

// SetViewXY and SetViewAxis send 0 with the new X and 1 with the new Y; the zoom setters send 2
// with the percentage.
void TVoradIrView::DoViewChanging(int32_t Change, double NewValue) {
  OnViewChanging(this, Change, NewValue);
}

// Change is 0 after scrolling and 1 after zooming. The navigator is synchronised after the
// handlers, so it takes up what they changed.
void TVoradIrView::DoViewChange(int32_t Change) {
  OnViewChange(this, Change);
  SyncNavigator();
}

// --- scroll bars ----------------------------------------------------------------------------------

void TVoradIrView::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  if (HandleAllocated()) {
    if (Value != ssVertical && Value != ssBoth) {
      IEShowScrollBar(Handle(), platform::SB_VERT, false, FFlatScrollBars);
      VScrollBarShown = false;
    }
    if (Value != ssHorizontal && Value != ssBoth) {
      IEShowScrollBar(Handle(), platform::SB_HORZ, false, FFlatScrollBars);
      HScrollBarShown = false;
    }
  }
  UpdateReason = 4;
  Update();
}

void TVoradIrView::SetFlatScrollBars(bool Value) {
  if (Value == FFlatScrollBars) return;
  FFlatScrollBars = Value;
  if (!HandleAllocated()) return;
  if (!Value) {
    platform::UninitializeFlatSB(Handle());
  } else {
    // The ranges are written to the ordinary bars before the switch to flat ones, and match the 0
    // to 65535 that ApplyScrollBar uses.
    IESetScrollRange(Handle(), platform::SB_HORZ, 0, 65535, false, false);
    IESetScrollRange(Handle(), platform::SB_VERT, 0, 65535, false, false);
    platform::InitializeFlatSB(Handle());
    IEShowScrollBar(Handle(), platform::SB_HORZ, false, true);
    IEShowScrollBar(Handle(), platform::SB_VERT, false, true);
  }
}

// The flag spares a platform call when the bar is already hidden, and is cleared even without a
// window.
void TVoradIrView::HideHorzScrollBar() {
  if (!HScrollBarShown) return;
  HScrollBarShown = false;
  if (HandleAllocated()) IEShowScrollBar(Handle(), platform::SB_HORZ, false, FFlatScrollBars);
}

void TVoradIrView::HideVertScrollBar() {
  if (!VScrollBarShown) return;
  VScrollBarShown = false;
  if (HandleAllocated()) IEShowScrollBar(Handle(), platform::SB_VERT, false, FFlatScrollBars);
}

// Translates a platform scroll message into a scroll command. The thumb position arrives as 16
// bits in the high word and is scaled to view pixels.
void TVoradIrView::ScrollMessage(platform::TMessage& Message, bool Vertical) {
  using namespace platform;
  const uint16_t code = LoWord(Message.WParam);
  const int32_t thumb = HiWord(Message.WParam);
  const TIEScrollBarParams& params = Vertical ? VScrollBarParams : HScrollBarParams;
  const double scale = Vertical ? VScrollScale : HScrollScale;
  // Codes not listed below keep this action with the current position, so the view stays where it
  // is.
  TIEScrollCommand action = iescPosition;
  int32_t position = Vertical ? ViewY : ViewX;
  switch (code) {
    case SB_LINELEFT: action = iescLineLeft; break;
    case SB_LINERIGHT: action = iescLineRight; break;
    case SB_PAGELEFT: action = iescPageLeft; break;
    case SB_PAGERIGHT: action = iescPageRight; break;
    case SB_LEFT: action = iescLeftEnd; break;
    case SB_RIGHT: action = iescRightEnd; break;
    case SB_THUMBTRACK:
      // While tracking is off the view waits for the thumb's release.
      if (!params.TrackThumb) return;
      position = Round(thumb * scale);
      break;
    case SB_THUMBPOSITION: position = Round(thumb * scale); break;
    default: break;
  }
  if (Vertical)
    ScrollVert(action, position);
  else
    ScrollHorz(action, position);
}

// Works out the target position and leaves clamping to SetViewAxis, so steps past either end stop
// there. Position counts for iescPosition alone.
void TVoradIrView::ScrollAxis(bool Vertical, TIEScrollCommand Action, int32_t Position) {
  const TIEScrollBarParams& params = Vertical ? VScrollBarParams : HScrollBarParams;
  const int32_t view = Vertical ? ViewY : ViewX;
  // The whole part of the zoom, at least 1, turns image pixels into screen pixels: at 250% a
  // SmallStep of 3 moves the view by 6, and below 100% by 3.
  const int32_t s = std::max(Trunc(Vertical ? ZoomYFactor : ZoomXFactor), 1);
  // Steps from the caller's parameters, times the zoom, in 64 bits and saturated.
  const int64_t line = params.SmallStep == -1 ? 1 : params.SmallStep;
  // A LargeStep of -1 pages by the visible extent, which is in screen pixels already and so is not
  // multiplied.
  const int64_t page = params.LargeStep == -1 ? (Vertical ? ExtentY() : ExtentX()) : int64_t(s) * params.LargeStep;
  int32_t to = 0;
  switch (Action) {
    case iescPosition: to = Position; break;
    case iescRightEnd: {
      int32_t mx, my;
      GetMaxViewXY(mx, my);
      to = Vertical ? my : mx;
      break;
    }
    case iescLineRight: to = platform::Sat32(view + s * line); break;
    case iescLineLeft: to = platform::Sat32(view - s * line); break;
    case iescPageRight: to = platform::Sat32(view + page); break;
    case iescPageLeft: to = platform::Sat32(view - page); break;
    default: to = 0; break;  // the left end and unknown actions
  }
  SetViewAxis(Vertical, to);
}

void TVoradIrView::ScrollHorz(TIEScrollCommand Action, int32_t Position) { ScrollAxis(false, Action, Position); }
void TVoradIrView::ScrollVert(TIEScrollCommand Action, int32_t Position) { ScrollAxis(true, Action, Position); }

// --- wheel -----------------------------------------------------------------------------------------

void TVoradIrView::DoMouseWheel(int32_t WheelDelta, int32_t X, bool Ctrl, int32_t Y) {
  const TIEMouseWheelParams& p = MouseWheelParams;
  // With AutoFit on, the next update would compute the zoom afresh and undo the wheel's.
  if (p.WheelAction == 0 || AutoFit) return;
  int32_t d = WheelDelta > 0 ? -1 : 1;
  if (p.Reversed) d = -d;
  if (p.WheelAction == 1) {
    int32_t mx, my;
    GetMaxViewXY(mx, my);
    // Without Ctrl the wheel scrolls sideways when that is the only direction left to scroll.
    const bool horizontal = Ctrl || (mx > 0 && my == 0);
    const double factor = horizontal ? ZoomXFactor : ZoomYFactor;
    const int32_t extent = horizontal ? ExtentX() : ExtentY();
    // StepKind 0 counts image pixels times the whole zoom factor; otherwise StepValue is a
    // percentage of the extent, so 15 of 400 gives 60. The minimum of 1 keeps small steps from
    // rounding to nothing.
    const int64_t step = p.StepKind == 0 ? int64_t(std::max(Trunc(factor), 1)) * p.StepValue * d
                                         : int64_t(std::max(platform::RoundSat32(extent * double(p.StepValue) / 100.0), 1)) * d;
    if (horizontal)
      SetViewX(platform::Sat32(ViewX + step));
    else
      SetViewY(platform::Sat32(ViewY + step));
  } else if (p.WheelAction == 2) {
    // StepKind 0 adds percentage points; otherwise the step is a share of the current zoom, at
    // least 1: 10 at a zoom of 200 changes it by 20. A result of 0 or less is refused by
    // SetZoomProperty.
    double z = p.StepKind == 0 ? ZoomX + p.StepValue * d : ZoomX + double(std::max(platform::RoundSat32(p.StepValue * ZoomX / 100), 1)) * d;
    if (z > ZoomX) OnZoomIn(this, z);
    if (z < ZoomX) OnZoomOut(this, z);
    if (p.ZoomAtCursor)
      ZoomAt(X, Y, z, false);
    else
      SetZoomProperty(z);
  }
}

void TVoradIrView::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  UpdateReason = 1;
  Update();
}

// --- conversions --------------------------------------------------------------------------------------

// Points far outside the image (a mouse position, a layer placed anywhere) saturate at the
// ends of the 32-bit range instead of wrapping.

int32_t TVoradIrView::ScreenToBitmapX(int32_t X) {
  const int64_t a = int64_t(X) - ImageOffsetX;
  if (a >= 0 && a < VisibleScreenWidth && a < FS2BSliceLenX && a < int64_t(FS2BX.size())) return FS2BX[size_t(a)];
  return platform::TruncSat32(double(a) * ZoomXInverse + VisibleBitmapLeft);
}

int32_t TVoradIrView::ScreenToBitmapY(int32_t Y) {
  const int64_t a = int64_t(Y) - ImageOffsetY;
  if (a >= 0 && a < VisibleScreenHeight && a < FS2BSliceLenY && a < int64_t(FS2BY.size())) return FS2BY[size_t(a)];
  return platform::TruncSat32(double(a) * ZoomYInverse + VisibleBitmapTop);
}

// The inverse of ScreenToBitmapX, with its own table. Outside it, the scroll position is first
// rounded to whole image pixels: at 200% with a snapped view of 100, column 60 becomes (-50 + 60)
// * 2 = 20 plus the offset.
int32_t TVoradIrView::BitmapToScreenX(int32_t B) {
  const int64_t a = int64_t(B) - VisibleBitmapLeft;
  if (a >= 0 && a < FB2SSliceLenX && a < int64_t(FB2SX.size())) return FB2SX[size_t(a)] + ImageOffsetX;
  const int32_t s = SnapViewX(ViewX);
  return platform::RoundSat32((platform::RoundSat32(-s * ZoomXInverse) + double(B)) * ZoomXFactor + ImageOffsetX);
}

int32_t TVoradIrView::BitmapToScreenY(int32_t B) {
  const int64_t a = int64_t(B) - VisibleBitmapTop;
  if (a >= 0 && a < FB2SSliceLenY && a < int64_t(FB2SY.size())) return FB2SY[size_t(a)] + ImageOffsetY;
  const int32_t s = SnapViewY(ViewY);
  return platform::RoundSat32((platform::RoundSat32(-s * ZoomYInverse) + double(B)) * ZoomYFactor + ImageOffsetY);
}

// --- Update -------------------------------------------------------------------------------------------

void TVoradIrView::Update() {
  // Leaves UpdateReason untouched, so a reason set under a lock is still there for the next update
  // that runs.
  if (UpdateLockCount > 0 || Designing()) return;
  auto state = ComponentState();
  state.Exclude(platform::TComponentStateItem::csFreeNotification);
  if (!state.Empty()) return;
  // Copied because the scope exit below clears the member before the navigator part needs it.
  const uint8_t reason = UpdateReason;
  {
    // The reason is used up however the update ends.
    const platform::TScopeExit used([this] { UpdateReason = 0; });
    const platform::TRollback<bool> updating(InUpdate, true);
    UpdateBody();
  }
  // A navigator that is not painting takes the image along when it may have changed, then
  // this view's visible area.
  if (FNavigator && FNavigator->PaintLockCount == 0) {
    FollowInNavigator();
    if (reason == 0) FNavigator->Update();
    SyncNavigator();
  }
}

// Shows, disables or hides one bar for a scroll limit of Max, which GetMaxViewXY keeps at 0 or
// above.
void TVoradIrView::ApplyScrollBar(bool Vertical, int32_t Max) {
  const platform::HWND wnd = Handle();
  const int32_t bar = Vertical ? platform::SB_VERT : platform::SB_HORZ;
  bool& shown = Vertical ? VScrollBarShown : HScrollBarShown;
  if (Max > 0) {
    const int32_t extent = Vertical ? ExtentY() : ExtentX();
    const int32_t view = Vertical ? ViewY : ViewX;
    double& scale = Vertical ? VScrollScale : HScrollScale;
    shown = true;
    // The bar's 65536 units stand for the extent plus the limit. With 500 and 1500 the thumb takes
    // 16384 units, and a view of 1500 lies at 49152, so the thumb ends exactly at the end of the
    // range.
    scale = (extent + Max) / 65536.0;
    IESetScrollInfoAll(wnd, bar, 0, 65535, uint32_t(Trunc(extent / scale)), Trunc(view / scale), true,
                       FFlatScrollBars);
    IEEnableScrollBar(wnd, bar, platform::ESB_ENABLE_BOTH, FFlatScrollBars);
    IEShowScrollBar(wnd, bar, true, FFlatScrollBars);
  } else if (ScrollBarsAlwaysVisible) {
    shown = true;
    IEEnableScrollBar(wnd, bar, platform::ESB_DISABLE_BOTH, FFlatScrollBars);
    IEShowScrollBar(wnd, bar, true, FFlatScrollBars);
  } else if (Vertical) {
    HideVertScrollBar();
  } else {
    HideHorzScrollBar();
  }
}

// The order matters: automatic zoom first, since it sets the scroll limits; then the scroll
// position and bars, since bars change the client area; the extents last, from the final client
// area.
void TVoradIrView::UpdateBody() {
  for (size_t i = 0; i < FLayers.size(); ++i)
    if (LayerCacheToDrop == -1 || LayerCacheToDrop == int32_t(i)) FLayers[i]->FreeAlphaCache();
  // Back to -1, which stands for all layers, so naming a single layer holds for one update.
  LayerCacheToDrop = -1;
  SyncLayers();

  if ((AutoStretch || AutoShrink || AutoFit) && BitmapWidth != 0 && BitmapHeight != 0) {
    DoViewChanging(2, ZoomX);
    int32_t mx, my;
    if (FBackgroundStyle == iebsCropped || FBackgroundStyle == iebsCropShadow || FBackgroundStyle == iebsSoftShadow) {
      GetFrameMargins(mx, my);
    } else {
      // Without a framed background the margin is half of what the border and bars take from the
      // control.
      mx = (Width() - ExtentX()) / 2;
      my = (Height() - ExtentY()) / 2;
    }
    // A single-pixel image is not stretched; it is shown at 100%.
    if (BitmapWidth >= 2 || BitmapHeight >= 2) {
      ZoomX = ComputeAutoZoom(BitmapWidth, BitmapHeight, ExtentX() - 2 * mx, ExtentY() - 2 * my,
                              AutoStretch || AutoFit, AutoShrink || AutoFit);
      ZoomY = ZoomX;
    } else {
      ZoomX = ZoomY = 100;
    }
    ZoomX = std::clamp(ZoomX, 1.0, IEMaxZoom);
    ZoomY = std::clamp(ZoomY, 1.0, IEMaxZoom);
    FixScrollFactors();
    GetVisibleBitmapRect();
    BuildZoomTables();
    DoViewChange(1);
    // Automatic zoom cancels pending countdowns instead of starting them as the zoom setters do.
    DelayZoomCountdown = DelayDisplayCountdown = 0;
  }

  if (FIEBitmap->Width() != LastBitmapWidth || FIEBitmap->Height() != LastBitmapHeight) {
    LastBitmapWidth = FIEBitmap->Width();
    LastBitmapHeight = FIEBitmap->Height();
    if (FSelectionMask->Width() != LastBitmapWidth || FSelectionMask->Height() != LastBitmapHeight) {
      // A live selection is resized along with the image; without one, the mask is simply
      // allocated anew at the right size.
      if (FSelected) {
        FSelectionMask->Resize(LastBitmapWidth, LastBitmapHeight);
        FSelectionMask->SyncFull();
        FSelectionMask->SyncBoundingBox();
      } else {
        FSelectionMask->AllocateBits(LastBitmapWidth, LastBitmapHeight, SelectionMaskDepth);
      }
    }
    if (FIEBitmap->HasAlphaChannel()) {
      TIEBitmap* alpha = FIEBitmap->GetAlphaChannel();
      if (alpha->Width() != LastBitmapWidth || alpha->Height() != LastBitmapHeight) {
        // An opaque channel is as none: one that cannot be had goes.
        if (alpha->Allocate(LastBitmapWidth, LastBitmapHeight, ie8g))
          alpha->Fill(255);
        else
          FIEBitmap->RemoveAlphaChannel();
      }
    }
  }

  // Everything below needs a window. Without one the extents keep their earlier values.
  if (!HandleAllocated()) return;

  if (!Designing() && HasParentWindow()) {
    const int32_t ex = ExtentX(), ey = ExtentY();
    int32_t mx, my;
    GetMaxViewXY(mx, my);
    bool moved = false;
    // The limit can shrink when the image or zoom does, which would leave the view past the end.
    if (ViewX > mx) {
      DoViewChanging(0, mx);
      ViewX = mx;
      moved = true;
    }
    if (ViewY > my) {
      DoViewChanging(1, my);
      ViewY = my;
      moved = true;
    }
    if (moved) DoViewChange(0);
    // The platform's scroll-bar errors never stop an update.
    try {
      if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) ApplyScrollBar(false, mx);
      if (FScrollBars == ssVertical || FScrollBars == ssBoth) ApplyScrollBar(true, my);
    } catch (const std::exception&) {
    }
    // Showing or hiding a bar changes the client area, so zoom and limits computed from the old
    // size no longer hold. The body runs once more; UpdateNested keeps two bars that affect each
    // other from recursing endlessly.
    if ((ExtentX() != ex || ExtentY() != ey) && !UpdateNested) {
      const platform::TRollback<bool> nested(UpdateNested, true);
      UpdateBody();
    }
  }

  ComputeExtents();
  BackBufferDirty = true;
  FullRepaint = true;
  if (HasParentWindow() && !SkipInvalidate && InvalidateOnUpdate) Invalidate();
}

}  // namespace imaging
