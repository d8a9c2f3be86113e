/*
 * Holds a bitmap's pixel memory and translates between colours and the packed values stored in it.
 * Reallocate or Borrow sets the size, format and memory together, and the conversions and pixel
 * accessors then depend on that shared format. To draw, a colour becomes a value through
 * ColorToPixel and is stored by WritePixel in a row found with ScanLine; reading runs the same
 * path backwards through PixelToColor.
 */
#include "platform/graphics/surface.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/rtl/sysutils.h"

namespace platform {

TGdiObject::~TGdiObject() = default;

TDIBSurface::TDIBSurface() : TGdiObject(TKind::Bitmap) {}
TDIBSurface::~TDIBSurface() = default;

int32_t TDIBSurface::BytesPerRow(int32_t Width, int32_t BitCount) {
  // Ten pixels of 24 bits make 240 bits, which round up to 8 words, or 32 bytes.
  const int64_t bits = static_cast<int64_t>(Width) * BitCount;
  return static_cast<int32_t>(((bits + 31) / 32) * 4);
}

// A borrowed block is only forgotten, not freed. With the bit count at 0 and the table empty, the
// next Reallocate or Borrow builds a default table.
void TDIBSurface::Clear() {
  FOwned.reset();
  FBits = nullptr;
  FWidth = FHeight = FBitCount = FStride = 0;
  FColorTable.clear();
}

static bool ValidBitCount(int32_t b) { return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32; }

// The checks and the pixel allocation come before any member changes, so a failure there leaves
// the old surface intact. A zero width or height is valid and leaves the pixel pointer null.
void TDIBSurface::Reallocate(int32_t Width, int32_t Height, int32_t BitCount, bool Is555) {
  if (Width < 0 || Height < 0 || !ValidBitCount(BitCount)) throw EInvalidGraphic("Invalid bitmap");
  const int64_t stride = (static_cast<int64_t>(Width) * BitCount + 31) / 32 * 4;
  const int64_t size = stride * Height;
  if (stride > std::numeric_limits<int32_t>::max() || size > (int64_t(1) << 40)) throw EOutOfMemory("Out of memory");
  std::unique_ptr<uint8_t[]> block;
  if (size > 0) {
    block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!block) throw EOutOfMemory("Out of memory");
    std::memset(block.get(), 0, static_cast<size_t>(size));
  }
  // Must be worked out before FBitCount is overwritten, or the old and new formats would always
  // compare equal.
  const bool keepTable = FBitCount == BitCount && !FColorTable.empty();
  FOwned = std::move(block);
  FBits = FOwned.get();
  FWidth = Width;
  FHeight = Height;
  FBitCount = BitCount;
  FStride = static_cast<int32_t>(stride);
  FIs555 = Is555;
  if (!keepTable) SetDefaultColorTable();
}

// Stride is widened before abs, since the lowest 32-bit value has no positive counterpart. The
// surface's own block is released here, so Bits must not point into it.
void TDIBSurface::Borrow(uint8_t* Bits, int32_t Width, int32_t Height, int32_t BitCount, int32_t Stride, bool Is555) {
  if (Width < 0 || Height < 0 || !ValidBitCount(BitCount) || std::abs(int64_t(Stride)) < BytesPerRow(Width, BitCount))
    throw EInvalidGraphic("Invalid bitmap");
  const bool keepTable = FBitCount == BitCount && !FColorTable.empty();
  FOwned.reset();
  FBits = Bits;
  FWidth = Width;
  FHeight = Height;
  FBitCount = BitCount;
  FStride = Stride;
  FIs555 = Is555;
  if (!keepTable) SetDefaultColorTable();
}

void TDIBSurface::SetDefaultColorTable() {
  FColorTable.clear();
  if (FBitCount == 1) {
    FColorTable = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
  } else if (FBitCount == 4) {
    // The 16 colours of the classic VGA palette.
    static constexpr uint32_t kVga[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                          0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                          0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    // The constants are 0x00BBGGRR, so 0x000080 is dark red, while the quad takes blue first.
    for (uint32_t c : kVga) FColorTable.push_back(TRGBQuad{GetBValue(c), GetGValue(c), GetRValue(c), 0});
  } else if (FBitCount == 8) {
    const int n = 256;
    FColorTable.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const uint8_t v = static_cast<uint8_t>(i * 255 / (n - 1));
      FColorTable[static_cast<size_t>(i)] = TRGBQuad{v, v, v, 0};
    }
  }
}

uint32_t TDIBSurface::ValueMask() const {
  switch (FBitCount) {
    case 1: return 1;
    case 4: return 0xF;
    case 8: return 0xFF;
    case 16: return 0xFFFF;
    default: return 0xFFFFFF;
  }
}

// An empty table gives index 0. An exact match ends the search early, since no later entry can be
// nearer.
uint32_t TDIBSurface::NearestIndex(COLORREF C) const {
  const int r = GetRValue(C), g = GetGValue(C), b = GetBValue(C);
  uint32_t best = 0;
  int64_t bestD = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < FColorTable.size(); ++i) {
    const TRGBQuad& q = FColorTable[i];
    const int dr = r - q.rgbRed, dg = g - q.rgbGreen, db = b - q.rgbBlue;
    const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
    if (d < bestD) {
      bestD = d;
      best = static_cast<uint32_t>(i);
      if (d == 0) break;
    }
  }
  return best;
}

uint32_t TDIBSurface::ColorToPixel(TColor Color) const {
  const uint32_t c = static_cast<uint32_t>(Color);
  if (FBitCount <= 8) {
    // A top byte of 1 marks a palette index in the low 16 bits: 0x01000005 selects entry 5, and an
    // index beyond the table becomes 0.
    if ((c >> 24) == 0x01) {
      const uint32_t idx = c & 0xFFFF;
      return idx < FColorTable.size() ? idx : 0;
    }
    return NearestIndex(ColorToRGB(Color));
  }
  const COLORREF rgb = ColorToRGB(Color);
  const uint32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  if (FBitCount == 16) {
    // RGB(255, 128, 0) packs to 0x7E00 here and to 0xFC00 in the 5-6-5 form below, where green
    // keeps six bits.
    if (FIs555) return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  }
  // Red goes on top, the reverse of a COLORREF, so that the low byte first in memory is blue.
  return (r << 16) | (g << 8) | b;
}

COLORREF TDIBSurface::PixelToColor(uint32_t v) const {
  if (FBitCount <= 8) {
    if (v >= FColorTable.size()) return 0;
    const TRGBQuad& q = FColorTable[v];
    return static_cast<COLORREF>(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
  }
  if (FBitCount == 16) {
    uint32_t r, g, b;
    if (FIs555) {
      r = (v >> 10) & 31; g = (v >> 5) & 31; b = v & 31;
      // The top bits are repeated at the bottom so that full intensity returns to 255: 31 becomes
      // 248 | 7. Other levels may shift slightly, as 128 is stored as 16 and comes back as 132.
      r = (r << 3) | (r >> 2); g = (g << 3) | (g >> 2); b = (b << 3) | (b >> 2);
    } else {
      r = (v >> 11) & 31; g = (v >> 5) & 63; b = v & 31;
      r = (r << 3) | (r >> 2); g = (g << 2) | (g >> 4); b = (b << 3) | (b >> 2);
    }
    return static_cast<COLORREF>(RGB(uint8_t(r), uint8_t(g), uint8_t(b)));
  }
  return static_cast<COLORREF>(RGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)));
}

// The leftmost pixel sits in a byte's highest bits: at 1 bit, x = 10 is bit 5 of byte 1, and at 4
// bits an even x is the high half. Wider values are assembled low byte first, whatever the
// machine's byte order.
uint32_t ReadPixel(const uint8_t* Row, int32_t x, int32_t BitCount) {
  switch (BitCount) {
    case 1: return (Row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (Row[x >> 1] & 0xF) : (Row[x >> 1] >> 4);
    case 8: return Row[x];
    case 16: return uint32_t(Row[2 * x]) | (uint32_t(Row[2 * x + 1]) << 8);
    case 24: {
      const uint8_t* p = Row + 3 * x;
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    default: {
      const uint8_t* p = Row + 4 * x;
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
  }
}

// Below 8 bits the byte is read and merged so that neighbouring pixels survive. A 32-bit write
// replaces all four bytes, so a caller that must keep the fourth merges the old value in first,
// using ValueMask.
void WritePixel(uint8_t* Row, int32_t x, int32_t BitCount, uint32_t v) {
  switch (BitCount) {
    case 1: {
      const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
      if (v & 1) Row[x >> 3] |= m; else Row[x >> 3] &= static_cast<uint8_t>(~m);
      break;
    }
    case 4: {
      uint8_t& b = Row[x >> 1];
      if (x & 1) b = static_cast<uint8_t>((b & 0xF0) | (v & 0xF));
      else b = static_cast<uint8_t>((b & 0x0F) | ((v & 0xF) << 4));
      break;
    }
    case 8: Row[x] = static_cast<uint8_t>(v); break;
    case 16:
      Row[2 * x] = static_cast<uint8_t>(v);
      Row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    case 24: {
      uint8_t* p = Row + 3 * x;
      p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); p[2] = static_cast<uint8_t>(v >> 16);
      break;
    }
    default: {
      uint8_t* p = Row + 4 * x;
      p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16); p[3] = static_cast<uint8_t>(v >> 24);
      break;
    }
  }
}

// Neither accessor checks its coordinates: x and y must lie within the surface.
uint32_t TDIBSurface::GetPixelValue(int32_t x, int32_t y) const { return ReadPixel(ScanLine(y), x, FBitCount); }
void TDIBSurface::SetPixelValue(int32_t x, int32_t y, uint32_t v) { WritePixel(ScanLine(y), x, FBitCount, v); }

}  // namespace platform
