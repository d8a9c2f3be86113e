// Rectangle and point tests, hit-testing distances, angles, polygons and the shadows and
// patterns drawn around the image.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/core/services/ie_display_services.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "imaging/processing/ie_imports_drawing.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/gui/controls.h"

namespace {

using namespace imaging;
using platform::TPoint;
using platform::TRect;
constexpr double Pi = std::numbers::pi;

TEST(GeomDrawingRoutines, RectanglesAndSizes) {
  EXPECT_TRUE(IEPointInRect(5, 5, 5, 5, 5, 5));
  EXPECT_FALSE(IEPointInRect(6, 5, 5, 5, 5, 5));
  EXPECT_TRUE(IEPointInRectAnyOrder(3, 3, 10, 10, 0, 0));
  // Touching edges overlap; corners of the first rectangle in any order.
  EXPECT_TRUE(IERectsOverlap(10, 10, 0, 0, 10, 10, 20, 20));
  EXPECT_FALSE(IERectsOverlap(10, 10, 0, 0, 11, 0, 20, 20));
  EXPECT_FALSE(IERectsOverlap(0, 0, 10, 9, 0, 10, 20, 20));
  // A component without a windowed owner, or whose windowed owner has no handle yet.
  platform::TComponent loose(nullptr);
  EXPECT_EQ(IEFindWindowHandle(&loose), 0u);
  EXPECT_EQ(IEFindWindowHandle(nullptr), 0u);
  platform::TWinControl window(nullptr);
  auto* child = new platform::TComponent(&window);
  EXPECT_EQ(IEFindWindowHandle(child), 0u);
  TRect r{5, 5, 5, 5};
  IEExtendRect(r, 2, 9);
  EXPECT_EQ(r, (TRect{2, 5, 5, 9}));

  int32_t w = -7, h = -7;
  IEFitSize(100, 50, 595, 842, w, h);
  EXPECT_EQ(w, 595);
  EXPECT_EQ(h, 297);
  IEFitSize(1000, 1, 10, 10, w, h);  // never below 1
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 1);
  w = h = -7;
  IEFitSize(0, 50, 595, 842, w, h);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(h, -7);
}

TEST(GeomDrawingRoutines, Distances) {
  struct Case {
    int32_t x, y, x1, y1, x2, y2;
    double want;
  };
  const Case segment[] = {
      {0, 5, 0, 0, 10, 0, 5},          // beside the segment
      {20, 0, 0, 0, 10, 0, 10},        // beyond the end: to the end point
      {-3, 4, 0, 0, 10, 0, 5},         // before the start
      {3, 4, 0, 0, 0, 0, 5},           // a point-like segment
      {100000, 0, 0, 0, 10, 0, 1e6},   // too far to matter
  };
  for (const Case& c : segment)
    EXPECT_DOUBLE_EQ(IEPointSegmentDistance(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.want) << c.x << "," << c.y;
  EXPECT_DOUBLE_EQ(IEPointLineDistance(20, 3, 0, 0, 10, 0), 3);

  const TPoint poly[] = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_DOUBLE_EQ(IEPointPolylineDistance(0, 5, poly, 3, false, 1, 1, 1, 0, 0, 0, 0), 5);
  EXPECT_NEAR(IEPointPolylineDistance(0, 5, poly, 3, true, 1, 1, 1, 0, 0, 0, 0), std::sqrt(12.5), 1e-9);
  // Scaled by 2 after taking 5 off and moved by 1: (10, 0) lands on (11, -9).
  EXPECT_DOUBLE_EQ(IEPointPolylineDistance(11, -9, poly, 3, false, 1, 2, 2, 5, 5, 1, 1), 0);
  EXPECT_DOUBLE_EQ(IEPointPolylineDistance(0, 0, poly, 0, false, 1, 1, 1, 0, 0, 0, 0), 1e6);
  EXPECT_LT(IEPointPolylineDistance(5, 3, poly, 3, false, 6, 1, 1, 0, 0, 0, 0), 1);  // a wide pen reaches

  EXPECT_DOUBLE_EQ(IEPointRectDistance(5, 5, 0, 0, 10, 10, true, 1), 0);
  EXPECT_DOUBLE_EQ(IEPointRectDistance(5, 4, 0, 0, 10, 10, false, 1), 4);
  EXPECT_DOUBLE_EQ(IEPointRectDistance(5, 4, 0, 0, 10, 10, false, 4), 2);  // sides moved by up to 2
  EXPECT_EQ(IEPointRectDistance(5, 4, 0, 0, 10, 10, false, -1), 2147483647.0);

  EXPECT_DOUBLE_EQ(IEPointEllipseDistance(50, 50, 0, 0, 100, 100, true, 1), 0);
  EXPECT_GT(IEPointEllipseDistance(50, 50, 0, 0, 100, 100, false, 1), 45);
  // Every part of the outline is hit, the last chord included.
  for (double a = 0; a < 2 * Pi; a += 0.05) {
    const int32_t x = int32_t(50 + 50 * std::cos(a)), y = int32_t(50 + 50 * std::sin(a));
    EXPECT_LT(IEPointEllipseDistance(x, y, 0, 0, 100, 100, false, 1), 4) << a;
  }
  EXPECT_EQ(IEPointEllipseDistance(0, 0, 0, 0, 10, 10, true, -2), 2147483647.0);
}

TEST(GeomDrawingRoutines, Angles) {
  EXPECT_NEAR(IELineAngle(0, 0, 10, -10), Pi / 4, 1e-12);
  EXPECT_NEAR(IELineAngle(0, 0, -10, 0), Pi, 1e-12);
  EXPECT_NEAR(IELineAngle(0, 0, 0, 10), 3 * Pi / 2, 1e-12);
  EXPECT_EQ(IELineAngle(3, 3, 3, 3), 0);
  EXPECT_EQ(IEArcCos(-1), 0);
  EXPECT_EQ(IEArcCos(1), 0);
  EXPECT_NEAR(IEArcCos(0), Pi / 2, 1e-12);
  EXPECT_NEAR(IEAngleBetweenSegments(0, 0, 10, 0, 10, 10), Pi / 2, 1e-12);
  EXPECT_NEAR(IEAngleBetweenSegments(0, 0, 10, 0, 20, 0), 0, 1e-12);
  EXPECT_EQ(IEAngleBetweenSegments(0, 0, 0, 0, 20, 0), 0);
  EXPECT_EQ(IECounterClockwise(0, 0, 10, 0, 10, 10), 1);
  EXPECT_EQ(IECounterClockwise(0, 0, 10, 0, 10, -10), -1);
  EXPECT_EQ(IECounterClockwise(0, 0, 10, 0, -5, 0), -1);  // collinear, behind
  EXPECT_EQ(IECounterClockwise(0, 0, 10, 0, 20, 0), 1);   // collinear, further
  EXPECT_EQ(IECounterClockwise(0, 0, 10, 0, 5, 0), 0);    // collinear, between
  // The same right angle, measured from either side by the turn's orientation.
  EXPECT_NEAR(IEVertexAngle(0, 10, 0, 0, 10, 0), Pi / 2, 1e-12);
  EXPECT_NEAR(IEVertexAngle(10, 0, 0, 0, 0, 10), 3 * Pi / 2, 1e-12);

  struct Snap {
    int32_t x, y, wx, wy;
  };
  const Snap snaps[] = {{100, 10, 100, 0}, {10, 100, 0, 100},  {50, 40, 50, 50},   {-50, 40, -50, 50},
                        {50, -40, 50, -50}, {-50, -40, -40, -40}, {0, 20, 0, 20},   {20, 0, 20, 0},
                        // straight left of and above the reference: already straight, they stay
                        {-20, 0, -20, 0},   {0, -20, 0, -20}};
  for (const Snap& s : snaps) {
    int32_t x = s.x, y = s.y;
    IESnapLineAngle(0, 0, x, y);
    EXPECT_EQ(x, s.wx) << s.x << "," << s.y;
    EXPECT_EQ(y, s.wy) << s.x << "," << s.y;
  }
}

TEST(GeomDrawingRoutines, Polygons) {
  const TPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    int32_t x, y;
    bool in;
  };
  // Half-open: left and top edges inside, right and bottom edges outside.
  const Case cases[] = {{5, 5, true}, {0, 5, true}, {5, 0, true}, {10, 5, false}, {5, 10, false}, {-1, 5, false}};
  for (const Case& c : cases) EXPECT_EQ(IEPointInPolygon(c.x, c.y, square, 3), c.in) << c.x << "," << c.y;
  EXPECT_FALSE(IEPointInPolygon(0, 0, square, -1));
  // Scaled by 2 and moved by 100: the square covers 100..119.
  EXPECT_TRUE(IEPointInScaledPolygon(115, 115, square, 2, 2, 100, 100, 0, 0, 4));
  EXPECT_FALSE(IEPointInScaledPolygon(5, 5, square, 2, 2, 100, 100, 0, 0, 4));

  TPoint p[] = {{10, 0}, {0, 10}};
  IERotatePoints(p, 1, 0, 0, 90);  // counter-clockwise on screen: right turns to up
  EXPECT_EQ(p[0], (TPoint{0, -10}));
  EXPECT_EQ(p[1], (TPoint{10, 0}));
}

std::unique_ptr<platform::TBitmap> Bitmap24(int32_t w, int32_t h, uint8_t fill) {
  auto b = std::make_unique<platform::TBitmap>();
  b->SetPixelFormat(platform::TPixelFormat::pf24bit);
  b->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y) std::memset(b->ScanLine(y), fill, size_t(w) * 3);
  return b;
}

TEST(GeomDrawingRoutines, SoftShadowDarkensOnlyTheBandOutside) {
  auto b = Bitmap24(40, 40, 200);
  IEDrawSoftShadow(b.get(), 10, 10, 30, 30);
  EXPECT_EQ(b->ScanLine(20)[20 * 3], 200);  // inside
  EXPECT_EQ(b->ScanLine(0)[0], 200);        // beyond the band
  EXPECT_LT(b->ScanLine(31)[31 * 3], 200);  // just beyond the bottom right corner
  EXPECT_LT(b->ScanLine(20)[30 * 3], b->ScanLine(20)[34 * 3]);  // darker near the edge
  // A rectangle reaching past the bitmap is clipped.
  IEDrawSoftShadow(b.get(), 30, 30, 60, 60);
  IEDrawSoftShadow(b.get(), 5, 5, 5, 30);  // empty
}

TEST(GeomDrawingRoutines, ShadowStrips) {
  // Right strip of a 6-pixel-wide area below its first 6 rows.
  auto soft = Bitmap24(20, 30, 200);
  IEDrawRightShadow(nullptr, soft.get(), 10, 0, 15, 20, IEShadowSoft);
  EXPECT_LT(soft->ScanLine(10)[15 * 3], 200);
  EXPECT_EQ(soft->ScanLine(2)[12 * 3], 200);  // above the strip
  EXPECT_EQ(soft->ScanLine(10)[5 * 3], 200);  // left of it
  auto grad = Bitmap24(20, 30, 7);
  IEDrawRightShadow(nullptr, grad.get(), 10, 0, 15, 20, IEShadowGradient);
  EXPECT_EQ(grad->ScanLine(0)[10 * 3], 255);  // exp(1) / e at the top row
  EXPECT_NE(grad->ScanLine(20)[16 * 3], 7);
  auto bottom = Bitmap24(30, 20, 200);
  IEDrawBottomShadow(nullptr, bottom.get(), 0, 10, 20, 15, IEShadowSoft);
  EXPECT_LT(bottom->ScanLine(14)[10 * 3], 200);
  EXPECT_EQ(bottom->ScanLine(14)[2 * 3], 200);
  auto none = Bitmap24(20, 20, 9);
  IEDrawRightShadow(nullptr, none.get(), 0, 0, 10, 10, 0);
  IEDrawBottomShadow(nullptr, none.get(), 10, 0, 0, 10, IEShadowSoft);  // empty area
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t i = 0; i < 60; ++i) ASSERT_EQ(none->ScanLine(y)[i], 9);
}

TEST(GeomDrawingRoutines, BellCurveAndPatterns) {
  std::vector<double> v;
  IEBellCurve(5, 10, 20, v, 2);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_DOUBLE_EQ(*std::max_element(v.begin(), v.end()), 20);
  // u runs -1, -0.6, -0.2, 0.2, 0.6: the peak is shared by the two middle values.
  EXPECT_DOUBLE_EQ(v[2], 20);
  EXPECT_DOUBLE_EQ(v[3], 20);
  EXPECT_DOUBLE_EQ(v[1], v[4]);
  EXPECT_LT(v[0], v[1]);
  IEBellCurve(0, 0, 1, v, 1);
  EXPECT_TRUE(v.empty());

  platform::TBitmap stripes;
  IEFillStripePattern(&stripes, 3, 9);
  ASSERT_EQ(stripes.Width(), 3);
  ASSERT_EQ(stripes.PixelFormat(), platform::TPixelFormat::pf24bit);
  EXPECT_EQ(stripes.ScanLine(0)[0], stripes.ScanLine(4)[8]);
  EXPECT_NE(stripes.ScanLine(0)[0], stripes.ScanLine(2)[0]);
  platform::TBitmap noise;
  IEFillGrayNoiseTexture(&noise, 50, 4);
  ASSERT_EQ(noise.Height(), 4);
  for (int32_t x = 0; x < 50; ++x) {
    const uint8_t* p = noise.ScanLine(1) + x * 3;
    EXPECT_GE(p[0], 160);
    EXPECT_LE(p[0], 218);
    EXPECT_EQ(p[0], p[2]);
  }
}

// Colour of a pixel of a 24-bit bitmap as red, green, blue.
std::vector<uint8_t> Rgb(platform::TBitmap& b, int32_t x, int32_t y) {
  const uint8_t* p = b.ScanLine(y) + x * 3;
  return {p[2], p[1], p[0]};
}

TEST(GeomDrawingRoutines, FramesAndShading) {
  auto b = Bitmap24(20, 20, 255);
  IEDraw3DFrame(b->Canvas(), 2, 2, 10, 10, 0x0000FF, 0xFF0000);  // red top-left, blue bottom-right
  EXPECT_EQ(Rgb(*b, 2, 5), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(Rgb(*b, 5, 2), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(Rgb(*b, 5, 10), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(Rgb(*b, 10, 5), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(Rgb(*b, 5, 5), (std::vector<uint8_t>{255, 255, 255}));
  auto c = Bitmap24(20, 20, 255);
  TIECanvas ie(*c->Canvas(), false, false);
  IEDraw3DFrameIE(&ie, 2, 2, 10, 10, 0x00FF00, 0x000000);
  EXPECT_EQ(Rgb(*c, 2, 5), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(Rgb(*c, 10, 5), (std::vector<uint8_t>{0, 0, 0}));

  auto s = Bitmap24(20, 20, 255);
  IEShadeOutsideRect(s->Canvas(), 0, 0, 19, 19, 5, 5, 15, 15);
  EXPECT_EQ(Rgb(*s, 0, 0), (std::vector<uint8_t>{105, 105, 105}));
  EXPECT_EQ(Rgb(*s, 18, 10), (std::vector<uint8_t>{105, 105, 105}));
  EXPECT_EQ(Rgb(*s, 10, 10), (std::vector<uint8_t>{255, 255, 255}));
  auto e = Bitmap24(4, 4, 255);
  IEShadeOutsideRect(e->Canvas(), 0, 0, 3, 3, 2, 2, 2, 3);  // empty inner rectangle
  EXPECT_EQ(Rgb(*e, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
}

TEST(GeomDrawingRoutines, HintBoxes) {
  auto b = Bitmap24(60, 40, 255);
  b->ScanLine(39)[59 * 3] = 7;  // under the box after it is pushed inside
  std::unique_ptr<platform::TBitmap> saved;
  platform::TBrush brush;
  brush.SetColor(0x00FF00);
  int32_t x = 100, y = -5;
  IEDrawHintBox(b->Canvas(), x, y, 0x0000FF, 0xFF0000, 40, 60, saved, &brush, nullptr, "");
  // The box (12 x 12 without text extent) stays one pixel inside the limits.
  ASSERT_TRUE(saved);
  const int32_t w = saved->Width();
  EXPECT_GE(w, 12);
  EXPECT_EQ(x, 59 - w);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(saved->PixelFormat(), platform::TPixelFormat::pf24bit);
  EXPECT_EQ(Rgb(*b, x + 6, y + 8), (std::vector<uint8_t>{0, 0, 255}));          // left edge: colour 2
  EXPECT_EQ(Rgb(*b, x + w - 1, y + 8), (std::vector<uint8_t>{255, 0, 0}));      // right edge: colour 1
  EXPECT_EQ(Rgb(*b, x + 8, y + 8), (std::vector<uint8_t>{0, 255, 0}));          // brush inside
  EXPECT_EQ(Rgb(*saved, 0, 0), (std::vector<uint8_t>{255, 255, 255}));         // what was under it

  auto t = Bitmap24(40, 40, 255);
  int32_t tx = -3, ty = 4;
  IEDrawTranslucentHintBox(t->Canvas(), tx, ty, "", "");
  EXPECT_EQ(tx, 0);
  EXPECT_EQ(Rgb(*t, 8, 12), (std::vector<uint8_t>{255, 255, 176}));  // light yellow at half over white
  EXPECT_EQ(Rgb(*t, 6, 12), (std::vector<uint8_t>{255, 255, 255}));  // white left edge
}

}  // namespace

namespace {
using namespace imaging;
bool Darkened(platform::TBitmap& b, int32_t x, int32_t y, uint8_t was) { return b.ScanLine(y)[3 * x] != was; }
}  // namespace

// Coordinates and sizes at the ends of the 32-bit range: sums stay at the range's ends instead
// of wrapping to the other side, and the shading and shadows cover what the canvas shows of
// their rectangles (a bottom past 2^31 once wrapped the bands to nothing), visiting nothing
// beyond it.
TEST(GeomDrawingRoutines, CoordinatesAtTheEndsOfTheRange) {
  struct PointCase {
    TPoint a, b, sum, difference;
  };
  const PointCase points[] = {
      {{INT32_MAX, 5}, {1, -5}, {INT32_MAX, 0}, {INT32_MAX - 1, 10}},
      {{INT32_MIN, INT32_MAX}, {-1, INT32_MIN}, {INT32_MIN, -1}, {INT32_MIN + 1, INT32_MAX}},
      {{1000000000, -1000000000}, {2000000000, -2000000000}, {INT32_MAX, INT32_MIN}, {-1000000000, 1000000000}},
  };
  for (const PointCase& c : points) {
    TPoint r;
    IEPointAdd(c.a, c.b, r);
    EXPECT_EQ(r.X, c.sum.X);
    EXPECT_EQ(r.Y, c.sum.Y);
    IEPointSub(c.a, c.b, r);
    EXPECT_EQ(r.X, c.difference.X);
    EXPECT_EQ(r.Y, c.difference.Y);
  }
  // Snapped to the diagonal at the right end of the range, the end stays there.
  int32_t x = INT32_MAX - 5, y = 1010;
  IESnapLineAngle(INT32_MAX - 1005, 0, x, y);
  EXPECT_EQ(x, INT32_MAX);
  EXPECT_EQ(y, 1010);
  // Turning a point at the edge of the range half round keeps it at the other edge.
  TPoint far[1] = {{INT32_MAX, 0}};
  IERotatePoints(far, 0, -1000, 0, 180);
  EXPECT_EQ(far[0].X, INT32_MIN);

  // Shading outside a rectangle whose outer edges lie past the range.
  auto s = Bitmap24(20, 15, 255);
  IEShadeOutsideRect(s->Canvas(), -5, 10, INT32_MAX, INT32_MAX, 4, 12, 8, INT32_MAX - 1);
  EXPECT_TRUE(Darkened(*s, 0, 14, 255));   // left band, below y 10
  EXPECT_TRUE(Darkened(*s, 19, 14, 255));  // right band
  EXPECT_FALSE(Darkened(*s, 6, 14, 255));  // the inner rectangle
  EXPECT_FALSE(Darkened(*s, 0, 9, 255));   // above the outer one

  // Shadows of an area as tall as the range: the strip covers the bitmap's rows.
  for (int32_t style : {IEShadowSoft, IEShadowGradient}) {
    auto r = Bitmap24(20, 15, 200);
    IEDrawRightShadow(nullptr, r.get(), 3, INT32_MIN, 6, INT32_MAX, style);
    EXPECT_TRUE(Darkened(*r, 4, 7, 200)) << style;
    EXPECT_FALSE(Darkened(*r, 10, 7, 200)) << style;
    auto b = Bitmap24(20, 15, 200);
    IEDrawBottomShadow(nullptr, b.get(), INT32_MIN, 3, INT32_MAX, 6, style);
    EXPECT_TRUE(Darkened(*b, 10, 4, 200)) << style;
    EXPECT_FALSE(Darkened(*b, 10, 10, 200)) << style;
  }
}
