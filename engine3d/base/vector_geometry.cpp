/*
 * Implements arithmetic on three-float and four-float vectors: construction, sums, products,
 * lengths, normalisation, bit comparison and interpolation. The routines keep no state, so they
 * can be called in any order. Those on four-float records differ mainly in how they treat W: some
 * compute it like the other components, some keep it, and some force it to 1 for a point or 0 for
 * a direction. Array forms loop over the single-vector routines, and several in-place forms assign
 * the result of the value-returning ones.
 */
#include "engine3d/base/vector_geometry.h"

#include <cmath>
#include <cstring>

namespace engine3d {

namespace {

// Rounds an extended intermediate back to the stored single precision.
inline float S(TExt V) { return static_cast<float>(V); }
// Widens one operand so that the arithmetic it takes part in is done in extended precision;
// without it a product of two floats could be rounded to single before the sum.
inline TExt E(float V) { return V; }

}  // namespace

TVector3f Vec3Make(float X, float Y, float Z) { return {X, Y, Z}; }
void Vec3Set(TVector3f& V, float X, float Y, float Z) { V = {X, Y, Z}; }
// memmove copies the bits unchanged and allows Dest and Source to be the same vector.
TVector3f& Vec3Assign(TVector3f& Dest, const TVector3f& Source) {
  std::memmove(&Dest, &Source, sizeof(TVector3f));
  return Dest;
}
TVector4f Vec4FromVec3(const TVector3f& V, float W) { return {V.X, V.Y, V.Z, W}; }
void Vec4Set(TVector4f& V, float X, float Y, float Z, float W) { V = {X, Y, Z, W}; }
TVector4f Vec4MakePoint(float X, float Y, float Z) { return {X, Y, Z, 1}; }
TVector4f Vec4PointFromVec3(const TVector3f& V) { return {V.X, V.Y, V.Z, 1}; }
TVector4f Vec4Make(float X, float Y, float Z, float W) { return {X, Y, Z, W}; }
void Vec4SetFromVec3(TVector4f& V, const TVector3f& Source, float W) { V = {Source.X, Source.Y, Source.Z, W}; }
TVector4f& Vec4Assign(TVector4f& Dest, const TVector4f& Source) {
  std::memmove(&Dest, &Source, sizeof(TVector4f));
  return Dest;
}
void Vec4SetPoint(TVector4f& V, float X, float Y, float Z) { V = {X, Y, Z, 1}; }
void Vec4SetPointFromVec3(TVector4f& V, const TVector3f& Source) { V = {Source.X, Source.Y, Source.Z, 1}; }
// Source.W is dropped, not divided out: (2, 4, 6, 2) becomes (2, 4, 6, 1).
void Vec4SetPointFromVec4(TVector4f& V, const TVector4f& Source) { V = {Source.X, Source.Y, Source.Z, 1}; }
void Vec4SetXYZ(TVector4f& V, float X, float Y, float Z) {
  V.X = X;
  V.Y = Y;
  V.Z = Z;
}
void Vec4SetDirectionFromVec4(TVector4f& V, const TVector4f& Source) { V = {Source.X, Source.Y, Source.Z, 0}; }
// All-zero bytes are 0.0 in each component, W included.
void Vec4Clear(TVector4f& V) { std::memset(&V, 0, sizeof(TVector4f)); }

TVector3f Vec3Add(const TVector3f& A, const TVector3f& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
TVector3f Vec3Sub(const TVector3f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
TVector4f Vec4Add(const TVector4f& A, const TVector4f& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z, A.W + B.W}; }
TVector4f Vec4Sub(const TVector4f& A, const TVector4f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z, A.W - B.W}; }
void Vec4SubTo(const TVector4f& A, const TVector4f& B, TVector4f& Result) { Result = Vec4Sub(A, B); }
void Vec3AddInPlace(TVector3f& A, const TVector3f& B) {
  A.X += B.X;
  A.Y += B.Y;
  A.Z += B.Z;
}
void Vec3SubInPlace(TVector3f& A, const TVector3f& B) {
  A.X -= B.X;
  A.Y -= B.Y;
  A.Z -= B.Z;
}
void Vec3AddInPlace(TVector4f& A, const TVector4f& B) {
  A.X += B.X;
  A.Y += B.Y;
  A.Z += B.Z;
}
void Vec3SubInPlace(TVector4f& A, const TVector4f& B) {
  A.X -= B.X;
  A.Y -= B.Y;
  A.Z -= B.Z;
}
void Vec4SubInPlace(TVector4f& A, const TVector4f& B) { A = Vec4Sub(A, B); }
// W becomes 1 whatever it held before, so the result is a point even if P was not one.
void Vec4AddVec3ToPoint(TVector4f& P, const TVector3f& V) {
  P.X += V.X;
  P.Y += V.Y;
  P.Z += V.Z;
  P.W = 1;
}
// The difference of two positions is a direction, hence W = 0; Vec4SubKeepW is the form that
// preserves the W of A.
TVector4f Vec4SubAsDirection(const TVector4f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z, 0}; }
TVector4f Vec4SubKeepW(const TVector4f& A, const TVector3f& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z, A.W}; }

// Source and Dest may be the same array, as each item is read before it is written;
// TAffineVectorList::Translate relies on this.
void Vec3ArrayAddConstant(const TVector3f* Source, const TVector3f& Delta, int32_t Count, TVector3f* Dest) {
  const TVector3f d = Delta;  // Delta may live inside the array being written
  for (int32_t i = 0; i < Count; ++i) Dest[i] = Vec3Add(Source[i], d);
}

// Adds F times U to V. Each component depends just on its own counterpart, so U may be V itself:
// with F = 0.5 that scales V by 1.5.
void Vec3CombineInPlace(TVector3f& V, const TVector3f& U, float F) {
  V.X = S(E(V.X) + E(U.X) * F);
  V.Y = S(E(V.Y) + E(U.Y) * F);
  V.Z = S(E(V.Z) + E(U.Z) * F);
}
void Vec3CombineInPlace(TVector4f& V, const TVector4f& U, float F) {
  V.X = S(E(V.X) + E(U.X) * F);
  V.Y = S(E(V.Y) + E(U.Y) * F);
  V.Z = S(E(V.Z) + E(U.Z) * F);
}
// Both products and their sum stay extended, so each component is rounded once; Vec3AddScaled uses
// this with F1 = 1.
TVector3f Vec3Combine2(const TVector3f& A, const TVector3f& B, float F1, float F2) {
  return {S(E(F1) * A.X + E(F2) * B.X), S(E(F1) * A.Y + E(F2) * B.Y), S(E(F1) * A.Z + E(F2) * B.Z)};
}
TVector3f Vec3AddScaled(const TVector3f& A, const TVector3f& B, float F) { return Vec3Combine2(A, B, 1, F); }
TVector4f Vec4Combine(const TVector4f& A, const TVector4f& B, float F) {
  return {S(E(A.X) + E(F) * B.X), S(E(A.Y) + E(F) * B.Y), S(E(A.Z) + E(F) * B.Z), S(E(A.W) + E(F) * B.W)};
}

// The sum is returned unrounded, so callers can go on in extended precision.
TExt Vec3Dot(const TVector3f& A, const TVector3f& B) { return E(A.X) * B.X + E(A.Y) * B.Y + E(A.Z) * B.Z; }
TExt Vec4Dot3(const TVector4f& A, const TVector4f& B) { return E(A.X) * B.X + E(A.Y) * B.Y + E(A.Z) * B.Z; }
TExt Vec4Dot(const TVector4f& A, const TVector4f& B) {
  return E(A.X) * B.X + E(A.Y) * B.Y + E(A.Z) * B.Z + E(A.W) * B.W;
}
// Signed: positive on the side N points to. The result is scaled by the length of N, so it is a
// true distance just for a unit normal: a point 3 above the origin along Z with N = (0, 0, 2)
// gives 6.
TExt Vec3PointPlaneDistance(const TVector3f& P, const TVector3f& Origin, const TVector3f& N) {
  return (E(P.X) - Origin.X) * N.X + (E(P.Y) - Origin.Y) * N.Y + (E(P.Z) - Origin.Z) * N.Z;
}
TExt Vec4PointPlaneDistance(const TVector4f& P, const TVector4f& Origin, const TVector4f& N) {
  return (E(P.X) - Origin.X) * N.X + (E(P.Y) - Origin.Y) * N.Y + (E(P.Z) - Origin.Z) * N.Z;
}

namespace {
// A template so that three-float and four-float records share one formula; W is never read. The
// order of operands sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them
// gives (0, 0, -1).
template <class A, class B>
TVector3f Cross3(const A& a, const B& b) {
  return {S(E(a.Y) * b.Z - E(a.Z) * b.Y), S(E(a.Z) * b.X - E(a.X) * b.Z), S(E(a.X) * b.Y - E(a.Y) * b.X)};
}
}  // namespace

TVector3f Vec3Cross(const TVector3f& A, const TVector3f& B) { return Cross3(A, B); }
// Cross3 returns a finished value before the assignment, so no component of Result is overwritten
// while A or B is still being read.
void Vec3CrossTo(const TVector3f& A, const TVector3f& B, TVector3f& Result) { Result = Cross3(A, B); }
TVector3f Vec4CrossToVec3(const TVector4f& A, const TVector4f& B) { return Cross3(A, B); }
// W = 0 marks the product as a direction, whatever W the operands carry.
TVector4f Vec4Cross(const TVector4f& A, const TVector4f& B) { return Vec4FromVec3(Cross3(A, B), 0); }
void Vec4CrossTo(const TVector4f& A, const TVector4f& B, TVector4f& Result) { Result = Vec4Cross(A, B); }

void Vec3MulInPlace(TVector3f& A, const TVector3f& B) {
  A.X *= B.X;
  A.Y *= B.Y;
  A.Z *= B.Z;
}
void Vec4MulInPlace(TVector4f& A, const TVector4f& B) {
  A.X *= B.X;
  A.Y *= B.Y;
  A.Z *= B.Z;
  A.W *= B.W;
}
TVector3f Vec3Scaled(const TVector3f& V, float F) { return {V.X * F, V.Y * F, V.Z * F}; }
TVector4f Vec4Scaled(const TVector4f& V, float F) { return {V.X * F, V.Y * F, V.Z * F, V.W * F}; }
void Vec3ScaleInPlace(TVector3f& V, float F) { V = Vec3Scaled(V, F); }
void Vec4ScaleInPlace(TVector4f& V, float F) { V = Vec4Scaled(V, F); }
TVector3f Vec3Negated(const TVector3f& V) { return {-V.X, -V.Y, -V.Z}; }
TVector4f Vec4Negated(const TVector4f& V) { return {-V.X, -V.Y, -V.Z, -V.W}; }
void Vec3NegateInPlace(TVector3f& V) { V = Vec3Negated(V); }
void Vec3NegateInPlace(TVector4f& V) {
  V.X = -V.X;
  V.Y = -V.Y;
  V.Z = -V.Z;
}
void Vec4NegateInPlace(TVector4f& V) { V = Vec4Negated(V); }
TVector4f Vec4Abs(const TVector4f& V) { return {std::fabs(V.X), std::fabs(V.Y), std::fabs(V.Z), std::fabs(V.W)}; }
// Componentwise over all four floats, W included. A not-a-number in B fails the comparison and
// leaves A as it was.
void Vec4MaxInPlace(TVector4f& A, const TVector4f& B) {
  for (int i = 0; i < 4; ++i)
    if (B[i] > A[i]) A[i] = B[i];
}
// d is the length of V along N, and subtracting d N leaves the part perpendicular to N. V = (3, 4,
// 0, 1) with N = (0, 1, 0) has d = 4 and gives (3, 0, 0, 1).
TVector4f Vec3RemoveComponent(const TVector4f& V, const TVector3f& N) {
  const TExt d = E(V.X) * N.X + E(V.Y) * N.Y + E(V.Z) * N.Z;
  return {S(V.X - d * N.X), S(V.Y - d * N.Y), S(V.Z - d * N.Z), V.W};
}

TExt Vec2Length(TExt X, TExt Y) { return std::sqrt(X * X + Y * Y); }
TExt Vec3Length(const TVector3f& V) { return std::sqrt(Vec3Norm(V)); }
TExt Vec4Length3(const TVector4f& V) { return std::sqrt(Vec4Norm3(V)); }
// This is the squared length, not the length: (3, 4, 0) gives 25, and Vec3Length takes the root to
// get 5.
TExt Vec3Norm(const TVector3f& V) { return E(V.X) * V.X + E(V.Y) * V.Y + E(V.Z) * V.Z; }
TExt Vec4Norm3(const TVector4f& V) { return E(V.X) * V.X + E(V.Y) * V.Y + E(V.Z) * V.Z; }
TExt Vec3DistanceSquared(const TVector3f& A, const TVector3f& B) {
  const TExt dx = E(A.X) - B.X, dy = E(A.Y) - B.Y, dz = E(A.Z) - B.Z;
  return dx * dx + dy * dy + dz * dz;
}
TExt Vec3Distance(const TVector3f& A, const TVector3f& B) { return std::sqrt(Vec3DistanceSquared(A, B)); }
// Sum of the absolute differences per axis, which needs no square root: from (1, 2, 3) to (4, 0,
// 3) it is 3 + 2 + 0 = 5. It is never less than the straight-line distance.
TExt Vec3Spacing(const TVector3f& A, const TVector3f& B) {
  return std::fabs(E(A.X) - B.X) + std::fabs(E(A.Y) - B.Y) + std::fabs(E(A.Z) - B.Z);
}

// (3, 0, 4) gives k = 0.2 and becomes (0.6, 0, 0.8). For a zero vector k is infinite, and 0 times
// infinity is the not-a-number result.
void Vec3NormalizeInPlace(TVector3f& V) {
  const TExt k = 1 / std::sqrt(Vec3Norm(V));
  V = {S(V.X * k), S(V.Y * k), S(V.Z * k)};
}
void Vec3NormalizeInPlace(TVector4f& V) {
  const TExt k = 1 / std::sqrt(Vec4Norm3(V));
  V.X = S(V.X * k);
  V.Y = S(V.Y * k);
  V.Z = S(V.Z * k);
}
TVector3f Vec3Normalized(const TVector3f& V) {
  TVector3f r = V;
  Vec3NormalizeInPlace(r);
  return r;
}
// The four-float overload called here takes its length from X, Y and Z, so the old W has no
// influence before it is cleared.
void Vec4NormalizeInPlace(TVector4f& V) {
  Vec3NormalizeInPlace(V);
  V.W = 0;
}
TVector4f Vec4Normalized(const TVector4f& V) {
  TVector4f r = V;
  Vec4NormalizeInPlace(r);
  return r;
}
void Vec3ArrayNormalize(TVector3f* Values, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) Vec3NormalizeInPlace(Values[i]);
}

// Compares bits, not values: 0.0 and -0.0 differ, while a not-a-number equals an identical copy of
// itself. The 12-byte forms below stop before W.
bool Vec4SameBits(const TVector4f& A, const TVector4f& B) { return std::memcmp(&A, &B, 16) == 0; }
bool Vec4SameBits3(const TVector4f& A, const TVector4f& B) { return std::memcmp(&A, &B, 12) == 0; }
bool Vec3SameBits(const TVector3f& A, const TVector3f& B) { return std::memcmp(&A, &B, 12) == 0; }
// A numeric test, unlike the bit comparisons above, so -0.0 counts as zero.
bool Vec4IsNull3(const TVector4f& V) { return V.X == 0 && V.Y == 0 && V.Z == 0; }

// T is not clamped: 0 gives A, 1 gives B, and values outside that range extrapolate. From 10 to
// 20, T = 0.25 gives 12.5 and T = 1.5 gives 25.
TVector3f Vec3Lerp(const TVector3f& A, const TVector3f& B, float T) {
  return {S(A.X + T * (E(B.X) - A.X)), S(A.Y + T * (E(B.Y) - A.Y)), S(A.Z + T * (E(B.Z) - A.Z))};
}
TVector4f Vec4Lerp(const TVector4f& A, const TVector4f& B, float T) {
  return {S(A.X + T * (E(B.X) - A.X)), S(A.Y + T * (E(B.Y) - A.Y)), S(A.Z + T * (E(B.Z) - A.Z)),
          S(A.W + T * (E(B.W) - A.W))};
}
// Result may be the same array as A or B, because item i is computed in full before it is stored.
void Vec3ArrayLerp(const TVector3f* A, const TVector3f* B, int32_t Count, TVector3f* Result, float T) {
  for (int32_t i = 0; i < Count; ++i) Result[i] = Vec3Lerp(A[i], B[i], T);
}
void Vec4ArrayLerp(const TVector4f* A, const TVector4f* B, int32_t Count, TVector4f* Result, float T) {
  for (int32_t i = 0; i < Count; ++i) Result[i] = Vec4Lerp(A[i], B[i], T);
}

}  // namespace engine3d
