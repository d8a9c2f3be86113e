// The scroll bars of a window, plain or flat (both share one state here): range,
// page and position, visibility and enabled arrows. Showing or hiding a bar changes
// the client extent, and the window hears WM_SIZE before the call returns.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

constexpr int32_t SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr uint32_t SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
                   SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr uint32_t ESB_ENABLE_BOTH = 0, ESB_DISABLE_BOTH = 3;

struct TScrollInfo {
  uint32_t fMask = 0;
  int32_t nMin = 0;
  int32_t nMax = 0;
  uint32_t nPage = 0;
  int32_t nPos = 0;
  int32_t nTrackPos = 0;
};

// Sets what fMask names; the position is kept inside Min..Max-Page+1. Returns the
// new position.
int32_t SetScrollInfo(HWND Wnd, int32_t Bar, const TScrollInfo& Info, bool Redraw);
bool GetScrollInfo(HWND Wnd, int32_t Bar, TScrollInfo& Info);
int32_t SetScrollPos(HWND Wnd, int32_t Bar, int32_t Pos, bool Redraw);  // returns the old position
int32_t GetScrollPos(HWND Wnd, int32_t Bar);
bool SetScrollRange(HWND Wnd, int32_t Bar, int32_t Min, int32_t Max, bool Redraw);
bool ShowScrollBar(HWND Wnd, int32_t Bar, bool Show);
bool EnableScrollBar(HWND Wnd, int32_t Bar, uint32_t Arrows);

// Flat scroll bars: the same bars, drawn flat.
bool InitializeFlatSB(HWND Wnd);
void UninitializeFlatSB(HWND Wnd);
inline int32_t FlatSB_SetScrollInfo(HWND W, int32_t B, const TScrollInfo& I, bool R) { return SetScrollInfo(W, B, I, R); }
inline bool FlatSB_GetScrollInfo(HWND W, int32_t B, TScrollInfo& I) { return GetScrollInfo(W, B, I); }
inline int32_t FlatSB_SetScrollPos(HWND W, int32_t B, int32_t P, bool R) { return SetScrollPos(W, B, P, R); }
inline bool FlatSB_SetScrollRange(HWND W, int32_t B, int32_t Mn, int32_t Mx, bool R) {
  return SetScrollRange(W, B, Mn, Mx, R);
}
inline bool FlatSB_ShowScrollBar(HWND W, int32_t B, bool S) { return ShowScrollBar(W, B, S); }
inline bool FlatSB_EnableScrollBar(HWND W, int32_t B, uint32_t A) { return EnableScrollBar(W, B, A); }

}  // namespace platform
