// Decodes arbitrary bytes as a wireless bitmap file.
// A picture kept without the abort flag is written as PNG and must read back the same.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "png_round_trip.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TMemoryStream s;
  s.Write(Data, int64_t(Size));
  s.SetPosition(0);
  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  imaging::ReadWBMPStream(s, b, params, false, rec);
  if (!aborting) fuzz_support::ExpectPNGRoundTrip(b);
  return 0;
}
