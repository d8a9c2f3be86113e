// Vector arithmetic of the geometry base. Values are stored as singles; every routine
// computes in extended precision and rounds once when it stores a result. Output
// arguments are written directly, so they must not alias an input unless stated.
#pragma once

#include <cstdint>

#include "engine3d/base/vector_types.h"

namespace engine3d {

// Constructors and copies
TVector3f Vec3Make(float X, float Y, float Z);
void Vec3Set(TVector3f& V, float X, float Y, float Z);
TVector3f& Vec3Assign(TVector3f& Dest, const TVector3f& Source);
TVector4f Vec4FromVec3(const TVector3f& V, float W);
void Vec4Set(TVector4f& V, float X, float Y, float Z, float W);
TVector4f Vec4MakePoint(float X, float Y, float Z);
TVector4f Vec4PointFromVec3(const TVector3f& V);
TVector4f Vec4Make(float X, float Y, float Z, float W);
void Vec4SetFromVec3(TVector4f& V, const TVector3f& Source, float W);
TVector4f& Vec4Assign(TVector4f& Dest, const TVector4f& Source);
void Vec4SetPoint(TVector4f& V, float X, float Y, float Z);
void Vec4SetPointFromVec3(TVector4f& V, const TVector3f& Source);
void Vec4SetPointFromVec4(TVector4f& V, const TVector4f& Source);
void Vec4SetXYZ(TVector4f& V, float X, float Y, float Z);
void Vec4SetDirectionFromVec4(TVector4f& V, const TVector4f& Source);
void Vec4Clear(TVector4f& V);

// Sums, differences, products
TVector3f Vec3Add(const TVector3f& A, const TVector3f& B);
TVector3f Vec3Sub(const TVector3f& A, const TVector3f& B);
TVector4f Vec4Add(const TVector4f& A, const TVector4f& B);
TVector4f Vec4Sub(const TVector4f& A, const TVector4f& B);
void Vec4SubTo(const TVector4f& A, const TVector4f& B, TVector4f& Result);
void Vec3AddInPlace(TVector3f& A, const TVector3f& B);
void Vec3SubInPlace(TVector3f& A, const TVector3f& B);
// The xyz of a four-float record, W left alone.
void Vec3AddInPlace(TVector4f& A, const TVector4f& B);
void Vec3SubInPlace(TVector4f& A, const TVector4f& B);
void Vec4SubInPlace(TVector4f& A, const TVector4f& B);
void Vec4AddVec3ToPoint(TVector4f& P, const TVector3f& V);
TVector4f Vec4SubAsDirection(const TVector4f& A, const TVector3f& B);
TVector4f Vec4SubKeepW(const TVector4f& A, const TVector3f& B);
void Vec3ArrayAddConstant(const TVector3f* Source, const TVector3f& Delta, int32_t Count, TVector3f* Dest);
void Vec3CombineInPlace(TVector3f& V, const TVector3f& U, float F);
void Vec3CombineInPlace(TVector4f& V, const TVector4f& U, float F);
TVector3f Vec3Combine2(const TVector3f& A, const TVector3f& B, float F1, float F2);
TVector3f Vec3AddScaled(const TVector3f& A, const TVector3f& B, float F);
TVector4f Vec4Combine(const TVector4f& A, const TVector4f& B, float F);
TExt Vec3Dot(const TVector3f& A, const TVector3f& B);
TExt Vec4Dot3(const TVector4f& A, const TVector4f& B);
TExt Vec4Dot(const TVector4f& A, const TVector4f& B);
TExt Vec3PointPlaneDistance(const TVector3f& P, const TVector3f& Origin, const TVector3f& N);
TExt Vec4PointPlaneDistance(const TVector4f& P, const TVector4f& Origin, const TVector4f& N);
TVector3f Vec3Cross(const TVector3f& A, const TVector3f& B);
void Vec3CrossTo(const TVector3f& A, const TVector3f& B, TVector3f& Result);
TVector3f Vec4CrossToVec3(const TVector4f& A, const TVector4f& B);
TVector4f Vec4Cross(const TVector4f& A, const TVector4f& B);
void Vec4CrossTo(const TVector4f& A, const TVector4f& B, TVector4f& Result);
void Vec3MulInPlace(TVector3f& A, const TVector3f& B);
void Vec4MulInPlace(TVector4f& A, const TVector4f& B);
TVector3f Vec3Scaled(const TVector3f& V, float F);
TVector4f Vec4Scaled(const TVector4f& V, float F);
void Vec3ScaleInPlace(TVector3f& V, float F);
void Vec4ScaleInPlace(TVector4f& V, float F);
TVector3f Vec3Negated(const TVector3f& V);
TVector4f Vec4Negated(const TVector4f& V);
void Vec3NegateInPlace(TVector3f& V);
void Vec3NegateInPlace(TVector4f& V);  // X, Y, Z only
void Vec4NegateInPlace(TVector4f& V);
TVector4f Vec4Abs(const TVector4f& V);
void Vec4MaxInPlace(TVector4f& A, const TVector4f& B);
// V - (V.N) N over X, Y, Z (N expected unit); W of V kept.
TVector4f Vec3RemoveComponent(const TVector4f& V, const TVector3f& N);

// Lengths, distances, equality. Normalisation has no zero-length guard: a zero vector
// becomes not-a-number.
TExt Vec2Length(TExt X, TExt Y);
TExt Vec3Length(const TVector3f& V);
TExt Vec4Length3(const TVector4f& V);
TExt Vec3Norm(const TVector3f& V);
TExt Vec4Norm3(const TVector4f& V);
TExt Vec3Distance(const TVector3f& A, const TVector3f& B);
TExt Vec3DistanceSquared(const TVector3f& A, const TVector3f& B);
TExt Vec3Spacing(const TVector3f& A, const TVector3f& B);
void Vec3NormalizeInPlace(TVector3f& V);
void Vec3NormalizeInPlace(TVector4f& V);  // X, Y, Z only, W kept
TVector3f Vec3Normalized(const TVector3f& V);
void Vec4NormalizeInPlace(TVector4f& V);  // X, Y, Z normalised, W := 0
TVector4f Vec4Normalized(const TVector4f& V);
void Vec3ArrayNormalize(TVector3f* Values, int32_t Count);
bool Vec4SameBits(const TVector4f& A, const TVector4f& B);
bool Vec4SameBits3(const TVector4f& A, const TVector4f& B);
bool Vec3SameBits(const TVector3f& A, const TVector3f& B);
bool Vec4IsNull3(const TVector4f& V);

// Interpolation
TVector3f Vec3Lerp(const TVector3f& A, const TVector3f& B, float T);
TVector4f Vec4Lerp(const TVector4f& A, const TVector4f& B, float T);
void Vec3ArrayLerp(const TVector3f* A, const TVector3f* B, int32_t Count, TVector3f* Result, float T);
void Vec4ArrayLerp(const TVector4f* A, const TVector4f* B, int32_t Count, TVector4f* Result, float T);

inline TVector3f AsVec3(const TVector4f& V) { return {V.X, V.Y, V.Z}; }

}  // namespace engine3d
