/*
 * Keeps each menu as a tree of items under a root item that the menu owns, and reports changes to
 * the menu at the top. A setter stores its value and calls Changed, which climbs to the root and
 * calls MenuChanged; a main menu passes that on to the form showing it. An item bound to an action
 * copies the action's state through the same setters. A shortcut searches the tree and ends in
 * Click.
 */
#include "platform/gui/menus.h"

#include <algorithm>

#include "platform/gui/actions.h"
#include "platform/gui/forms.h"

namespace platform {

PLATFORM_CLASS_INFO(TMenuItem, TComponent, {
  b.Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
  b.Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
  b.Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
  b.Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
  b.Property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut);
})
PLATFORM_CLASS_INFO(TMenu, TComponent, {})
PLATFORM_CLASS_INFO(TMainMenu, TMenu, {})

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
  // Unbinding comes first, because the action holds a callback that captures this item.
  SetAction(nullptr);
  while (!FItems.empty()) {
    TMenuItem* c = FItems.back();
    FItems.pop_back();
    // With the parent link cleared, the child's destructor does not call back into Remove on this
    // list.
    c->FParent = nullptr;
    delete c;
  }
  if (FParent) FParent->Remove(this);
}

// An item outside any menu has no one to tell, so its setters just store the value.
void TMenuItem::Changed() {
  if (TMenu* m = GetParentMenu()) m->MenuChanged();
}

void TMenuItem::SetCaption(const std::string& V) {
  if (V == FCaption) return;
  FCaption = V;
  Changed();
}

void TMenuItem::SetChecked(bool V) {
  if (V == FChecked) return;
  FChecked = V;
  // Siblings are cleared through SetChecked(false), which never enters this branch, so there is no
  // recursion. If A is checked and B of the same group gets checked, A is cleared first and both
  // report a change. Unchecking selects no other item.
  if (V && FRadioItem && FParent)
    for (TMenuItem* s : FParent->FItems)
      if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex) s->SetChecked(false);
  Changed();
}

void TMenuItem::SetEnabled(bool V) {
  if (V == FEnabled) return;
  FEnabled = V;
  Changed();
}

void TMenuItem::SetVisible(bool V) {
  if (V == FVisible) return;
  FVisible = V;
  Changed();
}

void TMenuItem::SetRadioItem(bool V) {
  FRadioItem = V;
  Changed();
}

void TMenuItem::SetGroupIndex(uint8_t V) {
  FGroupIndex = V;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut V) {
  if (V == FShortCut) return;
  FShortCut = V;
  Changed();
}

// Passing null unbinds and leaves the values last copied from the action. FreeNotification makes
// Notification clear the pointer if the action dies first.
void TMenuItem::SetAction(TAction* V) {
  if (V == FAction) return;
  if (FAction) {
    FAction->UnregisterClient(this);
    FAction->RemoveFreeNotification(this);
  }
  FAction = V;
  if (FAction) {
    FAction->RegisterClient(this, [this] { ActionChanged(); });
    FAction->FreeNotification(this);
    ActionChanged();
  }
}

void TMenuItem::ActionChanged() {
  if (!FAction) return;
  SetCaption(FAction->Caption());
  SetChecked(FAction->Checked());
  SetEnabled(FAction->Enabled());
  SetVisible(FAction->Visible());
  SetShortCut(FAction->ShortCut());
  // Hint is a plain field, so changing it alone does not notify the menu.
  Hint = FAction->Hint;
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FAction) FAction = nullptr;
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item) return;
  // An item has one parent at a time; to move it, Remove it first.
  if (Item->FParent) throw EInvalidOperation("Menu inserted twice");
  // With three items, index 10 appends at 3 and -1 inserts at 0.
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Changed();
}

void TMenuItem::Remove(TMenuItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  Item->FParent = nullptr;
  Changed();
}

// Unlinks the item without freeing it, so this parent no longer deletes it. An index out of range
// throws from Items.
void TMenuItem::Delete(int Index) {
  TMenuItem* i = Items(Index);
  Remove(i);
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Searches the direct sub-items only and ignores '&' on both sides.
TMenuItem* TMenuItem::Find(const std::string& ACaption) const {
  auto strip = [](const std::string& s) {
    std::string r;
    for (char c : s)
      if (c != '&') r += c;
    return r;
  };
  for (TMenuItem* i : FItems)
    if (strip(i->FCaption) == strip(ACaption)) return i;
  return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* i = this;
  while (i->FParent) i = i->FParent;
  return i->FMenu;
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // The check flips before the handler runs, so the handler sees the new state. With an action
  // bound, the action supplies the state instead.
  if (AutoCheck && !FAction) SetChecked(!FChecked);
  // The item's own handler wins over the action only if it differs from the action's OnExecute.
  if (OnClick.Assigned() && FAction && !(OnClick == FAction->OnExecute))
    OnClick(this);
  else if (FAction)
    FAction->Execute();
  else
    OnClick(this);
}

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(std::make_unique<TMenuItem>(nullptr)) {
  FItems->FMenu = this;
}

TMenu::~TMenu() { FItems.reset(); }

TMenuItem* TMenu::FindItemByShortCut(TShortCut SC) const {
  std::vector<TMenuItem*> stack{FItems.get()};
  while (!stack.empty()) {
    TMenuItem* i = stack.back();
    stack.pop_back();
    if (i != FItems.get() && i->ShortCut() == SC) return i;
    // Pushing in reverse makes items pop in menu order: A, A's sub-items, then B. Hidden and
    // disabled items are returned too.
    for (auto it = i->FItems.rbegin(); it != i->FItems.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

bool TMenu::IsShortCut(TShortCut SC) {
  // scNone would match the first item that has no shortcut.
  if (SC == scNone) return false;
  TMenuItem* item = FindItemByShortCut(SC);
  if (!item) return false;
  if (item->Action()) item->Action()->Update();
  // An item inside a disabled or hidden sub-menu must not fire, so every ancestor is checked,
  // after the action's Update had its chance to change the state.
  for (TMenuItem* p = item; p; p = p->Parent())
    if (!p->Enabled() || !p->Visible()) return false;
  item->Click();
  return true;
}

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

TMainMenu::~TMainMenu() {
  // Keeps the form from holding a pointer to the destroyed menu.
  if (WindowForm && WindowForm->Menu() == this) WindowForm->SetMenu(nullptr);
}

void TMainMenu::MenuChanged() {
  if (WindowForm) WindowForm->MenuChanged();
}

TMenuItem* NewItem(TComponent* Owner, const std::string& Caption, TShortCut SC) {
  auto* i = new TMenuItem(Owner);
  i->SetCaption(Caption);
  i->SetShortCut(SC);
  return i;
}

}  // namespace platform
