// Colour-space conversions of single pixels: CMYK (as stored in ieCMYK pixels, bytes
// inverted) and the three-byte CIELab pixel, both to and from 8-bit RGB.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace imaging {

// CMYK value as stored in ieCMYK pixels (bytes inverted) to RGB, and back. No colour
// profile is used: the plain ink formulas.
void IECMYKToRGB(const TCMYK& Value, TRGB& Out);
void IERGBToCMYK(const TRGB& Value, TCMYK& Out);

// Writes the three-byte ieCIELab pixel (L* 0..255 for 0..100, a* and b* as signed bytes)
// of an 8-bit sRGB colour.
void IERGBToCIELab(uint8_t* Out, const TRGB& c);
// The reverse.
void IECIELabToRGB(TRGB& Out, const uint8_t* Pixel);

}  // namespace imaging
