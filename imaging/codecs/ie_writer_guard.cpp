/*
 * Turns away pictures without pixels and chooses where a writer's output goes: straight to a
 * seekable stream, or through memory to one that cannot seek. Failures all meet in the abort flag,
 * from which the boolean results follow.
 */
#include "imaging/codecs/ie_writer_guard.h"

#include <atomic>

#include "imaging/core/convert/ie_pixel_conversion.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_streams.h"

namespace imaging {

bool IEWriteRefused(TIEBitmap& Bitmap, const TIEProgressRec& Progress) {
  if (!Bitmap.IsEmpty()) return false;
  Progress.Abort();
  return true;
}

std::unique_ptr<TIEBitmap> IEWriterCopy(TIEBitmap& Bitmap, TIEPixelFormat Format, const TIEProgressRec& Progress) {
  std::unique_ptr<TIEBitmap> copy = IEConvertedCopy(Bitmap, Format);
  if (!copy) Progress.Abort();
  return copy;
}

bool IEWriteFrame(platform::TStream& Stream, TIEBitmap* Bitmap, TIEProgressRec& Progress, const TIEWriteBody& Write) {
  // The writer needs a flag to tell the frame it failed, whether its caller looks or not.
  std::atomic<bool> ownFlag{false};
  TIEProgressRec withFlag;
  TIEProgressRec* rec = &Progress;
  // The copy keeps the caller's other settings. Since its flag is local, such a caller learns of
  // failure only from the return value.
  if (!Progress.Aborting) {
    withFlag = Progress;
    withFlag.Aborting = &ownFlag;
    rec = &withFlag;
  }
  if (Bitmap && IEWriteRefused(*Bitmap, *rec)) return false;
  if (IEStreamSeeks(Stream)) {
    Write(Stream, *rec);
    return !*rec->Aborting;
  }
  platform::TMemoryStream file;
  Write(file, *rec);
  if (*rec->Aborting) return false;
  const int64_t size = file.Size();
  // A short write counts as failure: if 600 of 1000 bytes are accepted, the flag is set. An empty
  // file skips the call.
  if (size > 0 && Stream.Write(file.Memory(), size) != size) rec->Abort();
  return !*rec->Aborting;
}

bool IEWritePartRefused(platform::TStream& Stream, TIEBitmap& Bitmap, const TIEProgressRec& Progress) {
  if (IEWriteRefused(Bitmap, Progress)) return true;
  if (IEStreamSeeks(Stream)) return false;
  Progress.Abort();
  return true;
}

}  // namespace imaging
