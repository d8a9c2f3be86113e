// Marker list ordering and the IPTC record parser of the JPEG APP13 marker.
#include <algorithm>
#include <cstring>

#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_params_metadata.h"

namespace imaging {

namespace {

bool IsICCChunk(const std::vector<uint8_t>& D) {
  return D.size() > 13 && std::memcmp(D.data(), "ICC_PROFILE", 12) == 0;
}

}  // namespace

// A stable sort: markers of equal code keep their order, so data split over several
// segments of one code (XMP extensions, vendor blocks) are not scrambled.
void TIEMarkerList::SortMarkers() {
  std::stable_sort(FMarkers.begin(), FMarkers.end(), [](const TMarker& A, const TMarker& B) {
    if (A.Type != B.Type) return A.Type < B.Type;
    if (A.Type == 0xE2 && IsICCChunk(A.Data) && IsICCChunk(B.Data)) return A.Data[12] < B.Data[12];
    return false;
  });
  int32_t firstApp1 = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    if (FMarkers[i].Type != 0xE1) continue;
    if (firstApp1 < 0) {
      firstApp1 = i;
      continue;
    }
    if (IEIsEXIFBlock(FMarkers[i].Data.data(), static_cast<int64_t>(FMarkers[i].Data.size())))
      std::swap(FMarkers[firstApp1], FMarkers[i]);
  }
}

// Lengths and positions are 64-bit: a 4-byte record length near 2^31 cannot wrap the
// bounds check.
bool TIEIPTCInfoList::LoadFromBuffer(const void* Buffer, int64_t Length) {
  FRecords.clear();
  if (!Buffer || Length <= 0) return false;
  const auto* b = static_cast<const uint8_t*>(Buffer);
  const uint64_t len = static_cast<uint64_t>(Length);
  uint64_t i = 0;
  if (len >= 13 && std::memcmp(b, "Photoshop 3.0", 13) == 0) {
    static const uint8_t sig[6] = {'8', 'B', 'I', 'M', 0x04, 0x04};
    i = len;
    for (uint64_t p = 0; p + 6 <= len; ++p)
      if (std::memcmp(b + p, sig, 6) == 0) {
        i = p + 6;
        break;
      }
  }
  while (i < len && b[i] != 0x1C) ++i;
  while (i + 1 < len && b[i + 1] == 0x1C) ++i;
  while (i < len) {
    if (b[i] != 0x1C || i + 5 > len) break;
    const uint8_t record = b[i + 1], dataset = b[i + 2];
    uint64_t start = 0, size = 0;
    if (b[i + 3] & 0x80) {
      if (i + 9 > len) break;
      const int32_t v = static_cast<int32_t>((uint32_t(b[i + 5]) << 24) | (uint32_t(b[i + 6]) << 16) |
                                             (uint32_t(b[i + 7]) << 8) | uint32_t(b[i + 8]));
      size = static_cast<uint64_t>(v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
      start = i + 9;
    } else {
      size = (uint64_t(b[i + 3]) << 8) | b[i + 4];
      start = i + 5;
    }
    if (size > len - start) break;
    FRecords.push_back({record, dataset, std::string(reinterpret_cast<const char*>(b + start), size)});
    i = start + size;
  }
  UserChanged = false;
  return !FRecords.empty();
}

}  // namespace imaging
