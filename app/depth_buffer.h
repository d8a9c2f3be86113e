// Which texels see a direction without another part of the object in between: the model
// turned so that the direction becomes +z, rasterised into a light-space depth buffer, and
// every face's texels marked where their light-space point is the nearest surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/face_model.h"
#include "app/texel_raster.h"

namespace app {

inline constexpr double EmptyDepth = -65535.0;

// One cell of a depth buffer as the algorithm defines it.
struct TDepthCell {
  double Depth = EmptyDepth;
  int32_t Face = -1;
};

// A face turned into light space: what gives its depth at any cell with the very
// operations of the rasteriser, so the same bits; bounds of the depth at every cell inside
// the face (infinite where the corners are too large to bound it); the face's box of cells
// and what tells most cells inside or outside without the divisions (Quick faces only).
struct TFacePlane {
  double x0, y0, dx1, dy1, dx2, dy2, Det, z0, dz1, dz2;
  double ZLo, ZHi;
  double Tiny, SumIn, SumOut;
  int32_t BoxX0, BoxX1, BoxY0, BoxY1;
  bool Quick;
  double DepthAt(int32_t x, int32_t y) const {
    const double X = x - x0, Y = y - y0;
    const double a = (X * dy2 - Y * dx2) / Det, b = (Y * dx1 - X * dy1) / Det;
    return z0 + a * dz1 + b * dz2;
  }
};

// The light space of a model: Scale cells per model unit, 1024 while every corner of the
// model lies within two units of the origin (every model the readers make), fewer beyond
// so that no corner lies more than 2048 cells out; cells from -Half to Half each way, which
// reach every finite corner from any direction; and the depth bias of the marking, an
// eighth of a model unit.
struct TLightSpace {
  double Scale = 1024;
  int32_t Half = 1024;
  double Bias = 128;
};
TLightSpace LightSpaceOf(const TOBJState& Model);

// Cells for light-space x, y from -Half to Half of the model's light space, each the
// nearest face to the light or empty. Only the cells the texel marking can look up are kept (the light-space box of the
// faces it marks); every other cell reads as empty. A build either rasterises the faces
// into per-cell codes (the face index + 1, 0 = empty), two bytes wide while the face count
// allows, the depth being the face's plane at the cell worked out again where needed; or,
// when the marking will look up far fewer cells than the faces cover (a small texture),
// only sorts the faces into bins of 32 x 32 cells, and a lookup finds its cell's face
// among those of its bin as the rasteriser would have.
class TLightDepthBuffer {
public:
  static constexpr int32_t BinShift = 5;

  // The light space of the last build.
  const TLightSpace& Space() const { return FSpace; }
  // The cell (x, y), -Half .. Half each, of the last build.
  TDepthCell At(int32_t x, int32_t y) const;
  // Every cell empty.
  void ClearAll();

  // For the build and the marking.
  int32_t X0() const { return FX0; }
  int32_t X1() const { return FX1; }
  int32_t Y0() const { return FY0; }
  int32_t Y1() const { return FY1; }
  bool Kept(int32_t x, int32_t y) const { return x >= FX0 && x <= FX1 && y >= FY0 && y <= FY1; }
  // Whether the last build rasterised (else it binned).
  bool Rasterised() const { return FRasterised; }
  bool Wide() const { return FWide; }
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(x - FX0) * static_cast<size_t>(FY1 - FY0 + 1) + static_cast<size_t>(y - FY0);
  }
  template <class TCode>
  TCode* Codes();
  template <class TCode>
  const TCode* Codes() const {
    return const_cast<TLightDepthBuffer*>(this)->Codes<TCode>();
  }
  const std::vector<TFacePlane>& Planes() const { return FPlanes; }
  // The code of a kept cell, worked out from the bins.
  uint32_t BinnedCode(int32_t x, int32_t y) const;

  // Builds: the kept box (empty when X0 > X1), the planes of the faces that can cover a
  // kept cell, by index, in Faces; then one of the two forms.
  void Begin(const TLightSpace& Space, int32_t X0, int32_t X1, int32_t Y0, int32_t Y1, int32_t FaceCount);
  void AddFace(int32_t f, const TFacePlane& Plane);
  const std::vector<int32_t>& Faces() const { return FFaces; }
  void StartCodes();
  void MakeBins();

private:
  TLightSpace FSpace;
  int32_t FX0 = 0, FX1 = -1, FY0 = 0, FY1 = -1;
  bool FRasterised = true, FWide = false;
  // Kept from bake to bake: fresh pages every time cost more than emptying them.
  std::vector<uint16_t> FNarrow;
  std::vector<uint32_t> FWideCodes;
  std::vector<TFacePlane> FPlanes;
  std::vector<int32_t> FFaces;
  // Faces of bin i (x-major): FBinFaces[FBinStart[i] .. FBinStart[i + 1]), in face order.
  int32_t FBinRows = 0;
  std::vector<int32_t> FBinStart, FBinFaces;
};

template <>
inline uint16_t* TLightDepthBuffer::Codes<uint16_t>() {
  return FNarrow.data();
}
template <>
inline uint32_t* TLightDepthBuffer::Codes<uint32_t>() {
  return FWideCodes.data();
}

// The lit-texel map: Size x Size bytes addressed (x, y); 255 = lit. Stored row by row, as
// the rasterisers walk it.
class TSelfShadow {
public:
  void Alloc(int32_t Size);
  void Free();
  void Fill(uint8_t Value);
  int32_t Size() const { return FSize; }
  uint8_t& At(int32_t x, int32_t y) { return FBytes[static_cast<size_t>(y) * FSize + x]; }
  uint8_t At(int32_t x, int32_t y) const { return FBytes[static_cast<size_t>(y) * FSize + x]; }
  const uint8_t* Row(int32_t y) const { return FBytes.data() + static_cast<size_t>(y) * FSize; }

private:
  std::vector<uint8_t> FBytes;
  int32_t FSize = 0;
};

// What both bakes share: the depth buffer, the lit-texel map and the per-face dot products
// with the light direction.
struct TBakeBuffers {
  TLightDepthBuffer Depth;
  TSelfShadow Shadow;
  TDArray FaceLightDot;
};

// Dots gets one entry per face: normalize(Direction) . FaceN, 0 for a face seen edge-on within
// the rounding of the two vectors' lengths.
void ComputeFaceDots(const TOBJState& Model, const TDbl3D& Direction, TDArray& Dots);
// The two angles that turn Direction onto +z.
void LightAngles(const TDbl3D& L, double& A, double& B);

// The rotation of ToLightSpace with its sines and cosines worked out once.
struct TLightRotation {
  double CosA, SinA, CosB, SinB, Scale;
  TLightRotation(double A, double B, double Scale = 1024);
  TDbl3D Apply(const TDbl3D& P) const;
};
// P turned by the light angles and taken to light-space cells, Scale per model unit.
TDbl3D ToLightSpace(const TDbl3D& P, double A, double B, double Scale = 1024);

// Fills Buffer, in the model's light space, with the nearest face (to the light) of every
// cell that MarkLitTexels can look up for the same dots, leaving out faces whose dot is
// above 0.5. TextureSize is the size of the map MarkLitTexels will fill; 0 always rasterises.
void BuildLightDepth(const TOBJState& Model, const TDArray& FaceLightDot, double A, double B,
                     TLightDepthBuffer& Buffer, int32_t TextureSize = 0);
// Sets to 255 the texels (of faces turned towards the light: dot below 0; a face seen
// edge-on is not lit) whose point is the nearest surface, within the light space's bias;
// never clears any.
void MarkLitTexels(const TOBJState& Model, TSelfShadow& Map, const TDArray& FaceLightDot, double A, double B,
                   const TLightDepthBuffer& Buffer);

}  // namespace app
