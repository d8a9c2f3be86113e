// Cubic spline through a sequence of nodes, one parameter unit per node, each coordinate
// on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/classes.h"

namespace engine3d {

// One entry per segment: A3, A2, A1, A0 of the segment's polynomial in the global
// parameter t, ((A3 t + A2) t + A1) t + A0.
struct TCubicSplineCoefficients {
  float A3, A2, A1, A0;
};
using TCubicSplineMatrix = std::vector<TCubicSplineCoefficients>;

// Node derivatives of the natural-end tridiagonal system (diagonal 2, 4, ..., 4, 2).
std::vector<float> CholeskyTridiagonalSolve(const std::vector<float>& RightHandSide, int32_t N);
// Empty for absent values or N <= 0.
TCubicSplineMatrix BuildSplineSegments(const float* Values, int32_t N);
// Empty matrix gives 0; parameters outside [0, N-1] extrapolate the end segments.
float EvaluateSplineSegments(const TCubicSplineMatrix& Matrix, int32_t N, float T);

class TCubicSpline : public platform::TObject {
  PLATFORM_CLASS(TCubicSpline, platform::TObject)
public:
  // Any value array may be null (gives an empty matrix); NodeCount must be at least 2.
  TCubicSpline(const float* X, const float* Y, const float* Z, const float* W, int32_t NodeCount);
  void SplineXYZ(float T, float& X, float& Y, float& Z) const;
  int32_t NodeCount() const { return FNb; }

private:
  TCubicSplineMatrix FMatX, FMatY, FMatZ, FMatW;
  int32_t FNb;
};

}  // namespace engine3d
