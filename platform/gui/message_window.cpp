/*
 * Creates windows that hand their messages to a given method, and timers that send WM_TIMER to a
 * window. The timers sit in one map keyed by window and ID, and erasing an entry destroys its
 * timer. DeallocateHWnd drops a window's timers before it releases the window.
 */
#include "platform/gui/message_window.h"

#include <map>
#include <memory>
#include <utility>

#include "platform/gui/controls.h"
#include "platform/gui/messages.h"
#include "platform/gui/timer.h"

namespace platform {

namespace {

// Owns itself: it is deleted by Release or, while messages are being handled, by the outermost
// WndProc.
class TMessageWindow : public TWinControl {
public:
  explicit TMessageWindow(const TWndMethod& Method) : TWinControl(nullptr), FMethod(Method) {}

  // The method hears messages from now on, not the window's own creation.
  HWND Attach() {
    const HWND h = Handle();
    FDetached = false;
    return h;
  }

  void WndProc(TMessage& Message) override {
    // Counts nested calls and also unwinds on exceptions. If Release comes at depth 2, the inner
    // exit leaves 1 and the outer one reaches 0 and deletes.
    struct TDispatch {
      TMessageWindow* W;
      explicit TDispatch(TMessageWindow* w) : W(w) { ++W->FDispatching; }
      ~TDispatch() {
        if (--W->FDispatching == 0 && W->FReleased) delete W;
      }
    } dispatch(this);
    if (!FDetached) FMethod(Message);
  }

  // Deletes the window now, or when its message handling returns. The method stays intact
  // meanwhile: it may be the very call that asked for this.
  void Release() {
    FDetached = true;
    // FReleased is still false here, so a message handled during the destruction cannot delete the
    // window early.
    DestroyHandle();
    if (FDispatching > 0)
      FReleased = true;
    else
      delete this;
  }

private:
  TWndMethod FMethod;
  int32_t FDispatching = 0;
  bool FDetached = true;
  bool FReleased = false;
};

class TWindowTimer : public TTimer {
public:
  TWindowTimer(HWND Wnd, uintptr_t ID) : TTimer(nullptr), FWnd(Wnd), FID(ID) {
    OnTimer = TNotifyEvent(this, &TWindowTimer::Fire);
  }

private:
  void Fire(TObject*);
  HWND FWnd;
  uintptr_t FID;
};

std::map<std::pair<HWND, uintptr_t>, std::unique_ptr<TWindowTimer>>& WindowTimers() {
  static std::map<std::pair<HWND, uintptr_t>, std::unique_ptr<TWindowTimer>> t;
  return t;
}

void TWindowTimer::Fire(TObject*) {
  // The window may have gone without DeallocateHWnd, in which case the timer removes itself.
  if (!FindControl(FWnd)) {
    KillTimer(FWnd, FID);  // frees this timer: touch nothing after it
    return;
  }
  SetMessageTime(MessageClockNow());
  SendMessage(FWnd, WM_TIMER, FID, 0);
}

}  // namespace

HWND AllocateHWnd(const TWndMethod& Method) {
  return (new TMessageWindow(Method))->Attach();
}

void DeallocateHWnd(HWND Wnd) {
  auto& timers = WindowTimers();
  // Erasing invalidates the iterator, so the loop continues from the one erase returns.
  for (auto it = timers.begin(); it != timers.end();) it = it->first.first == Wnd ? timers.erase(it) : std::next(it);
  if (auto* w = dynamic_cast<TMessageWindow*>(FindControl(Wnd))) w->Release();
}

uintptr_t SetTimer(HWND Wnd, uintptr_t IDEvent, uint32_t Elapse) {
  if (IDEvent == 0 || !FindControl(Wnd)) return 0;
  auto& slot = WindowTimers()[{Wnd, IDEvent}];
  if (!slot) slot = std::make_unique<TWindowTimer>(Wnd, IDEvent);
  // Setting an existing pair again reuses its timer; switching it off and on restarts the wait
  // with the new interval.
  slot->SetEnabled(false);
  slot->SetInterval(Elapse);
  slot->SetEnabled(true);
  return IDEvent;
}

bool KillTimer(HWND Wnd, uintptr_t IDEvent) { return WindowTimers().erase({Wnd, IDEvent}) > 0; }

}  // namespace platform
