/*
 * Carries a form from construction to deferred release: visibility, activation, closing, the modal
 * loop and the messages a form answers itself. Showing places the form, builds its view and
 * activates it; hiding an active form passes activity to another visible one. WM_CLOSE leads to
 * Close, which asks CloseQuery and then DoClose, but a modal form only receives a result there and
 * ShowModal finishes the job. Menu and modality changes reach the window through FormMenuChanged
 * and SetFormModality.
 */
#include "platform/gui/forms.h"

#include "platform/gui/actions.h"
#include "platform/gui/application.h"
#include "platform/gui/menus.h"
#include "platform/gui/qt_view.h"
#include "platform/gui/std_controls.h"
#include "platform/rtl/scopes.h"

namespace platform {

PLATFORM_CLASS_INFO(TForm, TWinControl, {})

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  // Written to the field, since SetVisible would run the hide path and its OnHide.
  FVisible = false;
  ControlStyle.Include(TControlStyleItem::csAcceptsControls);
  UpdateBoundsRaw(0, 0, 320, 240);
  if (Screen) Screen->AddForm(this);
}

// After Free the BeforeDestruction call does nothing; the menu, screen and application then drop
// their links to the form.
TForm::~TForm() {
  BeforeDestruction();
  if (FMenu) FMenu->WindowForm = nullptr;
  if (Screen) Screen->RemoveForm(this);
  if (Application) Application->FormDestroying(this);
}

void TForm::AfterConstruction() {
  if (FCreated) return;
  // Set before the handler runs, so a nested call returns at once. It also gates OnDestroy:
  // without OnCreate there is none.
  FCreated = true;
  OnCreate(this);
}

// Every route to the form's end (Free, a plain delete, the application's teardown) comes
// through here: a handler that raises cannot stop the form going, nor leave a destructor.
void TForm::BeforeDestruction() {
  if (FDestroyed) return;
  FDestroyed = true;
  if (FCreated) WithoutRaise([this] { OnDestroy(this); });
}

// A sizeable form with a visible top-level menu item gets a top margin of 4 + 23 + 20 = 47, and 27
// without one. A menu whose top-level items are all hidden takes no height, which matches when the
// view shows its bar.
TRect TForm::NonClientMargins() const {
  int32_t frame = 0, caption = 0;
  switch (FBorderStyle) {
    case TFormBorderStyle::bsNone: break;
    case TFormBorderStyle::bsSizeable: frame = 4; caption = FormCaptionHeight; break;
    case TFormBorderStyle::bsSizeToolWin: frame = 4; caption = 17; break;
    case TFormBorderStyle::bsToolWindow: frame = 3; caption = 17; break;
    default: frame = 3; caption = FormCaptionHeight; break;
  }
  int32_t menu = 0;
  if (FMenu)
    for (int i = 0; i < FMenu->Items()->Count(); ++i)
      if (FMenu->Items()->Items(i)->Visible()) {
        menu = MenuBarHeight;
        break;
      }
  return Rect(frame, frame + caption + menu, frame, frame);
}

void TForm::SetBorderStyle(TFormBorderStyle V) {
  if (V == FBorderStyle) return;
  // Read under the old margins and restored under the new ones, so the outer size takes up the
  // difference and the controls keep their room.
  const TRect cr = ClientRect();
  FBorderStyle = V;
  SetClientSize(cr.Width(), cr.Height());
  // Needed even though the client size is unchanged: the view offsets the window by the margins,
  // which have just changed.
  if (FView) FView->Sync();
}

void TForm::SetMenu(TMainMenu* V) {
  if (V == FMenu) return;
  const TRect cr = ClientRect();
  if (FMenu) {
    FMenu->WindowForm = nullptr;
    FMenu->RemoveFreeNotification(this);
  }
  FMenu = V;
  if (FMenu) {
    // The notification lets the form drop its pointer if the menu is destroyed first; the
    // destructor covers the opposite order.
    FMenu->WindowForm = this;
    FMenu->FreeNotification(this);
  }
  SetClientSize(cr.Width(), cr.Height());
  MenuChanged();
}

void TForm::MenuChanged() {
  FormMenuChanged(this);
}

void TForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FMenu) {
    // Cleared before MenuChanged, because the view reads Menu() and would otherwise walk the items
    // of a menu that is going.
    FMenu = nullptr;
    MenuChanged();
  }
  if (AComponent == FActiveControl) FActiveControl = nullptr;
}

void TForm::SetActiveControl(TWinControl* V) {
  if (V == FActiveControl) return;
  // Checked before anything changes, so a refused control leaves the old one in place. Null is
  // allowed and clears the choice.
  if (V && (V->ParentForm() != this || !V->CanFocus()))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
  FActiveControl = V;
  if (V) V->FreeNotification(this);
  // An inactive form only remembers the control; Activate hands it to the screen later.
  if (Active() && Screen) Screen->ChangeFocus(V ? V : this);
}

void TForm::PlaceOnScreen() {
  // Placement happens on the first showing only, so a form shown again stays where it was left.
  if (FPlaced || !Screen) return;
  FPlaced = true;
  TForm* main = Application ? Application->MainForm() : nullptr;
  switch (Position) {
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
      // A 320 by 240 form on a 1920 by 1080 screen lands at 800, 420.
      SetBounds((Screen->Width() - FWidth) / 2, (Screen->Height() - FHeight) / 2, FWidth, FHeight);
      break;
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter: {
      TForm* o = Position == TPosition::poOwnerFormCenter ? dynamic_cast<TForm*>(Owner()) : main;
      // Without another form to centre on, the bounds stay as they are.
      if (o && o != this)
        SetBounds(o->Left() + (o->Width() - FWidth) / 2, o->Top() + (o->Height() - FHeight) / 2, FWidth, FHeight);
      break;
    }
    default:
      break;
  }
}

void TForm::SetVisible(bool V) {
  if (V == FVisible) return;
  if (V) {
    // Placed before the view exists, so the window first appears in its final position. OnShow
    // then runs ahead of OnActivate.
    PlaceOnScreen();
    ViewTreeNeeded();
    TWinControl::SetVisible(true);
    OnShow(this);
    Activate();
  } else {
    TWinControl::SetVisible(false);
    OnHide(this);
    if (Active()) {
      Deactivate();
      // The most recent visible form takes over.
      for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (Screen->Forms(i) != this && Screen->Forms(i)->Visible()) {
          Screen->Forms(i)->Activate();
          break;
        }
    }
  }
}

void TForm::Activate() {
  if (!Screen) return;
  TForm* old = Screen->ActiveForm();
  // Stops a second OnActivate when the desktop reports an activation the form has already made.
  if (old == this) return;
  if (old) old->Deactivate();
  // The old form has left by now, so its OnDeactivate sees no active form, while OnActivate below
  // sees this one.
  Screen->SetActiveFormRaw(this);
  Screen->ChangeFocus(FActiveControl ? FActiveControl : this);
  OnActivate(this);
}

void TForm::Deactivate() {
  if (Screen && Screen->ActiveForm() == this) Screen->SetActiveFormRaw(nullptr);
  OnDeactivate(this);
}

bool TForm::CloseQuery() {
  bool can = true;
  OnCloseQuery(this, can);
  return can;
}

void TForm::DoClose(TCloseAction& Action) { OnClose(this, Action); }

void TForm::Close() {
  if (FModal) {
    // ShowModal's loop notices the result and calls CloseModal, which asks the questions skipped
    // here.
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  if (action == TCloseAction::caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  if (action == TCloseAction::caHide || action == TCloseAction::caMinimize) Hide();
  if (action == TCloseAction::caFree) {
    Hide();
    // Posted, not deleted on the spot, because Close may be running inside one of the form's own
    // handlers.
    Release();
  }
}

void TForm::CloseModal() {
  if (!CloseQuery()) {
    // Back to mrNone keeps the modal loop running; a refusing OnCloseQuery and a caNone action
    // both end here.
    FModalResult = mrNone;
    return;
  }
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  if (action == TCloseAction::caNone) FModalResult = mrNone;
}

TModalResult TForm::ShowModal() {
  if (FVisible || FModal) throw EInvalidOperation("Cannot make a visible window modal");
  TForm* previous = Screen ? Screen->ActiveForm() : nullptr;
  // Set before Show, so a Close called from OnShow already takes the modal path.
  FModal = true;
  FModalResult = mrNone;
  if (Application) Application->EnterModal();
  try {
    ViewTreeNeeded();
    SetFormModality(this, true);
    Show();
    if (TDialogScript* script = DialogScript()) {
      TDialogRequest r{"ShowModal", FCaption, {}, 0, this};
      const int32_t answer = script->Next(r);
      // A result set by a handler during Show wins over the script. With no loop to return to, a
      // refused close also ends as mrCancel.
      if (FModalResult == mrNone) FModalResult = answer != mrNone ? answer : mrCancel;
      CloseModal();
      if (FModalResult == mrNone) FModalResult = mrCancel;
    } else {
      while (FModalResult == mrNone) {
        Application->HandleMessage();
        if (Application->Terminated()) FModalResult = mrCancel;
        if (FModalResult != mrNone) CloseModal();
      }
    }
  } catch (...) {
    FModal = false;
    if (Application) Application->LeaveModal();
    Hide();
    SetFormModality(this, false);
    if (FReleasePending) Release();
    throw;
  }
  Hide();
  // The window is hidden by now, so modality can change without another hide and show.
  SetFormModality(this, false);
  FModal = false;
  if (Application) Application->LeaveModal();
  // Reposts a release that CM_RELEASE held back while the form was modal.
  if (FReleasePending) Release();
  // The form under the dialog is active again and hears it.
  if (previous && previous != this && previous->Visible()) previous->Activate();
  return FModalResult;
}

void TForm::Release() {
  FReleasePending = false;
  PostMessage(Handle(), CM_RELEASE, 0, 0);
}

// The form's handler comes first, then the main menu, then the action lists among its direct
// components; the first taker ends the search.
bool TForm::IsShortCut(TShortCut SC) {
  bool handled = false;
  OnShortCut(this, SC, handled);
  if (handled) return true;
  if (FMenu && FMenu->IsShortCut(SC)) return true;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* al = dynamic_cast<TActionList*>(Components(i)))
      if (al->IsShortCut(SC)) return true;
  return false;
}

void TForm::UpdateActions() {
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* al = dynamic_cast<TActionList*>(Components(i))) al->UpdateActions();
}

void TForm::DefaultWndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CLOSE:
      Close();
      return;
    case WM_MOUSEWHEEL: {
      // The focused control hears the wheel first; unhandled, it climbs to the form.
      TWinControl* f = FActiveControl;
      TControl* target = f && f != this && f->Visible() ? static_cast<TControl*>(f) : this;
      Message.Result = target->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
      return;
    }
    case CM_MOUSEWHEEL: {
      // The signed cast keeps the direction: a high word of 0xFF88 becomes -120.
      const int32_t delta = static_cast<int16_t>(HiWord(Message.WParam));
      const TPoint pos{LParamX(Message.LParam), LParamY(Message.LParam)};
      Message.Result = DoMouseWheel(KeysToShiftState(LoWord(Message.WParam)), delta, pos) ? 1 : 0;
      return;
    }
    case CM_RELEASE:
      if (FModal) {
        FReleasePending = true;
        return;
      }
      // The form is deleted here, so nothing after this may touch it.
      Free();
      return;
    case CM_DIALOGKEY: {
      const uint16_t key = static_cast<uint16_t>(Message.WParam);
      if (key == VK_RETURN || key == VK_ESCAPE) {
        // Searches the control tree for a visible, enabled button marked Default for Enter or
        // Cancel for Escape. A container's own buttons are tested before those nested deeper.
        std::vector<TWinControl*> stack{this};
        while (!stack.empty()) {
          TWinControl* w = stack.back();
          stack.pop_back();
          for (int i = 0; i < w->ControlCount(); ++i) {
            TControl* c = w->Controls(i);
            if (auto* b = dynamic_cast<TButton*>(c))
              if (b->Visible() && b->Enabled() && (key == VK_RETURN ? b->Default : b->Cancel)) {
                b->Click();
                Message.Result = 1;
                // Leaves at once, since the click may have changed the controls the stack points
                // to.
                return;
              }
            if (auto* cw = dynamic_cast<TWinControl*>(c)) stack.push_back(cw);
          }
        }
      }
      return;
    }
    default:
      TWinControl::DefaultWndProc(Message);
  }
}

}  // namespace platform
