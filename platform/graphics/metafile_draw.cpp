// The player's drawing calls: lines, curves, figures, paths, text, bitmaps and regions.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/graphics/blit.h"
#include "platform/graphics/fill.h"
#include "platform/graphics/lines.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/metafile_state.h"
#include "platform/graphics/shapes.h"
#include "platform/graphics/text.h"
#include "platform/rtl/text_encoding.h"

namespace platform::metafile {

namespace {
constexpr double kPi = std::numbers::pi;

double Length(const TPointF& a, const TPointF& b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

// Segments for a curve about Length pixels long: enough that the chords stay within a
// tenth of a pixel of a circle of that size.
int32_t Segments(double Length, double Sweep = 1.0) {
  // An infinite or NaN length takes the finest division here, because a NaN would pass through the
  // clamp below and converting it to int32_t is undefined.
  if (!std::isfinite(Length)) return kMaxCurveSegments;
  // The count grows with the square root of the length: 50 pixels give sqrt(100) = 10 segments and
  // 200 pixels give sqrt(400) = 20. Sweep multiplies that root before it is rounded up.
  const double n = std::ceil(std::sqrt(std::max(0.0, Length) * 2) * Sweep);
  return int32_t(std::clamp(n, 2.0, double(kMaxCurveSegments)));
}
}  // namespace

// Gives the pen's width in device pixels. A cosmetic pen, or a width that is zero, negative or not
// finite, gives 0; any other is scaled, rounded and held at 1 or more, so that shrinking the
// picture doesn't lose its lines.
double TPlayer::PenWidth() const {
  const TMetaPen& p = FState.Pen;
  if (p.Cosmetic || p.Width <= 0 || !std::isfinite(p.Width)) return 0;
  const TXForm t = Transform();
  // The determinant is the area scale, so its root is one average factor for both directions: a
  // stretch of 4 across and 1 down gives sqrt(4) = 2, and a pen of width 3 becomes 6 pixels.
  const double scale = std::sqrt(std::fabs(t.M11 * t.M22 - t.M12 * t.M21));
  // A pen wider than the surface covers no more than a surface-wide one.
  const TDIBSurface* s = FDC.Surface();
  // An 800 by 600 surface gives 2 * 800 + 4 = 1604. The limit also keeps the result small enough
  // for the conversion to int32_t in Realize.
  const double cap = s ? 2.0 * std::max(s->Width(), s->Height()) + 4 : 4;
  return std::clamp(std::nearbyint(p.Width * scale), 1.0, cap);
}

// Makes device objects from the pen and brush in FState and selects them into FDC, or the null
// object for whichever one the caller leaves out. Callers follow their output with Unrealize,
// which puts the DC's earlier objects back.
void TPlayer::Realize(bool Pen, bool Brush) {
  // Ends a realization still in force. Without this, the Select calls below would return the
  // player's own objects as the old ones, and the DC's real earlier ones would be lost.
  Unrealize();
  const TMetaPen& p = FState.Pen;
  if (Pen && (p.Style & PS_STYLE_MASK) != PS_NULL) {
    FDevPen = std::make_unique<TPenObject>(p.Style & (PS_STYLE_MASK | PS_GEOMETRIC), int32_t(PenWidth()), p.Color);
    FOldPen = FDC.Select(FDevPen.get());
  } else {
    FOldPen = FDC.Select(GetStockObject(NULL_PEN));
  }
  const TMetaBrush& b = FState.Brush;
  if (Brush && b.Style != BS_NULL) {
    // A brush that is neither null nor hatched is realized as a solid one of its colour.
    FDevBrush = std::make_unique<TBrushObject>(b.Style == BS_HATCHED ? BS_HATCHED : BS_SOLID, b.Color, b.Hatch);
    FOldBrush = FDC.Select(FDevBrush.get());
  } else {
    FOldBrush = FDC.Select(GetStockObject(NULL_BRUSH));
  }
  // The modes are copied afresh on each call because the DC holds its own set; Unrealize doesn't
  // put them back.
  FDC.Rop2 = FState.Rop2;
  FDC.BkMode = FState.BkMode;
  FDC.BkColor = FState.BkColor;
  FDC.TextColor = FState.TextColor;
  FDC.PolyFillMode = FState.PolyFillMode;
  FDC.StretchMode = FState.StretchMode;
  FDC.BrushOrg = FState.BrushOrg;
}

// The old objects must go back into the DC before the device objects are destroyed, or FDC would
// still point at freed ones. A null old pointer means nothing was selected in that slot, so a
// repeated call does nothing.
void TPlayer::Unrealize() {
  if (FOldPen) FDC.Select(FOldPen);
  if (FOldBrush) FDC.Select(FOldBrush);
  if (FOldFont) FDC.Select(FOldFont);
  FOldPen = FOldBrush = FOldFont = nullptr;
  FDevPen.reset();
  FDevBrush.reset();
  FDevFont.reset();
}

// --- paths -----------------------------------------------------------------------------

void TPlayer::PathAdd(std::vector<TPointF> Device, bool Closed, bool StartNew) {
  // A batch that would pass kMaxPathPoints is dropped whole rather than cut short, and the figures
  // already gathered stay as they are.
  if (FPathPoints + Device.size() > kMaxPathPoints) return;
  FPathPoints += Device.size();
  // A new figure begins on request, when the path is empty, or when the last figure is closed;
  // otherwise the points lengthen the last figure and Closed replaces its flag.
  if (StartNew || FPath.empty() || FPath.back().Closed) {
    if (!StartNew && !Device.empty()) Device.insert(Device.begin(), ToDevice(FState.Pos));
    FPath.push_back(TFigure{std::move(Device), Closed});
  } else {
    auto& pts = FPath.back().Points;
    pts.insert(pts.end(), Device.begin(), Device.end());
    FPath.back().Closed = Closed;
  }
}

// Starting a path discards one that was finished but not yet drawn.
void TPlayer::BeginPath() {
  FPath.clear();
  FPathPoints = 0;
  FPathOpen = true;
  FPathDone = FPathWidened = false;
}

void TPlayer::EndPath() {
  // Without a matching BeginPath there is nothing to finish, and FPathDone must stay unset so that
  // the fill and stroke calls ignore the path.
  if (!FPathOpen) return;
  FPathOpen = false;
  FPathDone = true;
}

void TPlayer::AbortPath() {
  FPath.clear();
  FPathPoints = 0;
  FPathOpen = FPathDone = FPathWidened = false;
}

void TPlayer::CloseFigure() {
  if (FPathOpen && !FPath.empty()) FPath.back().Closed = true;
}

// Builds a region from the gathered figures without using them up. Whether a figure is closed
// isn't looked at, figures of fewer than two points are skipped, and if none are left the region
// is empty.
std::unique_ptr<TRegion> TPlayer::PathRegion() const {
  std::vector<TPoint> pts;
  std::vector<int32_t> counts;
  for (const TFigure& f : FPath) {
    if (f.Points.size() < 2) continue;
    for (const TPointF& p : f.Points) pts.push_back(Round(p));
    counts.push_back(int32_t(f.Points.size()));
  }
  if (counts.empty()) return std::make_unique<TRegion>();
  return std::make_unique<TRegion>(TRegion::FromPolyPolygon(pts.data(), counts.data(), int32_t(counts.size()),
                                                            FState.PolyFillMode, pen::DrawLimit(FDC, 2)));
}

// Uses up the finished path: whichever branch runs, it ends in AbortPath state, so a second call
// draws nothing. The figures are filled together in one PolyPolygon call, so that overlaps and
// holes follow the fill mode.
void TPlayer::FillPath() {
  if (!FPathDone) return;
  if (FPathWidened) {
    // The widened path is the pen's area: painted with the brush's colour.
    const TMetaPen pen = FState.Pen;
    // StrokePath reads its pen from FState, so the brush's colour is lent to a solid pen of the
    // same width and the real pen is put back afterwards. A null brush skips the stroke but still
    // uses up the path.
    FState.Pen = TMetaPen{PS_SOLID, pen.Width, FState.Brush.Color, pen.Cosmetic};
    if (FState.Brush.Style != BS_NULL) {
      FPathWidened = false;
      StrokePath();
    }
    FState.Pen = pen;
    AbortPath();
    return;
  }
  std::vector<std::vector<TPointF>> polys;
  for (const TFigure& f : FPath) polys.push_back(f.Points);
  AbortPath();
  // Asking for no pen selects the null pen, which keeps an outline from being drawn around the
  // fill.
  Realize(false, true);
  std::vector<TPoint> pts;
  std::vector<int32_t> counts;
  for (const auto& p : polys) {
    if (p.size() < 2) continue;
    for (const TPointF& q : p) pts.push_back(Round(q));
    counts.push_back(int32_t(p.size()));
  }
  if (!counts.empty()) platform::PolyPolygon(&FDC, pts.data(), counts.data(), int32_t(counts.size()));
  Unrealize();
}

void TPlayer::StrokePath() {
  if (!FPathDone) return;
  // The figures are moved out first because AbortPath clears FPath; the path is thereby used up
  // even if nothing in it can be drawn.
  std::vector<TFigure> figures = std::move(FPath);
  AbortPath();
  Realize(true, false);
  for (const TFigure& f : figures) {
    std::vector<TPoint> p = RoundAll(f.Points);

    if (p.empty()) continue;
    // A closed figure is stroked as a loop, with a join where its ends meet, while an open one
    // keeps two separate ends.
    if (f.Closed)
      pen::StrokePath(FDC, p.data(), int32_t(p.size()), true);
    else
      platform::Polyline(&FDC, p.data(), int32_t(p.size()));
  }
  Unrealize();
}

// FillPath uses up the path, so the figures are copied beforehand and put back with FPathDone set
// for StrokePath to accept them. Filling comes first so that the outline lies on top of the fill.
void TPlayer::StrokeAndFillPath() {
  if (!FPathDone) return;
  std::vector<TFigure> figures = FPath;
  FillPath();
  FPath = std::move(figures);
  FPathDone = true;
  StrokePath();
}

// --- lines and curves ------------------------------------------------------------------

void TPlayer::DrawOpen(const std::vector<TPointF>& Device) {
  if (Device.empty()) return;
  // While a path is being gathered nothing is painted; the points become a new open figure of
  // their own.
  if (InPath()) {
    PathAdd(Device, false, true);
    return;
  }
  const std::vector<TPoint> p = RoundAll(Device);
  Realize(true, false);
  platform::Polyline(&FDC, p.data(), int32_t(p.size()));
  Unrealize();
}

// Takes polygons in device coordinates and either records each as a closed figure or paints them
// together with pen and brush. Empty ones are left out in both cases.
void TPlayer::DrawClosed(const std::vector<std::vector<TPointF>>& Device) {
  if (InPath()) {
    for (const auto& d : Device)
      if (!d.empty()) PathAdd(d, true, true);
    return;
  }
  std::vector<TPoint> pts;
  std::vector<int32_t> counts;
  for (const auto& d : Device) {
    if (d.empty()) continue;
    for (const TPointF& q : d) pts.push_back(Round(q));
    counts.push_back(int32_t(d.size()));
  }
  if (counts.empty()) return;
  Realize(true, true);
  // Several polygons go out in one call so that the fill mode applies across them; drawn one by
  // one, an inner polygon would be filled over instead of leaving a hole.
  if (counts.size() == 1)
    platform::Polygon(&FDC, pts.data(), counts[0]);
  else
    platform::PolyPolygon(&FDC, pts.data(), counts.data(), int32_t(counts.size()));
  Unrealize();
}

void TPlayer::MoveTo(const TPointF& P) {
  FState.Pos = P;
  // In a path, each move starts a figure of one point for later calls to lengthen. If nothing
  // follows, FillPath and PathRegion pass over it, since they need two points.
  if (InPath()) PathAdd({ToDevice(P)}, false, true);
}

void TPlayer::LineTo(const TPointF& P) {
  // The old position is kept because the next statement replaces it, and the line painted below
  // starts there.
  const TPointF from = FState.Pos;
  FState.Pos = P;
  if (InPath()) {
    PathAdd({ToDevice(P)}, false, false);
    return;
  }
  const TPoint a = Round(ToDevice(from)), b = Round(ToDevice(P));
  Realize(true, false);
  platform::MoveToEx(&FDC, a.X, a.Y, nullptr);
  platform::LineTo(&FDC, b.X, b.Y);
  Unrealize();
}

void TPlayer::Polyline(const std::vector<TPointF>& P) {
  std::vector<TPointF> d;
  for (const TPointF& p : P) d.push_back(ToDevice(p));
  DrawOpen(d);
}

void TPlayer::PolylineTo(const std::vector<TPointF>& P) {
  if (P.empty()) return;
  std::vector<TPointF> d;
  // Outside a path the run must begin with the current position. Inside one only the new points
  // are handed on, because an open figure already ends where they continue.
  if (!InPath()) d.push_back(ToDevice(FState.Pos));
  for (const TPointF& p : P) d.push_back(ToDevice(p));
  FState.Pos = P.back();
  if (InPath()) {
    PathAdd(d, false, false);
    return;
  }
  DrawOpen(d);
}

// Appends points of one cubic curve to Out, leaving out P0, which the callers have already stored.
// The points are taken by value: callers pass d.back() while Out is that same d, and a reference
// would dangle once push_back reallocates.
void TPlayer::Flatten(TPointF P0, TPointF P1, TPointF P2, TPointF P3, std::vector<TPointF>& Out) const {
  // The control polygon is at least as long as the curve, so its length gives enough segments:
  // three sides adding up to 200 pixels give 20.
  const int32_t n = Segments(Length(P0, P1) + Length(P1, P2) + Length(P2, P3));
  for (int32_t i = 1; i <= n; ++i) {
    // The four weights add up to 1 for every t. At i = n they are 0, 0, 0 and 1, so the last point
    // is exactly P3 and the next curve joins without a gap.
    const double t = double(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    Out.push_back({a * P0.X + b * P1.X + c * P2.X + e * P3.X, a * P0.Y + b * P1.Y + c * P2.Y + e * P3.Y});
  }
}

void TPlayer::PolyBezier(const std::vector<TPointF>& P) {
  if (P.size() < 4) return;
  std::vector<TPointF> d{ToDevice(P[0])};
  // One start point is followed by three points per curve, each curve starting where the last
  // ended. Seven points give two curves (i = 1 and 4); an eighth would be ignored.
  for (size_t i = 1; i + 2 < P.size(); i += 3) Flatten(d.back(), ToDevice(P[i]), ToDevice(P[i + 1]), ToDevice(P[i + 2]), d);
  DrawOpen(d);
}

void TPlayer::PolyBezierTo(const std::vector<TPointF>& P) {
  if (P.size() < 3) return;
  std::vector<TPointF> d{ToDevice(FState.Pos)};
  size_t i = 0;
  for (; i + 2 < P.size(); i += 3) Flatten(d.back(), ToDevice(P[i]), ToDevice(P[i + 1]), ToDevice(P[i + 2]), d);
  // After the loop i is just past the last whole curve, so this is its end point: with seven
  // points i stops at 6 and the position becomes P[5]. The size check above makes i at least 3.
  FState.Pos = P[i - 1];
  if (InPath()) {
    // The leading current position served as the first curve's start; in a path it is dropped so
    // that it isn't added twice to the open figure.
    d.erase(d.begin());
    PathAdd(d, false, false);
    return;
  }
  DrawOpen(d);
}

// Splits the typed points into separate polylines and draws them only after the whole list has
// been read. A run that holds nothing but its start point is discarded.
void TPlayer::PolyDraw(const std::vector<TPointF>& P, const std::vector<uint8_t>& Types) {
  enum : uint8_t { PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6 };
  std::vector<std::vector<TPointF>> runs;  // device polylines; a closed one repeats its start
  std::vector<TPointF> cur{ToDevice(FState.Pos)};
  TPointF start = cur[0];
  auto flush = [&] {
    if (cur.size() > 1) runs.push_back(cur);
  };
  for (size_t i = 0; i < P.size() && i < Types.size(); ++i) {
    const uint8_t t = Types[i] & ~PT_CLOSEFIGURE;
    const TPointF d = ToDevice(P[i]);
    if (t == PT_MOVETO) {
      flush();
      cur = {d};
      start = d;
    } else if (t == PT_LINETO) {
      cur.push_back(d);
    } else if (t == PT_BEZIERTO && i + 2 < P.size()) {
      // A curve takes three points; the index moves on by two so that the position and the close
      // flag below are read from the curve's end point.
      Flatten(cur.back(), d, ToDevice(P[i + 1]), ToDevice(P[i + 2]), cur);
      i += 2;
    } else {
      // An unknown type, or a curve without its three points, ends the reading; the runs gathered
      // up to there are still drawn.
      break;
    }
    FState.Pos = P[i];
    if (Types[i] & PT_CLOSEFIGURE) {
      cur.push_back(start);
      flush();
      cur = {start};
    }
  }
  flush();
  for (auto& r : runs) DrawOpen(r);
}

void TPlayer::Polygon(const std::vector<TPointF>& P) {
  if (P.size() < 2) return;
  std::vector<TPointF> d;
  for (const TPointF& p : P) d.push_back(ToDevice(p));
  DrawClosed({d});
}

void TPlayer::PolyPolygon(const std::vector<std::vector<TPointF>>& Polys) {
  std::vector<std::vector<TPointF>> d;
  for (const auto& poly : Polys) {
    if (poly.size() < 2) continue;
    d.emplace_back();
    for (const TPointF& p : poly) d.back().push_back(ToDevice(p));
  }
  DrawClosed(d);
}

void TPlayer::PolyPolyline(const std::vector<std::vector<TPointF>>& Lines) {
  for (const auto& l : Lines) Polyline(l);
}

// --- figures ---------------------------------------------------------------------------

std::vector<TPointF> TPlayer::EllipsePoints(double l, double t, double r, double b) const {
  const TXForm x = Transform();
  const TPointF c{(l + r) / 2, (t + b) / 2};
  const double rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
  // The perimeter is estimated as a circle of the longer transformed half-axis, so a narrow
  // ellipse gets more points than it needs, not fewer.
  const double perimeter = 2 * kPi * std::max(Length(x.Apply(c), x.Apply({c.X + rx, c.Y})),
                                               Length(x.Apply(c), x.Apply({c.X, c.Y + ry})));
  // A device radius of 100 gives a quarter of about 157 pixels, 18 segments and so 72 points. A
  // multiple of four puts points exactly at the ends of both axes.
  const int32_t n = std::max(8, Segments(perimeter / 4) * 4);
  std::vector<TPointF> out;
  for (int32_t i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n;
    out.push_back(x.Apply({c.X + rx * std::cos(a), c.Y + ry * std::sin(a)}));
  }
  return out;
}

void TPlayer::Rectangle(double l, double t, double r, double b) {
  const TXForm x = Transform();
  // Two corners describe the result only if the transform keeps the sides level and upright.
  // Otherwise, and in a path, all four corners are transformed and handled as a polygon.
  if (!InPath() && x.AxisAligned()) {
    const TPoint a = Round(x.Apply({l, t})), c = Round(x.Apply({r, b}));
    Realize(true, true);
    platform::Rectangle(&FDC, a.X, a.Y, c.X, c.Y);
    Unrealize();
    return;
  }
  DrawClosed({{x.Apply({l, t}), x.Apply({r, t}), x.Apply({r, b}), x.Apply({l, b})}});
}

void TPlayer::Ellipse(double l, double t, double r, double b) {
  const TXForm x = Transform();
  if (!InPath() && x.AxisAligned()) {
    const TPoint a = Round(x.Apply({l, t})), c = Round(x.Apply({r, b}));
    Realize(true, true);
    platform::Ellipse(&FDC, a.X, a.Y, c.X, c.Y);
    Unrealize();
    return;
  }
  DrawClosed({EllipsePoints(l, t, r, b)});
}

void TPlayer::RoundRect(double l, double t, double r, double b, double w, double h) {
  const TXForm x = Transform();
  if (!InPath() && x.AxisAligned()) {
    const TPoint a = Round(x.Apply({l, t})), c = Round(x.Apply({r, b}));
    const TPoint e = Round({std::fabs(w * x.M11), std::fabs(h * x.M22)});
    Realize(true, true);
    platform::RoundRect(&FDC, a.X, a.Y, c.X, c.Y, e.X, e.Y);
    Unrealize();
    return;
  }
  // Four quarter ellipses joined by the straight edges.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // Each radius is held to half its side so that neighbouring corners can't overlap: a box 60 wide
  // with w = 80 gets rx = 30. The swaps above are needed for these halves to be positive.
  const double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (b - t) / 2);
  const int32_t n = Segments(Length(x.Apply({0, 0}), x.Apply({rx, ry})) * kPi / 2);
  const TPointF centres[4] = {{r - rx, t + ry}, {l + rx, t + ry}, {l + rx, b - ry}, {r - rx, b - ry}};
  std::vector<TPointF> pts;
  for (int32_t q = 0; q < 4; ++q)
    for (int32_t i = 0; i <= n; ++i) {
      // Corner q covers the quarter turn starting at q * 90 degrees: top right, top left, bottom
      // left, bottom right. Each begins level with the end of the one before, so joining the
      // points in order also makes the straight edges.
      const double a = kPi / 2 * (q + double(i) / n);
      pts.push_back(x.Apply({centres[q].X + rx * std::cos(a), centres[q].Y - ry * std::sin(a)}));
    }
  DrawClosed({pts});
}

void TPlayer::ArcShape(TArcKind Kind, double l, double t, double r, double b, const TPointF& Start,
                       const TPointF& End) {
  const TXForm x = Transform();
  TPointF s = Start, e = End;
  // What follows runs counter-clockwise from s to e, so the clockwise setting is met by exchanging
  // the two.
  if (FState.ArcClockwise) std::swap(s, e);
  // ArcTo always takes the point-by-point way below, because it needs the line from the current
  // position and the arc's computed end.
  if (!InPath() && Kind != TArcKind::ArcTo && x.AxisAligned()) {
    const TPoint a = Round(x.Apply({l, t})), c = Round(x.Apply({r, b}));
    const TPoint p3 = Round(x.Apply(s)), p4 = Round(x.Apply(e));
    Realize(true, Kind != TArcKind::Arc);
    if (Kind == TArcKind::Arc)
      platform::Arc(&FDC, a.X, a.Y, c.X, c.Y, p3.X, p3.Y, p4.X, p4.Y);
    else if (Kind == TArcKind::Chord)
      platform::Chord(&FDC, a.X, a.Y, c.X, c.Y, p3.X, p3.Y, p4.X, p4.Y);
    else
      platform::Pie(&FDC, a.X, a.Y, c.X, c.Y, p3.X, p3.Y, p4.X, p4.Y);
    Unrealize();
    return;
  }
  // Points along the ellipse, counter-clockwise as seen on the device from Start to End.
  const TPointF c{(l + r) / 2, (t + b) / 2};
  // The tiny minimum avoids dividing by zero below when the box has no width or height.
  const double rx = std::max(std::fabs(r - l) / 2, 1e-9), ry = std::max(std::fabs(b - t) / 2, 1e-9);
  // Dividing by the radii first gives the ellipse's own parameter angle, the one that cos and sin
  // expect further down, and not the visual angle.
  double a0 = std::atan2((s.Y - c.Y) / ry, (s.X - c.X) / rx);
  double a1 = std::atan2((e.Y - c.Y) / ry, (e.X - c.X) / rx);
  // With an orientation-keeping transform onto the y-down device, growing angles turn
  // clockwise on the screen.
  const bool down = x.M11 * x.M22 - x.M12 * x.M21 > 0;
  // With down set, a start at the right (0) and an end at the top (-pi/2) give pi/2, a quarter
  // turn. Equal angles give 0, which the loop below raises to 2 * pi, a whole ellipse.
  double sweep = down ? a0 - a1 : a1 - a0;
  while (sweep <= 0) sweep += 2 * kPi;
  if (!std::isfinite(sweep)) return;
  const double perimeter = 2 * kPi * std::max(Length(x.Apply(c), x.Apply({c.X + rx, c.Y})),
                                               Length(x.Apply(c), x.Apply({c.X, c.Y + ry})));
  // The factor is 1 for a quarter and 2.5 for a full turn. With a device radius of 100 that makes
  // 18 + 1 = 19 segments for the quarter and 45 + 1 = 46 for the whole.
  const int32_t n = Segments(perimeter / 4, sweep / (kPi / 2) / 2 + 0.5) + 1;
  std::vector<TPointF> pts;
  for (int32_t i = 0; i <= n; ++i) {
    const double a = a0 + (down ? -1 : 1) * sweep * i / n;
    pts.push_back(x.Apply({c.X + rx * std::cos(a), c.Y + ry * std::sin(a)}));
  }
  switch (Kind) {
    case TArcKind::Arc: DrawOpen(pts); break;
    case TArcKind::ArcTo: {
      // A line from the current position to the arc's start, then the arc.
      std::vector<TPointF> d{ToDevice(FState.Pos)};
      d.insert(d.end(), pts.begin(), pts.end());
      const double aEnd = a0 + (down ? -1 : 1) * sweep;
      FState.Pos = TPointF{c.X + rx * std::cos(aEnd), c.Y + ry * std::sin(aEnd)};
      if (InPath()) {
        d.erase(d.begin());
        PathAdd(d, false, false);
      } else {
        DrawOpen(d);
      }
      break;
    }
    case TArcKind::Chord: DrawClosed({pts}); break;
    case TArcKind::Pie:
      // With the centre as first point, closing the polygon draws both radii; a chord is closed
      // straight across instead.
      pts.insert(pts.begin(), x.Apply(c));
      DrawClosed({pts});
      break;
  }
}

void TPlayer::AngleArc(const TPointF& Centre, double Radius, double StartDeg, double SweepDeg) {
  if (!std::isfinite(Radius) || !std::isfinite(StartDeg) || !std::isfinite(SweepDeg)) return;
  // Ten full turns either way is the limit, which bounds the length that the segment count is
  // worked out from.
  SweepDeg = std::clamp(SweepDeg, -3600.0, 3600.0);
  const TXForm x = Transform();
  const double len = std::fabs(SweepDeg) / 360 * 2 * kPi * Length(x.Apply(Centre), x.Apply({Centre.X + Radius, Centre.Y}));
  const int32_t n = Segments(len);
  std::vector<TPointF> d{ToDevice(FState.Pos)};
  TPointF last = FState.Pos;
  for (int32_t i = 0; i <= n; ++i) {
    const double a = (StartDeg + SweepDeg * i / n) * kPi / 180;
    // The sine is subtracted because angles count counter-clockwise while y grows downwards. The
    // point stays logical here, since the last one becomes the current position.
    last = {Centre.X + Radius * std::cos(a), Centre.Y - Radius * std::sin(a)};
    d.push_back(x.Apply(last));
  }
  FState.Pos = last;
  if (InPath()) {
    d.erase(d.begin());
    PathAdd(d, false, false);
  } else {
    DrawOpen(d);
  }
}

void TPlayer::SetPixel(const TPointF& P, TColor C) {
  const TPoint p = Round(ToDevice(P));
  platform::SetPixelV(&FDC, p.X, p.Y, C);
}

// --- bitmaps and regions ---------------------------------------------------------------

void TPlayer::PatBlt(double x, double y, double w, double h, uint32_t Rop) {
  const TXForm t = Transform();
  // Both corners are rounded and the size taken as their difference, so that blocks sharing a
  // logical edge share a device edge too. A mirroring transform makes the size negative.
  const TPoint a = Round(t.Apply({x, y})), b = Round(t.Apply({x + w, y + h}));
  Realize(false, true);
  platform::PatBlt(&FDC, a.X, a.Y, b.X - a.X, b.Y - a.Y, Rop);
  Unrealize();
}

void TPlayer::StretchDib(double x, double y, double w, double h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                         const std::vector<uint8_t>& Info, const uint8_t* Bits, uint32_t Rop) {
  if (Info.size() < TBitmapInfoHeader::RecordSize) return;
  TBitmapInfoHeader hdr;
  hdr.ReadFrom(Info.data());
  const TXForm t = Transform();
  const TPoint a = Round(t.Apply({x, y})), b = Round(t.Apply({x + w, y + h}));
  // StretchDIBits counts a bottom-up DIB's source rows from its bottom row.
  const int32_t H = std::abs(hdr.biHeight);
  // In a bottom-up DIB of 100 rows, 20 rows starting at row 10 from the top become 100 - 10 - 20 =
  // 70 from the bottom.
  const int32_t dibY = hdr.biHeight > 0 ? H - sy - sh : sy;
  Realize(false, true);
  platform::StretchDIBits(&FDC, a.X, a.Y, b.X - a.X, b.Y - a.Y, sx, dibY, sw, sh, Bits, Info.data(), DIB_RGB_COLORS,
                          Rop);
  Unrealize();
}

void TPlayer::FillRegion(const TRegion& Region, const TMetaBrush* Brush, bool Logical) {
  std::unique_ptr<TRegion> r = Logical ? LogicalRegionToDevice(Region) : DeviceRegionToDest(Region);
  const TMetaBrush saved = FState.Brush;
  // Realize reads the brush from FState, so the caller's brush is lent to it for this one fill;
  // null means the current brush.
  if (Brush) FState.Brush = *Brush;
  Realize(false, true);
  platform::PaintRgn(&FDC, r.get());
  Unrealize();
  FState.Brush = saved;
}

void TPlayer::InvertRegion(const TRegion& Region, bool Logical) {
  std::unique_ptr<TRegion> r = Logical ? LogicalRegionToDevice(Region) : DeviceRegionToDest(Region);
  platform::InvertRgn(&FDC, r.get());
}

void TPlayer::FrameRegion(const TRegion& Region, const TMetaBrush& Brush, int32_t w, int32_t h, bool Logical) {
  std::unique_ptr<TRegion> r = Logical ? LogicalRegionToDevice(Region) : DeviceRegionToDest(Region);
  const TXForm t = Logical ? Transform() : FFrame;
  const TPoint s = Round({std::fabs(w * t.M11), std::fabs(h * t.M22)});
  if (Brush.Style == BS_NULL) return;
  TBrushObject b(Brush.Style == BS_HATCHED ? BS_HATCHED : BS_SOLID, Brush.Color, Brush.Hatch);
  Realize(false, false);
  // The frame brush is passed directly, which is why Realize selects neither pen nor brush. A
  // thickness scaled down to 0 is raised to 1 so that the frame stays visible.
  platform::FrameRgn(&FDC, r.get(), &b, std::clamp(s.X, 1, 1 << 16), std::clamp(s.Y, 1, 1 << 16));
  Unrealize();
}

void TPlayer::GradientFillRects(const std::vector<TTriVertex>& Vertices, const std::vector<TGradientRect>& Rects,
                                bool Vertical) {
  std::vector<TTriVertex> d = Vertices;
  for (TTriVertex& v : d) {
    const TPoint p = Round(ToDevice({double(v.x), double(v.y)}));
    v.x = p.X;
    v.y = p.Y;
  }
  std::vector<TGradientRect> ok;
  for (const TGradientRect& r : Rects)
    if (r.UpperLeft < d.size() && r.LowerRight < d.size()) ok.push_back(r);
  if (d.empty() || ok.empty()) return;
  platform::GradientFill(&FDC, d.data(), uint32_t(d.size()), ok.data(), uint32_t(ok.size()),
                         Vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

// --- text ------------------------------------------------------------------------------

void TPlayer::TextOut(const TPointF& P, const std::u16string& Text, uint32_t Options, const TRect* Rect,
                      const std::vector<int32_t>& Dx) {
  const TXForm t = Transform();
  const double sx = std::hypot(t.M11, t.M12), sy = std::hypot(t.M21, t.M22);
  TLogFont lf = FState.Font;
  // Glyphs more than twice the surface's size show a fragment at most: they are made no
  // larger than that (a glyph of the largest face takes long to make).
  const TDIBSurface* surface = FDC.Surface();
  const double cap = std::min<double>(kMaxFontHeight, std::max(64, 2 * std::max(surface->Width(), surface->Height())));
  auto scaled = [cap](int32_t v, double s) { return int32_t(std::clamp(std::nearbyint(v * s), -cap, cap)); };
  lf.lfHeight = scaled(lf.lfHeight, sy);
  // A small font may round to height 0, which GDI reads as a request for the default size. One
  // pixel is used instead, with the sign kept because it tells character height from cell height.
  if (lf.lfHeight == 0 && FState.Font.lfHeight != 0) lf.lfHeight = FState.Font.lfHeight < 0 ? -1 : 1;
  lf.lfWidth = scaled(lf.lfWidth, sx);
  const bool updateCP = (FState.TextAlign & TA_UPDATECP) != 0;
  const TPointF ref = updateCP ? FState.Pos : P;
  const TPoint at = Round(t.Apply(ref));
  TRect rect;
  const TRect* pr = nullptr;
  if (Rect && (Options & (ETO_OPAQUE | ETO_CLIPPED))) {
    const TPoint a = Round(t.Apply({double(Rect->Left), double(Rect->Top)}));
    const TPoint b = Round(t.Apply({double(Rect->Right), double(Rect->Bottom)}));
    // Only the part on the surface can show (and the opaque fill walks every row it is given).
    const TRect near = TRect{-1, -1, surface->Width() + 1, surface->Height() + 1};
    // A rectangle wholly off the surface becomes an empty one outside it rather than null, so a
    // clipped text stays hidden instead of being drawn without a clip.
    if (!IntersectRect(rect, NormalizeRect(TRect{a.X, a.Y, b.X, b.Y}), near)) rect = TRect{-1, -1, -1, -1};
    pr = &rect;
  }
  const std::string text = Utf16ToUtf8(Text);
  std::vector<int32_t> dx;
  // The advances are used only if there is exactly one for each decoded character; otherwise the
  // font's own spacing applies.
  if (!Dx.empty() && Dx.size() == DecodeText(text).size()) {
    double sum = 0;
    int32_t prev = 0;
    for (int32_t v : Dx) {
      sum += v * sx;
      // Positions are rounded, not advances, so errors don't add up: three advances of 3 at a
      // scale of 1.4 end at 4.2, 8.4 and 12.6, which gives 4, 4 and 5, where rounding each would
      // give 4, 4 and 4.
      const int32_t pos = int32_t(std::clamp(std::nearbyint(sum), -1e9, 1e9));
      dx.push_back(pos - prev);
      prev = pos;
    }
  }
  Realize(false, false);
  FDevFont = std::make_unique<TFontObject>(lf);
  // The font is selected after Realize, because Realize begins by calling Unrealize, which would
  // remove it.
  FOldFont = FDC.Select(FDevFont.get());
  // The player moves its own logical position below, so the DC is told not to update one as well.
  FDC.TextAlign = FState.TextAlign & ~uint32_t(TA_UPDATECP);
  platform::ExtTextOut(&FDC, at.X, at.Y, Options & (ETO_OPAQUE | ETO_CLIPPED), pr, text, dx.empty() ? nullptr : dx.data());
  if (updateCP) {
    int64_t width = 0;
    if (!dx.empty()) {
      for (int32_t v : dx) width += v;
    } else {
      TSize sz;
      // The measurement needs the font still selected, so it has to come before Unrealize.
      if (GetTextExtentPoint32(&FDC, text, &sz)) width = sz.cx;
    }
    // The width is in device pixels and is divided by the scale to become logical; a zero scale
    // leaves the position unchanged.
    if (sx > 0) FState.Pos.X += double(width) / sx;
  }
  Unrealize();
}

}  // namespace platform::metafile
