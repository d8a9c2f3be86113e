/*
 * Converts a bitmap's pixels between pixel formats: in place, into an existing bitmap of equal
 * size, or into a fresh copy. ConvertToPixelFormat moves the old storage into a temporary,
 * allocates the new and lets ConvertPixelsFrom fill it; IEConvertedCopy either calls
 * ConvertPixelsFrom on a new bitmap or converts an assigned copy. HasDirectRule picks the route: a
 * pair with a rule is dithered, thresholded, quantized or sent row by row through ConvertRow,
 * while other pairs first turn the source into ie24RGB. BWConversion, PaletteColors and the gray
 * range are read from the source bitmap, so they must be set there beforehand.
 */
#include "imaging/core/convert/ie_pixel_conversion.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/convert/ie_threshold.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_pixel_helpers.h"

namespace imaging {

// Each value 0..63 occurs once, so in a flat area of value v exactly v of every 64 pixels turn
// white: 16 gives a quarter of them.
const uint8_t IEDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

namespace {

// Weights are in hundredths, and the division truncates rather than rounds.
inline int32_t Gray(int32_t r, int32_t g, int32_t b) {
  return (r * IEGrayWeightR + g * IEGrayWeightG + b * IEGrayWeightB) / 100;
}
// The factors sum to 257000, so dividing by 1000 also widens 8 bits to 16: white gives 255 * 257 =
// 65535, which just fits the result.
inline uint16_t Gray16(const TRGB& c) {
  return uint16_t((int64_t(c.r) * 54484 + int64_t(c.g) * 183241 + int64_t(c.b) * 19275) / 1000);
}
inline float GrayF(const TRGB& c) { return float((0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255); }

// Trunc(v * scale), keeping the low bits of out-of-range values (NaN gives 0).
inline int64_t TruncScaled(float v, double scale) {
  // With scale 255, 1.0 gives 255 and 1.5 gives 382; callers mask the result, so 382 ends up as
  // 126 in a byte instead of being clamped to 255.
  const double t = double(v) * scale;
  // Casting a double outside the int64_t range is undefined, so such values, infinities and NaN
  // are turned away before the cast.
  if (!std::isfinite(t) || std::fabs(t) > 9.0e18) return 0;
  return int64_t(std::trunc(t));
}

// The row helpers go through memcpy because a byte row promises neither the alignment nor the type
// that a pointer cast would need.
inline float LoadF(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
inline void StoreF(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
inline uint16_t LoadW(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void StoreW(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
// 48-bit pixels are stored red first, the reverse of the blue, green, red order of 24-bit rows;
// mixing the two swaps red and blue.
inline void Store48(uint8_t* p, uint16_t r, uint16_t g, uint16_t b) {
  const uint16_t w[3] = {r, g, b};
  std::memcpy(p, w, 6);
}

// True when the pair can be converted without an ie24RGB step in between. Every format handled
// here has a rule to ie24RGB, and ie24RGB has one to every format; ConvertPixelsFrom depends on
// both for its detour to end after one step. A pair added here also needs its case in ConvertRow,
// which silently skips pairs it does not know.
bool HasDirectRule(TIEPixelFormat s, TIEPixelFormat d) {
  switch (s) {
    case ie1g: return d != ieCMYK && d != ieCIELab;
    case ie8p:
    case ie8g:
    case ie16g:
    case ie32f: return d != ieCMYK && d != ieCIELab;
    case ie24RGB: return true;
    case ieCMYK:
    case ieCIELab: return d == ie24RGB || d == ie32RGB;
    case ieRGB48: return d != ie8p && d != ieCMYK && d != ieCIELab;
    case ie32RGB: return d == ie24RGB;
    default: return false;
  }
}

// The value an ordered dither compares, 0..63, for pixel x of a source row.
int32_t DitherValue(TIEBitmap& Src, TIEPixelFormat sf, const uint8_t* row, int32_t x) {
  // Each case reduces the pixel to 8-bit gray and drops two bits, or takes the top six of 16
  // directly: 65535 >> 10 is 63. Formats without a direct rule to ie1g arrive here already as
  // ie24RGB.
  switch (sf) {
    case ie8p: {
      // An index past a short palette counts as black, as in the row conversions.
      const TRGB e = row[x] < Src.PaletteLength() ? Src.PaletteBuffer()[row[x]] : TRGB{};
      return IERGBToGray(e) >> 2;
    }
    case ie8g: return row[x] >> 2;
    case ie16g: return LoadW(row + 2 * x) >> 10;
    case ie24RGB: return Gray(row[3 * x + 2], row[3 * x + 1], row[3 * x]) >> 2;
    case ie32f: return int32_t(TruncScaled(LoadF(row + 4 * x), 255) & 0xFF) >> 2;
    case ieRGB48: {
      const uint8_t* p = row + 6 * x;
      return Gray(LoadW(p) / 256, LoadW(p + 2) / 256, LoadW(p + 4) / 256) >> 2;
    }
    default: return 0;
  }
}

// Builds each row in a buffer and copies only the bytes the width needs. Source and destination
// must be of equal size, which ConvertPixelsFrom has checked.
void OrderedDither(TIEBitmap& Src, TIEBitmap& Dst) {
  const int32_t w = Src.Width(), h = Src.Height();
  const TIEPixelFormat sf = Src.PixelFormat();
  const int32_t bytes = (w + 7) / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(bytes));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(Src.ScanLine(y));
    // The pixel loop only sets bits, so the previous row's bits must be cleared first.
    std::fill(bits.begin(), bits.end(), 0);
    // The leftmost pixel is the top bit. For x = 1, y = 0 the entry is 48: a gray of 200 gives 200
    // >> 2 = 50, which is above it, so bit 0x40 of the first byte is set.
    for (int32_t x = 0; x < w; ++x)
      if (IEDitherMatrix[x & 7][y & 7] < DitherValue(Src, sf, row, x)) bits[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    std::memcpy(Dst.ScanLine(y), bits.data(), size_t(bytes));
  }
}

void SetGrayPalette(TIEBitmap& Dst) {
  for (int32_t i = 0; i < 256; ++i) Dst.SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
}

// Expects ie24RGB, whose rows are read as packed TRGB. The quantizer is built from the whole image
// first and fills map, then each pixel is looked up; the indexes mean something only together with
// the palette written from that same map.
void Quantize(TIEBitmap& Src, TIEBitmap& Dst) {
  TRGB map[256];
  std::unique_ptr<TIEQuantizer> q;
  // Held to 1..256 so that map is large enough and an index fits the one-byte pixel.
  q = std::make_unique<TIEQuantizer>(Src, map, Src.PaletteColors < 1 ? 1 : (Src.PaletteColors > 256 ? 256 : Src.PaletteColors));
  for (int32_t i = 0; i < 256; ++i) Dst.SetPaletteColor(i, map[i]);
  const int32_t w = Src.Width(), h = Src.Height();
  std::vector<uint8_t> out(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    const TRGB* s = static_cast<const TRGB*>(Src.ScanLine(y));
    for (int32_t x = 0; x < w; ++x) out[size_t(x)] = uint8_t(q->RGBIndex(s[x]));
    std::memcpy(Dst.ScanLine(y), out.data(), size_t(w));
  }
}

// One row of a pair with a direct rule (not to ie1g, not ie24RGB to ie8p).
void ConvertRow(TIEBitmap& Src, TIEPixelFormat sf, TIEPixelFormat df, const uint8_t* s, uint8_t* d, int32_t w) {
  // The format pair is fixed for the whole row, and s and d must be different rows because the
  // pixel sizes differ. Formats with a fourth byte beside RGB get 255 there.
  switch (sf) {
    case ie1g:
      for (int32_t x = 0; x < w; ++x) {
        // Pixel 10, for example, is bit 0x80 >> 2 = 0x20 of byte 1.
        const bool on = (s[x >> 3] & (0x80 >> (x & 7))) != 0;
        switch (df) {
          case ie8p: d[x] = on ? 1 : 0; break;
          case ie8g: d[x] = on ? 255 : 0; break;
          case ie16g: StoreW(d + 2 * x, on ? 65535 : 0); break;
          case ie24RGB: std::memset(d + 3 * x, on ? 255 : 0, 3); break;
          case ie32f: StoreF(d + 4 * x, on ? 1.0f : 0.0f); break;
          case ieRGB48: std::memset(d + 6 * x, on ? 255 : 0, 6); break;
          case ie32RGB:
            std::memset(d + 4 * x, on ? 255 : 0, 3);
            d[4 * x + 3] = 255;
            break;
          default: break;
        }
      }
      break;
    case ie8p: {
      const TRGB* pal = Src.PaletteBuffer();
      const int32_t n = Src.PaletteLength();
      for (int32_t x = 0; x < w; ++x) {
        const TRGB e = s[x] < n ? pal[s[x]] : TRGB{};
        switch (df) {
          case ie8g: d[x] = uint8_t(IERGBToGray(e)); break;
          case ie16g: StoreW(d + 2 * x, Gray16(e)); break;
          case ie24RGB: std::memcpy(d + 3 * x, &e, 3); break;
          case ie32f: StoreF(d + 4 * x, GrayF(e)); break;
          // Multiplying by 257 repeats the byte in both halves, so 0 stays 0, 128 becomes 0x8080
          // and 255 reaches the full 65535.
          case ieRGB48: Store48(d + 6 * x, uint16_t(e.r * 257), uint16_t(e.g * 257), uint16_t(e.b * 257)); break;
          case ie32RGB:
            std::memcpy(d + 4 * x, &e, 3);
            d[4 * x + 3] = 255;
            break;
          default: break;
        }
      }
      break;
    }
    case ie8g:
      switch (df) {
        // The gray level itself becomes the index, which is right only because ConvertPixelsFrom
        // gives the destination a gray ramp as palette.
        case ie8p: std::memcpy(d, s, size_t(w)); break;
        case ie16g:
          for (int32_t x = 0; x < w; ++x) StoreW(d + 2 * x, uint16_t(s[x] * 257));
          break;
        case ie24RGB:
          for (int32_t x = 0; x < w; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
          break;
        case ie32f:
          for (int32_t x = 0; x < w; ++x) StoreF(d + 4 * x, float(s[x] / 255.0));
          break;
        case ieRGB48:
          for (int32_t x = 0; x < w; ++x) Store48(d + 6 * x, uint16_t(s[x] * 257), uint16_t(s[x] * 257), uint16_t(s[x] * 257));
          break;
        case ie32RGB:
          for (int32_t x = 0; x < w; ++x) {
            d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = s[x];
            d[4 * x + 3] = 255;
          }
          break;
        default: break;
      }
      break;
    case ie16g: {
      // The display window of the source; only the ie24RGB case below uses it, the others take the
      // plain high byte.
      const double lo = Src.GrayRangeLow, hi = Src.GrayRangeHigh, span = hi - lo;
      for (int32_t x = 0; x < w; ++x) {
        const uint16_t v = LoadW(s + 2 * x);
        switch (df) {
          case ie8p:
          case ie8g: d[x] = uint8_t(v >> 8); break;
          case ie24RGB: {
            uint8_t o = uint8_t(v >> 8);
            // Stretches the window to 0..255 after clamping the sample to it. With a window of
            // 1000..3000, a sample of 2000 gives 1000 / 2000 * 255 = 127.5, stored as 127. An
            // empty window would divide by zero, so it keeps the high byte.
            if (span != 0) {
              const int64_t l = int64_t(std::trunc(lo)), h = int64_t(std::trunc(hi));
              int64_t c = v;
              if (c < l) c = l;
              if (c > h) c = h;
              const double t = (double(c) - l) / span * 255;
              o = std::isfinite(t) ? uint8_t(int64_t(std::trunc(t)) & 0xFF) : 0;
            }
            d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = o;
            break;
          }
          case ie32f: StoreF(d + 4 * x, float(v / 65535.0)); break;
          case ieRGB48: Store48(d + 6 * x, v, v, v); break;
          case ie32RGB:
            d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = uint8_t(v >> 8);
            d[4 * x + 3] = 255;
            break;
          default: break;
        }
      }
      break;
    }
    case ie24RGB:
      // The common pairs get loops of their own.
      if (df == ie32RGB) {
        for (int32_t x = 0; x < w; ++x) {
          d[4 * x] = s[3 * x];
          d[4 * x + 1] = s[3 * x + 1];
          d[4 * x + 2] = s[3 * x + 2];
          d[4 * x + 3] = 255;
        }
        break;
      }
      if (df == ie8g) {
        const int32_t wr = IEGrayWeightR, wg = IEGrayWeightG, wb = IEGrayWeightB;
        for (int32_t x = 0; x < w; ++x) d[x] = uint8_t((s[3 * x + 2] * wr + s[3 * x + 1] * wg + s[3 * x] * wb) / 100);
        break;
      }
      for (int32_t x = 0; x < w; ++x) {
        const TRGB c{s[3 * x], s[3 * x + 1], s[3 * x + 2]};
        switch (df) {
          case ie8g: d[x] = uint8_t(IERGBToGray(c)); break;
          case ie16g: StoreW(d + 2 * x, Gray16(c)); break;
          case ie32f: StoreF(d + 4 * x, GrayF(c)); break;
          case ieCMYK: {
            TCMYK k;
            IERGBToCMYK(c, k);
            d[4 * x] = k.c;
            d[4 * x + 1] = k.m;
            d[4 * x + 2] = k.y;
            d[4 * x + 3] = k.k;
            break;
          }
          case ieRGB48: Store48(d + 6 * x, uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)); break;
          case ieCIELab: IERGBToCIELab(d + 3 * x, c); break;
          case ie32RGB:
            d[4 * x] = c.b;
            d[4 * x + 1] = c.g;
            d[4 * x + 2] = c.r;
            d[4 * x + 3] = 255;
            break;
          default: break;
        }
      }
      break;
    case ie32f:
      for (int32_t x = 0; x < w; ++x) {
        const float v = LoadF(s + 4 * x);
        // Computed once for the 8-bit targets; the 16-bit ones scale the float again, since
        // widening this byte would lose precision.
        const uint8_t b = uint8_t(TruncScaled(v, 255) & 0xFF);
        switch (df) {
          case ie8p:
          case ie8g: d[x] = b; break;
          case ie16g: StoreW(d + 2 * x, uint16_t(TruncScaled(v, 65535) & 0xFFFF)); break;
          case ie24RGB: d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = b; break;
          case ieRGB48: {
            const uint16_t w16 = uint16_t(TruncScaled(v, 65535) & 0xFFFF);
            Store48(d + 6 * x, w16, w16, w16);
            break;
          }
          case ie32RGB:
            d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = b;
            d[4 * x + 3] = 255;
            break;
          default: break;
        }
      }
      break;
    case ieCMYK:
      for (int32_t x = 0; x < w; ++x) {
        TRGB c;
        IECMYKToRGB(TCMYK{s[4 * x], s[4 * x + 1], s[4 * x + 2], s[4 * x + 3]}, c);
        // HasDirectRule admits only ie24RGB and ie32RGB from here, so the other branch may assume
        // four bytes per pixel. The ieCIELab case relies on the same.
        if (df == ie24RGB) {
          std::memcpy(d + 3 * x, &c, 3);
        } else {
          std::memcpy(d + 4 * x, &c, 3);
          d[4 * x + 3] = 255;
        }
      }
      break;
    case ieRGB48:
      for (int32_t x = 0; x < w; ++x) {
        const uint16_t r = LoadW(s + 6 * x), g = LoadW(s + 6 * x + 2), b = LoadW(s + 6 * x + 4);
        switch (df) {
          case ie8g: d[x] = uint8_t(Gray(r / 256, g / 256, b / 256)); break;
          // These factors sum to 1000, so 65535 in all three channels stays 65535.
          case ie16g: StoreW(d + 2 * x, uint16_t((int64_t(r) * 212 + int64_t(g) * 713 + int64_t(b) * 75) / 1000)); break;
          case ie24RGB:
            d[3 * x] = uint8_t(b >> 8);
            d[3 * x + 1] = uint8_t(g >> 8);
            d[3 * x + 2] = uint8_t(r >> 8);
            break;
          case ie32f: StoreF(d + 4 * x, float((0.2126 * r / 256 + 0.7152 * g / 256 + 0.0722 * b / 256) / 255)); break;
          case ie32RGB:
            d[4 * x] = uint8_t(b >> 8);
            d[4 * x + 1] = uint8_t(g >> 8);
            d[4 * x + 2] = uint8_t(r >> 8);
            d[4 * x + 3] = 255;
            break;
          default: break;
        }
      }
      break;
    case ieCIELab:
      for (int32_t x = 0; x < w; ++x) {
        TRGB c;
        IECIELabToRGB(c, s + 3 * x);
        if (df == ie24RGB) {
          std::memcpy(d + 3 * x, &c, 3);
        } else {
          std::memcpy(d + 4 * x, &c, 3);
          d[4 * x + 3] = 255;
        }
      }
      break;
    case ie32RGB:
      // The first three bytes already are blue, green and red; the fourth is dropped.
      for (int32_t x = 0; x < w; ++x) std::memcpy(d + 3 * x, s + 4 * x, 3);
      break;
    default: break;
  }
}

}  // namespace

// Picks the cheaper of two ways: filling a new bitmap directly from Source, or assigning a full
// copy and converting that. An equal format takes the second way, because ConvertPixelsFrom writes
// nothing when the formats match.
std::unique_ptr<TIEBitmap> IEConvertedCopy(TIEBitmap& Source, TIEPixelFormat Format) {
  if (Source.IsEmpty() || Format == ieNull || Format >= IEPixelFormatCount) return nullptr;
  auto copy = std::make_unique<TIEBitmap>();
  copy->FileThreshold = Source.FileThreshold;
  const TIEPixelFormat sf = Source.PixelFormat();
  // The last condition shuts out the one pair with a rule for which ConvertPixelsFrom would still
  // turn its source into ie24RGB, and so change Source.
  if (sf != Format && HasDirectRule(sf, Format) && !(sf == ieRGB48 && Format == ie1g && Source.BWConversion != 0)) {
    // Written straight from Source, which a direct rule only reads.
    if (!copy->Allocate(Source.Width(), Source.Height(), Format) || !copy->ConvertPixelsFrom(Source)) return nullptr;
    copy->BWConversion = Source.BWConversion;
    return copy;
  }
  if (!copy->Assign(&Source) || !copy->ConvertToPixelFormat(Format)) return nullptr;
  return copy;
}

// Fills this bitmap, already allocated in the wanted format and size, from Source. False means the
// pixels could not be converted. Source itself is changed to ie24RGB when the pair needs that
// step, so callers who must keep it use IEConvertedCopy.
bool TIEBitmap::ConvertPixelsFrom(TIEBitmap& Source) {
  if (&Source == this) return true;
  const TIEPixelFormat sf = Source.PixelFormat(), df = PixelFormat();
  if (FLocation == ieTBitmap || sf == ieNull || df == ieNull) return false;
  const int32_t w = Width(), h = Height();
  if (Source.Width() != w || Source.Height() != h) return false;
  // An image given a size while it had no pixels has none to convert or to receive them.
  if (IsEmpty() || Source.IsEmpty()) return false;
  // A destination of the source's format is not converted: nothing is written.
  if (sf == df) return true;
  // A 48-bit source is also reduced first when it is to be thresholded rather than dithered.
  if (!HasDirectRule(sf, df) || (sf == ieRGB48 && df == ie1g && Source.BWConversion != 0)) {
    // The source's 24-bit step refused (memory, the budget of a load) writes nothing: the rows
    // stay as they were, never black.
    if (!Source.ConvertToPixelFormat(ie24RGB) || Source.PixelFormat() != ie24RGB) return false;
    // Source is ie24RGB now and has a rule to every other format, so this call does not come back
    // here.
    return ConvertPixelsFrom(Source);
  }
  // The alpha channel is copied first: a copy that cannot be made writes nothing.
  if (Source.HasAlphaChannel() && !IsAlpha) {
    // Noted before GetAlphaChannel, so that a failed copy removes only a channel that was not
    // there before.
    const bool had = HasAlphaChannel();
    if (!GetAlphaChannel()->Assign(Source.GetAlphaChannel())) {
      if (!had) RemoveAlphaChannel();
      return false;
    }
  }
  {
    bool failed = false;
    // Both modes are put back on every way out, including an exception; otherwise the bitmaps
    // would stay limited to reading or writing.
    const uint8_t srcAccess = Source.Access, dstAccess = Access;
    Source.Access = ieaRead;
    Access = ieaWrite;
    try {
      if (df == ie1g) {
        if (Source.BWConversion == 0)
          OrderedDither(Source, *this);
        else if (!IEThresholdTo1Bit(Source, *this, -1, TIEProgressRec{}))
          failed = true;
      } else if (sf == ie24RGB && df == ie8p) {
        Quantize(Source, *this);
      } else {
        if (df == ie8p) {
          // The palette has to match the indexes ConvertRow writes: 0 and 1 from a 1-bit source,
          // gray levels from the others.
          if (sf == ie1g) {
            SetPaletteColor(0, TRGB{0, 0, 0});
            SetPaletteColor(1, TRGB{255, 255, 255});
          } else {
            SetGrayPalette(*this);
          }
        }
        for (int32_t y = 0; y < h; ++y) {
          const uint8_t* s = static_cast<const uint8_t*>(Source.ScanLine(y));
          ConvertRow(Source, sf, df, s, static_cast<uint8_t*>(ScanLine(y)), w);
        }
      }
    } catch (...) {
      Source.Access = srcAccess;
      Access = dstAccess;
      throw;
    }
    Source.Access = srcAccess;
    Access = dstAccess;
    Source.FlushMappedRows();
    FlushMappedRows();
    // Reported only here, so that a failed threshold also restores the access modes first.
    if (failed) return false;
  }
  UpdateTBitmapPalette();
  return true;
}

// Changes the format in place, with separate routes for a GUI bitmap and for image storage. A
// bitmap without pixels just records the new format. When a conversion fails or throws, storage is
// moved back from the temporary.
bool TIEBitmap::ConvertToPixelFormat(TIEPixelFormat Format) {
  if (Format == PixelFormat()) return true;
  if (Format == ieNull || Format >= IEPixelFormatCount) return false;
  if (FLocation == ieTBitmap) {
    if (!FTBitmap || IsEmpty()) {
      if (Format != ie1g && Format != ie24RGB) return false;
      FPixelFormat = Format;
      return true;
    }
    const TIEPixelFormat pf = PixelFormat();
    // A GUI bitmap converts only between ie1g and ie24RGB, and from ie24RGB to ie8g; other
    // requests return false before any pixel is touched.
    const bool supported = (pf == ie1g && Format == ie24RGB) || (pf == ie24RGB && (Format == ie1g || Format == ie8g));
    if (!supported) return false;
    // The pixels go through a memory image and come back into the GUI bitmap.
    TIEBitmap work;
    work.FileThreshold = FileThreshold;
    work.BWConversion = BWConversion;
    if (!work.SetLocation(ieMemory) || !work.AssignImage(this)) return false;
    if (!work.ConvertToPixelFormat(Format) || work.PixelFormat() != Format) return false;
    // The format is checked too, so true means the bitmap really ended up in the requested one.
    return AssignImage(&work) && PixelFormat() == Format;
  }
  const int32_t w = FWidth, h = FHeight;
  const TIEPixelFormat old = FPixelFormat;
  // An image given a size while it had no pixels has no rows to convert: only its format
  // changes, and its size fields stay as they were.
  if (old != ieNull && w > 0 && h > 0 && IsEmpty()) {
    FPixelFormat = Format;
    return true;
  }
  TIEBitmap temp;
  // Moving instead of copying avoids a second copy of the old pixels while the new storage is
  // filled.
  MoveStorageTo(temp);
  // temp is the source of the conversion, and ConvertPixelsFrom reads these settings from its
  // source: the 1-bit method, the colour count for quantizing and the 16-bit gray window. Left
  // out, the conversion would run with the defaults.
  temp.BWConversion = BWConversion;
  temp.PaletteColors = PaletteColors;
  temp.GrayRangeLow = GrayRangeLow;
  temp.GrayRangeHigh = GrayRangeHigh;
  temp.FileThreshold = FileThreshold;
  if (old == ieNull || w <= 0 || h <= 0) {
    FPixelFormat = Format;
    return true;
  }
  // The alpha channel is not copied but goes back with whichever pixels the image keeps.
  std::unique_ptr<TIEBitmap> alpha(temp.FAlphaChannel);
  temp.FAlphaChannel = nullptr;
  // Drops whatever was allocated so far, then takes the old storage back. The alpha channel is
  // attached last, once the storage is in place, and ownership passes from alpha to the bitmap.
  const auto keepOld = [&] {
    FreeImage(true);
    temp.MoveStorageTo(*this);
    FAlphaChannel = alpha.release();
  };
  FReallocate = true;
  bool converted = false;
  try {
    // The old storage comes back unchanged when the new cannot be made or filled (a pair
    // converted through ie24RGB whose 24-bit step is refused).
    converted = Allocate(w, h, Format) && ConvertPixelsFrom(temp);
  } catch (...) {
    keepOld();
    throw;
  }
  if (!converted) {
    keepOld();
    return false;
  }
  // Any channel the new storage has is freed before the pointer is replaced, or it would leak.
  delete FAlphaChannel;
  FAlphaChannel = alpha.release();
  return true;
}

}  // namespace imaging
