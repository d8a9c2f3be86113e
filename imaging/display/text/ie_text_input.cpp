// Caret moves, keys, characters and the mouse of the memo editor. Every position comes
// from the last layout (CharX, CharY and the caret rectangle).
#include <algorithm>
#include <cstdlib>

#include "imaging/display/text/ie_memo_format.h"
#include "imaging/display/text/ie_text_control.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/input.h"
#include "platform/gui/messages.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

using platform::TShiftState;
using platform::TShiftStateItem;

namespace {
constexpr uint16_t VK_F2 = platform::VK_F1 + 1;
bool Blank(char C) { return uint8_t(C) <= 32; }
}  // namespace

// --- caret moves -------------------------------------------------------------------------

int32_t TIETextControl::WordLeft(int32_t P) const {
  if (TextLen == 0) return 0;
  const std::string& t = *Text;
  // Starts on the character left of P, skips blanks, then the word, and ends on its first letter:
  // in "ab cd" with P 5 it goes from 4 back to the space at 2 and returns 3.
  int32_t p = std::clamp(P - 1, 0, TextLen - 1);
  while (p > 1 && Blank(t[size_t(p)])) --p;
  while (p > 0 && !Blank(t[size_t(p)])) --p;
  if (Blank(t[size_t(p)])) ++p;
  return std::clamp(p, 0, TextLen - 1);
}

int32_t TIETextControl::WordRight(int32_t P) const {
  if (TextLen == 0) return 0;
  const std::string& t = *Text;
  int32_t p = P + 1;
  while (p < TextLen && Blank(t[size_t(p)])) ++p;
  while (p < TextLen && !Blank(t[size_t(p)])) ++p;
  // Clamped to the last character, not to TextLen, so that DblClick can read Text at the result.
  return std::clamp(p, 0, TextLen - 1);
}

int32_t TIETextControl::LineHome(int32_t P) const {
  int32_t p = P;
  while (p > 0 && CharY[size_t(p)] >= CaretY) --p;
  if (p > 0) ++p;
  return p;
}

int32_t TIETextControl::LineEnd(int32_t P) const {
  int32_t p = P;
  while (p < TextLen && CharY[size_t(p)] == CaretY) ++p;
  // Text goes on below, so the caret stays before this line's last character, its LF or the last
  // one before the wrap; only a walk that reaches the end gives TextLen.
  if (p < TextLen) --p;
  return p;
}

int32_t TIETextControl::LineUp(int32_t P) const {
  int32_t i = P;
  while (i > 0 && CharY[size_t(i)] >= CaretY) --i;
  if (CharY[size_t(i)] >= CaretY) return P;  // no line above
  const int32_t lineY = CharY[size_t(i)];
  int32_t p = i;
  while (p > 0 && CharX[size_t(p)] > CaretX) --p;
  // Takes the nearer of the two characters around CaretX: with starts at 10 and 20 and CaretX 17,
  // the second wins with 3 against 7.
  if (p < TextLen && CharY[size_t(p + 1)] == CharY[size_t(p)] &&
      std::abs(CharX[size_t(p + 1)] - CaretX) < std::abs(CharX[size_t(p)] - CaretX))
    ++p;
  return CharY[size_t(p)] == lineY ? p : i;
}

int32_t TIETextControl::LineDown(int32_t P) const {
  int32_t i = P;
  while (i < TextLen && CharY[size_t(i)] == CaretY) ++i;
  if (CharY[size_t(i)] == CaretY) return P;  // no line below
  // Here i is the first character of the line below; the search runs right and falls back to i
  // when it ends on another line.
  const int32_t lineY = CharY[size_t(i)];
  int32_t p = i;
  while (p < TextLen && CharX[size_t(p)] < CaretX) ++p;
  if (p > 0 && CharY[size_t(p - 1)] == CharY[size_t(p)] &&
      std::abs(CharX[size_t(p - 1)] - CaretX) < std::abs(CharX[size_t(p)] - CaretX))
    --p;
  return CharY[size_t(p)] == lineY ? p : i;
}

// Input that arrives before the repaint of an earlier change lays the text out first; so
// does input before the first paint (or with no paint to come), into the back bitmap.
void TIETextControl::LayoutIfPending() {
  if (Visible() && Parent() && PaintPending()) TCustomControl::Update();
  // The arrays need a slot for the caret before it is read; a negative CharX there means that no
  // layout has reached it.
  SizeLayoutArrays();
  if (Visible() && Parent() && CharX[size_t(std::clamp(CaretPos, 0, TextLen))] < 0) PaintBackBitmap();
}

int32_t TIETextControl::CaretFromPoint(int32_t PX, int32_t PY) {
  LayoutIfPending();
  // With characters of one line starting at 1, 11 and 21, PX 15 gives index 1 and PX 20 already 2,
  // as the walk left allows one pixel.
  int32_t p = 0;
  while (p < TextLen && CharY[size_t(p)] < PY) ++p;
  // The search ends on the first character whose top is at or below the point, so the one before
  // it belongs to the clicked line; below the last top p stays at TextLen.
  if (CharY[size_t(p)] >= PY) --p;
  while (p >= 0 && PX < CharX[size_t(p)] - 1) --p;
  p = std::max(p, 0);
  GetCharFormat(p - 1, CurrentFormat);
  return p;
}

void TIETextControl::UpdateSelection(int32_t OldPos, int32_t NewPos, bool Shift) {
  if (!Shift) {
    ClearSelection();
  } else if (SelEnd == 0) {
    // A non-empty range ends at 1 or later, so SelEnd 0 stands for no selection and the range
    // starts where the caret was.
    SelStart = OldPos;
    SelEnd = NewPos;
  } else if (OldPos < NewPos) {
    // Shift moves take the caret as one end of the range. In 3..5 with the caret at 3, a step to 4
    // is not beyond SelEnd, so the start moves and 4..5 remains.
    if (SelEnd < NewPos)
      SelEnd = NewPos;
    else
      SelStart = NewPos;
  } else {
    if (NewPos < SelStart)
      SelStart = NewPos;
    else
      SelEnd = NewPos;
  }
  if (SelEnd < SelStart) std::swap(SelStart, SelEnd);
}

void TIETextControl::AfterCaretMove(int32_t OldPos, TShiftState Shift) {
  GetCharFormat(CaretPos - 1, CurrentFormat);
  UpdateSelection(OldPos, CaretPos, Shift.Contains(TShiftStateItem::ssShift));
  // Update drops the layout, so the next key or mouse press lays out again through LayoutIfPending
  // before it reads positions.
  Update();
}

// --- keys ----------------------------------------------------------------------------------

void TIETextControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  using namespace platform;
  const bool ctrl = Shift.Contains(TShiftStateItem::ssCtrl);
  const bool shift = Shift.Contains(TShiftStateItem::ssShift);
  LayoutIfPending();
  const int32_t old = CaretPos;
  auto moveTo = [&](int32_t P) {
    CaretPos = P;
    AfterCaretMove(old, Shift);
  };
  switch (Key) {
    case VK_BACK:
      if (HasSelection())
        DeleteSelection();
      else if (CaretPos > 0)
        DeleteChar(--CaretPos);
      Update();
      break;
    case VK_RETURN:
      // Enter is handled here; KeyPress ignores its control code, so one LF is inserted, not two.
      InsertChar('\n');
      Update();
      break;
    case VK_END: moveTo(ctrl ? TextLen : LineEnd(CaretPos)); break;
    case VK_HOME: moveTo(ctrl ? 0 : LineHome(CaretPos)); break;
    case VK_LEFT: moveTo(ctrl ? WordLeft(CaretPos) : CaretPos > 0 ? CaretPos - 1 : CaretPos); break;
    case VK_UP: moveTo(LineUp(CaretPos)); break;
    case VK_RIGHT: moveTo(ctrl ? WordRight(CaretPos) : CaretPos < TextLen ? CaretPos + 1 : CaretPos); break;
    case VK_DOWN: moveTo(LineDown(CaretPos)); break;
    case VK_INSERT: InsertMode = !InsertMode; break;
    case VK_DELETE:
      if (HasSelection())
        DeleteSelection();
      else
        DeleteChar(CaretPos);
      Update();
      break;
    case VK_F1:
      if (shift) {
        ShrinkSelectionFont();
        Update();
      }
      break;
    case VK_F2:
      if (shift) {
        GrowSelectionFont();
        Update();
      }
      break;
    default: break;
  }

  // Second pass over the same key: the index of the first matching entry of IEVTextShortcuts
  // selects the command, so the order of that table and the case numbers below belong together.
  const TShortCut sc = ShortCut(Key, Shift);
  int32_t which = -1;
  for (int32_t i = 0; i < 12 && which < 0; ++i)
    if (Key != 0 && sc == IEVTextShortcuts[i]) which = i;
  switch (which) {
    case 0: SetParagraphAlign(iemaLeft); Update(); break;
    case 1: SetParagraphAlign(iemaCenter); Update(); break;
    case 2: SetParagraphAlign(iemaRight); Update(); break;
    case 3: SetParagraphAlign(iemaJustify); Update(); break;
    case 4: CopyToClipboard(); break;
    case 5:
      CopyToClipboard();
      DeleteSelection();
      Update();
      break;
    case 6:
      DeleteSelection();
      PasteFromClipboard();
      Update();
      break;
    case 7:
      // A fixed memo draws with DefaultFont and DefaultBackBrush (see ApplyCharFormat), so a font
      // chosen here would not show.
      if (!FMemoFixed) {
        TFontDialog dlg(nullptr);
        dlg.Font()->SetName(AnsiToUtf8(IEMemoFontName(CurrentFormat)));
        dlg.Font()->SetHeight(IEMemoBoundFontHeight(IEMemoFontHeight(CurrentFormat)));
        dlg.Font()->SetStyle(IEMemoFontStyles(IEMemoFontStyle(CurrentFormat)));
        dlg.Font()->SetColor(IEMemoFontColor(CurrentFormat));
        if (dlg.Execute()) SetSelectionFont(dlg.Font());
        Update();
      }
      break;
    case 8: ToggleSelectionStyle(iemsBold); Update(); break;
    case 9: ToggleSelectionStyle(iemsItalic); Update(); break;
    case 10: ToggleSelectionStyle(iemsUnderline); Update(); break;
    case 11:
      if (!FMemoFixed) {
        TColorDialog dlg(nullptr);
        dlg.Color = IEMemoBackColor(CurrentFormat);
        if (dlg.Execute()) SetSelectionBackColor(TColor(dlg.Color));
        Update();
      }
      break;
    default: break;
  }
  TCustomControl::KeyDown(Key, Shift);
}

void TIETextControl::KeyPress(char& Key) {
  // The base class gets Key by reference and may change it, so the code is read only afterwards.
  TCustomControl::KeyPress(Key);
  const uint8_t code = uint8_t(Key);
  if (code > 31 && code != 127) {
    if (HasSelection()) DeleteSelection();
    if (!InsertMode) DeleteChar(CaretPos);
    InsertChar(Key);
  }
  RepaintNow();
}

bool TIETextControl::IsSpecialKey(uint16_t Key) const {
  return Key == platform::VK_TAB || (Key >= platform::VK_PRIOR && Key <= platform::VK_DOWN);
}

void TIETextControl::DefaultWndProc(platform::TMessage& Message) {
  using namespace platform;
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      // Paint covers the client with BackBitmap, so erasing first would only flicker.
      Message.Result = 0;
      return;
    case WM_SIZE:
      TCustomControl::DefaultWndProc(Message);
      Update();
      return;
    case WM_KILLFOCUS:
      TCustomControl::DefaultWndProc(Message);
      // The system caret is shared by the thread's windows, so it is given up here; Paint creates
      // it again when focused.
      HideCaret(Handle());
      DestroyCaret();
      return;
    case CM_WANTSPECIALKEY:
      if (IsSpecialKey(uint16_t(Message.WParam))) {
        Message.Result = 1;
        return;
      }
      break;
    case WM_GETDLGCODE:
      Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
      return;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE: {
      // The messages become Ctrl+X, Ctrl+C and Ctrl+V, so they run through IEVTextShortcuts like
      // the keys.
      uint16_t key = Message.Msg == WM_CUT ? 'X' : Message.Msg == WM_COPY ? 'C' : 'V';
      KeyDown(key, TShiftState{TShiftStateItem::ssCtrl});
      return;
    }
    default: break;
  }
  TCustomControl::DefaultWndProc(Message);
}

// --- mouse -----------------------------------------------------------------------------------

void TIETextControl::SelectFromAnchor(int32_t X, int32_t Y) {
  // The anchor is kept as a point, not as an index, and is turned into a position on each call
  // from the present layout.
  const int32_t old = CaretFromPoint(AnchorX, AnchorY);
  const int32_t now = CaretFromPoint(X, Y);
  if (now == old) return;
  CaretPos = now;
  UpdateSelection(old, now, true);
  Update();
}

void TIETextControl::MouseDown(platform::TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // The second press of a double click only selects the word (DblClick).
  if (Shift.Contains(TShiftStateItem::ssDouble)) return;
  if (!Focused() && CanFocus()) SetFocus();
  if (Shift.Contains(TShiftStateItem::ssShift)) {
    // Selecting comes before the anchor moves, as it measures from the old anchor.
    SelectFromAnchor(X, Y);
    AnchorX = X;
    AnchorY = Y;
  } else {
    AnchorX = X;
    AnchorY = Y;
    ClearSelection();
    CaretPos = CaretFromPoint(X, Y);
  }
  Update();
  if (OnCursorMoved.Assigned()) OnCursorMoved(this);
}

void TIETextControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (platform::GetCaptureControl() != this || !Shift.Contains(TShiftStateItem::ssLeft)) return;
  ClearSelection();
  SelectFromAnchor(X, Y);
  if (OnCursorMoved.Assigned()) OnCursorMoved(this);
}

void TIETextControl::DblClick() {
  TCustomControl::DblClick();
  if (TextLen == 0) return;
  SizeLayoutArrays();
  ClearSelection();
  // On a word's first letter, a step left from the caret would land on the previous word.
  const bool onWord = CaretPos < TextLen && !Blank((*Text)[size_t(CaretPos)]);
  const int32_t s = WordLeft(onWord ? CaretPos + 1 : CaretPos);
  // In "ab cd" with the caret at 1, s is 0 and WordRight gives the blank at 2; stepping back to 1
  // and adding one makes the excluded end 2.
  int32_t p = WordRight(s);
  while (p > 0 && Blank((*Text)[size_t(p)])) --p;
  CaretPos = std::min(p + 1, TextLen);
  GetCharFormat(CaretPos - 1, CurrentFormat);
  SelStart = s;
  SelEnd = CaretPos;
  Update();
}

}  // namespace imaging
