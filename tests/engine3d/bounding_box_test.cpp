/*
 * Checks box conversion, merging, transforming, containment and ray intersection against one
 * shared box centred on the origin, whose unequal half sizes 1, 2 and 3 expose any swapped axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine3d/base/bounding_box.h"
#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/vector_geometry.h"

using namespace engine3d;

namespace {
const TAxisAlignedBox kBox{{-1, -2, -3}, {1, 2, 3}};
}

TEST(BoundingBox, CornerBoxFromAxisBoxAndBack) {
  TCornerBox c{};
  CornerBoxFromAxisBox(kBox, c);
  EXPECT_TRUE(Vec4SameBits(c.Corner[0], {1, 2, 3, 1}));
  EXPECT_TRUE(Vec4SameBits(c.Corner[6], {-1, -2, -3, 1}));
  EXPECT_TRUE(Vec4SameBits(c.Corner[3], {1, 2, -3, 1}));
  const TAxisAlignedBox a = AxisBoxFromCorners(c);
  EXPECT_TRUE(Vec3SameBits(a.Min, kBox.Min));
  EXPECT_TRUE(Vec3SameBits(a.Max, kBox.Max));
}

TEST(BoundingBox, CornerBoxAddGrowsSidesOnly) {
  TCornerBox a{}, b{};
  CornerBoxFromAxisBox(kBox, a);
  const TCornerBox copy = a;
  // Merging a box with itself must change nothing, and the inputs stay unmodified.
  EXPECT_TRUE(CornerBoxEquals(CornerBoxAdd(a, a), copy));
  EXPECT_TRUE(CornerBoxEquals(a, copy));
  CornerBoxFromAxisBox({{0, 0, 0}, {5, 1, 1}}, b);
  const TCornerBox r = CornerBoxAdd(a, b);
  const TAxisAlignedBox ab = AxisBoxFromCorners(r);
  EXPECT_EQ(ab.Max.X, 5);
  EXPECT_EQ(ab.Min.X, -1);
  EXPECT_EQ(ab.Max.Y, 2);
}

TEST(BoundingBox, AxisBoxTransformScaleAndContain) {
  TAxisAlignedBox b = kBox;
  AxisBoxTransformInPlace(b, Mat4RotationZ(1, 0));  // 90 degrees: x' = -y, y' = x
  // Y spans -2..2, so the new X does too; the old X range -1..1 becomes Y.
  EXPECT_FLOAT_EQ(b.Min.X, -2);
  EXPECT_FLOAT_EQ(b.Max.Y, 1);
  // Points lying exactly on a face count as inside.
  EXPECT_TRUE(AxisBoxContainsPoint({1, 2, 0}, kBox));
  EXPECT_FALSE(AxisBoxContainsPoint({1.01f, 0, 0}, kBox));
  TAxisAlignedBox s = kBox;
  // A negative factor is not reordered: Min.X becomes 1 and Max.X -1, leaving an inverted box.
  AxisBoxScaleInPlace(s, {-1, 1, 1});
  EXPECT_GT(s.Min.X, s.Max.X);
  // Signs of the half extents are ignored.
  const TAxisAlignedBox h = AxisBoxFromHalfExtents({-1, 2, -3, 0});
  EXPECT_TRUE(Vec3SameBits(h.Min, kBox.Min));
}

TEST(BoundingBox, RaySlabTest) {
  float n = 0, f = 0;
  // From inside, the entry distance is negative, yet this is a hit.
  EXPECT_TRUE(RayAxisBoxIntersect({0, 0, 0}, {1, 0, 0}, kBox, n, f));
  EXPECT_LT(n, 0);
  EXPECT_GE(f, 0);
  EXPECT_TRUE(RayAxisBoxIntersect({-5, 0, 0}, {1, 0, 0}, kBox, n, f));
  // From x = -5 the ray enters at -1 and leaves at 1.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(f, 6);
  EXPECT_FALSE(RayAxisBoxIntersect({5, 0, 0}, {0, 1, 0}, kBox, n, f));
  // Parallel to the X faces and outside them, the miss leaves infinite distances, not the previous
  // 4 and 6.
  EXPECT_EQ(n, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(f, std::numeric_limits<float>::infinity());
  EXPECT_FALSE(RayAxisBoxIntersect({5, 0, 0}, {1, 0, 0}, kBox, n, f));  // box behind
}
