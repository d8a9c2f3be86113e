/*
 * Pins the numeric behaviour of the scalar, vector and matrix routines: exact or bitwise checks
 * where signed zero, NaN and rounding matter, tolerances where trigonometry or inversion adds
 * error. Each test builds its own inputs inline. Matrices act on row vectors, so translation sits
 * in row 3 and the left factor of a product is applied first. The last test replaces the CPU data
 * that InitVectorGeometry reads, so it has to restore that data and initialise again before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_geometry.h"
#include "platform/system/sysinfo.h"

using namespace engine3d;

namespace {

// The tolerance is absolute and applies per cell. EXPECT_NEAR does not abort, so a single call
// reports each cell that differs.
void ExpectMatNear(const TMatrix4f& a, const TMatrix4f& b, float tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << "at [" << i << "][" << j << "]";
}

// Goes through memcpy because reading a float through a uint32_t pointer would break the aliasing
// rules.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

TEST(VectorTypes, ThresholdBitPatterns) {
  // The exponent field is zero, so EPSILON is subnormal: 0x116C2 = 71362 steps of 2^-149, about
  // 1e-40. EPSILON2 is a normal float near 1e-30.
  EXPECT_EQ(Bits(EPSILON), 0x000116C2u);
  EXPECT_EQ(Bits(EPSILON2), 0x0DA24260u);
}

TEST(ScalarMath, NormalizeDegrees) {
  struct Case { float In, Out; };
  // Both ends of the range are valid results: 540 - 360 stays at 180 and -540 + 360 stays at -180.
  // 190 lies past the end and wraps to 190 - 360 = -170.
  for (Case c : {Case{540, 180}, Case{-540, -180}, Case{190, -170}, Case{0, 0}, Case{-190, 170}, Case{720, 0}})
    EXPECT_EQ(NormalizeDegrees(c.In), c.Out) << c.In;
}

TEST(ScalarMath, RoundingHelpersKeepTheRoundingMode) {
  const int before = std::fegetround();
  EXPECT_EQ(TruncSingle(-2.7f), -2);
  // Ties go to the even neighbour, so 2.5 rounds down to 2 while 3.5 rounds up to 4.
  EXPECT_EQ(RoundSingle(2.5f), 2);
  EXPECT_EQ(RoundSingle(3.5f), 4);
  EXPECT_EQ(FloorSingle(3.7f), 3);
  EXPECT_EQ(FloorSingle(0.0f), 0);
  EXPECT_EQ(FloorSingle(-0.5f), -1);
  EXPECT_EQ(FloorSingle(-2.0f), -2);
  // The fraction is what remains after truncation toward zero, so it keeps the sign: -2.75 - (-2)
  // = -0.75. Taking the floor instead would give 0.25.
  EXPECT_EQ(FracPart(-2.75L), -0.75L);
  EXPECT_EQ(std::fegetround(), before);
}

TEST(ScalarMath, ConversionsOfNaNAndHugeValuesGiveIndefinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(TruncSingle(nan), std::numeric_limits<int32_t>::min());
  // 3e9 exceeds the int32_t maximum of 2147483647, and the result is the same minimum value that
  // NaN gives.
  EXPECT_EQ(RoundSingle(3e9f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(FloorSingle(nan), std::numeric_limits<int32_t>::max());  // indefinite minus one wraps
}

TEST(ScalarMath, ClampPowersAndArcs) {
  // NaN comes back as the lower bound, so a caller gets a value inside the range even for invalid
  // input.
  EXPECT_EQ(ClampSingle(std::numeric_limits<float>::quiet_NaN(), -1, 1), -1);
  EXPECT_EQ(ClampSingle(5, -1, 1), 1);
  EXPECT_EQ(ClampSingle(-5, -1, 1), -1);
  EXPECT_EQ(ClampSingle(0.25f, -1, 1), 0.25f);
  EXPECT_EQ(PowerSingle(0, 2), 0);
  EXPECT_EQ(PowerSingle(7, 0), 1);
  EXPECT_EQ(PowerSingle(2, -2), 0.25f);
  EXPECT_FLOAT_EQ(PowerSingle(4, 0.5f), 2);
  EXPECT_EQ(IntPower(3, 5), 243);
  EXPECT_NEAR(static_cast<double>(ArcCosExtended(0)), M_PI / 2, 1e-15);
  EXPECT_NEAR(static_cast<double>(ArcSinExtended(1)), M_PI / 2, 1e-15);
}

TEST(VectorGeometry, SameBitsSeesSignedZeroAndNaNPatterns) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 0.0f == -0.0f is true as a float comparison, but the sign bits differ. NaN is the reverse
  // case: unequal to itself, yet identical in bits.
  EXPECT_FALSE(Vec4SameBits({0, 0, 0, 0}, {-0.0f, 0, 0, 0}));
  EXPECT_TRUE(Vec4SameBits({nan, 1, 2, 3}, {nan, 1, 2, 3}));
  EXPECT_TRUE(Vec4SameBits3({1, 2, 3, 4}, {1, 2, 3, 5}));
  // Unlike the SameBits functions, this accepts -0.0f as zero. W is left out of the test, so 7
  // there does not matter.
  EXPECT_TRUE(Vec4IsNull3({-0.0f, 0, 0, 7}));
}

TEST(VectorGeometry, NormalisationHasNoZeroGuard) {
  TVector4f p{0, 0, 0, 1};
  Vec4NormalizeInPlace(p);
  EXPECT_TRUE(std::isnan(p.X) && std::isnan(p.Y) && std::isnan(p.Z));
  // W starts at 1 and is cleared, so a point passed through this call loses its homogeneous
  // coordinate.
  EXPECT_EQ(p.W, 0);
  TVector3f v = Vec3Normalized({3, 0, 4});
  EXPECT_FLOAT_EQ(v.X, 0.6f);
  EXPECT_FLOAT_EQ(v.Z, 0.8f);
}

TEST(VectorGeometry, ArrayRoutinesWithCountZeroTouchNothing) {
  TVector3f a[2] = {{1, 2, 3}, {4, 5, 6}};
  TVector3f d[2] = {{7, 7, 7}, {7, 7, 7}};
  Vec3ArrayNormalize(a, 0);
  Vec3ArrayAddConstant(a, {1, 1, 1}, 0, d);
  EXPECT_EQ(a[0].X, 1);
  EXPECT_EQ(d[0].X, 7);
  Vec3ArrayAddConstant(a, {1, 1, 1}, 2, d);
  EXPECT_EQ(d[1].Z, 7);
}

TEST(VectorGeometry, CrossDotCombine) {
  const TVector3f c = Vec3Cross(XVector, YVector);
  // A bitwise match also requires the zero components of the cross product to be +0, not -0.
  EXPECT_TRUE(Vec3SameBits(c, ZVector));
  EXPECT_EQ(Vec3Dot({1, 2, 3}, {4, 5, 6}), 32);
  EXPECT_EQ(Vec4Cross({1, 0, 0, 9}, {0, 1, 0, 9}).W, 0);
  // Subtracts the part of the vector along the unit axis: Z becomes 3 - 3 * 1 = 0, while W passes
  // through unchanged.
  const TVector4f r = Vec3RemoveComponent({1, 2, 3, 7}, ZVector);
  EXPECT_EQ(r.Z, 0);
  EXPECT_EQ(r.W, 7);
  const TVector3f l = Vec3Lerp({0, 0, 0}, {2, 4, 6}, 0.5f);
  EXPECT_EQ(l.Y, 2);
}

TEST(MatrixGeometry, InvertThresholdIsEpsilon) {
  // Determinant 1e-41 is below EPSILON: identity. 1e-39 is above: a real inverse.
  const float a = std::cbrt(1e-41f);
  TMatrix4f m = Mat4ScaleTranslation({a, a, a, 1}, {0, 0, 0, 1});
  Mat4InvertInPlace(m);
  EXPECT_EQ(std::memcmp(&m, &IdentityHmgMatrix, sizeof m), 0);

  const float b = 1e-13f;
  TMatrix4f n = Mat4ScaleTranslation({b, b, b, 1}, {1, 2, 3, 1});
  const TMatrix4f orig = n;
  Mat4InvertInPlace(n);
  // The inverse holds values around 1e13, so each is divided by its expected size to make the
  // tolerance relative. Undoing the scale also scales the translation: -3 / 1e-13 = -3e13 for Z.
  EXPECT_NEAR(n[0][0] / 1e13f, 1, 1e-4);
  EXPECT_NEAR(n[3][0] / -1e13f, 1, 1e-4);
  EXPECT_NEAR(n[3][2] / -3e13f, 1, 1e-4);
  EXPECT_EQ(n[3][3], 1);
  EXPECT_EQ(orig[0][0], b);
}

TEST(MatrixGeometry, RotationsAndProducts) {
  // The axis rotation is laid out with the sine terms mirrored against Mat4RotationZ:
  // applied to a row vector it turns by minus the angle.
  const TMatrix4f rz = Mat4RotationAxis(ZVector, static_cast<float>(M_PI / 2));
  const TVector4f v = Vec4MulMat4({1, 0, 0, 1}, rz);
  EXPECT_NEAR(v.X, 0, 1e-7);
  EXPECT_NEAR(v.Y, -1, 1e-7);
  // The arguments are sine then cosine. The mirrored quarter turn corresponds to -90 degrees,
  // hence -1 and 0.
  const TMatrix4f rz2 = Mat4RotationZ(-1, 0);
  ExpectMatNear(rz, rz2, 1e-7f);
  const TMatrix4f t = Mat4ScaleTranslation({1, 1, 1, 1}, {5, 6, 7, 1});
  // The rotation takes (1, 0, 0) to (0, -1, 0) first, then the translation adds (5, 6, 7), giving
  // (5, 5, 7).
  const TVector3f p = Vec3TransformPoint({1, 0, 0}, Mat4Mul(rz, t));
  EXPECT_NEAR(p.X, 5, 1e-6);
  EXPECT_NEAR(p.Y, 5, 1e-6);
  EXPECT_NEAR(p.Z, 7, 1e-6);
  TMatrix4f m = Mat4Mul(rz, t);
  // The destination is also both operands, so the product must not overwrite cells that are still
  // to be read. The expected value is built from fresh temporaries.
  Mat4MulSafe(m, m, m);
  ExpectMatNear(m, Mat4Mul(Mat4Mul(rz, t), Mat4Mul(rz, t)), 1e-5f);
}

TEST(MatrixGeometry, AnglePreservingInverseUndoesRotationScaleTranslation) {
  TMatrix4f m = Mat4Mul(Mat4RotationAxis({1, 2, 3}, 0.7f), Mat4ScaleTranslation({2, 2, 2, 1}, {1, -2, 3, 1}));
  ExpectMatNear(Mat4Mul(m, Mat4AnglePreservingInverse(m)), IdentityHmgMatrix, 1e-5f);
  TMatrix4f general = m;
  Mat4InvertInPlace(general);
  ExpectMatNear(general, Mat4AnglePreservingInverse(m), 1e-5f);
  // A uniform scale of 2 contributes 2^3 = 8, so the rotation must contribute exactly 1 even
  // though the axis {1, 2, 3} is not of unit length.
  EXPECT_FLOAT_EQ(Mat4Determinant(m), 8);
}

TEST(ScalarMath, PackedPathFlagComesFromExtendedLeafBit31) {
  platform::TCpuidSnapshot id;
  id.MaxExtendedLeaf = 0x80000001u;
  id.Ext1Edx = 0x80000000u;
  platform::SetCpuidSnapshotOverride(id);
  InitVectorGeometry();
  EXPECT_TRUE(PackedPathAvailable());
  // Bit 31 stays set in Ext1Edx; only the maximum leaf drops below 0x80000001, so the flag must be
  // ignored when its leaf is not reported.
  id.MaxExtendedLeaf = 0x80000000u;  // leaf not available
  platform::SetCpuidSnapshotOverride(id);
  InitVectorGeometry();
  EXPECT_FALSE(PackedPathAvailable());
  // Removing the override is not enough: the path choice is refreshed by InitVectorGeometry, so it
  // has to run again or later tests would keep the choice made above.
  platform::SetCpuidSnapshotOverride(std::nullopt);
  InitVectorGeometry();
}
