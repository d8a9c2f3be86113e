// The PSD reader on arbitrary bytes: it finishes without a crash, and an image it keeps
// has the size the header gave.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/codecs/psd_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TPointerStream Stream(Data, static_cast<int64_t>(Size));
  imaging::TIEBitmap Bitmap;
  imaging::TIOParamsVals Params(nullptr);
  Params.NativePixelFormat = Size % 2 == 0;
  Params.GetThumbnail = Size % 3 == 0;
  std::atomic<bool> Aborting{false};
  imaging::TIEProgressRec Progress;
  Progress.Aborting = &Aborting;
  imaging::ReadPSDStream(Stream, Bitmap, Params, false, Progress);
  if (!Aborting && !Params.GetThumbnail && Bitmap.Width() != Params.Width) std::abort();
  return 0;
}
