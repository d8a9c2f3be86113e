/*
 * The colour routines refuse every call; ConvertToPixelFormat succeeds only when the bitmap
 * already has the requested format.
 */
#include "imaging/core/ie_pixel_conversion.h"

#include "imaging/core/ie_bitmap.h"

namespace imaging {

bool IERGBToCIELab(uint8_t*, const TRGB&) { return false; }

bool IECIELabToRGB(TRGB&, const uint8_t*) { return false; }

bool TIEBitmap::ConvertToPixelFormat(TIEPixelFormat Format) { return Format == FPixelFormat; }

}  // namespace imaging
