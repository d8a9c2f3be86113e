// Stretch drawing of any TIEBitmap into an ie24RGB image: nearest-neighbour index tables,
// opacity and alpha blending, the display range of grey images, the display adjustments
// and the combine operations. Rows are gathered per source row so that file-backed
// sources work as in memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

// Used for the clip edges when no ClipRect is given: both it and its negative fit an int32_t, and
// they lie far enough out to leave the drawn area unchanged.
constexpr int32_t NoClip = 2147483646;

// Display range: v in lo..hi spread over 0..255.
inline uint8_t Ranged(double v, double low, double high) {
  const double lo = std::trunc(low), hi = std::trunc(high);
  return uint8_t(int32_t(std::trunc((std::clamp(v, lo, hi) - lo) / (high - low) * 255)));
}

// Combine operations on one channel (s source, d destination); -1 leaves d unchanged.
int32_t Combine(int32_t op, int32_t s, int32_t d) {
  switch (op) {
    case 0: return s;
    case 1: return std::min(s + d, 255);
    case 2: return std::abs(d - s);
    case 3: return std::min(d / std::max(s, 1), 255);
    case 4: return (s * d) >> 8;
    case 5: return d | s;
    case 6: return d & s;
    case 7: return d ^ s;
    case 8: return std::max(d, s);
    case 9: return std::min(d, s);
    case 10: return (s + d) >> 1;
    case 11: return int32_t(std::trunc(255 - (255 - d) * (255 - s) / 255.0));
    case 12: return 255 - std::abs(255 - s - d);
    case 13: return (s + d - ((s * d) >> 7)) & 255;
    case 14: return d >= 128 ? 255 - (((255 - d) * (255 - s)) >> 7) : (s * d) >> 7;
    case 15: return s >= 128 ? 255 - (((255 - d) * (255 - s)) >> 7) : (s * d) >> 7;
    case 28: return std::clamp(s + d - 256, 0, 255);
    default: return -1;
  }
}

}  // namespace

// Trims the target rectangle to Dest, maps the remaining columns and rows to source indices, then
// takes each pixel through conversion to blue, green and red, adjustment or display range, and
// blending. A Dest in another format than ie24RGB is left untouched.
void TIEBitmap::StretchRectTo(TIEBitmap* Dest, const int32_t* ClipRect, int32_t DstX, int32_t DstY, int32_t DstWidth,
                              int32_t DstHeight, int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight,
                              bool EnableAlpha, bool ReuseRows, int32_t Opacity, TResampleFilter /*Filter*/,
                              int32_t Operation) {
  if (!Dest || Dest->PixelFormat() != ie24RGB) return;
  if (DstWidth == 0 || DstHeight == 0 || SrcWidth == 0 || SrcHeight == 0) return;
  const int32_t DW = Dest->Width(), DH = Dest->Height(), SW = Width(), SH = Height();
  if (DstY > DH - 1 || DstX > DW - 1 || SW <= 0 || SH <= 0) return;
  const uint8_t savedAccess = Access;
  // Holds for the whole drawing, so each return below this line has to put savedAccess back.
  Access = ieaRead;
  // The scale is fixed before trimming, so cutting off part of the target doesn't change the size
  // of what remains.
  const double ry = double(SrcHeight) / DstHeight, rx = double(SrcWidth) / DstWidth;
  if (DstY < 0) {
    // Rows above the image are dropped together with their share of the source: DstY = -10 at ry =
    // 2 moves SrcY down by 20.
    const int32_t k = -DstY;
    DstHeight -= k;
    const int32_t m = int32_t(platform::Round(k * ry));
    SrcY += m;
    SrcHeight -= m;
    DstY = 0;
  }
  if (DstX < 0) {
    const int32_t k = -DstX;
    DstWidth -= k;
    const int32_t m = int32_t(platform::Round(k * rx));
    SrcX += m;
    SrcWidth -= m;
    DstX = 0;
  }
  if (DstY + DstHeight > DH) {
    const int32_t k = DstY + DstHeight - DH;
    DstHeight = DH - DstY;
    // The index tables use only the start and the scale, so the source size left here matters just
    // for the test for zero below.
    SrcHeight -= int32_t(std::trunc(k * ry));
  }
  if (DstX + DstWidth > DW) {
    const int32_t k = DstX + DstWidth - DW;
    DstWidth = DW - DstX;
    SrcWidth -= int32_t(std::trunc(k * rx));
  }
  DstX = std::clamp(DstX, 0, DW - 1);
  DstY = std::clamp(DstY, 0, DH - 1);
  // A rectangle wholly above or left of Dest has a negative size by now, which becomes 0 and ends
  // the call below.
  DstWidth = std::clamp(DstWidth, 0, DW);
  DstHeight = std::clamp(DstHeight, 0, DH);
  SrcX = std::clamp(SrcX, 0, SW - 1);
  SrcY = std::clamp(SrcY, 0, SH - 1);
  SrcWidth = std::clamp(SrcWidth, 0, SW);
  SrcHeight = std::clamp(SrcHeight, 0, SH);
  if (DstWidth == 0 || DstHeight == 0 || SrcWidth == 0 || SrcHeight == 0) {
    Access = savedAccess;
    return;
  }
  // ClipRect holds left, top, right and bottom, with right and bottom included in the drawn area.
  const int32_t cl = ClipRect ? ClipRect[0] : -NoClip, ct = ClipRect ? ClipRect[1] : -NoClip;
  const int32_t cr = ClipRect ? ClipRect[2] : NoClip, cb = ClipRect ? ClipRect[3] : NoClip;
  const int32_t x1 = std::clamp(std::max(cl, DstX), 0, DW - 1);
  const int32_t x2 = std::clamp(std::min({cr, DstX + DstWidth - 1, DW - 1}), 0, DW - 1);
  const int32_t y1 = std::clamp(std::max(ct, DstY), 0, DH - 1);
  const int32_t y2 = std::clamp(std::min({cb, DstY + DstHeight - 1, DH - 1}), 0, DH - 1);
  if (x1 > x2 || y1 > y2) {
    Access = savedAccess;
    return;
  }
  // Source index per drawn column and row. With DstX = 10, SrcX = 5 and rx = 0.5, column 13 reads
  // trunc(1.5 + 5) = 6. The clamp keeps rounding and oversized source rectangles inside the image.
  std::vector<int32_t> cols(static_cast<size_t>(x2 - x1 + 1)), rows(static_cast<size_t>(y2 - y1 + 1));
  for (int32_t x = x1; x <= x2; ++x)
    cols[size_t(x - x1)] = std::clamp(int32_t(std::trunc((x - DstX) * rx + SrcX)), 0, SW - 1);
  for (int32_t y = y1; y <= y2; ++y)
    rows[size_t(y - y1)] = std::clamp(int32_t(std::trunc((y - DstY) * ry + SrcY)), 0, SH - 1);
  TIEBitmap* alpha = HasAlphaChannel() ? GetAlphaChannel() : nullptr;
  // An alpha channel marked Full is ignored, which allows the plain write when Opacity is 255 too.
  const bool useAlpha = EnableAlpha && alpha && !alpha->Full;
  const bool blend = Opacity < 255 || useAlpha;
  const TIEPixelFormat pf = FPixelFormat;
  if (pf == ie8p && FPaletteLength == 0) {
    Access = savedAccess;
    return;
  }
  const bool range = GrayRangeHigh != GrayRangeLow;
  // Grey and palette formats ignore offsets, contrast and Operation. Where adjust is set, the
  // display range of ie24RGB isn't applied.
  const bool adjust = (EnableChannelOffset != 0 || Contrast != 0 || Operation != 0) &&
                      (pf == ie24RGB || pf == ie32RGB || pf == ieRGB48);
  // Contrast as a factor in 1/65536 steps: 0 gives 65536, 10 gives 131072 (double), and -25 gives
  // 1 - 5 / 10, or 32768 (half).
  const int64_t f = Contrast < 0 ? int64_t(std::trunc((1 - std::sqrt(double(-Contrast)) / 10) * 65536))
                                 : int64_t(std::trunc((Contrast / 10.0 + 1) * 65536));
  const int32_t srcRow = RowLen();
  std::vector<uint8_t> sbuf(static_cast<size_t>(srcRow)), abuf;
  // No row index is -1, so the first row is always drawn in full and the copy below finds a
  // finished row at y - 1.
  int32_t prevSrc = -1;
  for (int32_t y = y1; y <= y2; ++y) {
    const int32_t sy = rows[size_t(y - y1)];
    uint8_t* d = static_cast<uint8_t*>(Dest->ScanLine(y));
    // Rows that repeat the source row above are copies of the destination row above.
    if (ReuseRows && sy == prevSrc && !blend && !adjust && (pf == ie1g || pf == ie24RGB || pf == ie32RGB) &&
        !(pf == ie24RGB && range)) {
      // The buffer between the two copies means that no pointer from one ScanLine call is used
      // after the next call.
      std::vector<uint8_t> above(static_cast<size_t>(Dest->RowLen()));
      std::memcpy(above.data(), Dest->ScanLine(y - 1), above.size());
      std::memcpy(Dest->ScanLine(y), above.data(), above.size());
      continue;
    }
    prevSrc = sy;
    std::memcpy(sbuf.data(), ScanLine(sy), sbuf.size());
    if (useAlpha) {
      const uint8_t* a = static_cast<const uint8_t*>(alpha->ScanLine(sy));
      abuf.assign(a, a + SW);
    }
    // Taken again after the source and alpha rows are read, so that none of those ScanLine calls
    // comes between getting this pointer and writing through it.
    d = static_cast<uint8_t*>(Dest->ScanLine(y));
    for (int32_t x = x1; x <= x2; ++x) {
      const int32_t sx = cols[size_t(x - x1)];
      int32_t v[3] = {0, 0, 0};  // blue, green, red
      const uint8_t* s = sbuf.data();
      switch (pf) {
        case ie1g: {
          // The leftmost pixel is the highest bit: sx = 10 tests 0x20 in byte 1.
          const int32_t g = (s[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
          v[0] = v[1] = v[2] = g;
          break;
        }
        case ie8p: {
          // An index past the palette gives a default TRGB instead of reading beyond the entries.
          const TRGB c = s[sx] < FPaletteLength ? FPalette[s[sx]] : TRGB{};
          v[0] = c.b;
          v[1] = c.g;
          v[2] = c.r;
          break;
        }
        case ie8g:
          v[0] = v[1] = v[2] = range ? Ranged(s[sx], GrayRangeLow, GrayRangeHigh) : s[sx];
          break;
        case ie16g: {
          uint16_t w;
          std::memcpy(&w, s + size_t(sx) * 2, 2);
          v[0] = v[1] = v[2] = range ? Ranged(w, GrayRangeLow, GrayRangeHigh) : w >> 8;
          break;
        }
        case ie32f: {
          float fl;
          std::memcpy(&fl, s + size_t(sx) * 4, 4);
          // Without a range, 1.0 becomes 255 and larger values wrap: 1.5 gives 382, stored as 126.
          // Infinities and NaN give 0, and the clamp keeps the conversion to int64_t defined.
          const double dv = fl;
          v[0] = v[1] = v[2] =
              range ? Ranged(dv, GrayRangeLow, GrayRangeHigh)
                    : int32_t(uint8_t(int64_t(std::isfinite(dv * 255) ? std::trunc(std::clamp(dv * 255, -9e18, 9e18))
                                                                       : 0)));
          break;
        }
        case ie24RGB:
        case ie32RGB: {
          const uint8_t* p = s + size_t(sx) * (pf == ie24RGB ? 3 : 4);
          v[0] = p[0];
          v[1] = p[1];
          v[2] = p[2];
          break;
        }
        case ieRGB48: {
          uint16_t w[3];
          std::memcpy(w, s + size_t(sx) * 6, 6);
          // These words are stored red first, unlike the 24-bit and 32-bit pixels, so they are
          // reversed here; the high byte is kept.
          v[0] = w[2] >> 8;
          v[1] = w[1] >> 8;
          v[2] = w[0] >> 8;
          break;
        }
        default:
          continue;  // formats without a renderer here draw nothing
      }
      uint8_t* o = d + size_t(x) * 3;
      if (adjust) {
        if (EnableChannelOffset != 0 || Contrast != 0)
          for (int c = 0; c < 3; ++c) {
            const int32_t off = ChannelOffset[2 - c];  // red, green, blue offsets
            // Contrast scales the distance from the middle value 128: with f = 131072, value 100
            // and offset 10 give -18 * 2 + 128 = 92.
            v[c] = int32_t(std::clamp<int64_t>((f * (v[c] + off - 128)) / 65536 + 128, 0, 255));
          }
        if (Operation == 41 || Operation == 42) {
          // Operation 41 draws only even destination rows and 42 only odd ones; the others keep
          // their pixels.
          if ((y % 2 == 0) != (Operation == 41)) continue;
        } else {
          for (int c = 0; c < 3; ++c) {
            const int32_t r = Combine(Operation, v[c], o[c]);
            v[c] = r < 0 ? o[c] : std::clamp(r, 0, 255);
          }
        }
      } else if (pf == ie24RGB && range) {
        for (int c = 0; c < 3; ++c) v[c] = Ranged(v[c], GrayRangeLow, GrayRangeHigh);
      }
      if (blend) {
        // The smaller of opacity and pixel alpha is the weight, out of 256: 128 takes 100 halfway
        // to 200, giving 150. At 255 a blended pixel can stop one short, so white over black gives
        // 254.
        const int32_t a = std::min<int32_t>(Opacity, useAlpha ? abuf[size_t(sx)] : Opacity);
        for (int c = 0; c < 3; ++c) {
          const int32_t dd = o[c];
          o[c] = uint8_t(dd + int32_t(std::floor(a * (v[c] - dd) / 256.0)));
        }
      } else {
        for (int c = 0; c < 3; ++c) o[c] = uint8_t(v[c]);
      }
    }
  }
  // Done once after the last row; the early returns skip it because they have written nothing.
  Dest->FlushMappedRows();
  Access = savedAccess;
}

}  // namespace imaging
