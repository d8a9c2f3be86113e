// Mouse and keyboard services: capture, cursor position, key state, shift states,
// shortcuts, and the caret.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_types.h"

namespace platform {

class TControl;
class TWinControl;

// The control that receives every mouse message while it holds the capture (set
// when a button goes down on it, released when the last button goes up).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);
HWND GetCapture();
HWND SetCapture(HWND Wnd);  // returns the previous capture window
bool ReleaseCapture();
// Drops every reference the input layer keeps to a control being destroyed.
void ForgetMouseControl(TControl* Control);
// The control under the mouse, for enter/leave notices.
void SetMouseControl(TControl* Control);
TControl* MouseControl();

// Cursor position in screen coordinates: the last position the desktop reported or
// SetCursorPos set.
bool GetCursorPos(TPoint& P);
bool SetCursorPos(int32_t X, int32_t Y);
void NoteCursorPos(TPoint P);

// Key state as the last input left it; the high bit (0x8000 as a negative 16-bit
// value) is set while the key is down.
int16_t GetKeyState(int32_t VirtualKey);
int16_t GetAsyncKeyState(int32_t VirtualKey);
void NoteKeyState(uint16_t VirtualKey, bool Down);
// Whether the desktop swaps the mouse buttons; the primary button is then the right one.
bool MouseButtonsSwapped();
void SetMouseButtonsSwapped(bool V);
// The virtual key of the primary (left-hand, unless swapped) mouse button.
int32_t PrimaryButtonKey();

TShiftState KeysToShiftState(uintptr_t Keys);        // from MK_ flags of mouse messages
TShiftState KeyDataToShiftState(intptr_t KeyData);   // from the key-data word of key messages
TShiftState CurrentKeyShiftState();                  // Shift, Ctrl and Alt as now held
uintptr_t ShiftStateToKeys(TShiftState Shift);

// Shortcuts: virtual key in the low byte, scShift/scCtrl/scAlt above (Ctrl+B = 16450).
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(uint16_t Key, TShiftState Shift);
TShortCut ShortCutFromKey(uint16_t Key, TShiftState Shift);
void ShortCutToKey(TShortCut SC, uint16_t& Key, TShiftState& Shift);
// "Ctrl+B", "Shift+F1"...; empty for scNone.
std::string ShortCutToText(TShortCut SC);
TShortCut TextToShortCut(const std::string& Text);

// The caret of the focused window: one per thread, created for a window.
bool CreateCaret(HWND Wnd, int32_t Width, int32_t Height);
bool DestroyCaret();
bool SetCaretPos(int32_t X, int32_t Y);
bool GetCaretPos(TPoint& P);
bool ShowCaret(HWND Wnd);
bool HideCaret(HWND Wnd);
struct TCaretState {
  HWND Owner = 0;
  int32_t Width = 0, Height = 0;
  TPoint Pos;
  int32_t HideLevel = 1;  // shown when 0
  bool Visible() const { return Owner != 0 && HideLevel == 0; }
};
const TCaretState& CaretState();

}  // namespace platform
