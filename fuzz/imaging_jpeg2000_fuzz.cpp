// Decodes arbitrary bytes as a JPEG 2000 file or code stream through the library adapter,
// and writes what decoded back out as both kinds.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "imaging/codecs/jpeg2000/jpeg2000_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/formats/ie_formats_startup.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  // A complete code stream of any compression ratio decodes, so a few hundred bytes can ask for
  // a picture as large as the memory limit allows; decoding 16 megapixels under the sanitizers
  // outlasts the run's timeout. Four megapixels keep every input within it.
  imaging::IESetLoadBudget(int64_t(16) << 20);
  imaging::IEJ2000StaticInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TPointerStream s(Data, int64_t(Size));
  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  imaging::ReadJPEG2000Stream(s, b, params, rec, false);
  if (aborting || b.IsEmpty() || int64_t(b.Width()) * b.Height() > 4096) return 0;
  for (int32_t kind : {0, 1}) {
    platform::TMemoryStream out;
    params.J2000Rate = kind == 0 ? 1.0 : 0.25;
    imaging::WriteJPEG2000Stream(out, b, params, rec, kind);
  }
  return 0;
}
