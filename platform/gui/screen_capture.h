// Reading back what the desktop shows: a control's rendering, or the display's
// pixels under a screen rectangle (a screenshot).
#pragma once

#include <vector>

#include "platform/gui/gui_types.h"
#include "platform/gui/window_surface.h"

namespace platform {

class TControl;

// Where the control's window really is on the display, in screen pixels; empty when
// it has no window.
TRect ControlScreenRect(TControl* Control);
// Renders the control's window (children included) into Out; false without a window.
bool GrabControl(TControl* Control, TWindowSurface& Out);
// Copies the display's pixels of R into Out; false when the display cannot be read.
bool GrabScreen(const TRect& R, TWindowSurface& Out);
// Renders the innermost open pop-up menu into Out and gives where its separator lines are, in
// Out's pixels; false when no menu is open.
bool GrabOpenMenu(TWindowSurface& Out, std::vector<TRect>& Separators);

}  // namespace platform
