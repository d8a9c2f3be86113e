// TIEMask: pixels and the bounding box, Full, spans and polygons, translation, and the
// copies of image pixels and alpha through a mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_memory.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging_test;

namespace {

struct Box {
  int32_t x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};
Box BoxOf(const TIEMask& m) { return {m.x1, m.y1, m.x2, m.y2}; }
std::ostream& operator<<(std::ostream& o, const Box& b) { return o << b.x1 << "," << b.y1 << "," << b.x2 << "," << b.y2; }
const Box EmptyBox{INT_MAX, INT_MAX, 0, 0};

}  // namespace

TEST(Mask, PixelsAndBoundingBox) {
  for (int32_t bits : {1, 8}) {
    TIEMask m;
    m.AllocateBits(20, 10, bits);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(BoxOf(m), EmptyBox);
    m.SetPixel(-1, 0, 1);
    m.SetPixel(20, 0, 1);
    EXPECT_TRUE(m.IsEmpty());
    m.SetPixel(3, 4, 1);
    m.SetPixel(7, 2, 1);
    EXPECT_EQ(BoxOf(m), (Box{3, 2, 7, 4})) << bits;
    EXPECT_NE(m.GetPixel(3, 4), 0);
    EXPECT_EQ(m.GetPixel(4, 4), 0);
    EXPECT_EQ(m.GetPixel(-5, 4), 0);
    // Rows are stored bottom-up.
    EXPECT_EQ(m.ScanLine(9), m.Bits());
    m.Empty();
    EXPECT_EQ(BoxOf(m), EmptyBox);
    EXPECT_EQ(m.GetPixel(3, 4), 0);
  }
  TIEMask m;
  m.AllocateBits(8, 1, 1);
  m.SetPixel(1, 0, 1);
  EXPECT_EQ(m.GetPixel(1, 0), 64);  // the bit itself, not 1
}

TEST(Mask, FullFollowsTheWrites) {
  TIEMask m8;
  m8.AllocateBits(5, 3, 8);
  m8.Fill(255);
  EXPECT_TRUE(m8.Full);
  m8.SetPixel(0, 0, 128);
  EXPECT_FALSE(m8.Full);
  m8.Fill(255);
  m8.FillSpan(255, 0, 1, 4);
  EXPECT_TRUE(m8.Full);

  TIEMask m1;
  m1.AllocateBits(13, 3, 1);
  m1.Fill(255);
  EXPECT_TRUE(m1.Full);
  m1.SetPixel(12, 2, 0);  // clearing one pixel: no longer full
  EXPECT_FALSE(m1.Full);
  m1.Fill(255);
  m1.FillSpan(0, 2, 1, 3);
  EXPECT_FALSE(m1.Full);
  m1.Fill(0);  // an emptied mask is not full
  EXPECT_FALSE(m1.Full);
  m1.Fill(255);
  m1.Empty();
  EXPECT_FALSE(m1.Full);
  // SyncFull tests the trailing bits of the last byte one by one.
  m1.Fill(255);
  m1.SyncFull();
  EXPECT_TRUE(m1.Full);
}

TEST(Mask, TriangleFill) {
  for (int32_t bits : {1, 8}) {
    TIEMask m;
    m.AllocateBits(20, 20, bits);
    const TIEMaskPoint tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    m.FillPolygon(bits == 1 ? 1 : 255, tri, 3);
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(m.IsPixelSet(x, 0), x <= 9) << bits << " row 0 column " << x;
    for (int32_t x = 0; x < 20; ++x) EXPECT_FALSE(m.IsPixelSet(x, 10)) << bits << " row 10 column " << x;
    // Row y holds columns 0 .. 9 - y.
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 12; ++x) ASSERT_EQ(m.IsPixelSet(x, y), x < 10 - y) << x << "," << y;
    EXPECT_EQ(BoxOf(m), (Box{0, 0, 9, 9}));
  }
}

// Edges spanning the whole coordinate range: a triangle under the diagonal y = x.
TEST(Mask, PolygonOfPointsAtTheEndsOfTheRange) {
  for (int32_t bits : {1, 8}) {
    TIEMask m;
    m.AllocateBits(20, 20, bits);
    const TIEMaskPoint tri[3] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    m.FillPolygon(bits == 1 ? 1 : 255, tri, 3);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 20; ++x)
        if (x != y) {
          ASSERT_EQ(m.IsPixelSet(x, y), x < y) << bits << " " << x << "," << y;
        }
    // Polygons that lie left of the mask, their edges at the first coordinate, select nothing
    // (the span's end before the first coordinate wrapped to the last).
    const TIEMaskPoint left[][3] = {{{INT32_MIN, 0}, {INT32_MIN, 15}, {INT32_MIN, 8}},
                                    {{INT32_MIN, -5}, {INT32_MIN + 3, 30}, {INT32_MIN, 30}}};
    for (const auto& poly : left) {
      TIEMask l;
      l.AllocateBits(20, 20, bits);
      l.FillPolygon(bits == 1 ? 1 : 255, poly, 3);
      for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) ASSERT_FALSE(l.IsPixelSet(x, y)) << bits << " " << x << "," << y;
    }
  }
}

TEST(Mask, PolygonsSeparatedByAMarker) {
  TIEMask m;
  m.AllocateBits(30, 10, 1);
  const TIEMaskPoint pts[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}, {IEPolygonSeparator, 0}, {20, 2}, {25, 2}, {25, 6}, {20, 6}};
  m.AddPolygons(1, pts, 9);
  EXPECT_TRUE(m.IsPixelSet(1, 1));
  EXPECT_TRUE(m.IsPixelSet(4, 4));
  EXPECT_FALSE(m.IsPixelSet(5, 4));
  EXPECT_TRUE(m.IsPixelSet(20, 2));
  EXPECT_TRUE(m.IsPixelSet(24, 5));
  EXPECT_FALSE(m.IsPixelSet(10, 3));
  EXPECT_EQ(BoxOf(m), (Box{1, 1, 24, 5}));
  // A polygon that selects nothing leaves the box as it was.
  const TIEMaskPoint flat[] = {{2, 8}, {9, 8}, {5, 8}};
  m.FillPolygon(1, flat, 3);
  EXPECT_EQ(BoxOf(m), (Box{1, 1, 24, 5}));
}

TEST(Mask, TranslateWithAndWithoutCrop) {
  for (int32_t bits : {1, 8}) {
    TIEMask m;
    m.AllocateBits(10, 4, bits);
    m.FillSpan(bits == 1 ? 1 : 255, 6, 1, 9);
    m.SyncBoundingBox();
    ASSERT_EQ(BoxOf(m), (Box{6, 1, 9, 1}));
    int32_t dx = 5, dy = 0;
    TIEMask copy;
    copy.AllocateBits(10, 4, bits);
    copy.FillSpan(bits == 1 ? 1 : 255, 6, 1, 9);
    copy.SyncBoundingBox();
    // Without crop the move shrinks to the free space: none here.
    m.Translate(dx, dy, false);
    EXPECT_EQ(dx, 0);
    EXPECT_TRUE(m.IsPixelSet(9, 1));
    // Moving left by 3 without crop goes the whole way.
    dx = -3;
    m.Translate(dx, dy, false);
    EXPECT_EQ(dx, -3);
    EXPECT_EQ(BoxOf(m), (Box{3, 1, 6, 1})) << bits;
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(m.IsPixelSet(x, 1), x >= 3 && x <= 6) << bits << " " << x;
    // With crop the columns that leave are dropped.
    dx = 2;
    dy = 1;
    copy.Translate(dx, dy, true);
    EXPECT_EQ(dx, 2);
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(copy.IsPixelSet(x, 2), x >= 8) << bits << " " << x;
    EXPECT_FALSE(copy.IsPixelSet(9, 1));
    EXPECT_EQ(BoxOf(copy), (Box{8, 2, 9, 2})) << bits;
  }
}

// Displacements anywhere in the 32-bit range: with crop each selected pixel lands at its
// place plus the displacement or is dropped; without crop the displacement shrinks to what
// keeps the whole box inside, in the direction asked for.
TEST(Mask, TranslateByExtremeDisplacements) {
  const int32_t moves[] = {INT32_MIN, INT32_MIN + 1, -1000000000, -65536, -3, -1, 0, 1, 2, 65536, INT32_MAX - 1, INT32_MAX};
  const int32_t W = 9, H = 7;
  for (int32_t bits : {1, 8})
    for (bool crop : {true, false})
      for (int32_t mx : moves)
        for (int32_t my : moves) {
          TIEMask m;
          m.AllocateBits(W, H, bits);
          // A block at columns 2..5, rows 1..3 with a hole, values that tell the pixels apart.
          auto value = [&](int32_t x, int32_t y) { return bits == 1 ? 1 : 10 * x + y + 1; };
          for (int32_t y = 1; y <= 3; ++y)
            for (int32_t x = 2; x <= 5; ++x)
              if (x != 3 || y != 2) m.SetPixel(x, y, value(x, y));
          int32_t dx = mx, dy = my;
          m.Translate(dx, dy, crop);
          int64_t ex = mx, ey = my;
          if (!crop) {
            ex = std::clamp<int64_t>(mx, -2, W - 1 - 5);
            ey = std::clamp<int64_t>(my, -1, H - 1 - 3);
            EXPECT_EQ(dx, ex) << bits << " " << mx << "," << my;
            EXPECT_EQ(dy, ey) << bits << " " << mx << "," << my;
          } else {
            EXPECT_EQ(dx, mx);
            EXPECT_EQ(dy, my);
          }
          bool any = false;
          for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
              const int64_t sx = x - ex, sy = y - ey;
              const bool from = sx >= 2 && sx <= 5 && sy >= 1 && sy <= 3 && (sx != 3 || sy != 2);
              any = any || from;
              const int32_t want = from ? (bits == 1 ? 0x80 >> (x & 7) : value(int32_t(sx), int32_t(sy))) : 0;
              ASSERT_EQ(m.GetPixel(x, y), want)
                  << bits << (crop ? " crop " : " ") << mx << "," << my << " at " << x << "," << y;
            }
          if (!any) {
            EXPECT_TRUE(m.IsEmpty()) << bits << " " << mx << "," << my;
          }
        }
}

TEST(Mask, ResizeKeepsTopRowsAndClipsTheBox) {
  TIEMask m;
  m.AllocateBits(10, 10, 8);
  m.SetPixel(2, 1, 200);
  m.SetPixel(8, 8, 200);
  m.Resize(5, 5);
  EXPECT_EQ(m.GetPixel(2, 1), 200);
  EXPECT_EQ(BoxOf(m), (Box{2, 1, 4, 4}));
}

// Rows of 2^29 pixels and more once wrapped the 32-bit row length (536870913 pixels of 8
// bits gave rows of 4 bytes), and pixel writes then ran past the block. A mask whose row or
// block does not fit is refused: AllocateBits leaves it empty, Resize leaves it as it was.
TEST(Mask, SizesWhoseRowsOrBlockDoNotFitAreRefused) {
  struct Case {
    int32_t Width, Height, Bits;
  };
  IESetAllocationLimit(64 << 20);
  for (const Case c : {Case{536870913, 1, 8}, Case{INT32_MAX, 3, 8}, Case{INT32_MAX, 40, 1}, Case{1 << 30, 1, 8}}) {
    TIEMask m;
    m.AllocateBits(c.Width, c.Height, c.Bits);
    ASSERT_GE(int64_t(m.RowLen()) * 8, int64_t(m.Width()) * c.Bits) << c.Width << " x " << c.Height;
    EXPECT_EQ(m.Width(), 0) << c.Width << " x " << c.Height;
    m.SetPixel(100000, 0, 255);
    EXPECT_EQ(m.GetPixel(100000, 0), 0);
    m.SyncBoundingBox();
    EXPECT_TRUE(m.IsEmpty());

    TIEMask r;
    r.AllocateBits(20, 10, c.Bits);
    r.SetPixel(3, 4, 1);
    r.Resize(c.Width, c.Height);
    ASSERT_GE(int64_t(r.RowLen()) * 8, int64_t(r.Width()) * c.Bits) << c.Width << " x " << c.Height;
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 10);
    EXPECT_TRUE(r.IsPixelSet(3, 4));
  }
  IESetAllocationLimit(-1);
  TIEMask wide;  // wide masks within the limits still work
  wide.AllocateBits(1 << 20, 2, 8);
  wide.SetPixel((1 << 20) - 1, 1, 9);
  EXPECT_EQ(wide.GetPixel((1 << 20) - 1, 1), 9);
}

TEST(Mask, CopyThroughEightBitMaskBlends) {
  TIEMask m;
  m.AllocateBits(4, 2, 8);
  m.FillSpan(128, 0, 0, 3);
  m.SetPixel(0, 0, 128);  // the box
  m.SetPixel(3, 0, 128);
  auto src = NewImage(Storage::Memory, 4, 2, ie8g);
  auto dst = NewImage(Storage::Memory, 4, 2, ie8g);
  const uint8_t s[4] = {200, 10, 255, 0}, d[4] = {100, 101, 0, 255};
  for (int32_t x = 0; x < 4; ++x) {
    SetBytes(*src, x, 0, {s[x]});
    SetBytes(*dst, x, 0, {d[x]});
    SetBytes(*dst, x, 1, {7});
  }
  m.CopyThroughMask(*src, *dst, false, false, false);
  for (int32_t x = 0; x < 4; ++x) {
    const int32_t diff = s[x] - d[x];
    const int32_t expected = d[x] + (diff >= 0 ? diff / 2 : -((-diff + 1) / 2));  // d + floor((s - d) / 2)
    EXPECT_EQ(GetBytes(*dst, x, 0)[0], expected) << x;
  }
  EXPECT_EQ(GetBytes(*dst, 0, 1)[0], 7);  // outside the box
}

TEST(Mask, CopyThroughOneBitMaskWithOffsetAndAlpha) {
  TIEMask m;
  m.AllocateBits(8, 8, 1);
  m.SetPixel(2, 3, 1);
  m.SetPixel(4, 3, 1);
  auto src = NewImage(Storage::File, 8, 8, ie24RGB);
  FillPattern(*src);
  auto dst = NewImage(Storage::Memory, 3, 1, ie24RGB);
  ZeroRows(*dst);
  // Offset: the box's corner lands at (0, 0) of the destination.
  m.CopyThroughMask(*src, *dst, true, false, true);
  EXPECT_EQ(GetBytes(*dst, 0, 0), Pattern(ie24RGB, 2, 3));
  EXPECT_EQ(GetBytes(*dst, 1, 0), std::vector<uint8_t>(3, 0));
  EXPECT_EQ(GetBytes(*dst, 2, 0), Pattern(ie24RGB, 4, 3));
  ASSERT_TRUE(dst->HasAlphaChannel());
  EXPECT_EQ(dst->GetAlphaChannel()->GetPixel8(0, 0), 255);  // source without alpha counts as 255
  EXPECT_EQ(dst->GetAlphaChannel()->GetPixel8(1, 0), 0);
  EXPECT_FALSE(dst->GetAlphaChannel()->Full);
  // Formats that differ copy nothing.
  auto gray = NewImage(Storage::Memory, 8, 8, ie8g);
  ZeroRows(*gray);
  m.CopyThroughMask(*src, *gray, false, false, false);
  EXPECT_EQ(GetBytes(*gray, 2, 3)[0], 0);
}

// The box fields are public: a caller may set them to the ends of the range. The copies walk
// only the part of the box that lies on the mask (they counted 2^32 columns and rows and
// overflowed working out the clipped corner) and copy what the box's rule gives there.
TEST(Mask, CopyThroughABoxAtTheEndsOfTheRange) {
  const Box boxes[] = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {2, 1, INT32_MAX, INT32_MAX},
                       {INT32_MIN, INT32_MIN, 3, 2}, {INT32_MIN + 1, -3, INT32_MAX - 1, 5}};
  for (const Box& b : boxes)
    for (bool clip : {false, true})
      for (bool offset : {false, true}) {
        TIEMask m;
        m.AllocateBits(10, 8, 1);
        for (int32_t y = 0; y < 8; ++y)
          for (int32_t x = 0; x < 10; ++x)
            if ((x + y) % 3 != 0) m.SetPixel(x, y, 1);
        m.x1 = b.x1;
        m.y1 = b.y1;
        m.x2 = b.x2;
        m.y2 = b.y2;
        auto src = NewImage(Storage::Memory, 10, 8, ie24RGB);
        FillPattern(*src);
        auto dst = NewImage(Storage::Memory, 10, 8, ie24RGB);
        ZeroRows(*dst);
        m.CopyThroughMask(*src, *dst, true, clip, offset);
        // What lands where: set pixel (x, y) of the box on the mask, from the source at the
        // box's offset under clip, to the destination at it under offset.
        std::vector<std::vector<uint8_t>> want(80, std::vector<uint8_t>(3, 0));
        const int64_t x2 = clip ? int64_t(b.x1) + std::min<int64_t>(int64_t(b.x2) - b.x1, 9) : b.x2;
        const int64_t y2 = clip ? int64_t(b.y1) + std::min<int64_t>(int64_t(b.y2) - b.y1, 7) : b.y2;
        for (int64_t y = std::max(b.y1, 0); y <= std::min<int64_t>(y2, 7); ++y)
          for (int64_t x = std::max(b.x1, 0); x <= std::min<int64_t>(x2, 9); ++x) {
            const int64_t sx = clip ? x - b.x1 : x, sy = clip ? y - b.y1 : y;
            const int64_t tx = offset ? x - b.x1 : x, ty = offset ? y - b.y1 : y;
            if (!m.IsPixelSet(int32_t(x), int32_t(y)) || sx > 9 || sy > 7 || tx > 9 || ty > 7) continue;
            want[size_t(ty * 10 + tx)] = Pattern(ie24RGB, int32_t(sx), int32_t(sy));
          }
        for (int32_t y = 0; y < 8; ++y)
          for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(GetBytes(*dst, x, y), want[size_t(y * 10 + x)])
                << b << " clip " << clip << " offset " << offset << " at " << x << "," << y;
      }
}

#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"

namespace {

std::unique_ptr<platform::TBitmap> Gray24(int32_t w, int32_t h, uint8_t v) {
  auto b = std::make_unique<platform::TBitmap>();
  b->SetPixelFormat(platform::TPixelFormat::pf24bit);
  b->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y) std::memset(b->ScanLine(y), v, size_t(w) * 3);
  return b;
}

}  // namespace

// The set bits of a 1-bit mask invert the canvas (exclusive or); a second draw restores it.
// The source rectangle counts rows from the top, as the mask's own rows do.
TEST(MaskPainting, DrawInverted) {
  TIEMask m;
  m.AllocateBits(8, 4, 1);
  m.SetPixel(1, 0, 1);
  m.SetPixel(6, 3, 1);
  auto b = Gray24(8, 4, 200);
  platform::TCanvas& canvas = *b->Canvas();
  m.DrawInverted(canvas, platform::TRect{0, 0, 8, 4}, platform::TRect{0, 0, 8, 4});
  EXPECT_EQ(b->ScanLine(0)[3 * 1], 255 - 200);
  EXPECT_EQ(b->ScanLine(3)[3 * 6 + 2], 255 - 200);
  EXPECT_EQ(b->ScanLine(0)[3 * 2], 200);
  EXPECT_EQ(b->ScanLine(3)[3 * 1], 200);
  m.DrawInverted(canvas, platform::TRect{0, 0, 8, 4}, platform::TRect{0, 0, 8, 4});
  EXPECT_EQ(b->ScanLine(0)[3 * 1], 200);
  // The mask's top row alone, drawn into the bitmap's bottom row.
  m.DrawInverted(canvas, platform::TRect{0, 3, 8, 4}, platform::TRect{0, 0, 8, 1});
  EXPECT_EQ(b->ScanLine(3)[3 * 1], 255 - 200);
  EXPECT_EQ(b->ScanLine(3)[3 * 6], 200);
  EXPECT_EQ(b->ScanLine(0)[3 * 1], 200);
  // An 8-bit mask draws nothing.
  TIEMask eight;
  eight.AllocateBits(8, 4, 8);
  eight.Fill(255);
  auto c = Gray24(8, 4, 200);
  eight.DrawInverted(*c->Canvas(), platform::TRect{0, 0, 8, 4}, platform::TRect{0, 0, 8, 4});
  EXPECT_EQ(c->ScanLine(2)[3 * 2], 200);
}

TEST(MaskPainting, ShadeUnselected) {
  TIEMask m;
  m.AllocateBits(10, 10, 1);
  for (int32_t y = 2; y <= 5; ++y) m.FillSpan(1, 2, y, 5);
  m.SyncBoundingBox();
  auto b = Gray24(10, 10, 200);
  m.ShadeUnselected(*b, 0, 0, 0, -1, 0, 0, 10, 10, 10, 10);
  EXPECT_EQ(b->ScanLine(0)[0], 97);   // even row and column
  EXPECT_EQ(b->ScanLine(0)[3], 200);  // odd column
  EXPECT_EQ(b->ScanLine(2)[3 * 2], 200);  // selected
  auto c = Gray24(10, 10, 200);
  m.ShadeUnselected(*c, 0, 0, 0, 255, 0, 0, 10, 10, 20, 20);  // enlarged 2x, clipped to the bitmap
  // Displayed twice as large: bitmap pixel (x, y) shows mask pixel (x / 2, y / 2).
  EXPECT_EQ(c->ScanLine(3)[3 * 3], 0);     // mask (1, 1): shaded with black
  EXPECT_EQ(c->ScanLine(4)[3 * 4], 200);   // mask (2, 2): selected
  EXPECT_EQ(c->ScanLine(9)[3 * 9], 200);   // mask (4, 4): selected
}

TEST(MaskPainting, OutlineIsTheBorderOfTheSelection) {
  TIEMask m;
  m.AllocateBits(10, 10, 1);
  for (int32_t y = 2; y <= 5; ++y) m.FillSpan(1, 2, y, 5);
  m.SyncBoundingBox();
  auto b = Gray24(10, 10, 128);
  platform::TRect out;
  m.DrawOutline(*b->Canvas(), 0, 0, &out, platform::TColor(0x0000FF), platform::TColor(0x00FF00), 0, 0, 0, 10, 10, 10, 10);
  int32_t painted = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      const uint8_t* p = b->ScanLine(y) + 3 * x;
      const bool on = !(p[0] == 128 && p[1] == 128 && p[2] == 128);
      const bool border = x >= 2 && x <= 5 && y >= 2 && y <= 5 && (x == 2 || x == 5 || y == 2 || y == 5);
      EXPECT_EQ(on, border) << x << "," << y;
      if (on) {
        ++painted;
        const bool first = ((x + y) & 4) != 0;
        EXPECT_EQ(p[2], first ? 255 : 0) << x << "," << y;
      }
    }
  EXPECT_EQ(painted, 12);
}

// Places and displayed sizes anywhere in the 32-bit range: the painters touch only bitmap
// pixels inside the displayed rectangle, and make only the part of the display they can show
// (a displayed width near 2^31 asked for a buffer of gigabytes, and wrapped its row length).
TEST(MaskPainting, ExtremePlacesAndDisplayedSizes) {
  const int32_t values[] = {INT32_MIN, -1000000000, -3, 0, 5, 32768, 1000000000, INT32_MAX};
  TIEMask m;
  m.AllocateBits(12, 9, 1);
  for (int32_t y = 2; y <= 6; ++y) m.FillSpan(1, 3, y, 8);
  m.SyncBoundingBox();
  for (bool outline : {false, true})
    for (int32_t dest : values)
      for (int32_t src : values)
        for (int32_t size : values)
          for (int32_t shown : values)
            for (bool vertical : {false, true}) {
              auto b = Gray24(20, 15, 128);
              // Along the other axis: the whole mask shown one to one at 0.
              const int32_t dx = vertical ? 0 : dest, dy = vertical ? dest : 0, sx = vertical ? 0 : src,
                            sy = vertical ? src : 0, sw = vertical ? 12 : size, sh = vertical ? size : 9,
                            w = vertical ? 12 : shown, h = vertical ? shown : 9;
              platform::TRect out{};
              if (outline)
                m.DrawOutline(*b->Canvas(), dx, dy, &out, 0x0000FF, 0x00FF00, 0, sx, sy, sw, sh, w, h);
              else
                m.ShadeUnselected(*b, dx, dy, 0, 255, sx, sy, sw, sh, w, h);
              for (int32_t y = 0; y < 15; ++y)
                for (int32_t x = 0; x < 20; ++x) {
                  const bool shownHere = x >= int64_t(dx) && x < int64_t(dx) + w && y >= int64_t(dy) && y < int64_t(dy) + h;
                  if (!shownHere) {
                    ASSERT_EQ(b->ScanLine(y)[3 * x], 128) << (outline ? "outline " : "shade ") << (vertical ? "rows " : "columns ")
                                                          << dest << " " << src << " " << size << " " << shown;
                  }
                }
            }
}
