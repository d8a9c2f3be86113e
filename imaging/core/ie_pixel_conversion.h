// Pixel-format conversion and the CIELab colour conversions. Declared here for the image
// container; the conversion engine is not built yet, so every routine reports False and
// leaves its output untouched.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace imaging {

// Writes the three-byte ieCIELab pixel of an 8-bit sRGB colour.
bool IERGBToCIELab(uint8_t* Out, const TRGB& c);
// The reverse.
bool IECIELabToRGB(TRGB& Out, const uint8_t* Pixel);

}  // namespace imaging
