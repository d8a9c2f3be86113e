#include "imaging/core/ie_progress_guard.h"

#include "imaging/core/ie_bitmap.h"

namespace imaging {

TIEBitmapGuard::TIEBitmapGuard(std::initializer_list<TIEBitmap*> Bitmaps) {
  for (TIEBitmap* b : Bitmaps) Watch(b);
}

TIEBitmapGuard::TShape TIEBitmapGuard::ShapeOf(TIEBitmap* Bitmap) {
  TShape s;
  s.Bitmap = Bitmap;
  s.Width = Bitmap->Width();
  s.Height = Bitmap->Height();
  s.PixelFormat = Bitmap->PixelFormat();
  s.Storage = Bitmap->StorageKey();
  if (Bitmap->HasAlphaChannel()) {
    s.Alpha = Bitmap->GetAlphaChannel();
    s.AlphaStorage = s.Alpha ? s.Alpha->StorageKey() : nullptr;
  }
  return s;
}

void TIEBitmapGuard::Watch(TIEBitmap* Bitmap) {
  if (!Bitmap) return;
  for (int32_t i = 0; i < FCount; ++i)
    if (FShapes[size_t(i)].Bitmap == Bitmap) {
      FShapes[size_t(i)] = ShapeOf(Bitmap);
      return;
    }
  if (FCount < int32_t(FShapes.size())) FShapes[size_t(FCount++)] = ShapeOf(Bitmap);
}

bool TIEBitmapGuard::Changed() const {
  for (int32_t i = 0; i < FCount; ++i) {
    const TShape& was = FShapes[size_t(i)];
    const TShape now = ShapeOf(was.Bitmap);
    if (now.Width != was.Width || now.Height != was.Height || now.PixelFormat != was.PixelFormat ||
        now.Storage != was.Storage)
      return true;
    // An alpha channel made meanwhile (a handler that only asked for it) holds nothing the loop kept.
    if (was.Alpha && (now.Alpha != was.Alpha || now.AlphaStorage != was.AlphaStorage)) return true;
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

}  // namespace imaging
