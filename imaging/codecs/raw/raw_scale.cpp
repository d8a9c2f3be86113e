// White balance and scaling: the first development stage.
#include <emmintrin.h>

#include <algorithm>
#include <vector>

#include "imaging/codecs/raw/raw_bands.h"
#include "imaging/codecs/raw/raw_develop.h"

namespace imaging {

namespace {

struct TColorSums {
  int64_t Sum[4] = {};
  int64_t Count[4] = {};
  void Add(const TColorSums& O) {
    for (int c = 0; c < 4; ++c) {
      Sum[c] += O.Sum[c];
      Count[c] += O.Count[c];
    }
  }
};

// Multipliers that bring every colour's average up to the largest one. A colour without
// samples (all zero or all saturated) or with a zero average keeps its multiplier: there is
// nothing to balance it by.
void BalanceAverages(TIERAWState& S, const TColorSums& T) {
  double average[4] = {};
  double largest = 0;
  for (int32_t c = 0; c < S.Colors && c < 4; ++c) {
    if (T.Count[c] > 0) average[c] = double(T.Sum[c]) / double(T.Count[c]);
    largest = std::max(largest, average[c]);
  }
  for (int32_t c = 0; c < S.Colors && c < 4; ++c)
    if (average[c] > 0) S.PreMul[c] = float(largest / average[c]);
}

TColorSums AutoSums(const TIERAWState& S) {
  if (!S.Image) return {};
  const int32_t bands = RAWBandCount(S.Bands, S.Height, int64_t(S.Height) * S.Width);
  std::vector<TColorSums> part(static_cast<size_t>(bands));
  const int32_t colors = std::clamp(S.Colors, 0, 4);
  RAWRunBands(bands, 0, S.Height, [&](int32_t Band, int32_t Row0, int32_t Row1) {
    TColorSums& t = part[size_t(Band)];
    const uint16_t* p = &S.Image[0][0] + int64_t(Row0) * S.Width * 4;
    const uint16_t* const end = &S.Image[0][0] + int64_t(Row1) * S.Width * 4;
    for (; p < end; p += 4)
      for (int32_t c = 0; c < colors; ++c) {
        int32_t v = p[c];
        if (v == 0) continue;
        v -= S.Black;
        if (v > S.RgbMax - 100) continue;
        t.Sum[c] += std::max(v, 0);
        ++t.Count[c];
      }
  });
  TColorSums total;
  for (const TColorSums& t : part) total.Add(t);
  return total;
}

// The four channels of a pixel at once: (v - Black) x multiplier, clamped to 0..Limit (an
// undefined product to 0) and truncated; a zero stays zero.
inline void ScalePixel(uint16_t* Pix, __m128i Black, __m128 Mul, __m128 Limit) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Pix)), zero);
  const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(v, Black)), Mul);
  __m128i q = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), Limit));
  q = _mm_andnot_si128(_mm_cmpeq_epi32(v, zero), q);
  // Values up to 65535 through the signed 16-bit pack: offset by 32768 and back.
  const __m128i offset = _mm_set1_epi32(32768);
  const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(q, offset), zero), _mm_set1_epi16(-32768));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(Pix), packed);
}

}  // namespace

void RAWChooseMultipliers(TIERAWState& S) {
  if (S.UseAutoWB || (S.UseCameraWB && S.CameraRed == -1)) {
    BalanceAverages(S, AutoSums(S));
  } else if (S.UseCameraWB) {
    TColorSums t;
    for (int32_t row = 0; row < 8; ++row)
      for (int32_t col = 0; col < 8; ++col) {
        const int32_t c = RAWFC(S, row, col);
        const int32_t v = int32_t(S.WhiteSamples[row][col]) - S.Black;
        if (v > 0) t.Sum[c] += v;
        ++t.Count[c];
      }
    double smallest = -1, largest = 0, average[4] = {};
    for (int32_t c = 0; c < S.Colors && c < 4; ++c) {
      average[c] = t.Count[c] > 0 ? double(t.Sum[c]) / double(t.Count[c]) : 0;
      smallest = c == 0 ? average[c] : std::min(smallest, average[c]);
      largest = std::max(largest, average[c]);
    }
    if (smallest > 0) {
      for (int32_t c = 0; c < S.Colors && c < 4; ++c) S.PreMul[c] = float(largest / average[c]);
    } else if (S.CameraRed != 0 && S.CameraBlue != 0) {
      S.PreMul[0] = S.CameraRed;
      S.PreMul[1] = 1;
      S.PreMul[2] = S.CameraBlue;
      S.PreMul[3] = 1;
    }
  }
  if (!S.UseCoeff) {
    S.PreMul[0] *= S.RedScale;
    S.PreMul[2] *= S.BlueScale;
  }
}

void RAWScaleColors(TIERAWState& S) {
  S.RgbMax -= S.Black;
  RAWChooseMultipliers(S);
  if (S.Shrink) S.Filters = 0;
  if (!S.Image) return;
  // Colours past Colors hold zeros, which stay zero: all four channels take the same path.
  const __m128 limit = _mm_set1_ps(float(std::clamp(S.RgbMax, 0, 0xFFFF)));
  const __m128 mul = _mm_setr_ps(S.PreMul[0], S.PreMul[1], S.PreMul[2], S.PreMul[3]);
  const __m128i black = _mm_set1_epi32(S.Black);
  const int32_t bands = RAWBandCount(S.Bands, S.Height, int64_t(S.Height) * S.Width);
  RAWRunBands(bands, 0, S.Height, [&](int32_t, int32_t Row0, int32_t Row1) {
    uint16_t* p = &S.Image[0][0] + int64_t(Row0) * S.Width * 4;
    uint16_t* const end = &S.Image[0][0] + int64_t(Row1) * S.Width * 4;
    for (; p < end; p += 4) ScalePixel(p, black, mul, limit);
  });
}

}  // namespace imaging
