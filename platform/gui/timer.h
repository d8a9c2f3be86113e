// TTimer: OnTimer on the GUI thread every Interval milliseconds of the application's
// clock while Enabled. The event loop fires due timers; a handler may disable or
// free its own timer.
#pragma once

#include <cstdint>

#include "platform/rtl/classes.h"

namespace platform {

class TTimer : public TComponent {
  PLATFORM_CLASS(TTimer, TComponent)
public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V);
  uint32_t Interval() const { return FInterval; }
  // Restarts the period; 0 stops the timer from firing.
  void SetInterval(uint32_t V);
  TNotifyEvent OnTimer;

  // Next time the timer fires (clock milliseconds), or -1 when it does not run.
  int64_t DueAt() const { return FRunning ? FDue : -1; }

private:
  friend bool FireTimers(int64_t NowMs);
  friend int64_t NextTimerDue();
  void Restart();
  bool FEnabled = true;
  uint32_t FInterval = 1000;
  bool FRunning = false;
  int64_t FDue = 0;
};

// Fires each running timer whose time has come, once; true when any fired.
bool FireTimers(int64_t NowMs);
// The earliest due time of a running timer, or -1.
int64_t NextTimerDue();


}  // namespace platform
