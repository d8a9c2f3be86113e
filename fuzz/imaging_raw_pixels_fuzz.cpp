// The raw pixel reader on arbitrary bytes, with the pixel format, size, data format,
// planes, alignment and header size taken from the first bytes: it stays inside the
// bitmap and finishes without a crash (or with the one documented exception).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/raw_pixels_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 6) return 0;
  const auto pf = static_cast<imaging::TIEPixelFormat>(1 + Data[0] % 10);
  imaging::TIEBitmap Bitmap(1 + Data[1] % 40, 1 + Data[2] % 20, pf);
  imaging::TIOParamsVals Params(nullptr);
  Params.BMPRAWDataFormat = Data[3] % 3;
  Params.BMPRAWPlanes = (Data[3] >> 2) % 3;
  Params.BMPRAWChannelOrder = Data[3] & 0x80;
  const int32_t aligns[] = {8, 16, 32, 64, 0, 12};
  Params.BMPRAWRowAlign = aligns[Data[4] % 6];
  Params.BMPRAWHeaderSize = Data[5] % 16;
  platform::TPointerStream Stream(Data + 6, static_cast<int64_t>(Size - 6));
  std::atomic<bool> Aborting{false};
  imaging::TIEProgressRec Progress;
  Progress.Aborting = &Aborting;
  try {
    imaging::ReadRawPixelsStream(Stream, Bitmap, Params, Progress);
  } catch (const platform::Exception&) {
  }
  return 0;
}
