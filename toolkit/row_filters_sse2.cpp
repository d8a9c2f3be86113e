// Lane variants of the copying row filters: 64-bit loads and stores through SSE2
// registers (never the MMX ones, so there is no MMX state to empty afterwards).
#include <emmintrin.h>

#include "toolkit/row_filters.h"

namespace toolkit {

namespace {

// Each operation has two overloads, one for the vector blocks and one for the single words left
// over. They must compute the same function, or a run's tail would differ from its body.
struct OpAnd {
  static __m128i Do(__m128i A, __m128i M) { return _mm_and_si128(A, M); }
  static uint32_t Do(uint32_t A, uint32_t M) { return A & M; }
};
struct OpOr {
  static __m128i Do(__m128i A, __m128i M) { return _mm_or_si128(A, M); }
  static uint32_t Do(uint32_t A, uint32_t M) { return A | M; }
};
struct OpXor {
  static __m128i Do(__m128i A, __m128i M) { return _mm_xor_si128(A, M); }
  static uint32_t Do(uint32_t A, uint32_t M) { return A ^ M; }
};

// Handles whole blocks of 16 words with eight 64-bit moves each, then finishes word by word.
// NonTemporal is a compile-time choice, so the block loop carries no run-time test for it.
template <class Op, bool NonTemporal>
void CopyBlocks(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  if (Count <= 0) return;
  // The mask fills all four lanes, though only the low two reach memory.
  const __m128i m = _mm_set1_epi32(static_cast<int32_t>(Mask));
  int32_t i = 0;
  // For Count = 35 the limit is 32: two blocks, then three single words.
  for (const int32_t blocks = Count & ~15; i < blocks; i += 16) {
    __m128i v[8];
    // Each load takes two words, so k = 7 covers words i + 14 and i + 15. All eight loads finish
    // before the first store, and Src may therefore equal Dst.
    for (int k = 0; k < 8; ++k) v[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Src + i + 2 * k));
    for (int k = 0; k < 8; ++k) v[k] = Op::Do(v[k], m);
    for (int k = 0; k < 8; ++k) {
      if constexpr (NonTemporal)
        _mm_stream_si64(reinterpret_cast<long long*>(Dst + i + 2 * k), _mm_cvtsi128_si64(v[k]));
      else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Dst + i + 2 * k), v[k]);
    }
  }
  // Non-temporal stores are weakly ordered: fence them before the caller reads back.
  if constexpr (NonTemporal) _mm_sfence();
  // The tail uses ordinary stores in both versions.
  for (; i < Count; ++i) Dst[i] = Op::Do(Src[i], Mask);
}

}  // namespace

void AndRowToMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyBlocks<OpAnd, false>(Src, Dst, Count, Mask);
}
void OrRowToMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyBlocks<OpOr, false>(Src, Dst, Count, Mask);
}
void XorRowToMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyBlocks<OpXor, false>(Src, Dst, Count, Mask);
}
// Passing true selects the streaming stores and the closing fence.
void AndRowToExtMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyBlocks<OpAnd, true>(Src, Dst, Count, Mask);
}
void OrRowToExtMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyBlocks<OpOr, true>(Src, Dst, Count, Mask);
}
void XorRowToExtMMX(const uint32_t* Src, uint32_t* Dst, int32_t Count, uint32_t Mask) {
  CopyBlocks<OpXor, true>(Src, Dst, Count, Mask);
}

}  // namespace toolkit
