/*
 * Checks the ray, frustum and plane helpers with inputs whose answers can be worked out by hand.
 * Points are passed with W = 1 and ray directions with W = 0, and the directions used have unit
 * length. Intersection results come back through output arguments, so they are read after the
 * returned hit or count has been asserted. Exact comparisons are used where the arithmetic leaves
 * no rounding, and tolerant ones elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/planes_intersections.h"
#include "engine3d/base/vector_geometry.h"

using namespace engine3d;

TEST(RayTriangle, HitsMissesAndTheZeroDistanceRule) {
  const TVector3f p1{0, 0, 0}, p2{1, 0, 0}, p3{0, 1, 0};
  TVector4f point{}, normal{};
  // The ray drops from z = 1 straight down, so it meets the plane z = 0 at the same x and y.
  ASSERT_TRUE(RayTriangleIntersect({0.25f, 0.25f, 1, 1}, {0, 0, -1, 0}, p1, p2, p3, &point, &normal));
  EXPECT_EQ(point.X, 0.25f);
  EXPECT_EQ(point.Z, 0);
  EXPECT_EQ(normal.Z, 1);
  EXPECT_EQ(normal.W, 0);
  // Starting on the triangle (t = 0), even on its edge, is no hit.
  EXPECT_FALSE(RayTriangleIntersect({0.5f, 0, 0, 1}, {0, 0, -1, 0}, p1, p2, p3));
  EXPECT_FALSE(RayTriangleIntersect({0.25f, 0.25f, 0, 1}, {0, 0, -1, 0}, p1, p2, p3));
  // u = 1, v = 0 (the corner p2) from above is a hit.
  EXPECT_TRUE(RayTriangleIntersect({1, 0, 1, 1}, {0, 0, -1, 0}, p1, p2, p3));
  // Behind the start, parallel, and outside.
  EXPECT_FALSE(RayTriangleIntersect({0.25f, 0.25f, 1, 1}, {0, 0, 1, 0}, p1, p2, p3));
  EXPECT_FALSE(RayTriangleIntersect({0.25f, 0.25f, 1, 1}, {1, 0, 0, 0}, p1, p2, p3));
  EXPECT_FALSE(RayTriangleIntersect({2, 2, 1, 1}, {0, 0, -1, 0}, p1, p2, p3));
}

TEST(RaySphere, CountsIntersectionsAhead) {
  TVector4f i1{}, i2{};
  const TVector4f c{0, 0, 0, 1};
  ASSERT_EQ(RaySphereIntersect({0, 0, -5, 1}, {0, 0, 1, 0}, c, 1, i1, i2), 2);
  EXPECT_EQ(i1.Z, -1);
  EXPECT_EQ(i2.Z, 1);
  ASSERT_EQ(RaySphereIntersect({0, 0, 0.5f, 1}, {0, 0, 1, 0}, c, 1, i1, i2), 1);  // from inside: the exit
  EXPECT_EQ(i1.Z, 1);
  EXPECT_EQ(RaySphereIntersect({0, 0, 5, 1}, {0, 0, 1, 0}, c, 1, i1, i2), 0);      // sphere behind
  EXPECT_EQ(RaySphereIntersect({2, 0, -5, 1}, {0, 0, 1, 0}, c, 1, i1, i2), 0);     // passes beside
  // At x = 1 the ray touches the unit sphere in one point, so the two solutions merge and count
  // once.
  ASSERT_EQ(RaySphereIntersect({1, 0, -5, 1}, {0, 0, 1, 0}, c, 1, i1, i2), 1);     // tangent
  EXPECT_EQ(i1.Z, 0);
}

TEST(Frustum, CullsSpheresAndBoxesOutsideAnOrthographicView) {
  // Identity projection: the view volume is the cube [-1, 1].
  const TFrustum f = FrustumFromMatrix(IdentityHmgMatrix);
  EXPECT_FLOAT_EQ(f.pLeft.X, 1);
  EXPECT_FLOAT_EQ(f.pLeft.W, 1);
  EXPECT_FALSE(SphereOutsideFrustum({0, 0, 0}, f, 0.1f));
  // The right plane gives 1 - 3 = -2, further out than the radius 1. At x = 1.5 it gives -0.5, so
  // that sphere still reaches in.
  EXPECT_TRUE(SphereOutsideFrustum({3, 0, 0}, f, 1));
  EXPECT_FALSE(SphereOutsideFrustum({1.5f, 0, 0}, f, 1));
  EXPECT_TRUE(BoxOutsideFrustum({0, 5, 0}, {1, 6, 1}, f));
  EXPECT_FALSE(BoxOutsideFrustum({0.5f, 0.5f, 0.5f}, {2, 2, 2}, f));
  EXPECT_DOUBLE_EQ(static_cast<double>(PlaneEvaluate(f.pRight, TVector3f{1, 0, 0})), 0);
}

TEST(Planes, TriangleNormalAndVisibleRadius) {
  const TVector3f n = TriangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0});
  EXPECT_EQ(n.Z, 1);
  // The expected value is 5 * 3 / sqrt(25 - 9) = 15 / 4 = 3.75, larger than the radius itself.
  EXPECT_NEAR(SphereVisibleRadius(5, 3), 3.75f, 1e-5);
}
