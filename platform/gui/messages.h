// Window messages: the numbers, sending (synchronous, GUI thread) and posting
// (from any thread, handled later on the GUI thread), registered message numbers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_types.h"

namespace platform {

constexpr uint32_t WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                   WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
                   WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
                   WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_SETCURSOR = 0x0020,
                   WM_GETDLGCODE = 0x0087, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                   WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_COMMAND = 0x0111, WM_TIMER = 0x0113,
                   WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
                   WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
                   WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207,
                   WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
                   WM_MOUSEHWHEEL = 0x020E, WM_CAPTURECHANGED = 0x0215, WM_MOUSELEAVE = 0x02A3,
                   WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_UNDO = 0x0304,
                   WM_USER = 0x0400, WM_APP = 0x8000;

// The class library's own control messages.
constexpr uint32_t CM_BASE = 0xB000;
constexpr uint32_t CM_ACTIVATE = CM_BASE + 0, CM_DEACTIVATE = CM_BASE + 1, CM_ENABLEDCHANGED = CM_BASE + 12,
                   CM_FONTCHANGED = CM_BASE + 14, CM_COLORCHANGED = CM_BASE + 15, CM_CURSORCHANGED = CM_BASE + 13,
                   CM_MOUSEENTER = CM_BASE + 19, CM_MOUSELEAVE = CM_BASE + 20, CM_VISIBLECHANGED = CM_BASE + 22,
                   CM_DIALOGKEY = CM_BASE + 5, CM_DIALOGCHAR = CM_BASE + 6, CM_TEXTCHANGED = CM_BASE + 18,
                   CM_WANTSPECIALKEY = CM_BASE + 30, CM_RELEASE = CM_BASE + 33, CM_MOUSEWHEEL = CM_BASE + 67;

// Answers to WM_GETDLGCODE.
constexpr LRESULT DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004,
                  DLGC_WANTCHARS = 0x0080;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;

// Scroll codes of WM_HSCROLL / WM_VSCROLL (low word of WParam; the high word carries
// the thumb position for SB_THUMBPOSITION and SB_THUMBTRACK).
constexpr uint16_t SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2,
                   SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
                   SB_TOP = 6, SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;

// Mouse-message key flags (WParam of mouse messages).
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008,
                 MK_MBUTTON = 0x0010;

inline uint16_t LoWord(uintptr_t V) { return static_cast<uint16_t>(V & 0xFFFF); }
inline uint16_t HiWord(uintptr_t V) { return static_cast<uint16_t>((V >> 16) & 0xFFFF); }
inline LPARAM MakeLParam(int32_t Lo, int32_t Hi) {
  return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(Hi & 0xFFFF) << 16) |
                                                  static_cast<uint32_t>(Lo & 0xFFFF)));
}
inline int16_t LParamX(LPARAM L) { return static_cast<int16_t>(L & 0xFFFF); }
inline int16_t LParamY(LPARAM L) { return static_cast<int16_t>((L >> 16) & 0xFFFF); }

// A number in 0xC000..0xFFFF, the same for the same name (case-insensitive) for the
// life of the process; 0 for an empty name.
uint32_t RegisterWindowMessage(const std::string& Name);

// Delivers the message to the window now, on the calling (GUI) thread; 0 when the
// handle is not a live window.
LRESULT SendMessage(HWND Wnd, uint32_t Msg, WPARAM WParam, LPARAM LParam);

// Queues the message for the window; safe from any thread. The GUI thread delivers it
// from its event loop; a message to a window destroyed meanwhile is dropped. False
// when the handle was never a window.
bool PostMessage(HWND Wnd, uint32_t Msg, WPARAM WParam, LPARAM LParam);

// Delivers every message posted so far, oldest first (GUI thread); true when it delivered any.
// Each message leaves the queue as it is delivered, so a loop run by a handler (process
// messages) handles the rest first; messages posted meanwhile wait for the next call.
bool DeliverPostedMessages();

// When the message being handled was posted (a window timer's WM_TIMER: when it fired), in
// milliseconds of the application's clock, wrapping at 32 bits like the tick count; compare
// with MessageClockNow().
uint32_t GetMessageTime();
uint32_t MessageClockNow();
// The handling of a timer message stamps it with its own time.
void SetMessageTime(uint32_t Time);

// True while posted messages wait.
bool PostedMessagesPending();

// Live-window registry behind the handles.
class TWinControl;
TWinControl* FindControl(HWND Wnd);

}  // namespace platform
