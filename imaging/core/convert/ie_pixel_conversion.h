// Pixel-format conversion of TIEBitmap (ConvertPixelsFrom, ConvertToPixelFormat: members
// of the container, defined in ie_pixel_conversion.cpp) and the ordered-dither matrix it
// shares with the processing operations.
#pragma once

#include <cstdint>

#include "imaging/core/convert/ie_color_conversion.h"
#include "imaging/core/ie_types.h"

namespace imaging {

// 8 x 8 Bayer index matrix, addressed IEDitherMatrix[x mod 8][y mod 8]; a 1-bit pixel is
// white when the entry is below the value brought to 0..63.
extern const uint8_t IEDitherMatrix[8][8];

}  // namespace imaging
