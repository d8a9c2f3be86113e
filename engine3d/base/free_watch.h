// How any engine object tells a running call that it was freed. Change notices reach outside
// handlers (a render buffer's change event fires on every scene change outside a frame), and
// frame, progress, texture-needed and shader code are handlers too: each may free the object
// whose call fired it, or that object's owner. A call that fires a notice or a handler and
// touches the object (or one it was given) afterwards holds a TFreeWatch on it and, once the
// notice or handler has returned, asks Freed() before it goes on.
//
// The engine's bases derive from TFreeWatchable: components (TGLComponent, so scene objects,
// scenes, shaders, libraries), property objects (TGLInterfacedPersistent, TGLOwnedPersistent,
// so colours, coordinates, materials, textures, images, library materials, collection items)
// and archivable objects (TPersistentObject, so mesh objects, face groups, lists, bones).
#pragma once

namespace engine3d {

class TFreeWatchable;

class TFreeWatch {
public:
  // A null object counts as freed from the start.
  explicit TFreeWatch(const TFreeWatchable* O);
  ~TFreeWatch();
  TFreeWatch(const TFreeWatch&) = delete;
  TFreeWatch& operator=(const TFreeWatch&) = delete;
  bool Freed() const { return FObject == nullptr; }

private:
  friend class TFreeWatchable;
  const TFreeWatchable* FObject;
  TFreeWatch* FNext = nullptr;
};

class TFreeWatchable {
protected:
  TFreeWatchable() = default;
  // Copies and moves start with no watches of their own.
  TFreeWatchable(const TFreeWatchable&) {}
  TFreeWatchable& operator=(const TFreeWatchable&) { return *this; }
  ~TFreeWatchable() { EndFreeWatches(); }
  // Tells every watch held so far that the object is gone. The base destructor does it last;
  // a destructor that sends notices or frees what running calls hold calls it first.
  void EndFreeWatches() const;

private:
  friend class TFreeWatch;
  mutable TFreeWatch* FWatches = nullptr;
};

}  // namespace engine3d
