// The inner routines of the transfers: the box average of a block and the lane form
// of the bilinear mix. The lane variants work on 16-bit lanes of SSE2 registers.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "toolkit/interpolate_quad.h"
#include "toolkit/transfers.h"

namespace toolkit {

TAverageBlockProc AverageBlock = nullptr;

namespace {

inline TColor32 ScaleSums(uint64_t B, uint64_t G, uint64_t R, uint64_t A, int32_t W, int32_t H) {
  const uint64_t n = static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
  if (n <= (1u << 24)) {
    // Exact: a sum never exceeds 255 * W * H, so sum * k stays below 2^32.
    const uint64_t k = (1u << 24) / n;
    return static_cast<TColor32>((((A * k) >> 24) << 24) | (((R * k) >> 24) << 16) | (((G * k) >> 24) << 8) |
                                 ((B * k) >> 24));
  }
  // Beyond 2^24 pixels the reciprocal is 0 and the sums pass 2^32: the plain average.
  return static_cast<TColor32>(((A / n) << 24) | ((R / n) << 16) | ((G / n) << 8) | (B / n));
}

inline const TColor32* RowAt(const TColor32* Src, int32_t Y, intptr_t Pitch) {
  return reinterpret_cast<const TColor32*>(reinterpret_cast<const uint8_t*>(Src) + static_cast<intptr_t>(Y) * Pitch);
}

template <bool Prefetch>
TColor32 AverageBlockLanes(int32_t W, int32_t H, const TColor32* Src, intptr_t Pitch) {
  // 16-bit lanes hold a row's sums only up to 257 pixels of 255.
  if (W > AverageBlockLaneLimit || W <= 0 || H <= 0) return AverageBlockPortable(W, H, Src, Pitch);
  const __m128i zero = _mm_setzero_si128();
  uint64_t b = 0, g = 0, r = 0, a = 0;
  for (int32_t y = 0; y < H; ++y) {
    const TColor32* row = RowAt(Src, y, Pitch);
    __m128i lanes = zero;  // blue, green, red, alpha sums of this row
    for (int32_t x = 0; x < W; ++x) {
      if constexpr (Prefetch) _mm_prefetch(reinterpret_cast<const char*>(row + x) + 512, _MM_HINT_NTA);
      const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(row[x])), zero);
      lanes = _mm_add_epi16(lanes, px);
    }
    const uint64_t sums = static_cast<uint64_t>(_mm_cvtsi128_si64(lanes));
    b += sums & 0xFFFF;
    g += (sums >> 16) & 0xFFFF;
    r += (sums >> 32) & 0xFFFF;
    a += (sums >> 48) & 0xFFFF;
  }
  return ScaleSums(b, g, r, a, W, H);
}

}  // namespace

TColor32 AverageBlockPortable(int32_t W, int32_t H, const TColor32* Src, intptr_t Pitch) {
  if (W <= 0 || H <= 0) return 0;
  uint64_t b = 0, g = 0, r = 0, a = 0;
  for (int32_t y = 0; y < H; ++y) {
    const TColor32* row = RowAt(Src, y, Pitch);
    for (int32_t x = 0; x < W; ++x) {
      const TColor32 c = row[x];
      b += c & 0xFF;
      g += (c >> 8) & 0xFF;
      r += (c >> 16) & 0xFF;
      a += c >> 24;
    }
  }
  return ScaleSums(b, g, r, a, W, H);
}

TColor32 AverageBlockMMX(int32_t W, int32_t H, const TColor32* Src, intptr_t Pitch) {
  return AverageBlockLanes<false>(W, H, Src, Pitch);
}

TColor32 AverageBlockPrefetch(int32_t W, int32_t H, const TColor32* Src, intptr_t Pitch) {
  return AverageBlockLanes<true>(W, H, Src, Pitch);
}

TColor32 InterpolateQuadMMX(uint32_t WX, uint32_t WY, const TColor32* Upper, const TColor32* Lower) {
  const __m128i zero = _mm_setzero_si128();
  // Lanes 0..3: the left pixel's channels; lanes 4..7: the right pixel's.
  const __m128i up = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Upper)), zero);
  const __m128i lo = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Lower)), zero);
  const __m128i wx = _mm_set1_epi16(static_cast<int16_t>(WX));
  const __m128i wy = _mm_set1_epi16(static_cast<int16_t>(WY));
  // ((first - second) * w + second * 256) >> 8, wrapping in 16 bits as the lanes do.
  auto mix = [](__m128i first, __m128i second, __m128i w) {
    const __m128i diff = _mm_sub_epi16(first, second);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(diff, w), _mm_slli_epi16(second, 8)), 8);
  };
  const __m128i top = mix(up, _mm_srli_si128(up, 8), wx);
  const __m128i bottom = mix(lo, _mm_srli_si128(lo, 8), wx);
  const __m128i result = mix(top, bottom, wy);
  return static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(result, zero)));
}

}  // namespace toolkit
