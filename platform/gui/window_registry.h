// Private: handle numbers of live windows.
#pragma once

#include "platform/gui/gui_types.h"

namespace platform {

class TWinControl;

HWND AllocateWindowHandle(TWinControl* Control);
void ReleaseWindowHandle(HWND Wnd);

}  // namespace platform
