#include "imaging/processing/ie_work_image.h"

#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

void IEAllocateWorkImage(TIEBitmap& Image, int32_t Width, int32_t Height, TIEPixelFormat PixelFormat) {
  if (Image.Allocate(Width, Height, PixelFormat)) return;
  // An image of no pixels (a side of 0, no pixel format) is no allocation that failed: it is left
  // empty, as Allocate leaves it.
  if (Width <= 0 || Height <= 0 || PixelFormat == ieNull || PixelFormat >= IEPixelFormatCount) return;
  throw platform::EOutOfMemory("Out of memory");
}

}  // namespace imaging
