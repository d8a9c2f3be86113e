// XMP packets in JPEG APP1 segments on their own: a packet read is written again and reads
// back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  imaging::TIOParamsVals params(nullptr);
  if (!imaging::IEXMPReadAPP1(Data, int64_t(Size), params)) return 0;
  if (params.XMPPacket.size() > Size) std::abort();
  const std::vector<uint8_t> block = imaging::IEXMPWriteAPP1(params);
  imaging::TIOParamsVals again(nullptr);
  if (!imaging::IEXMPReadAPP1(block.data(), int64_t(block.size()), again)) std::abort();
  if (again.XMPPacket != params.XMPPacket) std::abort();
  return 0;
}
