/*
 * Keeps a shared list of live timers and works out which are due on the application's clock.
 * Constructing a timer adds it and destroying it removes it; Restart sets the next due time
 * whenever the enabled flag or interval changes. NextTimerDue gives the earliest due time and
 * FireTimers runs the handlers.
 */
#include "platform/gui/timer.h"

#include <algorithm>
#include <vector>

#include "platform/gui/application.h"

namespace platform {

PLATFORM_CLASS_INFO(TTimer, TComponent, {
  b.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
  b.Property("Interval", &TTimer::Interval, &TTimer::SetInterval);
})

namespace {
std::vector<TTimer*>& Timers() {
  // Built on first use, so a timer constructed during static initialization also finds a ready
  // list.
  static std::vector<TTimer*> t;
  return t;
}
int64_t Now() { return Application ? Application->Clock().NowMs() : 0; }
}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  Timers().push_back(this);
  Restart();
}

TTimer::~TTimer() {
  auto& t = Timers();
  t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

void TTimer::Restart() {
  FRunning = FEnabled && FInterval > 0;
  if (FRunning) {
    FDue = Now() + FInterval;
    TApplication::WakeUp();
  }
}

void TTimer::SetEnabled(bool V) {
  // Enabling a timer that is already enabled does not restart its period.
  if (V == FEnabled) return;
  FEnabled = V;
  Restart();
}

void TTimer::SetInterval(uint32_t V) {
  if (V == FInterval) return;
  FInterval = V;
  Restart();
}

// A timer with interval 1000 due at 5000 but fired at 7300 is next due at 8300.
bool FireTimers(int64_t NowMs) {
  // A handler may free timers, so each one is looked up again before it fires.
  std::vector<TTimer*> due;
  for (TTimer* t : Timers())
    if (t->FRunning && t->FDue <= NowMs) due.push_back(t);
  bool any = false;
  for (TTimer* t : due) {
    auto& all = Timers();
    if (std::find(all.begin(), all.end(), t) == all.end() || !t->FRunning) continue;
    // Missed periods are not made up: the next tick is one interval from now.
    t->FDue = NowMs + t->FInterval;
    // A timer without a handler has still had its due time moved on, so it does not stay overdue,
    // but it does not count as fired.
    if (!t->OnTimer.Assigned()) continue;
    any = true;
    // Must stay the last use of t in the loop, because the handler may free the timer.
    t->OnTimer(t);
  }
  return any;
}

int64_t NextTimerDue() {
  int64_t best = -1;
  for (TTimer* t : Timers())
    if (t->FRunning && (best < 0 || t->FDue < best)) best = t->FDue;
  return best;
}

}  // namespace platform
