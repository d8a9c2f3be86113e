#include "imaging/core/ie_progress_guard.h"

#include <mutex>

#include "imaging/core/ie_bitmap.h"

namespace imaging {

TIEBitmapGuard::TIEBitmapGuard(std::initializer_list<TIEBitmap*> Bitmaps) {
  for (TIEBitmap* b : Bitmaps) Watch(b);
}

void TIEBitmapGuard::Record(TShape& Shape, TIEBitmap* Bitmap) {
  Shape.Bitmap = Bitmap;
  Shape.Life.Watch(Bitmap);
  Shape.Width = Bitmap->Width();
  Shape.Height = Bitmap->Height();
  Shape.PixelFormat = Bitmap->PixelFormat();
  Shape.WorkStops = Bitmap->FWorkStops.load();
  Shape.Alpha = Bitmap->HasAlphaChannel() ? Bitmap->GetAlphaChannel() : nullptr;
  Shape.AlphaLife.Watch(Shape.Alpha);
  Shape.AlphaStamp = Shape.Alpha ? Shape.Alpha->ChangeStamp() : 0;
  // Last: reading the size and the alpha channel may bring them up to date (a GUI bitmap
  // resized behind the image), which is no change made afterwards.
  Shape.Stamp = Bitmap->ChangeStamp();
}

void TIEBitmapGuard::Watch(TIEBitmap* Bitmap) {
  if (!Bitmap) return;
  for (int32_t i = 0; i < FCount; ++i)
    if (FShapes[size_t(i)].Bitmap == Bitmap && !FShapes[size_t(i)].Life.Ended()) {
      Record(FShapes[size_t(i)], Bitmap);
      return;
    }
  if (FCount < int32_t(FShapes.size())) Record(FShapes[size_t(FCount++)], Bitmap);
}

bool TIEBitmapGuard::Changed() const {
  for (int32_t i = 0; i < FCount; ++i) {
    const TShape& was = FShapes[size_t(i)];
    // A freed bitmap is not read: its end is the change.
    if (was.Life.Ended()) return true;
    TIEBitmap& now = *was.Bitmap;
    if (now.Width() != was.Width || now.Height() != was.Height || now.PixelFormat() != was.PixelFormat ||
        now.ChangeStamp() != was.Stamp || now.FWorkStops.load() != was.WorkStops)
      return true;
    // An alpha channel made meanwhile (a handler that only asked for it) holds nothing the loop kept.
    if (was.Alpha) {
      if (was.AlphaLife.Ended() || !now.HasAlphaChannel() || now.GetAlphaChannel() != was.Alpha ||
          was.Alpha->ChangeStamp() != was.AlphaStamp)
        return true;
    }
  }
  return false;
}

TIEGuardedProgressRec::TIEGuardedProgressRec(const TIEProgressRec& Outer, TIEBitmap* Bitmap)
    : FOuter(Outer), FRec(Outer), FGuard{Bitmap} {
  if (!FRec.Aborting) FRec.Aborting = &FOwnFlag;
  if (FOuter.fOnProgress.Assigned()) FRec.fOnProgress = TIEProgressEvent(this, &TIEGuardedProgressRec::Fire);
}

void TIEGuardedProgressRec::Fire(platform::TObject* Sender, int32_t Percent) {
  FOuter.fOnProgress(Sender, Percent);
  if (FGuard.Changed()) FRec.Abort();
}

bool IEGuardedProgress(const TIEBitmapGuard& Guard, const TIEProgressEvent& OnProgress, platform::TObject* Sender,
                       int32_t Percent) {
  if (OnProgress.Assigned()) OnProgress(Sender, Percent);
  return !Guard.Changed();
}

bool IEGuardedProgress(const TIEBitmapGuard& Guard, const TIEProgressRec& Progress, int32_t Percent) {
  if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, Percent);
  if (!Guard.Changed()) return true;
  Progress.Abort();
  return false;
}

void IEStopWorkOn(TIEBitmap* Bitmap) {
  if (Bitmap) ++Bitmap->FWorkStops;
}

// --- leases ------------------------------------------------------------------------------

namespace {
// Guards the lease counts and free requests of every bitmap: an I/O thread's operation may end
// its lease while a handler on the GUI thread asks for the free.
std::mutex& LeaseLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

TIEBitmapLease::TIEBitmapLease(TIEBitmap* Bitmap) : FBitmap(Bitmap), FLife(Bitmap) {
  if (!FBitmap) return;
  std::lock_guard<std::mutex> g(LeaseLock());
  ++FBitmap->FLeases;
}

TIEBitmapLease::~TIEBitmapLease() {
  if (!FBitmap) return;
  bool free = false;
  {
    std::lock_guard<std::mutex> g(LeaseLock());
    // Deleted outright by a caller that ignored the lease: nothing left to count.
    if (FLife.Ended()) return;
    free = --FBitmap->FLeases == 0 && FBitmap->FFreeAsked;
  }
  if (free) delete FBitmap;
}

bool IEBitmapInUse(const TIEBitmap* Bitmap) {
  if (!Bitmap) return false;
  std::lock_guard<std::mutex> g(LeaseLock());
  return Bitmap->FLeases > 0;
}

void IEFreeBitmap(TIEBitmap* Bitmap) {
  if (!Bitmap) return;
  {
    std::lock_guard<std::mutex> g(LeaseLock());
    if (Bitmap->FLeases > 0) {
      Bitmap->FFreeAsked = true;
      return;
    }
  }
  delete Bitmap;
}

}  // namespace imaging
