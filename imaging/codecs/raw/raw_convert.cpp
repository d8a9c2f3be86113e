// Conversion of sensor colours to red, green and blue, with the luminance channel and its
// histogram.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/codecs/raw/raw_bands.h"
#include "imaging/codecs/raw/raw_develop.h"

namespace imaging {

namespace {

enum class TConversion { Gray, Matrix, Complementary, Plain };

TConversion ConversionOf(const TIERAWState& S) {
  if (S.Colors == 1) return TConversion::Gray;
  if (S.UseCoeff) return TConversion::Matrix;
  if (S.IsCMY) return TConversion::Complementary;
  return TConversion::Plain;
}

inline uint16_t ClampToWhite(float v, float Limit) {
  if (v >= Limit) return uint16_t(Limit);
  return v > 0 ? uint16_t(v) : 0;
}

template <TConversion Kind>
void ConvertRow(const TIERAWState& S, uint16_t* Pix, int32_t Count, float Limit, bool AverageGreens,
                uint32_t* Histogram) {
  const int32_t colors = std::clamp(S.Colors, 1, 4);
  for (int32_t i = 0; i < Count; ++i, Pix += 4) {
    if (AverageGreens) Pix[1] = uint16_t((Pix[1] + Pix[3]) / 2);
    float rgb[3];
    if constexpr (Kind == TConversion::Gray) {
      rgb[0] = rgb[1] = rgb[2] = Pix[0];
    } else if constexpr (Kind == TConversion::Matrix) {
      for (int32_t k = 0; k < 3; ++k) {
        float v = 0;
        for (int32_t c = 0; c < colors; ++c) v += S.Coeff[k][c] * float(Pix[c]);
        rgb[k] = v;
      }
    } else if constexpr (Kind == TConversion::Complementary) {
      const float c0 = Pix[0], c1 = Pix[1], c2 = Pix[2];
      rgb[0] = c0 + c1 - c2;
      rgb[1] = c1 + c2 - c0;
      rgb[2] = c2 + c0 - c1;
    } else {
      rgb[0] = Pix[0];
      rgb[1] = Pix[1];
      rgb[2] = Pix[2];
    }
    uint64_t square = 0;
    for (int32_t k = 0; k < 3; ++k) {
      Pix[k] = ClampToWhite(rgb[k], Limit);
      square += uint64_t(Pix[k]) * Pix[k];
    }
    // At most sqrt(3) x 65535 / 2, inside both the channel and the histogram.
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
  const int32_t bands = RAWBandCount(S.Bands, row1 - row0, int64_t(row1 - row0) * cols);
  constexpr size_t Bins = sizeof(S.Histogram) / sizeof(S.Histogram[0]);
  std::vector<uint32_t> histograms(size_t(bands) * Bins);
  const TConversion kind = ConversionOf(S);
  RAWRunBands(bands, row0, row1, [&](int32_t Band, int32_t Row0, int32_t Row1) {
    uint32_t* histogram = &histograms[size_t(Band) * Bins];
    for (int32_t row = Row0; row < Row1; ++row) {
      uint16_t* pix = &S.Image[0][0] + (int64_t(row) * S.Width + col0) * 4;
      switch (kind) {
        case TConversion::Gray: ConvertRow<TConversion::Gray>(S, pix, cols, limit, averageGreens, histogram); break;
        case TConversion::Matrix:
          ConvertRow<TConversion::Matrix>(S, pix, cols, limit, averageGreens, histogram);
          break;
        case TConversion::Complementary:
          ConvertRow<TConversion::Complementary>(S, pix, cols, limit, averageGreens, histogram);
          break;
        case TConversion::Plain: ConvertRow<TConversion::Plain>(S, pix, cols, limit, averageGreens, histogram); break;
      }
    }
  });
  for (int32_t b = 0; b < bands; ++b)
    for (size_t i = 0; i < Bins; ++i) S.Histogram[i] += histograms[size_t(b) * Bins + i];
}

}  // namespace imaging
