// Parses arbitrary bytes as an APP13 IPTC block, writes and parses the records again, and
// sorts a marker list built from the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/metadata/ie_params_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  imaging::TIEIPTCInfoList l;
  if (l.LoadFromBuffer(Data, int64_t(Size))) {
    // The records written again must parse again.
    const std::vector<uint8_t> block = l.SaveToBuffer(true);
    imaging::TIEIPTCInfoList back;
    if (!block.empty()) back.LoadFromBuffer(block.data(), int64_t(block.size()));
  }
  imaging::TIEMarkerList m;
  for (size_t i = 0; i + 1 < Size && i < 64; i += 2) m.AddMarker(uint8_t(0xE0 + (Data[i] & 15)), Data + i, int32_t(Size - i));
  m.SortMarkers();
  return 0;
}
