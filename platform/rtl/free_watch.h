// Objects that note their end to those watching them. Code that runs a handler which may free
// such an object keeps a watch on it and asks the watch afterwards, never the object; an
// object that wraps another one's memory gives its watch an end call and lets go of that
// memory when the other one ends.
#pragma once

#include <atomic>
#include <functional>

namespace platform {

class TFreeWatchable {
public:
  class TWatch {
  public:
    TWatch() = default;
    // A null object is nothing to watch: Ended stays false. OnEnd runs once the object has
    // ended (on the thread that freed it, outside every lock of the watches).
    explicit TWatch(const TFreeWatchable* Object, std::function<void()> OnEnd = nullptr);
    // A copy watches the same object with the same end call; a copy of an ended watch is ended.
    TWatch(const TWatch& Other);
    TWatch& operator=(const TWatch& Other);
    ~TWatch();
    void Watch(const TFreeWatchable* Object, std::function<void()> OnEnd = nullptr);
    // True once the object watched has ended.
    bool Ended() const { return FEnded.load(std::memory_order_acquire); }

  private:
    friend class TFreeWatchable;
    // Watches what Other watches (ended when Other is), dropping what this watched.
    void CopyFrom(const TWatch& Other);
    void Attach(const TFreeWatchable* Object, bool Ended, std::function<void()> OnEnd);
    void Detach();
    const TFreeWatchable* FObject = nullptr;
    TWatch* FNext = nullptr;
    std::atomic<bool> FEnded{false};
    std::function<void()> FOnEnd;
  };

protected:
  TFreeWatchable() = default;
  // Copies and moves start with no watches of their own.
  TFreeWatchable(const TFreeWatchable&) {}
  TFreeWatchable& operator=(const TFreeWatchable&) { return *this; }
  ~TFreeWatchable();

private:
  mutable TWatch* FWatches = nullptr;
};

}  // namespace platform
