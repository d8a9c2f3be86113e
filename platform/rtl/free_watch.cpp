#include "platform/rtl/free_watch.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {
// One lock for every watch list: an object may end on another thread than the one watching it
// (an I/O thread's picture freed by a handler on the GUI thread).
std::mutex& WatchLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

TFreeWatchable::TWatch::TWatch(const TFreeWatchable* Object, std::function<void()> OnEnd) {
  Attach(Object, false, std::move(OnEnd));
}

TFreeWatchable::TWatch::TWatch(const TWatch& Other) { CopyFrom(Other); }

void TFreeWatchable::TWatch::CopyFrom(const TWatch& Other) {
  const TFreeWatchable* object = nullptr;
  std::function<void()> onEnd;
  bool ended = false;
  {
    std::lock_guard<std::mutex> g(WatchLock());
    object = Other.FObject;
    ended = Other.Ended();
    onEnd = Other.FOnEnd;
  }
  Detach();
  Attach(object, ended, std::move(onEnd));
}

TFreeWatchable::TWatch& TFreeWatchable::TWatch::operator=(const TWatch& Other) {
  if (this != &Other) CopyFrom(Other);
  return *this;
}

TFreeWatchable::TWatch::~TWatch() { Detach(); }

void TFreeWatchable::TWatch::Watch(const TFreeWatchable* Object, std::function<void()> OnEnd) {
  Detach();
  Attach(Object, false, std::move(OnEnd));
}

void TFreeWatchable::TWatch::Attach(const TFreeWatchable* Object, bool Ended, std::function<void()> OnEnd) {
  std::lock_guard<std::mutex> g(WatchLock());
  FOnEnd = std::move(OnEnd);
  FEnded.store(Ended, std::memory_order_release);
  FObject = Ended ? nullptr : Object;
  if (!FObject) return;
  FNext = FObject->FWatches;
  FObject->FWatches = this;
}

void TFreeWatchable::TWatch::Detach() {
  std::lock_guard<std::mutex> g(WatchLock());
  if (FObject)
    for (TWatch** p = &FObject->FWatches; *p; p = &(*p)->FNext)
      if (*p == this) {
        *p = FNext;
        break;
      }
  FObject = nullptr;
  FNext = nullptr;
  FEnded.store(false, std::memory_order_release);
  FOnEnd = nullptr;
}

TFreeWatchable::~TFreeWatchable() {
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> g(WatchLock());
    for (TWatch* w = FWatches; w;) {
      TWatch* next = w->FNext;
      w->FObject = nullptr;
      w->FNext = nullptr;
      w->FEnded.store(true, std::memory_order_release);
      if (w->FOnEnd) calls.push_back(w->FOnEnd);
      w = next;
    }
    FWatches = nullptr;
  }
  // Outside the lock: an end call may watch or free other objects.
  for (const auto& call : calls) call();
}

}  // namespace platform
