// Which texels see a direction without another part of the object in between: the model
// turned so that the direction becomes +z, rasterised into a fixed 2049 x 2049 depth
// buffer, and every face's texels marked where their light-space point is the nearest
// surface.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/face_model.h"
#include "app/texel_raster.h"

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
  // Every cell empty again. Only the cells written since the last clear are touched.
  void Clear();
  // Every cell, whatever was written.
  void ClearAll();
  TDepthCell& At(int32_t x, int32_t y) { return FCells[Index(x, y)]; }
  const TDepthCell& At(int32_t x, int32_t y) const { return FCells[Index(x, y)]; }

  // A build empties the cells of earlier builds as it goes, column by column, just before
  // it reads them, instead of in a pass of its own over 40 MiB that the build then reads
  // again. Between BeginBuild and EndBuild a build calls Ready before it reads or writes
  // rows y0 .. y1 of column x, and Touch for the rows it wrote. After EndBuild every cell
  // not written by this build is empty.
  void BeginBuild() {}
  void Ready(int32_t x, int32_t y0, int32_t y1) {
    TRange& R = FReady[static_cast<size_t>(x + Half)];
    if (y0 >= R.From && y1 <= R.To) return;
    Extend(x, R, y0, y1);
  }
  void Touch(int32_t x, int32_t y0, int32_t y1) {
    TRange& D = FWritten[static_cast<size_t>(x + Half)];
    D.From = std::min(D.From, y0);
    D.To = std::max(D.To, y1);
  }
  void EndBuild();

private:
  static size_t Index(int32_t x, int32_t y) {
    return static_cast<size_t>(x + Half) * Side + static_cast<size_t>(y + Half);
  }
  // 64 MiB read at scattered places by the texel marking: kept on large pages where the
  // system offers them, so that the lookups do not thrash the address translation.
  TDepthCell* FCells = nullptr;
  // Per column ranges of rows (From > To: none). Stale: written by earlier builds and
  // perhaps not emptied yet; Ready: emptied or written in this build; Written: written in
  // this build. A curved model covers a disc of its box, so per-column ranges spare the
  // corners.
  struct TRange {
    int32_t From = Half + 1, To = -Half - 1;
    bool Empty() const { return From > To; }
  };
  std::vector<TRange> FStale, FReady, FWritten;
  // One empty column, copied over rows to empty.
  std::vector<TDepthCell> FEmptyColumn;
  // Empties rows y0 .. y1 of column x where they overlap its stale range.
  void EmptyStale(int32_t x, int32_t y0, int32_t y1);
  void Extend(int32_t x, TRange& R, int32_t y0, int32_t y1);
};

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

}  // namespace app
