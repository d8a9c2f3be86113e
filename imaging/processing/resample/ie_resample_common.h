// Small helpers shared by the resamplers: progress reporting rules and access guards.
#pragma once

#include <cstdint>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_types.h"

namespace imaging {

// Passes a percent only when it differs from the last one passed (starting from -1). With
// a guard, the call tells whether the loop may go on: False once the handler reallocated or
// freed a watched image.
class TIEChangedProgress {
public:
  TIEChangedProgress(platform::TObject* Sender, const TIEProgressEvent& OnProgress,
                     const TIEBitmapGuard* Guard = nullptr)
      : FSender(Sender), FOnProgress(OnProgress), FGuard(Guard) {}
  bool operator()(int32_t Percent) {
    if (!FOnProgress.Assigned() || Percent == FLast) return true;
    FLast = Percent;
    FOnProgress(FSender, Percent);
    return !FGuard || !FGuard->Changed();
  }

private:
  platform::TObject* FSender;
  const TIEProgressEvent& FOnProgress;
  const TIEBitmapGuard* FGuard;
  int32_t FLast = -1;
};

// Sets an image's Access for the duration of a scope, flushing its rows at the end. A handler
// of the routine's progress may free the image (its owner deleting it): then there is nothing
// left to flush or restore.
class TIEAccessGuard {
public:
  TIEAccessGuard(TIEBitmap* Bitmap, uint8_t Access) : FBitmap(Bitmap), FSaved(Bitmap->Access), FLife(Bitmap) {
    FBitmap->FlushMappedRows();
    FBitmap->Access = Access;
  }
  ~TIEAccessGuard() {
    if (FLife.Ended()) return;
    try {
      FBitmap->FlushMappedRows();
    } catch (...) {
      // A row that cannot be written back while unwinding is lost with the operation.
    }
    FBitmap->Access = FSaved;
  }
  TIEAccessGuard(const TIEAccessGuard&) = delete;
  TIEAccessGuard& operator=(const TIEAccessGuard&) = delete;

private:
  TIEBitmap* FBitmap;
  uint8_t FSaved;
  platform::TFreeWatchable::TWatch FLife;
};

inline bool IEGetBit(const uint8_t* Row, int32_t x) { return (Row[x >> 3] & (0x80 >> (x & 7))) != 0; }
inline void IESetBit(uint8_t* Row, int32_t x, bool Value) {
  const uint8_t m = uint8_t(0x80 >> (x & 7));
  if (Value)
    Row[x >> 3] |= m;
  else
    Row[x >> 3] &= uint8_t(~m);
}

}  // namespace imaging
