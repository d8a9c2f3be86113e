/*
 * Turns elapsed clock time into progress steps for a scene, for subscribed components and for the
 * OnProgress event. Step does the waiting and the re-entry checks, then RunStep measures the time
 * since the last step and hands it out, whole or in fixed portions. Steps are driven by a window
 * message that TASAPHandler keeps posting to itself, by the application's idle event, or by the
 * caller in manual mode. The handler and its list of cadencers are shared globals, created by the
 * first registration and dropped once a tick finds the list empty. Callbacks may free the
 * cadencer, so stack frames record whether it still exists.
 */
#include "engine3d/cadencer/cadencer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "engine3d/scene/scene.h"
#include "platform/gui/application.h"
#include "platform/gui/message_window.h"
#include "platform/gui/messages.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLCadencer, platform::TComponent, {
  b.Property("Scene", &TGLCadencer::Scene, &TGLCadencer::SetScene);
  b.Property("Enabled", &TGLCadencer::Enabled, &TGLCadencer::SetEnabled);
  b.Property("TimeReference", &TGLCadencer::TimeReference, &TGLCadencer::SetTimeReference);
  b.Property("TimeMultiplier", &TGLCadencer::TimeMultiplier, &TGLCadencer::SetTimeMultiplier);
  b.Field("MaxDeltaTime", &TGLCadencer::MaxDeltaTime);
  b.Field("MinDeltaTime", &TGLCadencer::MinDeltaTime);
  b.Field("FixedDeltaTime", &TGLCadencer::FixedDeltaTime);
  b.Property("Mode", &TGLCadencer::Mode, &TGLCadencer::SetMode);
  b.Property("SleepLength", &TGLCadencer::SleepLength, &TGLCadencer::SetSleepLength);
})
PLATFORM_CLASS_INFO(TASAPHandler, platform::TObject)

namespace {

// Entries may be null: an unregistered cadencer leaves a gap until the end of the next tick.
std::unique_ptr<std::vector<TGLCadencer*>> GASAPCadencers;
std::unique_ptr<TASAPHandler> GASAPHandler;
// Set while a tick is running. Step pumps messages, so another tick message can arrive inside the
// first one, and this flag keeps it from starting a second walk.
bool HandlingASAPTick = false;
uint32_t GTickCadencerMessage = 0;

// More messages than this within one tick of the clock mean the queue is saturated.
constexpr int32_t TooFastMessages = 5000;
constexpr uintptr_t TooFastTimerID = 1;

bool ListedASAP(const TGLCadencer* C) {
  return GASAPCadencers && std::find(GASAPCadencers->begin(), GASAPCadencers->end(), C) != GASAPCadencers->end();
}

// A free function on purpose: by the time it is called the cadencer's members are gone. Raising
// here leaves the step loop at once, and the guards on the way out look at the frame's flag
// instead of the object.
[[noreturn]] void FreedInsideItsStep() {
  platform::AssertFailed("Cadencer freed inside its own step (ProgressDepth not 0)", __FILE__, __LINE__);
}

using TCS = platform::TComponentStateItem;

bool Designing(const platform::TComponent* C) { return C->ComponentState().Contains(TCS::csDesigning); }

// The steady clock does not move when the system time is adjusted, unlike the system clock used by
// RealTimeSeconds.
double PerformanceSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RealTimeSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::vector<TGLCadencer*>* ASAPCadencers() { return GASAPCadencers.get(); }
TASAPHandler* ASAPHandlerInstance() { return GASAPHandler.get(); }
uint32_t TickCadencerMessage() { return GTickCadencerMessage; }

TGLCadencer::TGLCadencer(platform::TComponent* AOwner) : platform::TComponent(AOwner) {
  // Origin and down time start equal, so the cadencer's time begins at about zero whatever the
  // clock reads.
  FDownTime = ReferenceTime();
  FOriginTime = FDownTime;
}

TGLCadencer::~TGLCadencer() {
  // Steps can be nested, so each frame up the chain is marked; every one of them has to know that
  // the object is gone.
  for (TStepFrame* f = FStepFrame; f; f = f->Outer) f->Destroyed = true;
  UnregisterCadencer();
  if (FScene) FScene->RemoveFreeNotification(this);
  for (TGLCadenceAbleComponent* s : FSubscribers) s->RemoveFreeNotification(this);
}

// The subscriber set is searched by pointer value alone, so a component that is already being
// destroyed is not dereferenced here.
void TGLCadencer::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  if (Operation == platform::TOperation::opRemove) {
    if (AComponent == FScene) {
      FScene = nullptr;
      RefreshRegistration();
    }
    if (FSubscribed.erase(AComponent) > 0) {
      auto it = std::find(FSubscribers.begin(), FSubscribers.end(), AComponent);
      if (it != FSubscribers.end()) FSubscribers.erase(it);
    }
  }
  platform::TComponent::Notification(AComponent, Operation);
}

void TGLCadencer::Loaded() {
  platform::TComponent::Loaded();
  // Registration is refused while the component is loading, so the properties read from the stream
  // take effect here.
  RefreshRegistration();
}

void TGLCadencer::SetScene(TGLScene* Value) {
  if (Value == FScene) return;
  if (FScene) FScene->RemoveFreeNotification(this);
  FScene = Value;
  // Asks to be told when the scene is freed; Notification then clears the pointer and withdraws
  // the registration.
  if (FScene) FScene->FreeNotification(this);
  RefreshRegistration();
}

void TGLCadencer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (Designing(this)) return;
  // With origin 100, disabled at 110 and enabled again at 150, the origin becomes 150 + 100 - 110
  // = 140, so the elapsed time is still 10.
  if (FEnabled)
    FOriginTime = ReferenceTime() + FOriginTime - FDownTime;  // the disabled period does not count
  else
    FDownTime = ReferenceTime();
  RefreshRegistration();
}

// Zero means paused: the old multiplier is saved and the cadencer disabled. A later non-zero value
// enables it again and rescales from the saved multiplier. SetEnabled has to run before the origin
// is recomputed, because it shifts the origin itself. Example: at 110 with origin 100, going from
// 1 to 2 gives origin 110 - 10 * 1 / 2 = 105, and (110 - 105) * 2 is still 10.
void TGLCadencer::SetTimeMultiplier(double Value) {
  if (Value == FTimeMultiplier) return;
  if (Value != 0) {
    double r = ReferenceTime();
    double old = FTimeMultiplier;
    if (old == 0) {
      SetEnabled(true);
      old = FSavedMultiplier;
    }
    FOriginTime = r - (r - FOriginTime) * old / Value;  // current time continues without a jump
  } else {
    FSavedMultiplier = FTimeMultiplier;
    SetEnabled(false);
  }
  FTimeMultiplier = Value;
}

void TGLCadencer::SetMode(TGLCadencerMode Value) {
  if (Value == FMode) return;
  // Has to happen before FMode changes, because UnregisterCadencer uses the mode to decide which
  // hook to remove.
  if (FMode != TGLCadencerMode::cmManual) UnregisterCadencer();
  FMode = Value;
  RefreshRegistration();
}

// Restarts time at zero on the new clock. FClock is set first because ReferenceTime reads it, and
// the accumulated time is cleared so that readings of two clocks are not compared. The destructor
// does not free the clock.
void TGLCadencer::SetClock(TGLCadencerClock* Clock) {
  FClock = Clock;
  FDownTime = ReferenceTime();
  FOriginTime = FDownTime;
  FAccumulatedTime = 0;
  FLastTime = 0;
}

double TGLCadencer::ReferenceTime() {
  switch (FTimeReference) {
    case TGLCadencerTimeReference::cmRTC: return FClock ? FClock->Seconds() : RealTimeSeconds();
    case TGLCadencerTimeReference::cmPerformanceCounter: return FClock ? FClock->Seconds() : PerformanceSeconds();
    case TGLCadencerTimeReference::cmExternal: return FLastTime;
  }
  return FLastTime;
}

// With origin 100, reference 103 and multiplier 2 the result is 6. The result is also stored in
// FLastTime, which is what ReferenceTime returns in external mode.
double TGLCadencer::CurrentTime() {
  FLastTime = (ReferenceTime() - FOriginTime) * FTimeMultiplier;
  return FLastTime;
}

// Decides from the current state alone and may be called repeatedly, since registering twice adds
// no second entry.
void TGLCadencer::RefreshRegistration() {
  if (ComponentState().Contains(TCS::csLoading)) return;
  if (FMode == TGLCadencerMode::cmManual || Designing(this) || !FScene || !FEnabled)
    UnregisterCadencer();
  else
    RegisterCadencer();
}

void TGLCadencer::RegisterCadencer() {
  if (FMode == TGLCadencerMode::cmASAP) {
    if (!GASAPCadencers) GASAPCadencers = std::make_unique<std::vector<TGLCadencer*>>();
    if (std::find(GASAPCadencers->begin(), GASAPCadencers->end(), this) == GASAPCadencers->end())
      GASAPCadencers->push_back(this);
    // The handler's constructor posts the first tick, so creating it is what starts the loop.
    if (!GASAPHandler) GASAPHandler = std::make_unique<TASAPHandler>();
  } else if (FMode == TGLCadencerMode::cmApplicationIdle) {
    // The application has one idle event, so the cadencer registered last takes it over from an
    // earlier one.
    if (platform::Application) platform::Application->OnIdle = platform::TIdleEvent(this, &TGLCadencer::IdleStep);
  }
}

void TGLCadencer::UnregisterCadencer() {
  if (FMode == TGLCadencerMode::cmASAP) {
    // The entry is nulled rather than erased because the handler may be walking the list by index
    // at this moment.
    if (GASAPCadencers)
      for (TGLCadencer*& c : *GASAPCadencers)
        if (c == this) c = nullptr;  // packed at the next tick
  } else if (FMode == TGLCadencerMode::cmApplicationIdle) {
    // Only our own hook is cleared: another cadencer may own the idle event now.
    if (platform::Application &&
        platform::Application->OnIdle == platform::TIdleEvent(this, &TGLCadencer::IdleStep))
      platform::Application->OnIdle = nullptr;
  }
}

void TGLCadencer::IdleStep(platform::TObject* Sender, bool& Done) {
  (void)Sender;
  Step();
  // Asks the application for another idle call instead of waiting for input. The cadencer may have
  // been freed by Step, so no member is used after it.
  Done = false;
}

// The set answers membership quickly and rejects duplicates, while the vector keeps the order of
// subscription; both must be changed together.
void TGLCadencer::Subscribe(TGLCadenceAbleComponent* Item) {
  if (!Item || !FSubscribed.insert(Item).second) return;
  FSubscribers.push_back(Item);
  Item->FreeNotification(this);
}

void TGLCadencer::UnSubscribe(TGLCadenceAbleComponent* Item) {
  if (!Item || FSubscribed.erase(Item) == 0) return;
  auto it = std::find(FSubscribers.begin(), FSubscribers.end(), Item);
  if (it != FSubscribers.end()) FSubscribers.erase(it);
  Item->RemoveFreeNotification(this);
}

// A negative depth marks the scene's progress and makes a nested call return at once. A nested
// call from a subscriber or from OnProgress finds a positive depth and is let through, which is
// why the frames form a chain.
void TGLCadencer::Step() {
  if (FProgressDepth < 0) return;  // called from inside the scene's progress
  TStepFrame frame;
  frame.Outer = FStepFrame;
  FStepFrame = &frame;
  struct TPopFrame {
    TGLCadencer* C;
    TStepFrame& F;
    ~TPopFrame() {
      if (!F.Destroyed) C->FStepFrame = F.Outer;
    }
  } pop{this, frame};
  if (FEnabled) {
    if (FSleepLength >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(FSleepLength));
    if (FMode == TGLCadencerMode::cmASAP) {
      // Pumped messages can run arbitrary handlers, which may free this cadencer, disable it or
      // change its mode. The destroyed flag and the list are therefore checked before any member
      // is used again.
      if (platform::Application) platform::Application->ProcessMessages();
      if (frame.Destroyed || !ListedASAP(this)) return;
    }
  }
  ++FProgressDepth;
  struct TDepthGuard {
    TGLCadencer* C;
    TStepFrame& F;
    // Runs on exceptions too, so a failing step does not leave the depth raised, which would make
    // the handler skip this cadencer from then on.
    ~TDepthGuard() {
      if (!F.Destroyed) --C->FProgressDepth;
    }
  } depth{this, frame};
  if (FEnabled) RunStep(frame);
}

// Every call out may free this cadencer; after each one nothing of it is touched unless the
// frame says it still exists.
void TGLCadencer::RunStep(TStepFrame& Frame) {
  double newTime = CurrentTime();
  double delta = newTime - FAccumulatedTime;
  // Time too short for a step is not lost: FAccumulatedTime stays put, so the next call measures a
  // larger delta.
  if (delta < MinDeltaTime || delta < FixedDeltaTime) return;
  // With a maximum of 0.1, a delta of 0.5 and multiplier 2, the origin moves forward by 0.2 clock
  // seconds. That takes 0.4 off the scaled time, so the next call does not see the excess again.
  if (MaxDeltaTime > 0 && delta > MaxDeltaTime) {
    FOriginTime += (delta - MaxDeltaTime) / FTimeMultiplier;  // excess time is dropped
    delta = MaxDeltaTime;
    newTime = FAccumulatedTime + delta;
  }
  double remaining = delta;
  // With 0.05 pending and a fixed step of 0.02 the loop runs twice; the remaining 0.01 stays
  // pending because FAccumulatedTime has advanced by 0.04. Without a fixed step, delta equals what
  // remains and the loop runs once.
  if (FixedDeltaTime > 0) delta = FixedDeltaTime;
  // A fixed step far below the time pending would keep the loop going for ever (once the step
  // no longer changes what remains when taken from it, quite literally): one call hands out
  // cMaxCadencerSteps at most and drops the whole steps beyond, as MaxDeltaTime drops its
  // excess, so that the time handed out does not fall further behind at every call.
  int32_t steps = 0;
  while (remaining >= delta) {
    if (++steps > cMaxCadencerSteps) {
      // With 1.05 left and a step of 0.1, about 1.0 is dropped and 0.05 stays pending; dividing by
      // the multiplier converts it to clock time.
      if (delta > 0) FOriginTime += (remaining - std::fmod(remaining, delta)) / FTimeMultiplier;
      break;
    }
    FAccumulatedTime += delta;
    // Copied to a local so that the scene and the subscribers get the same time, whatever a
    // callback does to the member.
    const double accumulated = FAccumulatedTime;
    if (FScene && delta != 0) {
      // Turns a depth of 1 into -1 while the scene progresses and back afterwards, also on an
      // exception.
      struct TNegate {
        int32_t& D;
        TStepFrame& F;
        TNegate(int32_t& d, TStepFrame& f) : D(d), F(f) { D = -D; }
        ~TNegate() {
          if (!F.Destroyed) D = -D;
        }
      } negate(FProgressDepth, Frame);
      FScene->Progress(delta, accumulated);
    }
    if (Frame.Destroyed) FreedInsideItsStep();
    TProgressTimes pt{delta, accumulated};
    // A subscriber may unsubscribe during its own progress: walk a copy.
    std::vector<TGLCadenceAbleComponent*> subs = FSubscribers;
    for (TGLCadenceAbleComponent* s : subs) {
      // Skips a component that unsubscribed or was freed earlier in this walk; the test uses just
      // the pointer value. One that subscribes meanwhile is first called in the next step.
      if (FSubscribed.count(s) == 0) continue;
      static_cast<IGLProgressable*>(s)->DoProgress(pt);
      if (Frame.Destroyed) FreedInsideItsStep();
    }
    if (OnProgress && !Designing(this)) {
      // The handler gets newTime, the end of the whole interval, so under a fixed step the same
      // value is passed for each step of one call.
      OnProgress(this, delta, newTime);
      if (Frame.Destroyed) FreedInsideItsStep();
    }
    // A delta of zero gets one pass, without the scene, and ends here; subtracting zero would keep
    // the loop running.
    if (delta <= 0) break;
    remaining -= delta;
  }
}

// --- the as-soon-as-possible driver ---

TASAPHandler::TASAPHandler() {
  if (!GTickCadencerMessage) GTickCadencerMessage = platform::RegisterWindowMessage("TickGLCadencer");
  FWindowHandle = platform::AllocateHWnd(platform::TWndMethod(this, &TASAPHandler::WindowProc));
  // Posted rather than sent, so the first tick runs from the message loop after construction is
  // finished.
  platform::PostMessage(FWindowHandle, GTickCadencerMessage, 0, 0);
}

TASAPHandler::~TASAPHandler() {
  if (FTimerID != 0) platform::KillTimer(FWindowHandle, FTimerID);
  platform::DeallocateHWnd(FWindowHandle);
}

// Runs one tick: steps the listed cadencers, then posts the next tick. It also watches for a
// saturated queue. Posted messages are served before timer messages, so after more than 5000
// messages within one clock tick it stops posting and waits for a 1 ms timer, which lets the rest
// of the queue be handled.
void TASAPHandler::WindowProc(platform::TMessage& Message) {
  using platform::WM_TIMER;
  Message.Result = 0;
  if (Message.Msg == WM_TIMER) {
    // The timer serves as a single shot; its message takes the place of the tick that was held
    // back.
    platform::KillTimer(FWindowHandle, FTimerID);
    FTimerID = 0;
  }
  if (Message.Msg == WM_TIMER || platform::GetMessageTime() != platform::MessageClockNow()) {
    FTooFastCounter = 0;
  } else if (++FTooFastCounter > TooFastMessages) {
    if (FTimerID == 0) FTimerID = platform::SetTimer(FWindowHandle, TooFastTimerID, 1);
    FTooFastCounter = 0;
  }
  // A message dropped here needs no replacement: either the pending timer restarts the loop or the
  // outer tick posts the next message at its end.
  if (FTimerID != 0 || HandlingASAPTick) return;
  if (Message.Msg != GTickCadencerMessage && Message.Msg != WM_TIMER) return;
  HandlingASAPTick = true;
  struct TClear {
    ~TClear() { HandlingASAPTick = false; }
  } clear;
  // Index walk: a step may register cadencers (entries are only nulled, never removed, meanwhile).
  for (size_t i = GASAPCadencers ? GASAPCadencers->size() : 0; i-- > 0;) {
    // Checked again at each index, because a step can run code that drops or replaces the list.
    if (!GASAPCadencers || i >= GASAPCadencers->size()) continue;
    TGLCadencer* c = (*GASAPCadencers)[i];
    // A non-zero depth means this cadencer is already inside a step and is pumping messages from
    // there, so it is left alone.
    if (!c || c->Mode() != TGLCadencerMode::cmASAP || !c->Enabled() || c->ProgressDepth() != 0) continue;
    if (platform::Application && platform::Application->Terminated()) {
      // Disabling takes the cadencer off the list, so the message loop can run dry while the
      // application closes.
      c->SetEnabled(false);
      continue;
    }
    try {
      c->Step();
    } catch (...) {
      // Gone when the failure was its freeing inside the step (its entry is null then).
      const bool alive = GASAPCadencers && i < GASAPCadencers->size() && (*GASAPCadencers)[i] == c;
      if (platform::Application) platform::Application->HandleException(alive ? c : nullptr);
      // A cadencer that failed is switched off so that it does not raise the same error at every
      // tick; the others keep running.
      if (alive) c->SetEnabled(false);
    }
  }
  if (GASAPCadencers) {
    auto& list = *GASAPCadencers;
    // The gaps can be closed now that the index walk is over.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    if (!list.empty()) {
      platform::PostMessage(FWindowHandle, GTickCadencerMessage, 0, 0);
      return;
    }
  }
  // The list goes first and the handler last, since resetting the handler destroys the object this
  // method runs on. The guard that fires on return touches a global flag alone. A later
  // registration creates both anew.
  GASAPCadencers.reset();
  GASAPHandler.reset();  // this handler: nothing of it is touched below
}

void InitGLCadencer() {
  GTickCadencerMessage = platform::RegisterWindowMessage("TickGLCadencer");
  if (!platform::GetClass(TGLCadencer::StaticClass()->Name)) platform::RegisterClass(TGLCadencer::StaticClass());
}

void FinalGLCadencer() {
  platform::UnRegisterClass(TGLCadencer::StaticClass());
  // Destroying the handler first removes its window, so no tick can arrive once the list is gone.
  // A cadencer destroyed later finds a null list and skips it.
  GASAPHandler.reset();
  GASAPCadencers.reset();
}

}  // namespace engine3d
