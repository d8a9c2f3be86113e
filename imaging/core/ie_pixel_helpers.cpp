#include "imaging/core/ie_pixel_helpers.h"

#include <cmath>

#include "imaging/core/ie_defaults.h"
#include "platform/graphics/colors.h"
#include "platform/system/sysinfo.h"

namespace imaging {

const int32_t IEPixelFormatBits[IEPixelFormatCount] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
const int32_t IEPixelFormatChannels[IEPixelFormatCount] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};

const char* IEPixelFormatName(TIEPixelFormat pf) {
  static const char* const names[IEPixelFormatCount] = {"ieNull", "ie1g",  "ie8p",    "ie8g",     "ie16g",  "ie24RGB",
                                                        "ie32f",  "ieCMYK", "ieRGB48", "ieCIELab", "ie32RGB"};
  return pf < IEPixelFormatCount ? names[pf] : "";
}

int32_t IECeil(long double x) {
  long double t = std::trunc(x);
  return int32_t(t) + ((x - t) > 0 ? 1 : 0);
}

int32_t IEFloor(long double x) {
  long double t = std::trunc(x);
  return int32_t(t) - ((x - t) < 0 ? 1 : 0);
}

void IEOrderCorners(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  if (x2 < x1) IESwapInt(x1, x2);
  if (y2 < y1) IESwapInt(y1, y2);
}

TColor IEColorToRGB(TColor c) { return TColor(platform::ColorToRGB(c)); }

TRGB IETColorToRGB(TColor c) {
  TColor v = IEColorToRGB(c);
  return IECreateRGB(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
}

TRGBA IETColorToRGBA(TColor c, uint8_t alpha) {
  TRGB v = IETColorToRGB(c);
  return TRGBA{v.b, v.g, v.r, alpha};
}

int32_t IERGBToGray(const TRGB& c) {
  return (int32_t(c.r) * IEGrayWeightR + int32_t(c.g) * IEGrayWeightG + int32_t(c.b) * IEGrayWeightB) / 100;
}

void IEYCbCrToRGB(TRGB& out, int32_t Y, int32_t Cb, int32_t Cr) {
  double cb = Cb - 128, cr = Cr - 128;
  out.r = uint8_t(IEClampToByte(int32_t(std::trunc(Y + 1.402 * cr))));
  out.g = uint8_t(IEClampToByte(int32_t(std::trunc(Y - 0.34414 * cb - 0.71414 * cr))));
  out.b = uint8_t(IEClampToByte(int32_t(std::trunc(Y + 1.772 * cb))));
}

int32_t IEBitmapRowLen(int32_t width, int32_t bits, int32_t alignment) {
  if (alignment == 32) return int32_t(((uint32_t(width) * uint32_t(bits) + 31u) >> 5) * 4u);
  if (alignment <= 0) return 0;
  return ((width * bits + alignment - 1) / alignment) * (alignment / 8);
}

int32_t IEMaskBitLength(uint32_t mask) {
  int32_t pos = 0;
  while (pos < 31 && !(mask & (1u << pos))) ++pos;
  int32_t n = 0;
  while (pos < 32 && (mask & (1u << pos))) {
    ++n;
    ++pos;
  }
  return n;
}

int32_t IECeilLog2(int32_t n) {
  int32_t r = -1;
  for (int32_t i = 0; i < 32; ++i)
    if (uint32_t(n) & (1u << i)) r = (r < 0) ? i : i + 1;
  return r;
}

namespace {
struct TReverseTable {
  uint8_t v[256];
  TReverseTable() {
    for (int i = 0; i < 256; ++i) {
      uint8_t r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= uint8_t(0x80 >> b);
      v[i] = r;
    }
  }
};
const TReverseTable& ReverseTable() {
  static const TReverseTable t;  // built on first use, not at load time
  return t;
}
}  // namespace

void IEReverseBits8(uint8_t& b) { b = ReverseTable().v[b]; }

const uint8_t* IEReverseBitsTable() { return ReverseTable().v; }

void IEReverseBits32(uint32_t& v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i)
    if (v & (1u << i)) r |= 0x80000000u >> i;
  v = r;
}

void IESwapWordArray(uint16_t* words, int32_t count) {
  for (int32_t i = 0; i < count; ++i) words[i] = IESwapWord(words[i]);
}

long double IEIntPower(int32_t n, long double x) {
  if (n == 0) return 1;
  uint32_t m = n < 0 ? uint32_t(0) - uint32_t(n) : uint32_t(n);
  long double r = 1;
  while (m) {
    if (m & 1) r *= x;
    x *= x;
    m >>= 1;
  }
  return n < 0 ? 1 / r : r;
}

long double IEPower(long double base, long double exponent) {
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  if (std::trunc(exponent) != exponent || std::fabs(exponent) > 2147483647.0L)
    return std::exp(exponent * std::log(base));
  return IEIntPower(int32_t(exponent), base);
}

namespace {
double SquarePower(double base, uint32_t n) {
  double r = 1;
  while (n) {
    if (n & 1) r *= base;
    base *= base;
    n >>= 1;
  }
  return r;
}
}  // namespace

double IEPowerDouble(double base, double exponent) {
  if (std::fabs(exponent) < 2147483647.0) {
    if (std::trunc(exponent) == exponent) {
      int32_t n = int32_t(exponent);
      if (base == 0) return n == 0 ? 1 : 0;
      switch (n) {
        case 0: return 1;
        case 1: return base;
        case 2: return base * base;
        case -1: return 1 / base;
        case -2: return 1 / (base * base);
        default: break;
      }
      if (n > 2) return SquarePower(base, uint32_t(n));
      return 1 / SquarePower(base, uint32_t(-int64_t(n)));
    }
    return std::exp(exponent * std::log(base));
  }
  if (base == 0) return 0;
  return std::exp(exponent * std::log(base));
}

bool IECPUHasMMX() {
  const platform::TCpuidSnapshot& s = platform::CpuidSnapshot();
  return s.HasCpuid && (s.Leaf1Edx & (1u << 23)) != 0;
}

}  // namespace imaging
