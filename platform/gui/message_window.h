// Hidden windows that only receive messages (drivers that post to themselves), and window
// timers that send WM_TIMER to a window.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "platform/rtl/events.h"

namespace platform {

using TWndMethod = TEvent<void(TMessage& Message)>;

// A window with no desktop view whose every message goes to Method; its handle takes posted
// and sent messages like any other window's.
HWND AllocateHWnd(const TWndMethod& Method);
// Frees the window and its timers; Method hears nothing more, not even WM_DESTROY. Called from
// inside the window's own message handling, the window object goes when that handling returns.
void DeallocateHWnd(HWND Wnd);

// Starts, or restarts, timer IDEvent of the window: every Elapse milliseconds of the
// application's clock the event loop sends it WM_TIMER with WParam IDEvent. Returns IDEvent,
// or 0 when Wnd is not a live window or IDEvent is 0.
uintptr_t SetTimer(HWND Wnd, uintptr_t IDEvent, uint32_t Elapse);
// False when the window has no such timer.
bool KillTimer(HWND Wnd, uintptr_t IDEvent);

}  // namespace platform
