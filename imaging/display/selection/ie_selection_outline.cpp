// The selection outline: drawn on the control canvas after every paint and on every tick of
// the animation timer, never composed into the back buffer.
#include <algorithm>
#include <cmath>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/lines.h"
#include "platform/rtl/numbers.h"
#include "platform/gui/timer.h"
#include "platform/system/sysinfo.h"

namespace imaging {

namespace {
// NaN and infinity give 0, because converting them to an integer is undefined.
int32_t Trunc(double V) { return std::isfinite(V) ? int32_t(std::trunc(V)) : 0; }
}  // namespace

// 4 pixels of Color1, 4 of Color2, the phase carried on from line to line.
void TVoradIrView::PlotLine(TIEPolygonRecord& R, platform::TCanvas& C, int32_t X1, int32_t Y1, int32_t X2,
                            int32_t Y2) {
  platform::LineDDA(X1, Y1, X2, Y2, [&](int32_t x, int32_t y) {
    const bool first = R.DashCounter <= 3;
    C.SetPixels(x, y, first ? R.Color1 : R.Color2);
    // The counter wraps after 7, so 0..3 plot Color1 and 4..7 Color2. A line that starts at 8 or 9
    // plots one Color2 pixel and then goes on from 0.
    if (R.DashCounter > 6) R.DashCounter = -1;
    ++R.DashCounter;
  });
}

void TVoradIrView::DrawSelectionGrid(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  if (SelectionGridSize < 2) return;
  // The corners are sorted first because the part count and the line positions need spans that are
  // not negative.
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  platform::TCanvas* c = Canvas();
  c->Pen()->SetColor(0xA0A0A0);
  c->Pen()->SetMode(platform::TPenMode::pmCopy);
  c->Pen()->SetStyle(platform::TPenStyle::psSolid);
  // More parts than the box has pixels draw no more lines (every row and column of the box
  // already has one): the count is held there, so a huge grid size cannot stall the paint.
  const int64_t spanX = int64_t(X2) - X1, spanY = int64_t(Y2) - Y1;
  const int32_t n = int32_t(std::min<int64_t>(SelectionGridSize, std::max(spanX, spanY) + 1));
  for (int32_t a = 1; a < n; ++a) {
    // A grid size of 3 over rows 0 to 90 gives n = 3 and lines at 30 and 60; the box edges
    // themselves are not drawn here.
    const int32_t y = Y1 + Trunc(double(a) * double(spanY) / n);
    const int32_t x = X1 + Trunc(double(a) * double(spanX) / n);
    c->MoveTo(X1, y);
    c->LineTo(X2, y);
    c->MoveTo(x, Y1);
    c->LineTo(x, Y2);
  }
}

void TVoradIrView::DrawSelectionGrips(TIEPolygonRecord& R, platform::TCanvas& C) {
  TIELayer* l = GetCurrentLayer();
  TIECanvas ic(C, true, true);
  ic.Pen->SetStyle(platform::TPenStyle::psSolid);
  ic.Pen->SetMode(platform::TPenMode::pmCopy);
  ic.Pen->SetColor(SelGripPenColor);
  ic.Brush->SetStyle(SelGripBrushStyle);
  ic.Brush->SetColor(SelGripBrushColor);
  // Points mapped from far off the view lie at the ends of the 32-bit range: sums are taken in
  // 64 bits and held to it.
  const int64_t s = SelGripSize;
  auto grip = [&](int64_t x, int64_t y) {
    const int32_t l = platform::Sat32(x - s), t = platform::Sat32(y - s), r = platform::Sat32(x + s),
                  b = platform::Sat32(y + s);
    if (SelGripShape == 0)
      ic.Rectangle(l, t, r, b);
    else
      ic.Ellipse(l, t, r, b);
  };
  // The box starts inverted, so the first corner sets all four values. DrawSelectionOutline calls
  // this method for rectangles, so the loop expects corners and has no test for break markers.
  int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
  for (const platform::TPoint& p : R.Points) {
    const int32_t x = l->LayerToScreenX(p.X), y = l->LayerToScreenY(p.Y);
    grip(x, y);
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
  }
  if (SelGripMidpoints) {
    const int64_t mx = (int64_t(x1) + x2) / 2, my = (int64_t(y1) + y2) / 2;
    grip(mx, y1);
    grip(mx, y2);
    grip(x1, my);
    grip(x2, my);
  }
  DrawSelectionGrid(x1, y1, x2, y2);
}

void TVoradIrView::DrawPolygonOutline(int32_t Index, TIEPolygonRecord& R, platform::TCanvas& C) {
  // Each pass starts at the record's animation phase and PlotLine carries it on from there, so the
  // dashes shift when the timer advances AnimationCounter.
  R.DashCounter = R.AnimationCounter;
  if (R.Count() < 1 || !R.CanPlot) return;
  TIELayer* l = GetCurrentLayer();
  auto sx = [&](int32_t x) { return l->LayerToScreenX(x); };
  auto sy = [&](int32_t y) { return l->LayerToScreenY(y); };
  // The handler may remove layers (the current one with them) or the outline being drawn:
  // the outline ends there.
  const uint64_t removals = FLayersRemovals;
  auto notify = [&](int32_t Point, int32_t X, int32_t Y) {
    if (!OnDrawPolygon.Assigned()) return true;
    OnDrawPolygon(this, Index, Point, &C, X, Y);
    // The index is checked before the element is read, and the pointer comparison catches another
    // record that has taken the same place. On false the caller must return at once, since R and
    // the layer may be gone.
    return removals == FLayersRemovals && size_t(Index) < FPolygonRecords.size() &&
           FPolygonRecords[size_t(Index)].get() == &R;
  };
  if (R.IsRectangle()) {
    // X2 and Y2 are exclusive, so a box from 10 to 20 has its right edge plotted at image column
    // 19.
    const int32_t x1 = sx(R.X1), y1 = sy(R.Y1), x2 = sx(R.X2 - 1), y2 = sy(R.Y2 - 1);
    SelectionScreenRect = platform::Rect(x1, y1, x2, y2);
    PlotLine(R, C, x1, y1, x2, y1);
    if (!notify(1, x2, y1)) return;
    PlotLine(R, C, x2, y1, x2, y2);
    if (!notify(2, x2, y2)) return;
    PlotLine(R, C, x2, y2, x1, y2);
    if (!notify(3, x1, y2)) return;
    // The left edge runs from top to bottom, unlike the loop order of the other three, and point 0
    // is reported last, once all four edges are plotted.
    PlotLine(R, C, x1, y1, x1, y2);
    if (!notify(0, x1, y1)) return;
    if (RectSelecting || MovingRectSelection) DrawSelectionGrid(x1, y1, x2, y2);
    return;
  }
  size_t first = 0;
  for (size_t i = 1; i < R.Points.size(); ++i) {
    const platform::TPoint& a = R.Points[i - 1];
    const platform::TPoint& b = R.Points[i];
    if (TIEPolygonRecord::IsBreak(a)) continue;
    if (TIEPolygonRecord::IsBreak(b)) {
      // A marker closes its part with a line back to that part's first point. For A B C marker D E
      // this plots C to A and sets first to D; the next round skips the marker, and E to D is
      // plotted after the loop.
      PlotLine(R, C, sx(a.X), sy(a.Y), sx(R.Points[first].X), sy(R.Points[first].Y));
      first = i + 1;
    } else {
      PlotLine(R, C, sx(a.X), sy(a.Y), sx(b.X), sy(b.Y));
    }
    if (!notify(int32_t(i) - 1, sx(a.X), sy(a.Y))) return;
  }
  // The last part has no marker to close it, so it is closed here, but stays open while the user
  // is still placing points.
  if (!PolySelecting && first < R.Points.size() && !TIEPolygonRecord::IsBreak(R.Points.back())) {
    const platform::TPoint& a = R.Points.back();
    PlotLine(R, C, sx(a.X), sy(a.Y), sx(R.Points[first].X), sy(R.Points[first].Y));
  }
}

void TVoradIrView::DrawSelectionOutline(platform::TObject* Sender, bool LockTest) {
  (void)LockTest;  // the canvas here is never shared with another drawing
  if (!HasParentWindow() || !ShowSelection) return;
  // The null test matters before the timer exists: a direct call passes nullptr, which would
  // otherwise equal the empty FAnimationTimer and count as a tick.
  const bool fromTimer = Sender != nullptr && Sender == FAnimationTimer;
  const bool busy = RectSelecting || CircleSelecting || PolySelecting || SelectionGrip != 0 || SelectionMoveState >= 0;
  bool animated = false;
  bool drew = false;
  // Without a window handle nothing is drawn, but the loop still runs so that the phases and the
  // timer state below stay correct.
  platform::TCanvas* canvas = HandleAllocated() ? Canvas() : nullptr;
  for (size_t i = 0; i < FPolygonRecords.size(); ++i) {
    TIEPolygonRecord& r = *FPolygonRecords[i];
    if (!r.Visible) continue;
    if (r.Animated) {
      animated = true;
      if (fromTimer && !busy) {
        r.AnimationCounter = r.AnimationCounter >= 9 ? 0 : r.AnimationCounter + 1;
        ++SelectionAnimPhase;
      }
    }
    if (!canvas || PaintLockCount > 0 || AutoScrolling) continue;
    const bool rect = r.IsRectangle();
    if (r.Sizeable && rect && !RectSelecting && SelectionMoveState == -1) {
      DrawSelectionGrips(r, *canvas);
      drew = true;
    }
    // At rest the first record is shown by the outline of the mask, which also covers selections
    // without a polygon. During a drag the mask lags behind or is empty, so the polygon is plotted
    // instead.
    if (&r == FPolygonRecords.front().get() && !FSelectionMask->IsEmpty() && !RectSelecting && !CircleSelecting &&
        !PolySelecting && SelectionGrip == 0 && !MovingRectSelection) {
      if (DelayDisplaySelection && DelayDisplayCountdown > 0) continue;
      drew = true;
      const uint32_t start = platform::GetTickCount();
      const TIELayer& l = *GetCurrentLayer();
      FSelectionMask->DrawOutline(*canvas, l.DrawnRect[0], l.DrawnRect[1], &SelectionScreenRect, r.Color1, r.Color2,
                                  SelectionAnimPhase, l.DrawnRect[4], l.DrawnRect[5], l.DrawnRect[6], l.DrawnRect[7],
                                  l.DrawnRect[2], l.DrawnRect[3]);
      const uint32_t elapsed = platform::GetTickCount() - start;
      // A negative AnimationLoadPercent limits the share of time spent on drawing: at -10, an
      // outline that took 50 ms gives an interval of 50 * 100 / 10 = 500 ms. The interval never
      // falls below 210 ms.
      if (AnimationLoadPercent < 0 && FAnimationTimer)
        FAnimationTimer->SetInterval(uint32_t(std::max<int64_t>(210, int64_t(elapsed) * 100 / -AnimationLoadPercent)));
      continue;
    }
    drew = drew || (r.Count() > 0 && r.CanPlot);
    DrawPolygonOutline(int32_t(i), r, *canvas);
  }
  // Drawn outside a paint: the desktop shows the surface as it is now.
  if (drew && !FInPaintMessage) {
    Invalidate();
    FPaintPending = false;
  }
  if (HasOwner() || HasParentWindow()) {
    if (!FAnimationTimer) {
      FAnimationTimer = new platform::TTimer(this);
      FAnimationTimer->SetInterval(210);
      FAnimationTimer->OnTimer = [this](platform::TObject* S) { AnimationTimerTick(S); };
    }
    // The timer runs only while a countdown is pending or a visible record is animated. A later
    // call of this method starts it again.
    FAnimationTimer->SetEnabled(DelayZoomCountdown != 0 || DelayDisplayCountdown != 0 || animated);
  }
  // Both countdowns drop on each call that gets this far, whoever the sender is; the zoom delay
  // calls Update once, on reaching 0.
  if (DelayZoomCountdown > 0 && --DelayZoomCountdown == 0) Update();
  if (DelayDisplayCountdown > 0) --DelayDisplayCountdown;
}

}  // namespace imaging
