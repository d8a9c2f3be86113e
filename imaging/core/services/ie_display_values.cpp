/*
 * Defines the shared resolution and colour-depth values, all starting at zero.
 */
#include "imaging/core/services/ie_display_values.h"

namespace imaging {

int32_t DefaultDpiX = 0;
int32_t DefaultDpiY = 0;
int32_t ScreenDpiX = 0;
int32_t ScreenDpiY = 0;
int32_t ScreenBitDepth = 0;

}  // namespace imaging
