// Process-wide values of the display module that every layer reads: set by the display's
// start-up step (VoradIrViewUnitInit), kept here so that readers below the display need not
// include it.
#pragma once

#include <cstdint>

namespace imaging {

// Resolution given to images whose file has none: 0 until VoradIrViewUnitInit sets 300.
extern int32_t DefaultDpiX;
extern int32_t DefaultDpiY;
// The screen's logical resolution, read by VoradIrViewUnitInit (0 before).
extern int32_t ScreenDpiX;
extern int32_t ScreenDpiY;
extern int32_t ScreenBitDepth;

}  // namespace imaging
