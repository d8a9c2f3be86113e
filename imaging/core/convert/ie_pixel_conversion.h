// Pixel-format conversion of TIEBitmap (ConvertPixelsFrom, ConvertToPixelFormat: members
// of the container, defined in ie_pixel_conversion.cpp) and the ordered-dither matrix it
// shares with the processing operations.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/convert/ie_color_conversion.h"
#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

// A copy of Source (alpha channel included) in Format, for a caller that must keep Source as it
// is: Source is never changed (a pair converted through ie24RGB converts the copy). Nil when the
// copy cannot be made (memory, the budget of a load) or Source has no pixels.
[[nodiscard]] std::unique_ptr<TIEBitmap> IEConvertedCopy(TIEBitmap& Source, TIEPixelFormat Format);

// 8 x 8 Bayer index matrix, addressed IEDitherMatrix[x mod 8][y mod 8]; a 1-bit pixel is
// white when the entry is below the value brought to 0..63.
extern const uint8_t IEDitherMatrix[8][8];

}  // namespace imaging
