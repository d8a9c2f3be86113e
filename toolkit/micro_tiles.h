// Micro-tile grids: a pixel area cut into 32 x 32 tiles, each tile keeping the one
// rectangle that covers everything marked in it. Areas and thick lines are added,
// grids merged and turned back into a short list of merged rectangles.
#pragma once

#include <cstdint>

#include "toolkit/rect_array_list.h"
#include "toolkit/rects.h"

namespace toolkit {

// left << 24 | top << 16 | right << 8 | bottom, tile-local 0..32, right and bottom
// exclusive; 0 is an empty tile.
using TTileExtent = uint32_t;
constexpr TTileExtent MICROTILE_EMPTY = 0;
constexpr TTileExtent MICROTILE_FULL = 0x00002020;
constexpr int32_t MICROTILE_SHIFT = 5;
constexpr int32_t MICROTILE_SIZE = 32;
// The most tiles a grid holds, (ColumnCount + 1) * (RowCount + 1): a square of 65,472
// pixels a side, 16 MB of tiles. GridSetBounds raises EOutOfMemory beyond it.
constexpr int64_t MaxGridTiles = int64_t(1) << 22;

constexpr TTileExtent MakeTileExtent(uint32_t L, uint32_t T, uint32_t R, uint32_t B) {
  return (L << 24) | (T << 16) | (R << 8) | B;
}
constexpr uint32_t TileLeft(TTileExtent E) { return E >> 24; }
constexpr uint32_t TileTop(TTileExtent E) { return (E >> 16) & 0xFF; }
constexpr uint32_t TileRight(TTileExtent E) { return (E >> 8) & 0xFF; }
constexpr uint32_t TileBottom(TTileExtent E) { return E & 0xFF; }

// A plain record: copies share TileData, which GridSetBounds allocates and
// GridFreeTiles releases.
struct TMicroTileGrid {
  TRect PixelBounds;
  int32_t ColumnCount = 0;
  int32_t RowCount = 0;
  TRect UsedTiles;  // inclusive tile indices; (ColumnCount, RowCount, 0, 0) when none
  int32_t TileCount = 0;
  TTileExtent* TileData = nullptr;
};

using TMergeTileExtentProc = void (*)(TTileExtent& Tile, TTileExtent Extent);
using TMergeGridTilesProc = void (*)(TMicroTileGrid& Dst, const TMicroTileGrid& Src);
extern TMergeTileExtentProc MergeTileExtent;
extern TMergeGridTilesProc MergeGridTiles;
void MergeTileExtentPortable(TTileExtent& Tile, TTileExtent Extent);
void MergeGridTilesPortable(TMicroTileGrid& Dst, const TMicroTileGrid& Src);
// Byte-wise minimum and maximum in one register; same results as the portable forms. The
// grid forms merge the tiles of Src's used area that Dst has too.
void MergeTileExtentMMX(TTileExtent& Tile, TTileExtent Extent);
void MergeGridTilesMMX(TMicroTileGrid& Dst, const TMicroTileGrid& Src);

// Raises EOutOfMemory "Out of memory", the grid unchanged, when the bounds need more than
// MaxGridTiles tiles.
void GridSetBounds(TMicroTileGrid& Grid, const TRect& Bounds);
void GridFill(TMicroTileGrid& Grid, TTileExtent Value = 0);
void GridClearUsed(TMicroTileGrid& Grid, TTileExtent Value = 0);
void GridCopy(TMicroTileGrid& Dst, const TMicroTileGrid& Src);
// Releases the tile storage (TileCount 0).
void GridFreeTiles(TMicroTileGrid& Grid);
// Areas are in pixels relative to the grid's origin.
void GridAddRect(TMicroTileGrid& Grid, TRect Rect, bool WholeTiles);
void GridAddLine(TMicroTileGrid& Grid, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t LineWidth,
                 bool WholeTiles);
// Tiles of Src beyond Dst's columns and rows are left out.
void GridUnion(TMicroTileGrid& Dst, const TMicroTileGrid& Src, bool WholeTiles);
// The tiles of Src's used area that Dst has too (inclusive indices); false when none.
bool GridSharedUsedTiles(const TMicroTileGrid& Dst, const TMicroTileGrid& Src, TRect& U);
// Appends the merged rectangles to List unless CountOnly; returns their number.
int32_t GridToRects(const TMicroTileGrid& Grid, TRectArrayList& List, const TRect& Clip, bool CountOnly,
                    bool WholeTiles);
int32_t GridToRects(const TMicroTileGrid& Grid, TRectArrayList& List, bool CountOnly, bool WholeTiles);
// Grows the rectangle outward by dx, dy, also when it is reversed; edges stop at the ends of
// the 32-bit range.
void InflateEdges(TRect& R, int32_t Dx, int32_t Dy);

class TFunctionRegistry;
extern TFunctionRegistry* MicroTilesRegistry;
void BT32MicroTilesStartup();
void BT32MicroTilesShutdown();

}  // namespace toolkit
