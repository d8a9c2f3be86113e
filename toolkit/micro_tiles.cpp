// Micro-tile grid operations: bounds, clearing, copying, adding areas and lines,
// merging grids and converting a grid into rectangles.
#include "toolkit/micro_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "toolkit/fixed_point.h"

namespace toolkit {

namespace {

// Records touched areas in a grid of 32-pixel tiles, each holding the extent covered inside it,
// and turns them back into rectangles. GridSetBounds comes first, since adding and merging do
// nothing without tiles. Each addition updates tile extents and widens UsedTiles, an inclusive
// tile range that clearing, copying and merging use to limit their work. Sloping lines are cut
// into short rectangles that pass through GridAddRect. GridToRects joins neighbouring tiles along
// a row and then matching runs down the columns.
void ResizeTiles(TMicroTileGrid& Grid, int32_t Count) {
  if (Count <= 0) {
    std::free(Grid.TileData);
    Grid.TileData = nullptr;
    return;
  }
  // The result goes to a separate pointer, so after a failure the grid still owns its old block.
  // Added memory is not initialised; the callers fill it.
  void* p = std::realloc(Grid.TileData, static_cast<size_t>(Count) * sizeof(TTileExtent));
  if (!p) throw platform::EOutOfMemory("Out of memory");
  Grid.TileData = static_cast<TTileExtent*>(p);
}

// The empty range is reversed, so the first GrowUsed replaces it entirely. A grid of 4 by 3 tiles
// starts as 4, 3, 0, 0, and adding tile (2, 1) makes it 2, 1, 2, 1.
inline void ResetUsed(TMicroTileGrid& Grid) { Grid.UsedTiles = MakeRect(Grid.ColumnCount, Grid.RowCount, 0, 0); }

inline void GrowUsed(TMicroTileGrid& Grid, int32_t L, int32_t T, int32_t R, int32_t B) {
  TRect& u = Grid.UsedTiles;
  u.Left = std::min(u.Left, L);
  u.Top = std::min(u.Top, T);
  u.Right = std::max(u.Right, R);
  u.Bottom = std::max(u.Bottom, B);
}

// An extent can be non-zero and still have no area, such as the one GridAddRect leaves in the next
// tile when a rectangle ends exactly on a tile border.
inline bool CoversSomething(TTileExtent E) {
  return E != 0 && TileLeft(E) < TileRight(E) && TileTop(E) < TileBottom(E);
}

// Fixed-point coordinate rounded to the nearest integer, exact halves up, kept in the 32-bit
// range.
inline int32_t FixedRound(int64_t V) { return static_cast<int32_t>(std::clamp<int64_t>((V + 0x7FFF) >> 16, INT32_MIN, INT32_MAX)); }

inline int32_t Sat32(int64_t V) { return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }

void Inflate(TRect& R, int64_t Dx, int64_t Dy) {
  // A reversed rectangle needs the opposite sign to grow outwards: 10..4 grown by 2 becomes 12..2
  // and stays reversed.
  if (R.Left > R.Right) Dx = -Dx;
  if (R.Top > R.Bottom) Dy = -Dy;
  R = MakeRect(Sat32(R.Left - Dx), Sat32(R.Top - Dy), Sat32(R.Right + Dx), Sat32(R.Bottom + Dy));
}

// The rectangle normalised and clamped to the grid's tiles; false when nothing is left.
bool ClampToGrid(const TMicroTileGrid& Grid, TRect& Rect) {
  if (Rect.Left > Rect.Right) std::swap(Rect.Left, Rect.Right);
  if (Rect.Top > Rect.Bottom) std::swap(Rect.Top, Rect.Bottom);
  const int64_t maxX = int64_t(Grid.ColumnCount) * MICROTILE_SIZE, maxY = int64_t(Grid.RowCount) * MICROTILE_SIZE;
  if (Rect.Left < 0) Rect.Left = 0;
  if (Rect.Top < 0) Rect.Top = 0;
  // Right may equal maxX, which gives tile index ColumnCount. GridSetBounds allocates an extra row
  // and column, so that index stays inside the block.
  if (Rect.Right > maxX) Rect.Right = Sat32(maxX);
  if (Rect.Bottom > maxY) Rect.Bottom = Sat32(maxY);
  // A rectangle wholly outside ends up reversed by the clamping; one of zero width or height is
  // kept.
  return !(Rect.Right < Rect.Left || Rect.Top > Rect.Bottom);
}

}  // namespace

// Yields the inclusive tile range that is used in Src and exists in both grids, or false when
// there is none. An empty used range is reversed and so gives false. With 5 source columns and 3
// destination columns, Right is at most 2.
bool GridSharedUsedTiles(const TMicroTileGrid& Dst, const TMicroTileGrid& Src, TRect& U) {
  U = Src.UsedTiles;
  U.Left = std::max(U.Left, 0);
  U.Top = std::max(U.Top, 0);
  // Column ColumnCount is the edge tile past the bounds, stored where the next row starts: it
  // is the same tile in both grids only when their rows are equally long.
  U.Right = std::min(U.Right, Src.ColumnCount == Dst.ColumnCount ? Src.ColumnCount
                                                                  : std::min(Src.ColumnCount, Dst.ColumnCount) - 1);
  U.Bottom = std::min({U.Bottom, Src.RowCount, Dst.RowCount});
  return U.Left <= U.Right && U.Top <= U.Bottom;
}

namespace {

// C++ division rounds toward zero, but a position before the line's start must round down: -7 by
// 32 gives -1 here, not 0.
inline int64_t FloorDiv(int64_t A, int64_t B) { return A / B - ((A % B != 0) && ((A < 0) != (B < 0))); }

}  // namespace

void GridSetBounds(TMicroTileGrid& Grid, const TRect& Bounds) {
  // A reversed rectangle counts as empty rather than as a huge unsigned span; the counts are
  // worked out in 64 bits, where the 32-bit product wrapped to a small block.
  const int64_t w = std::max<int64_t>(int64_t(Bounds.Right) - Bounds.Left, 0);
  const int64_t h = std::max<int64_t>(int64_t(Bounds.Bottom) - Bounds.Top, 0);
  const int64_t columns = (w >> MICROTILE_SHIFT) + 1, rows = (h >> MICROTILE_SHIFT) + 1;
  // One more row and column are counted for the edge tiles. Bounds of 100 by 60 pixels give 4
  // columns, 2 rows and 5 * 3 = 15 tiles.
  const int64_t tiles = (columns + 1) * (rows + 1);
  if (tiles > MaxGridTiles) throw platform::EOutOfMemory("Out of memory");
  // The fields change only after the block has its new size, so an exception here or above leaves
  // the grid as it was. GridFill needs the new TileCount and comes last.
  ResizeTiles(Grid, static_cast<int32_t>(tiles));
  Grid.PixelBounds = Bounds;
  Grid.ColumnCount = static_cast<int32_t>(columns);
  Grid.RowCount = static_cast<int32_t>(rows);
  Grid.TileCount = static_cast<int32_t>(tiles);
  GridFill(Grid, 0);
}

void GridFill(TMicroTileGrid& Grid, TTileExtent Value) {
  ResetUsed(Grid);
  if (Grid.TileData) std::fill_n(Grid.TileData, Grid.TileCount, Value);
}

// Touches only the used range, so it relies on each addition having widened UsedTiles. An empty
// range is reversed and the loops do not run.
void GridClearUsed(TMicroTileGrid& Grid, TTileExtent Value) {
  const TRect u = Grid.UsedTiles;
  if (Grid.TileData)
    for (int32_t y = u.Top; y <= u.Bottom; ++y)
      for (int32_t x = u.Left; x <= u.Right; ++x) Grid.TileData[y * Grid.ColumnCount + x] = Value;
  ResetUsed(Grid);
}

void GridFreeTiles(TMicroTileGrid& Grid) {
  ResizeTiles(Grid, 0);
  // With a count of 0 the adding, merging and converting functions return early.
  Grid.TileCount = 0;
}

void GridCopy(TMicroTileGrid& Dst, const TMicroTileGrid& Src) {
  if (&Dst == &Src) return;
  // This must run while Dst still has its old row length and used range. It leaves the old block
  // zero, so after resizing only the added tail needs clearing and no stale tile shows up under
  // the new row length.
  if (Dst.TileData && Dst.TileCount > 0) GridClearUsed(Dst, 0);
  const int32_t oldCount = Dst.TileData ? Dst.TileCount : 0;
  Dst.PixelBounds = Src.PixelBounds;
  Dst.ColumnCount = Src.ColumnCount;
  Dst.RowCount = Src.RowCount;
  Dst.UsedTiles = Src.UsedTiles;
  ResizeTiles(Dst, Src.TileCount);
  if (Src.TileCount > oldCount)
    std::memset(Dst.TileData + oldCount, 0, static_cast<size_t>(Src.TileCount - oldCount) * sizeof(TTileExtent));
  Dst.TileCount = Src.TileCount;
  const TRect u = Src.UsedTiles;
  // A reversed, empty range would make the copy length below wrong.
  if (!Src.TileData || u.Right < u.Left) return;
  for (int32_t y = u.Top; y <= u.Bottom; ++y)
    std::memcpy(Dst.TileData + y * Dst.ColumnCount + u.Left, Src.TileData + y * Src.ColumnCount + u.Left,
                static_cast<size_t>(u.Right - u.Left + 1) * sizeof(TTileExtent));
}

void InflateEdges(TRect& R, int32_t Dx, int32_t Dy) { Inflate(R, Dx, Dy); }

// Clamps the rectangle, then gives border tiles a partial extent and inner tiles the full one. For
// 10, 5 to 70, 20 it touches tiles 0 to 2 of row 0, with the extents 10..32, 0..32 and 0..6 across
// and 5..20 down.
void GridAddRect(TMicroTileGrid& Grid, TRect Rect, bool WholeTiles) {
  if (Grid.TileCount == 0 || !Grid.TileData) return;
  if (!ClampToGrid(Grid, Rect)) return;

  const int32_t sx = Rect.Left >> MICROTILE_SHIFT, ex = Rect.Right >> MICROTILE_SHIFT;
  const int32_t sy = Rect.Top >> MICROTILE_SHIFT, ey = Rect.Bottom >> MICROTILE_SHIFT;
  const int32_t cols = Grid.ColumnCount;
  TTileExtent* tiles = Grid.TileData;
  auto tile = [&](int32_t x, int32_t y) -> TTileExtent& { return tiles[y * cols + x]; };

  if (WholeTiles) {
    for (int32_t y = sy; y <= ey; ++y)
      for (int32_t x = sx; x <= ex; ++x) tile(x, y) = MICROTILE_FULL;
  } else {
    // These are offsets inside the first and last tile. A right edge of 64 gives tile 2 with r =
    // 0, an extent without area.
    const uint32_t l = Rect.Left & 31, t = Rect.Top & 31, r = Rect.Right & 31, b = Rect.Bottom & 31;
    const int32_t tw = ex - sx + 1, th = ey - sy + 1;
    // Rectangles one tile wide or high need their own cases, because the same tile then carries
    // both opposite borders.
    if (tw == 1 && th == 1) {
      MergeTileExtent(tile(sx, sy), MakeTileExtent(l, t, r, b));
    } else if (tw == 1) {
      MergeTileExtent(tile(sx, sy), MakeTileExtent(l, t, r, 32));
      for (int32_t y = sy + 1; y < ey; ++y) MergeTileExtent(tile(sx, y), MakeTileExtent(l, 0, r, 32));
      MergeTileExtent(tile(sx, ey), MakeTileExtent(l, 0, r, b));
    } else if (th == 1) {
      MergeTileExtent(tile(sx, sy), MakeTileExtent(l, t, 32, b));
      for (int32_t x = sx + 1; x < ex; ++x) MergeTileExtent(tile(x, sy), MakeTileExtent(0, t, 32, b));
      MergeTileExtent(tile(ex, sy), MakeTileExtent(0, t, r, b));
    } else {
      MergeTileExtent(tile(sx, sy), MakeTileExtent(l, t, 32, 32));
      for (int32_t x = sx + 1; x < ex; ++x) MergeTileExtent(tile(x, sy), MakeTileExtent(0, t, 32, 32));
      MergeTileExtent(tile(ex, sy), MakeTileExtent(0, t, r, 32));
      for (int32_t y = sy + 1; y < ey; ++y) {
        MergeTileExtent(tile(sx, y), MakeTileExtent(l, 0, 32, 32));
        // An inner tile is covered completely, so it is overwritten rather than merged.
        for (int32_t x = sx + 1; x < ex; ++x) tile(x, y) = MICROTILE_FULL;
        MergeTileExtent(tile(ex, y), MakeTileExtent(0, 0, r, 32));
      }
      MergeTileExtent(tile(sx, ey), MakeTileExtent(l, 0, 32, b));
      for (int32_t x = sx + 1; x < ex; ++x) MergeTileExtent(tile(x, ey), MakeTileExtent(0, 0, 32, b));
      MergeTileExtent(tile(ex, ey), MakeTileExtent(0, 0, r, b));
    }
  }
  GrowUsed(Grid, sx, sy, ex, ey);
}

// Horizontal, vertical and single-point lines become one rectangle. Others are walked in 32-pixel
// steps along the longer axis, skipping the part of the line that cannot reach the grid.
void GridAddLine(TMicroTileGrid& Grid, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t LineWidth,
                 bool WholeTiles) {
  const int64_t w = 2 * int64_t(LineWidth);
  const int64_t dx = static_cast<int64_t>(X2) - X1, dy = static_cast<int64_t>(Y2) - Y1;
  if (dx == 0 || dy == 0) {
    TRect r = MakeRect(X1, Y1, X2, Y2);
    Inflate(r, w, w);
    GridAddRect(Grid, r, WholeTiles);
    return;
  }
  if (Grid.TileCount == 0 || !Grid.TileData) return;
  // Rectangles along the major axis in steps of 32 pixels, in 16.16 fixed point.
  const int64_t signX = dx > 0 ? 1 : -1, signY = dy > 0 ? 1 : -1;
  int64_t major = (dx > 0 ? dx : -dx) << 16, minor = (dy > 0 ? dy : -dy) << 16;
  const bool yMajor = major < minor;
  if (yMajor) std::swap(major, minor);
  // The number of steps is itself 16.16. From 0, 0 to 100, 50 it is 3.125, incMinor is 16 pixels
  // and segments rounds up to 4. The slope is never exactly zero here, so major is at least one
  // pixel and steps is not 0.
  const int64_t steps = major / 32;
  const int64_t incMajor = 0x200000;
  // minor * 65536 reaches 2^64 for lines across the whole 32-bit range.
  const int64_t incMinor = static_cast<int64_t>((static_cast<__int128>(minor) << 16) / steps);
  const int64_t incX = (yMajor ? incMinor : incMajor) * signX, incY = (yMajor ? incMajor : incMinor) * signY;
  const int64_t segments = (steps + 0xFFFF) >> 16;
  // Only the segments that come within the width (and a segment) of the grid can add
  // anything, along the major axis and along the minor one: a line across the 32-bit range
  // has 2^27 of them.
  const int64_t start = yMajor ? Y1 : X1, dir = yMajor ? signY : signX;
  const int64_t limit = int64_t(yMajor ? Grid.RowCount : Grid.ColumnCount) * MICROTILE_SIZE;
  // Turns the grid's two edges, moved out by the width and 64 pixels, into segment numbers. For a
  // line from 0 going right, with w = 2 and a limit of 128, they are -3 and 6. A line running the
  // other way swaps them, hence the min and max below.
  const int64_t near = FloorDiv((-w - 64 - start) * dir, 32), far = FloorDiv((limit + w + 64 - start) * dir, 32);
  int64_t first = std::max<int64_t>(0, std::min(near, far) - 1);
  int64_t last = std::min<int64_t>(segments - 1, std::max(near, far) + 1);
  {
    // The minor coordinate of segment i is minorStart + i * step.
    const long double minorStart = yMajor ? X1 : Y1;
    const long double step = static_cast<long double>(yMajor ? incX : incY) / 65536;
    const long double lo = -w - 96.0L, hi = int64_t(yMajor ? Grid.ColumnCount : Grid.RowCount) * MICROTILE_SIZE + w + 96.0L;
    // A nearly axis-parallel line can have an increment that truncates to 0. The division below
    // would fail, and the line either stays near the grid or misses it entirely.
    if (step == 0) {
      if (minorStart < lo || minorStart > hi) return;
    } else {
      const long double a = (lo - minorStart) / step, b = (hi - minorStart) / step;
      // A negative step swaps a and b, hence min and max. One more segment is kept at each end to
      // allow for rounding.
      first = std::max<int64_t>(first, static_cast<int64_t>(std::max(std::floor(std::min(a, b)), -1.0L)) - 1);
      last = std::min<int64_t>(last, static_cast<int64_t>(std::min(std::ceil(std::max(a, b)), 4.0e18L)) + 1);
    }
  }
  if (first > last) return;
  const int64_t x0 = static_cast<int64_t>(X1) << 16, y0 = static_cast<int64_t>(Y1) << 16;
  auto segment = [&](int64_t i) {
    // Positions are computed from the start of the line, not from the previous segment, so the
    // walk can begin at any segment and neighbours share their end points.
    const int64_t px = x0 + i * incX, py = y0 + i * incY;
    TRect r = MakeRect(FixedRound(px), FixedRound(py), FixedRound(px + incX), FixedRound(py + incY));
    Inflate(r, w, w);
    return r;
  };
  // A thick line on a large grid: each segment covers many tiles, and walking them all would
  // take long. Its segments move one way along both axes, so the first and the last bound
  // them all: their bounding rectangle is added instead, a little more than the line covers.
  const int64_t side = (w + 31) / 16 + 2;
  const int64_t tilesPerSegment = std::min<int64_t>(side * side, Grid.TileCount);
  if ((last - first + 1) * tilesPerSegment > std::max<int64_t>(int64_t(1) << 20, 8 * int64_t(Grid.TileCount))) {
    const TRect a = segment(first), b = segment(last);
    const TRect r = MakeRect(std::min({a.Left, a.Right, b.Left, b.Right}), std::min({a.Top, a.Bottom, b.Top, b.Bottom}),
                       std::max({a.Left, a.Right, b.Left, b.Right}), std::max({a.Top, a.Bottom, b.Top, b.Bottom}));
    GridAddRect(Grid, r, WholeTiles);
    return;
  }
  // A reversed rectangle cannot equal a clamped one, so the first segment is not skipped.
  TRect previous = MakeRect(0, 0, -1, -1);
  for (int64_t i = first; i <= last; ++i) {
    TRect r = segment(i);
    // Clamping before the comparison lets segments that differ only outside the grid count as
    // repeats.
    if (!ClampToGrid(Grid, r) || r == previous) continue;
    previous = r;
    GridAddRect(Grid, r, WholeTiles);
    // A wide line soon covers the whole grid; later segments cannot add to it.
    if (r.Left == 0 && r.Top == 0 && r.Right == Grid.ColumnCount * MICROTILE_SIZE &&
        r.Bottom == Grid.RowCount * MICROTILE_SIZE)
      break;
  }
}

void GridUnion(TMicroTileGrid& Dst, const TMicroTileGrid& Src, bool WholeTiles) {
  if (Src.TileCount == 0 || !Src.TileData || Dst.TileCount == 0 || !Dst.TileData) return;
  // A larger source's tiles beyond the destination's are left out: they lie outside its
  // area, and its rows are shorter.
  TRect u;
  if (!GridSharedUsedTiles(Dst, Src, u)) return;
  if (WholeTiles) {
    for (int32_t y = u.Top; y <= u.Bottom; ++y)
      for (int32_t x = u.Left; x <= u.Right; ++x)
        if (CoversSomething(Src.TileData[y * Src.ColumnCount + x])) {
          TTileExtent& d = Dst.TileData[y * Dst.ColumnCount + x];
          if (d != MICROTILE_FULL) d = MICROTILE_FULL;
        }
  } else {
    MergeGridTiles(Dst, Src);
  }
  // The whole shared range is added, even where source tiles are empty: UsedTiles may be larger
  // than the touched area but must not be smaller.
  GrowUsed(Dst, u.Left, u.Top, u.Right, u.Bottom);
}

// Appends to List without clearing it and returns the number of rectangles; with CountOnly the
// list stays untouched.
int32_t GridToRects(const TMicroTileGrid& Grid, TRectArrayList& List, const TRect& Clip, bool CountOnly,
                    bool WholeTiles) {
  const TRect& u = Grid.UsedTiles;
  if (Grid.TileCount == 0 || !Grid.TileData || u.Right < u.Left || u.Bottom < u.Top) return 0;
  const int32_t cols = Grid.ColumnCount, rows = Grid.RowCount;
  // A tile starts at most one rectangle, so this size is enough and rects[n] stays in range.
  std::vector<TRect> rects(static_cast<size_t>(cols) * rows);
  // For each tile, the number of the rectangle that the run starting right above it belongs to, or
  // -1.
  std::vector<int32_t> index(static_cast<size_t>(cols) * rows, -1);
  int32_t n = 0;
  const TTileExtent* tiles = Grid.TileData;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0, k = y * cols; x < cols; ++x, ++k) {
      const TTileExtent t = tiles[k];
      if (t == 0) continue;
      const int32_t s = k;
      int32_t left, top, right, bottom;
      if (!WholeTiles) {
        top = y * 32 + static_cast<int32_t>(TileTop(t));
        bottom = y * 32 + static_cast<int32_t>(TileBottom(t));
        // Must be read before the loop below moves x along the run.
        left = x * 32 + static_cast<int32_t>(TileLeft(t));
        TTileExtent last = t;
        // A run starts only from a tile covered up to its right border, and takes in neighbours
        // with the same top and bottom that begin at 0. Extents 10..32 and 0..6 in tiles 0 and 1
        // become one rectangle from 10 to 38.
        if (TileRight(t) == 32 && x != cols - 1) {
          while (x + 1 < cols) {
            const TTileExtent next = tiles[k + 1];
            if (TileTop(next) != TileTop(t) || TileBottom(next) != TileBottom(t) || TileLeft(next) != 0) break;
            ++x;
            ++k;
            last = next;
          }
        }
        right = x * 32 + static_cast<int32_t>(TileRight(last));
      } else {
        top = y * 32;
        bottom = y * 32 + 32;
        left = x * 32;
        while (x + 1 < cols && tiles[k + 1] != 0) {
          ++x;
          ++k;
        }
        right = x * 32 + 32;
      }
      // std::clamp needs its upper bound to be no less than the lower one, so a reversed clip is
      // treated as empty at its left or top edge.
      left = std::clamp(left, Clip.Left, std::max(Clip.Left, Clip.Right));
      right = std::clamp(right, Clip.Left, std::max(Clip.Left, Clip.Right));
      top = std::clamp(top, Clip.Top, std::max(Clip.Top, Clip.Bottom));
      bottom = std::clamp(bottom, Clip.Top, std::max(Clip.Top, Clip.Bottom));

      const int32_t p = index[s];
      // The run extends the rectangle above only when both sides match and it begins exactly where
      // that one ends.
      if (p != -1 && rects[p].Left == left && rects[p].Right == right && rects[p].Bottom == top) {
        rects[p].Bottom = bottom;
        // Handing p on lets the rectangle keep growing through further rows. The last row has no
        // row below, and the index would run past the end.
        if (y != rows - 1) index[s + cols] = p;
      } else {
        rects[n] = MakeRect(left, top, right, bottom);
        if (y != rows - 1) index[s + cols] = n;
        ++n;
      }
    }
  }
  if (!CountOnly)
    for (int32_t i = 0; i < n; ++i) List.Add(rects[i]);
  return n;
}

int32_t GridToRects(const TMicroTileGrid& Grid, TRectArrayList& List, bool CountOnly, bool WholeTiles) {
  // Border tiles can stick out past the area: bounds of 0..100 have 4 columns reaching to 128, and
  // the clip brings the edge back to 100.
  return GridToRects(Grid, List, Grid.PixelBounds, CountOnly, WholeTiles);
}

}  // namespace toolkit
