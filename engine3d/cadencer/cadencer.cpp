#include "engine3d/cadencer/cadencer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "engine3d/scene/scene.h"
#include "platform/gui/application.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLCadencer, platform::TComponent)
PLATFORM_CLASS_INFO(TASAPHandler, platform::TObject)

namespace {

std::unique_ptr<std::vector<TGLCadencer*>> GASAPCadencers;
std::unique_ptr<TASAPHandler> GASAPHandler;
bool HandlingASAPTick = false;

using TCS = platform::TComponentStateItem;

bool Designing(const platform::TComponent* C) { return C->ComponentState().Contains(TCS::csDesigning); }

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

TGLCadencer::TGLCadencer(platform::TComponent* AOwner) : platform::TComponent(AOwner) {
  FDownTime = ReferenceTime();
  FOriginTime = FDownTime;
}

TGLCadencer::~TGLCadencer() {
  UnregisterCadencer();
  if (FScene) FScene->RemoveFreeNotification(this);
  for (TGLCadenceAbleComponent* s : FSubscribers) s->RemoveFreeNotification(this);
}

void TGLCadencer::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  if (Operation == platform::TOperation::opRemove) {
    if (AComponent == FScene) {
      FScene = nullptr;
      RefreshRegistration();
    }
    auto it = std::find(FSubscribers.begin(), FSubscribers.end(), AComponent);
    if (it != FSubscribers.end()) FSubscribers.erase(it);
  }
  platform::TComponent::Notification(AComponent, Operation);
}

void TGLCadencer::Loaded() {
  platform::TComponent::Loaded();
  RefreshRegistration();
}

void TGLCadencer::SetScene(TGLScene* Value) {
  if (Value == FScene) return;
  if (FScene) FScene->RemoveFreeNotification(this);
  FScene = Value;
  if (FScene) FScene->FreeNotification(this);
  RefreshRegistration();
}

void TGLCadencer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (Designing(this)) return;
  if (FEnabled)
    FOriginTime = ReferenceTime() + FOriginTime - FDownTime;  // the disabled period does not count
  else
    FDownTime = ReferenceTime();
  RefreshRegistration();
}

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
  if (FMode != TGLCadencerMode::cmManual) UnregisterCadencer();
  FMode = Value;
  RefreshRegistration();
}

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

double TGLCadencer::CurrentTime() {
  FLastTime = (ReferenceTime() - FOriginTime) * FTimeMultiplier;
  return FLastTime;
}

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
    if (!GASAPHandler) GASAPHandler = std::make_unique<TASAPHandler>();
  } else if (FMode == TGLCadencerMode::cmApplicationIdle) {
    if (platform::Application) platform::Application->OnIdle = platform::TIdleEvent(this, &TGLCadencer::IdleStep);
  }
}

void TGLCadencer::UnregisterCadencer() {
  if (FMode == TGLCadencerMode::cmASAP) {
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
  Done = false;
}

void TGLCadencer::Subscribe(TGLCadenceAbleComponent* Item) {
  if (!Item || std::find(FSubscribers.begin(), FSubscribers.end(), Item) != FSubscribers.end()) return;
  FSubscribers.push_back(Item);
  Item->FreeNotification(this);
}

void TGLCadencer::UnSubscribe(TGLCadenceAbleComponent* Item) {
  auto it = std::find(FSubscribers.begin(), FSubscribers.end(), Item);
  if (it == FSubscribers.end()) return;
  FSubscribers.erase(it);
  Item->RemoveFreeNotification(this);
}

void TGLCadencer::Step() {
  if (FProgressDepth < 0) return;  // called from inside the scene's progress
  if (FEnabled) {
    if (FSleepLength >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(FSleepLength));
    if (FMode == TGLCadencerMode::cmASAP) {
      if (!GASAPCadencers ||
          std::find(GASAPCadencers->begin(), GASAPCadencers->end(), this) == GASAPCadencers->end())
        return;
    }
  }
  struct TDepthGuard {
    int32_t& D;
    explicit TDepthGuard(int32_t& d) : D(d) { ++D; }
    ~TDepthGuard() { --D; }
  } guard(FProgressDepth);
  if (!FEnabled) return;

  double newTime = CurrentTime();
  double delta = newTime - FAccumulatedTime;
  if (delta < MinDeltaTime || delta < FixedDeltaTime) return;
  if (MaxDeltaTime > 0 && delta > MaxDeltaTime) {
    FOriginTime += (delta - MaxDeltaTime) / FTimeMultiplier;  // excess time is dropped
    delta = MaxDeltaTime;
    newTime = FAccumulatedTime + delta;
  }
  double remaining = delta;
  if (FixedDeltaTime > 0) delta = FixedDeltaTime;
  while (remaining >= delta) {
    FAccumulatedTime += delta;
    if (FScene && delta != 0) {
      struct TNegate {
        int32_t& D;
        explicit TNegate(int32_t& d) : D(d) { D = -D; }
        ~TNegate() { D = -D; }
      } negate(FProgressDepth);
      FScene->Progress(delta, FAccumulatedTime);
    }
    TProgressTimes pt{delta, FAccumulatedTime};
    // A subscriber may unsubscribe during its own progress: walk a copy.
    std::vector<TGLCadenceAbleComponent*> subs = FSubscribers;
    for (TGLCadenceAbleComponent* s : subs)
      if (std::find(FSubscribers.begin(), FSubscribers.end(), s) != FSubscribers.end()) s->DoProgress(pt);
    if (OnProgress && !Designing(this)) OnProgress(this, delta, newTime);
    if (delta <= 0) break;
    remaining -= delta;
  }
}

// --- the as-soon-as-possible driver ---

TASAPHandler::TASAPHandler() : FTimer(nullptr) {
  FTimer.SetInterval(1);
  FTimer.OnTimer = platform::TNotifyEvent(this, &TASAPHandler::Tick);
  FTimer.SetEnabled(true);
}

TASAPHandler::~TASAPHandler() { FTimer.SetEnabled(false); }

void TASAPHandler::Tick(platform::TObject* Sender) {
  (void)Sender;
  if (HandlingASAPTick || !GASAPCadencers) return;
  HandlingASAPTick = true;
  struct TClear {
    ~TClear() { HandlingASAPTick = false; }
  } clear;
  // Index walk: a step may add cadencers (entries are only nulled, never removed, meanwhile).
  for (size_t i = GASAPCadencers->size(); i-- > 0;) {
    if (i >= GASAPCadencers->size()) continue;
    TGLCadencer* c = (*GASAPCadencers)[i];
    if (!c || c->Mode() != TGLCadencerMode::cmASAP || !c->Enabled() || c->ProgressDepth() != 0) continue;
    if (platform::Application && platform::Application->Terminated()) {
      c->SetEnabled(false);
      continue;
    }
    try {
      c->Step();
    } catch (...) {
      if (platform::Application) platform::Application->HandleException(c);
      c->SetEnabled(false);
    }
  }
  auto& list = *GASAPCadencers;
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  if (list.empty()) {
    GASAPCadencers.reset();
    // The handler goes with its timer, which the timer's own firing allows.
    GASAPHandler.reset();
  }
}

void InitGLCadencer() {
  if (!platform::GetClass(TGLCadencer::StaticClass()->Name)) platform::RegisterClass(TGLCadencer::StaticClass());
}

void FinalGLCadencer() {
  platform::UnRegisterClass(TGLCadencer::StaticClass());
  GASAPHandler.reset();
  GASAPCadencers.reset();
}

}  // namespace engine3d
