// What the display's start-up step takes from the screen and sets up for the views: the
// screen's colour depth and logical resolution (core/services/ie_display_values.h), the
// default image resolution, and the pixel grid's settings.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class TPen;
}  // namespace platform

namespace imaging {

// The pixel grid shows from this zoom (percent, either axis) on; 400 after start-up.
extern int32_t IEMinZoomDisplayGrid;
// The pen the pixel grid is drawn with: solid, not mode, width 1; made at start-up.
extern std::unique_ptr<platform::TPen> IEGridPen;

// Reads the screen's depth and resolution and makes the grid's pen (VoradIrViewUnitInit).
void IEInitViewMetrics();
// Frees the grid's pen (VoradIrViewUnitFinal).
void IEFreeViewMetrics();

}  // namespace imaging
