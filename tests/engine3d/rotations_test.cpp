/*
 * Checks quaternion building, blending and conversion to matrices, then the splitting of a matrix
 * back into scales, angles and translation. Results that must match to the bit are compared by
 * bits; the rest allow for rounding. The quaternion builders take degrees, while Mat4RotationAxis
 * and the decomposed angles are in radians, so the tests convert between them. Every test makes
 * its own values and none depends on another having run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/rotations.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_geometry.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {
void ExpectQuatNear(const TQuaternion& a, const TQuaternion& b, float tol) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}
}  // namespace

TEST(Quaternions, NormalizeTinyGivesIdentityAndSlerpOfOpposites) {
  TQuaternion z{0, 0, 0, 0};
  QuatNormalizeInPlace(z);
  EXPECT_TRUE(Vec4SameBits(z, IdentityQuaternion));
  const TQuaternion q = QuatFromAxisAngle({1, 2, 3}, 40);
  // A quaternion and its negation are the same turn, so the blend must stay on q for every t. At t
  // = 1 the result is q itself, not the negated end that was passed in.
  for (float t : {0.0f, 0.3f, 1.0f}) ExpectQuatNear(QuatSlerp(q, Vec4Negated(q), t), q, 1e-6f);
}

TEST(Quaternions, FromEulerAtTheSingularityIsTheHalfwaySlerp) {
  // With the middle angle at 90 degrees the outer two axes line up. The expected value blends the
  // raw products 0.001 degrees either side, lower one first, since the comparison is by bits.
  const TQuaternion expected = QuatSlerp(QuatFromEulerRaw(10, 89.999f, 20, eulXYZ), QuatFromEulerRaw(10, 90.001f, 20, eulXYZ), 0.5f);
  EXPECT_TRUE(Vec4SameBits(QuatFromEuler(10, 90, 20, eulXYZ), expected));
  // Angles are not reduced: 450 takes the plain product.
  EXPECT_TRUE(Vec4SameBits(QuatFromEuler(10, 450, 20, eulXYZ), QuatFromEulerRaw(10, 450, 20, eulXYZ)));
  // Order 2 tests X as the middle angle.
  const TQuaternion yxz = QuatSlerp(QuatFromEulerRaw(89.999f, 5, 20, eulYXZ), QuatFromEulerRaw(90.001f, 5, 20, eulYXZ), 0.5f);
  EXPECT_TRUE(Vec4SameBits(QuatFromEuler(90, 5, 20, eulYXZ), yxz));
  EXPECT_THROW(QuatFromEuler(0, 0, 0, 6), platform::EAssertionFailed);
}

TEST(Quaternions, MatrixOfAQuaternionMatchesTheAxisRotation) {
  // QuatToMatrix turns row vectors by the angle; Mat4RotationAxis is laid out mirrored.
  const TMatrix4f a = QuatToMatrix(QuatFromAxisAngle(ZVector, 90));
  // Row vector times matrix: a quarter turn about Z carries +X to +Y, which fixes the sign of the
  // angle before the two layouts are compared.
  const TVector4f v = Vec4MulMat4({1, 0, 0, 1}, a);
  EXPECT_NEAR(v.Y, 1, 1e-6);
  const TMatrix4f b = Mat4RotationAxis(ZVector, static_cast<float>(-M_PI / 2));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], 1e-6);
}

TEST(Decompose, ReturnsScalesNotTheirSquares) {
  TTransformations t{};
  ASSERT_TRUE(Mat4Decompose(Mat4ScaleTranslation({2, 2, 2, 1}, {4, 5, 6, 1}), t));
  EXPECT_FLOAT_EQ(t[ttScaleX], 2);
  EXPECT_FLOAT_EQ(t[ttScaleY], 2);
  EXPECT_FLOAT_EQ(t[ttScaleZ], 2);
  EXPECT_EQ(t[ttTranslateX], 4);
  EXPECT_EQ(t[ttTranslateZ], 6);
  ASSERT_TRUE(Mat4Decompose(Mat4ScaleTranslation({3, 0.5f, 7, 1}, {0, 0, 0, 1}), t));
  // Unequal scales, one below 1, show up a missing square root: it would give 9, 0.25 and 49 here.
  EXPECT_FLOAT_EQ(t[ttScaleX], 3);
  EXPECT_FLOAT_EQ(t[ttScaleY], 0.5f);
  EXPECT_FLOAT_EQ(t[ttScaleZ], 7);
  EXPECT_FALSE(Mat4Decompose(EmptyHmgMatrix, t));
  TMatrix4f singular = IdentityHmgMatrix;
  // A zero row makes the determinant 0, so the matrix cannot be split and the call reports false.
  singular[1] = {0, 0, 0, 0};
  EXPECT_FALSE(Mat4Decompose(singular, t));
}

TEST(Decompose, RecoversRotationAngles) {
  const TMatrix4f m = QuatToMatrix(QuatFromEuler(20, 30, 40, eulZYX));
  TTransformations t{};
  ASSERT_TRUE(Mat4Decompose(m, t));
  EXPECT_NEAR(t[ttScaleX], 1, 1e-6);
  EXPECT_NEAR(RadiansToDegrees(t[ttRotateX]), 20, 1e-3);
  EXPECT_NEAR(RadiansToDegrees(t[ttRotateY]), 30, 1e-3);
  EXPECT_NEAR(RadiansToDegrees(t[ttRotateZ]), 40, 1e-3);
}

TEST(Decompose, EulerAnglesLerpEndsAndMiddle) {
  const TVector3f a{0.1f, 0.2f, 0.3f}, b{0.5f, 0.2f, 0.3f};
  // Equal ends give the input back bit for bit, while unequal ends are held only to 1e-5.
  EXPECT_TRUE(Vec3SameBits(EulerAnglesLerp(a, a, 0.7f), a));
  const TVector3f m = EulerAnglesLerp(a, b, 0.0f);
  EXPECT_NEAR(m.X, 0.1f, 1e-5);
  const TVector3f e = EulerAnglesLerp(a, b, 1.0f);
  EXPECT_NEAR(e.X, 0.5f, 1e-5);
  EXPECT_NEAR(e.Z, 0.3f, 1e-5);
}
