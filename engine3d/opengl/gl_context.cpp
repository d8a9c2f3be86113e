#include "engine3d/opengl/gl_context.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine3d/base/handler_scopes.h"
#include "engine3d/opengl/gl_context_handles.h"

namespace engine3d {

bool ActivationFailed = false;
TGLContextManager* GLContextManager = nullptr;

namespace {

TGLContext* gCurrentGLContext = nullptr;

std::vector<TGLContextFactory>& ContextClasses() {
  static std::vector<TGLContextFactory> classes;
  return classes;
}

bool Contains(const std::vector<TGLContext*>& L, const TGLContext* C) {
  return std::find(L.begin(), L.end(), C) != L.end();
}

}  // namespace

TGLContext* CurrentGLContext() { return gCurrentGLContext; }

// --- TGLContext -----------------------------------------------------------------------

TGLContext::TGLContext() : FGLStates(std::make_unique<TGLStateCache>()) {
  if (GLContextManager) GLContextManager->RegisterContext(this);
}

TGLContext::~TGLContext() {
  // Platform classes destroy their OS context in their own destructor, while their
  // overrides still exist; here only the bookkeeping is left. A group or handle that still
  // names this context (its destruction failed) forgets it.
  LeaveShareGroup();
  FOwnedHandles.UnlinkAll();
  if (gCurrentGLContext == this) gCurrentGLContext = nullptr;
  RestoreSetAside();
  if (FManager) FManager->UnRegisterContext(this);
}

void TGLContext::CheckInactive() const {
  if (IsActive()) throw EGLContext("Cannot alter an active context");
}

void TGLContext::SetColorBits(int32_t V) { CheckInactive(); FColorBits = V; }
void TGLContext::SetAlphaBits(int32_t V) { CheckInactive(); FAlphaBits = V; }
void TGLContext::SetDepthBits(int32_t V) { CheckInactive(); FDepthBits = V; }
void TGLContext::SetStencilBits(int32_t V) { CheckInactive(); FStencilBits = V; }
void TGLContext::SetAccumBits(int32_t V) { CheckInactive(); FAccumBits = V; }
void TGLContext::SetAuxBuffers(int32_t V) { CheckInactive(); FAuxBuffers = V; }
void TGLContext::SetAntiAliasing(TGLAntiAliasing V) { CheckInactive(); FAntiAliasing = V; }
void TGLContext::SetOptions(TGLContextFlags V) { CheckInactive(); FOptions = V; }

void TGLContext::CreateContext(TGLOutputDevice Device) {
  if (IsValid()) throw EGLContext("Context already created");
  FAcceleration = caUnknown;
  DoCreateContext(Device);
  ++FLifetime;
  JoinNewShareGroup();
  if (FManager) FManager->ContextCreated();
}

void TGLContext::CreateMemoryContext(TGLOutputDevice Device, int32_t Width, int32_t Height, int32_t BufferCount) {
  if (IsValid()) throw EGLContext("Context already created");
  FAcceleration = caUnknown;
  DoCreateMemoryContext(Device, Width, Height, BufferCount);
  ++FLifetime;
  JoinNewShareGroup();
  if (FManager) FManager->ContextCreated();
}

const std::vector<TGLContext*>& TGLContext::SharedContexts() const {
  static const std::vector<TGLContext*> none;
  return FShareGroup ? *FShareGroup : none;
}

void TGLContext::JoinNewShareGroup() {
  LeaveShareGroup();
  FShareGroup = std::make_shared<std::vector<TGLContext*>>(1, this);
}

void TGLContext::LeaveShareGroup() {
  if (!FShareGroup) return;
  FShareGroup->erase(std::remove(FShareGroup->begin(), FShareGroup->end(), this), FShareGroup->end());
  FShareGroup.reset();
}

void TGLContext::ShareLists(TGLContext* Other) {
  // A context not created has no group to join, and none would know when it goes.
  if (!IsValid() || !Other || !Other->IsValid()) throw EGLContext("Context not created");
  if (Other->FShareGroup == FShareGroup) return;
  DoShareLists(Other);
  // Every member holds the one list: the other's members join it in their order.
  const std::shared_ptr<std::vector<TGLContext*>> theirs = Other->FShareGroup;
  for (TGLContext* c : *theirs) {
    FShareGroup->push_back(c);
    c->FShareGroup = FShareGroup;
  }
}

TGLContext* TGLContext::FindSharingContext() const {
  for (TGLContext* c : SharedContexts())
    if (c != this) return c;
  return nullptr;
}

void TGLContext::Activate() {
  if (FActivationCount == 0) {
    if (!IsValid()) throw EGLContext("Context not created");
    if (gCurrentGLContext && gCurrentGLContext != this) {
      // Another context is current (a frame drawn by a handler of another buffer's frame): it
      // is set aside at platform level and made current again when this one's activations end.
      FSetAside = gCurrentGLContext;
      FSetAsideFailed = ActivationFailed;
      FSetAsideWatch = std::make_unique<TFreeWatch>(FSetAside);
      gCurrentGLContext = nullptr;
      if (!FSetAsideFailed) {
        try {
          FSetAside->DoDeactivate();
        } catch (...) {
          // This context is made current below in any case.
        }
      }
    }
    ActivationFailed = false;
    try {
      DoActivate();
    } catch (...) {
      // Remembered, not raised: later deletions skip their OpenGL calls.
      ActivationFailed = true;
    }
    gCurrentGLContext = this;
  } else {
    PLATFORM_ASSERT_MSG(gCurrentGLContext == this, "vCurrentGLContext <> Self");
  }
  ++FActivationCount;
}

void TGLContext::Deactivate() {
  if (FActivationCount <= 0) {
    // The count stays at zero: a negative one would leave the context impossible to use
    // or destroy.
    FActivationCount = 0;
    throw EGLContext("Unbalanced context activations");
  }
  --FActivationCount;
  PLATFORM_ASSERT_MSG(gCurrentGLContext == this, "vCurrentGLContext <> Self");
  if (FActivationCount == 0) {
    struct TRestore {
      TGLContext* C;
      ~TRestore() { C->RestoreSetAside(); }
    } restore{this};
    if (!IsValid()) throw EGLContext("Context not created");
    if (!ActivationFailed) DoDeactivate();
    gCurrentGLContext = nullptr;
  }
}

void TGLContext::RestoreSetAside() {
  TGLContext* aside = std::exchange(FSetAside, nullptr);
  const std::unique_ptr<TFreeWatch> watch = std::move(FSetAsideWatch);
  if (!aside || watch->Freed()) return;
  if (gCurrentGLContext == this) gCurrentGLContext = nullptr;
  // Another context made current meanwhile stays.
  if (gCurrentGLContext) return;
  gCurrentGLContext = aside;
  ActivationFailed = FSetAsideFailed;
  if (!FSetAsideFailed) {
    try {
      aside->DoActivate();
    } catch (...) {
      ActivationFailed = true;
    }
  }
}

void TGLContext::SetActive(bool Flag) {
  while (IsActive() != Flag) {
    if (Flag)
      Activate();
    else
      Deactivate();
  }
}

void TGLContext::DestroyContext() {
  // Another current context is set aside at platform level only, so that its nesting
  // depth does not matter; it is made current again at the end.
  TGLContext* previous = gCurrentGLContext == this ? nullptr : gCurrentGLContext;
  const bool previousFailed = ActivationFailed;
  // Handle code run below may free the context set aside, or this one.
  const TFreeWatch previousWatch(previous), self(this);
  if (previous) {
    if (!ActivationFailed) previous->DoDeactivate();
    gCurrentGLContext = nullptr;
  }
  // However the call ends: the context set aside is current again, unless it went.
  const TUndoScope restorePrevious([&] {
    if (!previous) return;
    if (previousWatch.Freed()) {
      ActivationFailed = false;
      return;
    }
    gCurrentGLContext = previous;
    ActivationFailed = previousFailed;
    if (!previousFailed) {
      try {
        previous->DoActivate();
      } catch (...) {
        ActivationFailed = true;
      }
    }
  });
  Activate();
  // Handle code that destroys this context (or destroys it and makes another) did the rest.
  const uint32_t lifetime = FLifetime;
  // From here the context goes whatever a step raises: a handle left naming it, or a group
  // left listing it, would outlive it. The first error is raised at the end.
  std::exception_ptr failure;
  auto attempt = [&failure](auto&& Step) {
    try {
      Step();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  while (!FOwnedHandles.Empty()) {
    TGLContextHandle* h = FOwnedHandles.Peers().back();
    // Found again for each handle: the code of the one before may have freed the last heir.
    TGLContext* heir = FindSharingContext();
    attempt([&] {
      if (heir && h->Transferable())
        h->TransferTo(heir);
      else
        h->ContextDestroying();
    });
    // Freed by the handle's code, its destructor destroyed it; destroyed by that code, the
    // inner call did everything left here (the handle had left the list by then).
    if (self.Freed() || !IsValid() || FLifetime != lifetime) {
      if (failure) std::rethrow_exception(failure);
      return;
    }
    if (FOwnedHandles.IsLinked(h)) FOwnedHandles.Unlink(h->FContext);
  }
  if (FManager) FManager->ContextDestroying();
  LeaveShareGroup();
  attempt([this] { SetActive(false); });
  FActivationCount = 0;
  if (gCurrentGLContext == this) gCurrentGLContext = nullptr;
  RestoreSetAside();
  attempt([this] { DoDestroyContext(); });
  FAcceleration = caUnknown;
  if (failure) std::rethrow_exception(failure);
}

// --- TGLContextSwitch -----------------------------------------------------------------

TGLContextSwitch::TGLContextSwitch(TGLContext* Target)
    : FPrevious(gCurrentGLContext),
      FPreviousFailed(ActivationFailed),
      FTarget(Target),
      FPreviousWatch(FPrevious),
      FTargetWatch(Target) {
  if (FPrevious && !FPreviousFailed) FPrevious->DoDeactivate();
  ActivationFailed = false;
  try {
    FTarget->DoActivate();
    FTargetActivated = true;
  } catch (...) {
    ActivationFailed = true;
  }
  gCurrentGLContext = FTarget;
}

TGLContextSwitch::~TGLContextSwitch() {
  if (FTargetActivated && !FTargetWatch.Freed()) {
    try {
      FTarget->DoDeactivate();
    } catch (...) {
      // The previous context is made current below in any case.
    }
  }
  if (FPrevious && FPreviousWatch.Freed()) {
    // It went while the target was current; none is current now.
    gCurrentGLContext = nullptr;
    ActivationFailed = false;
    return;
  }
  gCurrentGLContext = FPrevious;
  ActivationFailed = FPreviousFailed;
  if (FPrevious && !FPreviousFailed) {
    try {
      FPrevious->DoActivate();
    } catch (...) {
      ActivationFailed = true;
    }
  }
}

// --- TGLContextManager ----------------------------------------------------------------

TGLContextManager::~TGLContextManager() = default;

std::unique_ptr<TGLContext> TGLContextManager::CreateContext() {
  if (ContextClasses().empty()) return nullptr;
  std::unique_ptr<TGLContext> c = ContextClasses().front()();
  if (c) c->FManager = this;
  return c;
}

void TGLContextManager::RegisterContext(TGLContext* C) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (Contains(FList, C)) throw EGLContext("Invalid context registration");
  FList.push_back(C);
  C->FManager = this;
}

void TGLContextManager::UnRegisterContext(TGLContext* C) {
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    auto it = std::find(FList.begin(), FList.end(), C);
    if (it == FList.end()) throw EGLContext("Invalid context registration");
    FList.erase(it);
    if (!FTerminated || !FList.empty()) return;
  }
  // The last context of a terminated manager takes the manager with it.
  if (GLContextManager == this) GLContextManager = nullptr;
  delete this;
}

const std::vector<TGLContext*>& TGLContextManager::Lock() {
  FLock.lock();
  return FList;
}

void TGLContextManager::Unlock() { FLock.unlock(); }

int32_t TGLContextManager::ContextCount() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return int32_t(FList.size());
}

void TGLContextManager::ContextCreated() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  ++FOSContexts;
}

void TGLContextManager::ContextDestroying() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  --FOSContexts;
}

int32_t TGLContextManager::OSContextCount() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FOSContexts;
}

void TGLContextManager::Terminate() {
  FTerminated = true;
  if (ContextCount() == 0) {
    if (GLContextManager == this) GLContextManager = nullptr;
    delete this;
  }
}

// --- module ---------------------------------------------------------------------------

void RegisterGLContextClass(TGLContextFactory Factory) { ContextClasses().push_back(std::move(Factory)); }

void InitGLContexts() {
  if (!GLContextManager) GLContextManager = new TGLContextManager;
}

void DoneGLContexts() {
  if (GLContextManager) GLContextManager->Terminate();
  ContextClasses().clear();
}

}  // namespace engine3d
