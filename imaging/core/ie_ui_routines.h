// The questions and requests of the imaging library that go to the windowing layer: the
// primary mouse button and the plain or flat scroll bars of a window.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "platform/gui/scroll_bars.h"

namespace imaging {

// The left button is down and the buttons are not swapped, or the right one and they are.
bool IEPrimaryMouseButtonDown();

// Through the flat scroll bars when Flat is set, else the plain ones.
int32_t IESetScrollInfo(platform::HWND Wnd, int32_t Bar, const platform::TScrollInfo& Info, bool Flat, bool Redraw);
// Range, page and position at once (mask 7).
int32_t IESetScrollInfoAll(platform::HWND Wnd, int32_t Bar, int32_t Min, int32_t Max, uint32_t Page, int32_t Pos,
                           bool Redraw, bool Flat);
// Range only (mask 1).
int32_t IESetScrollRange(platform::HWND Wnd, int32_t Bar, int32_t Min, int32_t Max, bool Redraw, bool Flat);
// Position only (mask 4).
int32_t IESetScrollPos(platform::HWND Wnd, int32_t Bar, int32_t Pos, bool Redraw, bool Flat);
bool IEEnableScrollBar(platform::HWND Wnd, int32_t Bar, uint32_t Arrows, bool Flat);
bool IEShowScrollBar(platform::HWND Wnd, int32_t Bar, bool Show, bool Flat);

}  // namespace imaging
