/*
 * Turns images upright, measures distances and angles for hit tests, and paints frames, shadows
 * and background textures. The polyline, rectangle and ellipse tests break their shape into
 * segments and keep the smallest result of IEPointSegmentDistance. The two side shadows share
 * strip loops that write through TShadowTarget, whose Bounds must be asked first because it limits
 * those loops to drawable pixels. The textures first size their bitmap with Make24 and then take
 * their gray levels from IEBellCurve. Coordinates come from callers unchecked, so much of the
 * arithmetic is done in 64 bits or in double and brought back into range at the end.
 */
#include "imaging/processing/ie_drawing_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_rect_clip.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/processing/ie_analysis.h"
#include "imaging/processing/ie_geometry_ops.h"
#include "imaging/processing/ie_proc_geometry.h"
#include "imaging/processing/ie_rotate.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/gui/controls.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/random.h"

namespace imaging {

using platform::TPoint;
using platform::TRect;

namespace {
// Quarter and half turns through the shear rotation, which reduces them to exact turns
// by the image's own pixel size; positive degrees turn counter-clockwise.
void Turn(TIEBitmap* Bitmap, double Degrees) { IEShearRotate(Bitmap, false, nullptr, nullptr, 0, Degrees); }
}  // namespace

// Changes the pixels so that an image stored with this EXIF orientation appears upright. Flip
// direction 0 mirrors left to right and 1 top to bottom. In the cases that combine a turn and a
// mirror the order matters: swapping the two steps of 5 would give the result of 7.
void IEApplyEXIFOrientation(TIEBitmap* Bitmap, int32_t Orientation) {
  switch (Orientation) {
    case 2:
      IEFlipBitmap(Bitmap, 0);
      break;
    // Two mirrors make a half turn, so no rotation is needed here.
    case 3:
      IEFlipBitmap(Bitmap, 0);
      IEFlipBitmap(Bitmap, 1);
      break;
    case 4:
      IEFlipBitmap(Bitmap, 1);
      break;
    case 5:
      // Transposed: a clockwise turn then a mirror swaps x and y.
      Turn(Bitmap, -90);
      IEFlipBitmap(Bitmap, 0);
      break;
    case 6:
      Turn(Bitmap, -90);
      break;
    case 7:
      // Transversed: a counter-clockwise turn then a mirror.
      Turn(Bitmap, 90);
      IEFlipBitmap(Bitmap, 0);
      break;
    case 8:
      Turn(Bitmap, 90);
      break;
    // 1 is already upright, and values outside the EXIF range are treated the same way.
    default:
      break;
  }
}

}  // namespace imaging

namespace imaging {

using platform::TPoint;
using platform::TRect;

namespace {
constexpr double Pi = std::numbers::pi;
// INT32_MAX as a double. It is the answer for a negative pen width and the starting value of the
// minimum searches for rectangle and ellipse.
constexpr double NotHit = 2147483647.0;
// A scaled coordinate to the nearest integer (halves to even), kept in range.
int32_t MappedCoordinate(double v) { return std::isfinite(v) ? int32_t(std::clamp(std::nearbyint(v), -1e9, 1e9)) : 0; }

// A position worked out in floating point, truncated into the int32_t range (NaN to 0).
int32_t TruncTo32(double v) {
  // std::clamp would pass a NaN through, and converting that to an integer is undefined, so it is
  // caught first.
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}
}  // namespace

// --- rectangles and points ---------------------------------------------------------------

TRect IEExtendRect(TRect& Rect, int32_t x, int32_t y) {
  // Grows the caller's Rect in place and also returns a copy. The point becomes part of inclusive
  // bounds, so Right may equal x.
  Rect.Left = std::min(Rect.Left, x);
  Rect.Top = std::min(Rect.Top, y);
  Rect.Right = std::max(Rect.Right, x);
  Rect.Bottom = std::max(Rect.Bottom, y);
  return Rect;
}

bool IEPointInRect(int32_t x, int32_t y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  // Edges on both sides belong to the rectangle. The corners must be in order, since with Left >
  // Right nothing can match.
  return x >= Left && x <= Right && y >= Top && y <= Bottom;
}

bool IEPointInRectAnyOrder(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The corners are by-value parameters, so putting them in order does not reach the caller.
  IEOrderCorners(x1, y1, x2, y2);
  return IEPointInRect(x, y, x1, y1, x2, y2);
}

bool IERectsOverlap(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Left, int32_t Top, int32_t Right,
                    int32_t Bottom) {
  // The first rectangle may have its corners in either order, the second must be ordered. Touching
  // counts as overlap: 0..10 and 10..20 share the column 10.
  return !(std::max(x1, x2) < Left || std::min(x1, x2) > Right || std::max(y1, y2) < Top ||
           std::min(y1, y2) > Bottom);
}

void IEFitSize(int32_t Width, int32_t Height, int32_t BoxWidth, int32_t BoxHeight, int32_t& NewWidth,
               int32_t& NewHeight) {
  // A source without area has no ratio. NewWidth and NewHeight then keep whatever the caller put
  // in them.
  if (Width == 0 || Height == 0) return;
  // The smaller ratio makes both sides fit: 400 x 300 in a box of 100 x 100 gives min(0.25, 0.333)
  // = 0.25 and so 100 x 75. Very flat images are held to one pixel: 1000 x 1 in the same box
  // becomes 100 x 1, not 100 x 0.
  const double s = std::min(double(BoxWidth) / Width, double(BoxHeight) / Height);
  NewWidth = std::max(int32_t(std::clamp(std::trunc(Width * s), -2147483647.0, 2147483647.0)), 1);
  NewHeight = std::max(int32_t(std::clamp(std::trunc(Height * s), -2147483647.0, 2147483647.0)), 1);
}

// Sums past the int32_t range stay at its ends rather than wrap to the other side.
void IEPointAdd(const TPoint& a, const TPoint& b, TPoint& Result) {
  Result = TPoint{IESaturate32(int64_t(a.X) + b.X), IESaturate32(int64_t(a.Y) + b.Y)};
}
void IEPointSub(const TPoint& a, const TPoint& b, TPoint& Result) {
  Result = TPoint{IESaturate32(int64_t(a.X) - b.X), IESaturate32(int64_t(a.Y) - b.Y)};
}

platform::HWND IEFindWindowHandle(platform::TComponent* Component) {
  // Starts at the component itself and climbs the owners. The first windowed control ends the
  // search even when it has no handle yet, and the result is then 0.
  for (platform::TComponent* c = Component; c; c = c->Owner())
    if (auto* w = dynamic_cast<platform::TWinControl*>(c)) return w->HandleAllocated() ? w->Handle() : 0;
  return 0;
}

// --- distances -----------------------------------------------------------------------------

double IEDistance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

double IEPointLineDistance(double x, double y, double x1, double y1, double x2, double y2) {
  const double len = std::hypot(x2 - x1, y2 - y1);
  // Both points equal: there is no line, and the division below would be by zero.
  if (len == 0) return IEDistance(x, y, x1, y1);
  // The cross product is the area of the parallelogram over the line, and dividing by the base
  // leaves the height. For the line (0,0)-(10,0) and the point (3,4) that is 40 / 10 = 4.
  return std::fabs((x2 - x1) * (y1 - y) - (x1 - x) * (y2 - y1)) / len;
}

double IEPointSegmentDistance(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Converted to double before subtracting, since the difference of two int32_t values may not fit
  // in one.
  const double dx = double(x2) - x1, dy = double(y2) - y1, len2 = dx * dx + dy * dy;
  auto toEnd = [&](int32_t ex, int32_t ey) {
    const double ddx = double(x) - ex, ddy = double(y) - ey;
    // Far points are simply far: the hit test needs no precise value there.
    if (std::fabs(ddx) > 45000 || std::fabs(ddy) > 45000) return IEFarAway;
    return std::hypot(ddx, ddy);
  };
  if (len2 == 0) return toEnd(x1, y1);
  // u is where the point projects onto the segment, 0 at the first end and 1 at the second. Beyond
  // them the nearer end counts: for (0,0)-(10,0) and the point (13,4) u is 1.3, and the distance
  // to (10,0) is 5. In between, the distance to the line is right.
  const double u = ((double(x) - x1) * dx + (double(y) - y1) * dy) / len2;
  double r;
  if (u > 1)
    r = toEnd(x2, y2);
  else if (u < 0)
    r = toEnd(x1, y1);
  else
    r = IEPointLineDistance(x, y, x1, y1, x2, y2);
  return std::isfinite(r) ? r : IEFarAway;
}

double IEPointPolylineDistance(int32_t x, int32_t y, const TPoint* Points, int32_t Count, bool Closed,
                               int32_t PenWidth, double xScale, double yScale, int32_t xOffset, int32_t yOffset,
                               int32_t xAdd, int32_t yAdd) {
  if (!Points || Count <= 0) return IEFarAway;
  std::vector<TPoint> p(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i) {
    // The offset comes off before scaling and the addition follows it: X = 10 with offset 4, scale
    // 2 and addition 3 lands on 15. The distance is therefore in the mapped units, those of x and
    // y.
    const double mx = (double(Points[i].X) - xOffset) * xScale + xAdd;
    const double my = (double(Points[i].Y) - yOffset) * yScale + yAdd;
    p[size_t(i)] = TPoint{MappedCoordinate(mx), MappedCoordinate(my)};
  }
  // A wide pen is tested as the segment shifted by every offset within half its width.
  const int32_t h = PenWidth > 1 ? std::min(PenWidth / 2, 64) : 0;
  double best = IEFarAway;
  // Moving the point by -ox, -oy equals moving the segment by ox, oy. A pen of 5 has h = 2 and
  // takes 25 tests per segment. The work grows with the square of h, which is why h is capped at
  // 64.
  auto segment = [&](const TPoint& a, const TPoint& b) {
    for (int32_t oy = -h; oy <= h; ++oy)
      for (int32_t ox = -h; ox <= h; ++ox)
        best = std::min(best, IEPointSegmentDistance(x - ox, y - oy, a.X, a.Y, b.X, b.Y));
  };
  // A single point is tested as a segment of no length, which gives the distance to that point.
  if (Count == 1) segment(p[0], p[0]);
  for (int32_t i = 1; i < Count; ++i) segment(p[size_t(i - 1)], p[size_t(i)]);
  // With two points the closing segment would repeat the one already tested.
  if (Closed && Count > 2) segment(p[size_t(Count - 1)], p[0]);
  return best;
}

double IEPointRectDistance(int32_t x, int32_t y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                           bool Filled, int32_t PenWidth) {
  if (PenWidth < 0) return NotHit;
  // Pen widths 0 and 1 both give h = 0, a single pass over the exact rectangle. The cap bounds the
  // number of passes for a huge pen.
  const int32_t h = std::min(PenWidth / 2, 1024);
  double best = NotHit;
  for (int32_t d = -h; d <= h; ++d) {
    const int32_t l = IESaturate32(int64_t(Left) + d), t = IESaturate32(int64_t(Top) + d),
                  r = IESaturate32(int64_t(Right) + d), b = IESaturate32(int64_t(Bottom) + d);
    // A point inside a filled rectangle ends the search at once. Outside, the filled shape is
    // measured by its edges like the hollow one.
    if (Filled && IEPointInRectAnyOrder(x, y, l, t, r, b)) return 0;
    best = std::min({best, IEPointSegmentDistance(x, y, l, t, r, t), IEPointSegmentDistance(x, y, r, t, r, b),
                     IEPointSegmentDistance(x, y, r, b, l, b), IEPointSegmentDistance(x, y, l, b, l, t)});
  }
  return best;
}

double IEPointEllipseDistance(int32_t x, int32_t y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                              bool Filled, int32_t PenWidth) {
  if (PenWidth < 0) return NotHit;
  const int32_t h = std::min(PenWidth / 2, 1024);
  const double cx = (double(Left) + Right) / 2, cy = (double(Top) + Bottom) / 2;
  double best = NotHit;
  for (int32_t d = -h; d <= h; ++d) {
    // d changes both half-axes while the centre stays, so a wide pen is tested as a set of
    // concentric outlines.
    const double a = (double(Right) - Left) / 2 + d, b = (double(Bottom) - Top) / 2 + d;
    // The circumference of a circle with the smaller half-axis sets the number of points.
    // Half-axes of 50 give 314 spokes when filled and 314 / 8 = 39 chords otherwise. Inner passes
    // of a small ellipse can make this negative, which the lower limit of 2 below catches.
    const double full = std::trunc(2 * Pi * std::min(a, b));
    // Points along the outline; a huge box is not worth more than a few thousand.
    const int32_t v = int32_t(std::clamp(Filled ? full : std::trunc(full / 8), 2.0, 4096.0));
    auto pt = [&](int32_t k) {
      const double ang = 2 * Pi * k / v;
      return TPoint{TruncTo32(cx + a * std::cos(ang)), TruncTo32(cy + b * std::sin(ang))};
    };
    const TPoint c{TruncTo32(cx), TruncTo32(cy)};
    for (int32_t k = 0; k < v; ++k) {
      const TPoint q = pt(k);
      // The filled ellipse is a fan of spokes from the centre. Truncating makes a point less than
      // one pixel from a spoke count as hit, which covers the gaps between neighbouring spokes.
      if (Filled) {
        best = std::min(best, std::trunc(IEPointSegmentDistance(x, y, c.X, c.Y, q.X, q.Y)));
      } else {
        // Every chord, the one that closes the outline included.
        const TPoint n = pt((k + 1) % v);
        best = std::min(best, IEPointSegmentDistance(x, y, q.X, q.Y, n.X, n.Y));
      }
    }
  }
  return best;
}

// --- angles --------------------------------------------------------------------------------

double IEArcTan2(double y, double x) { return std::atan2(y, x); }

double IEArcCos(double x) {
  // Written as a negated range test so that NaN gives 0 too, and not just values at or beyond the
  // two ends.
  if (!(x > -1 && x < 1)) return 0;
  return std::acos(x);
}

// The angle by which the path turns at the second point, not the angle enclosed there. (0,0),
// (10,0), (10,10) has a dot product of 0 and gives pi / 2, and going straight on gives 0.
double IEAngleBetweenSegments(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  const double ax = double(x2) - x1, ay = double(y2) - y1, bx = double(x3) - x2, by = double(y3) - y2;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la == 0 || lb == 0) return 0;
  const double c = (ax * bx + ay * by) / (la * lb);
  // Rounding can push the cosine of parallel segments just past 1, where no angle exists.
  if (std::fabs(c) > 1) return 0;
  return IEArcCos(c);
}

// Counter-clockwise from the positive x axis as seen on the screen, in 0 up to but not including 2
// pi. From (0,0) to (0,-10), straight up, gives pi / 2.
double IELineAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x1 == x2 && y1 == y2) return 0;
  double a = std::atan2(double(y1) - y2, double(x2) - x1);  // y grows downwards
  if (a < 0) a += 2 * Pi;
  // A tiny negative angle plus 2 pi can round to exactly 2 pi, which is the same direction as 0.
  return a >= 2 * Pi ? 0 : a;
}

// Gives the sign of the turn from point 0 to 1 to 2, positive when the cross product is. (0,0),
// (10,0), (10,10) compares 100 with 0 and gives 1. With y growing downwards, that turn looks
// clockwise on the screen.
int32_t IECounterClockwise(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int64_t dx1 = int64_t(x1) - x0, dy1 = int64_t(y1) - y0, dx2 = int64_t(x2) - x0, dy2 = int64_t(y2) - y0;
  // A difference can take 33 bits, so a product of two might overflow int64_t. Doubles avoid that.
  const double l = double(dx1) * double(dy2), r = double(dy1) * double(dx2);
  if (l > r) return 1;
  if (l < r) return -1;
  // From here on the points lie on one line. Point 2 behind point 0 gives -1, beyond point 1 gives
  // 1, and between them or on point 1 gives 0.
  if (dx1 * dx2 < 0 || dy1 * dy2 < 0) return -1;
  return double(dx1) * dx1 + double(dy1) * dy1 < double(dx2) * dx2 + double(dy2) * dy2 ? 1 : 0;
}

double IEVertexAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  // A side of no length counts as 1, so that the law of cosines below has no zero divisor.
  auto side = [](double l) { return l == 0 ? 1.0 : l; };
  const double a = side(IEDistance(x1, y1, x2, y2)), b = side(IEDistance(x3, y3, x2, y2));
  const double c = IEDistance(x1, y1, x3, y3);
  const double ang = IEArcCos((a * a + b * b - c * c) / (2 * a * b));
  // The arc cosine cannot tell the two sides of the vertex apart, so the turn direction picks the
  // larger angle. (10,0), (0,0), (0,10) turns with -1 and gives 3 pi / 2, while the same points in
  // reverse order give pi / 2.
  return IECounterClockwise(x1, y1, x2, y2, x3, y3) == -1 ? 2 * Pi - ang : ang;
}

// Moves the end (x, y) so that the line from (x0, y0) becomes horizontal, vertical or diagonal.
// The diagonal applies when the two extents differ by at most 30: (100,20) from the origin snaps
// to (100,0), but (100,90) becomes (100,100).
void IESnapLineAngle(int32_t x0, int32_t y0, int32_t& x, int32_t& y) {
  const int64_t dx = int64_t(x) - x0, dy = int64_t(y) - y0, ax = std::llabs(dx), ay = std::llabs(dy);
  if (ay > ax + 30) {
    x = x0;
  } else if (ay < ax - 30) {
    // Reached with ax above 30. A short line lying on an axis matches none of the three cases and
    // stays as it is.
    y = y0;
  } else if (dx != 0 && dy != 0) {
    // Changing one side by the difference makes both equal. Outside the upper left quarter the
    // shorter side is lengthened, while there (-100,-90) becomes (-90,-90).
    const int64_t diff = std::llabs(ax - ay);
    const int64_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    // The snapped end stays at the end of the coordinate range rather than wrap past it.
    if (dx < 0 && dy < 0) {
      // Upper left: the longer side is shortened.
      if (ax > ay)
        x = IESaturate32(x - sx * diff);
      else
        y = IESaturate32(y - sy * diff);
    } else if (ax < ay) {
      x = IESaturate32(x + sx * diff);
    } else {
      y = IESaturate32(y + sy * diff);
    }
  }
}

// --- polygons ------------------------------------------------------------------------------

void IERotatePoints(TPoint* Points, int32_t LastIndex, int32_t cx, int32_t cy, double Degrees) {
  if (!Points) return;
  // The angle is negated because y grows downwards, so positive degrees turn counter-clockwise on
  // the screen: (10,0) turned by 90 around the origin lands on (0,-10).
  const double a = -Degrees * Pi / 180, c = std::cos(a), s = std::sin(a);
  for (int32_t i = 0; i <= LastIndex; ++i) {
    // Both offsets are read before X is overwritten, as the new Y needs the old X too. LastIndex
    // is inclusive, so a negative one changes nothing.
    const double dx = double(Points[i].X) - cx, dy = double(Points[i].Y) - cy;
    Points[i].X = TruncTo32(cx + std::trunc(c * dx - s * dy));
    Points[i].Y = TruncTo32(cy + std::trunc(s * dx + c * dy));
  }
}

namespace {
// Counts the edges crossed by a ray going right from the point; an odd number means inside. The y
// test includes one end of an edge and excludes the other, so a vertex passed by the ray counts
// once and a horizontal edge is skipped before it can divide by zero. In a square 0..10, x = 0 is
// inside and x = 10 is outside.
template <typename Map>
bool InPolygon(double x, double y, int32_t Count, Map map) {
  bool in = false;
  for (int32_t i = 0, j = Count - 1; i < Count; j = i++) {
    double xi, yi, xj, yj;
    map(i, xi, yi);
    map(j, xj, yj);
    if (((yi <= y && y < yj) || (yj <= y && y < yi)) && x < xi + (xj - xi) * (y - yi) / (yj - yi)) in = !in;
  }
  return in;
}
}  // namespace

bool IEPointInPolygon(int32_t x, int32_t y, const TPoint* Points, int32_t LastIndex) {
  if (!Points || LastIndex < 0) return false;
  // The last index is turned into a count here, whereas IEPointInScaledPolygon is given the count
  // itself.
  return InPolygon(x, y, LastIndex + 1, [&](int32_t i, double& px, double& py) {
    px = Points[i].X;
    py = Points[i].Y;
  });
}

bool IEPointInScaledPolygon(int32_t x, int32_t y, const TPoint* Points, double xScale, double yScale, int32_t xAdd,
                            int32_t yAdd, int32_t xOffset, int32_t yOffset, int32_t Count) {
  if (!Points || Count <= 0) return false;
  return InPolygon(x, y, Count, [&](int32_t i, double& px, double& py) {
    // The same mapping as in IEPointPolylineDistance, but left unrounded, so the two can differ by
    // a fraction of a pixel at the outline.
    px = (double(Points[i].X) - xOffset) * xScale + xAdd;
    py = (double(Points[i].Y) - yOffset) * yScale + yAdd;
  });
}

// --- drawing -------------------------------------------------------------------------------

void IEDraw3DFrame(platform::TCanvas* Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                   platform::TColor Color1, platform::TColor Color2) {
  if (!Canvas) return;
  platform::TPen* pen = Canvas->Pen();
  // The settings are not restored, so the caller's pen comes back changed, with Color2.
  pen->SetMode(platform::TPenMode::pmCopy);
  pen->SetStyle(platform::TPenStyle::psSolid);
  pen->SetWidth(1);
  pen->SetColor(Color1);
  Canvas->MoveTo(Left, Bottom);
  Canvas->LineTo(Left, Top);
  Canvas->LineTo(Right, Top);
  pen->SetColor(Color2);
  // The second stroke starts at the corner where the first one did, so that shared pixel ends up
  // in Color2.
  Canvas->MoveTo(Left, Bottom);
  Canvas->LineTo(Right, Bottom);
  Canvas->LineTo(Right, Top);
}

void IEDraw3DFrameIE(TIECanvas* Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                     platform::TColor Color1, platform::TColor Color2) {
  if (!Canvas) return;
  // Unlike IEDraw3DFrame this leaves the pen width alone, and the frame is as thick as the
  // caller's pen.
  Canvas->Pen->SetMode(platform::TPenMode::pmCopy);
  Canvas->Pen->SetStyle(platform::TPenStyle::psSolid);
  Canvas->Pen->SetColor(Color1);
  Canvas->MoveTo(Left, Bottom);
  Canvas->LineTo(Left, Top);
  Canvas->LineTo(Right, Top);
  Canvas->Pen->SetColor(Color2);
  Canvas->MoveTo(Left, Bottom);
  Canvas->LineTo(Right, Bottom);
  Canvas->LineTo(Right, Top);
}

void IEShadeOutsideRect(platform::TCanvas* Canvas, int32_t x, int32_t y, int32_t Width, int32_t Height, int32_t Left,
                        int32_t Top, int32_t Right, int32_t Bottom) {
  if (!Canvas || Left >= Right || Top >= Bottom) return;
  // In 64 bits, and only what the canvas shows: the rectangles are the caller's.
  const int64_t xe = int64_t(x) + Width + 1, ye = int64_t(y) + Height + 1;
  // Rows of left, top, right, bottom, with right and bottom exclusive. The first two bands run the
  // full height, the last two fill in above and below the rectangle between them.
  const int64_t bands[4][4] = {{x, y, int64_t(Left) + 2, ye},
                               {Right, y, xe, ye},
                               {int64_t(Left) + 1, y, int64_t(Right) + 1, int64_t(Top) + 2},
                               {int64_t(Left) + 1, int64_t(Bottom) + 1, int64_t(Right) + 1, ye}};
  const TRect clip = Canvas->ClipRect();
  // Black at opacity 150 keeps 105 / 255 of each component.
  for (const auto& r : bands)
    for (int64_t py = std::max<int64_t>(r[1], clip.Top); py < std::min<int64_t>(r[3], clip.Bottom); ++py)
      for (int64_t px = std::max<int64_t>(r[0], clip.Left); px < std::min<int64_t>(r[2], clip.Right); ++px) {
        const uint32_t c = uint32_t(Canvas->Pixels(int32_t(px), int32_t(py)));
        if (c == 0xFFFFFFFFu) continue;  // outside the canvas
        uint32_t out = 0;
        // Works on the three low bytes one by one: a component of 200 becomes 200 * 105 / 255 =
        // 82. The top byte is dropped.
        for (int s = 0; s < 24; s += 8) out |= (((c >> s) & 0xFF) * 105 / 255) << s;
        Canvas->SetPixels(int32_t(px), int32_t(py), platform::TColor(out));
      }
}

namespace {

// Pixels of a 24-bit bitmap when inside it, else of the canvas.
struct TShadowTarget {
  platform::TCanvas* Canvas;
  platform::TBitmap* Bitmap;
  // The format belongs to the test because the callers step through the row three bytes per pixel.
  bool InBitmap(int32_t x, int32_t y) const {
    return Bitmap && Bitmap->PixelFormat() == platform::TPixelFormat::pf24bit && x >= 0 && y >= 0 &&
           x < Bitmap->Width() && y < Bitmap->Height();
  }
  // Multiplies the three components by f.
  void Darken(int32_t x, int32_t y, double f) {
    if (InBitmap(x, y)) {
      // The three bytes get the same factor, so their order in the row does not matter here.
      uint8_t* p = Bitmap->ScanLine(y) + size_t(x) * 3;
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::trunc(p[c] * f));
    } else if (Canvas) {
      const uint32_t c = uint32_t(Canvas->Pixels(x, y));
      const uint32_t r = uint32_t(std::trunc((c & 0xFF) * f)), g = uint32_t(std::trunc(((c >> 8) & 0xFF) * f));
      const uint32_t b = uint32_t(std::trunc(((c >> 16) & 0xFF) * f));
      Canvas->SetPixels(x, y, platform::TColor(r | (g << 8) | (b << 16)));
    }
  }
  // The inclusive box in which a pixel can be drawn at all (the bitmap's and the canvas's);
  // X1 > X2 when there is none.
  void Bounds(int64_t& X1, int64_t& Y1, int64_t& X2, int64_t& Y2) const {
    X1 = Y1 = INT64_MAX;
    X2 = Y2 = INT64_MIN;
    // Joins a box to the bounds. Empty ones are skipped, since they would otherwise stretch the
    // result to places where nothing can be drawn.
    auto add = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
      if (l > r || t > b) return;
      X1 = std::min(X1, l);
      Y1 = std::min(Y1, t);
      X2 = std::max(X2, r);
      Y2 = std::max(Y2, b);
    };
    if (Bitmap && Bitmap->PixelFormat() == platform::TPixelFormat::pf24bit)
      add(0, 0, int64_t(Bitmap->Width()) - 1, int64_t(Bitmap->Height()) - 1);
    if (Canvas) {
      const TRect c = Canvas->ClipRect();
      // The clip rectangle excludes its right and bottom edges, while the bounds include theirs.
      add(c.Left, c.Top, int64_t(c.Right) - 1, int64_t(c.Bottom) - 1);
    }
  }
  void SetGray(int32_t x, int32_t y, int32_t v) {
    const uint8_t g = uint8_t(std::clamp(v, 0, 255));
    if (InBitmap(x, y)) {
      uint8_t* p = Bitmap->ScanLine(y) + size_t(x) * 3;
      p[0] = p[1] = p[2] = g;
    } else if (Canvas) {
      Canvas->SetPixels(x, y, platform::TColor(g | (g << 8) | (g << 16)));
    }
  }
};

// A multiplier, so smaller is darker: t = 0 gives 0.90 and t = 3 gives 0.20.
inline double ShadowFactor(double t) { return std::exp(-0.1 - t * t / 6); }
// v = 0 gives 93 and v = -2 gives 12; v = 1 is the top of the scale.
inline int32_t GradientLevel(double v) { return std::clamp(int32_t(std::trunc(std::exp(v) / std::numbers::e * 255)), 0, 255); }

// The right and bottom shadows are one strip drawn in two orientations: Depth steps i across
// the strip, each darkening positions First..Last + i along it through Darken(i, k, factor).
// Only steps in I1..I2 and positions in K1..K2 (where something can be drawn) are visited: the
// rectangles are the caller's, and a strip of a billion steps would never end.
template <class DarkenAt>
void SoftShadowStrip(int64_t Depth, int64_t First, int64_t Last, int64_t I1, int64_t I2, int64_t K1, int64_t K2,
                     DarkenAt Darken) {
  for (int64_t i = std::max<int64_t>(I1, 0); i < Depth && i <= I2; ++i) {
    // t falls from 3 at the first step towards 0, so the strip starts dark and fades outwards.
    // With a depth of 6 the factor goes from 0.20 to 0.87.
    const double f = ShadowFactor(double(Depth - i) / (double(Depth) / 3.0));
    // The end moves out by one position per step, which gives the strip a slanted end.
    for (int64_t k = std::max(First, K1); k <= Last + i && k <= K2; ++k) Darken(i, k, f);
  }
}

// Length steps i along the strip, each setting grey levels at depths j through Set(i, j, level),
// from depth s on, which grows by one a step over the last Depth - 1 steps. Visited as above.
template <class SetAt>
void GradientShadowStrip(int64_t Length, int64_t Depth, int64_t I1, int64_t I2, int64_t J1, int64_t J2, SetAt Set) {
  for (int64_t i = std::max<int64_t>(I1, 0); i < Length && i <= I2; ++i) {
    // Along the strip the argument falls from 1 towards -2, from near white to almost black.
    const int32_t v = GradientLevel(double(Length - 3 * i) / double(Length));
    // Cuts the far corner at a slant. With a length of 100 and a depth of 10, s is 0 up to step
    // 91, 1 at step 92 and 8 at step 99.
    const int64_t s = std::max<int64_t>(i - (Length - Depth + 1), 0);
    for (int64_t j = std::max(s, J1); j <= Depth && j <= J2; ++j)
      Set(i, j, std::max(GradientLevel(double(j) / double(Depth)), v));
  }
}

}  // namespace

void IEDrawRightShadow(platform::TCanvas* Canvas, platform::TBitmap* Bitmap, int32_t Left, int32_t Top,
                       int32_t Right, int32_t Bottom, int32_t Style) {
  // The bounds are inclusive. W is the thickness of the shadow and H its length; in
  // IEDrawBottomShadow the roles are swapped.
  const int64_t W = int64_t(Right) - Left + 1, H = int64_t(Bottom) - Top + 1;
  if (W <= 0 || H <= 0) return;
  TShadowTarget t{Canvas, Bitmap};
  int64_t bx1, by1, bx2, by2;
  // Bounds are absolute. The calls below subtract Left or Top where the strip counts its steps or
  // depths from zero.
  t.Bounds(bx1, by1, bx2, by2);
  switch (Style) {
    case IEShadowFill:
      if (Canvas)
        Canvas->FillRect(platform::Rect(Left, IESaturate32(Top + W), Right, IESaturate32(int64_t(Bottom) + 1)));
      break;
    case IEShadowSoft:
      // Steps run across in x and positions down in y. The strip starts W below Top, so the shadow
      // sets in lower than the object's upper corner.
      SoftShadowStrip(W, Top + W, int64_t(Bottom) - W + 3, bx1 - Left, bx2 - Left, by1, by2,
                      [&](int64_t g, int64_t y, double f) { t.Darken(int32_t(Left + g), int32_t(y), f); });
      break;
    case IEShadowGradient:
      // Here the steps run down the length and the depths across, the reverse of the soft style.
      // SetGray replaces what was there, whereas Darken keeps the background visible.
      GradientShadowStrip(H, W, by1 - Top, by2 - Top, bx1 - Left, bx2 - Left, [&](int64_t i, int64_t j, int32_t v) {
        t.SetGray(int32_t(Left + j), int32_t(Top + i), v);
      });
      break;
    default:
      break;
  }
}

void IEDrawBottomShadow(platform::TCanvas* Canvas, platform::TBitmap* Bitmap, int32_t Left, int32_t Top,
                        int32_t Right, int32_t Bottom, int32_t Style) {
  const int64_t W = int64_t(Right) - Left + 1, H = int64_t(Bottom) - Top + 1;
  if (W <= 0 || H <= 0) return;
  TShadowTarget t{Canvas, Bitmap};
  int64_t bx1, by1, bx2, by2;
  t.Bounds(bx1, by1, bx2, by2);
  switch (Style) {
    case IEShadowFill:
      if (Canvas)
        Canvas->FillRect(platform::Rect(IESaturate32(Left + H), Top, IESaturate32(int64_t(Right) + 1), Bottom));
      break;
    case IEShadowSoft:
      // The right shadow turned on its side: steps are rows, positions are columns, and the strip
      // starts H to the right of Left.
      SoftShadowStrip(H, Left + H, int64_t(Right) - H + 1, by1 - Top, by2 - Top, bx1, bx2,
                      [&](int64_t r, int64_t x, double f) { t.Darken(int32_t(x), int32_t(Top + r), f); });
      break;
    case IEShadowGradient:
      GradientShadowStrip(W, H, bx1 - Left, bx2 - Left, by1 - Top, by2 - Top, [&](int64_t i, int64_t j, int32_t v) {
        t.SetGray(int32_t(Left + i), int32_t(Top + j), v);
      });
      break;
    default:
      break;
  }
}

void IEDrawSoftShadow(platform::TBitmap* Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  // The margin around the object that the blurred shadow may reach.
  constexpr int32_t B = 5;
  if (!Bitmap || Bitmap->PixelFormat() != platform::TPixelFormat::pf24bit) return;
  const int64_t W64 = int64_t(Right) - Left, H64 = int64_t(Bottom) - Top;
  // Besides empty rectangles this keeps the mask size within what int32_t can hold once the
  // margins are added.
  if (W64 <= 0 || H64 <= 0 || W64 > 65536 || H64 > 65536) return;
  const int32_t W = int32_t(W64), H = int32_t(H64);
  TIEBitmap mask;
  if (!mask.Allocate(W + 2 * B, H + 2 * B, ie8g)) return;
  mask.Fill(0);
  // FillRect includes its last column and row, so the block reaches two pixels past the object at
  // the right and bottom. The shadow is a little heavier on those sides.
  mask.FillRect(B, B, B + W + 1, B + H + 1, 255);
  IEGaussianBlurGray(&mask, 0, 0, mask.Width() - 1, mask.Height() - 1, B / 2.0);
  const int32_t bw = Bitmap->Width(), bh = Bitmap->Height();
  for (int64_t y = std::max<int64_t>(int64_t(Top) - B, 0); y <= std::min<int64_t>(int64_t(Bottom) + B, bh - 1); ++y) {
    // Image row Top - B is mask row 0. Row Bottom + B falls just behind the last mask row, which
    // the next test skips.
    const int64_t my = y - Top + B;
    if (my < 0 || my >= mask.Height()) continue;
    const uint8_t* m = static_cast<const uint8_t*>(mask.ScanLine(int32_t(my)));
    uint8_t* p = Bitmap->ScanLine(int32_t(y));
    for (int64_t x = std::max<int64_t>(int64_t(Left) - B, 0); x <= std::min<int64_t>(int64_t(Right) + B, bw - 1); ++x) {
      const int64_t mx = x - Left + B;
      if (mx < 0 || mx >= mask.Width()) continue;
      // The object's own pixels stay as they are, with Right and Bottom outside it.
      if (x >= Left && x < Right && y >= Top && y < Bottom) continue;
      // A mask value of 255 turns the pixel black, 51 keeps 0.8 of it, and 0 leaves it unchanged.
      const double f = 1 - m[mx] / 255.0;
      for (int c = 0; c < 3; ++c) p[size_t(x) * 3 + c] = uint8_t(std::trunc(p[size_t(x) * 3 + c] * f));
    }
  }
}

void IEBellCurve(int32_t n, double Low, double High, std::vector<double>& Values, double s) {
  Values.clear();
  // A count whose values the allocator would refuse gives none.
  if (n <= 0 || !IEAllocationAllowed(int64_t(n) * int64_t(sizeof(double)))) return;
  Values.assign(size_t(n), 0.0);
  double top = 0;
  for (int32_t i = 0; i < n; ++i) {
    // u runs from -1 up to 1 - 2 / n, so for an even n the peak falls exactly on entry n / 2.
    const double u = 2.0 * i / n - 1;
    Values[size_t(i)] = std::exp(-s * s * u * u / 2);
    top = std::max(top, Values[size_t(i)]);
  }
  // Dividing by the largest sample makes the peak exactly High even when no sample hits the
  // centre. Low is the level of a vanished bell, and the ends stay above it when s is small.
  for (double& v : Values) v = v / top * (High - Low) + Low;
}

namespace {
// Returns false when the bitmap is null, the size is not positive, the memory is refused or the
// platform raises. Callers must then not touch the rows.
bool Make24(platform::TBitmap* Bitmap, int32_t Width, int32_t Height) {
  if (!Bitmap || Width <= 0 || Height <= 0) return false;
  // The size is the caller's: held to what the image allocator would grant.
  if (!IEAllocationAllowed((int64_t(Width) * 24 + 31) / 32 * 4 * Height)) return false;
  try {
    Bitmap->SetPixelFormat(platform::TPixelFormat::pf24bit);
    Bitmap->SetSize(Width, Height);
  } catch (const platform::Exception&) {
    return false;
  }
  return Bitmap->Width() == Width && Bitmap->Height() == Height;
}
}  // namespace

void IEFillStripePattern(platform::TBitmap* Bitmap, int32_t Width, int32_t Height) {
  if (!Make24(Bitmap, Width, Height)) return;
  std::vector<double> levels;
  // The samples 0.882, 0.969, 1 and 0.969 give the grays 240, 251, 255 and 251, repeated every
  // four rows.
  IEBellCurve(4, 130, 255, levels, 0.5);
  for (int32_t y = 0; y < Height; ++y)
    std::memset(Bitmap->ScanLine(y), int(std::trunc(levels[size_t(y % 4)])), size_t(Width) * 3);
}

void IEFillGrayNoiseTexture(platform::TBitmap* Bitmap, int32_t Width, int32_t Height) {
  if (!Make24(Bitmap, Width, Height)) return;
  std::vector<double> bell;
  IEBellCurve(Width, 160, 208, bell, 3);
  // IEBellCurve gives an empty list when its memory is refused, and the loop below indexes it by
  // column.
  if (int64_t(bell.size()) != Width) return;
  int32_t offset = platform::Random(11);
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* p = Bitmap->ScanLine(y);
    // The offset holds for a run of at least 100 pixels before a new one is drawn. The counter
    // restarts with each row, but the offset carries over from the row above.
    int32_t counter = 0, limit = platform::Random(Width) + 100;
    for (int32_t x = 0; x < Width; ++x) {
      if (++counter > limit) {
        offset = platform::Random(11);
        counter = 0;
        limit = platform::Random(Width) + 100;
      }
      // The bell brightens the middle columns and the offset adds the noise. The same byte goes
      // into the three components, so the result is gray.
      std::memset(p + size_t(x) * 3, std::min(int32_t(std::trunc(bell[size_t(x)])) + offset, 255), 3);
    }
  }
}

}  // namespace imaging
