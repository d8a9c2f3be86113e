// Metadata the JPEG savers put into the marker list before writing: the resolution resource
// of the APP13 marker and the XMP packet.
#include <cstring>

#include "imaging/core/ie_io.h"

namespace imaging {

namespace {

const char kXMPNamespace[] = "http://ns.adobe.com/xap/1.0/";  // followed by a zero byte

uint32_t BE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

bool IsXMPPayload(const std::vector<uint8_t>& D) {
  return D.size() >= sizeof kXMPNamespace && std::memcmp(D.data(), kXMPNamespace, sizeof kXMPNamespace) == 0;
}

}  // namespace

// The marker comes from a loaded file: every offset is checked against its size, so a
// resource that claims more bytes than the marker holds is left alone.
void TVoradIrIO::UpdateJPEGResolution() {
  TIEMarkerList& markers = *FParams->JPEGMarkerList;
  int32_t idx = markers.IndexOf(0xED);
  if (idx < 0) return;
  std::vector<uint8_t>& d = markers.MarkerData(idx);
  const size_t len = d.size();
  for (size_t i = 0; i + 6 <= len; ++i) {
    if (std::memcmp(&d[i], "8BIM", 4) != 0 || d[i + 4] != 0x03 || d[i + 5] != 0xED) continue;
    size_t p = i + 6;
    if (p >= len) return;
    size_t nameField = 1 + static_cast<size_t>(d[p]);
    nameField += nameField & 1;
    p += nameField;
    if (p + 4 > len) return;
    uint32_t size = BE32(&d[p]);
    p += 4;
    if (size < 16 || p + 16 > len) return;
    PutBE32(&d[p], static_cast<uint32_t>(FParams->DpiX) * 65536u);
    PutBE16(&d[p + 4], 1);
    PutBE16(&d[p + 6], 1);
    PutBE32(&d[p + 8], static_cast<uint32_t>(FParams->DpiY) * 65536u);
    PutBE16(&d[p + 12], 1);
    PutBE16(&d[p + 14], 1);
    return;
  }
}

// The IPTC and EXIF blocks are rebuilt by their own modules once those exist; until then
// the markers read from the file are written back unchanged.
void TVoradIrIO::PrepareJPEGMetadata() {
  UpdateJPEGResolution();
  TIEMarkerList& markers = *FParams->JPEGMarkerList;
  for (int32_t i = 0; i < markers.Count(); ++i)
    if (markers.MarkerType(i) == 0xE1 && IsXMPPayload(markers.MarkerData(i))) {
      markers.DeleteMarker(i);
      break;
    }
  if (!FParams->XMPPacket.empty()) {
    std::vector<uint8_t> block(kXMPNamespace, kXMPNamespace + sizeof kXMPNamespace);
    block.insert(block.end(), FParams->XMPPacket.begin(), FParams->XMPPacket.end());
    markers.AddMarker(0xE1, block.data(), static_cast<int32_t>(block.size()));
  }
}

}  // namespace imaging
