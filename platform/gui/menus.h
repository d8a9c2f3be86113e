// Menus: items with captions, separators ("-"), checked and radio items, hidden
// items, shortcuts and actions; the main menu shown in a form's menu bar.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/input.h"
#include "platform/rtl/classes.h"

namespace platform {

class TAction;
class TMenu;

class TMenuItem : public TComponent {
  PLATFORM_CLASS(TMenuItem, TComponent)
public:
  explicit TMenuItem(TComponent* AOwner);
  // Frees its sub-items, as the class library's items do.
  ~TMenuItem() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V);
  bool IsLine() const { return FCaption == "-"; }
  bool Checked() const { return FChecked; }
  // Checking a radio item unchecks the radio items of its group under the same parent.
  void SetChecked(bool V);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V);
  bool Visible() const { return FVisible; }
  void SetVisible(bool V);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool V);
  uint8_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(uint8_t V);
  bool AutoCheck = false;
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut V);
  std::string Hint;
  TAction* Action() const { return FAction; }
  void SetAction(TAction* V);

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  TMenuItem* Parent() const { return FParent; }
  int MenuIndex() const;
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  void Delete(int Index);
  int IndexOf(const TMenuItem* Item) const;
  TMenuItem* Find(const std::string& ACaption) const;
  TMenu* GetParentMenu() const;

  // As a user's choice: the bound action's Execute, or OnClick.
  virtual void Click();
  TNotifyEvent OnClick;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TMenu;
  void Changed();
  void ActionChanged();
  std::string FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FRadioItem = false;
  uint8_t FGroupIndex = 0;
  TShortCut FShortCut = scNone;
  TAction* FAction = nullptr;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item
  std::vector<TMenuItem*> FItems;
};

class TMenu : public TComponent {
  PLATFORM_CLASS(TMenu, TComponent)
public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  TMenuItem* Items() const { return FItems.get(); }
  // Clicks the enabled, visible item with the shortcut (its action updated first).
  bool IsShortCut(TShortCut SC);
  TMenuItem* FindItemByShortCut(TShortCut SC) const;
  // Something shown in the menu changed.
  virtual void MenuChanged() {}

private:
  std::unique_ptr<TMenuItem> FItems;
};

class TForm;

class TMainMenu : public TMenu {
  PLATFORM_CLASS(TMainMenu, TMenu)
public:
  explicit TMainMenu(TComponent* AOwner);
  ~TMainMenu() override;
  void MenuChanged() override;
  // The form that shows this menu (set by TForm::SetMenu).
  TForm* WindowForm = nullptr;
};

// Builds an item in one call, for menus made in code.
TMenuItem* NewItem(TComponent* Owner, const std::string& Caption, TShortCut SC = scNone);

}  // namespace platform
