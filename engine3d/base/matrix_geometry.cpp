/*
 * Builds 4x4 float matrices, combines and inverts them, and applies them to row vectors. Sums of
 * products are carried in TExt and narrowed to float through S, while E widens a factor so that
 * the arithmetic around it runs in TExt. General inversion goes from determinant to adjoint to
 * scaling, with Minor serving the first two steps; the angle-preserving inverse takes a shorter
 * path through a scaled transpose. No state is kept between calls.
 */
#include "engine3d/base/matrix_geometry.h"

#include <cmath>

#include "engine3d/base/vector_geometry.h"

namespace engine3d {

namespace {

inline float S(TExt V) { return static_cast<float>(V); }
inline TExt E(float V) { return V; }

// Determinant of the 3x3 matrix left when row R and column C are removed.
float Minor(const TMatrix4f& M, int R, int C) {
  float v[9];
  int n = 0;
  // Columns of the minor are passed as (a1, a2, a3), (b1, b2, b3), (c1, c2, c3).
  for (int j = 0; j < 4; ++j) {
    if (j == C) continue;
    for (int i = 0; i < 4; ++i) {
      if (i == R) continue;
      v[n++] = M[i][j];
    }
  }
  return Mat3Determinant(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

}  // namespace

TMatrix4f Mat4ScaleTranslation(const TVector4f& Scale, const TVector4f& Translation) {
  TMatrix4f m = IdentityHmgMatrix;
  m[0][0] = Scale.X;
  m[1][1] = Scale.Y;
  m[2][2] = Scale.Z;
  m[3] = {Translation.X, Translation.Y, Translation.Z, 1};
  return m;
}

TMatrix4f Mat4RotationX(float Sine, float Cosine) {
  TMatrix4f m = EmptyHmgMatrix;
  m[0][0] = 1;
  m[1][1] = Cosine;
  m[1][2] = Sine;
  m[2][1] = -Sine;
  m[2][2] = Cosine;
  m[3][3] = 1;
  return m;
}

TMatrix4f Mat4RotationY(float Sine, float Cosine) {
  TMatrix4f m = EmptyHmgMatrix;
  m[0][0] = Cosine;
  m[0][2] = -Sine;
  m[1][1] = 1;
  m[2][0] = Sine;
  m[2][2] = Cosine;
  m[3][3] = 1;
  return m;
}

TMatrix4f Mat4RotationZ(float Sine, float Cosine) {
  TMatrix4f m = EmptyHmgMatrix;
  m[0][0] = Cosine;
  m[0][1] = Sine;
  m[1][0] = -Sine;
  m[1][1] = Cosine;
  m[2][2] = 1;
  m[3][3] = 1;
  return m;
}

// With Axis (1, 0, 0) row 1 comes out as (0, c, -s, 0), so the same angle turns the opposite way
// to Mat4RotationX.
TMatrix4f Mat4RotationAxis(const TVector3f& Axis, float Angle) {
  const TVector3f a = Vec3Normalized(Axis);
  const TExt x = a.X, y = a.Y, z = a.Z;
  const TExt c = std::cos(E(Angle)), s = std::sin(E(Angle)), t = 1 - c;
  TMatrix4f m;
  m[0] = {S(t * x * x + c), S(t * x * y - z * s), S(t * z * x + y * s), 0};
  m[1] = {S(t * x * y + z * s), S(t * y * y + c), S(t * y * z - x * s), 0};
  m[2] = {S(t * z * x - y * s), S(t * y * z + x * s), S(t * z * z + c), 0};
  m[3] = {0, 0, 0, 1};
  return m;
}

TMatrix4f Mat4RotationAxisOf(const TVector4f& Axis, float Angle) { return Mat4RotationAxis(AsVec3(Axis), Angle); }

TMatrix4f Mat4Mul(const TMatrix4f& A, const TMatrix4f& B) {
  TMatrix4f r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = S(E(A[i][0]) * B[0][j] + E(A[i][1]) * B[1][j] + E(A[i][2]) * B[2][j] + E(A[i][3]) * B[3][j]);
  return r;
}

void Mat4MulSafe(const TMatrix4f& A, const TMatrix4f& B, TMatrix4f& Result) {
  const TMatrix4f t = Mat4Mul(A, B);
  Result = t;
}

TVector4f Vec4MulMat4(const TVector4f& V, const TMatrix4f& M) {
  TVector4f r;
  for (int j = 0; j < 4; ++j) r[j] = S(E(V.X) * M[0][j] + E(V.Y) * M[1][j] + E(V.Z) * M[2][j] + E(V.W) * M[3][j]);
  return r;
}

// Treats V as having W = 1, so row 3 is added whole; column 3 of M is ignored and there is no
// division by W.
TVector3f Vec3TransformPoint(const TVector3f& V, const TMatrix4f& M) {
  TVector3f r;
  for (int j = 0; j < 3; ++j) r[j] = S(E(V.X) * M[0][j] + E(V.Y) * M[1][j] + E(V.Z) * M[2][j] + M[3][j]);
  return r;
}

float Mat3Determinant(float A1, float A2, float A3, float B1, float B2, float B3, float C1, float C2, float C3) {
  return S(E(A1) * (E(B2) * C3 - E(B3) * C2) - E(B1) * (E(A2) * C3 - E(A3) * C2) + E(C1) * (E(A2) * B3 - E(A3) * B2));
}

float Mat4Determinant(const TMatrix4f& M) {
  return S(E(M[0][0]) * Minor(M, 0, 0) - E(M[0][1]) * Minor(M, 0, 1) + E(M[0][2]) * Minor(M, 0, 2) -
           E(M[0][3]) * Minor(M, 0, 3));
}

void Mat4AdjointInPlace(TMatrix4f& M) {
  // Each entry is computed from nine source entries, so the minors must come from an untouched
  // copy.
  const TMatrix4f src = M;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const float minor = Minor(src, j, i);  // transposed cofactor
      M[i][j] = ((i + j) & 1) ? -minor : minor;
    }
}

void Mat4ScaleInPlace(TMatrix4f& M, TExt Factor) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) M[i][j] = S(M[i][j] * Factor);
}

void Mat4TransposeInPlace(TMatrix4f& M) {
  // Starting j above the diagonal swaps each pair once; a full sweep would swap it back.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const float t = M[i][j];
      M[i][j] = M[j][i];
      M[j][i] = t;
    }
}

void Mat4InvertInPlace(TMatrix4f& M) {
  // The determinant must be taken before the adjoint overwrites M. For diagonal (2, 2, 2, 1) d is
  // 8, the adjoint is diagonal (4, 4, 4, 8), and scaling by 1/8 gives (0.5, 0.5, 0.5, 1).
  const float d = Mat4Determinant(M);
  if (std::fabs(d) < EPSILON) {
    M = IdentityHmgMatrix;
    return;
  }
  Mat4AdjointInPlace(M);
  Mat4ScaleInPlace(M, 1 / E(d));
}

void Mat4TransposedScaled3(TMatrix4f& M, TExt Factor) {
  const TMatrix4f src = M;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = S(src[j][i] * Factor);
}

TMatrix4f Mat4AnglePreservingInverse(const TMatrix4f& M) {
  const float s = S(Vec4Norm3(M[0]));
  if (std::fabs(s) < EPSILON) return IdentityHmgMatrix;
  TMatrix4f r = M;
  // The transpose of a rotation scaled by k is k squared times its inverse, so s has to be the
  // squared length of row 0.
  Mat4TransposedScaled3(r, 1 / E(s));
  r[0][3] = r[1][3] = r[2][3] = 0;
  r[3][3] = 1;
  // The new translation is minus the old one carried through the finished 3x3 block, so this has
  // to follow the transpose.
  for (int i = 0; i < 3; ++i) r[3][i] = S(-(E(r[0][i]) * M[3][0] + E(r[1][i]) * M[3][1] + E(r[2][i]) * M[3][2]));
  return r;
}

void Mat4Orthonormalize(TMatrix4f& M) {
  Vec4NormalizeInPlace(M[0]);
  Vec4NormalizeInPlace(M[1]);
  M[2] = Vec4Cross(M[0], M[1]);
  // Row 1 keeps its direction, and row 0 is rebuilt perpendicular to it. Setting row 3 afterwards
  // discards the translation.
  M[0] = Vec4Cross(M[1], M[2]);
  M[3] = {0, 0, 0, 1};
}

void Vec4RotateAroundAxis(TVector4f& V, const TVector3f& Axis, float Angle) {
  V = Vec4MulMat4(V, Mat4RotationAxis(Axis, Angle));
}

}  // namespace engine3d
