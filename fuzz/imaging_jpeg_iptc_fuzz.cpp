// Parses arbitrary bytes as an APP13 IPTC block and sorts a marker list built from them.
#include <cstddef>
#include <cstdint>

#include "imaging/core/ie_params_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  imaging::TIEIPTCInfoList l;
  l.LoadFromBuffer(Data, int64_t(Size));
  imaging::TIEMarkerList m;
  for (size_t i = 0; i + 1 < Size && i < 64; i += 2) m.AddMarker(uint8_t(0xE0 + (Data[i] & 15)), Data + i, int32_t(Size - i));
  m.SortMarkers();
  return 0;
}
