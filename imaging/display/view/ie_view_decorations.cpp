// What the composition draws over the layers: layer boxes, grips and rotation centres, the
// shading outside the current layer, the selection shading and the pixel grid; and the grip
// rectangles the mouse code hits.
#include <algorithm>
#include <cmath>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/display/ie_view_metrics.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"

namespace imaging {

namespace {
// Halves round to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4. NaN
// and infinity become 0, because converting one to an integer is undefined.
int32_t Round(double V) { return std::isfinite(V) ? int32_t(std::nearbyint(V)) : 0; }

// G is half the side: G = 4 around (10, 10) gives 6 to 14 on both axes.
platform::TRect Centred(int32_t X, int32_t Y, int32_t G) { return platform::Rect(X - G, Y - G, X + G, Y + G); }

// The grip canvas: anti-aliased, solid pen in the grip colour, the grip brush.
void SetupGripCanvas(TIECanvas& C, TVoradIrView& V, bool SetWidth) {
  C.Pen->SetStyle(platform::TPenStyle::psSolid);
  C.Pen->SetMode(platform::TPenMode::pmCopy);
  C.Pen->SetColor(V.LayerGripPenColor);
  // Without SetWidth the pen keeps the width the canvas already has.
  if (SetWidth) C.Pen->SetWidth(1);
  C.Brush->SetStyle(V.LayerGripBrushStyle);
  C.Brush->SetColor(V.LayerGripBrushColor);
}
}  // namespace

// The order is a contract: 0 to 3 are the corners clockwise from the top left, 4 left, 5 right, 6
// top, 7 bottom, 8 the rotation centre. GetLayerGripAt returns these indices plus one and
// OnDrawLayerGrip receives them as they are. Index must name an existing layer; it is not checked
// here.
void TVoradIrView::GetLayerGripRects(int32_t Index, platform::TRect (&Rects)[9]) {
  TIELayer& l = *FLayers[size_t(Index)];
  const int32_t g = LayerGripSize;
  if (l.Rotation() == 0) {
    const platform::TRect& r = l.ScreenRect;
    const int32_t mx = (r.Left + r.Right) / 2, my = (r.Top + r.Bottom) / 2;
    Rects[0] = Centred(r.Left, r.Top, g);
    Rects[1] = Centred(r.Right, r.Top, g);
    Rects[2] = Centred(r.Right, r.Bottom, g);
    Rects[3] = Centred(r.Left, r.Bottom, g);
    Rects[4] = Centred(r.Left, my, g);
    Rects[5] = Centred(r.Right, my, g);
    Rects[6] = Centred(mx, r.Top, g);
    Rects[7] = Centred(mx, r.Bottom, g);
  } else {
    // A rotated layer has no upright box to measure, so the edge grips sit halfway between two
    // neighbouring drawn corners.
    const platform::TPoint* p = l.DrawnCorners;
    auto mid = [&](int a, int b) { return Centred((p[a].X + p[b].X) / 2, (p[a].Y + p[b].Y) / 2, g); };
    for (int k = 0; k < 4; ++k) Rects[k] = Centred(p[k].X, p[k].Y, g);
    Rects[4] = mid(0, 3);
    Rects[5] = mid(1, 2);
    Rects[6] = mid(0, 1);
    Rects[7] = mid(2, 3);
  }
  // The rotation centre is a fraction of the bitmap size: 0.5 of a width of 200 is bitmap column
  // 100, which is then mapped to the screen.
  Rects[8] = Centred(l.LayerToScreenX(Round(l.Bitmap->Width() * l.RotationCenterX)),
                     l.LayerToScreenY(Round(l.Bitmap->Height() * l.RotationCenterY)), g);
}

// Returns the grip index plus one, or ieNone. The first match wins, so on a layer small enough for
// its grips to overlap, a corner is hit before an edge and an edge before the rotation centre.
int32_t TVoradIrView::GetLayerGripAt(int32_t X, int32_t Y) {
  if (FLayersCurrent < 0 || FLayersCurrent >= GetLayerCount()) return ieNone;
  platform::TRect rects[9];
  GetLayerGripRects(FLayersCurrent, rects);
  for (int32_t k = 0; k < 9; ++k) {
    const platform::TRect& r = rects[k];
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) {
      // The centre is tested last, so with rotation off nothing else is left to hit.
      if (k == 8 && !(MouseInteract & miRotateLayers)) return ieNone;
      return k + 1;
    }
  }
  return ieNone;
}

void TVoradIrView::DrawLayerBox(platform::TBitmap* ABitmap, int32_t Index) {
  if (OnDrawLayerBox.Assigned()) {
    OnDrawLayerBox(this, ABitmap, Index);
    return;
  }
  TIELayer& l = *FLayers[size_t(Index)];
  platform::TCanvas* c = ABitmap->Canvas();
  c->SetPen(FLayerBoxPen.get());
  // A clear brush leaves the layer's pixels visible inside the box.
  c->Brush()->SetStyle(platform::TBrushStyle::bsClear);
  if (l.Rotation() != 0)
    c->Polygon(std::vector<platform::TPoint>(l.DrawnCorners, l.DrawnCorners + 4));
  else
    c->Rectangle(l.ScreenRect);
}

void TVoradIrView::DrawLayerGrips(platform::TBitmap* ABitmap, int32_t Index) {
  platform::TRect rects[9];
  GetLayerGripRects(Index, rects);
  // The handler is copied so that the loop can compare it with the current one. The rectangles are
  // computed beforehand, so a handler that moves the layer does not shift the remaining grips.
  if (const TIEDrawLayerGrip event = OnDrawLayerGrip; event.Assigned()) {
    // A handler that removes layers ends the grips of a layer that may be gone; one that
    // unassigns or replaces itself draws no further grip.
    const uint64_t removals = FLayersRemovals;
    // A handler gets all nine rectangles, the rotation centre included.
    for (int32_t k = 0; k < 9 && removals == FLayersRemovals && OnDrawLayerGrip == event; ++k)
      event(this, ABitmap, Index, k, rects[k]);
    return;
  }
  TIECanvas c(*ABitmap->Canvas(), true, true);
  SetupGripCanvas(c, *this, true);
  // Stops at 8: DrawLayerRotationCenter draws the ninth rectangle.
  for (int32_t k = 0; k < 8; ++k) {
    if (LayerGripShape == 0)
      c.Rectangle(rects[k]);
    else
      c.Ellipse(rects[k]);
  }
}

void TVoradIrView::DrawLayerRotationCenter(platform::TBitmap* ABitmap, int32_t Index) {
  platform::TRect rects[9];
  GetLayerGripRects(Index, rects);
  TIECanvas c(*ABitmap->Canvas(), true, true);
  SetupGripCanvas(c, *this, false);
  c.Ellipse(rects[8]);
}

// Greys a checkerboard of pixels outside the layer: (0, 0) and (1, 1) are set, (1, 0) is left. It
// writes three bytes per pixel, so the bitmap must be 24-bit.
void TVoradIrView::ShadeOutsideLayer(platform::TBitmap* ABitmap, int32_t Index) {
  const platform::TRect r = FLayers[size_t(Index)]->ScreenRect;
  for (int32_t y = 0; y < ABitmap->Height(); ++y) {
    uint8_t* row = ABitmap->ScanLine(y);
    for (int32_t x = 0; x < ABitmap->Width(); ++x)
      if ((x < r.Left || x > r.Right || y < r.Top || y > r.Bottom) && (x % 2) == (y % 2))
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 97;
  }
}

void TVoradIrView::DrawSelectionShading(platform::TBitmap* ABitmap) {
  if (!ABitmap || !ShowSelection || !FSelected || FSelectionMask->IsEmpty() || FLayersCurrent < 0) return;
  // DrawnRect holds x, y, width, height of the target on screen, then the same four for the
  // source. platform::Rect wants right and bottom, hence the sums.
  const int32_t* d = FLayers[size_t(FLayersCurrent)]->DrawnRect;
  if (SelectionOptions & iesoFilled)
    FSelectionMask->DrawInverted(*ABitmap->Canvas(), platform::Rect(d[0], d[1], d[0] + d[2], d[1] + d[3]),
                                 platform::Rect(d[4], d[5], d[4] + d[6], d[5] + d[7]));
  if (SelectionOptions & iesoMarkOuter)
    FSelectionMask->ShadeUnselected(*ABitmap, d[0], d[1], MarkOuterColor, MarkOuterParam, d[4], d[5], d[6], d[7], d[2],
                                    d[3]);
}

void TVoradIrView::DrawPixelGrid(platform::TBitmap* ABitmap) {
  if (!ShowPixelGrid || !ABitmap || FLayersCurrent < 0) return;
  TIELayer& l = *FLayers[size_t(FLayersCurrent)];
  // One axis at the minimum zoom is enough for the grid to show.
  if (!l.Visible || !IEGridPen || (ZoomX < IEMinZoomDisplayGrid && ZoomY < IEMinZoomDisplayGrid) ||
      (FIEBitmap->Width() <= 1 && FIEBitmap->Height() <= 1))
    return;
  platform::TCanvas* c = ABitmap->Canvas();
  c->Pen()->Assign(IEGridPen.get());
  const int32_t* d = l.DrawnRect;
  const int32_t dx = d[0], dy = d[1], dw = d[2], dh = d[3], sw = d[6], sh = d[7];
  if (sw > 0)
    for (int32_t i = 0; i <= sw; ++i) {
      // Computed from i rather than by adding up a step, so rounding errors do not accumulate: 3
      // pixels over a width of 100 give lines at 0, 33, 67 and 100. The loop includes sw to draw
      // the closing edge.
      const int32_t x = Round(dx + double(i) * dw / sw);
      c->MoveTo(x, dy);
      c->LineTo(x, dy + dh);
    }
  if (sh > 0)
    for (int32_t i = 0; i <= sh; ++i) {
      const int32_t y = Round(dy + double(i) * dh / sh);
      c->MoveTo(dx, y);
      c->LineTo(dx + dw, y);
    }
  // A negative coordinate means that no pixel is highlighted.
  if (HighlightedPixel.X >= 0 && HighlightedPixel.Y >= 0) {
    TIECanvas ic(*c, true, true);
    ic.Pen->SetStyle(platform::TPenStyle::psSolid);
    ic.Pen->SetMode(platform::TPenMode::pmCopy);
    ic.Pen->SetColor(255);
    ic.Pen->SetWidth(2);
    ic.Brush->SetStyle(platform::TBrushStyle::bsClear);
    ic.RoundRect(l.LayerToScreenX(HighlightedPixel.X), l.LayerToScreenY(HighlightedPixel.Y),
                 l.LayerToScreenX(HighlightedPixel.X + 1), l.LayerToScreenY(HighlightedPixel.Y + 1), 5, 5);
  }
}

}  // namespace imaging
