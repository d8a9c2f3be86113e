#include "imaging/processing/ie_work_image.h"

#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace {
[[noreturn]] void OutOfMemory() { throw platform::EOutOfMemory("Out of memory"); }
}  // namespace

std::unique_ptr<TIEBitmap> IENewWorkImage(TIELocation Location) {
  auto image = std::make_unique<TIEBitmap>();
  // An image without pixels only takes the location's name; nothing is allocated here.
  if (!image->SetLocation(Location)) OutOfMemory();
  return image;
}

void IEAllocateWorkImage(TIEBitmap& Image, int32_t Width, int32_t Height, TIEPixelFormat PixelFormat) {
  if (Image.Allocate(Width, Height, PixelFormat)) return;
  // An image of no pixels (a side of 0, no pixel format) is no allocation that failed: it is left
  // empty, as Allocate leaves it.
  if (Width <= 0 || Height <= 0 || PixelFormat == ieNull || PixelFormat >= IEPixelFormatCount) return;
  OutOfMemory();
}

void IECopyWorkImage(TIEBitmap& Target, TIEBitmap& Source) {
  if (!Target.Assign(&Source)) OutOfMemory();
}

void IETakeWorkImage(TIEBitmap& Target, TIEBitmap& Source) {
  if (!Target.TakeImage(Source)) OutOfMemory();
}

void IEConvertWorkImage(TIEBitmap& Image, TIEPixelFormat Format) {
  if (!Image.ConvertToPixelFormat(Format)) OutOfMemory();
}

}  // namespace imaging
