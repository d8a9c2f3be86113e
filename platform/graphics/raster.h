// Span filling shared by every primitive: raster operations, hatches and clipping.
#pragma once

#include <cstdint>

#include "platform/graphics/dc.h"

namespace platform::raster {

// Result of a binary raster operation (R2_*) on pen value P and destination D.
inline uint32_t ApplyRop2(int32_t Rop, uint32_t P, uint32_t D) {
  switch (Rop) {
    case R2_BLACK: return 0;
    case R2_NOTMERGEPEN: return ~(P | D);
    case R2_MASKNOTPEN: return ~P & D;
    case R2_NOTCOPYPEN: return ~P;
    case R2_MASKPENNOT: return P & ~D;
    case R2_NOT: return ~D;
    case R2_XORPEN: return P ^ D;
    case R2_NOTMASKPEN: return ~(P & D);
    case R2_MASKPEN: return P & D;
    case R2_NOTXORPEN: return ~(P ^ D);
    case R2_NOP: return D;
    case R2_MERGENOTPEN: return ~P | D;
    case R2_MERGEPENNOT: return P | ~D;
    case R2_MERGEPEN: return P | D;
    case R2_WHITE: return 0xFFFFFFFFu;
    default: return P;
  }
}

// What a span is painted with: a solid value, or an 8x8 pattern whose set bits take Fore
// and whose clear bits take Back (opaque) or stay as they are (transparent).
struct TPaint {
  uint32_t Fore = 0;
  uint32_t Back = 0;
  const uint8_t* Pattern = nullptr;
  bool OpaqueBack = false;
  int32_t Rop2 = R2_COPYPEN;
  int32_t OrgX = 0;
  int32_t OrgY = 0;
};

// The device context's brush as a paint; false for a null brush.
bool BrushPaint(const TDeviceContext& DC, const TBrushObject* Brush, TPaint& P);
// A solid paint of the pen colour with the context's raster operation.
TPaint PenPaint(const TDeviceContext& DC, TColor Color);

// Paints [x0, x1) of row y, limited by the surface and the clip region.
void FillSpan(TDeviceContext& DC, int32_t y, int32_t x0, int32_t x1, const TPaint& P);
// Paints every pixel of a region (surface coordinates).
void FillRegion(TDeviceContext& DC, const TRegion& R, const TPaint& P);
// Paints [x0, x1) of row y without clipping (caller checked bounds).
void FillRow(TDIBSurface& S, int32_t y, int32_t x0, int32_t x1, const TPaint& P);
// Calls Fn(a, b) for each visible piece of [x0, x1) on row y.
template <class Fn>
void ForVisible(const TDeviceContext& DC, int32_t y, int32_t x0, int32_t x1, Fn&& F);

template <class Fn>
void ForVisible(const TDeviceContext& DC, int32_t y, int32_t x0, int32_t x1, Fn&& F) {
  const TDIBSurface* s = DC.Surface();
  if (!s || y < 0 || y >= s->Height()) return;
  if (x0 < 0) x0 = 0;
  if (x1 > s->Width()) x1 = s->Width();
  if (x0 >= x1) return;
  const TRegion* clip = DC.ClipRegion();
  if (!clip) {
    F(x0, x1);
    return;
  }
  const std::vector<int32_t>* spans = clip->RowSpans(y);
  if (!spans) return;
  for (size_t i = 0; i + 1 < spans->size(); i += 2) {
    const int32_t a = std::max(x0, (*spans)[i]), b = std::min(x1, (*spans)[i + 1]);
    if (a < b) F(a, b);
  }
}

}  // namespace platform::raster
