// The engine's geometry value types and constants. They are plain fixed-size
// records laid out exactly as OpenGL expects: vertex arrays and matrices are
// handed over without conversion, so the sizes below are part of the contract.
#pragma once

#include <cstdint>

namespace engine3d {

// Extended precision used for intermediate results; values are stored as singles.
using TExt = long double;

struct TVector3f {
  float X, Y, Z;
  float& operator[](int i) { return (&X)[i]; }
  float operator[](int i) const { return (&X)[i]; }
};
using TAffineVector = TVector3f;

struct TVector4f {
  float X, Y, Z, W;
  float& operator[](int i) { return (&X)[i]; }
  float operator[](int i) const { return (&X)[i]; }
};
// Roles a four-float record plays; the layout is the same.
using TVector = TVector4f;
using THomogeneousVector = TVector4f;
using TQuaternion = TVector4f;  // X, Y, Z imaginary part, W real part
using THmgPlane = TVector4f;    // normal X, Y, Z; constant W (N.P + W = 0 on the plane)

// Row vectors are multiplied on the left; rows 0..2 are the transformed axes, row 3 the translation.
struct TMatrix4f {
  TVector4f Row[4];
  TVector4f& operator[](int i) { return Row[i]; }
  const TVector4f& operator[](int i) const { return Row[i]; }
};
using TMatrix = TMatrix4f;

struct TRectangle {
  int32_t Left, Top, Width, Height;
};

struct TTexPoint {
  float S, T;
};

static_assert(sizeof(TVector3f) == 12, "TVector3f is 12 bytes");
static_assert(sizeof(TVector4f) == 16, "TVector4f is 16 bytes");
static_assert(sizeof(TMatrix4f) == 64, "TMatrix4f is 64 bytes");
static_assert(sizeof(TRectangle) == 16, "TRectangle is 16 bytes");
static_assert(sizeof(TTexPoint) == 8, "TTexPoint is 8 bytes");

inline constexpr TVector3f NullVector{0, 0, 0};
inline constexpr TVector3f XVector{1, 0, 0};
inline constexpr TVector3f YVector{0, 1, 0};
inline constexpr TVector3f ZVector{0, 0, 1};
inline constexpr TVector3f XYZVector{1, 1, 1};
inline constexpr TVector4f NullHmgPoint{0, 0, 0, 1};
inline constexpr TVector4f NullHmgVector{0, 0, 0, 0};
inline constexpr TMatrix4f IdentityHmgMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
inline constexpr TMatrix4f EmptyHmgMatrix{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
inline constexpr TQuaternion IdentityQuaternion{0, 0, 0, 1};

// Thresholds: EPSILON is the denormal single 1e-40 (bits $000116C2), EPSILON2 is 1e-30.
inline constexpr float EPSILON = 1e-40f;
inline constexpr float EPSILON2 = 1e-30f;

inline constexpr TExt cPIdiv180 = 0.017453292519943295769L;
inline constexpr TExt c180divPI = 57.295779513082320877L;
inline constexpr float cPIdiv180s = 0.017453292f;
inline constexpr float c180divPIs = 57.29578f;
inline constexpr float cInv360 = 0.0027777778f;
inline constexpr float c180 = 180.0f;
inline constexpr float c360 = 360.0f;
inline constexpr float cOneHalf = 0.5f;

}  // namespace engine3d
