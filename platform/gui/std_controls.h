// Standard controls: push button, check box, label, edit box, combo box, group box
// and radio group.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/controls.h"

namespace platform {

class TButton : public TWinControl {
  PLATFORM_CLASS(TButton, TWinControl)
public:
  explicit TButton(TComponent* AOwner);
  bool Default = false;  // Enter in the form clicks it
  bool Cancel = false;   // Escape in the form clicks it
  TModalResult ModalResult = mrNone;
  // Gives the form the button's modal result, then the click.
  void Click() override;

protected:
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void DefaultWndProc(TMessage& Message) override;
  std::unique_ptr<TControlView> CreateView() override;
};

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TWinControl {
  PLATFORM_CLASS(TCheckBox, TWinControl)
public:
  explicit TCheckBox(TComponent* AOwner);
  bool Checked() const { return FState == TCheckBoxState::cbChecked; }
  // A change, by the user or in code, runs OnClick.
  void SetChecked(bool V) { SetState(V ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState V);
  bool AllowGrayed = false;
  void Click() override;

protected:
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  std::unique_ptr<TControlView> CreateView() override;

private:
  TCheckBoxState FState = TCheckBoxState::cbUnchecked;
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TGraphicControl {
  PLATFORM_CLASS(TLabel, TGraphicControl)
public:
  explicit TLabel(TComponent* AOwner);
  bool Transparent = false;
  TAlignment Alignment = TAlignment::taLeftJustify;

protected:
  std::unique_ptr<TControlView> CreateView() override;
};

class TEdit : public TWinControl {
  PLATFORM_CLASS(TEdit, TWinControl)
public:
  explicit TEdit(TComponent* AOwner);
  bool ReadOnly = false;
  int32_t MaxLength = 0;
  bool Modified = false;
  bool CanUndo() const { return FCanUndo; }
  // Takes back the last change (an undo after an undo redoes it, as the edit control does).
  void Undo();
  void ClearUndo() { FCanUndo = false; }
  void SelectAll() { FSelAll = true; }
  void Clear() { SetText(""); }
  TNotifyEvent OnChange;

protected:
  void TextChanged() override;
  void KeyPress(char& Key) override;
  void DefaultWndProc(TMessage& Message) override;
  std::unique_ptr<TControlView> CreateView() override;

private:
  void UserEdit(const std::string& NewText);
  std::string FUndoText;
  bool FCanUndo = false;
  bool FSelAll = false;
};

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TComboBox : public TWinControl {
  PLATFORM_CLASS(TComboBox, TWinControl)
public:
  explicit TComboBox(TComponent* AOwner);
  std::vector<std::string> Items;
  TComboBoxStyle Style = TComboBoxStyle::csDropDown;
  int32_t ItemIndex() const { return FItemIndex; }
  // In code: no OnChange, as with the class library.
  void SetItemIndex(int32_t V);
  // As the user's choice: OnChange, then OnSelect.
  void SelectItem(int32_t V);
  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;

protected:
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  std::unique_ptr<TControlView> CreateView() override;

private:
  int32_t FItemIndex = -1;
};

class TGroupBox : public TCustomControl {
  PLATFORM_CLASS(TGroupBox, TCustomControl)
public:
  explicit TGroupBox(TComponent* AOwner);

protected:
  void AdjustClientRect(TRect& R) const override;
  std::unique_ptr<TControlView> CreateView() override;
};

class TRadioGroup : public TGroupBox {
  PLATFORM_CLASS(TRadioGroup, TGroupBox)
public:
  explicit TRadioGroup(TComponent* AOwner);
  const std::vector<std::string>& Items() const { return FItems; }
  void SetItems(const std::vector<std::string>& V);
  int32_t ItemIndex() const { return FItemIndex; }
  // A change to an item, by the user or in code, runs OnClick; -1 clears without it.
  void SetItemIndex(int32_t V);
  int32_t Columns = 1;
  // The rectangle of item I's button, in client coordinates.
  TRect ItemRect(int32_t I) const;

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  std::unique_ptr<TControlView> CreateView() override;

private:
  std::vector<std::string> FItems;
  int32_t FItemIndex = -1;
};

}  // namespace platform
