// The application's own model of the object: a flat list of triangles in double
// precision with texture coordinates, smoothed corner normals and a face normal each.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace app {

class TProgressPump;
struct TSettings;

struct TDbl3D {
  double x = 0, y = 0, z = 0;
};

// u, v and an always-zero third value.
struct TDbl2D {
  double u = 0, v = 0, w = 0;
};

struct TObjFace {
  TDbl3D V[3];
  TDbl2D UV[3];
  TDbl3D N[3];
  TDbl3D FaceN;
};

// Faces holds Count faces outside a reader.
struct TOBJState {
  int32_t Count = 0;
  std::vector<TObjFace> Faces;
};

// One value per face.
using TDArray = std::vector<double>;

// Source / length in extended precision, or the zero vector for a length of 0.
inline void NormalizeDbl3D(const TDbl3D& Source, TDbl3D& Dest) {
  const long double x = Source.x, y = Source.y, z = Source.z;
  const long double Len = std::sqrt(x * x + y * y + z * z);
  if (Len > 0) {
    Dest.x = static_cast<double>(x / Len);
    Dest.y = static_cast<double>(y / Len);
    Dest.z = static_cast<double>(z / Len);
  } else {
    Dest = TDbl3D{};
  }
}
inline void NormalizeDbl3DInPlace(TDbl3D& V) { NormalizeDbl3D(V, V); }
void CrossDbl3D(const TDbl3D& A, const TDbl3D& B, TDbl3D& C);
inline double DotDbl3D(const TDbl3D& A, const TDbl3D& B) {
  return static_cast<double>(static_cast<long double>(A.x) * B.x + static_cast<long double>(A.y) * B.y +
                             static_cast<long double>(A.z) * B.z);
}
// Within 0.001 on every axis.
bool SamePoint3D(const TDbl3D& A, const TDbl3D& B);
// The two encodings of a model coordinate as a sculpt pixel value (not rounded).
double CoordToPixelAsc(double Value);
double CoordToPixelDesc(double Value);

// Face normals, then corner normals smoothed over every corner within 0.001, then the
// replacement normals of degenerate faces. Pumps once per face of the smoothing pass.
void ComputeModelNormals(TOBJState& Model, TProgressPump& Pump);
// Fits the model so that its largest axis spans -1 .. 128/127. A model without extent
// (all corners in one point) or with a coordinate that is not finite is left as it is.
void NormalizeModelExtent(TOBJState& Model);
// Dest gets Source's face count; contents are not copied.
void CopyModelShape(const TOBJState& Source, TOBJState& Dest);
// Copies Source into Dest (which has Source's shape) and rotates it by ObjRotX, ObjRotY
// and ObjRotZ of the settings, in that order.
void RotateModelCopy(const TOBJState& Source, TOBJState& Dest, const TSettings& Settings);

}  // namespace app
