// Matrix construction, products, determinants and inversion of the geometry base.
// Row vectors are multiplied on the left (v' = v.M); row 3 holds the translation.
#pragma once

#include "engine3d/base/vector_types.h"

namespace engine3d {

// Identity with diagonal (s.x, s.y, s.z, 1) and row 3 = (t.x, t.y, t.z, 1).
TMatrix4f Mat4ScaleTranslation(const TVector4f& Scale, const TVector4f& Translation);
TMatrix4f Mat4RotationX(float Sine, float Cosine);
TMatrix4f Mat4RotationY(float Sine, float Cosine);
TMatrix4f Mat4RotationZ(float Sine, float Cosine);
// Rotation by Angle radians about Axis (normalised on a copy).
TMatrix4f Mat4RotationAxis(const TVector3f& Axis, float Angle);
TMatrix4f Mat4RotationAxisOf(const TVector4f& Axis, float Angle);

// Result must not alias an input (use Mat4MulSafe for that).
TMatrix4f Mat4Mul(const TMatrix4f& A, const TMatrix4f& B);
void Mat4MulSafe(const TMatrix4f& A, const TMatrix4f& B, TMatrix4f& Result);
TVector4f Vec4MulMat4(const TVector4f& V, const TMatrix4f& M);
TVector3f Vec3TransformPoint(const TVector3f& V, const TMatrix4f& M);

float Mat3Determinant(float A1, float A2, float A3, float B1, float B2, float B3, float C1, float C2, float C3);
float Mat4Determinant(const TMatrix4f& M);
void Mat4AdjointInPlace(TMatrix4f& M);
// The factor is extended so that 1/determinant of a tiny determinant does not overflow.
void Mat4ScaleInPlace(TMatrix4f& M, TExt Factor);
void Mat4TransposeInPlace(TMatrix4f& M);
// |determinant| below EPSILON gives the identity.
void Mat4InvertInPlace(TMatrix4f& M);
// Transposed 3x3 part times Factor; the rest of M is left as it was.
void Mat4TransposedScaled3(TMatrix4f& M, TExt Factor);
// Inverse of a rotation, uniform scale and translation.
TMatrix4f Mat4AnglePreservingInverse(const TMatrix4f& M);
void Mat4Orthonormalize(TMatrix4f& M);
void Vec4RotateAroundAxis(TVector4f& V, const TVector3f& Axis, float Angle);

}  // namespace engine3d
