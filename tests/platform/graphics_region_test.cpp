// Regions: shapes, rectangle data, combining and clipping.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/fill.h"
#include "platform/graphics/region.h"

using namespace platform;

namespace {

// Samples the half-open window 0..w by 0..h through Contains, one string per row. Parts of the
// region outside the window go unseen, so pick w and h larger than the expected shape when spill
// matters.
std::vector<std::string> Rows(const TRegion& r, int32_t w, int32_t h) {
  std::vector<std::string> out;
  for (int32_t y = 0; y < h; ++y) {
    std::string s;
    for (int32_t x = 0; x < w; ++x) s += r.Contains(x, y) ? '#' : '.';
    out.push_back(s);
  }
  return out;
}

// Writes the least significant byte first. The cast to unsigned comes before the shift so that a
// negative coordinate gives its two's complement bytes.
void Put32(std::vector<uint8_t>& d, int32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Lays out eight 32-bit header values, then 16 bytes per rectangle, so one rectangle makes 48
// bytes. Byte 0 is the low byte of the header size and byte 8 that of the count; the refusal test
// patches both by offset.
std::vector<uint8_t> RectData(const std::vector<TRect>& rects) {
  std::vector<uint8_t> d;
  Put32(d, 32);
  Put32(d, 1);
  Put32(d, static_cast<int32_t>(rects.size()));
  Put32(d, static_cast<int32_t>(16 * rects.size()));
  for (int i = 0; i < 4; ++i) Put32(d, 0);  // bounds are not trusted
  for (const TRect& r : rects) {
    Put32(d, r.Left);
    Put32(d, r.Top);
    Put32(d, r.Right);
    Put32(d, r.Bottom);
  }
  return d;
}

}  // namespace

TEST(GraphicsRegion, RectangleDataWithEmptyAndInvertedRectanglesFillsExactlyItsRows) {
  // Unsorted, overlapping, one empty and one inverted rectangle.
  const auto data = RectData({Rect(4, 3, 7, 5), Rect(1, 0, 3, 2), Rect(2, 1, 5, 2), Rect(6, 6, 6, 9),
                              Rect(8, 8, 5, 6)});
  // Row 1 joins columns 1-2 and 2-4 into 1-4. The inverted rectangle must be dropped, not turned
  // round: swapping its corners would fill columns 5-7 of rows 6 and 7, which the 9 x 8 window
  // would show.
  HRGN r = ExtCreateRegion(nullptr, static_cast<uint32_t>(data.size()), data.data());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Rows(*r, 9, 8), (std::vector<std::string>{".##......", ".####....", ".........", "....###..",
                                                       "....###..", ".........", ".........", "........."}));
  TRect box;
  EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
  EXPECT_EQ(box, Rect(1, 0, 7, 5));
  // Round trip through rectangle data.
  std::vector<uint8_t> out(GetRegionData(r, 0, nullptr));
  // The call with a null buffer returned the size needed, and the real copy must report the same
  // size.
  ASSERT_EQ(GetRegionData(r, static_cast<uint32_t>(out.size()), out.data()), out.size());
  HRGN back = ExtCreateRegion(nullptr, static_cast<uint32_t>(out.size()), out.data());
  EXPECT_TRUE(EqualRgn(r, back));
  // Filling it paints exactly those pixels.
  TBitmap b;
  // One byte per pixel lets the loop below index a scan line by x. It takes black as 0 and needs
  // untouched pixels to be nonzero.
  b.SetPixelFormat(TPixelFormat::pf8bit);
  b.SetSize(9, 8);
  HDC dc = b.Canvas()->Handle();
  HBRUSH black = CreateSolidBrush(clBlack);
  FillRgn(dc, r, black);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(b.ScanLine(y)[x] == 0, r->Contains(x, y)) << x << "," << y;
  DeleteObject(black);
  DeleteObject(r);
  DeleteObject(back);
}

TEST(GraphicsRegion, BadRectangleDataIsRefused) {
  auto data = RectData({Rect(0, 0, 2, 2)});
  // 40 bytes hold the 32-byte header and only half of the single 16-byte rectangle.
  EXPECT_EQ(ExtCreateRegion(nullptr, 40, data.data()), nullptr);  // short
  data[0] = 40;
  EXPECT_EQ(ExtCreateRegion(nullptr, static_cast<uint32_t>(data.size()), data.data()), nullptr);  // header size
  // The header size is put back first, so the count is the only wrong value in the last call.
  data[0] = 32;
  // A count of 255 would need 32 + 255 * 16 = 4112 bytes, but the buffer has 48.
  data[8] = 0xFF;  // count larger than the buffer
  EXPECT_EQ(ExtCreateRegion(nullptr, static_cast<uint32_t>(data.size()), data.data()), nullptr);
}

TEST(GraphicsRegion, CombineModes) {
  // The overlap is columns 2-3 of rows 1-2. Neither rectangle contains the other, so every mode
  // gives a different picture.
  TRegion a(Rect(0, 0, 4, 3)), b(Rect(2, 1, 6, 4));
  struct Case { int32_t Mode; std::vector<std::string> Want; int32_t Kind; };
  const Case cases[] = {
      {RGN_XOR, {"####..", "##..##", "##..##", "..####"}, COMPLEXREGION},
      {RGN_OR, {"####..", "######", "######", "..####"}, COMPLEXREGION},
      {RGN_AND, {"......", "..##..", "..##..", "......"}, SIMPLEREGION},
      {RGN_DIFF, {"####..", "##....", "##....", "......"}, COMPLEXREGION},
      {RGN_COPY, {"####..", "####..", "####..", "......"}, SIMPLEREGION},
  };
  for (const Case& c : cases) {
    TRegion d;
    EXPECT_EQ(CombineRgn(&d, &a, &b, c.Mode), c.Kind) << c.Mode;
    EXPECT_EQ(Rows(d, 6, 4), c.Want) << c.Mode;
  }
  TRegion d;
  // A region combined with itself by exclusive or cancels out, and the return value must say so.
  EXPECT_EQ(CombineRgn(&d, &a, &a, RGN_XOR), NULLREGION);
  EXPECT_EQ(CombineRgn(&d, &a, nullptr, RGN_AND), RGN_ERROR);
}

TEST(GraphicsRegion, ShapesFollowThePixelCentreRule) {
  // Polygon with integer corners is the half-open rectangle.
  const TPoint sq[4] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
  TRegion p = TRegion::FromPolygon(sq, 4, ALTERNATE);
  EXPECT_TRUE(p.Equals(TRegion(Rect(1, 1, 5, 4))));
  // Winding vs alternate on a doubly wound square.
  const TPoint twice[8] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // A ray from inside crosses the doubled outline twice. The winding number is 2, which is nonzero
  // and fills; the crossing count is even, so alternate leaves a hole everywhere.
  EXPECT_TRUE(TRegion::FromPolygon(twice, 8, WINDING).Equals(TRegion(Rect(0, 0, 4, 4))));
  EXPECT_TRUE(TRegion::FromPolygon(twice, 8, ALTERNATE).IsEmpty());
  // Row 0 has its centre at y = 0.5, where the curve runs from x = 2.18 to 6.82. The centres 2.5
  // to 6.5 lie between, which gives columns 2 to 6.
  EXPECT_EQ(Rows(TRegion::FromEllipse(0, 0, 9, 7), 9, 7),
            (std::vector<std::string>{"..#####..", ".#######.", "#########", "#########", "#########",
                                      ".#######.", "..#####.."}));
  EXPECT_EQ(Rows(TRegion::FromRoundRect(0, 0, 7, 5, 4, 4), 7, 5),
            (std::vector<std::string>{".#####.", "#######", "#######", "#######", ".#####."}));
  EXPECT_TRUE(TRegion::FromRoundRect(0, 0, 7, 5, 0, 0).Equals(TRegion(Rect(0, 0, 7, 5))));
}

TEST(GraphicsRegion, ClippingAndClipBox) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf8bit);
  b.SetSize(10, 6);
  HDC dc = b.Canvas()->Handle();
  TRect box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, Rect(0, 0, 10, 6));
  EXPECT_EQ(IntersectClipRect(dc, 2, 1, 8, 5), SIMPLEREGION);
  // Cutting columns 4-5 splits the clip into columns 2-3 and 6-7. The bounding box stays the same,
  // so only the region kind and the painted pixels reveal the gap.
  EXPECT_EQ(ExcludeClipRect(dc, 4, 0, 6, 10), COMPLEXREGION);
  GetClipBox(dc, &box);
  EXPECT_EQ(box, Rect(2, 1, 8, 5));
  b.Canvas()->Brush()->SetColor(clBlack);
  // The fill covers the whole surface, so any pixel left unpainted is the work of the clip.
  b.Canvas()->FillRect(Rect(0, 0, 10, 6));
  const char* want[6] = {"..........", "..##..##..", "..##..##..", "..##..##..", "..##..##..", ".........."};
  for (int32_t y = 0; y < 6; ++y) {
    std::string s;
    for (int32_t x = 0; x < 10; ++x) s += b.ScanLine(y)[x] == 0 ? '#' : '.';
    EXPECT_EQ(s, want[y]) << y;
  }
  EXPECT_EQ(b.Canvas()->ClipRect(), Rect(2, 1, 8, 5));
  // Nothing visible: the empty-clip result and an empty box.
  EXPECT_EQ(IntersectClipRect(dc, 4, 0, 6, 10), NULLREGION);
  // The last intersection kept only columns 4-5, the very ones excluded earlier.
  EXPECT_EQ(GetClipBox(dc, &box), NULLREGION);
  EXPECT_TRUE(box.IsEmpty());
  // Selecting a region copies it; selecting none removes the clip.
  HRGN e = CreateEllipticRgn(0, 0, 10, 6);
  SelectClipRgn(dc, e);
  DeleteObject(e);
  EXPECT_TRUE(PtVisible(dc, 5, 3));
  // The corner is inside the ellipse's bounding box but outside its curve, so a clip reduced to
  // its box would fail here.
  EXPECT_FALSE(PtVisible(dc, 0, 0));
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, Rect(0, 0, 10, 6));
}

TEST(GraphicsRegion, WideFlatEllipseRowsFollowTheCurve) {
  // Corner products of a 1,000,000 x 9,974 ellipse pass 2^63: row y's span must still start
  // where the ellipse x = a - a sqrt(1 - ((y + 0.5 - b) / b)^2) crosses it (within a pixel).
  const int32_t W = 1000000, H = 9974;
  // The rectangle covers the left half, which holds the start of every row's span; the check below
  // reads nothing else.
  const TRegion r = TRegion::FromEllipse(0, 0, W, H, TRect{0, 0, W / 2, H});
  for (int32_t y : {40, 1000, 3000}) {
    const std::vector<int32_t>* spans = r.RowSpans(y);
    ASSERT_NE(spans, nullptr) << y;
    const long double a = W / 2.0L, b = H / 2.0L, t = (y + 0.5L - b) / b;
    // For y = 40, t is about -0.9919 and the curve is crossed near x = 436,400. The minus sign
    // picks the left crossing.
    const long double x = a - a * std::sqrt(1 - t * t);
    EXPECT_NEAR(double((*spans)[0]), double(x), 1.0) << y;
  }
}
