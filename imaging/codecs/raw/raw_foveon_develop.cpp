// Development of the three-layer sensor: non-linear sharpening and colour correction, a red
// unsharp step, clamping to the neighbourhood, hue smoothing that keeps the total, a colour
// transform and a large-scale chroma smoothing. It replaces the white-balance stage.
#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/codecs/raw/raw_loaders.h"

namespace imaging {

namespace {

// Each curve: its count n, then n values.
constexpr int16_t Curve1[] = {72, 0, 1, 2, 2, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 11, 12, 13, 13, 14, 14, 15, 16, 16, 17, 17, 18, 18, 18, 19, 19, 20, 20, 20, 21, 21, 21, 22, 22, 22, 23, 23, 23, 23, 23, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 25, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26};
constexpr int16_t Curve2[] = {20, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7};
constexpr int16_t Curve4[] = {72, 0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 10, 10, 10, 10, 11, 11, 11, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14};
constexpr int16_t Curve5[] = {36, 0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 7, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12, 12};
constexpr int16_t Curve6[] = {110, 0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 9, 9, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20, 21, 21, 21, 21, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26, 26};

constexpr float Mul[3] = {1.0321f, 1.0f, 1.1124f};
constexpr int32_t Weight[3][3][3] = {
    {{4141, 37726, 11265}, {-30437, 16066, -41102}, {326, -413, 362}},
    {{1770, -1316, 3480}, {-2139, 213, -4998}, {-2381, 3496, -2008}},
    {{-3838, -24025, -12968}, {20144, -12195, 30272}, {-631, -2025, 822}}};
// Fixed point with 13 fraction bits. The rows sum to 5922, 5923 and 5922, so grey stays grey: 1000
// in all three channels gives 723 in each. The largest possible sum, 29911 x 65535 + 4096, still
// fits the 32-bit arithmetic in Transform; larger coefficients may not.
constexpr int32_t Trans[3][3] = {{7576, -2933, 1279}, {-11594, 29911, -12394}, {4000, -18850, 20772}};

// Signed shifts of this stage divide and round towards zero.
constexpr int64_t Shr(int64_t v, int32_t s) { return v / (int64_t(1) << s); }

// The table covers magnitudes 0 to n - 1 and is mirrored for negative x; beyond it the result
// stays one step past the last entry. With Curve2 (n = 20), 3 gives 2, -3 gives -2, and 20 or more
// gives 8.
int64_t ApplyCurve(const int16_t* C, int64_t x) {
  const int64_t n = C[0];
  if (x <= -n) return -C[n] - 1;
  if (x < 0) return -C[1 - x];
  if (x < n) return C[x + 1];
  return C[n] + 1;
}

// Zero-filled working memory. RAWOutOfMemory must not return, as no vector follows it.
template <typename T>
std::vector<T> Work(size_t Count) {
  try {
    return std::vector<T>(Count);
  } catch (const std::bad_alloc&) {
    RAWOutOfMemory("foveon_interpolate");
  }
}

struct TPixels {
  TIERAWState& S;
  uint16_t* operator()(int32_t Row, int32_t Col) const { return S.Image[int64_t(Row) * S.Width + Col]; }
};

void Sharpen(TIERAWState& S, const TPixels& P) {
  for (int32_t row = 0; row < S.Height; ++row) {
    int64_t prev[3];
    // The first column is its own predecessor, so its difference is 0. After that prev keeps the
    // values from before the overwrite, as the left pixel has already been changed in place.
    for (int32_t c = 0; c < 3; ++c) prev[c] = P(row, 0)[c];
    for (int32_t col = 0; col < S.Width; ++col) {
      uint16_t* pix = P(row, col);
      int64_t x[3], w[3][3];
      for (int32_t c = 0; c < 3; ++c) {
        const int64_t d = pix[c] - prev[c];
        prev[c] = pix[c];
        // Adds about 0.8 of the step from the left pixel: 1100 after 1000 gives d = 100, a gain of
        // 79 and x = 1179.
        x[c] = pix[c] + Shr((d + Shr(d * d, 14)) * 13107, 14);
      }
      // All three x must be ready here. Row 0 of w gets the squares, row 2 the cubes, and row 1
      // the products x0x1, x0x2 and x1x2, with 14 bits shifted out after each multiplication.
      for (int32_t c = 0; c < 3; ++c) {
        w[0][c] = Shr(x[c] * x[c], 14);
        w[2][c] = Shr(x[c] * w[0][c], 14);
        w[1][2 - c] = Shr(x[(c + 1) % 3] * x[(c + 2) % 3], 14);
      }
      for (int32_t c = 0; c < 3; ++c) {
        int64_t s = 0;
        for (int32_t i = 0; i < 3; ++i)
          for (int32_t j = 0; j < 3; ++j) s += Weight[c][i][j] * w[i][j];
        const float v = float(x[c] + Shr(s, 14)) * Mul[c];
        pix[c] = uint16_t(std::clamp(v, 0.0f, 32000.0f));
      }
    }
  }
}

// Red against its Gaussian average, from a rolling window of five smoothed rows.
void SharpenRed(TIERAWState& S, const TPixels& P) {
  if (S.Height < 5 || S.Width < 5) return;
  std::vector<int32_t> window = Work<int32_t>(size_t(S.Width) * 5);
  const auto smooth = [&](int32_t row) {
    int32_t* out = &window[size_t(row % 5) * S.Width];
    for (int32_t x = 2; x < S.Width - 2; ++x)
      out[x] = (6 * P(row, x)[0] + 4 * (P(row, x - 1)[0] + P(row, x + 1)[0]) + P(row, x - 2)[0] +
                P(row, x + 2)[0] + 8) >> 4;
  };
  // Rows 0 to 3 prime the window; the loop then adds row + 2 over the slot of row - 3. That row
  // has not been rewritten yet, so the averages are of unsharpened red.
  for (int32_t r = 0; r < 4; ++r) smooth(r);
  for (int32_t row = 2; row < S.Height - 2; ++row) {
    smooth(row + 2);
    const auto at = [&](int32_t r, int32_t x) { return window[size_t((r + 5) % 5) * S.Width + x]; };
    int32_t prevAvg = 0;
    for (int32_t x = 2; x < S.Width - 2; ++x) {
      const int32_t a = (6 * at(row, x) + 4 * (at(row - 1, x) + at(row + 1, x)) + at(row - 2, x) + at(row + 2, x) +
                         8) >> 4;
      if (x == 2) prevAvg = a;
      uint16_t* pix = P(row, x);
      const int64_t red = pix[0];
      // Adds a quarter of the difference from the average, which leans one eighth on the previous
      // column: red 1000 over an average of 800 becomes 1050.
      const int64_t v = red + Shr(red - ((7 * a + prevAvg) >> 3), 2);
      pix[0] = uint16_t(std::clamp<int64_t>(v, 0, 10000));
      prevAvg = a;
    }
  }
}

// Each value into the range of its neighbours; above and left are already processed, so the
// left neighbour is taken as it was before.
void ClampToNeighbours(TIERAWState& S, const TPixels& P) {
  for (int32_t row = 1; row < S.Height - 1; ++row) {
    int32_t left[3];
    for (int32_t c = 0; c < 3; ++c) left[c] = P(row, 0)[c];
    for (int32_t col = 1; col < S.Width - 1; ++col) {
      uint16_t* pix = P(row, col);
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t n[8] = {left[c],
                              P(row, col + 1)[c],
                              P(row - 1, col - 1)[c],
                              P(row - 1, col)[c],
                              P(row - 1, col + 1)[c],
                              P(row + 1, col - 1)[c],
                              P(row + 1, col)[c],
                              P(row + 1, col + 1)[c]};
        // A lone 500 among neighbours of 90 to 120 becomes 120, while a value within their range
        // is left unchanged.
        const auto [lo, hi] = std::minmax_element(n, n + 8);
        left[c] = pix[c];
        pix[c] = uint16_t(std::clamp<int32_t>(pix[c], *lo, *hi));
      }
    }
  }
}

void SmoothHues(TIERAWState& S, const TPixels& P) {
  if (S.Height < 5 || S.Width < 5) return;
  std::vector<int32_t> window = Work<int32_t>(size_t(S.Width) * 5 * 3);
  const auto sums = [&](int32_t row) {
    int32_t* out = &window[size_t(row % 5) * S.Width * 3];
    for (int32_t x = 2; x < S.Width - 2; ++x)
      for (int32_t c = 0; c < 3; ++c) {
        int32_t s = 0;
        for (int32_t k = -2; k <= 2; ++k) s += P(row, x + k)[c];
        out[x * 3 + c] = s;
      }
  };
  for (int32_t r = 0; r < 4; ++r) sums(r);
  for (int32_t row = 2; row < S.Height - 2; ++row) {
    sums(row + 2);
    for (int32_t x = 2; x < S.Width - 2; ++x) {
      uint16_t* pix = P(row, x);
      int64_t total[3] = {0, 0, 0};
      for (int32_t r = row - 2; r <= row + 2; ++r)
        for (int32_t c = 0; c < 3; ++c) total[c] += window[(size_t(r % 5) * S.Width + x) * 3 + c];
      // 1500 is 25 x 60, matching the 60 added for the single pixel below, so j is near 65536 / 25
      // where the area is uniform. It also keeps the divisor above zero in black areas.
      const int64_t t = 1500 + total[0] + total[1] + total[2];
      const int64_t j = ((60 + int64_t(pix[0]) + pix[1] + pix[2]) << 16) / t;
      int64_t y[3];
      for (int32_t c = 0; c < 3; ++c) {
        // The 5 x 5 total, scaled to this pixel's brightness, gives the local hue; Curve1 limits
        // the pull towards it to 27 either way.
        const int64_t i = ApplyCurve(Curve1, ((total[c] * j) >> 16) - pix[c]) + pix[c] - 13 - (c == 1 ? 1 : 0);
        y[c] = i - ApplyCurve(Curve2, i);
      }
      const int64_t s = Shr(y[0] + 2 * y[1] + y[2], 2);
      // Pulls each channel towards the weighted mean s by at most 8: y = 1010 with s = 1000
      // becomes 1004.
      for (int32_t c = 0; c < 3; ++c)
        pix[c] = uint16_t(std::clamp<int64_t>(y[c] - ApplyCurve(Curve2, y[c] - s), 0, 0xFFFF));
    }
  }
}

void Transform(TIERAWState& S, const TPixels& P) {
  for (int32_t row = 0; row < S.Height; ++row)
    for (int32_t col = 0; col < S.Width; ++col) {
      uint16_t* pix = P(row, col);
      // The three results are computed before any is stored, because each one needs all the old
      // values.
      int64_t out[3];
      for (int32_t c = 0; c < 3; ++c)
        out[c] = Shr(Trans[c][0] * pix[0] + Trans[c][1] * pix[1] + Trans[c][2] * pix[2] + 4096, 13);
      for (int32_t c = 0; c < 3; ++c) pix[c] = uint16_t(std::clamp<int64_t>(out[c], 0, 24000));
    }
}

void SmoothChroma(TIERAWState& S, const TPixels& P) {
  const int32_t qh = S.Height / 4, qw = S.Width / 4;
  if (qh <= 0 || qw <= 0) return;
  std::vector<int32_t> quarter = Work<int32_t>(size_t(qh) * qw * 3);
  const auto cell = [&](int32_t r, int32_t c) { return &quarter[(size_t(r) * qw + c) * 3]; };
  // Bottom up, because each cell blends in the smoothed cell below. The weights 1840 and 16 x 141
  // = 2256 add up to 4096, so a uniform 1000 gives (1000 x 1840 + 16000 x 141) >> 12 = 1000. The
  // last row has nothing below it and takes its plain mean.
  for (int32_t r = qh - 1; r >= 0; --r)
    for (int32_t c = 0; c < qw; ++c) {
      int32_t sum[3] = {0, 0, 0};
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
          for (int32_t k = 0; k < 3; ++k) sum[k] += P(r * 4 + y, c * 4 + x)[k];
      for (int32_t k = 0; k < 3; ++k)
        cell(r, c)[k] = r + 2 > qh ? sum[k] >> 4 : int32_t((int64_t(cell(r + 1, c)[k]) * 1840 + sum[k] * 141) >> 12);
    }
  // Up to three rows and columns beyond the last whole cell are left as they are.
  const int32_t w4 = qw * 4, h4 = qh * 4;
  std::vector<int64_t> rpass = Work<int64_t>(size_t(w4) * 3), lpass = Work<int64_t>(size_t(w4) * 3),
                       vert = Work<int64_t>(size_t(w4) * 3);
  for (int32_t row = 0; row < h4; ++row) {
    // One row of cells serves four picture rows, so the horizontal passes are redone only every
    // fourth row.
    if ((row & 3) == 0) {
      // The passes start from the edge cell, so a uniform picture stays uniform.
      for (int32_t x = w4 - 1; x >= 0; --x)
        for (int32_t k = 0; k < 3; ++k) {
          const int64_t from = cell(row / 4, x / 4)[k];
          const int64_t next = x + 1 < w4 ? rpass[size_t(x + 1) * 3 + k] : from;
          rpass[size_t(x) * 3 + k] = Shr(from * 1485 + next * 6707, 13);
        }
      for (int32_t x = 0; x < w4; ++x)
        for (int32_t k = 0; k < 3; ++k) {
          const int64_t prev = x > 0 ? lpass[size_t(x - 1) * 3 + k] : rpass[size_t(x) * 3 + k];
          lpass[size_t(x) * 3 + k] = Shr(rpass[size_t(x) * 3 + k] * 1485 + prev * 6707, 13);
        }
    }
    // vert carries over from row to row, so the rows must run downwards; together with the upward
    // pass over the cells this smooths in both vertical directions. The weights add up to 8192,
    // matching the 13-bit shift.
    for (size_t i = 0; i < vert.size(); ++i)
      vert[i] = row == 0 ? lpass[i] : Shr(vert[i] * 6707 + lpass[i] * 1485, 13);
    for (int32_t col = 0; col < w4; ++col) {
      uint16_t* pix = P(row, col);
      const int64_t* v = &vert[size_t(col) * 3];
      const int64_t j = ((60 + int64_t(pix[0]) + pix[1] + pix[2]) << 16) / (60 + v[0] + v[1] + v[2]);
      static constexpr const int16_t* Curves[3] = {Curve4, Curve5, Curve6};
      int64_t d[3];
      for (int32_t c = 0; c < 3; ++c) d[c] = ApplyCurve(Curves[c], ((v[c] * j) >> 16) - pix[c]);
      // An eighth of the summed corrections is taken off each channel, which damps the change in
      // brightness: corrections of 8, 8 and 8 give s = 3 and a net 5 each.
      const int64_t s = Shr(d[0] + d[1] + d[2], 3);
      for (int32_t c = 0; c < 3; ++c) pix[c] = uint16_t(std::clamp<int64_t>(pix[c] + d[c] - s, 0, 0xFFFF));
    }
  }
}

}  // namespace

// Each stage rewrites channels 0 to 2 in place and takes the previous stage's result as its input,
// so reordering the calls changes the picture. Channel 3 is not touched. An empty picture is left
// alone.
void foveon_interpolate(TIERAWState& S) {
  if (!S.Image || S.Height <= 0 || S.Width <= 0) return;
  const TPixels p{S};
  Sharpen(S, p);
  SharpenRed(S, p);
  ClampToNeighbours(S, p);
  SmoothHues(S, p);
  Transform(S, p);
  SmoothChroma(S, p);
}

}  // namespace imaging
