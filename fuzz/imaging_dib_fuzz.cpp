// Decodes arbitrary bytes as a packed DIB (header, colour table or masks, rows). A picture it
// keeps is written as PNG and must read back the same.
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "png_round_trip.h"
#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_bitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  imaging::IECopyDIBToIEBitmap(Data, int64_t(Size), b);
  fuzz_support::ExpectPNGRoundTrip(b);
  return 0;
}
