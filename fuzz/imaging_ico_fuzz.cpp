// The icon and cursor readers on arbitrary bytes: they finish without a crash (or with the
// one documented exception), and an image they keep has the size they reported.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/codecs/ico_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const uint8_t mode = Data[0];
  platform::TPointerStream Stream(Data + 1, static_cast<int64_t>(Size - 1));
  imaging::TIEBitmap Bitmap;
  imaging::TIOParamsVals Params(nullptr);
  Params.NativePixelFormat = mode & 1;
  Params.IsResource = mode & 2;
  Params.ICOImageIndex = (mode >> 4) & 3;
  Params.CURImageIndex = (mode >> 4) & 3;
  std::atomic<bool> Aborting{false};
  imaging::TIEProgressRec Progress;
  Progress.Aborting = &Aborting;
  try {
    if (mode & 4)
      imaging::ReadCURStream(Stream, Bitmap, Params, false, Progress);
    else
      imaging::ReadICOStream(Stream, Bitmap, Params, false, Progress);
  } catch (const platform::Exception&) {
    return 0;
  }
  if (!Aborting && Bitmap.Width() > 0 && Bitmap.Width() != Params.Width) std::abort();
  // A load leaves the stream inside its bytes, at the icon's end.
  if (!Aborting && (Stream.Position() < 0 || Stream.Position() > int64_t(Size - 1))) std::abort();
  return 0;
}
