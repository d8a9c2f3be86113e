/*
 * Takes the screen's depth and resolution into shared values and owns the grid pen, which exists
 * only between init and free.
 */
#include "imaging/display/ie_view_metrics.h"

#include "imaging/core/services/ie_display_values.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/graphics/screen.h"

namespace imaging {

int32_t IEMinZoomDisplayGrid = 400;
std::unique_ptr<platform::TPen> IEGridPen;

void IEInitViewMetrics() {
  ScreenBitDepth = platform::GetDeviceCaps(nullptr, platform::BITSPIXEL);
  ScreenDpiX = platform::GetDeviceCaps(nullptr, platform::LOGPIXELSX);
  ScreenDpiY = platform::GetDeviceCaps(nullptr, platform::LOGPIXELSY);
  DefaultDpiX = 300;
  DefaultDpiY = 300;
  IEMinZoomDisplayGrid = 400;
  IEGridPen = std::make_unique<platform::TPen>();
  IEGridPen->SetStyle(platform::TPenStyle::psSolid);
  // Not mode inverts the pixels under the line, so the pen's own colour plays no part in what is
  // drawn.
  IEGridPen->SetMode(platform::TPenMode::pmNot);
  IEGridPen->SetWidth(1);
}

void IEFreeViewMetrics() { IEGridPen.reset(); }

}  // namespace imaging
