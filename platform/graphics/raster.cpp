/*
 * Turns brushes and pens into paints and writes them to a surface row by row. BrushPaint and
 * PenPaint convert colours to pixel values once; FillRegion splits a region into spans, FillSpan
 * clips each span, and FillRow combines the paint with the pixels. FillRow checks no bounds, so
 * direct callers must clip first.
 */
#include "platform/graphics/raster.h"

#include <algorithm>
#include <cstring>

namespace platform::raster {

bool BrushPaint(const TDeviceContext& DC, const TBrushObject* Brush, TPaint& P) {
  const TDIBSurface* s = DC.Surface();
  // On false P is left untouched and nothing should be painted.
  if (!Brush || !s || Brush->Style == BS_NULL) return false;
  P = TPaint{};
  P.Fore = s->ColorToPixel(Brush->Color);
  P.Rop2 = DC.Rop2;
  if (Brush->Style == BS_HATCHED) {
    P.Pattern = HatchPattern(Brush->Hatch);
    P.Back = s->ColorToPixel(DC.BkColor);
    P.OpaqueBack = DC.BkMode == OPAQUE;
    P.OrgX = DC.BrushOrg.X;
    P.OrgY = DC.BrushOrg.Y;
  }
  return true;
}

TPaint PenPaint(const TDeviceContext& DC, TColor Color) {
  TPaint p;
  if (DC.Surface()) p.Fore = DC.Surface()->ColorToPixel(Color);
  p.Rop2 = DC.Rop2;
  return p;
}

namespace {

template <int Bpp>
void SolidCopy(uint8_t* row, int32_t x0, int32_t x1, uint32_t v) {
  if constexpr (Bpp == 8) {
    std::memset(row + x0, static_cast<int>(v & 0xFF), static_cast<size_t>(x1 - x0));
  } else if constexpr (Bpp == 16) {
    for (int32_t x = x0; x < x1; ++x) { row[2 * x] = uint8_t(v); row[2 * x + 1] = uint8_t(v >> 8); }
  } else if constexpr (Bpp == 24) {
    const uint8_t b0 = uint8_t(v), b1 = uint8_t(v >> 8), b2 = uint8_t(v >> 16);
    uint8_t* p = row + 3 * x0;
    for (int32_t x = x0; x < x1; ++x, p += 3) { p[0] = b0; p[1] = b1; p[2] = b2; }
  } else {
    // The fourth byte of 32-bit pixels belongs to the caller (alpha or unused): kept.
    uint32_t* p = reinterpret_cast<uint32_t*>(row) + x0;
    const uint32_t lo = v & 0xFFFFFFu;
    for (int32_t x = x0; x < x1; ++x) p[x - x0] = (p[x - x0] & 0xFF000000u) | lo;
  }
}

}  // namespace

void FillRow(TDIBSurface& S, int32_t y, int32_t x0, int32_t x1, const TPaint& P) {
  uint8_t* row = S.ScanLine(y);
  const int32_t bpp = S.BitCount();
  const uint32_t mask = S.ValueMask();
  // A plain copy needs no old pixel value. Depths below 8 share bytes between pixels and take the
  // slow loop.
  if (!P.Pattern && P.Rop2 == R2_COPYPEN && bpp >= 8) {
    if (bpp == 8) SolidCopy<8>(row, x0, x1, P.Fore);
    else if (bpp == 16) SolidCopy<16>(row, x0, x1, P.Fore);
    else if (bpp == 24) SolidCopy<24>(row, x0, x1, P.Fore);
    else SolidCopy<32>(row, x0, x1, P.Fore);
    return;
  }
  if (!P.Pattern && P.Rop2 == R2_NOP) return;
  uint8_t bits = 0xFF;
  // Masking with 7 also wraps negative distances: one row above the origin uses pattern row 7.
  if (P.Pattern) bits = P.Pattern[(y - P.OrgY) & 7];
  for (int32_t x = x0; x < x1; ++x) {
    uint32_t src = P.Fore;
    // The leftmost pixel is the highest bit: at distance 2 from the origin, bit 5 is tested.
    if (P.Pattern && !((bits >> (7 - ((x - P.OrgX) & 7))) & 1)) {
      if (!P.OpaqueBack) continue;
      src = P.Back;
    }
    const uint32_t d = ReadPixel(row, x, bpp);
    // Inverting operations set bits outside the pixel value; the mask takes those from the old
    // pixel instead.
    const uint32_t r = (ApplyRop2(P.Rop2, src, d) & mask) | (d & ~mask);
    WritePixel(row, x, bpp, r);
  }
}

void FillSpan(TDeviceContext& DC, int32_t y, int32_t x0, int32_t x1, const TPaint& P) {
  TDIBSurface* s = DC.Surface();
  // Without a surface ForVisible returns before calling the lambda, so s is never dereferenced
  // when null.
  ForVisible(DC, y, x0, x1, [&](int32_t a, int32_t b) { FillRow(*s, y, a, b, P); });
}

void FillRegion(TDeviceContext& DC, const TRegion& R, const TPaint& P) {
  // A height of 0 makes the row loop below empty when there is no surface.
  const int32_t h = DC.Surface() ? DC.Surface()->Height() : 0;
  for (const TRegion::TBand& b : R.Bands())
    for (int32_t y = std::max(b.Top, 0); y < std::min(b.Bottom, h); ++y)
      for (size_t i = 0; i + 1 < b.X.size(); i += 2) FillSpan(DC, y, b.X[i], b.X[i + 1], P);
}

}  // namespace platform::raster
