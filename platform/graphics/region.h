// Regions: sets of pixels kept as horizontal bands of sorted, disjoint spans.
//
// Pixel membership: pixel (x, y) belongs to a shape when its centre (x + 0.5, y + 0.5)
// lies inside it (on the boundary counts as inside for ellipses and rounded corners).
// Rectangles therefore cover [Left, Right) x [Top, Bottom), and an ellipse or polygon
// region holds exactly the pixels the matching filled primitive paints with its brush.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/graphics/gdi_types.h"
#include "platform/graphics/surface.h"

namespace platform {

// Region complexity results and combine modes.
enum : int32_t { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
enum : int32_t { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
// Polygon fill modes.
enum : int32_t { ALTERNATE = 1, WINDING = 2 };

class TRegion : public TGdiObject {
public:
  struct TBand {
    int32_t Top = 0;
    int32_t Bottom = 0;
    std::vector<int32_t> X;  // pairs [X[2i], X[2i+1]), sorted, disjoint, not touching
  };

  TRegion();
  explicit TRegion(const TRect& R);
  TRegion(const TRegion& Other);
  TRegion& operator=(const TRegion& Other);

  void SetEmpty() { FBands.clear(); }
  void SetRect(const TRect& R);
  // One span list per row starting at row Top (pairs as in TBand::X).
  void SetRows(int32_t Top, const std::vector<std::vector<int32_t>>& Rows);

  bool IsEmpty() const { return FBands.empty(); }
  TRect Box() const;
  int32_t Complexity() const;
  bool Contains(int32_t x, int32_t y) const;
  // Spans of row y, or null when the row is empty.
  const std::vector<int32_t>* RowSpans(int32_t y) const;
  const std::vector<TBand>& Bands() const { return FBands; }
  void Offset(int32_t dx, int32_t dy);
  bool Equals(const TRegion& Other) const;

  static TRegion Combine(const TRegion& A, const TRegion& B, int32_t Mode);

  // Shapes with the membership rule above. Limit keeps only that part (drawing passes the
  // surface, so huge coordinates cost no more than the surface).
  static constexpr TRect kNoLimit{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  static TRegion FromRoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int64_t EllipseW, int64_t EllipseH,
                               const TRect& Limit = kNoLimit);
  static TRegion FromEllipse(int32_t L, int32_t T, int32_t R, int32_t B, const TRect& Limit = kNoLimit) {
    return FromRoundRect(L, T, R, B, int64_t(R) - L, int64_t(B) - T, Limit);
  }
  static TRegion FromPolygon(const TPoint* Points, int32_t Count, int32_t FillMode, const TRect& Limit = kNoLimit);
  static TRegion FromPolyPolygon(const TPoint* Points, const int32_t* Counts, int32_t Polygons, int32_t FillMode,
                                 const TRect& Limit = kNoLimit);

  // Adds a band below the last one (spans sorted and disjoint); merges equal neighbours.
  void AppendBand(int32_t Top, int32_t Bottom, std::vector<int32_t>&& X);

private:
  std::vector<TBand> FBands;
};
using HRGN = TRegion*;

HRGN CreateRectRgn(int32_t L, int32_t T, int32_t R, int32_t B);
HRGN CreateRectRgnIndirect(const TRect& R);
HRGN CreateRoundRectRgn(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H);
HRGN CreateEllipticRgn(int32_t L, int32_t T, int32_t R, int32_t B);
HRGN CreateEllipticRgnIndirect(const TRect& R);
HRGN CreatePolygonRgn(const TPoint* Points, int32_t Count, int32_t FillMode);
HRGN CreatePolyPolygonRgn(const TPoint* Points, const int32_t* Counts, int32_t Polygons, int32_t FillMode);
// Region from rectangle data: a 32-byte header (size 32, type 1 = rectangles, count,
// buffer size, bounds) followed by Count 16-byte rectangles, all little-endian 32-bit.
// Rectangles may be unsorted and overlap; empty and inverted ones add nothing. Returns
// null for a short buffer or a wrong header. The transform is not supported (must be null).
HRGN ExtCreateRegion(const void* XForm, uint32_t ByteCount, const uint8_t* Data);
// Writes the region as rectangle data; returns the byte count needed (Data may be null).
uint32_t GetRegionData(HRGN Rgn, uint32_t ByteCount, uint8_t* Data);
int32_t CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int32_t Mode);
int32_t GetRgnBox(HRGN Rgn, TRect* R);
int32_t OffsetRgn(HRGN Rgn, int32_t dx, int32_t dy);
bool PtInRegion(HRGN Rgn, int32_t x, int32_t y);
bool EqualRgn(HRGN A, HRGN B);
bool SetRectRgn(HRGN Rgn, int32_t L, int32_t T, int32_t R, int32_t B);

}  // namespace platform
