// Window functions by handle, as the desktop offers them to code that keeps handles
// (the display controls): invalidation, client and window rectangles, visibility,
// focus, coordinate conversion.
#pragma once

#include "platform/gui/gui_types.h"

namespace platform {

bool IsWindow(HWND Wnd);
bool IsWindowVisible(HWND Wnd);   // the window and its parents are visible
bool IsWindowEnabled(HWND Wnd);
HWND GetParent(HWND Wnd);
// Client area as (0, 0, width, height).
bool GetClientRect(HWND Wnd, TRect& R);
// The window's rectangle in screen coordinates.
bool GetWindowRect(HWND Wnd, TRect& R);
bool ScreenToClient(HWND Wnd, TPoint& P);
bool ClientToScreen(HWND Wnd, TPoint& P);
// Marks the window for painting; the background is never erased first (controls
// paint their whole area), whatever Erase says. A null rectangle means all of it.
bool InvalidateRect(HWND Wnd, const TRect* R, bool Erase);
// Paints what is marked, now.
bool UpdateWindow(HWND Wnd);
HWND GetFocus();
HWND SetFocus(HWND Wnd);  // returns the window that had the focus

}  // namespace platform
