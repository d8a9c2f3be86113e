// Conversion of sensor colours to red, green and blue, with the luminance channel and its
// histogram.
//
// Every conversion is written as a 3 x 4 matrix applied in colour order: gray copies colour
// 0, the complementary sensor adds and subtracts, a sensor without a matrix keeps its
// colours. Sums of whole numbers below 2^24 are exact in single precision, so these give the
// values of their own formulas to the bit; the colour matrix is summed in the same order as
// written. One branch-free path then serves them all.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/codecs/raw/raw_bands.h"
#include "imaging/codecs/raw/raw_develop.h"

namespace imaging {

namespace {

using TMatrix = float[3][4];

void MatrixOf(const TIERAWState& S, TMatrix& M) {
  std::memset(M, 0, sizeof(TMatrix));
  if (S.Colors == 1) {
    M[0][0] = M[1][0] = M[2][0] = 1;
  } else if (S.UseCoeff) {
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t c = 0; c < S.Colors && c < 4; ++c) M[k][c] = S.Coeff[k][c];
  } else if (S.IsCMY) {
    const float cmy[3][4] = {{1, 1, -1, 0}, {-1, 1, 1, 0}, {1, -1, 1, 0}};
    std::memcpy(M, cmy, sizeof(TMatrix));
  } else {
    M[0][0] = M[1][1] = M[2][2] = 1;
  }
}

void ConvertRow(const TMatrix& M, uint16_t* Pix, int32_t Count, float Limit, bool AverageGreens, uint32_t* Histogram) {
  const __m128 col0 = _mm_setr_ps(M[0][0], M[1][0], M[2][0], 0), col1 = _mm_setr_ps(M[0][1], M[1][1], M[2][1], 0),
               col2 = _mm_setr_ps(M[0][2], M[1][2], M[2][2], 0), col3 = _mm_setr_ps(M[0][3], M[1][3], M[2][3], 0);
  const __m128 zero = _mm_setzero_ps(), limit = _mm_set1_ps(Limit);
  for (int32_t i = 0; i < Count; ++i, Pix += 4) {
    if (AverageGreens) Pix[1] = uint16_t((Pix[1] + Pix[3]) / 2);
    const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Pix));
    const __m128 c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(raw, _mm_setzero_si128()));
    __m128 rgb = _mm_add_ps(zero, _mm_mul_ps(col0, _mm_shuffle_ps(c, c, 0x00)));
    rgb = _mm_add_ps(rgb, _mm_mul_ps(col1, _mm_shuffle_ps(c, c, 0x55)));
    rgb = _mm_add_ps(rgb, _mm_mul_ps(col2, _mm_shuffle_ps(c, c, 0xAA)));
    rgb = _mm_add_ps(rgb, _mm_mul_ps(col3, _mm_shuffle_ps(c, c, 0xFF)));
    // Clamped to 0..Limit (an undefined value to 0), then truncated.
    const __m128i q = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(rgb, zero), limit));
    const uint32_t r = uint32_t(_mm_cvtsi128_si32(q)), g = uint32_t(_mm_extract_epi16(q, 2)),
                   b = uint32_t(_mm_extract_epi16(q, 4));
    Pix[0] = uint16_t(r);
    Pix[1] = uint16_t(g);
    Pix[2] = uint16_t(b);
    // At most sqrt(3) x 65535 / 2, inside both the channel and the histogram.
    const uint64_t square = uint64_t(r) * r + uint64_t(g) * g + uint64_t(b) * b;
    const uint32_t luminance = uint32_t(std::sqrt(double(square)) / 2);
    Pix[3] = uint16_t(luminance);
    ++Histogram[luminance >> 3];
  }
}

}  // namespace

void RAWConvertToRGB(TIERAWState& S) {
  std::memset(S.Histogram, 0, sizeof(S.Histogram));
  const int32_t row0 = S.Trim, row1 = S.Height - S.Trim, col0 = S.Trim, cols = S.Width - 2 * S.Trim;
  if (!S.Image || row1 <= row0 || cols <= 0) return;
  const float limit = float(std::clamp(S.RgbMax, 0, 0xFFFF));
  const bool averageGreens = S.Colors == 4 && !S.UseCoeff;
  TMatrix matrix;
  MatrixOf(S, matrix);
  const int32_t bands = RAWBandCount(S.Bands, row1 - row0, int64_t(row1 - row0) * cols);
  constexpr size_t Bins = sizeof(S.Histogram) / sizeof(S.Histogram[0]);
  std::vector<uint32_t> histograms(size_t(bands) * Bins);
  RAWRunBands(bands, row0, row1, [&](int32_t Band, int32_t Row0, int32_t Row1) {
    uint32_t* histogram = &histograms[size_t(Band) * Bins];
    for (int32_t row = Row0; row < Row1; ++row)
      ConvertRow(matrix, &S.Image[0][0] + (int64_t(row) * S.Width + col0) * 4, cols, limit, averageGreens, histogram);
  });
  for (int32_t b = 0; b < bands; ++b)
    for (size_t i = 0; i < Bins; ++i) S.Histogram[i] += histograms[size_t(b) * Bins + i];
}

}  // namespace imaging
