// A mixin for objects that user code run in the middle of an operation may free: a layer an
// OnSaveUndo or view-change handler removes, say. The operation holds a TWatch on the stack
// while the handler runs and, once it has returned, asks Freed() before it touches the object
// again; an object that is still there is then found again by identity (its index may have
// moved). The object notes its own end to its watches, so nothing has to be counted.
#pragma once

namespace imaging {

class TIEFreeWatchable {
public:
  class TWatch {
  public:
    // A null object counts as freed from the start.
    explicit TWatch(const TIEFreeWatchable* O);
    ~TWatch();
    TWatch(const TWatch&) = delete;
    TWatch& operator=(const TWatch&) = delete;
    bool Freed() const { return FObject == nullptr; }

  private:
    friend class TIEFreeWatchable;
    const TIEFreeWatchable* FObject;
    TWatch* FNext = nullptr;
  };

protected:
  TIEFreeWatchable() = default;
  // Copies start with no watches of their own.
  TIEFreeWatchable(const TIEFreeWatchable&) {}
  TIEFreeWatchable& operator=(const TIEFreeWatchable&) { return *this; }
  ~TIEFreeWatchable();

private:
  mutable TWatch* FWatches = nullptr;
};

}  // namespace imaging
