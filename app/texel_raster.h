// The texel and cell rasterisation shared by the depth buffers and the bakes: a
// triangle's integer box, its barycentric weights per cell, the spans of cells it can
// cover, and rounding without a library call.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace app {

// Integer box of a triangle's extent: Round(Int(min)) - 1 .. Round(Int(max)) + 1 clamped to
// Lo .. Hi; a value that is not a number counts as 0.
void TriangleBox(double a, double b, double c, int32_t Lo, int32_t Hi, int32_t& From, int32_t& To);

// The barycentric test of the rasterisers, with the cheap sign test done before the two
// divisions; the results are those of dividing first.
struct TBarycentric {
  double x0, y0, dx1, dy1, dx2, dy2, Det, Tiny;
  // Corners small enough that the spans below are safe (else every cell is tested).
  bool Spannable;
  // Reciprocals of the slopes of the three edge constraints along a column (Y) and a row
  // (X); 0 for a constraint too flat to bound the span.
  double RkY[3], RkX[3];
  TBarycentric(double X0, double Y0, double X1, double Y1, double X2, double Y2);
  // a (weight of corner 1) and b (corner 2) when (x, y) lies inside.
  bool Inside(double x, double y, double& a, double& b) const;
  // Narrows From .. To to the cells of column x (SpanY) or row y (SpanX) that may lie
  // inside, keeping one cell of margin: every cell left out fails Inside, so testing
  // only the span gives the same cells as testing the whole box.
  void SpanY(double x, int32_t& From, int32_t& To) const;
  void SpanX(double y, int32_t& From, int32_t& To) const;
  // a and b of the N cells (x, From + i) or (From + i, y), two at a time: the same
  // operations as Inside, so the same values.
  void WeightsAlongY(double x, int32_t From, int32_t N, double* A, double* B) const;
  void WeightsAlongX(double y, int32_t From, int32_t N, double* A, double* B) const;
};

// Round to nearest, ties to even, for |v| below 2^51: adding and taking away 2^52 leaves
// the rounded value under the default rounding mode, as nearbyint does, without a call.
inline double RoundHalfEven(double v) {
  constexpr double Shift = 4503599627370496.0;  // 2^52
  return v >= 0 ? (v + Shift) - Shift : -((-v + Shift) - Shift);
}

// Round(v) clamped to Lo .. Hi; not a number gives 0 clamped.
inline int32_t RoundClamp(double v, int32_t Lo, int32_t Hi) {
  if (!(v == v)) return 0 < Lo ? Lo : 0 > Hi ? Hi : 0;
  if (v <= Lo) return Lo;
  if (v >= Hi) return Hi;
  return static_cast<int32_t>(RoundHalfEven(v));
}

inline bool InsideWeights(double a, double b) { return a >= 0 && b >= 0 && a + b <= 1; }

// Inline: it runs once per cell of every rasteriser.
inline bool TBarycentric::Inside(double x, double y, double& a, double& b) const {
  const double na = (x - x0) * dy2 - (y - y0) * dx2;
  const double nb = (y - y0) * dx1 - (x - x0) * dy1;
  const bool NegDet = Det < 0;
  if (((na < 0) != NegDet && na != 0 && std::fabs(na) > Tiny) ||
      ((nb < 0) != NegDet && nb != 0 && std::fabs(nb) > Tiny))
    return false;
  a = na / Det;
  b = nb / Det;
  return a >= 0 && b >= 0 && a + b <= 1;
}

// Inline: the spans are worked out once per column or row of every triangle.
namespace SpanDetail {

// Intersects [Lo, Hi] (reals) with the y of k y + m >= 0, Rk being 1 / k (0: no bound).
// With corners within 1e5 and |k| >= 1e-3 the bound is off by less than 1e-3 of a cell,
// and the divided weights put no cell further than that on the wrong side, so one cell of
// margin keeps every cell that can pass.
inline void Constrain(double Rk, double m, double& Lo, double& Hi) {
  if (Rk == 0) return;
  const double v = -m * Rk;
  if (Rk > 0)
    Lo = std::max(Lo, v);
  else
    Hi = std::min(Hi, v);
}

// Floor and ceiling of values well inside the 32-bit range, without a library call.
inline int64_t FloorSmall(double v) {
  const int64_t t = static_cast<int64_t>(v);
  return t - (v < static_cast<double>(t));
}
inline int64_t CeilSmall(double v) {
  const int64_t t = static_cast<int64_t>(v);
  return t + (v > static_cast<double>(t));
}

inline void ClampSpan(double Lo, double Hi, int32_t& From, int32_t& To) {
  if (Lo > Hi + 8) {  // empty, well beyond any rounding
    From = To + 1;
    return;
  }
  // Bounds beyond the box leave an empty span, never a value out of the integer range.
  if (Lo - 1 > From) {
    if (Lo - 1 > To) {
      From = To + 1;
      return;
    }
    From = static_cast<int32_t>(FloorSmall(Lo) - 1);
  }
  if (Hi + 1 < To) To = Hi + 1 < From ? From - 1 : static_cast<int32_t>(CeilSmall(Hi) + 1);
}

}  // namespace SpanDetail

inline void TBarycentric::SpanY(double x, int32_t& From, int32_t& To) const {
  if (!Spannable || Det == 0) return;
  const double s = Det > 0 ? 1 : -1, X = x - x0;
  double Lo = -1e300, Hi = 1e300;
  // na = X dy2 - (y - y0) dx2; nb = (y - y0) dx1 - X dy1; inside: s na >= 0, s nb >= 0,
  // s (na + nb) <= |Det|.
  SpanDetail::Constrain(RkY[0], s * (X * dy2 + y0 * dx2), Lo, Hi);
  SpanDetail::Constrain(RkY[1], s * (-y0 * dx1 - X * dy1), Lo, Hi);
  SpanDetail::Constrain(RkY[2], std::fabs(Det) - s * (X * dy2 + y0 * dx2 - y0 * dx1 - X * dy1), Lo, Hi);
  SpanDetail::ClampSpan(Lo, Hi, From, To);
}

inline void TBarycentric::SpanX(double y, int32_t& From, int32_t& To) const {
  if (!Spannable || Det == 0) return;
  const double s = Det > 0 ? 1 : -1, Y = y - y0;
  double Lo = -1e300, Hi = 1e300;
  // na = (x - x0) dy2 - Y dx2; nb = Y dx1 - (x - x0) dy1.
  SpanDetail::Constrain(RkX[0], s * (-x0 * dy2 - Y * dx2), Lo, Hi);
  SpanDetail::Constrain(RkX[1], s * (Y * dx1 + x0 * dy1), Lo, Hi);
  SpanDetail::Constrain(RkX[2], std::fabs(Det) - s * (-x0 * dy2 - Y * dx2 + Y * dx1 + x0 * dy1), Lo, Hi);
  SpanDetail::ClampSpan(Lo, Hi, From, To);
}

}  // namespace app
