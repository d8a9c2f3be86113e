/*
 * Placeholder conversions that fail for every colour, leaving the caller's output untouched.
 */
#include "imaging/core/ie_color_conversion.h"

namespace imaging {

bool IECMYKToRGB(const TCMYK&, TRGB&) { return false; }

bool IERGBToCMYK(const TRGB&, TCMYK&) { return false; }

}  // namespace imaging
