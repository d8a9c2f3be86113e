// Decodes arbitrary bytes as a GIF file: every frame up to the third, with and without the
// native pixel format, and the composition of the I/O component.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_io_gif.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (int32_t index = 0; index < 3; ++index) {
    platform::TPointerStream s(Data, int64_t(Size));
    imaging::TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    imaging::TIOParamsVals params(nullptr);
    params.NativePixelFormat = index == 1;
    params.GIFImageIndex = index;
    std::atomic<bool> aborting{false};
    imaging::TIEProgressRec rec;
    rec.Aborting = &aborting;
    imaging::TIEMask* mask = nullptr;
    int32_t frames = 0;
    imaging::ReadGIFStream(s, b, frames, params, rec, false, mask, false);
    delete mask;
  }
  platform::TPointerStream s(Data, int64_t(Size));
  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals params(nullptr);
  params.ImageIndex = 3;
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  imaging::IEReadComposedGIF(s, b, params, rec);
  return 0;
}
