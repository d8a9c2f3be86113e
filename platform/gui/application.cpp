/*
 * Runs the program's event loop on top of Qt and routes exceptions and message boxes. A loop step
 * delivers posted messages, synchronize calls, due timers and Qt events; only a step that found
 * nothing leads to the idle handlers and then to a blocking wait. Exceptions caught in a step or
 * in idle go to the exception handlers, or to a message box when none is assigned. An installed
 * dialog script answers message boxes before Qt is involved. InitGuiUnit builds the global objects
 * that the rest relies on, and FinalizeGuiUnit takes them down.
 */
#include "platform/gui/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/gui/actions.h"
#include "platform/gui/clipboard_bridge.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/gui/qt_view.h"
#include "platform/gui/screen.h"
#include "platform/gui/timer.h"
#include "platform/system/clipboard.h"
#include "platform/system/thread.h"

namespace platform {

TApplication* Application = nullptr;

PLATFORM_CLASS_INFO(TApplication, TComponent, {})
PLATFORM_CLASS_INFO(TApplicationEvents, TComponent, {})

// ---------------------------------------------------------------------------
// Scripted answers

namespace {
// Borrowed, not owned: whoever installs a script must keep it alive until another one or null is
// set.
TDialogScript* GScript = nullptr;

int32_t RefusalFor(const TDialogRequest& R) {
  // The low four bits select the buttons. A yes/no box has no Cancel, so its refusal is No: flags
  // 0x24 give 0x4, hence IDNO.
  if (R.Kind == "MessageBox") return (R.Flags & 0xF) == MB_OK ? IDOK : ((R.Flags & 0xF) == MB_YESNO ? IDNO : IDCANCEL);
  if (R.Kind == "ShowModal") return mrCancel;
  return 0;
}
}  // namespace

void TDialogScript::Answer(int32_t Result) {
  FAnswers.push_back([Result](TDialogRequest&) { return Result; });
}

void TDialogScript::Answer(TAnswer Fn) { FAnswers.push_back(std::move(Fn)); }

int32_t TDialogScript::Next(TDialogRequest& Request) {
  // Recorded as a copy before the answer runs, so changes the answer makes to the request do not
  // show in the record.
  Requests.push_back(Request);
  if (FAnswers.empty()) {
    ++Unanswered;
    return RefusalFor(Request);
  }
  // Taken off the queue before it is called, so an answer that opens another dialog leaves the
  // following answer to that one.
  TAnswer a = std::move(FAnswers.front());
  FAnswers.pop_front();
  return a(Request);
}

void SetDialogScript(TDialogScript* Script) { GScript = Script; }
TDialogScript* DialogScript() { return GScript; }

std::string InnermostMessage(std::exception_ptr E) {
  std::string msg;
  // Each pass goes one level inwards and overwrites the message, so the deepest one wins. A null
  // pointer gives an empty string.
  while (E) {
    std::exception_ptr next;
    try {
      std::rethrow_exception(E);
    } catch (const std::nested_exception& n) {
      try {
        // The nested_exception part carries no text, so the same exception is thrown again to
        // reach its what(). If it has none, the outer message stays.
        std::rethrow_exception(E);
      } catch (const std::exception& e) {
        msg = e.what();
      } catch (...) {
      }
      next = n.nested_ptr();
    } catch (const std::exception& e) {
      msg = e.what();
    } catch (...) {
      msg = "Unknown exception";
    }
    E = next;
  }
  return msg;
}

// ---------------------------------------------------------------------------
// Clock

namespace {
// A steady clock does not jump when the system time is changed, so timer intervals hold.
class TSteadyClock : public TTimerClock {
public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};
TSteadyClock GSteadyClock;
}  // namespace

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() {
  // Forms go first, newest first, each telling its OnDestroy while whole.
  while (ComponentCount() > 0) {
    TComponent* c = Components(ComponentCount() - 1);
    if (auto* f = dynamic_cast<TForm*>(c)) f->BeforeDestruction();
    delete c;
  }
}

void TApplication::Initialize() {}

void TApplication::FormCreated(TForm* F) {
  // Set before AfterConstruction, so code run from there already finds the main form.
  if (!FMainForm) FMainForm = F;
  F->AfterConstruction();
}

void TApplication::FormDestroying(TForm* F) {
  if (F != FMainForm) return;
  FMainForm = nullptr;
  Terminate();
}

void TApplication::Terminate() {
  // Only a flag: Run tests it between steps, and the wake-up gets a sleeping loop to return and
  // see it.
  FTerminated = true;
  WakeUp();
}

void TApplication::WakeUp() {
  // Names the application's thread explicitly, because a worker's call would otherwise look up the
  // dispatcher of its own thread.
  if (auto* d = QAbstractEventDispatcher::instance(QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                                                                : nullptr))
    d->wakeUp();
}

void TApplication::SetClock(TTimerClock* Clock) { FClock = Clock; }
TTimerClock& TApplication::Clock() { return FClock ? *FClock : GSteadyClock; }
bool TApplication::FireDueTimers() { return FireTimers(Clock().NowMs()); }

// Makes one pass over the sources of work and tells whether any was found. The |= form does not
// short-circuit, so an earlier success does not keep later sources from their turn. An exception
// ends the pass but counts as work, so no idle step follows it.
bool TApplication::ProcessPending(bool Wait) {
  bool any = false;
  DeleteIdleObjects();
  try {
    any |= DeliverPostedMessages();
    if (IsMainThread()) any |= CheckSynchronize(0);
    any |= FireDueTimers();
    QCoreApplication::sendPostedEvents();
    if (auto* d = QAbstractEventDispatcher::instance())
      any |= d->processEvents(Wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
  } catch (...) {
    HandleException(this);
    any = true;
  }
  return any;
}

void TApplication::ProcessMessages() {
  // Messages posted by handlers meanwhile are handled too, as a peek loop would.
  for (int pass = 0; pass < 64; ++pass) {
    ProcessPending(false);
    if (!PostedMessagesPending()) break;
  }
}

void TApplication::WaitForWork() {
  if (FTerminated || PostedMessagesPending()) return;
  // A real clock needs a wake-up at the next timer; a manual clock is advanced by
  // its owner, who pumps the loop.
  QTimer wake;
  wake.setSingleShot(true);
  if (!FClock) {
    const int64_t due = NextTimerDue();
    // With a timer due at 1500, a wait begun at 1200 lasts 300 ms, and one begun at 1600 lasts 0.
    // The upper bound keeps the value within int; waking early does no harm, as the next wait is
    // worked out afresh.
    if (due >= 0) wake.start(static_cast<int>(std::clamp<int64_t>(due - Clock().NowMs(), 0, 1 << 30)));
  }
  ProcessPending(true);
}

void TApplication::HandleMessage() {
  if (!ProcessPending(false)) {
    Idle();
    WaitForWork();
  }
}

void TApplication::Run() {
  while (!FTerminated) HandleMessage();
}

void TApplication::Idle() {
  bool done = true;
  try {
    OnIdle(this, done);
    // Handlers share one flag, so the last to write it decides whether the actions are updated.
    // The copy allows instances to come and go meanwhile.
    for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents)) e->OnIdle(e, done);
    if (done) UpdateAllActions();
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr ep = std::current_exception();
  if (!ep) return;
  try {
    std::rethrow_exception(ep);
  } catch (const EAbort&) {
    // An EAbort ends the operation silently: no handler hears it and no box appears.
    return;
  } catch (const std::exception& e) {
    bool hooked = OnException.Assigned();
    if (hooked) OnException(Sender, e);
    for (TApplicationEvents* ev : std::vector<TApplicationEvents*>(FEvents))
      if (ev->OnException.Assigned()) {
        hooked = true;
        ev->OnException(Sender, e);
      }
    if (!hooked) ShowException(ep);
  } catch (...) {
    // Not a std::exception, so it cannot be passed to OnException and goes straight to the box.
    ShowException(ep);
  }
}

void TApplication::ShowException(std::exception_ptr E) {
  MessageBox(ExceptionBoxText(InnermostMessage(E)), Title, MB_OK | MB_ICONSTOP);
}

int32_t TApplication::MessageBox(const std::string& Text, const std::string& Caption, uint32_t Flags) {
  TDialogRequest r{"MessageBox", Caption, Text, Flags, nullptr};
  if (GScript) return GScript->Next(r);
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Icon and buttons sit in separate groups of four bits: 0x34 splits into 0x30, a warning icon,
  // and 0x4, Yes and No.
  switch (Flags & 0xF0) {
    case MB_ICONSTOP: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox::StandardButtons buttons;
  switch (Flags & 0xF) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_ABORTRETRYIGNORE: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: buttons = QMessageBox::Ok; break;
  }
  QMessageBox box(icon, ToQString(Caption), ToQString(Text), buttons);
  EnterModal();
  const int res = box.exec();
  LeaveModal();
  switch (res) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
  }
}

void TApplication::AddEvents(TApplicationEvents* E) { FEvents.push_back(E); }
void TApplication::RemoveEvents(TApplicationEvents* E) { FEvents.erase(std::remove(FEvents.begin(), FEvents.end(), E), FEvents.end()); }

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
  if (Application) Application->AddEvents(this);
}

TApplicationEvents::~TApplicationEvents() {
  // Instances owned by the application are deleted inside its destructor body, where the global
  // pointer is still set and FEvents still exists.
  if (Application) Application->RemoveEvents(this);
}

void ShowMessage(const std::string& Text) {
  if (Application) Application->MessageBox(Text, Application->Title, MB_OK);
}

// ---------------------------------------------------------------------------
// Start-up and shut-down

namespace {
// QApplication keeps references to argc and argv, so they must outlive it and cannot be locals.
int GArgc = 1;
char GArg0[] = "ravelt";
char* GArgv[] = {GArg0, nullptr};
QApplication* GQtApp = nullptr;
}  // namespace

void InitGuiUnit() {
  // GQtApp is set only when the Qt application is created here, so one made elsewhere is left
  // alone at shut-down.
  if (!QApplication::instance()) {
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    GQtApp = new QApplication(GArgc, GArgv);
  }
  if (!Screen) {
    Screen = new TScreen();
    if (auto* s = QGuiApplication::primaryScreen()) Screen->SetSize(s->geometry().width(), s->geometry().height());
  }
  if (!Application) {
    Application = new TApplication(nullptr);
    Application->Title = "ravelt";
  }
  // Worker threads' synchronize calls wake the loop, which runs them.
  SetWakeMainThread([] { TApplication::WakeUp(); });
  const QString platformName = QGuiApplication::platformName();
  if (platformName != "offscreen" && platformName != "minimal") SetClipboardBridge(MakeDesktopClipboardBridge());
}

void FinalizeGuiUnit() {
  SetClipboardBridge(nullptr);
  SetWakeMainThread(nullptr);
  // The order matters: the forms owned by the application go while the screen object and Qt still
  // exist, and the Qt application goes last because widgets need it.
  delete Application;
  Application = nullptr;
  if (Screen) Screen->SetCursor(crDefault);
  delete Screen;
  Screen = nullptr;
  DeleteIdleObjectsNow();
  delete GQtApp;
  GQtApp = nullptr;
}

}  // namespace platform
