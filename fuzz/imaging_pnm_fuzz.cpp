// The anymap reader on arbitrary bytes: it finishes without a crash, and an image it keeps
// matches the size it reported; also from a stream that a progress handler cuts, empties or
// rewrites at the event the input's last byte picks (changing_stream.h).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "changing_stream.h"
#include "image_memory_limit.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TPointerStream Stream(Data, static_cast<int64_t>(Size));
  imaging::TIEBitmap Bitmap;
  Bitmap.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals Params(nullptr);
  Params.NativePixelFormat = Size % 2 == 0;
  std::atomic<bool> Aborting{false};
  imaging::TIEProgressRec Progress;
  Progress.Aborting = &Aborting;
  imaging::ReadPXMStream(Stream, Bitmap, Params, false, Progress);
  if (!Aborting && Bitmap.Width() > 0 && Bitmap.Width() != Params.Width) std::abort();

  TChangingStream Changing(Data, Size);
  imaging::TIEBitmap Changed;
  Changed.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals ChangedParams(nullptr);
  ChangedParams.NativePixelFormat = Params.NativePixelFormat;
  std::atomic<bool> ChangedAborting{false};
  imaging::TIEProgressRec ChangedProgress;
  ChangedProgress.Aborting = &ChangedAborting;
  ChangedProgress.fOnProgress = Changing.Handler();
  imaging::ReadPXMStream(Changing, Changed, ChangedParams, false, ChangedProgress);
  if (!ChangedAborting && Changed.Width() > 0 && Changed.Width() != ChangedParams.Width) std::abort();
  return 0;
}
