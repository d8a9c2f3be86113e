// Decodes arbitrary bytes as a TGA file, with and without the native pixel formats.
// A picture kept without the abort flag is written as PNG and must read back the same.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "image_memory_limit.h"
#include "png_round_trip.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Without the native formats the bytes are read where they lie, so that a read past their
  // end is caught; with them through a stream that is not in memory (the buffered path).
  for (bool native : {false, true}) {
    platform::TPointerStream inPlace(Data, int64_t(Size));
    platform::TStringStream copied(std::string(reinterpret_cast<const char*>(Data), Size));
    platform::TStream& s = native ? static_cast<platform::TStream&>(copied) : inPlace;
    imaging::TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    imaging::TIOParamsVals params(nullptr);
    params.NativePixelFormat = native;
    params.BMPHandleTransparency = true;
    std::atomic<bool> aborting{false};
    imaging::TIEProgressRec rec;
    rec.Aborting = &aborting;
    imaging::ReadTGAStream(s, b, params, false, rec);
    // A load leaves the stream inside its bytes, at the image's end.
    if (!aborting && (s.Position() < 0 || s.Position() > int64_t(Size))) std::abort();
    if (!aborting) fuzz_support::ExpectPNGRoundTrip(b);
  }
  return 0;
}
