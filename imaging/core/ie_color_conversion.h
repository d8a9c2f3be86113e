// CMYK conversions of the colour-conversion module. Declared here for the image container;
// the profile-based converter is not built yet, so both report False and write nothing.
#pragma once

#include "imaging/core/ie_types.h"

namespace imaging {

// CMYK value as stored in ieCMYK pixels (bytes inverted) to RGB.
bool IECMYKToRGB(const TCMYK& Value, TRGB& Out);
bool IERGBToCMYK(const TRGB& Value, TCMYK& Out);

}  // namespace imaging
