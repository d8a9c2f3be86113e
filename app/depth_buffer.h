// Which texels see a direction without another part of the object in between: the model
// turned so that the direction becomes +z, rasterised into a fixed 2049 x 2049 depth
// buffer, and every face's texels marked where their light-space point is the nearest
// surface.
#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/face_model.h"

namespace app {

inline constexpr double EmptyDepth = -65535.0;

// Packed to 12 bytes: the bakes are bound by the memory traffic of the 2049 x 2049 buffer.
#pragma pack(push, 4)
struct TDepthCell {
  double Depth = EmptyDepth;
  int32_t Face = -1;
};
#pragma pack(pop)
static_assert(sizeof(TDepthCell) == 12);

// Cells for light-space x, y from -1024 to 1024, x-major. Made once and reused.
class TLightDepthBuffer {
public:
  static constexpr int32_t Half = 1024;
  static constexpr int32_t Side = 2 * Half + 1;

  TLightDepthBuffer();
  ~TLightDepthBuffer();
  TLightDepthBuffer(const TLightDepthBuffer&) = delete;
  TLightDepthBuffer& operator=(const TLightDepthBuffer&) = delete;
  // Every cell empty again. Only the part written since the last clear is touched.
  void Clear();
  // Every cell, whatever was written.
  void ClearAll();
  TDepthCell& At(int32_t x, int32_t y) { return FCells[Index(x, y)]; }
  const TDepthCell& At(int32_t x, int32_t y) const { return FCells[Index(x, y)]; }
  // Widens the region that the next Clear empties.
  void Touch(int32_t x0, int32_t x1, int32_t y0, int32_t y1);

private:
  static size_t Index(int32_t x, int32_t y) {
    return static_cast<size_t>(x + Half) * Side + static_cast<size_t>(y + Half);
  }
  // 64 MiB read at scattered places by the texel marking: kept on large pages where the
  // system offers them, so that the lookups do not thrash the address translation.
  TDepthCell* FCells = nullptr;
  int32_t FDirtyX0, FDirtyX1, FDirtyY0, FDirtyY1;
};

// The lit-texel map: Size x Size bytes indexed [x][y]; 255 = lit.
class TSelfShadow {
public:
  void Alloc(int32_t Size);
  void Free();
  void Fill(uint8_t Value);
  int32_t Size() const { return FSize; }
  uint8_t& At(int32_t x, int32_t y) { return FBytes[static_cast<size_t>(x) * FSize + y]; }
  uint8_t At(int32_t x, int32_t y) const { return FBytes[static_cast<size_t>(x) * FSize + y]; }

private:
  std::vector<uint8_t> FBytes;
  int32_t FSize = 0;
};

// What both bakes share: the depth buffer (64 MiB, made once), the lit-texel map and the
// per-face dot products with the light direction.
struct TBakeBuffers {
  TLightDepthBuffer Depth;
  TSelfShadow Shadow;
  TDArray FaceLightDot;
};

// Dots gets one entry per face: normalize(Direction) . FaceN.
void ComputeFaceDots(const TOBJState& Model, const TDbl3D& Direction, TDArray& Dots);
// The two angles that turn Direction onto +z.
void LightAngles(const TDbl3D& L, double& A, double& B);

// The rotation of ToLightSpace with its sines and cosines worked out once.
struct TLightRotation {
  double CosA, SinA, CosB, SinB;
  TLightRotation(double A, double B);
  TDbl3D Apply(const TDbl3D& P) const;
};
TDbl3D ToLightSpace(const TDbl3D& P, double A, double B);

// Fills Buffer with the nearest face (to the light) of every cell, leaving out faces whose
// dot is above 0.5.
void BuildLightDepth(const TOBJState& Model, const TDArray& FaceLightDot, double A, double B,
                     TLightDepthBuffer& Buffer);
// Sets to 255 the texels (of faces whose dot is not above 0) whose point is the nearest
// surface, within a bias of 128 light-space units; never clears any.
void MarkLitTexels(const TOBJState& Model, TSelfShadow& Map, const TDArray& FaceLightDot, double A, double B,
                   const TLightDepthBuffer& Buffer);

// Integer box of a triangle's extent: Round(Int(min)) - 1 .. Round(Int(max)) + 1 clamped to
// Lo .. Hi; a value that is not a number counts as 0.
void TriangleBox(double a, double b, double c, int32_t Lo, int32_t Hi, int32_t& From, int32_t& To);

// The barycentric test of the rasterisers, with the cheap sign test done before the two
// divisions; the results are those of dividing first.
struct TBarycentric {
  double x0, y0, dx1, dy1, dx2, dy2, Det, Tiny;
  // Corners small enough that the spans below are safe (else every cell is tested).
  bool Spannable;
  TBarycentric(double X0, double Y0, double X1, double Y1, double X2, double Y2);
  // a (weight of corner 1) and b (corner 2) when (x, y) lies inside.
  bool Inside(double x, double y, double& a, double& b) const;
  // Narrows From .. To to the cells of column x (SpanY) or row y (SpanX) that may lie
  // inside, keeping two cells of margin: every cell left out fails Inside, so testing
  // only the span gives the same cells as testing the whole box.
  void SpanY(double x, int32_t& From, int32_t& To) const;
  void SpanX(double y, int32_t& From, int32_t& To) const;
};

// Inline: it runs once per cell of every rasteriser.
inline bool TBarycentric::Inside(double x, double y, double& a, double& b) const {
  const double na = (x - x0) * dy2 - (y - y0) * dx2;
  const double nb = (y - y0) * dx1 - (x - x0) * dy1;
  const bool NegDet = Det < 0;
  if (((na < 0) != NegDet && na != 0 && std::fabs(na) > Tiny) ||
      ((nb < 0) != NegDet && nb != 0 && std::fabs(nb) > Tiny))
    return false;
  a = na / Det;
  b = nb / Det;
  return a >= 0 && b >= 0 && a + b <= 1;
}


}  // namespace app
