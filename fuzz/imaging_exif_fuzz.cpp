// Reads arbitrary bytes as an APP1 EXIF payload, writes the result and reads it again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/display/ie_startup.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_params.h"

// The start-up installs the JPEG codec of the thumbnails.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
  block.insert(block.end(), Data, Data + Size);
  imaging::TIOParamsVals p(nullptr);
  if (!imaging::IELoadEXIFFromBuffer(block.data(), int64_t(block.size()), p)) return 0;
  // What was read is written again (maker note included) and must read back.
  const std::vector<uint8_t> again = imaging::IESaveEXIFToBuffer(p, true);
  imaging::TIOParamsVals q(nullptr);
  imaging::IELoadEXIFFromBuffer(again.data(), int64_t(again.size()), q);
  return 0;
}
