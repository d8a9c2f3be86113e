// A mixin for engine objects that outside handlers may free while a call of theirs (or of
// their owner) is still running: the call holds a TWatch on the stack and, once the handler
// has returned, asks Freed() before it touches the object again.
#pragma once

namespace engine3d {

class TFreeWatchable {
public:
  class TWatch {
  public:
    // A null object counts as freed from the start.
    explicit TWatch(const TFreeWatchable* O);
    ~TWatch();
    TWatch(const TWatch&) = delete;
    TWatch& operator=(const TWatch&) = delete;
    bool Freed() const { return FObject == nullptr; }

  private:
    friend class TFreeWatchable;
    const TFreeWatchable* FObject;
    TWatch* FNext = nullptr;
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

}  // namespace engine3d
