/*
 * Gives the standard controls their behaviour on top of the TWinControl and TGraphicControl bases.
 * Key handlers run the inherited method first, so a user's handler can clear the key and suppress
 * the built-in action. In the controls that hold a value, user input ends in one method that
 * ignores an unchanged value before it stores and notifies: SetState, UserEdit, SelectItem or
 * SetItemIndex. The replies to WM_GETDLGCODE matter to TWinControl::HandleKeyMessage, which uses
 * them to decide whether Enter, Escape and Tab go on to the form.
 */
#include "platform/gui/std_controls.h"

#include <algorithm>

#include "platform/gui/clipboard_bridge.h"
#include "platform/gui/forms.h"
#include "platform/system/clipboard.h"

namespace platform {

PLATFORM_CLASS_INFO(TButton, TWinControl, {
  b.Field("Default", &TButton::Default);
  b.Field("Cancel", &TButton::Cancel);
  b.Field("ModalResult", &TButton::ModalResult);
})
PLATFORM_CLASS_INFO(TCheckBox, TWinControl, { b.Property("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked); })
PLATFORM_CLASS_INFO(TLabel, TGraphicControl, { b.Field("Transparent", &TLabel::Transparent); })
PLATFORM_CLASS_INFO(TEdit, TWinControl, { b.Property("Text", &TEdit::Text, &TEdit::SetText); })
PLATFORM_CLASS_INFO(TComboBox, TWinControl, {
  b.Property("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex);
})
PLATFORM_CLASS_INFO(TGroupBox, TCustomControl, {})
PLATFORM_CLASS_INFO(TRadioGroup, TGroupBox, {
  b.Property("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex);
})

// ---------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 75, 25);
  TabStop = true;
}

void TButton::Click() {
  // Set before the click runs, so an OnClick handler can still replace the form's result.
  if (TForm* f = ParentForm()) f->SetModalResult(ModalResult);
  TWinControl::Click();
}

void TButton::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    // The cleared key travels back by reference, and HandleKeyMessage writes it into the message
    // as consumed.
    Key = 0;
    Click();
  }
}

void TButton::DefaultWndProc(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    // Claims no keys, so Enter, Escape and Tab pressed on a button can reach the form as
    // CM_DIALOGKEY.
    Message.Result = 0;
    return;
  }
  TWinControl::DefaultWndProc(Message);
}

// ---------------------------------------------------------------------------
// TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 97, 17);
  TabStop = true;
}

void TCheckBox::SetState(TCheckBoxState V) {
  if (V == FState) return;
  FState = V;
  Changed();
  // Calls the inherited Click because this class's own Click toggles the state and would come back
  // here. The state is already stored, so the handler reads the new value.
  TWinControl::Click();
}

void TCheckBox::Click() {
  // The user's toggle: unchecked -> checked -> (grayed ->) unchecked.
  switch (FState) {
    case TCheckBoxState::cbUnchecked: SetState(TCheckBoxState::cbChecked); break;
    case TCheckBoxState::cbChecked:
      SetState(AllowGrayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbUnchecked);
      break;
    case TCheckBoxState::cbGrayed: SetState(TCheckBoxState::cbUnchecked); break;
  }
}

void TCheckBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    Key = 0;
    Click();
  }
}

// ---------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) { UpdateBoundsRaw(0, 0, 65, 13); }

// ---------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 121, 21);
  TabStop = true;
  FColor = clWindow;
  SetBorderSize(2);
}

void TEdit::TextChanged() {
  // Set before OnChange, so a handler sees the flag and may clear it again.
  Modified = true;
  OnChange(this);
}

// The shared path for typing, pasting and cutting. The text is cut to MaxLength before the
// comparison: with MaxLength 3, adding "d" to "abc" gives "abc" again, so nothing changes and the
// undo text survives. A MaxLength of 0 means no limit.
void TEdit::UserEdit(const std::string& NewText) {
  if (ReadOnly) return;
  std::string t = NewText;
  if (MaxLength > 0 && static_cast<int32_t>(t.size()) > MaxLength) t.resize(static_cast<size_t>(MaxLength));
  if (t == FCaption) return;
  // The old text has to be saved before SetText replaces it.
  FUndoText = FCaption;
  FCanUndo = true;
  FSelAll = false;
  SetText(t);
}

void TEdit::Undo() {
  if (!FCanUndo) return;
  // Swaps the two texts and leaves FCanUndo set. With "ab" shown and "a" saved, the first call
  // shows "a" and saves "ab", and the second call brings "ab" back.
  const std::string redo = FCaption;
  SetText(FUndoText);
  FUndoText = redo;
}

void TEdit::KeyPress(char& Key) {
  TWinControl::KeyPress(Key);
  if (Key == 0) return;
  if (Key == '\b') {
    // There is no caret position: backspace removes the last char, or the whole text when it is
    // selected.
    if (FSelAll)
      UserEdit("");
    else if (!FCaption.empty())
      UserEdit(FCaption.substr(0, FCaption.size() - 1));
  } else if (static_cast<unsigned char>(Key) >= 0x20) {
    // New input goes at the end, or replaces everything when all is selected. The unsigned
    // comparison above lets chars from 0x80 up through even where char is signed.
    UserEdit((FSelAll ? std::string() : FCaption) + Key);
  }
}

void TEdit::DefaultWndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_UNDO:
      Undo();
      Message.Result = 1;
      return;
    case WM_COPY:
    case WM_CUT: {
      // The selection is all or nothing here: SelectAll selects the whole text.
      if (!FSelAll || FCaption.empty()) return;
      const HWND owner = Handle();
      if (!OpenClipboard(owner)) return;
      EmptyClipboard();
      for (auto& [format, bytes] : ClipboardContentsFromText(FCaption)) SetClipboardData(format, bytes);
      CloseClipboard();
      // Runs after the clipboard is closed, because the edit can trigger change handlers. On a
      // ReadOnly edit UserEdit returns at once, so cutting only copies.
      if (Message.Msg == WM_CUT) UserEdit("");
      return;
    }
    case WM_PASTE: {
      if (!OpenClipboard(Handle())) return;
      TClipboardContents c;
      std::string bytes;
      // Unicode text is preferred, and CF_TEXT is read only when it is absent.
      if (GetClipboardData(CF_UNICODETEXT, bytes)) c[CF_UNICODETEXT] = bytes;
      else if (GetClipboardData(CF_TEXT, bytes)) c[CF_TEXT] = bytes;
      CloseClipboard();
      const std::string text = ClipboardContentsText(c);
      if (!text.empty()) UserEdit((FSelAll ? std::string() : FCaption) + text);
      return;
    }
    case WM_GETDLGCODE:
      // Asks for neither Tab nor all keys, so HandleKeyMessage can still offer Tab, Enter and
      // Escape to the form.
      Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    default:
      TWinControl::DefaultWndProc(Message);
  }
}

// ---------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 145, 21);
  TabStop = true;
  FColor = clWindow;
}

void TComboBox::SetItemIndex(int32_t V) {
  // An index outside the list clears the choice: with 3 items, 5 becomes -1 and the text becomes
  // empty.
  if (V < -1 || V >= static_cast<int32_t>(Items.size())) V = -1;
  if (V == FItemIndex) return;
  FItemIndex = V;
  SetText(V >= 0 ? Items[static_cast<size_t>(V)] : std::string());
  Changed();
}

void TComboBox::SelectItem(int32_t V) {
  // Unlike SetItemIndex, an index outside the list is ignored here, so Down on the last item keeps
  // the choice and raises no events.
  if (V < 0 || V >= static_cast<int32_t>(Items.size()) || V == FItemIndex) return;
  SetItemIndex(V);
  OnChange(this);
  OnSelect(this);
}

void TComboBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  // With nothing chosen the index is -1, so Down picks item 0.
  if (Key == VK_DOWN) SelectItem(FItemIndex + 1);
  if (Key == VK_UP && FItemIndex > 0) SelectItem(FItemIndex - 1);
}

// ---------------------------------------------------------------------------
// TGroupBox, TRadioGroup

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) { UpdateBoundsRaw(0, 0, 185, 105); }

void TGroupBox::AdjustClientRect(TRect& R) const {
  // Below the caption line, inside the etched frame.
  const int32_t textH = std::abs(FFont->Height()) + 2;
  R.Top += textH;
  R.Left += 2;
  R.Top += 2;
  R.Right -= 2;
  R.Bottom -= 2;
}

TRadioGroup::TRadioGroup(TComponent* AOwner) : TGroupBox(AOwner) {
  // Keeps a plain mouse click on the group from raising OnClick; SetItemIndex raises it when the
  // chosen item changes.
  ControlStyle.Exclude(TControlStyleItem::csClickEvents);
}

void TRadioGroup::SetItems(const std::vector<std::string>& V) {
  FItems = V;
  // If the list shrinks to 3 items while index 4 is chosen, the choice is dropped without a click.
  // An index that still fits is kept, even if its text is now different.
  if (FItemIndex >= static_cast<int32_t>(FItems.size())) FItemIndex = -1;
  Changed();
}

// With no items both clamp bounds are -1, so every index becomes -1.
void TRadioGroup::SetItemIndex(int32_t V) {
  // Clamped as the class library does: below -1 is -1, past the end the last item.
  V = std::clamp(V, -1, static_cast<int32_t>(FItems.size()) - 1);
  if (V == FItemIndex) return;
  FItemIndex = V;
  Changed();
  // The click comes from the item's button being checked; clearing checks none.
  if (V >= 0) TControl::Click();
}

TRect TRadioGroup::ItemRect(int32_t I) const {
  TRect r = ClientRect();
  AdjustClientRect(r);
  const int32_t cols = std::max(Columns, 1);
  const int32_t n = static_cast<int32_t>(FItems.size());
  // Rounds up, and items fill one column before the next. Five items in 2 columns give 3 rows, so
  // item 4 lands in column 1, row 1. In an area 180 wide and 60 high its rectangle starts 96 from
  // the left and 20 from the top, and is 84 by 20.
  const int32_t rows = std::max((n + cols - 1) / cols, 1);
  const int32_t colW = r.Width() / cols, rowH = r.Height() / rows;
  const int32_t c = I / rows, row = I % rows;
  return Bounds(r.Left + c * colW + 6, r.Top + row * rowH, colW - 6, rowH);
}

void TRadioGroup::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TGroupBox::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft) return;
  // Tests the press against ItemRect, so the 6-pixel gap left of each column selects nothing.
  for (int32_t i = 0; i < static_cast<int32_t>(FItems.size()); ++i)
    if (ItemRect(i).Contains(X, Y)) {
      SetItemIndex(i);
      break;
    }
}

}  // namespace platform
