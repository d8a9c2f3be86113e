// Magic-wand selection: the connected region of similar colour around a seed, as a mask or
// as its outline polygon, and every pixel of similar colour anywhere in the image.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/ie_mask.h"

namespace imaging {

class TIEBitmap;

// Outline of the region around (x, y), running along pixel edges (right and bottom edges
// on coordinate + 1). Empty when (x, y) lies outside the bitmap or nothing was traced.
std::vector<TIEMaskPoint> IEMagicWandContour(TIEBitmap& Bitmap, int32_t x, int32_t y, int32_t Tolerance,
                                             bool Grow);

// Sets every pixel of the region around (x, y) in Mask (already of the bitmap's size).
void IEMagicWandFill(TIEBitmap& Bitmap, int32_t x, int32_t y, int32_t MaskValue, TIEMask& Mask,
                     int32_t Tolerance, bool Grow);

// Sets every pixel whose colour is similar to the one at (x, y), connected or not.
void IEMagicWandColorRange(TIEBitmap& Bitmap, int32_t x, int32_t y, int32_t MaskValue, TIEMask& Mask,
                           int32_t Tolerance);

}  // namespace imaging
