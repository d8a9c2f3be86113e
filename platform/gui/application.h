// The application object and its event loop, the exception box, message boxes, the
// scripted answers that let tests drive every modal dialog, and TApplicationEvents.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"
#include "platform/rtl/classes.h"

namespace platform {

class TForm;

// Message-box flags and answers (the same numbers as the modal results).
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_RETRYCANCEL = 0x5, MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
                   MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr int32_t IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// One modal dialog or message box the program asked for.
struct TDialogRequest {
  std::string Kind;  // "MessageBox", "ShowModal", "OpenDialog", "SaveDialog", "ColorDialog", "FontDialog"
  std::string Caption;
  std::string Text;
  uint32_t Flags = 0;
  TComponent* Dialog = nullptr;  // the form or dialog component; answers may change it
};

// Scripted answers: while installed, no dialog reaches the desktop. Each request
// takes the next queued answer; with none queued it is refused (cancel / false).
// A function answer may act on the dialog (set FileName, click a button); its result
// is the answer (0 from ShowModal means "the form's own ModalResult").
class TDialogScript {
public:
  using TAnswer = std::function<int32_t(TDialogRequest&)>;
  void Answer(int32_t Result);
  void Answer(TAnswer Fn);
  int32_t Next(TDialogRequest& Request);
  std::vector<TDialogRequest> Requests;  // every request, in order
  int32_t Unanswered = 0;
  size_t Pending() const { return FAnswers.size(); }

private:
  std::deque<TAnswer> FAnswers;
};

void SetDialogScript(TDialogScript* Script);
TDialogScript* DialogScript();

using TIdleEvent = TEvent<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = TEvent<void(TObject* Sender, const std::exception& E)>;

// The innermost message of a (possibly nested) exception.
std::string InnermostMessage(std::exception_ptr E);

class TApplicationEvents;

// A clock for timers; tests install a manual one and advance it.
class TTimerClock {
public:
  virtual ~TTimerClock() = default;
  virtual int64_t NowMs() = 0;
};

class TApplication : public TComponent {
  PLATFORM_CLASS(TApplication, TComponent)
public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  std::string Title;
  TForm* MainForm() const { return FMainForm; }
  bool Terminated() const { return FTerminated; }

  void Initialize();
  // Creates a form owned by the application; the first one becomes the main form.
  template <class T>
  void CreateForm(T*& Reference) {
    T* f = new T(this);
    Reference = f;
    FormCreated(f);
  }
  void FormCreated(TForm* F);
  // A form is going: the main form's end ends the program.
  void FormDestroying(TForm* F);
  // Runs the event loop until Terminate (closing the main form terminates).
  void Run();
  void Terminate();
  // Handles every message waiting now (user actions may run inside), without idle.
  void ProcessMessages();
  // Handles what is waiting; when nothing was, runs the idle step once and waits
  // for the next message.
  void HandleMessage();
  // Runs OnIdle and the actions' update handlers, as when the queue empties.
  void Idle();
  // Call inside a catch block: OnException when assigned, else the exception box.
  void HandleException(TObject* Sender);
  void ShowException(std::exception_ptr E);
  int32_t MessageBox(const std::string& Text, const std::string& Caption, uint32_t Flags);

  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  int32_t ModalLevel() const { return FModalLevel; }

  // Timers' clock; null restores the real one.
  void SetClock(TTimerClock* Clock);
  TTimerClock& Clock();
  // Fires every enabled timer whose time has come; true when any fired.
  bool FireDueTimers();

  // Wakes the event loop from any thread (posted messages, synchronize requests).
  static void WakeUp();

  // Bookkeeping.
  void AddEvents(TApplicationEvents* E);
  void RemoveEvents(TApplicationEvents* E);
  void EnterModal() { ++FModalLevel; }
  void LeaveModal() { --FModalLevel; }

private:
  bool ProcessPending(bool Wait);
  void WaitForWork();

  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  int32_t FModalLevel = 0;
  TTimerClock* FClock = nullptr;
  std::vector<TApplicationEvents*> FEvents;
};

// Hooks the application's idle and exception events; every instance hears them.
class TApplicationEvents : public TComponent {
  PLATFORM_CLASS(TApplicationEvents, TComponent)
public:
  explicit TApplicationEvents(TComponent* AOwner);
  ~TApplicationEvents() override;
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
};

extern TApplication* Application;

// Start-up and shut-down of the windowing layer: the desktop connection (Qt), the
// application and screen objects, the loop's wake-up for synchronize calls and the
// desktop clipboard bridge. Tests' environments call the same pair.
void InitGuiUnit();
void FinalizeGuiUnit();

// Shows a message box through the application (scripted when a script is installed).
void ShowMessage(const std::string& Text);

}  // namespace platform
