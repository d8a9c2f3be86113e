/*
 * Keeps the progress and busy state of long operations and limits how often the window's messages
 * run. Positions set meanwhile are held back until messages run or the last operation ends. The
 * count of nested operations decides when a start is refused and when a postponed close request is
 * passed on.
 */
#include "app/progress_pump.h"

#include <chrono>

namespace app {

TProgressPump::~TProgressPump() = default;

void TProgressPump::SetMax(int32_t Value) {
  FMax = Value;
  DoSetMax(Value);
}

void TProgressPump::SetPosition(int32_t Value) {
  FPosition = Value;
  // During a long operation the bar shows the position when messages run: a progress
  // bar repaints itself on many changes of its value, once per face is wasted work.
  if (PumpInterval > 0 && FBusyCount > 0 && Value != 0) {
    FPositionPending = true;
    return;
  }
  FPositionPending = false;
  DoSetPosition(Value);
}

void TProgressPump::FlushPosition() {
  if (!FPositionPending) return;
  FPositionPending = false;
  DoSetPosition(FPosition);
}

int64_t TProgressPump::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TProgressPump::ProcessMessages() {
  if (PumpInterval > 0) {
    const int64_t Now = NowMs();
    // FPumped lets the first call through whatever the clock reads.
    if (FPumped && Now - FLastPump < PumpInterval) return;
    FPumped = true;
    FLastPump = Now;
  }
  // Puts the former value back even when a handler throws, so a nested call does not clear the
  // outer call's flag.
  struct TRestore {
    bool& Flag;
    bool Old;
    ~TRestore() { Flag = Old; }
  } Restore{FPumping, FPumping};
  FPumping = true;
  FlushPosition();
  DoProcessMessages();
}

void TProgressPump::BeginBusy() {
  if (FPumping && FBusyCount > 0) throw EBusyError("Another operation is still running");
  if (++FBusyCount == 1 && OnBusyChanged.Assigned()) OnBusyChanged(true);
}

void TProgressPump::EndBusy() {
  if (FBusyCount == 0) return;
  if (--FBusyCount > 0) return;
  FlushPosition();
  if (OnBusyChanged.Assigned()) OnBusyChanged(false);
  if (FClosePending) {
    // Cleared before the event, so a request made inside the handler is not lost.
    FClosePending = false;
    if (OnCloseRequested.Assigned()) OnCloseRequested();
  }
}

bool TProgressPump::RequestClose() {
  if (!Busy()) return true;
  FClosePending = true;
  return false;
}

}  // namespace app
