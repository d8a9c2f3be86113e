// Micro-tile grids: the documented examples and a random check against a per-pixel
// model of what was marked.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "toolkit/micro_tiles.h"

namespace {

using namespace toolkit;

// A grid that frees its tiles.
struct Grid : TMicroTileGrid {
  explicit Grid(const TRect& Bounds) { GridSetBounds(*this, Bounds); }
  ~Grid() { GridFreeTiles(*this); }
  TTileExtent& Tile(int32_t X, int32_t Y) { return TileData[Y * ColumnCount + X]; }
};

std::vector<TRect> Rects(const TMicroTileGrid& G, bool Whole) {
  TRectArrayList list;
  const int32_t n = GridToRects(G, list, false, Whole);
  EXPECT_EQ(n, list.Count());
  return std::vector<TRect>(list.List(), list.List() + list.Count());
}

TEST(MicroTiles, BoundsAndAddingOneRectangle) {
  Grid g(MakeRect(0, 0, 100, 50));
  EXPECT_EQ(g.ColumnCount, 4);
  EXPECT_EQ(g.RowCount, 2);
  EXPECT_EQ(g.TileCount, 15);
  EXPECT_EQ(g.UsedTiles, MakeRect(4, 2, 0, 0));
  GridAddRect(g, MakeRect(10, 10, 20, 20), false);
  EXPECT_EQ(g.Tile(0, 0), MakeTileExtent(10, 10, 20, 20));
  EXPECT_EQ(g.UsedTiles, MakeRect(0, 0, 0, 0));
}

TEST(MicroTiles, EdgesOnTileBoundariesReachIntoEmptyExtents) {
  Grid g(MakeRect(0, 0, 100, 50));
  GridAddRect(g, MakeRect(0, 0, 64, 32), false);
  EXPECT_EQ(g.Tile(0, 0), MICROTILE_FULL);
  EXPECT_EQ(g.Tile(1, 0), MICROTILE_FULL);
  EXPECT_EQ(g.Tile(2, 0), 0u);
  for (int32_t x = 0; x <= 2; ++x) EXPECT_EQ(g.Tile(x, 1), 0u) << x;
  EXPECT_EQ(g.UsedTiles, MakeRect(0, 0, 2, 1));
}

TEST(MicroTiles, MergingExtents) {
  TTileExtent t = 0;
  MergeTileExtent(t, MakeTileExtent(0, 0, 5, 5));
  MergeTileExtent(t, MakeTileExtent(10, 10, 20, 20));
  EXPECT_EQ(t, MakeTileExtent(0, 0, 20, 20));
  MergeTileExtent(t, MakeTileExtent(3, 3, 3, 9));  // covers nothing
  EXPECT_EQ(t, MakeTileExtent(0, 0, 20, 20));
  MergeTileExtent(t, MICROTILE_FULL);
  EXPECT_EQ(t, MICROTILE_FULL);
  MergeTileExtent(t, MakeTileExtent(1, 1, 2, 2));
  EXPECT_EQ(t, MICROTILE_FULL);
  // Both variants give the same results.
  std::mt19937 rng(21);
  for (int i = 0; i < 2000; ++i) {
    auto rnd = [&] {
      const uint32_t l = rng() % 33, t2 = rng() % 33;
      return rng() % 8 == 0 ? MICROTILE_FULL : MakeTileExtent(l, t2, l + rng() % (33 - l), t2 + rng() % (33 - t2));
    };
    TTileExtent a = rng() % 5 == 0 ? 0 : rnd(), b = a;
    const TTileExtent e = rng() % 6 == 0 ? 0 : rnd();
    MergeTileExtentPortable(a, e);
    MergeTileExtentMMX(b, e);
    ASSERT_EQ(a, b);
  }
}

TEST(MicroTiles, GridToRectsExamples) {
  {
    Grid g(MakeRect(0, 0, 200, 200));
    g.Tile(1, 2) = MakeTileExtent(5, 6, 7, 8);
    g.UsedTiles = MakeRect(1, 2, 1, 2);
    TRectArrayList list;
    ASSERT_EQ(GridToRects(g, list, MakeRect(-1000, -1000, 1000, 1000), false, false), 1);
    EXPECT_EQ(list.Items(0), MakeRect(37, 70, 39, 72));
  }
  {
    Grid g(MakeRect(0, 0, 200, 200));
    GridAddRect(g, MakeRect(32, 32, 64, 96), false);
    EXPECT_EQ(Rects(g, false), (std::vector<TRect>{MakeRect(32, 32, 64, 96)}));
  }
  {
    Grid g(MakeRect(0, 0, 200, 200));
    GridAddRect(g, MakeRect(32, 32, 96, 64), false);
    EXPECT_EQ(Rects(g, false), (std::vector<TRect>{MakeRect(32, 32, 96, 64)}));
  }
  {
    // Whole tiles: a partly covered tile gives its square, clipped to the bounds.
    Grid g(MakeRect(0, 0, 40, 40));
    GridAddRect(g, MakeRect(33, 33, 34, 34), false);
    EXPECT_EQ(Rects(g, true), (std::vector<TRect>{MakeRect(32, 32, 40, 40)}));
  }
}

TEST(MicroTiles, LineIsAddedAsInflatedSegments) {
  // 4 segments of 32 pixels along x, each inflated by 2: the tiles' extents show the
  // inflation at the line's ends.
  Grid g(MakeRect(0, 0, 200, 100));
  GridAddLine(g, 0, 0, 100, 10, 1, false);
  EXPECT_EQ(g.UsedTiles, MakeRect(0, 0, 4, 0));
  EXPECT_EQ(g.Tile(0, 0), MakeTileExtent(0, 0, 32, 8));
  // The last segment runs to x 128 + 2 = 130, past the line's end.
  EXPECT_EQ(TileRight(g.Tile(4, 0)), 2u);
  Grid straight(MakeRect(0, 0, 200, 100));
  GridAddLine(straight, 10, 50, 60, 50, 3, false);
  EXPECT_EQ(Rects(straight, false), (std::vector<TRect>{MakeRect(4, 44, 66, 56)}));
}

TEST(MicroTiles, CopyAndUnion) {
  Grid a(MakeRect(0, 0, 100, 100)), b(MakeRect(0, 0, 100, 100));
  GridAddRect(a, MakeRect(5, 5, 10, 10), false);
  GridAddRect(b, MakeRect(40, 70, 45, 75), false);
  GridUnion(a, b, false);
  EXPECT_EQ(Rects(a, false), (std::vector<TRect>{MakeRect(5, 5, 10, 10), MakeRect(40, 70, 45, 75)}));
  GridUnion(a, b, true);
  EXPECT_EQ(a.Tile(1, 2), MICROTILE_FULL);
  TMicroTileGrid c{};
  GridCopy(c, a);
  EXPECT_EQ(Rects(c, false), Rects(a, false));
  EXPECT_EQ(c.UsedTiles, a.UsedTiles);
  GridClearUsed(c);
  EXPECT_TRUE(Rects(c, false).empty());
  for (int32_t i = 0; i < c.TileCount; ++i) ASSERT_EQ(c.TileData[i], 0u);
  GridFreeTiles(c);
}

// Every marked pixel is covered by the rectangles, and no rectangle leaves the grid's
// bounds, in both modes.
TEST(MicroTiles, RandomRectanglesAreCoveredAsThePixelModelSays) {
  std::mt19937 rng(22);
  auto uni = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  for (int iter = 0; iter < 300; ++iter) {
    const int32_t w = uni(1, 150), h = uni(1, 150);
    const bool whole = iter % 4 == 0;
    Grid g(MakeRect(0, 0, w, h));
    std::vector<uint8_t> marked(static_cast<size_t>(w) * h, 0);
    const int n = uni(1, 6);
    for (int i = 0; i < n; ++i) {
      TRect r = MakeRect(uni(-20, w + 20), uni(-20, h + 20), uni(-20, w + 20), uni(-20, h + 20));
      GridAddRect(g, r, whole);
      const int32_t l = std::max(std::min(r.Left, r.Right), 0), rr = std::min(std::max(r.Left, r.Right), w);
      const int32_t t = std::max(std::min(r.Top, r.Bottom), 0), b = std::min(std::max(r.Top, r.Bottom), h);
      for (int32_t y = t; y < b; ++y)
        for (int32_t x = l; x < rr; ++x) marked[y * w + x] = 1;
    }
    std::vector<uint8_t> covered(marked.size(), 0);
    for (const TRect& r : Rects(g, whole)) {
      ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= w && r.Bottom <= h) << iter;
      for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x) covered[y * w + x] = 1;
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (marked[y * w + x]) {
          ASSERT_TRUE(covered[y * w + x]) << "iter " << iter << " pixel " << x << "," << y;
        } else if (!whole) {
          // Exact extents cover nothing outside their tile's marked bounding box.
          const int32_t tx = x / 32, ty = y / 32;
          bool anyInTile = false;
          for (int32_t yy = ty * 32; yy < std::min(ty * 32 + 32, h) && !anyInTile; ++yy)
            for (int32_t xx = tx * 32; xx < std::min(tx * 32 + 32, w); ++xx)
              if (marked[yy * w + xx]) anyInTile = true;
          if (!anyInTile) {
            ASSERT_FALSE(covered[y * w + x]) << "iter " << iter << " pixel " << x << "," << y;
          }
        }
  }
}

}  // namespace

namespace {

// Tile counts are worked out in 64 bits and held to MaxGridTiles: bounds of 2^21 pixels a side
// made 262,148 tiles instead of 4.3 billion, and rectangles added then wrote past them.
TEST(MicroTiles, BoundsBeyondTheTileLimitAreRefusedAndLeaveTheGrid) {
  Grid g(MakeRect(0, 0, 100, 50));
  GridAddRect(g, MakeRect(1, 2, 3, 4), false);
  for (const TRect& r : {MakeRect(0, 0, 1 << 21, 1 << 21), MakeRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
                         MakeRect(0, 0, 65504, 65504)}) {
    EXPECT_THROW(GridSetBounds(g, r), platform::EOutOfMemory) << r.Right;
    EXPECT_EQ(g.TileCount, 15);
    EXPECT_EQ(g.ColumnCount, 4);
    EXPECT_EQ(Rects(g, false), (std::vector<TRect>{MakeRect(1, 2, 3, 4)}));
  }
  // The largest square fits; a reversed rectangle is one tile; a thin strip 2^21 long fits.
  Grid big(MakeRect(0, 0, 65472, 65472));
  EXPECT_EQ(big.TileCount, int32_t(MaxGridTiles));
  Grid reversed(MakeRect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN));
  EXPECT_EQ(reversed.TileCount, 4);
  Grid strip(MakeRect(0, 0, 1 << 21, 1));
  GridAddRect(strip, MakeRect((1 << 21) - 10, 0, 1 << 21, 1), false);
  EXPECT_EQ(Rects(strip, false), (std::vector<TRect>{MakeRect((1 << 21) - 10, 0, 1 << 21, 1)}));
}

// A union takes only the tiles both grids have: a larger source wrote past the smaller
// destination, and its used area then made the destination clear past its block.
TEST(MicroTiles, UnionOfALargerGridKeepsToTheSmallerOne) {
  for (const bool whole : {false, true}) {
    Grid small(MakeRect(0, 0, 40, 40)), large(MakeRect(0, 0, 400, 300));
    GridAddRect(large, MakeRect(10, 10, 390, 290), false);
    GridUnion(small, large, whole);
    EXPECT_LE(small.UsedTiles.Right, small.ColumnCount) << whole;
    EXPECT_LE(small.UsedTiles.Bottom, small.RowCount) << whole;
    EXPECT_EQ(Rects(small, whole), (std::vector<TRect>{MakeRect(whole ? 0 : 10, whole ? 0 : 10, 40, 40)})) << whole;
    GridClearUsed(small);
    for (int32_t i = 0; i < small.TileCount; ++i) ASSERT_EQ(small.TileData[i], 0u);
    // The other way round the source's tiles all land.
    GridAddRect(small, MakeRect(5, 6, 7, 8), false);
    GridUnion(large, small, false);
    EXPECT_EQ(large.Tile(0, 0), MakeTileExtent(5, 6, 32, 32));
  }
}

// Lines and inflations at the ends of the 32-bit range: the edges stop at the range's ends,
// and a line across the whole range marks the tiles it crosses inside the grid (its step
// overflowed 64 bits, and it walked 2^27 segments outside the grid).
TEST(MicroTiles, LinesAndInflationsAtTheEndsOfTheRange) {
  TRect r = MakeRect(INT32_MIN, 0, INT32_MAX, 0);
  InflateEdges(r, INT32_MAX, 1);
  EXPECT_EQ(r, MakeRect(INT32_MIN, -1, INT32_MAX, 1));
  r = MakeRect(10, 10, -10, -10);  // reversed: grows outward too
  InflateEdges(r, INT32_MAX, INT32_MAX);
  EXPECT_EQ(r, MakeRect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN));

  Grid g(MakeRect(0, 0, 200, 200));
  GridAddLine(g, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, false);
  for (int32_t t = 0; t <= 6; ++t) EXPECT_NE(g.Tile(t, t), 0u) << t;
  EXPECT_EQ(g.Tile(0, 3), 0u);
  EXPECT_EQ(g.Tile(5, 1), 0u);
  Grid wide(MakeRect(0, 0, 200, 200));
  GridAddLine(wide, INT32_MIN, 100, INT32_MAX, 101, INT32_MAX, false);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(wide.Tile(x, y), MICROTILE_FULL) << x << "," << y;
}

}  // namespace

namespace {

// A thick line on a large grid is added as the bounding rectangle of its segments (walking
// thousands of segments of thousands of tiles each took minutes): every tile extent its
// segments give lies within what the grid holds.
TEST(MicroTiles, AThickLineOnALargeGridCoversAtLeastItsSegments) {
  Grid g(MakeRect(0, 0, 4096, 4096));
  const int32_t x1 = 100, y1 = 300, x2 = 3900, y2 = 2500, width = 1024;
  GridAddLine(g, x1, y1, x2, y2, width, false);
  // The segments as the line's rule gives them: 32 pixels along x, inflated by twice the width.
  Grid want(MakeRect(0, 0, 4096, 4096));
  const int64_t steps = (int64_t(x2 - x1) << 16) / 32, inc = (int64_t(y2 - y1) << 32) / steps;
  for (int64_t i = 0; i < (steps + 0xFFFF) >> 16; ++i) {
    const int64_t px = (int64_t(x1) << 16) + i * 0x200000, py = (int64_t(y1) << 16) + i * inc;
    auto round = [](int64_t v) { return int32_t((v + 0x7FFF) >> 16); };
    GridAddRect(want, MakeRect(round(px) - 2 * width, round(py) - 2 * width, round(px + 0x200000) + 2 * width,
                               round(py + inc) + 2 * width),
                false);
  }
  for (int32_t y = 0; y <= want.RowCount; ++y)
    for (int32_t x = 0; x < want.ColumnCount; ++x) {
      const TTileExtent e = want.Tile(x, y), got = g.Tile(x, y);
      if (e == 0 || TileLeft(e) == TileRight(e) || TileTop(e) == TileBottom(e)) continue;
      ASSERT_TRUE(got == MICROTILE_FULL || (TileLeft(got) <= TileLeft(e) && TileTop(got) <= TileTop(e) &&
                                            TileRight(got) >= TileRight(e) && TileBottom(got) >= TileBottom(e)))
          << x << "," << y;
    }
}

}  // namespace
