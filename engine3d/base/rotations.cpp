/*
 * Builds rotations as quaternions from axis angles or Euler triples, blends them, and turns them
 * into matrices that act on row vectors. Mat4Decompose goes the other way and splits a matrix into
 * scale, shear, rotation, translation and perspective. EulerAnglesLerp joins both halves: degrees
 * to quaternions, slerp, matrix, then angles again, which works because the decomposition reads
 * its angles in the same ZYX order.
 */
#include "engine3d/base/rotations.h"

#include <cmath>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_geometry.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

namespace {

inline float S(TExt V) { return static_cast<float>(V); }
inline TExt E(float V) { return V; }

// Slot (1..3) of the X, Y and Z rotation for each Euler order.
constexpr uint8_t cEulerSlots[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {3, 1, 2}, {2, 3, 1}, {3, 2, 1}};

}  // namespace

TExt QuatMagnitude(const TQuaternion& Q) { return std::sqrt(Vec4Dot(Q, Q)); }

void QuatNormalizeInPlace(TQuaternion& Q) {
  const TExt m = QuatMagnitude(Q);
  // Guards the division: a quaternion this short has no usable direction.
  if (m > EPSILON2) {
    const TExt k = 1 / m;
    Q = {S(Q.X * k), S(Q.Y * k), S(Q.Z * k), S(Q.W * k)};
  } else {
    Q = IdentityQuaternion;
  }
}

// The product is not commutative: the result rotates by B first, then by A.
TQuaternion QuatMul(const TQuaternion& A, const TQuaternion& B) {
  TQuaternion r;
  r.W = S(E(A.W) * B.W - E(A.X) * B.X - E(A.Y) * B.Y - E(A.Z) * B.Z);
  r.X = S(E(A.W) * B.X + E(A.X) * B.W + E(A.Y) * B.Z - E(A.Z) * B.Y);
  r.Y = S(E(A.W) * B.Y + E(A.Y) * B.W + E(A.Z) * B.X - E(A.X) * B.Z);
  r.Z = S(E(A.W) * B.Z + E(A.Z) * B.W + E(A.X) * B.Y - E(A.Y) * B.X);
  return r;
}

TMatrix4f QuatToMatrix(const TQuaternion& Q) {
  TQuaternion q = Q;
  QuatNormalizeInPlace(q);
  const TExt x = q.X, y = q.Y, z = q.Z, w = q.W;
  TMatrix4f m = EmptyHmgMatrix;
  m[0][0] = S(1 - 2 * (y * y + z * z));
  m[0][1] = S(2 * (x * y + w * z));
  m[0][2] = S(2 * (x * z - w * y));
  m[1][0] = S(2 * (x * y - w * z));
  m[1][1] = S(1 - 2 * (z * z + x * x));
  m[1][2] = S(2 * (y * z + w * x));
  m[2][0] = S(2 * (x * z + w * y));
  m[2][1] = S(2 * (y * z - w * x));
  m[2][2] = S(1 - 2 * (y * y + x * x));
  m[3][3] = 1;
  return m;
}

// Dividing the sine by the axis length lets Axis have any length but zero. 90 degrees about
// (0,0,2): h is 45 degrees, k about 0.354, giving Z and W of about 0.707.
TQuaternion QuatFromAxisAngle(const TVector3f& Axis, float Degrees) {
  const TExt h = DegreesToRadians(E(Degrees) * 0.5L);
  const TExt k = std::sin(h) / Vec3Length(Axis);
  return {S(Axis.X * k), S(Axis.Y * k), S(Axis.Z * k), S(std::cos(h))};
}

TQuaternion QuatFromEulerRaw(float X, float Y, float Z, TEulerOrder Order) {
  PLATFORM_ASSERT(Order <= 5);
  TQuaternion slot[3];
  // The table maps each axis to its place in the product. Order 3 (eulYZX) has the row {3, 1, 2}:
  // X goes to slot 3, Y to slot 1 and Z to slot 2, so the result is Y * Z * X.
  slot[cEulerSlots[Order][0] - 1] = QuatFromAxisAngle(XVector, X);
  slot[cEulerSlots[Order][1] - 1] = QuatFromAxisAngle(YVector, Y);
  slot[cEulerSlots[Order][2] - 1] = QuatFromAxisAngle(ZVector, Z);
  return QuatMul(slot[0], QuatMul(slot[1], slot[2]));
}

TQuaternion QuatFromEuler(float X, float Y, float Z, TEulerOrder Order) {
  PLATFORM_ASSERT(Order <= 5);
  float* middle;
  switch (Order) {
    case 0:
    case 5: middle = &Y; break;
    case 1:
    case 3: middle = &Z; break;
    default: middle = &X; break;
  }
  const float angle = *middle;
  // At a middle angle of 90 degrees the outer two axes line up. The pointer changes the by-value
  // parameter itself, so each call below sees the shifted angle, and the saved angle keeps the
  // second shift independent of the first.
  if (std::fabs(std::fabs(E(angle)) - 90) <= EPSILON2) {
    *middle = angle - 0.001f;
    const TQuaternion q1 = QuatFromEulerRaw(X, Y, Z, Order);
    *middle = angle + 0.001f;
    const TQuaternion q2 = QuatFromEulerRaw(X, Y, Z, Order);
    return QuatSlerp(q1, q2, 0.5f);
  }
  return QuatFromEulerRaw(X, Y, Z, Order);
}

TQuaternion QuatSlerp(const TQuaternion& Q1, const TQuaternion& Q2, float T) {
  TQuaternion q2 = Q2;
  TExt dot = Vec4Dot(Q1, Q2);
  // q and -q are the same rotation; flipping one takes the shorter arc.
  if (dot < 0) {
    q2 = Vec4Negated(q2);
    dot = -dot;
  }
  TExt k0, k1;
  // Nearly equal inputs would divide by a sine close to zero, so they are blended linearly. This
  // branch also catches a dot rounded slightly above 1, for which the arc cosine has no real
  // value.
  if (1 - dot > EPSILON2) {
    const TExt omega = ArcCosExtended(dot), so = std::sin(omega);
    k0 = std::sin((1 - E(T)) * omega) / so;
    k1 = std::sin(E(T) * omega) / so;
  } else {
    k0 = 1 - E(T);
    k1 = T;
  }
  TQuaternion r;
  for (int i = 0; i < 4; ++i) r[i] = S(k0 * Q1[i] + k1 * q2[i]);
  QuatNormalizeInPlace(r);
  return r;
}

TVector3f EulerAnglesLerp(const TVector3f& A, const TVector3f& B, float T) {
  // Equal triples skip the round trip, which could return different angles for the same rotation.
  if (Vec3SameBits(A, B)) return A;
  const TQuaternion qa = QuatFromEuler(S(RadiansToDegrees(A.X)), S(RadiansToDegrees(A.Y)), S(RadiansToDegrees(A.Z)), eulZYX);
  const TQuaternion qb = QuatFromEuler(S(RadiansToDegrees(B.X)), S(RadiansToDegrees(B.Y)), S(RadiansToDegrees(B.Z)), eulZYX);
  TTransformations t{};
  Mat4Decompose(QuatToMatrix(QuatSlerp(qa, qb, T)), t);
  return {t[ttRotateX], t[ttRotateY], t[ttRotateZ]};
}

bool Mat4Decompose(const TMatrix4f& M, TTransformations& T) {
  TMatrix4f l = M;
  if (l[3][3] == 0) return false;
  const TExt w = l[3][3];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) l[i][j] = S(l[i][j] / w);

  // p is the matrix without its perspective column. It serves the singularity test and then the
  // perspective solve; both early exits leave T untouched.
  TMatrix4f p = l;
  p[0][3] = p[1][3] = p[2][3] = 0;
  p[3][3] = 1;
  if (Mat4Determinant(p) == 0) return false;

  if (l[0][3] != 0 || l[1][3] != 0 || l[2][3] != 0) {
    const TVector4f rhs{l[0][3], l[1][3], l[2][3], l[3][3]};
    Mat4InvertInPlace(p);
    Mat4TransposeInPlace(p);
    const TVector4f persp = Vec4MulMat4(rhs, p);
    for (int i = 0; i < 4; ++i) T[ttPerspectiveX + i] = persp[i];
    l[0][3] = l[1][3] = l[2][3] = 0;
    l[3][3] = 1;
  } else {
    for (int i = 0; i < 4; ++i) T[ttPerspectiveX + i] = 0;
  }

  for (int i = 0; i < 3; ++i) {
    T[ttTranslateX + i] = l[3][i];
    l[3][i] = 0;
  }

  // Gram-Schmidt on the rows: each is stripped of its parts along the earlier ones, then
  // normalised, so the order matters. Rows (2,0,0) and (6,3,0) give scale X 2, raw shear 6,
  // remainder (0,3,0), scale Y 3 and final shear XY 6 / 3 = 2.
  TVector3f r0 = AsVec3(l[0]), r1 = AsVec3(l[1]), r2 = AsVec3(l[2]);
  // The scale of each axis is its length once the shears are taken out.
  T[ttScaleX] = S(Vec3Length(r0));
  r0 = Vec3Scaled(r0, S(1 / E(T[ttScaleX])));
  T[ttShearXY] = S(Vec3Dot(r0, r1));
  r1 = Vec3Combine2(r1, r0, 1, -T[ttShearXY]);
  T[ttScaleY] = S(Vec3Length(r1));
  r1 = Vec3Scaled(r1, S(1 / E(T[ttScaleY])));
  T[ttShearXY] = S(T[ttShearXY] / E(T[ttScaleY]));
  T[ttShearXZ] = S(Vec3Dot(r0, r2));
  r2 = Vec3Combine2(r2, r0, 1, -T[ttShearXZ]);
  T[ttShearYZ] = S(Vec3Dot(r1, r2));
  r2 = Vec3Combine2(r2, r1, 1, -T[ttShearYZ]);
  T[ttScaleZ] = S(Vec3Length(r2));
  r2 = Vec3Scaled(r2, S(1 / E(T[ttScaleZ])));
  T[ttShearXZ] = S(T[ttShearXZ] / E(T[ttScaleZ]));
  T[ttShearYZ] = S(T[ttShearYZ] / E(T[ttScaleZ]));

  // A negative triple product means the axes are mirrored, which no rotation can express. Negating
  // all three axes and all three scales moves the mirroring into the scales and leaves their
  // products unchanged.
  if (Vec3Dot(r0, Vec3Cross(r1, r2)) < 0) {
    for (int i = 0; i < 3; ++i) T[ttScaleX + i] = -T[ttScaleX + i];
    r0 = Vec3Negated(r0);
    r1 = Vec3Negated(r1);
    r2 = Vec3Negated(r2);
  }

  // In the ZYX layout r0.Z is -sin Y, while r1.Z and r2.Z are sin X and cos X times cos Y. The arc
  // sine keeps Y within +-90 degrees, so cos Y is not negative and cancels inside atan2.
  T[ttRotateY] = S(ArcSinExtended(-E(r0.Z)));
  if (std::cos(E(T[ttRotateY])) != 0) {
    T[ttRotateX] = S(std::atan2(E(r1.Z), E(r2.Z)));
    T[ttRotateZ] = S(std::atan2(E(r0.Y), E(r0.X)));
  } else {
    T[ttRotateX] = S(std::atan2(E(r1.X), E(r1.Y)));
    T[ttRotateZ] = 0;
  }
  return true;
}

}  // namespace engine3d
