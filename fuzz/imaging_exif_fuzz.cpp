// Reads arbitrary bytes as an APP1 EXIF payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/exif.h"
#include "imaging/core/ie_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
  block.insert(block.end(), Data, Data + Size);
  imaging::TIOParamsVals p(nullptr);
  imaging::IELoadEXIFFromBuffer(block.data(), int64_t(block.size()), p);
  return 0;
}
