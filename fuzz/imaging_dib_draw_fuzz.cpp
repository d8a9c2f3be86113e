// Packed DIBs (run-length ones included) drawn into a DIB section through the DIB drawing
// service, as the DIB import does. Images are held to 64 MB of rows (image_memory_limit.h).
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/dib/ie_dib_bitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  imaging::TIEDibbitmap d;
  imaging::IECopyDIBToDibbitmap(Data, int64_t(Size), d);
  return 0;
}
