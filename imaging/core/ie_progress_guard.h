// Progress events are user code, and a handler may reallocate or free the very bitmap a
// loop is reading or writing: the loop sized itself once (width, height, pixel format) and
// may hold row addresses. TIEBitmapGuard records what the loop sized its work by; after
// each event the loop asks whether that still holds and stops when it does not.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "imaging/core/ie_types.h"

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
  // True when a watched bitmap has another size, pixel format or pixel memory than recorded,
  // or its alpha channel was removed, replaced or reallocated.
  bool Changed() const;

private:
  struct TShape {
    TIEBitmap* Bitmap = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    TIEPixelFormat PixelFormat = ieNull;
    const void* Storage = nullptr;
    // Readers write alpha rows too: the alpha channel is the same object with the same pixels.
    TIEBitmap* Alpha = nullptr;
    const void* AlphaStorage = nullptr;
  };
  static TShape ShapeOf(TIEBitmap* Bitmap);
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

}  // namespace imaging
