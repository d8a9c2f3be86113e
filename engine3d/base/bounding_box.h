// Box shapes reported by scene objects: the eight-corner box of homogeneous points, exact
// under any transformation, and the axis-aligned box of two corners.
#pragma once

#include "engine3d/base/vector_types.h"

namespace engine3d {

// Corners as (X, Y, Z) signs of max (+) and min (-): 0 +++, 1 +-+, 2 +--, 3 ++-, 4 -++,
// 5 --+, 6 ---, 7 -+-.
struct TCornerBox {
  TVector4f Corner[8];
};
static_assert(sizeof(TCornerBox) == 128, "TCornerBox is 128 bytes");

struct TAxisAlignedBox {
  TVector3f Min, Max;
};
static_assert(sizeof(TAxisAlignedBox) == 24, "TAxisAlignedBox is 24 bytes");

// Sides 0..5: max X, min X, max Y, min Y, max Z, min Z.
void CornerBoxSetSide(TCornerBox& Box, int Side, double Value);
bool CornerBoxEquals(const TCornerBox& A, const TCornerBox& B);
TCornerBox CornerBoxAdd(TCornerBox& A, const TCornerBox& B);
void CornerBoxTransformInPlace(TCornerBox& Box, const TMatrix4f& M);
void CornerBoxTranslateInPlace(TCornerBox& Box, const TVector3f& V);
void CornerBoxFromAxisBox(const TAxisAlignedBox& AxisBox, TCornerBox& Box);
TAxisAlignedBox AxisBoxFromCorners(const TCornerBox& Box);
void AxisBoxIncludePoint(TAxisAlignedBox& Box, const TVector3f& P);
void AxisBoxAddInPlace(TAxisAlignedBox& A, const TAxisAlignedBox& B);
TAxisAlignedBox AxisBoxFromHalfExtents(const TVector4f& HalfExtents);
void AxisBoxScaleInPlace(TAxisAlignedBox& Box, const TVector3f& V);
void AxisBoxTransformInPlace(TAxisAlignedBox& Box, const TMatrix4f& M);
bool AxisBoxContainsPoint(const TVector3f& P, const TAxisAlignedBox& Box);
// Slab test; Near and Far are set to -inf and +inf before any test and hold the entry and
// exit parameters on success.
bool RayAxisBoxIntersect(const TVector3f& Origin, const TVector3f& Direction, const TAxisAlignedBox& Box,
                         float& Near, float& Far);

}  // namespace engine3d
