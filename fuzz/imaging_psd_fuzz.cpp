// The PSD reader on arbitrary bytes, with and without the layer section: it finishes without
// a crash, an image it keeps has the size the header gave, and every layer it keeps holds
// pixels.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/codecs/psd_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/view/ie_layer.h"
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
  imaging::TIEPSDLayers Layers;
  const bool withLayers = Size % 5 != 0;
  imaging::ReadPSDStream(Stream, Bitmap, Params, false, Progress, withLayers ? &Layers : nullptr, Size % 7 != 0);
  for (const auto& l : Layers)
    if (l->Bitmap->IsEmpty()) std::abort();
  if (!Aborting && !Params.GetThumbnail && Layers.empty() && Bitmap.Width() != Params.Width) std::abort();
  return 0;
}
