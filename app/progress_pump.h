// What the long model and bake loops need of the window: a progress maximum and
// position, a way to keep the window responsive, and a busy guard so that nothing the
// pumped messages run can start another long operation or free the buffers in use.
#pragma once

#include <cstdint>

#include "platform/rtl/events.h"
#include "platform/rtl/sysutils.h"

namespace app {

class EBusyError : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EBusyError"; }
};

// The headless pump does nothing visible; the window derives from it and forwards the
// three steps to its progress bar and the application's message loop.
class TProgressPump {
public:
  virtual ~TProgressPump();

  void SetMax(int32_t Value);
  // While a long operation runs (and PumpInterval is not 0) a position other than 0
  // reaches the window only when messages run or the operation ends.
  void SetPosition(int32_t Value);
  int32_t Max() const { return FMax; }
  int32_t Position() const { return FPosition; }
  // Runs the window's pending messages. Long operations call it once per face; a window's
  // message loop (progress bar and view repaints) costs far more than a face, so the
  // messages run at most once per PumpInterval milliseconds, often enough for the window
  // to follow the mouse. 0 runs them on every call.
  void ProcessMessages();
  int32_t PumpInterval = 20;

  // True while a long operation runs; the window disables its actions meanwhile.
  bool Busy() const { return FBusyCount > 0; }
  // A long operation starts. Nested calls on the same call chain count up; a start from
  // inside ProcessMessages (a message handler of the window) raises EBusyError, as the
  // running operation's buffers are still in use.
  void BeginBusy();
  void EndBusy();
  // The window asks before it closes: true when it may close now; false while busy, and
  // OnCloseRequested fires once the operation has ended.
  bool RequestClose();
  bool ClosePending() const { return FClosePending; }

  // Fires with true when the first operation starts and false when the last one ends.
  platform::TEvent<void(bool Busy)> OnBusyChanged;
  platform::TEvent<void()> OnCloseRequested;

protected:
  // Milliseconds of a steady clock; tests replace it.
  virtual int64_t NowMs() const;
  virtual void DoSetMax(int32_t) {}
  virtual void DoSetPosition(int32_t) {}
  virtual void DoProcessMessages() {}

private:
  int32_t FMax = 0;
  int32_t FPosition = 0;
  int32_t FBusyCount = 0;
  bool FPumping = false;
  bool FClosePending = false;
  bool FPumped = false;
  int64_t FLastPump = 0;
  bool FPositionPending = false;
  void FlushPosition();
};

// Holds the busy state for one long operation; ends it on every path.
class TBusyScope {
public:
  explicit TBusyScope(TProgressPump& Pump) : FPump(Pump) { FPump.BeginBusy(); }
  ~TBusyScope() { FPump.EndBusy(); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  TProgressPump& FPump;
};

}  // namespace app
