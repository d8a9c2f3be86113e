// The cadencer: the engine's time driver. It measures time from a reference clock, scales
// it and hands each step to its scene, its subscribers and OnProgress. It is stepped by
// hand, from the application's idle event, or as fast as the event loop allows by a hidden
// window that always keeps one tick message queued; all of it on the GUI thread.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine3d/base/notification_bases.h"
#include "platform/gui/gui_types.h"
#include "platform/rtl/classes.h"

namespace engine3d {

class TGLScene;

enum class TGLCadencerTimeReference { cmRTC, cmPerformanceCounter, cmExternal };
enum class TGLCadencerMode { cmManual, cmASAP, cmApplicationIdle };

// The most fixed steps one Step hands out; time beyond them is dropped.
inline constexpr int32_t cMaxCadencerSteps = 10000;

// Source of raw time in seconds; tests install a fake one.
class TGLCadencerClock {
public:
  virtual ~TGLCadencerClock() = default;
  virtual double Seconds() = 0;
};

class TGLCadencer : public platform::TComponent {
  PLATFORM_CLASS(TGLCadencer, platform::TComponent)
public:
  explicit TGLCadencer(platform::TComponent* AOwner);
  // Freed from inside its own step, the step raises EAssertionFailed once control is back in
  // it (and touches nothing of this object any more).
  ~TGLCadencer() override;

  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;
  void Loaded() override;

  TGLScene* Scene() const { return FScene; }
  void SetScene(TGLScene* Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  TGLCadencerTimeReference TimeReference() const { return FTimeReference; }
  void SetTimeReference(TGLCadencerTimeReference Value) { FTimeReference = Value; }
  double TimeMultiplier() const { return FTimeMultiplier; }
  void SetTimeMultiplier(double Value);
  TGLCadencerMode Mode() const { return FMode; }
  void SetMode(TGLCadencerMode Value);
  int32_t SleepLength() const { return FSleepLength; }
  void SetSleepLength(int32_t Value) { FSleepLength = Value; }
  double MaxDeltaTime = 0;
  double MinDeltaTime = 0;
  double FixedDeltaTime = 0;
  TGLProgressEvent OnProgress;

  // Replaces the performance counter (and the real-time clock) as the raw time source;
  // null restores the real clocks. Call before the cadencer is used: the origin is reset.
  void SetClock(TGLCadencerClock* Clock);

  // One step. In cmASAP mode the application's pending messages are handled first; a
  // cadencer that they unregister does not step.
  void Step();
  double CurrentTime();
  double ReferenceTime();
  void RefreshRegistration();
  void IdleStep(platform::TObject* Sender, bool& Done);

  // Components whose DoProgress receives every step, in subscription order; not owned.
  void Subscribe(TGLCadenceAbleComponent* Item);
  void UnSubscribe(TGLCadenceAbleComponent* Item);

  double AccumulatedTime() const { return FAccumulatedTime; }
  double LastTime() const { return FLastTime; }
  double OriginTime() const { return FOriginTime; }
  int32_t ProgressDepth() const { return FProgressDepth; }

private:
  friend class TASAPHandler;
  // One running Step; the destructor marks every one of them.
  struct TStepFrame {
    bool Destroyed = false;
    TStepFrame* Outer = nullptr;
  };
  void RegisterCadencer();
  void UnregisterCadencer();
  void RunStep(TStepFrame& Frame);

  TGLScene* FScene = nullptr;
  bool FEnabled = true;
  TGLCadencerTimeReference FTimeReference = TGLCadencerTimeReference::cmPerformanceCounter;
  double FTimeMultiplier = 1.0;
  TGLCadencerMode FMode = TGLCadencerMode::cmASAP;
  int32_t FSleepLength = -1;
  TGLCadencerClock* FClock = nullptr;

  double FAccumulatedTime = 0;
  double FLastTime = 0;
  double FOriginTime = 0;
  double FDownTime = 0;
  double FSavedMultiplier = 0;
  int32_t FProgressDepth = 0;
  std::vector<TGLCadenceAbleComponent*> FSubscribers;
  // The same subscribers for the membership checks of Subscribe and of the step's walk.
  std::unordered_set<const platform::TComponent*> FSubscribed;
  TStepFrame* FStepFrame = nullptr;
};

// Drives the as-soon-as-possible cadencers: a hidden window that posts itself the tick
// message after each round, so one tick always waits in the queue. While the queue hands it
// more than 5000 messages within one millisecond it waits for a 1 ms timer instead.
class TASAPHandler : public platform::TObject {
  PLATFORM_CLASS(TASAPHandler, platform::TObject)
public:
  TASAPHandler();
  ~TASAPHandler() override;
  platform::HWND WindowHandle() const { return FWindowHandle; }
  bool TimerRunning() const { return FTimerID != 0; }

private:
  void WindowProc(platform::TMessage& Message);
  platform::HWND FWindowHandle = 0;
  uintptr_t FTimerID = 0;
  int32_t FTooFastCounter = 0;
};

// The cadencers driven as fast as possible (null entries are packed at the next tick), or null.
std::vector<TGLCadencer*>* ASAPCadencers();
TASAPHandler* ASAPHandlerInstance();
// The window message registered under "TickGLCadencer" by the module's start-up.
uint32_t TickCadencerMessage();

void InitGLCadencer();
void FinalGLCadencer();

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGLCadencerTimeReference, "cmRTC", "cmPerformanceCounter", "cmExternal")
PLATFORM_ENUM_INFO(engine3d::TGLCadencerMode, "cmManual", "cmASAP", "cmApplicationIdle")
