/*
 * Draws filled and outlined shapes on a device context. Curved shapes go through ConvexFigure,
 * which splits them into pixels for the pen and pixels for the brush; arcs, pies and chords then
 * cut that figure down. Rectangles and polygons follow their corner points with the stroking
 * functions instead. The fill is painted before the outline, and the entry points return false
 * when there is no context or surface.
 */
#include "platform/graphics/shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/lines.h"
#include "platform/graphics/raster.h"

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The outermost pixels of a convex region (those with a 4-neighbour outside it), and the rest.
void SplitRing(const TRegion& Shape, TRegion& Ring, TRegion& Inside) {
  const TRect box = Shape.Box();
  std::vector<std::vector<int32_t>> ring, inside;
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    const std::vector<int32_t>* s = Shape.RowSpans(y);
    std::vector<int32_t> rr, ii;
    if (s && s->size() >= 2) {
      // Only the outer ends of the row are looked at, which is why the shape must be convex, with
      // a single span in each row.
      const int32_t a = s->front(), b = s->back();
      const std::vector<int32_t>* up = Shape.RowSpans(y - 1);
      const std::vector<int32_t>* dn = Shape.RowSpans(y + 1);
      int32_t ia = a + 1, ib = b - 1;
      // A row with nothing above or below it lies on the border as a whole, so it all goes to the
      // ring.
      if (!up || !dn) ib = ia;
      else {
        // A pixel is inside only if the rows above and below cover it too. In a 4 x 4 ellipse with
        // rows {1, 3}, {0, 4}, {0, 4}, {1, 3}, row 1 gets ia = 1 and ib = 3, so its ring is {0, 1,
        // 3, 4} and its inside {1, 3}.
        ia = std::max({ia, up->front(), dn->front()});
        ib = std::min({ib, up->back(), dn->back()});
      }
      if (ia < ib) {
        rr = {a, ia, ib, b};
        ii = {ia, ib};
      } else {
        rr = {a, b};
      }
    }
    // Empty lists are stored as well, since SetRows takes the row number from the position in the
    // list.
    ring.push_back(std::move(rr));
    inside.push_back(std::move(ii));
  }
  Ring.SetRows(box.Top, ring);
  Inside.SetRows(box.Top, inside);
}

// ConvexFigure keeps the two regions apart, so a pixel is painted by the pen or by the brush, not
// by both.
struct TFigure {
  TRegion Outline;  // what the pen paints
  TRegion Fill;     // what the brush paints
};

bool PenDraws(const TDeviceContext& DC) { return DC.Pen() && DC.Pen()->DashStyle() != PS_NULL; }

// Pen ring and brush inside of a convex figure built by Make(l, t, r, b, shrink) where
// shrink reduces corner diameters along with the box.
template <class MakeFn>
TFigure ConvexFigure(const TDeviceContext& DC, TRect box, MakeFn MakeShape) {
  // Rows and columns beyond the surface (and a margin for the ring test) are never built.
  const TRect limit = pen::DrawLimit(DC, 4);
  // Binds the limit, so that the calls below differ only in box and corner change.
  const auto Make = [&](const TRect& r, int32_t shrink) { return MakeShape(r, shrink, limit); };
  TFigure f;
  box = NormalizeRect(box);
  // Without a visible pen the brush takes the whole shape, border included.
  if (!PenDraws(DC)) {
    f.Fill = Make(box, 0);
    return f;
  }
  const int32_t w = std::max(1, DC.Pen()->Width);
  if (w <= 1) {
    SplitRing(Make(box, 0), f.Outline, f.Fill);
    return f;
  }
  const bool inside = DC.Pen()->DashStyle() == PS_INSIDEFRAME;
  // The part of the pen width that lies outside the box; the rest, w - grow, lies inside. A pen of
  // 5 puts 2 outside and 3 inside, a pen of 4 puts 1 and 3, and PS_INSIDEFRAME puts all of it
  // inside.
  const int32_t grow = inside ? 0 : (w - 1) / 2;
  const TRect outer{box.Left - grow, box.Top - grow, box.Right + grow, box.Bottom + grow};
  const int32_t in = w - grow;
  const TRect inner{box.Left + in, box.Top + in, box.Right - in, box.Bottom - in};
  // The negative shrink widens the corner diameters along with the box, which keeps the ring even
  // around the corners.
  const TRegion o = Make(outer, -grow);
  // When the pen uses up the whole box there is no fill, and the outline becomes the full outer
  // shape.
  f.Fill = inner.IsEmpty() ? TRegion() : Make(inner, in);
  f.Outline = TRegion::Combine(o, f.Fill, RGN_DIFF);
  return f;
}

void Paint(TDeviceContext& DC, const TFigure& F) {
  raster::TPaint p;
  // p is used only if BrushPaint returns true.
  if (raster::BrushPaint(DC, DC.Brush(), p)) raster::FillRegion(DC, F.Fill, p);
  if (PenDraws(DC)) raster::FillRegion(DC, F.Outline, raster::PenPaint(DC, DC.Pen()->Color));
}



// Angle of (x, y) around (cx, cy), counter-clockwise on screen, in [0, 2 pi).
double ScreenAngle(double x, double y, double cx, double cy) {
  // Screen y grows downwards, so it is negated to make angles run counter-clockwise; a point
  // straight above the centre gives pi / 2. atan2 returns negative values for the lower half,
  // which the next step lifts by a full turn.
  double a = std::atan2(-(y - cy), x - cx);
  if (a < 0) a += 2 * kPi;
  return a;
}

// Keeps the pixels whose centre angle lies from a0 counter-clockwise to a1.
TRegion AngleFilter(const TRegion& R, double cx, double cy, double a0, double a1) {
  // Equal angles mean the full turn, not an empty slice.
  if (a0 == a1) return R;
  // The added 4 pi keeps the argument of fmod positive. From a0 = 3 pi / 2 to a1 = pi / 2 the
  // difference is -pi, which becomes 3 pi and then a span of pi.
  const double span = std::fmod(a1 - a0 + 4 * kPi, 2 * kPi);
  const TRect box = R.Box();
  std::vector<std::vector<int32_t>> rows;
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    std::vector<int32_t> out;
    const std::vector<int32_t>* s = R.RowSpans(y);
    if (s)
      for (size_t i = 0; i + 1 < s->size(); i += 2)
        for (int32_t x = (*s)[i]; x < (*s)[i + 1]; ++x) {
          const double a = ScreenAngle(x + 0.5, y + 0.5, cx, cy);
          // Measured from a0 onwards, so a slice that passes angle 0 needs no special case.
          const double d = std::fmod(a - a0 + 4 * kPi, 2 * kPi);
          if (d <= span) {
            // Pixels are tested one at a time, and a neighbour extends the last span so that the
            // spans stay apart as TBand::X requires.
            if (!out.empty() && out.back() == x) out.back() = x + 1;
            else { out.push_back(x); out.push_back(x + 1); }
          }
        }
    rows.push_back(std::move(out));
  }
  TRegion f;
  f.SetRows(box.Top, rows);
  return f;
}

// Point where the ray from the centre through (px, py) meets the ellipse of the box.
TPoint RayPoint(const TRect& b, int32_t px, int32_t py) {
  const double cx = (double(b.Left) + b.Right) / 2.0, cy = (double(b.Top) + b.Bottom) / 2.0;
  const double a = (double(b.Right) - b.Left) / 2.0, e = (double(b.Bottom) - b.Top) / 2.0;
  double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
  // A point at the very centre has no direction; the ray then goes right, which avoids dividing by
  // zero.
  if (dx == 0 && dy == 0) dx = 1;
  // The factor that stretches the ray to the ellipse. The box must not be empty, or a or e would
  // be 0; ArcFigure returns early for that.
  const double t = 1.0 / std::sqrt((dx * dx) / (a * a) + (dy * dy) / (e * e));
  // The ellipse touches the right edge at b.Right, which is already outside the box. In a box from
  // 0 to 10 a ray to the right meets x = 10 and is held at 9.
  const double x = std::clamp(std::floor(cx + dx * t), double(b.Left), double(b.Right) - 1);
  const double y = std::clamp(std::floor(cy + dy * t), double(b.Top), double(b.Bottom) - 1);
  return TPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

enum class TArcKind { Arc, Pie, Chord };

bool ArcFigure(HDC DC, TArcKind Kind, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x3, int32_t y3, int32_t x4,
               int32_t y4) {
  if (!DC || !DC->Surface()) return false;
  const TRect box = NormalizeRect(TRect{l, t, r, b});
  if (box.IsEmpty()) return true;
  const double cx = (double(box.Left) + box.Right) / 2.0, cy = (double(box.Top) + box.Bottom) / 2.0;
  // The half pixel aims at the centre of the given pixel, matching how AngleFilter measures.
  const double a0 = ScreenAngle(x3 + 0.5, y3 + 0.5, cx, cy), a1 = ScreenAngle(x4 + 0.5, y4 + 0.5, cx, cy);
  TDeviceContext& dc = *DC;
  // The full ellipse is built first and cut afterwards. The shrink value is not needed, as an
  // ellipse takes its diameters from the box.
  TFigure f = ConvexFigure(dc, box, [](const TRect& r, int32_t, const TRect& limit) {
    return TRegion::FromEllipse(r.Left, r.Top, r.Right, r.Bottom, limit);
  });
  const TPoint p0 = RayPoint(box, x3, y3), p1 = RayPoint(box, x4, y4);
  if (Kind != TArcKind::Arc) {
    // Ring and inside are joined for the cut, and the ring is taken out again before the brush
    // paints.
    TRegion all = TRegion::Combine(f.Fill, f.Outline, RGN_OR);
    TRegion inside;
    if (Kind == TArcKind::Pie) {
      inside = AngleFilter(all, cx, cy, a0, a1);
    } else {
      // Chord: the side of the chord line that holds the arc.
      const TRect bb = all.Box();
      std::vector<std::vector<int32_t>> rows;
      const double ex = p1.X - p0.X, ey = p1.Y - p0.Y;
      // A point on the arc's side: the middle of the arc.
      const double mid = a0 + std::fmod(a1 - a0 + 4 * kPi, 2 * kPi) / 2.0;
      const double mx = cx + std::cos(mid), my = cy - std::sin(mid);
      const double side = ex * (my - p0.Y) - ey * (mx - p0.X);
      for (int32_t y = bb.Top; y < bb.Bottom; ++y) {
        std::vector<int32_t> out;
        const std::vector<int32_t>* s = all.RowSpans(y);
        if (s)
          for (size_t i = 0; i + 1 < s->size(); i += 2)
            for (int32_t x = (*s)[i]; x < (*s)[i + 1]; ++x) {
              const double c = ex * (y + 0.5 - p0.Y) - ey * (x + 0.5 - p0.X);
              // If both ray points fall on the same pixel there is no line to cut along, and all
              // pixels are kept.
              if ((c >= 0) == (side >= 0) || (ex == 0 && ey == 0)) {
                if (!out.empty() && out.back() == x) out.back() = x + 1;
                else { out.push_back(x); out.push_back(x + 1); }
              }
            }
        rows.push_back(std::move(out));
      }
      inside.SetRows(bb.Top, rows);
    }
    TRegion fill = TRegion::Combine(inside, f.Outline, RGN_DIFF);
    raster::TPaint p;
    if (raster::BrushPaint(dc, dc.Brush(), p)) raster::FillRegion(dc, fill, p);
  }
  // The pen comes after the brush because the straight sides of a pie or chord run over pixels the
  // fill may have covered.
  if (PenDraws(dc)) {
    raster::FillRegion(dc, AngleFilter(f.Outline, cx, cy, a0, a1), raster::PenPaint(dc, dc.Pen()->Color));
    if (Kind == TArcKind::Pie) {
      const TPoint c{static_cast<int32_t>(std::floor(cx)), static_cast<int32_t>(std::floor(cy))};
      // An open path from the end of the arc through the centre to its start; the curved side is
      // already painted by the ring.
      const TPoint path[3] = {p1, c, p0};
      pen::StrokePath(dc, path, 3, false);
    } else if (Kind == TArcKind::Chord) {
      const TPoint path[2] = {p1, p0};
      pen::StrokePath(dc, path, 2, false);
    }
  }
  return true;
}

}  // namespace

bool Rectangle(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b) {
  if (!DC || !DC->Surface()) return false;
  const TRect box = NormalizeRect(TRect{l, t, r, b});
  if (box.IsEmpty()) return true;
  TDeviceContext& dc = *DC;
  raster::TPaint brush;
  const bool hasBrush = raster::BrushPaint(dc, dc.Brush(), brush);
  if (!PenDraws(dc)) {
    if (hasBrush) raster::FillRegion(dc, TRegion(box), brush);
    return true;
  }
  const int32_t w = std::max(1, dc.Pen()->Width);
  if (w == 1) {
    // Leaves out the one-pixel border, which belongs to the pen.
    const TRect inner{box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1};
    if (hasBrush && !inner.IsEmpty()) raster::FillRegion(dc, TRegion(inner), brush);
    if (box.Width() == 1 || box.Height() == 1) {
      // A one-pixel-thin box is all outline, each pixel once.
      raster::FillRegion(dc, TRegion(box), raster::PenPaint(dc, dc.Pen()->Color));
      return true;
    }
    // Right and Bottom are exclusive, so the last column and row of the box are one less.
    const TPoint path[4] = {{box.Left, box.Top}, {box.Right - 1, box.Top}, {box.Right - 1, box.Bottom - 1},
                            {box.Left, box.Bottom - 1}};
    pen::StrokePath(dc, path, 4, true);
    return true;
  }
  // Wide pens: the path runs along the one-pixel outline, or inside the box for
  // PS_INSIDEFRAME so that the ring ends at the box edges.
  TRect path{box.Left, box.Top, box.Right - 1, box.Bottom - 1};
  if (dc.Pen()->DashStyle() == PS_INSIDEFRAME) {
    // For a box from 0 to 20 and w = 4 the path runs from 2 to 18: w / 2 is taken off the near
    // side and (w - 1) / 2 off the far side, besides the exclusive edge.
    path = TRect{box.Left + w / 2, box.Top + w / 2, box.Right - 1 - (w - 1) / 2, box.Bottom - 1 - (w - 1) / 2};
    // A pen wider than the box would make the sides cross; they collapse to a line instead.
    path.Right = std::max(path.Right, path.Left);
    path.Bottom = std::max(path.Bottom, path.Top);
  }
  const TPoint pts[4] = {{path.Left, path.Top}, {path.Right, path.Top}, {path.Right, path.Bottom}, {path.Left, path.Bottom}};
  const TRegion ring = pen::WidePath(pts, 4, true, w, pen::DrawLimit(dc, 2));
  if (hasBrush) {
    // The path names pixels that belong to it, hence the + 1 for an exclusive edge. Removing the
    // ring leaves the brush only what the pen does not cover.
    const TRegion inner = TRegion::Combine(TRegion(TRect{path.Left, path.Top, path.Right + 1, path.Bottom + 1}), ring, RGN_DIFF);
    raster::FillRegion(dc, inner, brush);
  }
  raster::FillRegion(dc, ring, raster::PenPaint(dc, dc.Pen()->Color));
  return true;
}

bool Ellipse(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b) {
  if (!DC || !DC->Surface()) return false;
  Paint(*DC, ConvexFigure(*DC, TRect{l, t, r, b}, [](const TRect& box, int32_t, const TRect& limit) {
          return TRegion::FromEllipse(box.Left, box.Top, box.Right, box.Bottom, limit);
        }));
  return true;
}

bool RoundRect(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h) {
  if (!DC || !DC->Surface()) return false;
  // Widened before negating, since the lowest int32_t has no positive counterpart.
  const int64_t ew = w < 0 ? -int64_t(w) : w, eh = h < 0 ? -int64_t(h) : h;
  // A corner loses shrink on both sides, so its diameter changes by twice that. With corners of 10
  // and a pen of 4 the outer shape gets 10 + 2 = 12 and the inner one 10 - 6 = 4; at 0 the inner
  // corners are square.
  Paint(*DC, ConvexFigure(*DC, TRect{l, t, r, b}, [ew, eh](const TRect& box, int32_t shrink, const TRect& limit) {
          return TRegion::FromRoundRect(box.Left, box.Top, box.Right, box.Bottom, std::max<int64_t>(0, int64_t(ew) - 2 * shrink),
                                        std::max<int64_t>(0, int64_t(eh) - 2 * shrink), limit);
        }));
  return true;
}

bool Arc(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  return ArcFigure(DC, TArcKind::Arc, l, t, r, b, x3, y3, x4, y4);
}
bool Pie(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  return ArcFigure(DC, TArcKind::Pie, l, t, r, b, x3, y3, x4, y4);
}
bool Chord(HDC DC, int32_t l, int32_t t, int32_t r, int32_t b, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  return ArcFigure(DC, TArcKind::Chord, l, t, r, b, x3, y3, x4, y4);
}

bool PolyPolygon(HDC DC, const TPoint* Points, const int32_t* Counts, int32_t Polygons) {
  if (!DC || !DC->Surface() || !Points || !Counts || Polygons <= 0) return false;
  // The counts are checked before any drawing, so a bad one leaves the surface untouched.
  for (int32_t k = 0; k < Polygons; ++k)
    if (Counts[k] < 0) return false;
  TDeviceContext& dc = *DC;
  raster::TPaint brush;
  // The polygons are filled as one shape, so PolyFillMode decides whether overlaps become holes;
  // filling them one by one would lose that.
  if (raster::BrushPaint(dc, dc.Brush(), brush))
    raster::FillRegion(dc, TRegion::FromPolyPolygon(Points, Counts, Polygons, dc.PolyFillMode, pen::DrawLimit(dc, 1)),
                       brush);
  const TPoint* p = Points;
  for (int32_t k = 0; k < Polygons; ++k) {
    // A single point has no side to stroke, but p still has to move past it.
    if (Counts[k] >= 2) pen::StrokePath(dc, p, Counts[k], true);
    p += Counts[k];
  }
  return true;
}

bool Polygon(HDC DC, const TPoint* Points, int32_t Count) {
  // Two points are enough for an outline; the fill comes out empty because both sides coincide.
  if (Count < 2) return false;
  return PolyPolygon(DC, Points, &Count, 1);
}

}  // namespace platform
