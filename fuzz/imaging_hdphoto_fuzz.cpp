// Decodes arbitrary bytes as an HD Photo file through the platform imaging component, with
// and without native pixel formats, and writes what decoded back out.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TPointerStream s(Data, int64_t(Size));
  imaging::IsHDPhoto(s);
  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals params(nullptr);
  params.NativePixelFormat = Size > 1 && (Data[Size - 1] & 1);
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  imaging::ReadHDPhotoStream(s, b, params, rec, false);
  if (aborting || b.IsEmpty() || int64_t(b.Width()) * b.Height() > 4096) return 0;
  platform::TMemoryStream out;
  imaging::WriteHDPhotoStream(out, b, params, rec);
  return 0;
}
