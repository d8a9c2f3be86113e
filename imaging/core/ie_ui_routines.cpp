/*
 * Reads the state of the primary mouse button and passes scroll-bar requests to either the plain
 * or the flat API. The setters for range, position or all three values fill a TScrollInfo and hand
 * it to IESetScrollInfo, which picks the API for them; enabling and showing a bar pick it
 * themselves. Nothing is kept between calls.
 */
#include "imaging/core/ie_ui_routines.h"

#include "platform/gui/input.h"

namespace imaging {

bool IEPrimaryMouseButtonDown() {
  const bool swapped = platform::MouseButtonsSwapped();
  // The key state is that of the physical buttons, so the swap setting has to be applied here; a
  // negative value means the button is down now.
  const bool left = platform::GetAsyncKeyState(platform::VK_LBUTTON) < 0;
  const bool right = platform::GetAsyncKeyState(platform::VK_RBUTTON) < 0;
  return (left && !swapped) || (right && swapped);
}

int32_t IESetScrollInfo(platform::HWND Wnd, int32_t Bar, const platform::TScrollInfo& Info, bool Flat, bool Redraw) {
  return Flat ? platform::FlatSB_SetScrollInfo(Wnd, Bar, Info, Redraw) : platform::SetScrollInfo(Wnd, Bar, Info, Redraw);
}

int32_t IESetScrollInfoAll(platform::HWND Wnd, int32_t Bar, int32_t Min, int32_t Max, uint32_t Page, int32_t Pos,
                           bool Redraw, bool Flat) {
  platform::TScrollInfo si;
  si.fMask = platform::SIF_RANGE | platform::SIF_PAGE | platform::SIF_POS;
  si.nMin = Min;
  si.nMax = Max;
  si.nPage = Page;
  si.nPos = Pos;
  return IESetScrollInfo(Wnd, Bar, si, Flat, Redraw);
}

int32_t IESetScrollRange(platform::HWND Wnd, int32_t Bar, int32_t Min, int32_t Max, bool Redraw, bool Flat) {
  platform::TScrollInfo si;
  // The mask makes the call take the range alone, so the page and position left unset in si are
  // ignored.
  si.fMask = platform::SIF_RANGE;
  si.nMin = Min;
  si.nMax = Max;
  return IESetScrollInfo(Wnd, Bar, si, Flat, Redraw);
}

int32_t IESetScrollPos(platform::HWND Wnd, int32_t Bar, int32_t Pos, bool Redraw, bool Flat) {
  platform::TScrollInfo si;
  si.fMask = platform::SIF_POS;
  si.nPos = Pos;
  return IESetScrollInfo(Wnd, Bar, si, Flat, Redraw);
}

bool IEEnableScrollBar(platform::HWND Wnd, int32_t Bar, uint32_t Arrows, bool Flat) {
  return Flat ? platform::FlatSB_EnableScrollBar(Wnd, Bar, Arrows) : platform::EnableScrollBar(Wnd, Bar, Arrows);
}

bool IEShowScrollBar(platform::HWND Wnd, int32_t Bar, bool Show, bool Flat) {
  return Flat ? platform::FlatSB_ShowScrollBar(Wnd, Bar, Show) : platform::ShowScrollBar(Wnd, Bar, Show);
}

}  // namespace imaging
