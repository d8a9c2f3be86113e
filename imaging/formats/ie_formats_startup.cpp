/*
 * Both functions have empty bodies, so calling them changes nothing.
 */
#include "imaging/formats/ie_formats_startup.h"

namespace imaging {

void TifCCITTStaticInit() {}
void TifCCITTStaticFree() {}

}  // namespace imaging
