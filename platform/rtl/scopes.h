// Scope objects for state set for the length of a call that runs user code (a switch, a
// counter, a lock, a value the handlers are shown): the state is put back however the call
// ends, so a handler that raises leaves nothing half-set behind it.
#pragma once

#include <utility>

namespace platform {

// Saves Slot and puts the saved value back when the scope ends; given a value, Slot holds it
// for the length of the scope. Keep() lets Slot keep what it holds then.
template <class T>
class TRollback {
public:
  explicit TRollback(T& Slot) : FSlot(&Slot), FSaved(Slot) {}
  TRollback(T& Slot, T Value) : FSlot(&Slot), FSaved(std::exchange(Slot, std::move(Value))) {}
  ~TRollback() {
    if (FSlot) *FSlot = std::move(FSaved);
  }
  TRollback(const TRollback&) = delete;
  TRollback& operator=(const TRollback&) = delete;

  const T& Saved() const { return FSaved; }
  void Keep() { FSlot = nullptr; }

private:
  T* FSlot;
  T FSaved;
};

// Runs End when the scope ends, unless dismissed: the second half of a step whose first half
// the caller has just taken (a count raised, a state applied). End may run while a raise
// unwinds, so it must not raise itself.
template <class F>
class TScopeExit {
public:
  explicit TScopeExit(F End) : FEnd(std::move(End)) {}
  ~TScopeExit() {
    if (FArmed) FEnd();
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

  void Dismiss() { FArmed = false; }

private:
  F FEnd;
  bool FArmed = true;
};
template <class F>
TScopeExit(F) -> TScopeExit<F>;

// Runs a step of a destructor that may reach user code (a handler told of the end): a raise
// cannot leave a destructor, so it ends that step alone and the destructor goes on with the
// next one.
template <class F>
void WithoutRaise(F&& Step) noexcept {
  try {
    std::forward<F>(Step)();
  } catch (...) {
  }
}

// The destructors running on this thread that may reach user code, counted since the last
// handler one of them reached (a handler runs with none: what it calls raises to it as
// anywhere else).
inline int& RunningDestructors() {
  thread_local int count = 0;
  return count;
}

// Held for the length of a destructor whose steps may reach user code (notices of its
// object's end, release callbacks, the ends of what it owns, however deep): a raise cannot
// leave a destructor, so every event called meanwhile (TEvent, events.h) drops what its
// handler raises, and the call that fired it goes on as if the handler had returned. The
// destructor's own steps run whole; nothing is left half-undone for a raise.
class TDestructorScope {
public:
  TDestructorScope() { ++RunningDestructors(); }
  ~TDestructorScope() { --RunningDestructors(); }
  TDestructorScope(const TDestructorScope&) = delete;
  TDestructorScope& operator=(const TDestructorScope&) = delete;
};

}  // namespace platform
