// Reads arbitrary bytes through the camera RAW row of the format registry, as a load by the
// I/O component does: EXIF or CIFF metadata with the thumbnail, identification, loading and
// development, with the reader's options chosen by the input's length (half size, 16-bit
// output, the thumbnail instead of the picture, colours matched to the thumbnail), and as
// the detection test. The only exceptions are the decoder's own.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"
#include "imaging/display/ie_startup.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  LimitImageMemory();
  // Pictures up to half a million pixels: larger ones take the out-of-memory path, which
  // keeps each run short (the loaders and stages are fuzzed at any geometry by
  // imaging_camera_raw_fuzz).
  imaging::IESetAllocationLimit(int64_t(4) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TPointerStream s(Data, int64_t(Size));
  s.SetPosition(int64_t(Size / 2));
  const bool detected = imaging::IsRAW(s);
  if (s.Position() != int64_t(Size / 2)) __builtin_trap();

  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals params(nullptr);
  params.RAWHalfSize = Size % 2 == 1;
  params.NativePixelFormat = Size % 3 == 1;
  params.RAWGetExifThumbnail = Size % 5 == 1;
  params.RAWAutoAdjustColors = Size % 7 == 1;
  params.RAWFourColorRGB = Size % 11 == 1;
  params.RAWAutoWB = Size % 13 == 1;
  params.RAWCameraWB = Size % 17 == 1;
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  try {
    imaging::IEReadRAWEntry(s, b, params, Size % 19 == 1, rec);
  } catch (const platform::Exception&) {
  }
  (void)detected;
  return 0;
}
