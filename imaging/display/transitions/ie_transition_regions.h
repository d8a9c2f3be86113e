// Geometry shared by the transition painters: the progress extent, a mirrored stretch,
// point rotation and the clip regions (polygons, pies, bars, torn strips, speckles) they
// copy the new picture through. Regions come back as platform regions owned by the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/gdi_types.h"
#include "platform/graphics/region.h"

namespace platform {
class TBitmap;
class TCanvas;
}  // namespace platform

namespace imaging {

// A clip region collected from many rectangles and handed to the platform in one call,
// kept as the platform's rectangle-data block (32-byte header, then 16 bytes a rectangle).
class TComplexRegion {
public:
  TComplexRegion() { Clear(); }
  TComplexRegion(const TComplexRegion&) = delete;
  TComplexRegion& operator=(const TComplexRegion&) = delete;

  void Clear();
  // Empty and inverted rectangles are kept as given (the platform drops them).
  void AddRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
  // Null when nothing was ever added.
  platform::HRGN CreateRegion();

  int32_t Capacity() const { return FCapacity; }
  int32_t Count() const { return FCount; }
  const platform::TRect& Bounds() const { return FBounds; }
  // The rectangle block as the platform reads it (header filled by CreateRegion).
  const std::vector<int32_t>& Data() const { return FData; }

private:
  std::vector<int32_t> FData;  // 8 header values, then 4 a rectangle
  int32_t FCapacity = 0;
  int32_t FCount = 0;
  platform::TRect FBounds;
};

// Frame size and the progress extent along the longer side, the other side in proportion.
void IEProgressExtent(const platform::TRect& Rect, int32_t Percent, int32_t& W, int32_t& H, int32_t& cx, int32_t& cy);

// Stretches Source (clipped to the bitmap) into Dest with HALFTONE; a mirror swaps the
// destination edges (moved outwards by one) so the strip lands reversed.
void IEStretchMirrored(platform::TCanvas* Canvas, const platform::TRect& Dest, platform::TBitmap* Bitmap,
                       const platform::TRect& Source, bool MirrorX, bool MirrorY);

// Turns points 0..Last around (CX, CY) by Angle radians (clockwise on screen for positive).
void IETurnPoints(platform::TPoint* Points, int32_t Last, int32_t CX, int32_t CY, double Angle);

// Polygon regions in winding mode from flat x, y lists.
platform::HRGN IEPolygonRegion(const std::vector<int32_t>& XY);
platform::HRGN IETriangleRegion(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3);
// The centre and N points on the arc from StartAngle, the last one step short of EndAngle.
platform::HRGN IEPieRegion(int32_t CX, int32_t CY, int32_t Radius, double StartAngle, double EndAngle, int32_t N);

// Row bars driven by X and KX, column bars by Y and KY (0 = that axis adds nothing).
platform::HRGN IEBarsRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KX, int32_t KY);
platform::HRGN IEShredRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KX, int32_t KY);
platform::HRGN IESpeckleRegion(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t KX, int32_t KY);

}  // namespace imaging
