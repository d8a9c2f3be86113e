// The camera RAW development written plainly, stage by stage as its description reads, on
// one thread: every neighbour adds into a per-colour sum, every missing colour is a division,
// every output row is built red, green, blue and then swapped. The benchmark holds the
// development against it for time and for the bytes it produces.
#pragma once

#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/codecs/raw/raw_state.h"
#include "imaging/core/ie_bitmap.h"

namespace plain_raw {

using imaging::TIERAWState;

// Turns camera samples into a 24-bit bitmap in four steps that change one TIERAWState in place:
// Scale, Interpolate, Convert, Output. The order matters, since Interpolate sets the Trim the
// later steps use and Convert fills the histogram Output reads. Scale must run once per image,
// because it lowers RgbMax by Black each time.
inline void Scale(TIERAWState& S) {
  S.RgbMax -= S.Black;
  for (int64_t i = 0; i < int64_t(S.Height) * S.Width; ++i)
    for (int32_t c = 0; c < S.Colors; ++c) {
      const int32_t v = S.Image[i][c];
      if (!v) continue;
      const float x = (v - S.Black) * S.PreMul[c];
      // Clamps to the lowered RgbMax. With Black 100, RgbMax 4095 and a factor of 1.5, sample 1100
      // becomes 1500 and 3000 becomes 3995, not 4350.
      S.Image[i][c] = uint16_t(x <= 0 ? 0 : x >= float(S.RgbMax) ? S.RgbMax : int32_t(x));
    }
}

inline void Interpolate(TIERAWState& S) {
  struct TCode {
    int32_t Offset, Shift, Color;
  };
  TCode codes[16][8];
  int32_t missing[16][4], totals[16][4], counts[16] = {};
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 2; ++c) {
      // One table entry per position in a pattern that repeats every 8 rows and 2 columns.
      const int32_t t = r * 2 + c;
      int32_t total[4] = {}, n = 0;
      for (int32_t y = -1; y <= 1; ++y)
        for (int32_t x = -1; x <= 1; ++x) {
          if (y == 0 && x == 0) continue;
          // Side neighbours count double and diagonal ones once. RAWFC is also asked for row and
          // column -1 here.
          const int32_t color = imaging::RAWFC(S, r + y, c + x), shift = (y == 0 || x == 0) ? 1 : 0;
          codes[t][n++] = {y * S.Width + x, shift, color};
          total[color] += 1 << shift;
        }
      for (int32_t k = 0; k < S.Colors; ++k)
        if (k != imaging::RAWFC(S, r, c)) {
          missing[t][counts[t]] = k;
          // This total is a divisor later, so every missing colour has to occur among the eight
          // neighbours.
          totals[t][counts[t]++] = total[k];
        }
    }
  S.Trim = 1;
  for (int32_t row = 1; row < S.Height - 1; ++row)
    for (int32_t col = 1; col < S.Width - 1; ++col) {
      uint16_t* pix = S.Image[int64_t(row) * S.Width + col];
      const int32_t t = (row & 7) * 2 + (col & 1);
      int32_t sum[4] = {};
      // Each neighbour gives only its own colour, which is never overwritten, so filling in place
      // is sound. Side neighbours 10, 20, 30, 40 of one colour sum to 200, and 200 / 8 = 25.
      for (const TCode& k : codes[t]) sum[k.Color] += pix[k.Offset * 4 + k.Color] << k.Shift;
      for (int32_t m = 0; m < counts[t]; ++m) pix[missing[t][m]] = uint16_t(sum[missing[t][m]] / totals[t][m]);
    }
}

inline void Convert(TIERAWState& S) {
  std::memset(S.Histogram, 0, sizeof(S.Histogram));
  for (int32_t row = S.Trim; row < S.Height - S.Trim; ++row)
    for (int32_t col = S.Trim; col < S.Width - S.Trim; ++col) {
      uint16_t* pix = S.Image[int64_t(row) * S.Width + col];
      float rgb[3] = {float(pix[0]), float(pix[1]), float(pix[2])};
      if (S.UseCoeff)
        for (int32_t k = 0; k < 3; ++k) {
          rgb[k] = 0;
          for (int32_t c = 0; c < S.Colors; ++c) rgb[k] += S.Coeff[k][c] * pix[c];
        }
      double bright = 0;
      for (int32_t k = 0; k < 3; ++k) {
        const float v = rgb[k] < 0 ? 0 : rgb[k] > float(S.RgbMax) ? float(S.RgbMax) : rgb[k];
        pix[k] = uint16_t(v);
        bright += double(pix[k]) * pix[k];
      }
      // Half the colour's length is stored, since the full length of three 65535s, about 113510,
      // would overflow 16 bits. For 3000, 4000, 0 it is 2500, counted in bin 312.
      pix[3] = uint16_t(std::sqrt(bright) / 2);
      ++S.Histogram[pix[3] >> 3];
    }
}

inline void Output(TIERAWState& S, imaging::TIEBitmap& Bitmap) {
  const int64_t perc = int64_t(double(S.Width) * S.Height * 0.01);
  int64_t total = 0;
  int32_t bin = 8191;
  for (; bin > 0; --bin)
    if ((total += S.Histogram[bin]) > perc) break;
  // Bins hold half lengths divided by 8, so 16 restores the full scale: bin 312 gives 4992. The 1
  // avoids dividing by zero.
  const int32_t white = bin > 0 ? bin * 16 : 1;
  std::vector<double> lut(65536, 0.0);
  for (int32_t i = 1; i < 65536; ++i)
    lut[size_t(i)] = std::pow(2.0 * i / white, double(S.Gamma) - 1) * (double(S.Bright) * 442 / white);
  const int32_t w = S.Width - 2 * S.Trim, h = S.Height - 2 * S.Trim;
  if (!Bitmap.Allocate(w, h, imaging::ie24RGB)) std::abort();
  std::vector<uint8_t> line(size_t(w) * 3);
  for (int32_t row = 0; row < h; ++row) {
    for (int32_t col = 0; col < w; ++col) {
      const uint16_t* pix = S.Image[int64_t(row + S.Trim) * S.Width + col + S.Trim];
      for (int32_t c = 0; c < 3; ++c) {
        const double v = pix[c] * lut[pix[3]];
        line[size_t(col) * 3 + size_t(c)] = uint8_t(v >= 255 ? 255 : int32_t(v));
      }
    }
    auto* out = static_cast<uint8_t*>(Bitmap.ScanLine(row));
    for (int32_t col = 0; col < w; ++col) {
      out[col * 3] = line[size_t(col) * 3 + 2];
      out[col * 3 + 1] = line[size_t(col) * 3 + 1];
      out[col * 3 + 2] = line[size_t(col) * 3];
    }
  }
}

}  // namespace plain_raw
