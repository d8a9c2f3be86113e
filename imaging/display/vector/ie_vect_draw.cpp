// TVoradIrVect::DrawObject: one object turned into pixels (pen width and zoom, canvas set-up,
// visibility, the draw events) and the painters of lines, boxes, ellipses, arcs, bitmaps,
// polylines and user objects. Text, labels and memos are in ie_vect_draw_text.cpp, rulers
// and angles in ie_vect_draw_measure.cpp.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_vect_draw_internal.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/dc.h"
#include "platform/graphics/region.h"
#include "platform/rtl/free_watch.h"

namespace imaging {

using platform::TPoint;
using platform::TRect;
using vectdraw::TDrawContext;
using vectdraw::Tr;

namespace vectdraw {

namespace {

constexpr double Pi = std::numbers::pi;

// Target's device context clipped to the inclusive rectangle R while the scope lasts, its clip
// as it was afterwards (unless the bitmap went meanwhile).
class TClipScope {
public:
  // R's right and bottom edges belong to the rectangle, while the device clip excludes its far
  // edges, hence the added 1. A box from 10 to 19 is clipped as 10 to 20 and keeps column 19.
  TClipScope(platform::TBitmap* Target, const TRect& R) : FLife(Target), FDC(Target->Canvas()->Handle()) {
    // The old clip is copied before it is narrowed, since the intersection changes the context's
    // own region. With no clip set, FOld stays null and the destructor hands that null back.
    if (const platform::TRegion* clip = FDC->ClipRegion()) FOld = std::make_unique<platform::TRegion>(*clip);
    platform::IntersectClipRect(FDC, R.Left, R.Top, vectdraw::Add(R.Right, 1), vectdraw::Add(R.Bottom, 1));
  }
  ~TClipScope() {
    // FDC belongs to the bitmap's canvas, so the watch has to be asked first: user code run inside
    // the scope may have freed the bitmap, and the handle with it.
    if (!FLife.Ended()) FDC->SetClipRegion(std::move(FOld));
  }
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

private:
  platform::TFreeWatchable::TWatch FLife;
  platform::HDC FDC;
  std::unique_ptr<platform::TRegion> FOld;
};

// Combines every pixel of Target inside the corners with the brush colour: AND on colour
// pixels, the colour's red byte on an alpha channel.
void HighlightRect(platform::TBitmap* Target, TPoint A, TPoint B, TColor Color) {
  // The corners may come in either order. After the swap and the limits below, both ends are
  // inclusive and inside the bitmap: X from 20 to -5 on a bitmap 10 wide becomes 0 to 9. A box
  // wholly outside ends with x1 > x2 and is dropped before a row is touched.
  if (A.X > B.X) std::swap(A.X, B.X);
  if (A.Y > B.Y) std::swap(A.Y, B.Y);
  const int32_t x1 = std::max(A.X, 0), y1 = std::max(A.Y, 0);
  const int32_t x2 = std::min(B.X, Target->Width() - 1), y2 = std::min(B.Y, Target->Height() - 1);
  if (x1 > x2 || y1 > y2) return;
  // TColor keeps red in its low byte, while a 24-bit row stores blue first, so b goes to p[0] and
  // r to p[2]. With colour 0x00FFFF, white pixels lose only their blue and turn yellow, and black
  // pixels stay black.
  const uint8_t r = uint8_t(Color & 0xFF), g = uint8_t((Color >> 8) & 0xFF), b = uint8_t((Color >> 16) & 0xFF);
  const bool gray = Target->PixelFormat() == platform::TPixelFormat::pf8bit;
  for (int32_t y = y1; y <= y2; ++y) {
    uint8_t* row = Target->ScanLine(y);
    if (gray) {
      std::fill(row + x1, row + x2 + 1, r);
      continue;
    }
    // Three bytes per pixel are assumed for a target that is not 8-bit; another format would be
    // stepped through wrongly.
    for (uint8_t* p = row + x1 * 3; p <= row + x2 * 3; p += 3) {
      p[0] &= b;
      p[1] &= g;
      p[2] &= r;
    }
  }
}

// The canvas may be shared by several objects of one loop, so a painter that fills has to load its
// own colour and style or it would inherit those of the object before. Brush transparency is
// already set by DrawObject.
void SetBrush(TDrawContext& C) {
  C.Canvas.Brush->SetColor(C.Obj.BrushColor);
  C.Canvas.Brush->SetStyle(C.Obj.BrushStyle);
}

}  // namespace

// Draws the triangle at end E of a line whose other end is O. B is the point at distance h from E,
// q the direction of the triangle's base. Shape 1 has its base at E and its tip at B, shape 2 its
// base at B and its tip at E. Example: E (10,10), O (10,50), w 8, h 12 gives q = 0 and B (10,22),
// so shape 1 is (14,10), (6,10), (10,22) and shape 2 is (14,22), (6,22), (10,10).
void DrawLineShape(TDrawContext& C, uint8_t Shape, const TPoint& E, const TPoint& O, int32_t w, int32_t h) {
  if (Shape != 1 && Shape != 2) return;
  double a;
  // On a vertical line the helper point (E.X, O.Y) is O itself and spans no angle, so the
  // direction is given outright. This also covers a line of zero length.
  if (E.X == O.X)
    a = E.Y < O.Y ? -Pi / 2 : Pi / 2;
  else
    a = IEAngleBetweenSegments(E.X, E.Y, O.X, O.Y, E.X, O.Y);
  // The angle is taken the other way round when O lies up-left or down-right of E, where both
  // coordinate differences have the same sign.
  const bool flip = (O.X < E.X && O.Y < E.Y) || (E.X < O.X && E.Y < O.Y);
  const double q = flip ? 2 * Pi - a + Pi / 2 : a + Pi / 2;
  TPoint B;
  // The two branches point in opposite directions from E, half a turn apart. The first serves O to
  // the left at another height, or O to the right at the same height; the rest, vertical lines
  // included, use the second.
  if ((O.X < E.X && E.Y < O.Y) || (O.X < E.X && O.Y < E.Y) || (E.X < O.X && O.Y == E.Y))
    B = {Add(E.X, Tr(h * std::cos(q - Pi / 2))), Add(E.Y, Tr(h * std::sin(q - Pi / 2)))};
  else
    B = {Add(E.X, Tr(std::cos(q + Pi / 2) * h)), Add(E.Y, Tr(std::sin(q + Pi / 2) * h))};
  const double hw = w * 0.5;
  const TPoint base = Shape == 1 ? E : B;
  TPoint tri[3] = {{Add(base.X, Tr(std::cos(q) * hw)), Add(base.Y, Tr(std::sin(q) * hw))},
                   {Add(base.X, Tr(std::cos(q + Pi) * hw)), Add(base.Y, Tr(std::sin(q + Pi) * hw))},
                   Shape == 1 ? B : E};
  // The canvas takes the index of the last point here, not the number of points: 2 for a triangle,
  // n - 1 for a polyline.
  C.Canvas.Polygon(tri, 2);
  // The triangle may reach outside the box of P1 and P2, so its corners are added to the drawn
  // area.
  for (const TPoint& p : tri) C.Extend(p);
}

void DrawLineObject(TDrawContext& C) {
  // A plain wide line goes through the GUI canvas, whose wide pens have round ends and joins.
  if (!C.Antialias && C.PenWidth > 1)
    C.Canvas.Canvas().Polyline({C.P1, C.P2});
  else
    C.Canvas.DrawLine(C.P1.X, C.P1.Y, C.P2.X, C.P2.Y);
  // The shapes follow zoom and Scale even when ZoomObjectsWidth is off, as that switch governs the
  // pen width alone.
  const int32_t w = Tr(C.Obj.ShapeWidth * C.zx), h = Tr(C.Obj.ShapeHeight * C.zy);
  SetBrush(C);
  // Exchanging the two points lets one routine serve both ends, each shape being oriented by its
  // own end and the opposite one.
  DrawLineShape(C, C.Obj.BeginShape, C.P1, C.P2, w, h);
  DrawLineShape(C, C.Obj.EndShape, C.P2, C.P1, w, h);
  if (C.Obj.Kind == ievkLABELLEDLINE) DrawLabel(C);
}

void DrawBoxObject(TDrawContext& C) {
  SetBrush(C);
  // A highlight works directly on the target's pixels: neither the pen nor the object's
  // transparency takes part, and no border is drawn.
  if (C.Obj.Highlight) {
    HighlightRect(C.Target, C.P1, C.P2, C.Obj.BrushColor);
    return;
  }
  // Mitred joins keep the corners square with a wide pen. The join is set here because DrawObject
  // does not reset it on a shared canvas.
  C.Canvas.Pen->SetLineJoin(platform::LineJoinMiter);
  // P2 is the last pixel of the box, while the canvas excludes the right and bottom edges.
  C.Canvas.Rectangle(C.P1.X, C.P1.Y, Add(C.P2.X, 1), Add(C.P2.Y, 1));
}

void DrawEllipseObject(TDrawContext& C) {
  SetBrush(C);
  C.Canvas.Ellipse(C.P1.X, C.P1.Y, Add(C.P2.X, 1), Add(C.P2.Y, 1));
}

void DrawArcObject(TDrawContext& C) {
  SetBrush(C);
  const double hw = Span(C.P1.X, C.P2.X) / 2.0, hh = Span(C.P1.Y, C.P2.Y) / 2.0;
  // Turns an angle in radians into a point on the ellipse inscribed in the box. With P1 (0,0),
  // half-width 50 and half-height 30, angle 0 gives (100,30) and Pi / 2 gives (50,60), the bottom,
  // as Y grows downwards.
  auto at = [&](double angle) {
    return TPoint{Add(C.P1.X, Tr(hw + std::cos(angle) * hw)), Add(C.P1.Y, Tr(hh + std::sin(angle) * hh))};
  };
  const TPoint s = at(C.Obj.BeginAngle), e = at(C.Obj.EndAngle);
  C.Canvas.Arc(C.P1.X, C.P1.Y, Add(C.P2.X, 1), Add(C.P2.Y, 1), s.X, s.Y, e.X, e.Y);
}

void DrawBitmapObject(TDrawContext& C, const TPoint& A, const TPoint& B) {
  SetBrush(C);
  TIEBitmap* picture = C.View.GetSharedBitmap(C.Obj.BitmapIndex);
  // An object without a picture, by a negative index or an empty slot, is shown as a box with both
  // diagonals.
  if (C.Obj.BitmapIndex < 0 || !picture) {
    platform::TCanvas& canvas = *C.Target->Canvas();
    canvas.MoveTo(A.X, A.Y);
    canvas.LineTo(B.X, B.Y);
    canvas.MoveTo(B.X, A.Y);
    canvas.LineTo(A.X, B.Y);
    // Held to just outside the target: a box across the whole range has no 32-bit size.
    const int64_t w = C.Target->Width(), h = C.Target->Height();
    canvas.Rectangle(int32_t(std::clamp<int64_t>(A.X, -2, w + 1)), int32_t(std::clamp<int64_t>(A.Y, -2, h + 1)),
                     int32_t(std::clamp<int64_t>(int64_t(B.X) + 1, -2, w + 2)),
                     int32_t(std::clamp<int64_t>(int64_t(B.Y) + 1, -2, h + 2)));
    return;
  }
  // In 64 bits: the rings step in from corners that may lie at the ends of the range.
  int64_t x1 = std::min(A.X, B.X), y1 = std::min(A.Y, B.Y), x2 = std::max(A.X, B.X), y2 = std::max(A.Y, B.Y);
  if (C.Obj.BitmapBorder) {
    platform::TCanvas& canvas = *C.Target->Canvas();
    canvas.Brush()->SetStyle(platform::TBrushStyle::bsSolid);
    canvas.Brush()->SetColor(C.Obj.PenColor);
    // FrameRect writes colour only. When the object is composed through an alpha channel, the
    // border must also be marked opaque there, or it would not show.
    TIEBitmap* alpha = C.AlphaBitmap && C.AlphaBitmap->HasAlphaChannel() ? C.AlphaBitmap->GetAlphaChannel() : nullptr;
    // One ring is drawn per pixel of pen width, until the box is used up: with a box 5 wide and
    // high and a pen of 4, the rings cover 0 to 4, 1 to 3 and 2 to 2, and the loop stops at the
    // third.
    for (int32_t ring = 0; ring < C.PenWidth && x1 <= x2 && y1 <= y2; ++ring) {
      // Held to just outside the target: a frame across the whole range has no 32-bit size.
      const int64_t w = C.Target->Width(), h = C.Target->Height();
      canvas.FrameRect(platform::Rect(int32_t(std::clamp<int64_t>(x1, -2, w + 1)), int32_t(std::clamp<int64_t>(y1, -2, h + 1)),
                                      int32_t(std::clamp<int64_t>(x2 + 1, -1, w + 2)),
                                      int32_t(std::clamp<int64_t>(y2 + 1, -1, h + 2))));
      if (alpha) {
        // Takes inclusive corners and limits them to the channel; an edge wholly outside is
        // skipped.
        auto fill = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
          l = std::max<int64_t>(l, 0), t = std::max<int64_t>(t, 0);
          r = std::min<int64_t>(r, alpha->Width() - 1), b = std::min<int64_t>(b, alpha->Height() - 1);
          if (l <= r && t <= b) alpha->FillRect(int32_t(l), int32_t(t), int32_t(r), int32_t(b), 255);
        };
        fill(x1, y1, x2, y1);
        fill(x1, y2, x2, y2);
        fill(x1, y1, x1, y2);
        fill(x2, y1, x2, y2);
      }
      ++x1, ++y1, --x2, --y2;
    }
    if (x1 > x2 || y1 > y2) return;
  }
  // While objects are being moved, resampling is left out to keep repaints quick.
  const TResampleFilter filter = C.View.ObjectsMoving > 0 ? rfNone : C.View.BitmapResampleFilter;
  // The picture is scaled into what the border leaves. A box from 10 to 29 with a border of 2
  // leaves 12 to 27, so dw is 16.
  const int32_t dw = platform::Sat32(x2 - x1 + 1), dh = platform::Sat32(y2 - y1 + 1);
  if (C.AlphaBitmap) {
    picture->CopyRectWithAlphaTo(C.AlphaBitmap, int32_t(x1), int32_t(y1), C.Obj.Transparency, filter, 0, 0,
                                 picture->Width(), picture->Height(), dw, dh);
  } else {
    picture->StretchRectToTBitmap(C.Target, nullptr, nullptr, nullptr, nullptr, int32_t(x1), int32_t(y1), dw, dh, 0, 0,
                                  picture->Width(), picture->Height(), picture->HasAlphaChannel(), false,
                                  C.Obj.Transparency, filter, true, 0);
  }
}

void DrawPolylineObject(TDrawContext& C) {
  TIEVObjectRec& o = C.Obj;
  SetBrush(C);
  C.Canvas.Pen->SetLineJoin(platform::LineJoinRound);
  // A base box that is a single point draws nothing, even if points exist; one that is flat in
  // just one direction is still drawn.
  if (o.PolyBaseX2 == o.PolyBaseX1 && o.PolyBaseY2 == o.PolyBaseY1) {
    C.Extend(C.P1);
    C.Extend(C.P2);
    return;
  }
  if (o.PolyPoints.empty()) return;
  const size_t n = o.PolyPoints.size();
  if (o.DrawPoints.size() != n) {
    // DrawPoints is kept between draws. Reserving double the need spares a reallocation at each
    // point added while a polyline grows.
    if (o.DrawPoints.capacity() < n) o.DrawPoints.reserve(n * 2);
    o.DrawPoints.resize(n);
  }
  double fx, fy;
  C.View.PolylineScale(o, fx, fy);
  for (size_t i = 0; i < n; ++i) {
    const TPoint& p = o.PolyPoints[i];
    TPoint& d = o.DrawPoints[i];
    // A point goes from the base box to the object's box and then to the target. With base X 0 to
    // 100 and object X 50 to 250, fx is 2 and point 30 becomes 110 before MapX.
    d.X = C.MapX(Add(platform::RoundSat32((double(p.X) - o.PolyBaseX1) * fx), o.X1));
    d.Y = C.MapY(Add(platform::RoundSat32((double(p.Y) - o.PolyBaseY1) * fy), o.Y1));
    C.Extend(d);
  }
  if (o.PolyClosed)
    C.Canvas.Polygon(o.DrawPoints.data(), int32_t(n) - 1);
  else
    C.Canvas.Polyline(o.DrawPoints.data(), int32_t(n) - 1);
  // The points are brought back to unscaled view pixels after drawing, because
  // DrawObjectsToBackBuffer places the edit point markers from them.
  if (C.Scale != 1)
    for (TPoint& d : o.DrawPoints) d.X /= C.Scale, d.Y /= C.Scale;
}

}  // namespace vectdraw

// Draws one object and returns true only if it went through to the end. False means it was hidden,
// out of view, or that user code removed the record or the target, so a caller must not rely on
// Obj after false.
bool TVoradIrVect::DrawObject(TIEVObjectRec& Obj, int32_t Handle, platform::TBitmap* Target, bool CheckVisible,
                              bool UseView, TIEBitmap* AlphaBitmap, int32_t Scale, bool DrawingAlpha) {
  if (!(Obj.Flags & ievfVISIBLE)) return false;
  // The product with Scale is formed in 64 bits and then limited, so a far coordinate stays at the
  // end of the range and does not wrap round.
  auto map = [&](int32_t v, bool x) {
    return platform::Sat32(int64_t(UseView ? (x ? BitmapToScreenX(v) : BitmapToScreenY(v)) : v) * Scale);
  };
  TPoint P1{map(Obj.X1, true), map(Obj.Y1, false)};
  TPoint P2{map(Obj.X2, true), map(Obj.Y2, false)};
  const double zx = (UseView ? ZoomXFactor : 1.0) * Scale, zy = (UseView ? ZoomYFactor : 1.0) * Scale;
  auto scaled = [&](int64_t v) { return platform::Sat32(v * Scale); };
  // The displayed area is multiplied by Scale too, since P1 and P2 already are.
  if (CheckVisible && !IERectsOverlap(P1.X, P1.Y, P2.X, P2.Y, scaled(ImageOffsetX), scaled(ImageOffsetY),
                                      scaled(int64_t(ImageOffsetX) + DisplayWidth),
                                      scaled(int64_t(ImageOffsetY) + DisplayHeight)))
    return false;

  int32_t penWidth = Obj.PenWidth;
  // The width of 1 is stored in the record as well, not just used for this draw.
  if (Obj.Kind == ievkBOX && Obj.Highlight) penWidth = Obj.PenWidth = 1;
  // The smaller zoom decides and the result is rounded up, never below 1: width 3 at zoom 1.5
  // gives 5, width 1 at zoom 0.5 stays 1.
  if (ZoomObjectsWidth) penWidth = platform::TruncSat32(std::ceil(std::max(std::min(zx, zy) * penWidth, 1.0)));
  if (Obj.Kind == ievkBITMAP) {
    // A zoomed bitmap covers its last pixel fully.
    if (zx != 1.0) P2.X = vectdraw::Add(map(vectdraw::Add(Obj.X2, 1), true), -1);
    if (zy != 1.0) P2.Y = vectdraw::Add(map(vectdraw::Add(Obj.Y2, 1), false), -1);
  }

  const bool fast = MouseHeldDrawing && FastDrawWhileDragging;
  const bool antialias = ObjAntialias && !fast;
  std::optional<TIECanvas> ownCanvas;
  // The loop's canvas is used when there is one for this target and antialias setting; otherwise a
  // canvas is made that lives until the return. As a shared one still holds the last object's
  // settings, pen and transparency are set anew below.
  TIECanvas* loopCanvas = LoopCanvas(Target, antialias);
  TIECanvas& canvas = loopCanvas ? *loopCanvas : ownCanvas.emplace(*Target->Canvas(), antialias, true);
  canvas.Pen->SetStyle(Obj.PenStyle);
  canvas.Pen->SetWidth(float(penWidth));
  canvas.Pen->SetMode(platform::TPenMode::pmCopy);
  canvas.Pen->SetColor(Obj.PenColor);
  canvas.Pen->SetTransparency(Obj.Transparency);
  canvas.Brush->SetTransparency(Obj.Transparency);
  // An inside-out rectangle, so that the first point added sets all four edges.
  Obj.DrawnRect = platform::Rect(2000000000, 2000000000, -2000000000, -2000000000);
  Obj.DrawnMargin = penWidth;

  TDrawContext C{*this, Obj, Handle, Target, AlphaBitmap, canvas, UseView, Scale, DrawingAlpha, zx, zy, P1, P2,
                 penWidth, antialias};
  const TRect destRect = platform::Rect(P1.X, P1.Y, P2.X, P2.Y);
  bool handled = false;
  // The draw events, the measure text event and a user object's Draw run the user's code,
  // which may move or remove the records: Obj is not touched after such a change. It may also
  // free or reallocate the image being drawn into: nothing more is drawn then.
  const TRecordWatch watch = WatchRecord(Obj);
  if (OnBeforeDrawObject.Assigned()) {
    ++FDrawUserCalls;
    OnBeforeDrawObject(this, Handle, Target, destRect, DrawingAlpha, handled);
    if (!RecordHeld(watch) || !LoopTargetHeld()) return false;
  }
  C.Extend(P1);
  C.Extend(P2);
  // A handler that sets handled replaces the built-in painting. Such an object is not counted in
  // DrawnCount, but its box is still recorded and the after event still runs.
  if (!handled) {
    switch (Obj.Kind) {
      case ievkLINE:
      case ievkLABELLEDLINE: vectdraw::DrawLineObject(C); break;
      case ievkBOX: vectdraw::DrawBoxObject(C); break;
      case ievkELLIPSE: vectdraw::DrawEllipseObject(C); break;
      case ievkARC: vectdraw::DrawArcObject(C); break;
      case ievkBITMAP: vectdraw::DrawBitmapObject(C, P1, P2); break;
      case ievkTEXT: vectdraw::DrawTextObject(C); break;
      case ievkRULER: {
        canvas.Pen->SetLineJoin(platform::LineJoinMiter);
        canvas.Brush->SetColor(Obj.BrushColor);
        canvas.Brush->SetStyle(Obj.BrushStyle);
        // The length comes from the object's own coordinates, so zoom does not change the reading:
        // differences of 300 and 400 with both factors 0.1 give 30 and 40, hence 50.
        const double len = std::hypot(std::abs(double(Obj.X2) - Obj.X1) * MeasureFactorX,
                                      std::abs(double(Obj.Y2) - Obj.Y1) * MeasureFactorY);
        // DrawRuler works on a local copy because the measure text event may move or remove the
        // record during the call. The result is stored only once the record is known to be held.
        TRect drawn = Obj.DrawnRect;
        DrawRuler(canvas, P1.X, P1.Y, P2.X, P2.Y, vectdraw::ObjectFont(Obj, 1.0), Obj.RulerUnit, Obj.RulerType, len,
                  Obj.PenColor, Obj.PenWidth, 1 / zx, 1 / zy, drawn);
        if (!RecordHeld(watch) || !LoopTargetHeld()) return false;
        Obj.DrawnRect = drawn;
        break;
      }
      case ievkPOLYLINE: vectdraw::DrawPolylineObject(C); break;
      case ievkANGLE:
        canvas.Pen->SetLineJoin(platform::LineJoinMiter);
        canvas.Brush->SetColor(Obj.BrushColor);
        canvas.Brush->SetStyle(Obj.BrushStyle);
        // AnglePoints are handed over unmapped, together with UseView and Scale, unlike P1 and P2
        // of the other kinds.
        DrawAngle(canvas, Obj.AnglePoints, vectdraw::ObjectFont(Obj, 1.0), 1 / zy, UseView, Scale, Obj.PenColor,
                  Obj.PenWidth, Obj.DrawnRect);
        break;
      case ievkMEMO: vectdraw::DrawMemoObject(C); break;
      case ievkUSER:
        canvas.Brush->SetColor(Obj.BrushColor);
        canvas.Brush->SetStyle(Obj.BrushStyle);
        if (Obj.UserObject) {
          TUserObjectCall call(*this);
          ++FDrawUserCalls;
          // On the work bitmap a user object's canvas drawing is held to its box and margin,
          // what is composed of it (rows it writes through ScanLine pass any clip: the whole
          // alpha channel is cleared after it).
          std::optional<vectdraw::TClipScope> clip;
          // The corners are sorted since an object may be stored with X2 left of X1. The early
          // return below also ends this clip, which is why TClipScope checks that the bitmap still
          // exists.
          if (AlphaBitmap)
            clip.emplace(Target, TRect{vectdraw::Add(std::min(P1.X, P2.X), -penWidth),
                                       vectdraw::Add(std::min(P1.Y, P2.Y), -penWidth),
                                       vectdraw::Add(std::max(P1.X, P2.X), penWidth),
                                       vectdraw::Add(std::max(P1.Y, P2.Y), penWidth)});
          Obj.UserObject->Draw(Target, P1.X, P1.Y, P2.X, P2.Y, DrawingAlpha, zx, zy);
          if (!RecordHeld(watch) || !LoopTargetHeld()) return false;
        }
        break;
      default: break;
    }
    if (Obj.Kind >= ievkLINE && Obj.Kind <= ievkUSER) ++DrawnCount;
  }
  if (OnAfterDrawObject.Assigned()) {
    ++FDrawUserCalls;
    OnAfterDrawObject(this, Handle, Target, destRect, DrawingAlpha, handled);
    if (!RecordHeld(watch) || !LoopTargetHeld()) return false;
  }
  // The box is added once more, as the ruler replaces DrawnRect and the handlers may have changed
  // it.
  C.Extend(P1);
  C.Extend(P2);
  return true;
}

void TVoradIrVect::PolylineScale(const TIEVObjectRec& Obj, double& fx, double& fy) const {
  // Differences of caller values, in 64 bits.
  const int64_t bw = int64_t(Obj.PolyBaseX2) - Obj.PolyBaseX1, bh = int64_t(Obj.PolyBaseY2) - Obj.PolyBaseY1;
  // A base box without width or height gives factor 1 in that direction, which avoids a division
  // by zero for straight vertical or horizontal polylines.
  fx = bw != 0 ? double(int64_t(Obj.X2) - Obj.X1) / double(bw) : 1.0;
  fy = bh != 0 ? double(int64_t(Obj.Y2) - Obj.Y1) / double(bh) : 1.0;
}

// Fits both boxes of the polyline to its points without moving them. With base X 0 to 100, object
// X 0 to 200 and points from 20 to 80, the boxes become 20 to 80 and 40 to 160: the factor stays
// 2, and point 50 lands on 100 before and after.
void TVoradIrVect::NormalizePolyline(TIEVObjectRec& Obj) {
  if (Obj.PolyPoints.empty()) return;
  double fx, fy;
  PolylineScale(Obj, fx, fy);
  int32_t x1 = 1000000, y1 = 1000000, x2 = -1000000, y2 = -1000000;
  int32_t bx1 = 1000000, by1 = 1000000, bx2 = -1000000, by2 = -1000000;
  for (const TPoint& p : Obj.PolyPoints) {
    const int32_t x = vectdraw::Add(platform::RoundSat32((double(p.X) - Obj.PolyBaseX1) * fx), Obj.X1);
    const int32_t y = vectdraw::Add(platform::RoundSat32((double(p.Y) - Obj.PolyBaseY1) * fy), Obj.Y1);
    x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    bx1 = std::min(bx1, p.X), by1 = std::min(by1, p.Y), bx2 = std::max(bx2, p.X), by2 = std::max(by2, p.Y);
  }
  // The boxes are replaced only after the loop, since each point is still mapped with the old
  // ones.
  Obj.X1 = x1, Obj.Y1 = y1, Obj.X2 = x2, Obj.Y2 = y2;
  Obj.PolyBaseX1 = bx1, Obj.PolyBaseY1 = by1, Obj.PolyBaseX2 = bx2, Obj.PolyBaseY2 = by2;
}

void TVoradIrVect::SetObjAntialias(bool Value) {
  // An unchanged value costs no repaint.
  if (Value == ObjAntialias) return;
  ObjAntialias = Value;
  Update();
}

void TVoradIrVect::SetZoomObjectsWidth(bool Value) {
  ZoomObjectsWidth = Value;
  Update();
}

void TVoradIrVect::SetBitmapResampleFilter(TResampleFilter Value) {
  BitmapResampleFilter = Value;
  Update();
}

}  // namespace imaging
