// Metadata the JPEG savers put into the marker list before writing: the resolution resource
// of the APP13 marker, the IPTC records, the EXIF block and the XMP packet.
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_params.h"

namespace imaging {

namespace {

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

namespace {
// What a save tells about a block that no JPEG marker can hold.
std::string TooLargeWarning(const char* Block, size_t Size) {
  return std::string(Block) + " block of " + std::to_string(Size) + " bytes is larger than a JPEG marker holds (" +
         std::to_string(TIEMarkerList::kMaxMarkerPayload) + "): the one read with the image was kept";
}
}  // namespace

// The IPTC, EXIF and XMP blocks are rebuilt from the parameters, so that what the caller
// changed is what gets written; markers the library does not interpret pass unchanged. A
// block too large for one marker leaves the marker read from the file in place, and
// LastWarning says so.
void TVoradIrIO::PrepareJPEGMetadata() {
  LastWarning.clear();
  auto warn = [this](const char* Block, size_t Size) {
    if (!LastWarning.empty()) LastWarning += "; ";
    LastWarning += TooLargeWarning(Block, Size);
    IEIODebugLog(TooLargeWarning(Block, Size));
  };
  constexpr size_t maxPayload = size_t(TIEMarkerList::kMaxMarkerPayload);
  UpdateJPEGResolution();
  TIEMarkerList& markers = *FParams->JPEGMarkerList;
  TIEIPTCInfoList& iptc = *FParams->IPTCInfo;
  if (iptc.UserChanged || (iptc.Count() > 0 && markers.Count() == 0)) {
    const std::vector<uint8_t> block = iptc.SaveToBuffer(true);
    const int32_t idx = markers.IndexOf(0xED);
    if (block.empty()) {
      markers.DeleteMarker(idx);
    } else if (block.size() > maxPayload) {
      warn("IPTC", block.size());
    } else if (idx >= 0) {
      markers.SetMarker(idx, 0xED, block.data(), static_cast<int32_t>(block.size()));
    } else {
      markers.AddMarker(0xED, block.data(), static_cast<int32_t>(block.size()));
    }
  }
  // Replaces the first APP1 marker that Is accepts with Block.
  auto replaceAPP1 = [&](const std::vector<uint8_t>& Block, const char* Name, bool (*Is)(const std::vector<uint8_t>&)) {
    if (Block.size() > maxPayload) return warn(Name, Block.size());
    for (int32_t i = 0; i < markers.Count(); ++i)
      if (markers.MarkerType(i) == 0xE1 && Is(markers.MarkerData(i))) {
        markers.DeleteMarker(i);
        break;
      }
    if (!Block.empty()) markers.AddMarker(0xE1, Block.data(), static_cast<int32_t>(Block.size()));
  };
  if (FParams->HasEXIFData)
    replaceAPP1(IESaveEXIFToBuffer(*FParams, true, FIEBitmap->Width(), FIEBitmap->Height()), "EXIF",
                [](const std::vector<uint8_t>& d) { return IEIsEXIFBlock(d.data(), static_cast<int64_t>(d.size())); });
  replaceAPP1(FParams->XMPPacket.empty() ? std::vector<uint8_t>() : IEXMPWriteAPP1(*FParams), "XMP",
              [](const std::vector<uint8_t>& d) { return IEXMPFindPacket(d.data(), static_cast<int64_t>(d.size())) != nullptr; });
}

}  // namespace imaging
