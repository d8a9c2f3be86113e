// Decodes arbitrary bytes as a GIF file: every frame up to the third, with and without the
// native pixel format, and the composition of the I/O component; then a frame and the
// composition again from a stream that a progress handler cuts, empties or rewrites at the
// event the input's last byte picks (changing_stream.h).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "changing_stream.h"
#include "image_memory_limit.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_mask.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_io_gif.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  LimitImageMemory();
  // The composed canvas is held to the load budget however small the file: a few bytes may ask
  // for one of the budget's size, which the sanitizers fill and copy for seconds. 16 MB keep
  // every input within the run's timeout.
  imaging::IESetLoadBudget(int64_t(16) << 20);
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

  const uint8_t control = Size ? Data[Size - 1] : 0;
  {
    TChangingStream changing(Data, Size);
    imaging::TIEBitmap frame;
    frame.FileThreshold = INT64_MAX;
    imaging::TIOParamsVals p(nullptr);
    p.GIFImageIndex = control >> 7;
    std::atomic<bool> abort{false};
    imaging::TIEProgressRec r;
    r.Aborting = &abort;
    r.fOnProgress = changing.Handler();
    imaging::TIEMask* mask = nullptr;
    int32_t frames = 0;
    imaging::ReadGIFStream(changing, frame, frames, p, r, false, mask, false);
    delete mask;
  }
  // The composition of a large screen already ran above; a second one would only double its
  // cost (a few bytes may ask for a canvas of the budget's size), and the walks it makes do not
  // depend on it.
  if (Size < 10 || int64_t(Data[6] | Data[7] << 8) * (Data[8] | Data[9] << 8) > (int64_t(1) << 20)) return 0;
  TChangingStream changing(Data, Size);
  imaging::TIEBitmap composed;
  composed.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals p(nullptr);
  p.ImageIndex = 1 + (control >> 7);
  std::atomic<bool> abort{false};
  imaging::TIEProgressRec r;
  r.Aborting = &abort;
  r.fOnProgress = changing.Handler();
  imaging::IEReadComposedGIF(changing, composed, p, r);
  return 0;
}
