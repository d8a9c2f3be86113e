/*
 * Fits one cubic to each pair of neighbouring nodes so that value, slope and curvature agree where
 * segments meet, separately for each coordinate. BuildSplineSegments takes node differences, gets
 * the node slopes from CholeskyTridiagonalSolve and turns them into polynomials. The TCubicSpline
 * constructor does this once per coordinate; SplineXYZ afterwards just picks a segment and
 * evaluates it.
 */
#include "engine3d/base/spline.h"

#include <cmath>

#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_types.h"

namespace engine3d {

namespace {
inline float S(TExt V) { return static_cast<float>(V); }
}  // namespace

// Factors the matrix, which has 1 beside its diagonal, into L (diagonal) and Sd (entries below
// it). The forward pass then fills y and the backward pass fills D.
std::vector<float> CholeskyTridiagonalSolve(const std::vector<float>& R, int32_t N) {
  PLATFORM_ASSERT(N >= 2 && static_cast<size_t>(N) <= R.size());
  const size_t n = static_cast<size_t>(N);
  std::vector<float> L(n), Sd(n), y(n), D(n);
  L[0] = 1.4142135f;
  Sd[0] = 0.7071068f;
  for (size_t j = 1; j + 1 < n; ++j) {
    L[j] = S(std::sqrt(4 - static_cast<TExt>(Sd[j - 1]) * Sd[j - 1]));
    Sd[j] = S(1 / static_cast<TExt>(L[j]));
  }
  L[n - 1] = S(std::sqrt(2 - static_cast<TExt>(Sd[n - 2]) * Sd[n - 2]));
  y[0] = S(static_cast<TExt>(R[0]) / L[0]);
  for (size_t k = 1; k < n; ++k) y[k] = S((R[k] - static_cast<TExt>(y[k - 1]) * Sd[k - 1]) / L[k]);
  D[n - 1] = S(static_cast<TExt>(y[n - 1]) / L[n - 1]);
  for (size_t i = n - 1; i-- > 0;) D[i] = S((y[i] - static_cast<TExt>(D[i + 1]) * Sd[i]) / L[i]);
  return D;
}

TCubicSplineMatrix BuildSplineSegments(const float* V, int32_t N) {
  TCubicSplineMatrix m;
  if (!V || N <= 0) return m;
  if (N < 2) return m;  // a single node has no segment
  const size_t n = static_cast<size_t>(N);
  std::vector<float> r(n);
  r[0] = S(3 * (static_cast<TExt>(V[1]) - V[0]));
  r[n - 1] = S(3 * (static_cast<TExt>(V[n - 1]) - V[n - 2]));
  for (size_t i = 1; i + 1 < n; ++i) r[i] = S(3 * (static_cast<TExt>(V[i + 1]) - V[i - 1]));
  const std::vector<float> D = CholeskyTridiagonalSolve(r, N);
  m.resize(n - 1);
  for (size_t j = 0; j + 1 < n; ++j) {
    const TExt a = V[j], b = D[j];
    // With u = t - j, c and d make a + b u + c u^2 + d u^3 reach V[j + 1] with slope D[j + 1] at u
    // = 1. Nodes 0, 1, 0 have slopes 1.5, 0, -1.5, so segment 0 gets c = 0 and d = -0.5.
    const TExt c = 3 * (static_cast<TExt>(V[j + 1]) - V[j]) - 2 * static_cast<TExt>(D[j]) - D[j + 1];
    const TExt d = 2 * (static_cast<TExt>(V[j]) - V[j + 1]) + D[j] + D[j + 1];
    const TExt jj = static_cast<TExt>(j);
    // Expanding u = t - j here lets the evaluator use T directly, without subtracting the
    // segment's start.
    m[j].A3 = S(d);
    m[j].A2 = S(c - 3 * jj * d);
    m[j].A1 = S((3 * jj * d - 2 * c) * jj + b);
    m[j].A0 = S(((c - jj * d) * jj - b) * jj + a);
  }
  return m;
}

float EvaluateSplineSegments(const TCubicSplineMatrix& Matrix, int32_t N, float T) {
  if (Matrix.empty()) return 0;
  int32_t seg;
  if (T <= 0)
    seg = 0;
  else if (T <= static_cast<float>(N - 1))
    seg = TruncSingle(T);
  else
    seg = N - 1;
  // T equal to N - 1 truncates to one past the last segment: with 3 nodes, T = 2 must use segment
  // 1. NaN fails both comparisons above and also arrives here as N - 1.
  if (seg >= N - 1) seg = N - 2;
  if (seg < 0) seg = 0;  // a NaN parameter
  if (static_cast<size_t>(seg) >= Matrix.size()) seg = static_cast<int32_t>(Matrix.size()) - 1;
  const TCubicSplineCoefficients& c = Matrix[static_cast<size_t>(seg)];
  const TExt t = T;
  return S(((c.A3 * t + c.A2) * t + c.A1) * t + c.A0);
}

PLATFORM_CLASS_INFO(TCubicSpline, platform::TObject)

TCubicSpline::TCubicSpline(const float* X, const float* Y, const float* Z, const float* W, int32_t NodeCount)
    : FMatX(BuildSplineSegments(X, NodeCount)),
      FMatY(BuildSplineSegments(Y, NodeCount)),
      FMatZ(BuildSplineSegments(Z, NodeCount)),
      FMatW(BuildSplineSegments(W, NodeCount)),
      FNb(NodeCount) {}

// A coordinate whose array was null has an empty matrix and comes out as 0.
void TCubicSpline::SplineXYZ(float T, float& X, float& Y, float& Z) const {
  X = EvaluateSplineSegments(FMatX, FNb, T);
  Y = EvaluateSplineSegments(FMatY, FNb, T);
  Z = EvaluateSplineSegments(FMatZ, FNb, T);
}

}  // namespace engine3d
