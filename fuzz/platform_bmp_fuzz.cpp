// The built-in BMP reader (cube-map faces, material libraries, ".bmp" pictures) on
// arbitrary bytes: a bitmap or EInvalidGraphic. Whatever loads is written again and read
// back to the same size, pixel format and pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/bmp_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::TMemoryStream in;
  if (size > 0) in.WriteBuffer(data, static_cast<int64_t>(size));
  in.SetPosition(0);
  platform::TBitmap bitmap;
  try {
    platform::LoadBitmapFromBMPStream(bitmap, in);
  } catch (const platform::EInvalidGraphic&) {
    return 0;
  }
  platform::TMemoryStream out;
  platform::SaveGraphicToBMPStream(bitmap, out);
  out.SetPosition(0);
  platform::TBitmap again;
  platform::LoadBitmapFromBMPStream(again, out);
  if (again.Width() != bitmap.Width() || again.Height() != bitmap.Height() ||
      again.PixelFormat() != bitmap.PixelFormat())
    std::abort();
  const size_t row = static_cast<size_t>(bitmap.Width()) * (bitmap.PixelFormat() == platform::TPixelFormat::pf32bit ? 4 : 3);
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    if (std::memcmp(bitmap.ScanLine(y), again.ScanLine(y), row) != 0) std::abort();
  return 0;
}
