// Canvas primitives against the GDI pixel rules, as ASCII masks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/fill.h"
#include "platform/graphics/lines.h"
#include "platform/graphics/shapes.h"

using namespace platform;

namespace {

// Nothing is painted here: the tests count on a freshly sized bitmap being white, since Mask and
// Drawn read white as untouched.
std::unique_ptr<TBitmap> White(int32_t w, int32_t h, TPixelFormat pf = TPixelFormat::pf24bit) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf);
  b->SetSize(w, h);
  return b;
}

// '.' white, '#' black, 'o' red, '?' anything else.
std::vector<std::string> Mask(TBitmap& b) {
  // One string per row, top row first, so Mask(b)[y][x] is pixel (x, y) and a wrong picture shows
  // up readably in the failure message.
  std::vector<std::string> rows;
  for (int32_t y = 0; y < b.Height(); ++y) {
    std::string r;
    for (int32_t x = 0; x < b.Width(); ++x) {
      const TColor c = b.Canvas()->Pixels(x, y);
      r += c == clWhite ? '.' : c == clBlack ? '#' : c == clRed ? 'o' : '?';
    }
    rows.push_back(r);
  }
  return rows;
}

// Any colour but white counts as drawn, so a figure's white parts are missed. The set holds each
// point once and cannot show that a pixel was drawn twice.
std::set<std::pair<int32_t, int32_t>> Drawn(TBitmap& b) {
  std::set<std::pair<int32_t, int32_t>> s;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      if (b.Canvas()->Pixels(x, y) != clWhite) s.insert({x, y});
  return s;
}

}  // namespace

// The first sixteen ends circle the start (10, 10) at distance 7, and the rest are shorter, down
// to a line of no length. The farthest coordinates are 3 and 17, so the 20 x 20 surface clips
// nothing and the pixel counts are exact.
TEST(GraphicsPrimitives, LineToLeavesOutTheEndPointInEveryOctantAndLineDDAAgrees) {
  const int32_t ends[][2] = {{7, 0}, {7, 3}, {7, 7}, {3, 7}, {0, 7}, {-3, 7}, {-7, 7}, {-7, 3},
                             {-7, 0}, {-7, -3}, {-7, -7}, {-3, -7}, {0, -7}, {3, -7}, {7, -7}, {7, -3},
                             {5, 2}, {-2, 5}, {1, 0}, {0, 0}};
  for (const auto& e : ends) {
    auto b = White(20, 20);
    b->Canvas()->MoveTo(10, 10);
    b->Canvas()->LineTo(10 + e[0], 10 + e[1]);
    const auto drawn = Drawn(*b);
    std::set<std::pair<int32_t, int32_t>> dda;
    LineDDA(10, 10, 10 + e[0], 10 + e[1], [&](int32_t x, int32_t y) { dda.insert({x, y}); });
    EXPECT_EQ(drawn, dda) << e[0] << "," << e[1];
    // One pixel per step along the longer axis: the end (7, 3) gives 7 pixels, (-2, 5) gives 5,
    // and (0, 0) gives none.
    EXPECT_EQ(static_cast<int32_t>(drawn.size()), std::max(std::abs(e[0]), std::abs(e[1])));
    EXPECT_EQ(drawn.count({10 + e[0], 10 + e[1]}), 0u);
    // A line of no length leaves out its only point, so the start is expected just when there is
    // some distance to cover.
    if (e[0] || e[1]) {
      EXPECT_EQ(drawn.count({10, 10}), 1u);
    }
    // The pen moves to the end point although that pixel stays undrawn. A following LineTo starts
    // there and draws it, so joined lines touch their shared point once.
    EXPECT_EQ(b->Canvas()->PenPos(), Point(10 + e[0], 10 + e[1]));
  }
  // The exact heights at x = 0 to 4 are 0, 0.4, 0.8, 1.2 and 1.6, rounded to rows 0, 0, 1, 1 and
  // 2. The end (5, 2) stays white.
  auto b = White(6, 3);
  b->Canvas()->MoveTo(0, 0);
  b->Canvas()->LineTo(5, 2);
  EXPECT_EQ(Mask(*b), (std::vector<std::string>{"##....", "..##..", "....#."}));
}

TEST(GraphicsPrimitives, PolylineDrawsEachVertexOnceAndLeavesOutTheLast) {
  auto b = White(6, 5);
  // Inverting makes repeats visible: a corner drawn by both of its segments would turn back to
  // white. Corners (4, 0) and (4, 4) are black, so each was drawn once; the last point (0, 4) was
  // not drawn.
  b->Canvas()->Pen()->SetMode(TPenMode::pmNot);
  b->Canvas()->Polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  EXPECT_EQ(Mask(*b), (std::vector<std::string>{"#####.", "....#.", "....#.", "....#.", ".####."}));
}

TEST(GraphicsPrimitives, FiguresCoverTheHalfOpenBox) {
  auto b = White(8, 7);
  TCanvas& c = *b->Canvas();
  c.Brush()->SetColor(clRed);
  // The right and bottom coordinates are excluded: the figure covers x 1 to 5 and y 1 to 4, with
  // the black outline inside that box and red in what is left.
  c.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(Mask(*b), (std::vector<std::string>{"........", ".#####..", ".#ooo#..", ".#ooo#..", ".#####..",
                                                 "........", "........"}));
  c.FillRect(Rect(0, 0, 8, 7));
  c.Brush()->SetColor(clWhite);
  // FillRect paints with the current brush, so the brush turns white to wipe the surface and red
  // again for the next figure.
  c.FillRect(Rect(0, 0, 8, 7));
  c.Brush()->SetColor(clRed);
  // Equivalent to the box (1, 1) - (5, 4), so the last row drawn is 3 and row 4 must be empty.
  c.Rectangle(5, 4, 1, 1);  // corners in any order
  EXPECT_EQ(Mask(*b)[3], ".####...");
  EXPECT_EQ(Mask(*b)[4], "........");
  struct Case { const char* Name; std::function<void(TCanvas&)> Draw; };
  const Case cases[] = {
      {"Ellipse", [](TCanvas& k) { k.Ellipse(2, 1, 11, 8); }},
      {"RoundRect", [](TCanvas& k) { k.RoundRect(2, 1, 11, 8, 4, 4); }},
      {"Rectangle", [](TCanvas& k) { k.Rectangle(2, 1, 11, 8); }},
  };
  for (const Case& k : cases) {
    // Without an outline the fill alone has to reach the same extremes. The box (2, 1) - (11, 8)
    // gives x 2 to 10 and y 1 to 7 either way, so a clear pen must not shrink the figure.
    for (bool pen : {true, false}) {
      auto bb = White(14, 10);
      bb->Canvas()->Brush()->SetColor(clRed);
      bb->Canvas()->Pen()->SetStyle(pen ? TPenStyle::psSolid : TPenStyle::psClear);
      k.Draw(*bb->Canvas());
      const auto drawn = Drawn(*bb);
      // Starting values lie outside the 14 x 10 surface, so the first pixel replaces them, and a
      // figure that draws nothing fails the checks.
      int32_t minX = 99, maxX = -1, minY = 99, maxY = -1;
      for (auto p : drawn) {
        minX = std::min(minX, p.first); maxX = std::max(maxX, p.first);
        minY = std::min(minY, p.second); maxY = std::max(maxY, p.second);
      }
      EXPECT_EQ(minX, 2) << k.Name;
      EXPECT_EQ(maxX, 10) << k.Name;
      EXPECT_EQ(minY, 1) << k.Name;
      EXPECT_EQ(maxY, 7) << k.Name;
    }
  }
}

// The outline touches all four sides of the 9 x 7 box, and the fill reaches it on each row without
// a white gap.
TEST(GraphicsPrimitives, EllipseMask) {
  auto b = White(9, 7);
  b->Canvas()->Brush()->SetColor(clRed);
  b->Canvas()->Ellipse(0, 0, 9, 7);
  EXPECT_EQ(Mask(*b), (std::vector<std::string>{"..#####..", ".#ooooo#.", "#ooooooo#", "#ooooooo#", "#ooooooo#",
                                                 ".#ooooo#.", "..#####.."}));
}

TEST(GraphicsPrimitives, HatchPatternsAreAnchoredAtTheSurfaceOrigin) {
  // One 8 x 8 cell per hatch style, in the order of the enumeration from bsHorizontal on; the cast
  // below depends on those six values being consecutive.
  const std::vector<std::string> masks[6] = {
      {"........", "........", "........", "........", "########", "........", "........", "........"},
      {"....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#..."},
      {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"},
      {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."},
      {"....#...", "....#...", "....#...", "....#...", "########", "....#...", "....#...", "....#..."},
      {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"},
  };
  for (int i = 0; i < 6; ++i) {
    auto b = White(16, 16);
    TCanvas& c = *b->Canvas();
    c.Brush()->SetColor(clBlack);
    c.Brush()->SetStyle(static_cast<TBrushStyle>(int(TBrushStyle::bsHorizontal) + i));
    // The backward slope shows the difference: its cell has black at (3, 3), so pixel (3, 3) is
    // black and the fill's corner (3, 2) is white. A pattern starting at the corner would make (3,
    // 2) black.
    c.FillRect(Rect(3, 2, 16, 16));  // an offset fill still follows the origin
    const auto m = Mask(*b);
    for (int y = 2; y < 16; ++y)
      for (int x = 3; x < 16; ++x) EXPECT_EQ(m[size_t(y)][size_t(x)], masks[i][size_t(y & 7)][size_t(x & 7)]) << i;
    EXPECT_EQ(m[0], "................");  // transparent background outside the fill
  }
}

// Runs in pixels, drawn then skipped: dash 18, 6; dot 3, 3; dash-dot 9, 6, 3, 6; dash-dot-dot 9,
// 3, 3, 3, 3, 3. The 48 pixels hold whole repeats of each pattern, so every row also shows the
// pattern starting over.
TEST(GraphicsPrimitives, DashStylesHaveFixedRuns) {
  struct Case { TPenStyle Style; const char* Row; };
  const Case cases[] = {
      {TPenStyle::psDash, "##################......##################......"},
      {TPenStyle::psDot, "###...###...###...###...###...###...###...###..."},
      {TPenStyle::psDashDot, "#########......###......#########......###......"},
      {TPenStyle::psDashDotDot, "#########...###...###...#########...###...###..."},
      {TPenStyle::psSolid, "################################################"},
  };
  for (const Case& k : cases) {
    // One pixel wider than the line, because LineTo leaves out x = 48; that is the extra '.' added
    // to each expected row.
    auto b = White(49, 1);
    TCanvas& c = *b->Canvas();
    c.Brush()->SetStyle(TBrushStyle::bsClear);  // transparent gaps
    c.Pen()->SetStyle(k.Style);
    c.MoveTo(0, 0);
    c.LineTo(48, 0);
    EXPECT_EQ(Mask(*b)[0], std::string(k.Row) + ".") << static_cast<int>(k.Style);
  }
  // With a solid brush the gaps take the brush colour.
  auto b = White(10, 1);
  TCanvas& c = *b->Canvas();
  c.Brush()->SetColor(clRed);
  c.Pen()->SetStyle(TPenStyle::psDot);
  c.MoveTo(0, 0);
  // Nine pixels, 0 to 8: three of pen, three of gap, three of pen. Pixel 9 is the excluded end and
  // keeps the background.
  c.LineTo(9, 0);
  EXPECT_EQ(Mask(*b)[0], "###ooo###.");
}

TEST(GraphicsPrimitives, PmNotTwiceRestoresEveryByte) {
  // Raw bytes are compared, not colours, so a fourth byte, a palette index or a neighbouring bit
  // in a packed byte that was changed by mistake is noticed too.
  for (TPixelFormat pf : {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf8bit, TPixelFormat::pf1bit}) {
    auto b = White(40, 30, pf);
    // A varied background, fourth bytes included.
    for (int32_t y = 0; y < 30; ++y) {
      uint8_t* r = b->ScanLine(y);
      // Writes the full stride, so any padding behind the pixels is filled as well. The cast wraps
      // the value: row 29 starts with 899, stored as 131.
      for (int32_t i = 0; i < b->Surface().Stride(); ++i) r[i] = static_cast<uint8_t>(y * 31 + i * 7);
    }
    std::vector<uint8_t> before(b->Surface().Bits(), b->Surface().Bits() + size_t(b->Surface().Stride()) * 30);
    TCanvas& c = *b->Canvas();
    c.Pen()->SetMode(TPenMode::pmNot);
    // Both passes must draw exactly the same pixels. One touched n times per pass is inverted 2n
    // times in total and comes back, even if figures overlap or a figure touches it twice.
    for (int pass = 0; pass < 2; ++pass) {
      // The first pass ends with width 4; without this reset the second would draw thicker lines
      // here and the bytes would not come back.
      c.Pen()->SetWidth(1);
      c.MoveTo(1, 1);
      c.LineTo(37, 23);
      c.Polyline({{3, 3}, {30, 5}, {10, 28}, {3, 3}});
      c.Brush()->SetStyle(TBrushStyle::bsClear);
      c.Rectangle(2, 2, 20, 15);
      c.Ellipse(5, 5, 35, 25);
      c.Brush()->SetStyle(TBrushStyle::bsSolid);
      c.RoundRect(10, 3, 30, 20, 6, 6);
      c.Polygon({{0, 0}, {39, 10}, {5, 29}, {20, 0}});
      c.Arc(4, 4, 30, 26, 30, 4, 4, 4);
      c.Pie(6, 6, 28, 22, 0, 14, 28, 14);
      c.Chord(6, 6, 28, 22, 28, 0, 0, 22);
      c.Brush()->SetStyle(TBrushStyle::bsDiagCross);
      c.Rectangle(12, 12, 25, 25);
      c.Pen()->SetWidth(4);
      c.MoveTo(2, 27);
      c.LineTo(36, 4);
      c.Pen()->SetStyle(TPenStyle::psInsideFrame);
      c.Ellipse(0, 0, 40, 30);
      // psInsideFrame would otherwise carry over into the second pass, which must start with the
      // style the first one had.
      c.Pen()->SetStyle(TPenStyle::psSolid);
    }
    std::vector<uint8_t> after(b->Surface().Bits(), b->Surface().Bits() + size_t(b->Surface().Stride()) * 30);
    EXPECT_EQ(before, after) << static_cast<int>(pf);
  }
}

TEST(GraphicsPrimitives, WidePensHaveRoundCapsAndInsideFrameStaysInTheBox) {
  auto b = White(12, 9);
  TCanvas& c = *b->Canvas();
  // A pen of width 3 reaches one pixel past each end and to each side: the line from x = 3 to 8 on
  // row 4 covers x 2 to 9 and rows 3 to 5. Unlike a one-pixel line, it covers its end point.
  c.Pen()->SetWidth(3);
  c.MoveTo(3, 4);
  c.LineTo(8, 4);
  EXPECT_EQ(Mask(*b), (std::vector<std::string>{"............", "............", "............",
                                                 "..########..", "..########..", "..########..",
                                                 "............", "............", "............"}));
  auto e = White(12, 6);
  // An even width has no middle pixel, and the extra one falls to the left and above: the line
  // from x = 2 to 8 on row 3 covers x 1 to 8 and rows 2 and 3.
  e->Canvas()->Pen()->SetWidth(2);
  e->Canvas()->MoveTo(2, 3);
  e->Canvas()->LineTo(8, 3);
  EXPECT_EQ(Mask(*e), (std::vector<std::string>{"............", "............", ".########...",
                                                 ".########...", "............", "............"}));
  auto r = White(12, 12);
  TCanvas& k = *r->Canvas();
  k.Pen()->SetWidth(3);
  // A pen centred on the edge would spill onto row 0, as the line above spills to both sides. Here
  // the whole width lies inward: on row 5 the outline takes x 1 to 3 and 8 to 10, leaving 4 to 7
  // red.
  k.Pen()->SetStyle(TPenStyle::psInsideFrame);
  k.Brush()->SetColor(clRed);
  k.Rectangle(1, 1, 11, 11);
  const auto m = Mask(*r);
  EXPECT_EQ(m[0], "............");
  EXPECT_EQ(m[11], "............");
  EXPECT_EQ(m[5], ".###oooo###.");
  EXPECT_EQ(m[1][1], '#');
  // Drawn over the rectangle on the same bitmap, so the bounds below are checked for both figures
  // together.
  k.Ellipse(1, 1, 11, 11);
  for (auto p : Drawn(*r)) {
    EXPECT_GE(p.first, 1);
    EXPECT_LT(p.first, 11);
    EXPECT_GE(p.second, 1);
    EXPECT_LT(p.second, 11);
  }
}

TEST(GraphicsPrimitives, ArcRunsCounterClockwiseFromRayToRay) {
  auto b = White(21, 21);
  // The last four arguments are two points, and the rays from the centre (10, 10) through them
  // bound the arc. Only their direction counts: (21, 10) lies outside the box.
  b->Canvas()->Arc(0, 0, 21, 21, 21, 10, 10, 0);  // from east to north: the upper-right quarter
  for (auto p : Drawn(*b)) {
    EXPECT_GE(p.first, 10);
    EXPECT_LE(p.second, 10);
  }
  EXPECT_EQ(b->Canvas()->Pixels(20, 10), clBlack);
  EXPECT_EQ(b->Canvas()->Pixels(10, 0), clBlack);
  auto o = White(21, 21);
  // Swapping the two points gives the complement of the arc above, since the direction of travel
  // stays the same.
  o->Canvas()->Arc(0, 0, 21, 21, 10, 0, 21, 10);  // the other three quarters
  EXPECT_EQ(o->Canvas()->Pixels(0, 10), clBlack);
  EXPECT_EQ(o->Canvas()->Pixels(10, 20), clBlack);
  // Pixel (17, 3) is the middle of the upper-right quarter, about 7 right of and 7 above the
  // centre on a radius of 10, so it must stay clear.
  EXPECT_NE(o->Canvas()->Pixels(17, 3), clBlack);
  auto p = White(21, 21);
  p->Canvas()->Brush()->SetColor(clRed);
  p->Canvas()->Pie(0, 0, 21, 21, 21, 10, 10, 0);
  // (14, 6) lies inside the quarter between the rays, and (6, 14) is its mirror image through the
  // centre, outside the slice.
  EXPECT_EQ(p->Canvas()->Pixels(14, 6), clRed);
  EXPECT_EQ(p->Canvas()->Pixels(6, 14), clWhite);
}

TEST(GraphicsPrimitives, PolygonFillsEvenOddOrWinding) {
  // The points are joined in an order that makes the edges cross, so the outline runs twice around
  // the middle and once around each tip.
  const std::vector<TPoint> star = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  auto b = White(21, 21);
  TCanvas& c = *b->Canvas();
  c.Brush()->SetColor(clRed);
  c.Polygon(star);
  EXPECT_EQ(c.Pixels(10, 10), clWhite);  // the centre is crossed twice
  EXPECT_EQ(c.Pixels(10, 4), clRed);
  // Winding fills wherever the outline goes round at all, so the centre, passed twice, now counts
  // as inside. The mode is set on the device context, and the same star is drawn over the first
  // one.
  SetPolyFillMode(c.Handle(), WINDING);
  c.Polygon(star);
  EXPECT_EQ(c.Pixels(10, 10), clRed);
  // Every vertex is on the outline.
  for (const TPoint& p : star) EXPECT_EQ(c.Pixels(p.X, p.Y), clBlack);
}

TEST(GraphicsPrimitives, DrawEdgeSunkenAndGradients) {
  auto b = White(5, 5);
  TRect r = Rect(0, 0, 5, 5);
  DrawEdge(b->Canvas()->Handle(), r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // The edge is two rings of one pixel each, and BF_ADJUST moves the rectangle in by both, leaving
  // the single middle pixel of the 5 x 5 box.
  EXPECT_EQ(r, Rect(2, 2, 3, 3));
  TCanvas& c = *b->Canvas();
  // Light comes from the upper left: the outer ring is grey on top and left and white on bottom
  // and right, the inner one black and then light grey.
  EXPECT_EQ(c.Pixels(0, 0), RGB(128, 128, 128));
  EXPECT_EQ(c.Pixels(0, 3), RGB(128, 128, 128));
  EXPECT_EQ(c.Pixels(4, 4), clWhite);
  EXPECT_EQ(c.Pixels(1, 1), clBlack);
  EXPECT_EQ(c.Pixels(3, 3), RGB(192, 192, 192));
  EXPECT_EQ(c.Pixels(2, 2), clWhite);  // untouched middle

  auto g = White(4, 2);
  TTriVertex v[2];
  v[0].x = 0; v[0].y = 0; v[0].Red = 0;
  v[1].x = 4; v[1].y = 2; v[1].Red = 0xFF00; v[1].Blue = 0x8000;
  TGradientRect gr;
  GradientFill(g->Canvas()->Handle(), v, 2, &gr, 1, GRADIENT_FILL_RECT_H);
  // Channels are 16 bits wide and the high byte is stored: at x = 1, 0xFF00 / 4 = 16320, and 16320
  // >> 8 = 63. The divisor is the width 4, so the last column stops at three quarters and the end
  // colour is never reached.
  const uint8_t expectR[4] = {0, 63, 127, 191};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(g->ScanLine(1)[3 * x + 2], expectR[x]);
    EXPECT_EQ(g->ScanLine(1)[3 * x], (0x8000 * x / 4) >> 8);
  }
  // The same corners now blend down the two rows: row 0 has the start colour and row 1 is halfway,
  // 32640 >> 8 = 127.
  GradientFill(g->Canvas()->Handle(), v, 2, &gr, 1, GRADIENT_FILL_RECT_V);
  EXPECT_EQ(g->ScanLine(0)[2], 0);
  EXPECT_EQ(g->ScanLine(1)[2], 127);
}

TEST(GraphicsPrimitives, FarCoordinatesOnlyCostTheSurface) {
  auto b = White(10, 10);
  TCanvas& c = *b->Canvas();
  // Walking all two billion steps would take far too long, so the line has to be cut to the ten
  // visible pixels first.
  c.MoveTo(-1000000000, 5);
  c.LineTo(1000000000, 5);
  EXPECT_EQ(Mask(*b)[5], "##########");
  // The dash phase still counts the pixels off the surface: pixel x is step x + 48.
  auto d = White(20, 1);
  d->Canvas()->Brush()->SetStyle(TBrushStyle::bsClear);
  d->Canvas()->Pen()->SetStyle(TPenStyle::psDash);
  d->Canvas()->MoveTo(-48, 0);
  d->Canvas()->LineTo(20, 0);
  std::string want;
  // A period is 24 steps with the first 18 drawn: x = 17 is step 65, 17 into its period and black;
  // x = 18 is the first of the gap.
  for (int x = 0; x < 20; ++x) want += ((x + 48) % 24) < 18 ? '#' : '.';
  EXPECT_EQ(Mask(*d)[0], want);
  // Huge figures, wide pens, polygons and fills finish and cover the surface.
  auto e = White(10, 10);
  TCanvas& k = *e->Canvas();
  k.Brush()->SetColor(clRed);
  k.Pen()->SetStyle(TPenStyle::psClear);
  // The box is 4000000000 wide, more than a 32-bit signed integer holds, so sizes and their
  // products need wider arithmetic. The surface lies near the centre, hence a fully red row.
  k.Ellipse(-2000000000, -2000000000, 2000000000, 2000000000);
  EXPECT_EQ(Mask(*e)[0], "oooooooooo");
  k.Pen()->SetStyle(TPenStyle::psSolid);
  k.Pen()->SetWidth(5);
  k.RoundRect(-2000000000, -2000000000, 2000000000, 2000000000, 400000000, 400000000);
  k.Polygon({{-2000000000, -2000000000}, {2000000000, 0}, {-2000000000, 2000000000}});
  k.Pie(-2000000000, -2000000000, 2000000000, 2000000000, 0, -5, 5, 0);
  k.MoveTo(-2000000000, 3);
  // Five pixels wide around row 3, this last line covers that row whatever the figures before it
  // left there; those only have to finish.
  k.LineTo(2000000000, 3);
  EXPECT_EQ(Mask(*e)[3], "##########");
  TTriVertex v[2];
  v[0].x = -2000000000;
  v[1].x = 2000000000;
  v[1].y = 2000000000;
  TGradientRect gr;
  // Again a span of 4000000000, this time for the colour steps; only success is checked, not the
  // pixels.
  EXPECT_TRUE(GradientFill(k.Handle(), v, 2, &gr, 1, GRADIENT_FILL_RECT_H));
}
