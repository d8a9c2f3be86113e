#include "platform/system/sync.h"

#include <chrono>

namespace platform {

TEventObject::TEventObject(bool ManualReset, bool InitialState) : FManualReset(ManualReset), FSignaled(InitialState) {}

void TEventObject::SetEvent() {
  // Notified under the lock: a waiter that sees the signal may destroy the event at once,
  // so nothing here may touch it after the lock is released.
  std::lock_guard<std::mutex> lock(FMutex);
  FSignaled = true;
  // An auto-reset event lets exactly one waiter through; waking all would only make the
  // others go back to sleep.
  if (FManualReset)
    FCond.notify_all();
  else
    FCond.notify_one();
}

void TEventObject::ResetEvent() {
  std::lock_guard<std::mutex> lock(FMutex);
  FSignaled = false;
}

TWaitResult TEventObject::WaitFor(uint32_t Timeout) {
  std::unique_lock<std::mutex> lock(FMutex);
  if (Timeout == INFINITE) {
    FCond.wait(lock, [this] { return FSignaled; });
  } else if (!FCond.wait_for(lock, std::chrono::milliseconds(Timeout), [this] { return FSignaled; })) {
    return TWaitResult::wrTimeout;
  }
  if (!FManualReset) FSignaled = false;
  return TWaitResult::wrSignaled;
}

bool TEventObject::IsSignaled() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FSignaled;
}

}  // namespace platform
