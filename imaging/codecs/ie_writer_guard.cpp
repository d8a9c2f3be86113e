#include "imaging/codecs/ie_writer_guard.h"

#include "imaging/core/convert/ie_pixel_conversion.h"
#include "imaging/core/ie_bitmap.h"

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

}  // namespace imaging
