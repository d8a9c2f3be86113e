/*
 * Holds the state that bound menu items and buttons share, and runs their handlers. A property
 * setter that sees a new value stores it and then calls the registered client callbacks. Action
 * and list point at each other, and SetActionList changes both sides of that link. Execution
 * refreshes the action first, then offers it to the list's handler before its own.
 */
#include "platform/gui/actions.h"

#include <algorithm>

#include "platform/gui/forms.h"
#include "platform/gui/screen.h"

namespace platform {

PLATFORM_CLASS_INFO(TAction, TComponent, {
  b.Field("Category", &TAction::Category);
  b.Property("Caption", &TAction::Caption, &TAction::SetCaption);
  b.Property("Checked", &TAction::Checked, &TAction::SetChecked);
  b.Property("Enabled", &TAction::Enabled, &TAction::SetEnabled);
  b.Property("ShortCut", &TAction::ShortCut, &TAction::SetShortCut);
})
PLATFORM_CLASS_INFO(TActionList, TComponent, {})

TAction::TAction(TComponent* AOwner) : TComponent(AOwner) {}

TAction::~TAction() {
  SetActionList(nullptr);
}

void TAction::SetActionList(TActionList* V) {
  if (V == FActionList) return;
  if (FActionList) {
    auto& a = FActionList->FActions;
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
  }
  FActionList = V;
  if (FActionList) FActionList->FActions.push_back(this);
}

void TAction::SetCaption(const std::string& V) {
  if (V == FCaption) return;
  FCaption = V;
  Changed();
}

void TAction::SetChecked(bool V) {
  if (V == FChecked) return;
  // Stored before the group is walked: if A is checked and B in the same group gets checked, A's
  // clients hear of it before B's. The inner call passes false, so it does not walk the group
  // again.
  FChecked = V;
  // Checking one action of a group unchecks the others of its list.
  if (V && GroupIndex > 0 && FActionList)
    for (TAction* a : FActionList->FActions)
      if (a != this && a->GroupIndex == GroupIndex) a->SetChecked(false);
  Changed();
}

void TAction::SetEnabled(bool V) {
  if (V == FEnabled) return;
  FEnabled = V;
  Changed();
}

void TAction::SetVisible(bool V) {
  if (V == FVisible) return;
  FVisible = V;
  Changed();
}

void TAction::SetShortCut(TShortCut V) {
  if (V == FShortCut) return;
  FShortCut = V;
  Changed();
}

void TAction::Changed() {
  // The copy lets a callback register or unregister clients without upsetting the loop.
  for (const TClient& c : std::vector<TClient>(FClients))
    if (c.Changed) c.Changed();
}

void TAction::RegisterClient(TComponent* Client, std::function<void()> ChangedFn) {
  // Dropping an earlier entry keeps one callback per client; registering again replaces it.
  UnregisterClient(Client);
  FClients.push_back({Client, std::move(ChangedFn)});
}

void TAction::UnregisterClient(TComponent* Client) {
  FClients.erase(std::remove_if(FClients.begin(), FClients.end(), [&](const TClient& c) { return c.Client == Client; }),
                 FClients.end());
}

bool TAction::Update() {
  bool handled = false;
  if (FActionList && FActionList->OnUpdate.Assigned()) FActionList->OnUpdate(this, handled);
  if (handled) return true;
  if (!OnUpdate.Assigned()) return false;
  OnUpdate(this);
  return true;
}

bool TAction::Execute() {
  Update();
  if (!FEnabled) return false;
  // Flipped before the handlers run, so they see the new state; it stays flipped even when nothing
  // handles the action.
  if (AutoCheck) SetChecked(!FChecked);
  bool handled = false;
  if (FActionList && FActionList->OnExecute.Assigned()) FActionList->OnExecute(this, handled);
  if (handled) return true;
  if (!OnExecute.Assigned()) return false;
  OnExecute(this);
  return true;
}

TActionList::TActionList(TComponent* AOwner) : TComponent(AOwner) {}

TActionList::~TActionList() {
  // SetActionList erases from FActions, hence the copy. The actions themselves are not deleted
  // here.
  for (TAction* a : std::vector<TAction*>(FActions)) a->SetActionList(nullptr);
}

bool TActionList::IsShortCut(TShortCut SC) {
  // Actions start with scNone, so without this test it would match the first one that has no
  // shortcut.
  if (SC == scNone) return false;
  for (TAction* a : FActions)
    if (a->ShortCut() == SC) return a->Execute();
  return false;
}

void TActionList::UpdateActions() {
  for (TAction* a : std::vector<TAction*>(FActions)) a->Update();
}

void UpdateAllActions() {
  if (!Screen) return;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TForm* f = Screen->Forms(i);
    if (f->Visible() && f->Enabled()) f->UpdateActions();
  }
}

}  // namespace platform
