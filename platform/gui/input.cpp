/*
 * Keeps one shared record of input state: mouse capture, the control under the mouse, cursor
 * position, keys held, button swap and the caret. The Note functions record what is reported and
 * the queries read it back, though a real display is asked for the cursor position directly.
 * Conversions between message flags, shift states, shortcuts and their text stand beside it, some
 * of them reading the key table for modifiers. The record holds plain control pointers, so a
 * control that goes away has to pass through ForgetMouseControl, and it takes no lock.
 */
#include "platform/gui/input.h"

#include <QCursor>
#include <QGuiApplication>
#include <array>
#include <cctype>

#include "platform/gui/controls.h"
#include "platform/gui/messages.h"

namespace platform {

namespace {

struct TInputState {
  TControl* Capture = nullptr;
  TControl* Mouse = nullptr;
  TPoint CursorPos;
  // Indexed by virtual-key code, true while the key is down; mouse buttons are stored as the
  // physical ones.
  std::array<bool, 256> Keys{};
  bool Swapped = false;
  TCaretState Caret;
};

TInputState& State() {
  // Built on first use, so it is ready even for a caller that runs during static initialisation.
  static TInputState s;
  return s;
}

}  // namespace

TControl* GetCaptureControl() { return State().Capture; }

void SetCaptureControl(TControl* Control) {
  TControl* old = State().Capture;
  if (old == Control) return;
  // Stored before the old control is told, so its handler already sees the new capture.
  State().Capture = Control;
  if (old) old->Perform(WM_CAPTURECHANGED);
}

HWND GetCapture() {
  auto* w = dynamic_cast<TWinControl*>(State().Capture);
  // Gives 0 when a control without a window holds the capture, and creates no handle just to
  // answer.
  return w && w->HandleAllocated() ? w->Handle() : 0;
}

HWND SetCapture(HWND Wnd) {
  const HWND old = GetCapture();
  SetCaptureControl(FindControl(Wnd));
  return old;
}

bool ReleaseCapture() {
  SetCaptureControl(nullptr);
  return true;
}

// Unlike the setters this sends no message, so a control being destroyed is not called back.
void ForgetMouseControl(TControl* Control) {
  if (State().Capture == Control) State().Capture = nullptr;
  if (State().Mouse == Control) State().Mouse = nullptr;
}

void SetMouseControl(TControl* Control) {
  TControl* old = State().Mouse;
  if (old == Control) return;
  // Updated before either message goes out, so both handlers find the new control; leave comes
  // before enter.
  State().Mouse = Control;
  if (old) old->Perform(CM_MOUSELEAVE);
  if (Control) Control->Perform(CM_MOUSEENTER);
}

TControl* MouseControl() { return State().Mouse; }

namespace {
// A real display is asked directly; offscreen the position is the last one reported.
bool HasDisplay() {
  // Without a Qt application there is no platform to ask, and the recorded position is used.
  if (!QGuiApplication::instance()) return false;
  const QString p = QGuiApplication::platformName();
  return p != "offscreen" && p != "minimal";
}
}  // namespace

bool GetCursorPos(TPoint& P) {
  if (HasDisplay()) {
    const QPoint q = QCursor::pos();
    State().CursorPos = {q.x(), q.y()};
  }
  P = State().CursorPos;
  return true;
}

bool SetCursorPos(int32_t X, int32_t Y) {
  // Recorded in either case, so offscreen a later GetCursorPos returns this point.
  State().CursorPos = {X, Y};
  if (HasDisplay()) QCursor::setPos(X, Y);
  return true;
}

void NoteCursorPos(TPoint P) { State().CursorPos = P; }

namespace {
int16_t RawKeyState(int32_t VirtualKey) {
  if (VirtualKey < 0 || VirtualKey > 255) return 0;
  // 0x8000 as a signed 16-bit value is negative, which is why callers test for < 0. No toggle bit
  // is reported.
  return State().Keys[static_cast<size_t>(VirtualKey)] ? static_cast<int16_t>(0x8000) : 0;
}
}  // namespace

// Mouse buttons are recorded as the physical buttons; the logical state follows the
// swap, the asynchronous state does not (callers ask for PrimaryButtonKey()).
int16_t GetKeyState(int32_t VirtualKey) {
  // With the buttons swapped, a query for VK_LBUTTON reads the physical right button.
  if (State().Swapped && (VirtualKey == VK_LBUTTON || VirtualKey == VK_RBUTTON))
    VirtualKey = VirtualKey == VK_LBUTTON ? VK_RBUTTON : VK_LBUTTON;
  return RawKeyState(VirtualKey);
}

int16_t GetAsyncKeyState(int32_t VirtualKey) { return RawKeyState(VirtualKey); }

void NoteKeyState(uint16_t VirtualKey, bool Down) {
  // Codes from 256 up would fall outside the table and are dropped.
  if (VirtualKey < 256) State().Keys[VirtualKey] = Down;
}

bool MouseButtonsSwapped() { return State().Swapped; }
void SetMouseButtonsSwapped(bool V) { State().Swapped = V; }
int32_t PrimaryButtonKey() { return State().Swapped ? VK_RBUTTON : VK_LBUTTON; }

TShiftState KeysToShiftState(uintptr_t Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(TShiftStateItem::ssShift);
  if (Keys & MK_CONTROL) s.Include(TShiftStateItem::ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(TShiftStateItem::ssLeft);
  if (Keys & MK_RBUTTON) s.Include(TShiftStateItem::ssRight);
  if (Keys & MK_MBUTTON) s.Include(TShiftStateItem::ssMiddle);
  // The flags tested above carry no Alt, so it comes from the recorded key state.
  if (GetKeyState(VK_MENU) < 0) s.Include(TShiftStateItem::ssAlt);
  return s;
}

TShiftState KeyDataToShiftState(intptr_t KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(TShiftStateItem::ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(TShiftStateItem::ssCtrl);
  // Alt comes from the message itself, bit 29 of the key data, while Shift and Ctrl come from the
  // key table.
  if (KeyData & 0x20000000) s.Include(TShiftStateItem::ssAlt);
  return s;
}

TShiftState CurrentKeyShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(TShiftStateItem::ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(TShiftStateItem::ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(TShiftStateItem::ssAlt);
  return s;
}

// Alt and ssDouble have no flag here and are lost; KeysToShiftState takes Alt from the key table
// on the way back.
uintptr_t ShiftStateToKeys(TShiftState Shift) {
  uintptr_t k = 0;
  if (Shift.Contains(TShiftStateItem::ssShift)) k |= MK_SHIFT;
  if (Shift.Contains(TShiftStateItem::ssCtrl)) k |= MK_CONTROL;
  if (Shift.Contains(TShiftStateItem::ssLeft)) k |= MK_LBUTTON;
  if (Shift.Contains(TShiftStateItem::ssRight)) k |= MK_RBUTTON;
  if (Shift.Contains(TShiftStateItem::ssMiddle)) k |= MK_MBUTTON;
  return k;
}

TShortCut ShortCut(uint16_t Key, TShiftState Shift) {
  // The key must fit the low byte, which is all ShortCutToKey reads back.
  if (Key & 0xFF00) return scNone;
  TShortCut sc = Key;
  if (Shift.Contains(TShiftStateItem::ssShift)) sc |= scShift;
  if (Shift.Contains(TShiftStateItem::ssCtrl)) sc |= scCtrl;
  if (Shift.Contains(TShiftStateItem::ssAlt)) sc |= scAlt;
  return sc;
}

TShortCut ShortCutFromKey(uint16_t Key, TShiftState Shift) { return ShortCut(Key, Shift); }

void ShortCutToKey(TShortCut SC, uint16_t& Key, TShiftState& Shift) {
  Key = SC & 0xFF;
  Shift = {};
  if (SC & scShift) Shift.Include(TShiftStateItem::ssShift);
  if (SC & scCtrl) Shift.Include(TShiftStateItem::ssCtrl);
  if (SC & scAlt) Shift.Include(TShiftStateItem::ssAlt);
}

namespace {

std::string KeyName(uint16_t K) {
  if ((K >= '0' && K <= '9') || (K >= 'A' && K <= 'Z')) return std::string(1, static_cast<char>(K));
  // 0x74 gives "F5": 0x74 - 0x70 + 1 = 5. Digits and capital letters above have codes equal to
  // their characters.
  if (K >= VK_F1 && K <= VK_F12) return "F" + std::to_string(K - VK_F1 + 1);
  switch (K) {
    case VK_BACK: return "BkSp";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
    default: return {};
  }
}

}  // namespace

std::string ShortCutToText(TShortCut SC) {
  const std::string name = KeyName(SC & 0xFF);
  // A key without a name gives empty text even with modifiers, and a menu item then shows no
  // shortcut.
  if (name.empty()) return {};
  std::string s;
  if (SC & scShift) s += "Shift+";
  if (SC & scCtrl) s += "Ctrl+";
  if (SC & scAlt) s += "Alt+";
  return s + name;
}

// Reverses ShortCutToText and accepts the modifiers in any order: "Alt+Ctrl+S" loses "Alt+", then
// "Ctrl+", and leaves "S" to be matched. Matching is case-sensitive, so "ctrl+S" gives scNone.
TShortCut TextToShortCut(const std::string& Text) {
  TShortCut mods = 0;
  std::string rest = Text;
  for (;;) {
    auto eat = [&](const char* p, TShortCut m) {
      const std::string pre = p;
      // Strictly longer, so "Ctrl+" with no key after it is not eaten and ends as scNone.
      if (rest.size() > pre.size() && rest.compare(0, pre.size(), pre) == 0) {
        rest.erase(0, pre.size());
        mods |= m;
        return true;
      }
      return false;
    };
    if (!eat("Shift+", scShift) && !eat("Ctrl+", scCtrl) && !eat("Alt+", scAlt)) break;
  }
  for (uint16_t k = 1; k < 256; ++k)
    if (KeyName(k) == rest) return static_cast<TShortCut>(k | mods);
  return scNone;
}

bool CreateCaret(HWND Wnd, int32_t Width, int32_t Height) {
  if (!FindControl(Wnd)) return false;
  TCaretState& c = State().Caret;
  // There is a single caret for all windows; a new one replaces the old along with its position
  // and hide level.
  c = TCaretState{};
  c.Owner = Wnd;
  c.Width = Width;
  c.Height = Height;
  return true;
}

bool DestroyCaret() {
  if (!State().Caret.Owner) return false;
  State().Caret = TCaretState{};
  return true;
}

bool SetCaretPos(int32_t X, int32_t Y) {
  if (!State().Caret.Owner) return false;
  State().Caret.Pos = {X, Y};
  return true;
}

bool GetCaretPos(TPoint& P) {
  // Written even when no caret exists; the return value tells whether one does.
  P = State().Caret.Pos;
  return State().Caret.Owner != 0;
}

bool ShowCaret(HWND Wnd) {
  TCaretState& c = State().Caret;
  // A zero Wnd means whichever window owns the caret. At level 0 nothing is left to undo, so the
  // call fails and the count stays at zero.
  if (!c.Owner || (Wnd && Wnd != c.Owner) || c.HideLevel == 0) return false;
  --c.HideLevel;
  return true;
}

bool HideCaret(HWND Wnd) {
  TCaretState& c = State().Caret;
  if (!c.Owner || (Wnd && Wnd != c.Owner)) return false;
  // Hides add up: after two of them, one ShowCaret returns true but still leaves a level to undo.
  ++c.HideLevel;
  return true;
}

const TCaretState& CaretState() { return State().Caret; }

}  // namespace platform
