/*
 * Draws lines and paths with a device context's pen, either pixel by pixel or as a filled region.
 * The line calls gather points and hand them to StrokePath, which picks the route by pen width.
 * Wide pens become one region of row spans from WidePath. Thin pens walk each segment through
 * LinePixels, with StepRange cutting away distant steps and one TDashState carried along the whole
 * path. LineDDA shares that pixel walk but needs no device context.
 */
#include "platform/graphics/lines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/graphics/raster.h"

namespace platform {

namespace {

// Runs alternates on and off lengths, starting with on. Count is even in each table entry, so
// "even run is on" still holds when the pattern wraps.
struct TDash {
  int32_t Count;
  int32_t Runs[6];
};
// Indexed by style minus PS_DASH, so the rows must stay in the order of the style constants.
constexpr TDash kDashes[4] = {
    {2, {18, 6}},                // PS_DASH
    {2, {3, 3}},                 // PS_DOT
    {4, {9, 6, 3, 6}},           // PS_DASHDOT
    {6, {9, 3, 3, 3, 3, 3}},     // PS_DASHDOTDOT
};

// The minor coordinate of step I of a line of Major steps that moves Minor: a line across the
// whole 32-bit range makes the product pass 64 bits.
int64_t MinorStep(int64_t I, int64_t Minor, int64_t Major) {
  const __int128 a = __int128(2) * I * Minor + Major, b = __int128(2) * Major;
  return int64_t(a >= 0 ? a / b : -((-a + b - 1) / b));
}

// Steps i0..i1 of the line (all of them by default).
template <class Fn>
void LinePixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Fn&& Visit, int64_t i0 = 0, int64_t i1 = INT64_MAX) {
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  if (adx >= ady) {
    // Stopping below the major extent leaves the end point out; a zero-length line therefore
    // visits nothing and never reaches the division by Major.
    for (int64_t i = i0; i < std::min(adx, i1); ++i) {
      const int64_t m = MinorStep(i, ady, adx);
      Visit(static_cast<int32_t>(x0 + sx * i), static_cast<int32_t>(y0 + sy * m));
    }
  } else {
    for (int64_t i = i0; i < std::min(ady, i1); ++i) {
      const int64_t m = MinorStep(i, adx, ady);
      Visit(static_cast<int32_t>(x0 + sx * m), static_cast<int32_t>(y0 + sy * i));
    }
  }
}

// The steps of a line that can land inside Limit: a generous superset, so that lines far
// off the surface cost nothing while the pixels on it stay exactly the same.
void StepRange(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TRect& L, int64_t& i0, int64_t& i1) {
  const double dx = double(x1) - x0, dy = double(y1) - y0;
  const int64_t steps = static_cast<int64_t>(std::max(std::fabs(dx), std::fabs(dy)));
  i0 = 0;
  i1 = steps;
  if (steps == 0) return;
  double t0 = 0, t1 = 1;
  // Narrows [t0, t1], the fraction of the line inside one axis's bounds. A line parallel to that
  // axis's bounds and outside them sets an empty interval, which the second call can only shrink
  // further.
  auto clip = [&](double p0, double d, double lo, double hi) {
    if (d == 0) {
      if (p0 < lo || p0 > hi) { t0 = 1; t1 = 0; }
      return;
    }
    double a = (lo - p0) / d, b = (hi - p0) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  };
  clip(x0, dx, double(L.Left) - 2, double(L.Right) + 2);
  clip(y0, dy, double(L.Top) - 2, double(L.Bottom) + 2);
  if (t0 > t1) {
    i0 = i1 = 0;
    return;
  }
  // The two extra steps at each end, on top of the two-pixel border above, absorb rounding of the
  // minor coordinate and of the doubles.
  i0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(t0 * steps)) - 2);
  i1 = std::min<int64_t>(steps, static_cast<int64_t>(std::ceil(t1 * steps)) + 2);
}

// Dash state running along a path.
struct TDashState {
  const TDash* Dash = nullptr;
  int32_t Run = 0;
  // Pixels remaining in the current run; 0 makes the following Next move to the next run first.
  int32_t Left = 0;
  // True when the next pixel is "on"; advances one pixel.
  bool Next() {
    if (!Dash) return true;
    if (Left == 0) {
      Run = (Run + 1) % Dash->Count;
      Left = Dash->Runs[Run];
    }
    --Left;
    return (Run % 2) == 0;
  }
  // Moves on by N pixels.
  void Skip(int64_t N) {
    if (!Dash || N <= 0) return;
    int32_t period = 0;
    for (int32_t k = 0; k < Dash->Count; ++k) period += Dash->Runs[k];
    // A whole period leaves the sequence unchanged, so only the remainder is walked: for PS_DASH
    // the period is 24, and skipping 50 pixels takes 2 calls.
    for (int64_t k = N % period; k > 0; --k) Next();
  }
};

// Interval of x (continuous) on the horizontal line Y where a x + b lies in [lo, hi].
bool SolveLinear(double a, double b, double lo, double hi, double& xa, double& xb) {
  // With no slope the value is b everywhere, so either the whole row qualifies or none of it does.
  if (std::fabs(a) < 1e-12) {
    if (b < lo - 1e-9 || b > hi + 1e-9) return false;
    xa = -1e18;
    xb = 1e18;
    return true;
  }
  double u = (lo - b) / a, v = (hi - b) / a;
  if (u > v) std::swap(u, v);
  xa = u;
  xb = v;
  return true;
}

}  // namespace

namespace pen {

TRect DrawLimit(const TDeviceContext& DC, int32_t Margin) {
  const TDIBSurface* s = DC.Surface();
  const int32_t w = s ? s->Width() : 0, h = s ? s->Height() : 0;
  return TRect{-Margin, -Margin, w + Margin, h + Margin};
}

TRegion WidePath(const TPoint* P, int32_t Count, bool Closed, int32_t W, const TRect& Limit) {
  TRegion out;
  if (Count <= 0) return out;
  const double r = W / 2.0;
  // Even widths sample at pixel centres. A vertical line at x = 10 with width 2 spans 9 to 11 and
  // covers pixels 9 and 10; width 3 spans 8.5 to 11.5 and covers 9, 10 and 11.
  const double o = (W % 2 == 0) ? 0.5 : 0.0;
  std::vector<std::pair<TPoint, TPoint>> segs;
  for (int32_t i = 0; i + 1 < Count; ++i) segs.emplace_back(P[i], P[i + 1]);
  if (Closed && Count > 2) segs.emplace_back(P[Count - 1], P[0]);
  // A single point becomes a zero-length segment, which yields just the round cap: a dot.
  if (segs.empty()) segs.emplace_back(P[0], P[0]);
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (int32_t i = 0; i < Count; ++i) {
    top = std::min(top, P[i].Y);
    bottom = std::max(bottom, P[i].Y);
  }
  const int32_t pad = W / 2 + 2;
  const int32_t yFirst = static_cast<int32_t>(std::max<int64_t>(int64_t(top) - pad, Limit.Top));
  const int32_t yLast = static_cast<int32_t>(std::min<int64_t>(int64_t(bottom) + pad, int64_t(Limit.Bottom) - 1));
  std::vector<std::vector<int32_t>> rows;
  for (int32_t y = yFirst; y <= yLast; ++y) {
    const double py = y + o;
    std::vector<std::pair<int32_t, int32_t>> iv;
    for (const auto& s : segs) {
      const double ax = s.first.X, ay = s.first.Y, bx = s.second.X, by = s.second.Y;
      // A segment with its two caps is convex, so its share of a row is one interval, and the
      // extremes of caps and body are enough.
      double lo = 1e18, hi = -1e18;
      for (const double* c : {&ax, &bx}) {
        const double cx = *c, cy = (c == &ax) ? ay : by;
        const double d = py - cy;
        if (std::fabs(d) <= r + 1e-9) {
          // Half the cap's chord at distance d from its centre: r = 5 and d = 3 give 4. The max
          // guards the root against the tolerance in the test above.
          const double h = std::sqrt(std::max(0.0, r * r - d * d));
          lo = std::min(lo, cx - h);
          hi = std::max(hi, cx + h);
        }
      }
      const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
      if (l2 > 0) {
        const double l = std::sqrt(l2);
        double t0, t1, p0, p1;
        // t(x) = ((x - ax) dx + (py - ay) dy) / l2 in [0, 1]; perp(x) = ((x - ax) dy - (py - ay) dx) / l in [-r, r].
        if (SolveLinear(dx / l2, (-ax * dx + (py - ay) * dy) / l2, 0.0, 1.0, t0, t1) &&
            SolveLinear(dy / l, (-ax * dy - (py - ay) * dx) / l, -r, r, p0, p1)) {
          const double a = std::max(t0, p0), b = std::min(t1, p1);
          if (a <= b + 1e-9) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
          }
        }
      }
      if (lo > hi) continue;
      // Pixels whose sample x + o lies in [lo, hi].
      const int32_t xa = static_cast<int32_t>(std::clamp(std::ceil(lo - o - 1e-9), double(Limit.Left), double(Limit.Right)));
      const int32_t xb = static_cast<int32_t>(std::clamp(std::floor(hi - o + 1e-9), double(Limit.Left) - 1, double(Limit.Right) - 1));
      if (xa <= xb) iv.emplace_back(xa, xb + 1);
    }
    std::sort(iv.begin(), iv.end());
    std::vector<int32_t> spans;
    // Sorted input allows one pass: spans is a flat list of start, end pairs, so back() is the
    // last end. [3, 5) and [5, 8) join into [3, 8).
    for (auto& p : iv) {
      if (!spans.empty() && p.first <= spans.back()) spans.back() = std::max(spans.back(), p.second);
      else { spans.push_back(p.first); spans.push_back(p.second); }
    }
    // Empty rows are stored too, keeping entry k at row yFirst + k.
    rows.push_back(std::move(spans));
  }
  out.SetRows(yFirst, rows);
  return out;
}

void StrokePath(TDeviceContext& DC, const TPoint* P, int32_t Count, bool Closed) {
  const TPenObject* pen = DC.Pen();
  if (!pen || !DC.Surface() || Count < 1) return;
  const uint32_t style = pen->DashStyle();
  if (style == PS_NULL) return;
  raster::TPaint on = raster::PenPaint(DC, pen->Color);
  // Wide pens ignore the dash style and the background mode.
  if (pen->Width > 1) {
    raster::FillRegion(DC, WidePath(P, Count, Closed, pen->Width, DrawLimit(DC, 2)), on);
    return;
  }
  raster::TPaint off = raster::PenPaint(DC, DC.BkColor);
  TDashState dash;
  if (style >= PS_DASH && style <= PS_DASHDOTDOT) {
    dash.Dash = &kDashes[style - PS_DASH];
    dash.Run = 0;
    dash.Left = dash.Dash->Runs[0];
  }
  const bool opaque = DC.BkMode == OPAQUE;
  auto visit = [&](int32_t x, int32_t y) {
    if (dash.Next()) raster::FillSpan(DC, y, x, x + 1, on);
    else if (opaque) raster::FillSpan(DC, y, x, x + 1, off);
  };
  const TRect limit = DrawLimit(DC, 0);
  auto segment = [&](const TPoint& a, const TPoint& b) {
    int64_t i0, i1;
    StepRange(a.X, a.Y, b.X, b.Y, limit, i0, i1);
    const int64_t steps = std::max(std::llabs(int64_t(b.X) - a.X), std::llabs(int64_t(b.Y) - a.Y));
    // Steps that aren't drawn still advance the dash, so the visible pattern is the same as if the
    // whole segment had been walked. A segment that misses the surface has i0 = i1 = 0 and is
    // skipped entirely.
    dash.Skip(i0);
    LinePixels(a.X, a.Y, b.X, b.Y, visit, i0, i1);
    dash.Skip(steps - std::max(i0, i1));
  };
  // Each segment omits its end point and the next one starts on it, so a joint is visited once.
  for (int32_t i = 0; i + 1 < Count; ++i) segment(P[i], P[i + 1]);
  if (Closed && Count > 1) segment(P[Count - 1], P[0]);
}

}  // namespace pen

bool MoveToEx(HDC DC, int32_t x, int32_t y, TPoint* Old) {
  if (!DC) return false;
  if (Old) *Old = DC->Pos;
  DC->Pos = TPoint{x, y};
  return true;
}

bool GetCurrentPositionEx(HDC DC, TPoint* P) {
  if (!DC || !P) return false;
  *P = DC->Pos;
  return true;
}

bool LineTo(HDC DC, int32_t x, int32_t y) {
  if (!DC) return false;
  const TPoint pts[2] = {DC->Pos, TPoint{x, y}};
  pen::StrokePath(*DC, pts, 2, false);
  // The position moves even when the pen draws nothing.
  DC->Pos = pts[1];
  return true;
}

bool Polyline(HDC DC, const TPoint* Points, int32_t Count) {
  if (!DC || !Points || Count < 2) return false;
  pen::StrokePath(*DC, Points, Count, false);
  return true;
}

bool PolylineTo(HDC DC, const TPoint* Points, int32_t Count) {
  if (!DC || !Points || Count < 1) return false;
  std::vector<TPoint> pts;
  pts.push_back(DC->Pos);
  pts.insert(pts.end(), Points, Points + Count);
  pen::StrokePath(*DC, pts.data(), static_cast<int32_t>(pts.size()), false);
  DC->Pos = Points[Count - 1];
  return true;
}

bool LineDDA(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TLineDDAProc& Fn) {
  if (!Fn) return false;
  // No surface bounds the walk, so the cost grows with the line's full length.
  LinePixels(x1, y1, x2, y2, [&](int32_t x, int32_t y) { Fn(x, y); });
  return true;
}

}  // namespace platform
