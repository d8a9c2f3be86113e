// The anti-aliasing graphics library: aliased drawing against the graphics layer's own
// primitives, coverage and compositing of anti-aliased shapes, pens, brushes, paths, and
// the module's loading and object lifetime.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/fill.h"
#include "platform/graphics/gdiplus.h"
#include "platform/graphics/gdiplus_module.h"
#include "platform/graphics/lines.h"
#include "platform/graphics/region.h"
#include "platform/graphics/shapes.h"

using namespace platform;

namespace {

class GdiPlus : public ::testing::Test {
protected:
  void SetUp() override {
    GdiplusStartupInput in;
    ASSERT_EQ(GdiplusStartup(&FToken, &in, nullptr), Ok);
  }
  void TearDown() override { GdiplusShutdown(FToken); }

  uintptr_t FToken = 0;
};

std::unique_ptr<TBitmap> Surface(int32_t W, int32_t H, TPixelFormat Pf = TPixelFormat::pf24bit, uint32_t Seed = 0) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(Pf);
  b->SetSize(W, H);
  // Black (index 0), or noise from the seed.
  std::mt19937 rng(Seed);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* r = b->ScanLine(y);
    for (int32_t i = 0; i < TDIBSurface::BytesPerRow(W, b->Surface().BitCount()); ++i) r[i] = Seed ? uint8_t(rng()) : 0;
  }
  return b;
}

std::vector<uint8_t> Bytes(TBitmap& B) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < B.Height(); ++y) {
    const uint8_t* r = B.ScanLine(y);
    v.insert(v.end(), r, r + TDIBSurface::BytesPerRow(B.Width(), B.Surface().BitCount()));
  }
  return v;
}

// A graphics object over a bitmap's canvas, freed with the helper.
struct TGraphics {
  explicit TGraphics(TBitmap& B, int32_t Smoothing = SmoothingModeAntiAlias) {
    EXPECT_EQ(GdipCreateFromHDC(B.Canvas()->Handle(), &G), Ok);
    GdipSetSmoothingMode(G, Smoothing);
  }
  ~TGraphics() { GdipDeleteGraphics(G); }
  GpGraphics* G = nullptr;
};

struct TPenH {
  TPenH(ARGB C, float W, int32_t Join = LineJoinMiter) {
    EXPECT_EQ(GdipCreatePen1(C, W, UnitPixel, &P), Ok);
    GdipSetPenLineJoin(P, Join);
  }
  ~TPenH() { GdipDeletePen(P); }
  GpPen* P = nullptr;
};

struct TBrushH {
  explicit TBrushH(ARGB C) { EXPECT_EQ(GdipCreateSolidFill(C, &B), Ok); }
  TBrushH(int32_t Hatch, ARGB Fore, ARGB Back) { EXPECT_EQ(GdipCreateHatchBrush(Hatch, Fore, Back, &B), Ok); }
  ~TBrushH() { GdipDeleteBrush(B); }
  GpBrush* B = nullptr;
};

// Red channel of a 24-bit pixel.
uint8_t Red(TBitmap& B, int32_t X, int32_t Y) { return B.ScanLine(Y)[X * 3 + 2]; }

// Bounding box of the pixels that differ between two equal-sized 24-bit bitmaps.
TRect Changed(TBitmap& A, TBitmap& B) {
  TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      if (std::memcmp(A.ScanLine(y) + x * 3, B.ScanLine(y) + x * 3, 3) != 0) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

std::vector<GpPoint> RandomPolygon(std::mt19937& Rng, int32_t W, int32_t H) {
  std::vector<GpPoint> pts(3 + Rng() % 6);
  for (GpPoint& p : pts) p = {int32_t(Rng() % (W + 10)) - 5, int32_t(Rng() % (H + 10)) - 5};
  return pts;
}

}  // namespace

// Smoothing mode 1 gives the graphics layer's own pixels for fills of rectangles and
// polygons and for one-pixel outlines, whatever the colours underneath.
TEST_F(GdiPlus, AliasedRectanglesAndPolygonsAreTheGraphicsLayersPixels) {
  std::mt19937 rng(44);
  for (int32_t i = 0; i < 300; ++i) {
    const std::vector<GpPoint> pts = RandomPolygon(rng, 40, 30);
    const bool outline = i % 2 == 1;
    const int32_t fillMode = int32_t(rng() % 2);
    auto ours = Surface(40, 30, TPixelFormat::pf24bit, 7), gdi = Surface(40, 30, TPixelFormat::pf24bit, 7);
    {
      TGraphics g(*ours, SmoothingModeHighSpeed);
      TBrushH brush(0xFF123456);
      TPenH pen(0xFFABCDEF, 1);
      if (outline)
        ASSERT_EQ(GdipDrawPolygonI(g.G, pen.P, pts.data(), int32_t(pts.size())), Ok);
      else
        ASSERT_EQ(GdipFillPolygonI(g.G, brush.B, pts.data(), int32_t(pts.size()), fillMode), Ok);
    }
    TCanvas& c = *gdi->Canvas();
    c.Brush()->SetColor(RGB(0x12, 0x34, 0x56));
    c.Pen()->SetColor(RGB(0xAB, 0xCD, 0xEF));
    (outline ? c.Brush()->SetStyle(TBrushStyle::bsClear) : c.Pen()->SetStyle(TPenStyle::psClear));
    SetPolyFillMode(c.Handle(), fillMode == FillModeWinding ? WINDING : ALTERNATE);
    c.Polygon(pts);
    EXPECT_EQ(Bytes(*ours), Bytes(*gdi)) << "case " << i;
  }
  // The fill covers the pixel centres in [x, x + w), the outline the ring from (x, y) to
  // (x + w, y + h) inclusive: together the graphics layer's Rectangle(x, y, x + w + 1, y + h + 1).
  const int32_t rects[][4] = {{3, 4, 10, 6}, {0, 0, 1, 1}, {-5, -5, 12, 9}, {30, 20, 20, 20}, {7, 7, 0, 5}};
  for (const auto& r : rects) {
    auto ours = Surface(40, 30, TPixelFormat::pf24bit, 9), gdi = Surface(40, 30, TPixelFormat::pf24bit, 9);
    {
      TGraphics g(*ours, SmoothingModeHighSpeed);
      TBrushH brush(0xFF123456);
      TPenH pen(0xFFABCDEF, 1);
      GdipFillRectangle(g.G, brush.B, float(r[0]), float(r[1]), float(r[2]) + 1, float(r[3]) + 1);
      GdipDrawRectangle(g.G, pen.P, float(r[0]), float(r[1]), float(r[2]), float(r[3]));
    }
    TCanvas& c = *gdi->Canvas();
    c.Brush()->SetColor(RGB(0x12, 0x34, 0x56));
    c.Pen()->SetColor(RGB(0xAB, 0xCD, 0xEF));
    c.Rectangle(r[0], r[1], r[0] + r[2] + 1, r[1] + r[3] + 1);
    EXPECT_EQ(Bytes(*ours), Bytes(*gdi)) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
  }
}

TEST_F(GdiPlus, AntialiasedDiscCoversItsArea) {
  auto b = Surface(64, 64);  // black
  {
    TGraphics g(*b);
    TBrushH white(0xFFFFFFFF);
    ASSERT_EQ(GdipFillEllipse(g.G, white.B, 12, 12, 40, 40), Ok);
  }
  double covered = 0;
  int32_t partial = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      covered += Red(*b, x, y) / 255.0;
      partial += Red(*b, x, y) != 0 && Red(*b, x, y) != 255;
    }
  EXPECT_NEAR(covered, std::numbers::pi * 400, std::numbers::pi * 400 * 0.01);
  EXPECT_GT(partial, 40);  // the rim is smoothed
  EXPECT_EQ(Red(*b, 32, 32), 255);
  EXPECT_NEAR(Red(*b, 32, 12), 127, 8);  // the top edge runs through the middle of pixel (32, 12)
}

// Colours with alpha 0 change nothing, whatever is drawn with them.
TEST_F(GdiPlus, InvisiblePensAndBrushesLeaveEveryByte) {
  for (int32_t smoothing : {SmoothingModeHighSpeed, SmoothingModeAntiAlias}) {
    auto b = Surface(40, 30, TPixelFormat::pf24bit, 3);
    const std::vector<uint8_t> before = Bytes(*b);
    {
      TGraphics g(*b, smoothing);
      TPenH pen(0x00FF0000, 3);
      TBrushH brush(0x0000FF00), hatch(HatchStyleCross, 0x00FFFFFF, 0x00000000);
      const GpPoint pts[] = {{2, 2}, {30, 5}, {12, 25}};
      for (GpBrush* br : {brush.B, hatch.B}) {
        GdipFillRectangle(g.G, br, 1, 1, 30, 20);
        GdipFillEllipse(g.G, br, 1, 1, 30, 20);
        GdipFillPolygonI(g.G, br, pts, 3, FillModeAlternate);
      }
      GdipDrawRectangle(g.G, pen.P, 1, 1, 30, 20);
      GdipDrawEllipse(g.G, pen.P, 1, 1, 30, 20);
      GdipDrawLinesI(g.G, pen.P, pts, 3);
      GdipDrawArc(g.G, pen.P, 1, 1, 30, 20, 10, 200);
    }
    EXPECT_EQ(Bytes(*b), before);
  }
}

// Pixel centres lie on integer coordinates: one-pixel outlines there are crisp.
TEST_F(GdiPlus, OnePixelOutlinesAtIntegerCoordinatesAreCrisp) {
  auto b = Surface(20, 14);
  {
    TGraphics g(*b);
    TPenH pen(0xFFFFFFFF, 1);
    ASSERT_EQ(GdipDrawRectangle(g.G, pen.P, 2, 3, 12, 8), Ok);
    ASSERT_EQ(GdipDrawLine(g.G, pen.P, 4, 6, 12, 6), Ok);
  }
  for (int32_t y = 0; y < 14; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const bool ring = (x == 2 || x == 14) && y >= 3 && y <= 11 ? true : (y == 3 || y == 11) && x >= 2 && x <= 14;
      const bool line = y == 6 && x >= 5 && x <= 11;  // its flat ends cut pixels 4 and 12 in half
      if (ring || line) {
        EXPECT_EQ(Red(*b, x, y), 255) << x << "," << y;
      } else if (!(y == 6 && (x == 4 || x == 12))) {
        EXPECT_EQ(Red(*b, x, y), 0) << x << "," << y;
      }
    }
  EXPECT_NEAR(Red(*b, 4, 6), 128, 1);
}

// On an 8-bit grey surface a grey colour lands as its own index; edges take the greys between.
TEST_F(GdiPlus, GreyOnAnEightBitGreySurfaceIsItsOwnIndex) {
  auto b = Surface(40, 40, TPixelFormat::pf8bit);  // index 0, black
  {
    TGraphics g(*b);
    TBrushH grey(0xFF909090);
    ASSERT_EQ(GdipFillEllipse(g.G, grey.B, 5, 5, 30, 30), Ok);
  }
  EXPECT_EQ(b->ScanLine(20)[20], 0x90);
  std::set<uint8_t> seen;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      EXPECT_LE(b->ScanLine(y)[x], 0x90);
      seen.insert(b->ScanLine(y)[x]);
    }
  EXPECT_GT(seen.size(), 10u);
}

TEST_F(GdiPlus, ColoursCompositeSourceOverAndKeepTheFourthByte) {
  auto b = Surface(4, 1, TPixelFormat::pf32bit);
  for (int32_t x = 0; x < 4; ++x) std::memcpy(b->ScanLine(0) + 4 * x, "\x10\x20\xF0\x5A", 4);  // B G R, fourth
  {
    TGraphics g(*b, SmoothingModeHighSpeed);
    TBrushH half(0x80FFFFFF), opaque(0xFF0000FF);
    GdipFillRectangle(g.G, half.B, 0, 0, 2, 1);
    GdipFillRectangle(g.G, opaque.B, 2, 0, 1, 1);
  }
  const uint8_t* p = b->ScanLine(0);
  // 0x80 / 255 of white over (0xF0, 0x20, 0x10)
  EXPECT_EQ(std::vector<uint8_t>(p, p + 16), (std::vector<uint8_t>{0x88, 0x90, 0xF8, 0x5A, 0x88, 0x90, 0xF8, 0x5A,
                                                                    0xFF, 0x00, 0x00, 0x5A, 0x10, 0x20, 0xF0, 0x5A}));

  // Anti-aliased, over runs of full coverage and the edges between.
  auto wide = Surface(64, 16, TPixelFormat::pf32bit, 8);
  std::vector<uint8_t> fourth;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 64; ++x) fourth.push_back(wide->ScanLine(y)[4 * x + 3]);
  {
    TGraphics g(*wide);
    TBrushH opaque(0xFF0000FF);
    GdipFillEllipse(g.G, opaque.B, 0, 0, 63, 15);
  }
  std::vector<uint8_t> after;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 64; ++x) after.push_back(wide->ScanLine(y)[4 * x + 3]);
  EXPECT_EQ(after, fourth);
  EXPECT_EQ(std::vector<uint8_t>(wide->ScanLine(8) + 4 * 30, wide->ScanLine(8) + 4 * 30 + 3),
            (std::vector<uint8_t>{0xFF, 0, 0}));
}

TEST_F(GdiPlus, HatchesAreAnchoredAtTheSurfaceOriginWithTheirBackground) {
  auto b = Surface(16, 8, TPixelFormat::pf24bit, 5);
  const std::vector<uint8_t> before = Bytes(*b);
  {
    TGraphics g(*b, SmoothingModeHighSpeed);
    TBrushH cross(HatchStyleCross, 0xFFFFFFFF, 0x00000000);  // transparent background
    GdipFillRectangle(g.G, cross.B, 3, 2, 10, 5);
  }
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 3 && x < 13 && y >= 2 && y < 7;
      const bool line = y % 8 == 4 || x % 8 == 4;
      const uint8_t* px = b->ScanLine(y) + 3 * x;
      const uint8_t* old = before.data() + size_t(y) * TDIBSurface::BytesPerRow(16, 24) + 3 * x;
      if (inside && line)
        EXPECT_EQ(std::vector<uint8_t>(px, px + 3), std::vector<uint8_t>(3, 0xFF)) << x << "," << y;
      else
        EXPECT_EQ(std::memcmp(px, old, 3), 0) << x << "," << y;
    }
}

// Wide pens, joins and dashes stay within the shape's box grown by the pen width.
TEST_F(GdiPlus, NothingChangesOutsideTheShapeGrownByThePenWidth) {
  std::mt19937 rng(12);
  for (int32_t i = 0; i < 60; ++i) {
    auto b = Surface(80, 60), before = Surface(80, 60);
    const std::vector<GpPoint> pts = RandomPolygon(rng, 60, 40);
    const float width = 1 + float(rng() % 8);
    const int32_t join = int32_t(1 + rng() % 2);  // bevel, round (miters reach further)
    {
      TGraphics g(*b);
      TPenH pen(0xFFFFFFFF, width, join);
      GdipSetPenDashStyle(pen.P, int32_t(rng() % 5));
      std::vector<GpPoint> moved = pts;
      for (GpPoint& p : moved) p = {p.X + 10, p.Y + 10};
      if (i % 2)
        GdipDrawLinesI(g.G, pen.P, moved.data(), int32_t(moved.size()));
      else
        GdipDrawEllipse(g.G, pen.P, float(moved[0].X), float(moved[0].Y), float(pts[1].X), float(pts[1].Y));
      if (i % 2 == 0) {
        moved = {moved[0], {moved[0].X + pts[1].X, moved[0].Y + pts[1].Y}};
      }
      int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, btm = INT32_MIN;
      for (const GpPoint& p : moved) {
        l = std::min(l, p.X), t = std::min(t, p.Y), r = std::max(r, p.X), btm = std::max(btm, p.Y);
      }
      const TRect changed = Changed(*b, *before);
      if (changed.Left == INT32_MAX) continue;
      const int32_t grow = int32_t(std::ceil(width));
      EXPECT_GE(changed.Left, l - grow) << i;
      EXPECT_GE(changed.Top, t - grow) << i;
      EXPECT_LE(changed.Right, r + grow + 1) << i;
      EXPECT_LE(changed.Bottom, btm + grow + 1) << i;
    }
  }
}

// A call's coverage is gone once it is drawn: a later call on the same graphics object,
// whose box takes in the first one's, adds only its own pixels. Open strokes composite only
// part of each row of their box; box and ellipse outlines leave the inside of it empty.
TEST_F(GdiPlus, LaterCallsShowNothingOfEarlierOnes) {
  struct TCase {
    const char* Name;
    float Width;
    int32_t Join;
    int32_t Dash;
    // One point: an open arc from there; two: the box or (Join round) the ellipse they span.
    std::vector<GpPoint> Points;
  };
  const TCase cases[] = {
      {"slanted hairline", 1, LineJoinRound, DashStyleSolid, {{3, 2}, {116, 87}}},
      {"steep wide line", 7.5f, LineJoinMiter, DashStyleSolid, {{50, -4}, {61, 95}}},
      {"shallow dashed line", 2.5f, LineJoinRound, DashStyleDashDot, {{-6, 80}, {125, 9}}},
      {"sharp mitred zigzag", 3, LineJoinMiter, DashStyleSolid, {{10, 80}, {30, 10}, {36, 80}, {100, 40}, {5, 45}}},
      {"bevelled dotted zigzag", 4, LineJoinBevel, DashStyleDot, {{110, 5}, {20, 30}, {100, 60}, {15, 85}}},
      {"open arc", 5, LineJoinRound, DashStyleSolid, {{20, 15}}},
      {"wide mitred box", 9, LineJoinMiter, DashStyleSolid, {{14, 9}, {101, 77}}},
      {"thin dashed box", 1, LineJoinBevel, DashStyleDash, {{30, 20}, {61, 55}}},
      {"box narrower than its pen", 12, LineJoinMiter, DashStyleSolid, {{40, 30}, {47, 70}}},
      {"wide ellipse", 8, LineJoinRound, DashStyleSolid, {{6, 4}, {113, 84}}},
      {"thin dotted ellipse", 1, LineJoinRound, DashStyleDot, {{30, 12}, {100, 40}}},
      {"tall thin ellipse", 2.5f, LineJoinRound, DashStyleSolid, {{55, 3}, {64, 86}}},
  };
  for (const TCase& c : cases) {
    auto draw = [&](GpGraphics* G) {
      TPenH pen(0xFF40C0FF, c.Width, c.Join);
      GdipSetPenDashStyle(pen.P, c.Dash);
      const float x = float(c.Points[0].X), y = float(c.Points[0].Y);
      if (c.Points.size() == 1)
        GdipDrawArc(G, pen.P, x, y, 80, 60, 200, 230);
      else if (c.Points.size() == 2 && c.Join == LineJoinRound)
        GdipDrawEllipse(G, pen.P, x, y, float(c.Points[1].X) - x, float(c.Points[1].Y) - y);
      else if (c.Points.size() == 2)
        GdipDrawRectangle(G, pen.P, x, y, float(c.Points[1].X) - x, float(c.Points[1].Y) - y);
      else
        GdipDrawLinesI(G, pen.P, c.Points.data(), int32_t(c.Points.size()));
    };
    // The second call's box is the whole surface.
    auto outline = [](GpGraphics* G) {
      TPenH pen(0xFF2020FF, 1);
      GdipDrawEllipse(G, pen.P, 0, 0, 119, 89);
    };
    auto same = Surface(120, 90), fresh = Surface(120, 90), blank = Surface(120, 90);
    {
      TGraphics g(*same);
      draw(g.G);
      outline(g.G);
    }
    {
      TGraphics g(*fresh);
      draw(g.G);
    }
    EXPECT_NE(Changed(*fresh, *blank).Left, INT32_MAX) << c.Name;
    {
      TGraphics g(*fresh);
      outline(g.G);
    }
    EXPECT_EQ(Changed(*same, *fresh).Left, INT32_MAX) << c.Name;
  }
}

TEST_F(GdiPlus, DashStylesRepeatInPenWidths) {
  struct TCase {
    int32_t Style;
    std::string Row;  // '#' covered pixels of a 2-pixel pen along y = 2, from x = 0
  };
  const TCase cases[] = {{DashStyleSolid, "########################"},
                         {DashStyleDash, "######..######..######.."},
                         {DashStyleDot, "##..##..##..##..##..##.."},
                         {DashStyleDashDot, "######..##..######..##.."},
                         {DashStyleDashDotDot, "######..##..##..######.."}};
  for (const TCase& c : cases) {
    auto b = Surface(24, 5);
    {
      TGraphics g(*b);
      TPenH pen(0xFFFFFFFF, 2);
      ASSERT_EQ(GdipSetPenDashStyle(pen.P, c.Style), Ok);
      // From the left edge of pixel 0 to the right edge of pixel 23; rows 1 and 2 covered.
      GdipDrawLine(g.G, pen.P, -0.5f, 1.5f, 23.5f, 1.5f);
    }
    std::string row;
    for (int32_t x = 0; x < 24; ++x) row += Red(*b, x, 1) == 255 ? '#' : Red(*b, x, 1) == 0 ? '.' : '?';
    EXPECT_EQ(row, c.Row) << c.Style;
  }
  GpPen* pen = nullptr;
  GdipCreatePen1(0xFF000000, 1, UnitPixel, &pen);
  EXPECT_EQ(GdipSetPenDashStyle(pen, 6), InvalidParameter);
  GdipDeletePen(pen);
}

// The outer corner of a right angle drawn 6 pixels wide: filled by a miter, cut by a bevel,
// rounded by a round join.
TEST_F(GdiPlus, LineJoinsShapeTheOuterCorner) {
  const int32_t joins[] = {LineJoinMiter, LineJoinBevel, LineJoinRound, LineJoinMiterClipped};
  int32_t corner[4] = {};
  for (int32_t i = 0; i < 4; ++i) {
    auto b = Surface(30, 30);
    {
      TGraphics g(*b);
      TPenH pen(0xFFFFFFFF, 6, joins[i]);
      const GpPoint pts[] = {{5, 20}, {20, 20}, {20, 5}};
      GdipDrawLinesI(g.G, pen.P, pts, 3);
    }
    corner[i] = Red(*b, 22, 22);
    EXPECT_EQ(Red(*b, 23, 24), 0);  // beyond every join
  }
  EXPECT_EQ(corner[0], 255);
  EXPECT_EQ(corner[1], 0);
  EXPECT_GT(corner[2], 0);
  EXPECT_LT(corner[2], 255);
  EXPECT_EQ(corner[3], 255);
}

// Angles run clockwise on the screen from +x; a path's elements join into one figure.
TEST_F(GdiPlus, ArcsRunClockwiseAndPathsJoinTheirElements) {
  auto b = Surface(40, 40);
  {
    TGraphics g(*b);
    TPenH pen(0xFFFFFFFF, 1);
    GdipDrawArc(g.G, pen.P, 10, 10, 20, 20, 0, 90);  // from 3 o'clock down to 6 o'clock
  }
  EXPECT_GT(Red(*b, 27, 27), 0);  // lower right
  EXPECT_EQ(Red(*b, 27, 12), 0);  // upper right
  EXPECT_EQ(Red(*b, 12, 27), 0);  // lower left

  auto p = Surface(40, 40);
  {
    TGraphics g(*p, SmoothingModeHighSpeed);
    TBrushH white(0xFFFFFFFF);
    GpPath* path = nullptr;
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
    GdipAddPathArc(path, 5, 5, 10, 10, 180, 90);    // top-left corner
    GdipAddPathArc(path, 25, 5, 10, 10, 270, 90);   // top-right
    GdipAddPathArc(path, 25, 25, 10, 10, 0, 90);    // bottom-right
    GdipAddPathArc(path, 5, 25, 10, 10, 90, 90);    // bottom-left
    GdipAddPathLine(path, 5, 30, 5, 10);
    ASSERT_EQ(GdipFillPath(g.G, white.B, path), Ok);
    GdipDeletePath(path);
  }
  EXPECT_EQ(Red(*p, 20, 20), 255);  // the figure is one rounded rectangle
  EXPECT_EQ(Red(*p, 20, 6), 255);
  EXPECT_EQ(Red(*p, 6, 6), 0);      // outside the rounded corner
  EXPECT_EQ(Red(*p, 36, 20), 0);
}

TEST_F(GdiPlus, DrawingStaysInsideTheContextsClip) {
  auto b = Surface(20, 20);
  IntersectClipRect(b->Canvas()->Handle(), 5, 5, 10, 10);
  {
    TGraphics g(*b);
    TBrushH white(0xFFFFFFFF);
    GdipFillEllipse(g.G, white.B, 0, 0, 20, 20);
  }
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(Red(*b, x, y), x >= 5 && x < 10 && y >= 5 && y < 10 ? 255 : 0);
}

TEST_F(GdiPlus, WorldTransformMovesAndScalesTheDrawing) {
  auto b = Surface(30, 30);
  {
    TGraphics g(*b, SmoothingModeHighSpeed);
    TBrushH white(0xFFFFFFFF);
    GpMatrix* m = nullptr;
    ASSERT_EQ(GdipCreateMatrix2(2, 0, 0, 2, 10, 5, &m), Ok);
    ASSERT_EQ(GdipSetWorldTransform(g.G, m), Ok);
    GdipFillRectangle(g.G, white.B, 0, 0, 4, 3);  // lands on [10, 18) x [5, 11)
    GdipDeleteMatrix(m);
  }
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 30; ++x) EXPECT_EQ(Red(*b, x, y), x >= 10 && x < 18 && y >= 5 && y < 11 ? 255 : 0);
}

// Outside a start-up nothing is created; a shut-down frees what is left and later calls
// with its handles are refused.
TEST(GdiPlusLifetime, StartUpGuardsCreationAndShutDownRetiresHandles) {
  auto b = Surface(8, 8);
  GpGraphics* g = nullptr;
  EXPECT_EQ(GdipCreateFromHDC(b->Canvas()->Handle(), &g), GdiplusNotInitialized);
  uintptr_t token = 0;
  GdiplusStartupInput in;
  ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
  EXPECT_EQ(GdipCreateFromHDC(nullptr, &g), OutOfMemory);
  EXPECT_EQ(g, nullptr);
  TBitmap empty;  // nothing to draw on, and nothing drawn
  ASSERT_EQ(GdipCreateFromHDC(empty.Canvas()->Handle(), &g), Ok);
  GpBrush* brush = nullptr;
  GdipCreateSolidFill(0xFF000000, &brush);
  EXPECT_EQ(GdipFillEllipse(g, brush, 0, 0, 5, 5), Ok);
  GdipDeleteGraphics(g);
  ASSERT_EQ(GdipCreateFromHDC(b->Canvas()->Handle(), &g), Ok);
  GpPen* pen = nullptr;
  ASSERT_EQ(GdipCreatePen1(0xFF000000, 1, UnitPixel, &pen), Ok);
  EXPECT_EQ(GdipCreatePen1(0xFF000000, -1, UnitPixel, &pen), InvalidParameter);
  EXPECT_EQ(pen, nullptr);
  ASSERT_EQ(GdipCreatePen1(0xFF000000, 1, UnitPixel, &pen), Ok);
  GdiplusShutdown(token);
  EXPECT_EQ(GdipSetPenColor(pen, 0), InvalidParameter);
  EXPECT_EQ(GdipDrawLine(g, pen, 0, 0, 5, 5), GdiplusNotInitialized);
  EXPECT_EQ(GdipDeleteGraphics(g), InvalidParameter);
}

TEST(GdiPlusModule, LoadsByNameResolvesEveryEntryAndCanBeSwitchedOff) {
  const char* names[] = {"GdiplusStartup", "GdiplusShutdown", "GdipCreateFromHDC", "GdipDeleteGraphics",
                         "GdipCreatePen1", "GdipDeletePen", "GdipDrawLine", "GdipSetSmoothingMode",
                         "GdipSetPenWidth", "GdipSetPenColor", "GdipSetPenDashStyle", "GdipSetPenDashArray",
                         "GdipDeleteBrush", "GdipCreateSolidFill", "GdipFillRectangle", "GdipDrawRectangle",
                         "GdipCreateHatchBrush", "GdipDrawEllipse", "GdipFillEllipse", "GdipDrawPolygonI",
                         "GdipFillPolygonI", "GdipDrawLinesI", "GdipDrawArc", "GdipCreatePath", "GdipAddPathArc",
                         "GdipDrawPath", "GdipFillPath", "GdipDeletePath", "GdipAddPathLine", "GdipSetPenLineJoin",
                         "GdipSetWorldTransform", "GdipGetWorldTransform", "GdipResetWorldTransform",
                         "GdipCreateMatrix", "GdipCreateMatrix2", "GdipDeleteMatrix", "GdipGetDC", "GdipReleaseDC",
                         "GdipFlush"};
  HMODULE m = LoadLibrary("gdiplus.dll");
  ASSERT_NE(m, nullptr);
  for (const char* n : names) EXPECT_NE(GetProcAddress(m, n), nullptr) << n;
  EXPECT_EQ(GetProcAddress(m, "gdipflush"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "GdipDrawImage"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "GdipFlush"), reinterpret_cast<void*>(&GdipFlush));
  EXPECT_EQ(LoadLibrary("C:\\Windows\\System32\\GDIPLUS.DLL"), m);
  EXPECT_EQ(LoadLibrary("gdi32.dll"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_FALSE(FreeLibrary(m));
  EXPECT_EQ(GetProcAddress(m, "GdipFlush"), nullptr);
  SetGdiPlusLibraryPresent(false);
  EXPECT_EQ(LoadLibrary("gdiplus.dll"), nullptr);
  SetGdiPlusLibraryPresent(true);
}

// Far-off, huge and non-finite coordinates are refused or drawn within the surface, quickly.
TEST_F(GdiPlus, ExtremeCoordinatesStayHarmless) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (int32_t smoothing : {SmoothingModeHighSpeed, SmoothingModeAntiAlias}) {
    auto b = Surface(50, 40);
    TGraphics g(*b, smoothing);
    TPenH pen(0xFFFFFFFF, 3);
    TBrushH brush(0xFFFFFFFF);
    EXPECT_EQ(GdipDrawLine(g.G, pen.P, 0, 0, nan, 5), InvalidParameter);
    EXPECT_EQ(GdipFillEllipse(g.G, brush.B, 0, 0, inf, 5), InvalidParameter);
    EXPECT_EQ(GdipSetPenWidth(pen.P, nan), InvalidParameter);
    EXPECT_EQ(GdipDrawArc(g.G, pen.P, -1e9f, -1e9f, 2e9f, 2e9f, 0, 1e30f), Ok);
    EXPECT_EQ(GdipFillEllipse(g.G, brush.B, -3e9f, -3e9f, 6e9f, 6e9f), Ok);
    EXPECT_EQ(GdipDrawLine(g.G, pen.P, -1e30f, 20, 1e30f, 20), Ok);
    const GpPoint far[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {0, INT32_MAX}};
    EXPECT_EQ(GdipFillPolygonI(g.G, brush.B, far, 3, FillModeWinding), Ok);
    EXPECT_EQ(GdipDrawPolygonI(g.G, pen.P, far, 3), Ok);
  }
}
