// Lane variants of the blend routines ("MMX" and "extended MMX"): one pixel spread
// over four 16-bit lanes of an SSE2 register. They never use the MMX registers,
// which would alias the x87 stack.
#include <emmintrin.h>

#include <algorithm>

#include "toolkit/blend.h"
#include "toolkit/blend_tables.h"
#include "toolkit/blend_variants.h"
#include "toolkit/low_level.h"

namespace toolkit {

namespace {

// Blue, green, red and alpha land in lanes 0 to 3, zero-extended; the upper four lanes stay 0.
inline __m128i Unpack(TColor32 C) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(C)), _mm_setzero_si128());
}

// The pack reads lanes as signed and clamps to 0..255, so a lane above 32767 would come out as 0.
// Callers shift or subtract down to byte range first.
inline TColor32 Pack(__m128i V) { return static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(V, V))); }

inline __m128i Weight(uint32_t W) { return _mm_set1_epi16(static_cast<int16_t>(W)); }

// Q(x, y, w) = (x * w + y * (256 - w) + 128) shr 8, computed as (x - y) * w + y * 256
// + 128 with 16-bit wrap-around; the exact value stays below 65536.
inline __m128i QLanes(__m128i X, __m128i Y, __m128i W) {
  // A negative difference wraps, but the later additions bring it back. For x = 100, y = 200, w =
  // 64: -6400 + 51200 + 128 = 44928, and shr 8 gives 175.
  __m128i t = _mm_mullo_epi16(_mm_sub_epi16(X, Y), W);
  t = _mm_add_epi16(t, _mm_slli_epi16(Y, 8));
  t = _mm_add_epi16(t, _mm_set1_epi16(128));
  // The shift must be logical, because sums above 32767 would look negative to an arithmetic one.
  return _mm_srli_epi16(t, 8);
}

inline TColor32 Q(TColor32 X, TColor32 Y, uint32_t W) { return Pack(QLanes(Unpack(X), Unpack(Y), Weight(W))); }

}  // namespace

void EndMMXMMX() { _mm_empty(); }

// Weight 0 needs no early exit: Y * 256 + 128 shifts back to exactly Y.
TColor32 MixValueMMX(TColor32 X, TColor32 Y, uint32_t W) { return Q(X, Y, W); }

void MixIntoMMX(TColor32 X, TColor32& Y, uint32_t W) {
  if (W == 0) return;
  // Weight 255 is a plain store because Q divides by 256: 255 mixed over 0 would give 254.
  Y = W == 255 ? X : Q(X, Y, W);
}

void MixRowMMX(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t W) {
  if (W == 0) return;
  if (W == 255) {
    MoveWords32(Src, Dst, Count);
    return;
  }
  const __m128i w = Weight(W);
  for (int32_t i = 0; i < Count; ++i) Dst[i] = Pack(QLanes(Unpack(Src[i]), Unpack(Dst[i]), w));
}

// Alpha is blended like a colour here: F alpha 128 over B alpha 255 gives (16384 + 32640 + 128)
// shr 8 = 192, where the plain variant keeps 255.
TColor32 BlendValueMMX(TColor32 F, TColor32 B) { return Q(F, B, AlphaOf(F)); }

void BlendIntoMMX(TColor32 F, TColor32& B) {
  const uint32_t fa = AlphaOf(F);
  if (fa == 0) return;
  B = fa == 255 ? F : Q(F, B, fa);
}

void BlendRowMMX(const TColor32* Src, TColor32* Dst, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) {
    const TColor32 f = Src[i];
    const uint32_t fa = AlphaOf(f);
    if (fa == 0) continue;
    Dst[i] = fa == 255 ? f : Q(f, Dst[i], fa);
  }
}

TColor32 BlendValueScaledMMX(TColor32 F, TColor32 B, uint32_t M) {
  // Without the clamp the scaled alpha could pass 255 and break the 16-bit bound of QLanes.
  M = std::min(M, 255u);  // opaque above
  // M + 1 makes M = 255 leave the alpha unchanged. M = 127 with alpha 200 gives 25600 shr 8 = 100.
  const uint32_t a = ((M + 1) * AlphaOf(F)) >> 8;
  if (a == 0) return B;
  return Q(F, B, a);
}

void BlendIntoScaledMMX(TColor32 F, TColor32& B, uint32_t M) {
  M = std::min(M, 255u);
  const uint32_t fa = AlphaOf(F);
  if (fa == 0) return;
  const uint32_t a = ((M + 1) * fa) >> 8;
  // A small product can vanish even when both factors are nonzero: alpha 1 with M = 127 gives 128
  // shr 8 = 0, and B stays untouched.
  if (a == 0) return;
  B = Q(F, B, a);
}

void BlendRowScaledMMX(const TColor32* Src, TColor32* Dst, int32_t Count, uint32_t M) {
  M = std::min(M, 255u);
  for (int32_t i = 0; i < Count; ++i) {
    const TColor32 f = Src[i];
    const uint32_t fa = AlphaOf(f);
    if (fa == 0) continue;
    // Here the pixel's alpha, not M, is incremented.
    const uint32_t a = ((fa + 1) * M) >> 8;
    // The rounding can differ by one from the single-pixel forms: alpha 200 with M = 127 gives 201
    // * 127 shr 8 = 99, not 100.
    if (a == 0) continue;
    Dst[i] = Q(f, Dst[i], a);
  }
}

TColor32 ChannelAddMMX(TColor32 C1, TColor32 C2) {
  return static_cast<TColor32>(_mm_cvtsi128_si32(
      _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int32_t>(C1)), _mm_cvtsi32_si128(static_cast<int32_t>(C2)))));
}

TColor32 ChannelSubMMX(TColor32 C1, TColor32 C2) {
  return static_cast<TColor32>(_mm_cvtsi128_si32(
      _mm_subs_epu8(_mm_cvtsi32_si128(static_cast<int32_t>(C1)), _mm_cvtsi32_si128(static_cast<int32_t>(C2)))));
}

// The largest product, 65025, fits an unsigned lane; 255 by 255 yields 254.
TColor32 ChannelModulateMMX(TColor32 C1, TColor32 C2) {
  return Pack(_mm_srli_epi16(_mm_mullo_epi16(Unpack(C1), Unpack(C2)), 8));
}

TColor32 ChannelDifferenceMMX(TColor32 C1, TColor32 C2) {
  const __m128i a = _mm_cvtsi32_si128(static_cast<int32_t>(C1));
  const __m128i b = _mm_cvtsi32_si128(static_cast<int32_t>(C2));
  // In each byte at least one of the two saturating differences is 0, so the OR is the absolute
  // difference: 50 and 80 give 0 | 30.
  return static_cast<TColor32>(_mm_cvtsi128_si32(_mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a))));
}

TColor32 ChannelExclusionMMX(TColor32 C1, TColor32 C2) {
  const __m128i a = Unpack(C1), b = Unpack(C2);
  // Shifting by 7 instead of 8 doubles the product term: 255 and 255 give 510 - 508 = 2. The
  // result stays within 0..255, so Pack never clamps it.
  const __m128i p = _mm_srli_epi16(_mm_mullo_epi16(a, b), 7);
  return Pack(_mm_sub_epi16(_mm_add_epi16(a, b), p));
}

TColor32 ChannelScaleMMX(TColor32 C, int32_t W) {
  // W selects a table entry of four 16-bit factors directly, so it must be a valid index.
  const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&AlphaWordTable[W]));
  return Pack(_mm_srli_epi16(_mm_mullo_epi16(Unpack(C), w), 8));
}

TColor32 ChannelMaxExtMMX(TColor32 C1, TColor32 C2) {
  return static_cast<TColor32>(_mm_cvtsi128_si32(
      _mm_max_epu8(_mm_cvtsi32_si128(static_cast<int32_t>(C1)), _mm_cvtsi32_si128(static_cast<int32_t>(C2)))));
}

TColor32 ChannelMinExtMMX(TColor32 C1, TColor32 C2) {
  return static_cast<TColor32>(_mm_cvtsi128_si32(
      _mm_min_epu8(_mm_cvtsi32_si128(static_cast<int32_t>(C1)), _mm_cvtsi32_si128(static_cast<int32_t>(C2)))));
}

}  // namespace toolkit
