// The bound merge routines of the micro tiles and the module's start-up.
#include <emmintrin.h>

#include <algorithm>

#include "toolkit/function_registry.h"
#include "toolkit/micro_tiles.h"
#include "toolkit/module_use_count.h"

namespace toolkit {

// Null until BT32MicroTilesStartup has run, as is MergeGridTiles, so start-up must come before a
// call through either pointer.
TMergeTileExtentProc MergeTileExtent = nullptr;
TMergeGridTilesProc MergeGridTiles = nullptr;
TFunctionRegistry* MicroTilesRegistry = nullptr;

namespace {

TModuleUseCount MicroTilesUseCount;

constexpr int32_t FID_MERGETILEEXTENT = 0;
constexpr int32_t FID_MERGEGRIDTILES = 1;

// Nothing to merge: the tile is full, or the extent is empty or covers nothing.
inline bool MergeIsNoOp(TTileExtent Tile, TTileExtent E) {
  // The edge comparisons catch extents of zero width or height whose word is not 0.
  return Tile == MICROTILE_FULL || E == 0 || TileLeft(E) == TileRight(E) || TileTop(E) == TileBottom(E);
}

// Runs M on each pair of tiles in the rectangle that GridSharedUsedTiles reports, whose bounds are
// inclusive. Each grid is indexed with its own ColumnCount, so the widths may differ: tile x = 2,
// y = 3 is entry 32 in a grid of 10 columns and entry 38 in one of 12.
template <class Merge>
void MergeUsedTiles(TMicroTileGrid& Dst, const TMicroTileGrid& Src, Merge M) {
  TRect u;
  if (!Dst.TileData || !Src.TileData || !GridSharedUsedTiles(Dst, Src, u)) return;
  for (int32_t y = u.Top; y <= u.Bottom; ++y)
    for (int32_t x = u.Left; x <= u.Right; ++x)
      M(Dst.TileData[y * Dst.ColumnCount + x], Src.TileData[y * Src.ColumnCount + x]);
}

}  // namespace

void MergeTileExtentPortable(TTileExtent& Tile, TTileExtent Extent) {
  if (MergeIsNoOp(Tile, Extent)) return;
  // An empty tile must be replaced, not merged: its zero left and top would win the minimum and
  // stretch the result to the tile's corner.
  if (Tile == 0 || Extent == MICROTILE_FULL) {
    Tile = Extent;
    return;
  }
  Tile = MakeTileExtent(std::min(TileLeft(Tile), TileLeft(Extent)), std::min(TileTop(Tile), TileTop(Extent)),
                        std::max(TileRight(Tile), TileRight(Extent)), std::max(TileBottom(Tile), TileBottom(Extent)));
}

void MergeTileExtentMMX(TTileExtent& Tile, TTileExtent Extent) {
  if (MergeIsNoOp(Tile, Extent)) return;
  if (Tile == 0 || Extent == MICROTILE_FULL) {
    Tile = Extent;
    return;
  }
  // Left and top fill the two high bytes, right and bottom the two low ones, so a bytewise minimum
  // and maximum handle all four edges at once. Merging 0x04061012 with 0x02081410 takes 0x0206
  // from the minimum and 0x1412 from the maximum, giving 0x02061412.
  const __m128i a = _mm_cvtsi32_si128(static_cast<int32_t>(Tile));
  const __m128i b = _mm_cvtsi32_si128(static_cast<int32_t>(Extent));
  const uint32_t lo = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_min_epu8(a, b)));
  const uint32_t hi = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_max_epu8(a, b)));
  Tile = (lo & 0xFFFF0000u) | (hi & 0x0000FFFFu);
}

void MergeGridTilesPortable(TMicroTileGrid& Dst, const TMicroTileGrid& Src) {
  MergeUsedTiles(Dst, Src, MergeTileExtentPortable);
}

void MergeGridTilesMMX(TMicroTileGrid& Dst, const TMicroTileGrid& Src) {
  MergeUsedTiles(Dst, Src, MergeTileExtentMMX);
}

void BT32MicroTilesStartup() {
  if (!MicroTilesUseCount.Enter()) return;
  TFunctionRegistry& r = *(MicroTilesRegistry = CreateFunctionRegistry("BT32_MicroTiles bindings"));
  r.Bind(FID_MERGETILEEXTENT, &MergeTileExtent);
  r.Bind(FID_MERGEGRIDTILES, &MergeGridTiles);
  const TCPUFeatures extMMX{TCPUFeature::cfExtMMX};
  r.AddVariant(FID_MERGETILEEXTENT, &MergeTileExtentPortable);
  r.AddVariant(FID_MERGEGRIDTILES, &MergeGridTilesPortable);
  r.AddVariant(FID_MERGETILEEXTENT, &MergeTileExtentMMX, extMMX);
  r.AddVariant(FID_MERGEGRIDTILES, &MergeGridTilesMMX, extMMX);
  // Comes last, once both pointers and all four variants are registered.
  r.Rebind();
}

// Takes back one start-up call; the registry and the bound pointers stay set.
void BT32MicroTilesShutdown() { MicroTilesUseCount.Leave(); }

}  // namespace toolkit
