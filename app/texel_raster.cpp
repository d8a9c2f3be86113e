/*
 * Prepares a triangle for rasterising: the integer box to scan, the edge terms and slopes behind
 * the inside test and the spans, and the weights of a whole run of cells at once. The weight
 * functions divide by Det without testing it, so callers must first drop triangles where it is 0.
 */
#include "app/texel_raster.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "platform/rtl/numbers.h"

namespace app {

void TriangleBox(double a, double b, double c, int32_t Lo, int32_t Hi, int32_t& From, int32_t& To) {
  const double mn = std::min({a, b, c}), mx = std::max({a, b, c});
  const int64_t l = platform::SafeTrunc(mn) - 1, u = platform::SafeTrunc(mx) + 1;
  // The limits reach one past the range so that a triangle outside it gives From > To and an empty
  // loop. With 0 .. 255, an extent of 300 .. 310 gives 256 and 255; one of -20 .. -10 gives 0 and
  // -1.
  From = static_cast<int32_t>(std::clamp<int64_t>(l, Lo, static_cast<int64_t>(Hi) + 1));
  To = static_cast<int32_t>(std::clamp<int64_t>(u, static_cast<int64_t>(Lo) - 1, Hi));
}

TBarycentric::TBarycentric(double X0, double Y0, double X1, double Y1, double X2, double Y2)
    : x0(X0), y0(Y0), dx1(X1 - X0), dy1(Y1 - Y0), dx2(X2 - X0), dy2(Y2 - Y0) {
  Det = dx1 * dy2 - dx2 * dy1;
  // Below this a quotient of opposite signs could round to -0, which passes ">= 0".
  Tiny = std::fabs(Det) * 1e-290;
  constexpr double Lim = 1e5;
  Spannable = std::fabs(x0) <= Lim && std::fabs(y0) <= Lim && std::fabs(dx1) <= Lim && std::fabs(dy1) <= Lim &&
              std::fabs(dx2) <= Lim && std::fabs(dy2) <= Lim;
  // s makes the constraints hold for either winding; a positive reciprocal gives a lower bound, a
  // negative one an upper bound. For corners (0,0), (4,0), (0,4), Det is 16 and RkY is 0, 1/4,
  // -1/4, so column x = 1 spans y from 0 to 3.
  const double s = Det > 0 ? 1 : -1;
  // Nearly flat constraints, whose bound would be dominated by rounding, are left out: the
  // span only grows by that.
  auto Rk = [](double k) { return std::fabs(k) >= 1e-3 ? 1 / k : 0.0; };
  RkY[0] = Rk(-s * dx2), RkY[1] = Rk(s * dx1), RkY[2] = Rk(-s * (dx1 - dx2));
  RkX[0] = Rk(s * dy2), RkX[1] = Rk(-s * dy1), RkX[2] = Rk(-s * (dy2 - dy1));
}

void TBarycentric::WeightsAlongY(double x, int32_t From, int32_t N, double* A, double* B) const {
  const double X = x - x0;
  const double Xdy2 = X * dy2, Xdy1 = X * dy1;
  const __m128d vXdy2 = _mm_set1_pd(Xdy2), vXdy1 = _mm_set1_pd(Xdy1), vdx1 = _mm_set1_pd(dx1),
                vdx2 = _mm_set1_pd(dx2), vy0 = _mm_set1_pd(y0), vDet = _mm_set1_pd(Det);
  int32_t i = 0;
  for (; i + 1 < N; i += 2) {
    // _mm_set_pd takes the high lane first, so cell From + i lies in the low lane and is stored at
    // A[i]. An odd last cell is left to the scalar loop.
    const __m128d y = _mm_set_pd(From + i + 1, From + i);
    const __m128d Y = _mm_sub_pd(y, vy0);
    const __m128d na = _mm_sub_pd(vXdy2, _mm_mul_pd(Y, vdx2));
    const __m128d nb = _mm_sub_pd(_mm_mul_pd(Y, vdx1), vXdy1);
    _mm_storeu_pd(A + i, _mm_div_pd(na, vDet));
    _mm_storeu_pd(B + i, _mm_div_pd(nb, vDet));
  }
  for (; i < N; ++i) {
    const double Y = (From + i) - y0;
    A[i] = (Xdy2 - Y * dx2) / Det;
    B[i] = (Y * dx1 - Xdy1) / Det;
  }
}

void TBarycentric::WeightsAlongX(double y, int32_t From, int32_t N, double* A, double* B) const {
  const double Y = y - y0;
  const double Ydx2 = Y * dx2, Ydx1 = Y * dx1;
  const __m128d vYdx2 = _mm_set1_pd(Ydx2), vYdx1 = _mm_set1_pd(Ydx1), vdy1 = _mm_set1_pd(dy1),
                vdy2 = _mm_set1_pd(dy2), vx0 = _mm_set1_pd(x0), vDet = _mm_set1_pd(Det);
  int32_t i = 0;
  for (; i + 1 < N; i += 2) {
    const __m128d x = _mm_set_pd(From + i + 1, From + i);
    const __m128d X = _mm_sub_pd(x, vx0);
    const __m128d na = _mm_sub_pd(_mm_mul_pd(X, vdy2), vYdx2);
    // Keeps the operand order of Inside; multiplying by 1 / Det instead could change last bits and
    // move border cells in or out.
    const __m128d nb = _mm_sub_pd(vYdx1, _mm_mul_pd(X, vdy1));
    _mm_storeu_pd(A + i, _mm_div_pd(na, vDet));
    _mm_storeu_pd(B + i, _mm_div_pd(nb, vDet));
  }
  for (; i < N; ++i) {
    const double X = (From + i) - x0;
    A[i] = (X * dy2 - Ydx2) / Det;
    B[i] = (Ydx1 - X * dy1) / Det;
  }
}




}  // namespace app
