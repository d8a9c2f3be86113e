// Progress events (and the other events an operation fires) are user code, and a handler may
// reallocate or free the very bitmap a loop is reading or writing: the loop sized itself once
// (width, height, pixel format) and may hold row addresses. TIEBitmapGuard records what the
// loop sized its work by; after each event the loop asks whether that still holds and stops
// when it does not. The guard watches each bitmap's end (TIEBitmap notes it to its watchers),
// so it never reads a bitmap a handler freed.
//
// An operation of a component holds a lease on the bitmap it started with (TIEBitmapLease):
// an owner that lets go of a leased bitmap meanwhile (IEFreeBitmap: a component given another
// image, a view's layer removed) has it freed when the last lease ends, so the operation never
// works on freed memory; it stops, seeing its picture changed or replaced.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "imaging/core/ie_types.h"
#include "platform/rtl/free_watch.h"

namespace imaging {

class TIEBitmap;

class TIEBitmapGuard {
public:
  TIEBitmapGuard() = default;
  // Records each non-null bitmap as it is now (up to three).
  TIEBitmapGuard(std::initializer_list<TIEBitmap*> Bitmaps);
  // Records one more bitmap, or records again one already watched (after the loop itself
  // reallocated it).
  void Watch(TIEBitmap* Bitmap);
  // True when a watched bitmap was freed, or has another size or pixel format than recorded,
  // or was allocated, assigned, freed or moved meanwhile (its ChangeStamp: also at the same
  // shape, where the rows may stay at their address), or its alpha channel was removed,
  // replaced or made anew, or the loops working on it were asked to stop (IEStopWorkOn).
  bool Changed() const;

private:
  struct TShape {
    TIEBitmap* Bitmap = nullptr;
    platform::TFreeWatchable::TWatch Life;
    int32_t Width = 0;
    int32_t Height = 0;
    TIEPixelFormat PixelFormat = ieNull;
    uint32_t Stamp = 0;
    uint32_t WorkStops = 0;
    // Readers write alpha rows too: the alpha channel is the same object with the same pixels.
    TIEBitmap* Alpha = nullptr;
    platform::TFreeWatchable::TWatch AlphaLife;
    uint32_t AlphaStamp = 0;
  };
  static void Record(TShape& Shape, TIEBitmap* Bitmap);
  std::array<TShape, 3> FShapes{};
  int32_t FCount = 0;
};

// A progress record for loops that read the abort flag after every event: each event goes on
// to Outer's handler, and once the handler changed the watched bitmap the flag (Outer's, or one
// of its own when Outer has none) is set.
class TIEGuardedProgressRec {
public:
  TIEGuardedProgressRec(const TIEProgressRec& Outer, TIEBitmap* Bitmap);
  TIEGuardedProgressRec(const TIEGuardedProgressRec&) = delete;
  TIEGuardedProgressRec& operator=(const TIEGuardedProgressRec&) = delete;
  TIEProgressRec& Rec() { return FRec; }
  bool Changed() const { return FGuard.Changed(); }

private:
  void Fire(platform::TObject* Sender, int32_t Percent);
  TIEProgressRec FOuter;
  TIEProgressRec FRec;
  TIEBitmapGuard FGuard;
  std::atomic<bool> FOwnFlag{false};
};

// Fires OnProgress(Sender, Percent) when assigned; False when the watched bitmaps changed
// (the caller stops its loop).
bool IEGuardedProgress(const TIEBitmapGuard& Guard, const TIEProgressEvent& OnProgress, platform::TObject* Sender,
                       int32_t Percent);
// The same through a progress record, whose abort flag a change also sets.
bool IEGuardedProgress(const TIEBitmapGuard& Guard, const TIEProgressRec& Progress, int32_t Percent);

// What a running operation holds: the bitmap it started with stays allocated until the lease
// ends, whatever its owner asks meanwhile through IEFreeBitmap. Leases nest (an operation
// calling another); the last one to end frees a bitmap whose free was asked for.
class TIEBitmapLease {
public:
  // A null bitmap is nothing to hold.
  explicit TIEBitmapLease(TIEBitmap* Bitmap);
  ~TIEBitmapLease();
  TIEBitmapLease(const TIEBitmapLease&) = delete;
  TIEBitmapLease& operator=(const TIEBitmapLease&) = delete;
  // The bitmap held; nil when none was given or its owner deleted it outright, lease or not.
  TIEBitmap* Bitmap() const { return FLife.Ended() ? nullptr : FBitmap; }

private:
  TIEBitmap* FBitmap;
  platform::TFreeWatchable::TWatch FLife;
};

// Stops every loop working on Bitmap at its next event, as a change of the image would: its
// guards report it changed. For an owner that lets go of an image an operation is writing while
// the image itself stays (a caller's own image, the component given another one): the loop must
// not go on rewriting an image that is no longer the component's. Nil does nothing.
void IEStopWorkOn(TIEBitmap* Bitmap);

// Whether an operation holds Bitmap (a lease): it is being read or written, and nothing else may
// give it another size meanwhile. False for nil.
bool IEBitmapInUse(const TIEBitmap* Bitmap);

// How an owner frees a bitmap that an operation may hold: at once when no lease holds it,
// else when the last lease ends. Nil does nothing.
void IEFreeBitmap(TIEBitmap* Bitmap);

}  // namespace imaging
