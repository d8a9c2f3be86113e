/*
 * Moves pixels between bitmaps and packed DIB blocks, decodes YUV video layouts, and repacks rows
 * by bit runs, bit depth or channel order. Export computes the size of the whole block, then fills
 * header, colour table and rows. Import checks the header and the extent of the pixel data before
 * it allocates Target, then expands the rows itself or passes four-character codes to IEDecodeYUV.
 * Both decoders build each row in a scratch buffer, copy it to ScanLine under write access, then
 * restore the access mode and flush. The row helpers at the end work on plain buffers supplied by
 * the caller.
 */
#include "imaging/core/dib/ie_dib.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_bitmap.h"

namespace imaging {

namespace {

// The little-endian helpers go byte by byte, so they work at any alignment and on any host byte
// order.
inline uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// One channel of a bit-field pixel, brought to 8 bits: the field's top 8 bits, or a
// narrower field scaled so that a full field is 255 (truncated, as netpbm reads them).
struct TBitField {
  uint32_t Mask = 0;
  int32_t Shift = 0;  // trailing zeros
  int32_t Bits = 0;   // width of the field
  explicit TBitField(uint32_t m) : Mask(m) {
    // Without this return the loop below would never end, as a zero mask has no set bit to stop
    // at.
    if (m == 0) return;
    while (!(m & 1u)) {
      m >>= 1;
      ++Shift;
    }
    while (m & 1u) {
      m >>= 1;
      ++Bits;
    }
  }
  // Mask 0x7C00 has Shift 10 and Bits 5: a field of 31 gives 255, and 16 gives 16 * 255 / 31 =
  // 131. A 10-bit field simply loses its two low bits. An absent field reads as 0.
  uint8_t Get(uint32_t px) const {
    if (Bits == 0) return 0;
    const uint32_t v = (px & Mask) >> Shift;
    if (Bits >= 8) return uint8_t(v >> (Bits - 8));
    return uint8_t(v * 255 / ((1u << Bits) - 1));
  }
};

// The array of 5 is four characters plus the terminator. The first character lands in the low
// byte, which matches a code read from a header with Get32.
constexpr uint32_t FourCC(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 | uint32_t(uint8_t(c[3])) << 24;
}

// A packed layout: Bytes per group of Pixels; Sample gives Y, U and V of pixel i of a group.
struct TPackedLayout {
  int32_t Bytes, Pixels;
  // The lambdas below capture nothing, so they convert to this plain function pointer. i must lie
  // in 0..Pixels-1, and g must point at Bytes readable bytes.
  void (*Sample)(const uint8_t* g, int32_t i, int32_t& y, int32_t& u, int32_t& v);
};

// Four pixels share one U and one V, and each pair shares a Y: pixels 0 and 1 use byte 0, pixels 2
// and 3 use byte 2.
const TPackedLayout Y211{4, 4, [](const uint8_t* g, int32_t i, int32_t& y, int32_t& u, int32_t& v) {
                           y = g[i < 2 ? 0 : 2];
                           u = g[1];
                           v = g[3];
                         }};
// The group is U Y Y V Y Y, so the table skips bytes 0 and 3.
const TPackedLayout IYU1{6, 4, [](const uint8_t* g, int32_t i, int32_t& y, int32_t& u, int32_t& v) {
                           static const int32_t at[4] = {1, 2, 4, 5};
                           y = g[at[i]];
                           u = g[0];
                           v = g[3];
                         }};
const TPackedLayout IYU2{3, 1, [](const uint8_t* g, int32_t, int32_t& y, int32_t& u, int32_t& v) {
                           u = g[0];
                           y = g[1];
                           v = g[2];
                         }};
const TPackedLayout YUY2{4, 2, [](const uint8_t* g, int32_t i, int32_t& y, int32_t& u, int32_t& v) {
                           y = g[2 * i];
                           u = g[1];
                           v = g[3];
                         }};
const TPackedLayout YVYU{4, 2, [](const uint8_t* g, int32_t i, int32_t& y, int32_t& u, int32_t& v) {
                           y = g[2 * i];
                           v = g[1];
                           u = g[3];
                         }};
const TPackedLayout UYVY{4, 2, [](const uint8_t* g, int32_t i, int32_t& y, int32_t& u, int32_t& v) {
                           u = g[0];
                           y = g[1 + 2 * i];
                           v = g[2];
                         }};
// Two chroma pairs serve four pixels each, and the last four Y bytes follow without chroma between
// them. Pixel 5 takes Y from byte 9, U from byte 4 and V from byte 6.
const TPackedLayout Y41P{12, 8, [](const uint8_t* g, int32_t i, int32_t& y, int32_t& u, int32_t& v) {
                           static const int32_t at[8] = {1, 3, 5, 7, 8, 9, 10, 11};
                           y = g[at[i]];
                           u = g[i < 4 ? 0 : 4];
                           v = g[i < 4 ? 2 : 6];
                         }};
// One 32-bit word holds the group: V in bits 0..5, U in bits 6..11, then four 5-bit Y fields, with
// pixel 0 at bits 12..16 and pixel 3 at bits 27..31.
const TPackedLayout CLJR{4, 4, [](const uint8_t* g, int32_t i, int32_t& y, int32_t& u, int32_t& v) {
                           const uint32_t w = Get32(g);
                           y = int32_t((w >> (12 + 5 * i)) & 31);
                           u = int32_t((w >> 6) & 63);
                           v = int32_t(w & 63);
                         }};

// Bytes a YUV layout needs for W x H pixels; 0 for an unknown code.
int64_t YUVBytes(uint32_t Code, int64_t W, int64_t H) {
  if (Code == FourCC("I420") || Code == FourCC("IYUV") || Code == FourCC("YV12")) return W * H + 2 * (W / 2) * (H / 2);
  if (Code == FourCC("YVU9")) return W * H + 2 * (W / 4) * (H / 4);
  if (Code == FourCC("Y211") || Code == FourCC("CLJR")) return (W / 4) * 4 * H;
  if (Code == FourCC("IYU1")) return (W / 4) * 6 * H;
  if (Code == FourCC("IYU2")) return W * 3 * H;
  if (Code == FourCC("YUY2") || Code == FourCC("YUNV") || Code == FourCC("YVYU") || Code == FourCC("UYVY") ||
      Code == FourCC("UYNV") || Code == FourCC("cyuv"))
    return (W / 2) * 4 * H;
  if (Code == FourCC("Y41P")) return (W / 8) * 12 * H;
  return 0;
}

}  // namespace

// Y = 81, U = 90, V = 240 gives d = 75.66, so red is 254.41 and becomes 254, while blue (-1.02)
// and green (-0.54) end at 0. Clamping has to come before the cast, because converting an
// out-of-range double to uint8_t is undefined.
void IEYUVToBGR(int32_t Y, int32_t U, int32_t V, TRGB& Out) {
  const double d = (Y - 16) * 1.164;
  auto byte = [](double v) { return uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0)); };
  Out.b = byte(d + 2.018 * (U - 128));
  Out.g = byte(d - 0.813 * (V - 128) - 0.391 * (U - 128));
  Out.r = byte(d + 1.596 * (V - 128));
}

// Target must already be allocated as ie24RGB; its Width and Height define the picture that Size
// is checked against.
bool IEDecodeYUV(uint32_t Code, const uint8_t* Data, int64_t Size, TIEBitmap& Target, bool BottomUp) {
  const int32_t W = Target.Width(), H = Target.Height();
  if (W <= 0 || H <= 0 || Target.PixelFormat() != ie24RGB) return false;
  const TPackedLayout* packed = nullptr;
  int32_t planar = 0;  // chroma subsampling of the planar layouts
  bool uFirst = true;
  if (Code == FourCC("I420") || Code == FourCC("IYUV")) {
    planar = 2;
  } else if (Code == FourCC("YV12")) {
    planar = 2;
    uFirst = false;
  } else if (Code == FourCC("YVU9")) {
    planar = 4;
    uFirst = false;
  } else if (Code == FourCC("Y211")) {
    packed = &Y211;
  } else if (Code == FourCC("IYU1")) {
    packed = &IYU1;
  } else if (Code == FourCC("IYU2")) {
    packed = &IYU2;
  } else if (Code == FourCC("YUY2") || Code == FourCC("YUNV")) {
    packed = &YUY2;
  } else if (Code == FourCC("YVYU")) {
    packed = &YVYU;
  } else if (Code == FourCC("UYVY") || Code == FourCC("UYNV") || Code == FourCC("cyuv")) {
    packed = &UYVY;
  } else if (Code == FourCC("Y41P")) {
    packed = &Y41P;
  } else if (Code == FourCC("CLJR")) {
    packed = &CLJR;
  } else {
    return false;
  }
  // Starts as zeros and is never cleared again, so with packed layouts the pixels to the right of
  // the last whole group stay black. With YUY2 and a width of 5, that is pixel 4.
  std::vector<uint8_t> row(size_t(W) * 3, 0);
  // From here on each exit has to put the saved access mode back, the failing ones included.
  const uint8_t saved = Target.Access;
  Target.Access = ieaWrite;
  if (packed) {
    // Counts whole groups only, and takes the rows as following each other without padding.
    const int64_t groups = W / packed->Pixels, rowBytes = groups * packed->Bytes;
    if (rowBytes * H > Size) {
      Target.Access = saved;
      return false;
    }
    for (int32_t r = 0; r < H; ++r) {
      const uint8_t* s = Data + rowBytes * r;
      for (int64_t g = 0; g < groups; ++g)
        for (int32_t i = 0; i < packed->Pixels; ++i) {
          int32_t y, u, v;
          packed->Sample(s + g * packed->Bytes, i, y, u, v);
          TRGB c;
          IEYUVToBGR(y, u, v, c);
          std::memcpy(&row[size_t(3 * (g * packed->Pixels + i))], &c, 3);
        }
      // With BottomUp, the first stored row becomes the last row of the image.
      std::memcpy(Target.ScanLine(BottomUp ? H - 1 - r : r), row.data(), row.size());
    }
  } else {
    // Chroma planes have truncated dimensions: a 5 x 5 picture with planar 2 has 2 x 2 chroma
    // samples per plane.
    const int64_t cw = W / planar, ch = H / planar, luma = int64_t(W) * H;
    // A plane with no samples is refused, because the clamping below would otherwise produce index
    // -1.
    if (luma + 2 * cw * ch > Size || cw == 0 || ch == 0) {
      Target.Access = saved;
      return false;
    }
    const uint8_t* first = Data + luma;
    const uint8_t* second = first + cw * ch;
    const uint8_t* U = uFirst ? first : second;
    const uint8_t* V = uFirst ? second : first;
    for (int32_t r = 0; r < H; ++r) {
      const int64_t cr = std::min<int64_t>(r / planar, ch - 1);
      for (int32_t x = 0; x < W; ++x) {
        // When the width is no multiple of the subsampling, the last columns reuse the last chroma
        // sample: with W = 5, x = 4 gives 2, held to 1. Rows are treated the same way through cr.
        const int64_t cx = std::min<int64_t>(x / planar, cw - 1);
        TRGB c;
        IEYUVToBGR(Data[int64_t(r) * W + x], U[cr * cw + cx], V[cr * cw + cx], c);
        std::memcpy(&row[size_t(3 * x)], &c, 3);
      }
      std::memcpy(Target.ScanLine(BottomUp ? H - 1 - r : r), row.data(), row.size());
    }
  }
  Target.Access = saved;
  Target.FlushMappedRows();
  return true;
}

// While this is null the messages are still built by the callers, then dropped in DebugLog.
void (*IEDIBDebugLogHook)(const std::string& Message) = nullptr;

namespace {
void DebugLog(const std::string& Message) {
  if (IEDIBDebugLogHook) IEDIBDebugLogHook(Message);
}
}  // namespace

std::vector<uint8_t> _CopyBitmaptoDIBEx(TIEBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                        int32_t DpiX, int32_t DpiY) {
  DebugLog("_CopyBitmaptoDIBEx: begin");
  // An image given a size while it had no pixels has none to export.
  if (Bitmap.IsEmpty()) return {};
  const TIEPixelFormat pf = Bitmap.PixelFormat();
  // The recursion goes one level deep, because the copy is checked to be ie24RGB, which this test
  // accepts. The rectangle is passed on unchanged, so zero limits are resolved against the copy.
  if (pf != ie1g && pf != ie8p && pf != ie8g && pf != ie24RGB) {
    DebugLog("_CopyBitmaptoDIBEx: not supported pixel format, converting to 24bit and recurse");
    TIEBitmap copy;
    if (!copy.Assign(&Bitmap) || copy.IsEmpty() || !copy.SetPixelFormat(ie24RGB) || copy.PixelFormat() != ie24RGB)
      return {};
    return _CopyBitmaptoDIBEx(copy, x1, y1, x2, y2, DpiX, DpiY);
  }
  if (x2 == 0) x2 = Bitmap.Width();
  if (y2 == 0) y2 = Bitmap.Height();
  // Only the part inside the image can be copied.
  x1 = std::max(x1, 0);
  // Clipping means the resulting DIB can be smaller than the rectangle asked for; its header
  // carries the clipped size. A rectangle entirely outside gives an empty block.
  y1 = std::max(y1, 0);
  x2 = std::min(x2, Bitmap.Width());
  y2 = std::min(y2, Bitmap.Height());
  const int32_t w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return {};
  const int32_t bits = pf == ie1g ? 1 : pf == ie24RGB ? 24 : 8;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
  const int64_t row = (int64_t(w) * bits + 31) / 32 * 4;
  const int64_t pal = pf == ie1g ? 8 : (pf == ie24RGB ? 0 : 1024);
  // The sum is 40 bytes of header, the colour table, the rows and 4 more bytes, which stay zero
  // after the last row.
  const int64_t size = pal + row * h + 44;
  DebugLog("_CopyBitmaptoDIBEx: allocate " + std::to_string(size) + " bytes");
  std::vector<uint8_t> dib;
  try {
    // Zero filling matters: the header fields not set below, the reserved palette bytes, the
    // unused palette entries and the row padding all rely on it.
    dib.assign(size_t(size), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  uint8_t* p = dib.data();
  Put32(p, 40);
  Put32(p + 4, uint32_t(w));
  Put32(p + 8, uint32_t(h));
  Put16(p + 12, 1);
  Put16(p + 14, uint16_t(bits));
  // The header stores pixels per metre, and there are 39.37 inches in a metre: 96 dpi becomes
  // 3779.
  Put32(p + 24, uint32_t(int32_t(std::trunc(DpiX * 39.3700787))));
  Put32(p + 28, uint32_t(int32_t(std::trunc(DpiY * 39.3700787))));
  uint8_t* q = p + 40;
  DebugLog(pf == ie1g ? "_CopyBitmaptoDIBEx: ie1g" : pf == ie24RGB ? "_CopyBitmaptoDIBEx: ie24RGB"
                                                   : "_CopyBitmaptoDIBEx: ie8g or ie8p");
  if (pf == ie1g) {
    // Entry 0 stays black from the zero fill and entry 1 becomes white, so a set bit means white.
    std::memset(q + 4, 255, 4);
  } else if (pf == ie8g) {
    for (int32_t i = 0; i < 256; ++i) q[4 * i] = q[4 * i + 1] = q[4 * i + 2] = uint8_t(i);
  } else if (pf == ie8p) {
    const TRGB* palette = Bitmap.PaletteBuffer();
    for (int32_t i = 0; i < std::min(Bitmap.PaletteLength(), 256); ++i) {
      q[4 * i] = palette[i].b;
      q[4 * i + 1] = palette[i].g;
      q[4 * i + 2] = palette[i].r;
    }
  }
  q += pal;
  // A positive height in the header means bottom-up rows, hence the walk from y2 - 1 to y1.
  for (int32_t y = y2 - 1; y >= y1; --y, q += row) {
    const uint8_t* src = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
    // A one-bit rectangle may begin in the middle of a byte, so x1 is passed as a bit offset; the
    // other formats start on whole bytes.
    if (pf == ie1g)
      IECopyBits(q, src, 0, Bitmap.RowLen(), w, x1);
    else
      std::memcpy(q, src + int64_t(x1) * (bits / 8), size_t(w) * (bits / 8));
  }
  return dib;
}

// Once a header is present the return value is the bit count, even when decoding is refused.
// Success has to be judged by whether Target received pixels, not by the result.
int32_t IECopyDIBToIEBitmap(const uint8_t* Dib, int64_t Size, TIEBitmap& Target, const uint8_t* Bits) {
  if (!Dib || Size < 40) return -1;
  const uint32_t hdr = Get32(Dib);
  const int32_t W = int32_t(Get32(Dib + 4)), H = int32_t(Get32(Dib + 8));
  const int32_t n = Get16(Dib + 14);
  const uint32_t c = Get32(Dib + 16);
  const uint32_t clrUsed = Get32(Dib + 32);
  if (hdr < 40 || hdr > uint64_t(Size)) return n;
  // Heights stored as negative numbers are refused here as well. The upper limits keep the 64-bit
  // size products below far from overflow.
  if (W <= 0 || H <= 0 || W > 1000000 || H > 1000000) return n;
  // Colour table: the entries the header announces, as far as the block holds them.
  int64_t entries = clrUsed != 0 ? clrUsed : (n == 1 ? 2 : n == 4 ? 16 : n == 8 ? 256 : 0);
  if (n > 8 && clrUsed == 0) entries = 0;
  const int64_t tableOff = hdr;
  const int64_t tableAvail = std::max<int64_t>(0, (Size - tableOff) / 4);
  // Lookups are limited to what the block really holds, while dataOff below uses the announced
  // count, since the rows start after the announced table.
  const int32_t present = int32_t(std::min<int64_t>({entries, tableAvail, 256}));
  auto colour = [&](int32_t i) -> TRGB {
    if (i >= present) return TRGB{};
    const uint8_t* e = Dib + tableOff + 4 * int64_t(i);
    return TRGB{e[0], e[1], e[2]};
  };
  int64_t dataOff = tableOff + entries * 4;
  // The default is the 5-5-5 layout of 16-bit pixels without explicit masks.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (c == 3 && (n == 16 || n == 32)) {
    // A header of at least 52 bytes contains the three masks itself, and hdr <= Size has already
    // shown those bytes to be present. With a shorter header they sit in front of the pixel data,
    // so dataOff moves past them.
    if (hdr >= 52) {
      masks[0] = Get32(Dib + 40);
      masks[1] = Get32(Dib + 44);
      masks[2] = Get32(Dib + 48);
    } else {
      if (dataOff + 12 > Size) return n;
      masks[0] = Get32(Dib + dataOff);
      masks[1] = Get32(Dib + dataOff + 4);
      masks[2] = Get32(Dib + dataOff + 8);
      dataOff += 12;
    }
  } else if (n == 32 && c == 0) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  const bool ok = (c == 0 && (n == 1 || n == 4 || n == 8 || n == 16 || n == 24 || n == 32)) || (c == 3 && (n == 16 || n == 32));
  if (!ok) {
    // Small numbers are ordinary compression kinds, which are not decoded here; larger values are
    // tried as four-character codes.
    if (c <= 3) return n;
    // Video capture layouts: the data follow the header (or start at Bits), rows packed.
    const uint8_t* yuv = Bits ? Bits : Dib + dataOff;
    if (yuv < Dib || yuv > Dib + Size) return n;
    // The data must hold the picture before any pixel memory is asked for.
    const int64_t need = YUVBytes(c, W, H);
    if (need <= 0 || need > Dib + Size - yuv) return n;
    if (!Target.Allocate(W, H, ie24RGB)) return n;
    // These two layouts are read with their last row first, the other YUV layouts from the top
    // down.
    const bool bottomUp = c == FourCC("Y41P") || c == FourCC("cyuv");
    IEDecodeYUV(c, yuv, Dib + Size - yuv, Target, bottomUp);
    return n;
  }
  const uint8_t* data = Bits ? Bits : Dib + dataOff;
  const int64_t row = (int64_t(n) * W + 31) / 32 * 4;
  // The block may be longer than the rows need, but not shorter: 5 pixels of 24 bits take 16 bytes
  // a row, so a height of 3 needs 48 bytes from data onward.
  if (data < Dib || data > Dib + Size || (Dib + Size - data) / row < H) return n;
  if (!Target.Allocate(W, H, n == 1 ? ie1g : ie24RGB)) return n;
  const TBitField fr(masks[0]), fg(masks[1]), fb(masks[2]);
  // Sized to Target's full row length and zeroed, so the bytes after the last pixel are copied as
  // zeros.
  std::vector<uint8_t> out(size_t(Target.RowLen()));
  const uint8_t saved = Target.Access;
  Target.Access = ieaWrite;
  for (int32_t y = 0; y < H; ++y) {
    // Stored rows run from the bottom up: y = 0 reads the last row of the block.
    const uint8_t* s = data + row * (H - 1 - y);
    uint8_t* d = out.data();
    switch (n) {
      case 1: std::memcpy(d, s, size_t((W + 7) / 8)); break;
      case 4:
        for (int32_t x = 0; x < W; ++x) {
          // The high nibble is the left pixel of each pair.
          const TRGB e = colour((x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4);
          std::memcpy(d + 3 * x, &e, 3);
        }
        break;
      case 8:
        for (int32_t x = 0; x < W; ++x) {
          const TRGB e = colour(s[x]);
          std::memcpy(d + 3 * x, &e, 3);
        }
        break;
      case 16:
        for (int32_t x = 0; x < W; ++x) {
          const uint32_t px = Get16(s + 2 * x);
          // Target pixels are stored blue, green, red, whatever order the masks describe.
          d[3 * x] = fb.Get(px);
          d[3 * x + 1] = fg.Get(px);
          d[3 * x + 2] = fr.Get(px);
        }
        break;
      case 24: std::memcpy(d, s, size_t(W) * 3); break;
      case 32:
        for (int32_t x = 0; x < W; ++x) {
          const uint32_t px = Get32(s + 4 * x);
          d[3 * x] = fb.Get(px);
          d[3 * x + 1] = fg.Get(px);
          d[3 * x + 2] = fr.Get(px);
        }
        break;
      default: break;
    }
    std::memcpy(Target.ScanLine(y), d, out.size());
  }
  Target.Access = saved;
  Target.FlushMappedRows();
  return n;
}

void IECopyBits(uint8_t* Dest, const uint8_t* Source, int32_t DestBitOffset, int32_t SourceBytes, int32_t BitCount,
                int32_t SourceBitOffset) {
  if (BitCount < 1 || DestBitOffset < 0 || SourceBitOffset < 0) return;
  // Whole bytes of the offset move the pointer and the rest stays in sbit: offset 13 starts at
  // byte 1 with sbit 5, and 6 bits from there touch (6 + 5 + 7) / 8 = 2 bytes.
  const uint8_t* src = Source + SourceBitOffset / 8;
  const int32_t sbit = SourceBitOffset % 8;
  // Whole bytes on both sides can be copied directly. Bytes missing from Source leave Dest as it
  // was here, whereas the path below writes missing bits as 0.
  if (sbit == 0 && DestBitOffset % 8 == 0 && BitCount % 8 == 0) {
    std::memcpy(Dest + DestBitOffset / 8, src, size_t(std::min(BitCount / 8, std::max(SourceBytes - SourceBitOffset / 8, 0))));
    return;
  }
  // Gather the source bits, aligned to bit 0, into a zeroed scratch buffer.
  const int32_t need = (BitCount + sbit + 7) / 8;
  const int32_t avail = std::max(0, std::min(need, SourceBytes - SourceBitOffset / 8));
  std::vector<uint8_t> scratch(static_cast<size_t>(need + 8), 0);
  std::memcpy(scratch.data(), src, size_t(avail));
  for (int32_t i = 0; i < BitCount; ++i) {
    const int32_t sb = sbit + i;
    IESetBit(Dest, DestBitOffset + i, (scratch[size_t(sb >> 3)] & (0x80 >> (sb & 7))) != 0);
  }
}

// Unlike IECopyBits, this has no limit on Source, so the caller must guarantee SourceBitOffset +
// BitCount readable bits.
void IECopyBitByBit(uint8_t* Dest, const uint8_t* Source, int32_t DestBitOffset, int32_t BitCount,
                    int32_t SourceBitOffset) {
  if (BitCount < 1 || DestBitOffset < 0 || SourceBitOffset < 0) return;
  for (int32_t i = 0; i < BitCount; ++i) IESetBit(Dest, DestBitOffset + i, IEGetBit(Source, SourceBitOffset + i) != 0);
}

// PaletteHigh is the last index and not the count. The palette matters only when indices are
// expanded to 24 bits, and the quantizer only when 24 bits are reduced to 8 or 4.
int32_t IEConvertRowBitDepth(const uint8_t* Src, uint8_t* Dst, int32_t SourceBits, TIEQuantizer* Quantizer,
                             int32_t PaletteHigh, const TRGB* Palette, int32_t Count, int32_t TargetBits) {
  std::vector<TRGB> pal(static_cast<size_t>(std::max(PaletteHigh + 1, 0)));
  if (Palette && !pal.empty()) std::memcpy(pal.data(), Palette, pal.size() * 3);
  // Indices outside the palette give black. A null Palette leaves the entries at their default
  // value.
  auto entry = [&](int32_t i) { return i >= 0 && size_t(i) < pal.size() ? pal[size_t(i)] : TRGB{}; };
  auto put24 = [&](int32_t x, const TRGB& c) { std::memcpy(Dst + 3 * x, &c, 3); };
  auto bitAt = [&](int32_t x) { return (Src[x >> 3] >> (7 - (x & 7))) & 1; };
  auto nibAt = [&](int32_t x) { return (x & 1) ? Src[x >> 1] & 15 : Src[x >> 1] >> 4; };
  const int32_t s = SourceBits, t = TargetBits;
  if (s == 24 && t == 24) {
    std::memcpy(Dst, Src, size_t(Count) * 3);
  } else if (s == 24 && (t == 8 || t == 4)) {
    if (!Quantizer) return 0;
    // The nibbles are combined with |=, so old contents have to be cleared first. With an odd
    // Count the low nibble of the last byte stays 0.
    if (t == 4) std::memset(Dst, 0, size_t((Count + 1) / 2));
    for (int32_t x = 0; x < Count; ++x) {
      TRGB c;
      std::memcpy(&c, Src + 3 * x, 3);
      // Only the low byte of the index is kept, and only the low four bits for a 4-bit target, so
      // the quantizer should have been built for at most 256 or 16 colours.
      const uint8_t i = uint8_t(Quantizer->RGBIndex(c));
      if (t == 8)
        Dst[x] = i;
      else
        Dst[x >> 1] |= (x & 1) ? uint8_t(i & 15) : uint8_t(i << 4);
    }
  } else if (s == 32 && t == 24) {
    // The fourth byte of each source pixel is dropped.
    for (int32_t x = 0; x < Count; ++x) std::memcpy(Dst + 3 * x, Src + 4 * x, 3);
  } else if (s == 8 && t == 8) {
    std::memcpy(Dst, Src, size_t(Count));
  } else if (s == 8 && t == 1) {
    std::memset(Dst, 0, size_t((Count + 7) / 8));
    // Takes bit 0 of the index and compares no brightness: index 3 sets the bit, index 2 leaves it
    // clear.
    for (int32_t x = 0; x < Count; ++x) Dst[x >> 3] |= uint8_t((Src[x] & 1) << (7 - (x & 7)));
  } else if (s == 8 && t == 24) {
    for (int32_t x = 0; x < Count; ++x) put24(x, entry(Src[x]));
  } else if (s == 4 && t == 4) {
    std::memcpy(Dst, Src, size_t((Count + 1) / 2));
  } else if (s == 4 && t == 8) {
    for (int32_t x = 0; x < Count; ++x) Dst[x] = uint8_t(nibAt(x));
  } else if (s == 4 && t == 24) {
    for (int32_t x = 0; x < Count; ++x) put24(x, entry(nibAt(x)));
  } else if (s == 1 && t == 1) {
    std::memcpy(Dst, Src, size_t((Count + 7) / 8));
  } else if (s == 1 && t == 4) {
    std::memset(Dst, 0, size_t((Count + 1) / 2));
    for (int32_t x = 0; x < Count; ++x) Dst[x >> 1] |= uint8_t(bitAt(x) << ((x & 1) ? 0 : 4));
  } else if (s == 1 && t == 8) {
    for (int32_t x = 0; x < Count; ++x) Dst[x] = uint8_t(bitAt(x));
  } else if (s == 1 && t == 24) {
    for (int32_t x = 0; x < Count; ++x) put24(x, entry(bitAt(x)));
  }
  switch (t) {
    case 1: return (Count + 7) / 8;
    case 4: return (Count + 1) / 2;
    case 8: return Count;
    case 24: return 3 * Count;
    default: return 0;
  }
}

// Four pixels at a time as three 32-bit words (little-endian lanes): whole-row conversions of
// large pictures spend most of their time here. Dest may equal Source.
void IECopyAndSwapRB(uint8_t* Dest, const uint8_t* Source, int32_t n) {
  int32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= n; i += 4) {
      uint32_t a, b, c;
      std::memcpy(&a, Source + 3 * i, 4);
      std::memcpy(&b, Source + 3 * i + 4, 4);
      std::memcpy(&c, Source + 3 * i + 8, 4);
      // With source bytes s0..s11, the three words come out as s2 s1 s0 s5, s4 s3 s8 s7 and s6 s11
      // s10 s9. Pixels 1 and 2 straddle word boundaries, which is why each output mixes
      // neighbouring inputs.
      const uint32_t o0 = ((a >> 16) & 0xFF) | (a & 0xFF00) | ((a & 0xFF) << 16) | (((b >> 8) & 0xFF) << 24);
      const uint32_t o1 = (b & 0xFF) | ((a >> 24) << 8) | ((c & 0xFF) << 16) | (b & 0xFF000000u);
      const uint32_t o2 = ((b >> 16) & 0xFF) | ((c >> 24) << 8) | (c & 0xFF0000) | (((c >> 8) & 0xFF) << 24);
      std::memcpy(Dest + 3 * i, &o0, 4);
      std::memcpy(Dest + 3 * i + 4, &o1, 4);
      std::memcpy(Dest + 3 * i + 8, &o2, 4);
    }
  }
  // Handles the up to three pixels left over, or the whole row on a big-endian host.
  for (; i < n; ++i) {
    Dest[3 * i] = Source[3 * i + 2];
    Dest[3 * i + 1] = Source[3 * i + 1];
    Dest[3 * i + 2] = Source[3 * i];
  }
}

// Swaps in place; n counts pixels, so the buffer must hold 3 * n bytes. Calling it twice restores
// the row.
void IESwapRB(uint8_t* Buffer, int32_t n) {
  for (int32_t i = 0; i < n; ++i) std::swap(Buffer[3 * i], Buffer[3 * i + 2]);
}

// Here n again counts pixels, each of three 16-bit samples.
void IESwapRB48(uint16_t* Buffer, int32_t n) {
  for (int32_t i = 0; i < n; ++i) std::swap(Buffer[3 * i], Buffer[3 * i + 2]);
}

void IESwapRBPalette(TRGB* Palette, int32_t n) {
  for (int32_t i = 0; i < n; ++i) std::swap(Palette[i].r, Palette[i].b);
}

}  // namespace imaging
