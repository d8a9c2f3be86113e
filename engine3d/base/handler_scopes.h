// Scopes for a call that runs code not its own (events, hooks, shader, texture-needed and
// handle code) while it holds something. That code may free what the call holds, change it or
// raise. What the call set for its own run (a busy or active flag, a depth, a link, a selected
// unit) is set through one of these scopes, which puts it back however the run ends, a raise
// included, and leaves an object freed meanwhile alone; what the call holds is held through a
// watch (TWatched), asked after the code has run, and whatever the call read before is read
// again once it is known to be still there.
#pragma once

#include <utility>

#include "engine3d/base/free_watch.h"

namespace engine3d {

// An object a handler may free: Get() is null once it has been freed. Given() tells a watch of
// an object from one of nothing (null), so that a call asked to work on one object does not
// take its end for "no object".
template <class T>
class TWatched {
public:
  explicit TWatched(T* Object) : FObject(Object), FWatch(Object) {}
  TWatched(const TWatched&) = delete;
  TWatched& operator=(const TWatched&) = delete;
  bool Given() const { return FObject != nullptr; }
  // Given, and freed since.
  bool Freed() const { return FObject && FWatch.Freed(); }
  T* Get() const { return FWatch.Freed() ? nullptr : FObject; }

private:
  T* FObject;
  TFreeWatch FWatch;
};

// Sets Slot to Value for the scope and puts back what it held when the scope ends, unless the
// object the slot belongs to (Owner) was freed meanwhile. A slot outside every object that can
// be freed (a process-wide setting) has no owner.
template <class T>
class TValueScope {
public:
  TValueScope(const TFreeWatchable* Owner, T& Slot, T Value)
      : FOwner(Owner), FOwned(Owner != nullptr), FSlot(Slot), FSaved(std::exchange(Slot, std::move(Value))) {}
  TValueScope(T& Slot, T Value) : TValueScope(nullptr, Slot, std::move(Value)) {}
  ~TValueScope() {
    if (!Freed()) FSlot = std::move(FSaved);
  }
  TValueScope(const TValueScope&) = delete;
  TValueScope& operator=(const TValueScope&) = delete;
  // True once the owner was freed: the slot went with it.
  bool Freed() const { return FOwned && FOwner.Freed(); }
  // What the slot held when the scope began.
  const T& Saved() const { return FSaved; }

private:
  TFreeWatch FOwner;
  bool FOwned;
  T& FSlot;
  T FSaved;
};

// Runs Undo when the scope ends, however it ends, unless the object it undoes for (Owner) was
// freed meanwhile or the scope was dismissed. Undo must not raise: it runs while a raise
// unwinds.
template <class F>
class TUndoScope {
public:
  TUndoScope(const TFreeWatchable* Owner, F Undo) : FOwner(Owner), FOwned(Owner != nullptr), FUndo(std::move(Undo)) {}
  explicit TUndoScope(F Undo) : TUndoScope(nullptr, std::move(Undo)) {}
  ~TUndoScope() {
    if (!FDismissed && !Freed()) FUndo();
  }
  TUndoScope(const TUndoScope&) = delete;
  TUndoScope& operator=(const TUndoScope&) = delete;
  bool Freed() const { return FOwned && FOwner.Freed(); }
  // The work is done otherwise: nothing runs at the end.
  void Dismiss() { FDismissed = true; }

private:
  TFreeWatch FOwner;
  bool FOwned;
  bool FDismissed = false;
  F FUndo;
};

}  // namespace engine3d
