// Forms: top-level windows with a frame, a main menu, modal showing and closing.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/input.h"
#include "platform/gui/screen.h"

namespace platform {

class TMainMenu;
class TButton;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                       poMainFormCenter, poOwnerFormCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = TEvent<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TEvent<void(TObject* Sender, bool& CanClose)>;
using TShortCutEvent = TEvent<void(TObject* Sender, TShortCut ShortCut, bool& Handled)>;

// Frame metrics of the non-client area.
constexpr int32_t FormCaptionHeight = 23;
constexpr int32_t MenuBarHeight = 20;

class TForm : public TWinControl {
  PLATFORM_CLASS(TForm, TWinControl)
public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // Runs OnCreate once; the application calls it after construction.
  void AfterConstruction();
  // Showing makes the window (and its children's) and activates the form.
  void SetVisible(bool V) override;
  // Runs OnDestroy once, while the derived form is still whole; a raise from it ends the
  // handler only, the form goes all the same.
  void BeforeDestruction();
  // OnDestroy, then the form goes; a plain delete skips the handler's view of the
  // derived form, whose members are already gone by then.
  void Free() {
    BeforeDestruction();
    delete this;
  }

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle V);
  TPosition Position = TPosition::poDesigned;
  bool KeyPreview = false;
  TRect NonClientMargins() const override;

  TMainMenu* Menu() const { return FMenu; }
  // Keeps the client size; the frame grows by the menu bar.
  void SetMenu(TMainMenu* V);
  void MenuChanged();

  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* V);

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult V) { FModalResult = V; }
  bool Modal() const { return FModal; }
  // Shows the form modally and returns its modal result (closing gives mrCancel).
  TModalResult ShowModal();
  void Close();
  // Frees the form once the message being handled is done; a modal form goes once
  // ShowModal has returned, since its loop runs on the form.
  void Release();
  bool CloseQuery();
  void Activate();
  void Deactivate();
  bool Active() const { return Screen && Screen->ActiveForm() == this; }

  // Menu shortcuts, then the forms' action lists.
  virtual bool IsShortCut(TShortCut SC);
  // Runs the update handlers of the form's actions (at idle time).
  void UpdateActions();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TShortCutEvent OnShortCut;

  // The form's own key handling, public for the key preview.
  void KeyDown(uint16_t& Key, TShiftState Shift) override { TWinControl::KeyDown(Key, Shift); }
  void KeyUp(uint16_t& Key, TShiftState Shift) override { TWinControl::KeyUp(Key, Shift); }
  void KeyPress(char& Key) override { TWinControl::KeyPress(Key); }

protected:
  void DefaultWndProc(TMessage& Message) override;
  std::unique_ptr<TControlView> CreateView() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void DoClose(TCloseAction& Action);

private:
  void CloseModal();
  void PlaceOnScreen();
  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  TMainMenu* FMenu = nullptr;
  TWinControl* FActiveControl = nullptr;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FCreated = false;
  bool FDestroyed = false;
  bool FPlaced = false;
  bool FReleasePending = false;
};

}  // namespace platform
