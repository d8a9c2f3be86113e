#include "imaging/core/ie_pixel_helpers.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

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
  // In 64 bits: a row longer than 32 bits can count has no length, never a wrapped one. The
  // padding is a whole number of alignment units, rounded up to whole bytes.
  if (width < 0 || bits < 0 || alignment <= 0) return 0;
  const int64_t units = (int64_t(width) * bits + alignment - 1) / alignment;
  const int64_t len = (units * alignment + 7) / 8;
  return len > INT32_MAX ? 0 : int32_t(len);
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

namespace {

// Byte shuffles of sixteen four-byte pixels (four registers) into 48 bytes of 24-bit pixels
// and 16 of alpha: store k of the 24-bit row takes its bytes from registers k and k + 1, so
// the stores do not overlap; Swap exchanges the first and third byte of every pixel.
struct TSplitMasks {
  int8_t Lo[3][16], Hi[3][16], A[4][16];
  constexpr explicit TSplitMasks(bool Swap) : Lo{}, Hi{}, A{} {
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 16; ++i) Lo[k][i] = Hi[k][i] = -1;
    for (int j = 0; j < 48; ++j) {
      const int c = j % 3, src = 4 * (j / 3) + (Swap ? 2 - c : c);
      const int store = j / 16, reg = src / 16;
      (reg == store ? Lo : Hi)[store][j % 16] = int8_t(src % 16);
    }
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 16; ++i) A[k][i] = i / 4 == k ? int8_t(4 * (i % 4) + 3) : int8_t(-1);
  }
};
constexpr TSplitMasks KeepOrder(false), SwapOrder(true);

// The whole steps of sixteen pixels; returns the pixels done.
__attribute__((target("ssse3"))) int32_t SplitFourByteRowShuffled(const TSplitMasks& M, const uint8_t* In,
                                                                    uint8_t* Out, uint8_t* Alpha, int32_t Width) {
  auto Mask = [](const int8_t* m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)); };
  const __m128i Lo0 = Mask(M.Lo[0]), Lo1 = Mask(M.Lo[1]), Lo2 = Mask(M.Lo[2]), Hi0 = Mask(M.Hi[0]),
                Hi1 = Mask(M.Hi[1]), Hi2 = Mask(M.Hi[2]), A0 = Mask(M.A[0]), A1 = Mask(M.A[1]), A2 = Mask(M.A[2]),
                A3 = Mask(M.A[3]);
  int32_t x = 0;
  for (; x + 16 <= Width; x += 16) {
    const __m128i* in = reinterpret_cast<const __m128i*>(In + x * 4);
    const __m128i v0 = _mm_loadu_si128(in), v1 = _mm_loadu_si128(in + 1), v2 = _mm_loadu_si128(in + 2),
                  v3 = _mm_loadu_si128(in + 3);
    __m128i* out = reinterpret_cast<__m128i*>(Out + x * 3);
    _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(v0, Lo0), _mm_shuffle_epi8(v1, Hi0)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(v1, Lo1), _mm_shuffle_epi8(v2, Hi1)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_shuffle_epi8(v2, Lo2), _mm_shuffle_epi8(v3, Hi2)));
    if (Alpha)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Alpha + x),
                       _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, A0), _mm_shuffle_epi8(v1, A1)),
                                    _mm_or_si128(_mm_shuffle_epi8(v2, A2), _mm_shuffle_epi8(v3, A3))));
  }
  return x;
}

// Byte permutes of sixty-four four-byte pixels (four 64-byte registers) into 192 bytes of
// 24-bit pixels and 64 of alpha: store k of the 24-bit row takes its bytes from registers k
// and k + 1; the alpha of each pair of registers, permuted into both halves, gives one half.
struct TWideSplitMasks {
  uint8_t Rgb[3][64], A[64];
  constexpr explicit TWideSplitMasks(bool Swap) : Rgb{}, A{} {
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 64; ++j) {
        const int at = 64 * k + j, c = at % 3;
        Rgb[k][j] = uint8_t(4 * (at / 3) + (Swap ? 2 - c : c) - 64 * k);
      }
    for (int j = 0; j < 64; ++j) A[j] = uint8_t(4 * (j % 32) + 3);
  }
};
constexpr TWideSplitMasks WideKeepOrder(false), WideSwapOrder(true);

// The whole steps of sixty-four pixels; returns the pixels done. Five permutes and four
// stores where the SSSE3 steps take forty shuffles and sixteen stores.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t SplitFourByteRowPermuted(
    const TWideSplitMasks& M, const uint8_t* In, uint8_t* Out, uint8_t* Alpha, int32_t Width) {
  const __m512i R0 = _mm512_loadu_si512(M.Rgb[0]), R1 = _mm512_loadu_si512(M.Rgb[1]),
                R2 = _mm512_loadu_si512(M.Rgb[2]), A = _mm512_loadu_si512(M.A);
  int32_t x = 0;
  for (; x + 64 <= Width; x += 64) {
    const uint8_t* in = In + x * 4;
    const __m512i v0 = _mm512_loadu_si512(in), v1 = _mm512_loadu_si512(in + 64),
                  v2 = _mm512_loadu_si512(in + 128), v3 = _mm512_loadu_si512(in + 192);
    uint8_t* out = Out + x * 3;
    _mm512_storeu_si512(out, _mm512_permutex2var_epi8(v0, R0, v1));
    _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi8(v1, R1, v2));
    _mm512_storeu_si512(out + 128, _mm512_permutex2var_epi8(v2, R2, v3));
    if (Alpha) {
      const __m512i lo = _mm512_permutex2var_epi8(v0, A, v1), hi = _mm512_permutex2var_epi8(v2, A, v3);
      _mm512_storeu_si512(Alpha + x, _mm512_mask_blend_epi64(0xF0, lo, hi));
    }
  }
  return x;
}

// AVX-512 byte permutes (VBMI), with the registers enabled by the system.
bool HasBytePermute() {
  static const bool Has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  }();
  return Has;
}

// SSSE3: bit 9 of leaf 1's ECX.
bool HasByteShuffle() {
  static const bool Has = [] {
    const platform::TCpuidSnapshot& s = platform::CpuidSnapshot();
    return s.HasCpuid && (s.Leaf1Ecx & (1u << 9)) != 0;
  }();
  return Has;
}

// The widest steps the processor has, sixty-four then sixteen pixels; returns the pixels done.
int32_t SplitFourByteRowSteps(const TWideSplitMasks& Wide, const TSplitMasks& M, const uint8_t* In, uint8_t* Out,
                              uint8_t* Alpha, int32_t Width) {
  const int32_t x = HasBytePermute() ? SplitFourByteRowPermuted(Wide, In, Out, Alpha, Width) : 0;
  if (!HasByteShuffle()) return x;
  return x + SplitFourByteRowShuffled(M, In + x * 4, Out + x * 3, Alpha ? Alpha + x : nullptr, Width - x);
}

}  // namespace

void IESplitRGBARow(const uint8_t* RGBA, uint8_t* BGR, uint8_t* Alpha, int32_t Width) {
  int32_t x = SplitFourByteRowSteps(WideSwapOrder, SwapOrder, RGBA, BGR, Alpha, Width);
  for (; x < Width; ++x) {
    BGR[x * 3] = RGBA[x * 4 + 2];
    BGR[x * 3 + 1] = RGBA[x * 4 + 1];
    BGR[x * 3 + 2] = RGBA[x * 4];
    if (Alpha) Alpha[x] = RGBA[x * 4 + 3];
  }
}

// With byte permutes or shuffles where the processor has them; else sixteen pixels a step in
// SSE2: a 24-bit group of four pixels is stored as 16 bytes, so the step runs while two
// pixels remain after it (their bytes take the overlap) and loads of 24-bit groups likewise
// stay inside the row; the last pixels go one at a time.
void IESplitBGRARow(const uint8_t* BGRA, uint8_t* BGR, uint8_t* Alpha, int32_t Width) {
  if (HasByteShuffle()) {
    const int32_t x = SplitFourByteRowSteps(WideKeepOrder, KeepOrder, BGRA, BGR, Alpha, Width);
    BGRA += x * 4, BGR += x * 3, Width -= x;
    if (Alpha) Alpha += x;
  }
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF), evenPixel = _mm_set1_epi64x(0x00FFFFFF),
                oddPixel = _mm_set1_epi64x(int64_t(0x00FFFFFF) << 32);
  int32_t x = 0;
  for (; x + 18 <= Width; x += 16) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(BGRA + (x + 4 * k) * 4));
      // Two pixels per 64-bit half as six bytes, then the upper half's six bytes moved down.
      const __m128i c = _mm_and_si128(v[k], rgb);
      const __m128i pairs = _mm_or_si128(_mm_and_si128(c, evenPixel), _mm_srli_epi64(_mm_and_si128(c, oddPixel), 8));
      const __m128i packed = _mm_or_si128(_mm_move_epi64(pairs), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(BGR + (x + 4 * k) * 3), packed);
    }
    if (Alpha) {
      const __m128i lo = _mm_packs_epi32(_mm_srli_epi32(v[0], 24), _mm_srli_epi32(v[1], 24));
      const __m128i hi = _mm_packs_epi32(_mm_srli_epi32(v[2], 24), _mm_srli_epi32(v[3], 24));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Alpha + x), _mm_packus_epi16(lo, hi));
    }
  }
  for (; x < Width; ++x) {
    BGR[x * 3] = BGRA[x * 4];
    BGR[x * 3 + 1] = BGRA[x * 4 + 1];
    BGR[x * 3 + 2] = BGRA[x * 4 + 2];
    if (Alpha) Alpha[x] = BGRA[x * 4 + 3];
  }
}

void IEJoinBGRARow(const uint8_t* BGR, const uint8_t* Alpha, uint8_t* BGRA, int32_t Width) {
  const __m128i evenPixel = _mm_set1_epi64x(0x00FFFFFF), oddPixel = _mm_set1_epi64x(int64_t(0x00FFFFFF) << 32),
                zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int32_t(0xFF000000u));
  int32_t x = 0;
  for (; x + 18 <= Width; x += 16) {
    const __m128i a = Alpha ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(Alpha + x)) : zero;
    const __m128i a16[2] = {_mm_unpacklo_epi8(zero, a), _mm_unpackhi_epi8(zero, a)};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(BGR + (x + 4 * k) * 3));
      // Bytes 0-5 and 6-11 into the two 64-bit halves, then each half's second pixel moved up.
      const __m128i halves = _mm_unpacklo_epi64(v, _mm_srli_si128(v, 6));
      const __m128i c = _mm_or_si128(_mm_and_si128(halves, evenPixel), _mm_and_si128(_mm_slli_epi64(halves, 8), oddPixel));
      const __m128i alpha = Alpha ? (k % 2 ? _mm_unpackhi_epi16(zero, a16[k / 2]) : _mm_unpacklo_epi16(zero, a16[k / 2]))
                                  : opaque;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(BGRA + (x + 4 * k) * 4), _mm_or_si128(c, alpha));
    }
  }
  for (; x < Width; ++x) {
    BGRA[x * 4] = BGR[x * 3];
    BGRA[x * 4 + 1] = BGR[x * 3 + 1];
    BGRA[x * 4 + 2] = BGR[x * 3 + 2];
    BGRA[x * 4 + 3] = Alpha ? Alpha[x] : 255;
  }
}

void IEFoldOrAnd(const uint8_t* Row, int32_t Count, uint8_t& Or, uint8_t& And) {
  __m128i o = _mm_setzero_si128(), a = _mm_set1_epi8(-1);
  int32_t i = 0;
  for (; i + 16 <= Count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + i));
    o = _mm_or_si128(o, v), a = _mm_and_si128(a, v);
  }
  alignas(16) uint8_t ob[16], ab[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(ob), o);
  _mm_store_si128(reinterpret_cast<__m128i*>(ab), a);
  for (int k = 0; k < 16; ++k) Or |= ob[k], And &= ab[k];
  for (; i < Count; ++i) Or |= Row[i], And &= Row[i];
}

}  // namespace imaging
