#include "imaging/codecs/ie_writer_guard.h"

#include "imaging/core/ie_bitmap.h"

namespace imaging {

bool IEWriteRefused(TIEBitmap& Bitmap, const TIEProgressRec& Progress) {
  if (!Bitmap.IsEmpty()) return false;
  Progress.Abort();
  return true;
}

}  // namespace imaging
