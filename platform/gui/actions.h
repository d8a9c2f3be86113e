// Action lists and actions: captions, checked/enabled state and shortcuts shared by
// the menu items and buttons bound to them, executed on click or shortcut and
// updated at idle time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/input.h"
#include "platform/rtl/classes.h"

namespace platform {

class TActionList;
class TAction;

using TActionEvent = TEvent<void(TAction* Action, bool& Handled)>;

class TAction : public TComponent {
  PLATFORM_CLASS(TAction, TComponent)
public:
  explicit TAction(TComponent* AOwner);
  ~TAction() override;

  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* V);

  std::string Category;
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V);
  bool Checked() const { return FChecked; }
  void SetChecked(bool V);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V);
  bool Visible() const { return FVisible; }
  void SetVisible(bool V);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut V);
  std::string Hint;
  int32_t GroupIndex = 0;
  bool AutoCheck = false;

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  // Updates, then runs OnExecute when enabled; true when something handled it.
  bool Execute();
  // The list's OnUpdate, else the action's own; true when a handler ran.
  bool Update();

  // Clients (controls, menu items) hear every change of the shared properties.
  void RegisterClient(TComponent* Client, std::function<void()> Changed);
  void UnregisterClient(TComponent* Client);

private:
  void Changed();
  TActionList* FActionList = nullptr;
  std::string FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  TShortCut FShortCut = scNone;
  struct TClient {
    TComponent* Client;
    std::function<void()> Changed;
  };
  std::vector<TClient> FClients;
};

class TActionList : public TComponent {
  PLATFORM_CLASS(TActionList, TComponent)
public:
  explicit TActionList(TComponent* AOwner);
  ~TActionList() override;

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TAction* Actions(int Index) const { return FActions.at(static_cast<size_t>(Index)); }
  // Runs the action whose shortcut matches; false when none or it is disabled.
  bool IsShortCut(TShortCut SC);
  void UpdateActions();

  TActionEvent OnExecute;
  TActionEvent OnUpdate;

private:
  friend class TAction;
  std::vector<TAction*> FActions;
};

// Idle-time update of the actions of every visible form.
void UpdateAllActions();

}  // namespace platform
