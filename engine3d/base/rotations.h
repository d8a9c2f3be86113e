// Quaternions, Euler-angle rotations, spherical interpolation and matrix decomposition.
#pragma once

#include <array>
#include <cstdint>

#include "engine3d/base/vector_types.h"

namespace engine3d {

// Order in which the three axis rotations are composed: slot1 (x) slot2 (x) slot3.
using TEulerOrder = uint8_t;
inline constexpr TEulerOrder eulXYZ = 0, eulXZY = 1, eulYXZ = 2, eulYZX = 3, eulZXY = 4, eulZYX = 5;

// Filled by Mat4Decompose: 0..2 scale, 3..5 shear XY, XZ, YZ, 6..8 rotation about X, Y, Z
// (radians), 9..11 translation, 12..15 perspective.
using TTransformations = std::array<float, 16>;
enum TTransType : int {
  ttScaleX, ttScaleY, ttScaleZ, ttShearXY, ttShearXZ, ttShearYZ, ttRotateX, ttRotateY, ttRotateZ,
  ttTranslateX, ttTranslateY, ttTranslateZ, ttPerspectiveX, ttPerspectiveY, ttPerspectiveZ, ttPerspectiveW
};

TExt QuatMagnitude(const TQuaternion& Q);
// A magnitude not above EPSILON2 gives the identity quaternion.
void QuatNormalizeInPlace(TQuaternion& Q);
TQuaternion QuatMul(const TQuaternion& A, const TQuaternion& B);
TMatrix4f QuatToMatrix(const TQuaternion& Q);
TQuaternion QuatFromAxisAngle(const TVector3f& Axis, float Degrees);
// Angles in degrees. A middle angle within EPSILON2 of +-90 is replaced by the halfway
// slerp of the rotations 0.001 degree either side of it.
TQuaternion QuatFromEuler(float X, float Y, float Z, TEulerOrder Order);
TQuaternion QuatFromEulerRaw(float X, float Y, float Z, TEulerOrder Order);
TQuaternion QuatSlerp(const TQuaternion& Q1, const TQuaternion& Q2, float T);
// Angle triples in radians, interpolated through quaternions (order ZYX).
TVector3f EulerAnglesLerp(const TVector3f& A, const TVector3f& B, float T);
// Scale, shear, rotation, translation and perspective of M; false when M is singular.
// The scales are the lengths of the axes (not their squares).
bool Mat4Decompose(const TMatrix4f& M, TTransformations& T);

}  // namespace engine3d
