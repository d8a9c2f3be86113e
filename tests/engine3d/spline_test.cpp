/*
 * Checks the cubic spline by node index: slopes, interpolation between nodes, extrapolation and
 * exact node hits.
 */
#include <gtest/gtest.h>

#include "engine3d/base/spline.h"

using namespace engine3d;

TEST(CubicSpline, TwoNodesGiveAStraightLine) {
  const std::vector<float> d = CholeskyTridiagonalSolve({9, 9}, 2);
  EXPECT_NEAR(d[0], 3, 1e-6);
  EXPECT_NEAR(d[1], 3, 1e-6);
  const float xs[] = {0, 3};
  TCubicSpline s(xs, nullptr, nullptr, nullptr, 2);
  float x, y, z;
  s.SplineXYZ(0.5f, x, y, z);
  EXPECT_NEAR(x, 1.5f, 1e-6);
  EXPECT_EQ(y, 0);  // absent values evaluate to 0
  // Before the first node the line carries on unclamped: slope 3 times -1 gives -3.
  s.SplineXYZ(-1, x, y, z);
  EXPECT_NEAR(x, -3, 1e-5);
}

TEST(CubicSpline, PassesThroughEveryNode) {
  const float xs[] = {0, 2, -1, 4, 4, 7};
  const float ys[] = {1, 1, 1, 1, 1, 1};
  const float zs[] = {5, -3, 2, 0, 9, 1};
  TCubicSpline s(xs, ys, zs, nullptr, 6);
  for (int j = 0; j < 6; ++j) {
    float x, y, z;
    // The parameter is the node's index, so 5 lands on the last node, where no segment follows.
    s.SplineXYZ(static_cast<float>(j), x, y, z);
    EXPECT_NEAR(x, xs[j], 1e-4) << j;
    EXPECT_NEAR(y, 1, 1e-5) << j;
    EXPECT_NEAR(z, zs[j], 1e-4) << j;
  }
}
