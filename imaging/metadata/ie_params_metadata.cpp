/*
 * Stores the metadata blocks that travel with an image and turns some of them to and from bytes.
 * JPEG markers, IPTC records and DICOM tags are kept in growing lists whose add methods return the
 * new index. The IPTC list can be serialised with or without a Photoshop header, and the XMP
 * functions move a packet between an APP1 payload and the parameter record. IPTC edits also raise
 * UserChanged, which nothing here lowers again.
 */
#include "imaging/metadata/ie_params_metadata.h"

#include <algorithm>
#include <cstring>

#include "imaging/metadata/ie_params.h"

namespace imaging {

// A marker segment holds at most 65533 payload bytes (its length field counts itself):
// longer payloads are refused, not cut.
int32_t TIEMarkerList::AddMarker(uint8_t Type, const void* Data, int32_t Length) {
  if (Length > kMaxMarkerPayload) return -1;
  TMarker m;
  m.Type = Type;
  // Null data or a length of 0 still adds a marker, with an empty payload.
  if (Data && Length > 0) m.Data.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Length);
  FMarkers.push_back(std::move(m));
  return Count() - 1;
}

void TIEMarkerList::SetMarker(int32_t Index, uint8_t Type, const void* Data, int32_t Length) {
  // A bad index throws here, before the length test; a payload that is too long leaves the old
  // marker whole.
  TMarker& m = FMarkers.at(Index);
  if (Length > kMaxMarkerPayload) return;
  m.Type = Type;
  m.Data.clear();
  if (Data && Length > 0) m.Data.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Length);
}

void TIEMarkerList::DeleteMarker(int32_t Index) {
  if (Index >= 0 && Index < Count()) FMarkers.erase(FMarkers.begin() + Index);
}

void TIEMarkerList::DeleteMarkers(uint8_t Type) {
  FMarkers.erase(std::remove_if(FMarkers.begin(), FMarkers.end(), [&](const TMarker& M) { return M.Type == Type; }),
                 FMarkers.end());
}

int32_t TIEMarkerList::IndexOf(uint8_t Type) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (FMarkers[i].Type == Type) return i;
  return -1;
}

// --- IPTC ---------------------------------------------------------------------------

int32_t TIEIPTCInfoList::AddRecord(uint8_t Record, uint8_t DataSet, const void* Data, int32_t Length) {
  std::string bytes;
  if (Data && Length > 0) bytes.assign(static_cast<const char*>(Data), static_cast<size_t>(Length));
  FRecords.push_back({Record, DataSet, std::move(bytes)});
  UserChanged = true;
  return Count() - 1;
}

int32_t TIEIPTCInfoList::AddItem(uint8_t Record, uint8_t DataSet, const std::string& Data) {
  return AddRecord(Record, DataSet, Data.data(), static_cast<int32_t>(Data.size()));
}

void TIEIPTCInfoList::Clear() {
  FRecords.clear();
  UserChanged = true;
}

void TIEIPTCInfoList::Assign(const TIEIPTCInfoList& Source) {
  if (&Source == this) return;
  FRecords = Source.FRecords;
  UserChanged = true;
}

std::vector<uint8_t> TIEIPTCInfoList::SaveToBuffer(bool WithHeader) const {
  std::vector<uint8_t> out;
  if (FRecords.empty()) return out;
  if (WithHeader) {
    static const char kHeader[] = "Photoshop 3.0";  // with its zero byte
    out.assign(kHeader, kHeader + 14);
    // These 12 bytes follow the 14 of the signature, so the four zeros at the end, bytes 22 to 25,
    // are the size filled in below.
    out.insert(out.end(), {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 0});
  } else {
    out = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
  }
  uint64_t total = 0;
  for (const TRecord& r : FRecords) {
    if ((r.Record == 2 && r.DataSet == 0) || r.Data.empty()) continue;
    const uint64_t n = r.Data.size();
    out.insert(out.end(), {0x1C, r.Record, r.DataSet});
    // The top bit of the length field marks the long form, hence the limit: 300 bytes are written
    // with length 01 2C and add 305 to the total, while 40000 take a four-byte length and add
    // 40009.
    if (n < 32768) {
      out.insert(out.end(), {uint8_t(n >> 8), uint8_t(n)});
      total += n + 5;
    } else {
      out.insert(out.end(), {0x80, 0x04, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
      total += n + 9;
    }
    out.insert(out.end(), r.Data.begin(), r.Data.end());
  }
  // The padding byte is not part of total, so the size stays that of the records.
  if (out.size() & 1) out.push_back(0);
  if (WithHeader)
    for (int i = 0; i < 4; ++i) out[22 + i] = uint8_t(total >> (24 - 8 * i));
  return out;
}

// --- XMP ----------------------------------------------------------------------------

namespace {
const char kXMPNamespace[] = "http://ns.adobe.com/xap/1.0/";  // 28 characters and a zero byte
}

const uint8_t* IEXMPFindPacket(const void* Data, int64_t Length) {
  // At least 30 bytes means the 29 of the namespace and one of packet. The 24 compared characters
  // end before the version part, so that part is not checked.
  if (!Data || Length < 30 || std::memcmp(Data, kXMPNamespace, 24) != 0) return nullptr;
  return static_cast<const uint8_t*>(Data) + sizeof kXMPNamespace;
}

bool IEXMPReadAPP1(const void* Data, int64_t Length, TIOParamsVals& Params) {
  const uint8_t* packet = IEXMPFindPacket(Data, Length);
  if (!packet) return false;
  const uint8_t* end = static_cast<const uint8_t*>(Data) + Length;
  Params.XMPPacket.assign(reinterpret_cast<const char*>(packet), reinterpret_cast<const char*>(end));
  return true;
}

std::vector<uint8_t> IEXMPWriteAPP1(const TIOParamsVals& Params) {
  // The sizeof counts the closing zero byte, which IEXMPFindPacket skips as well.
  std::vector<uint8_t> block(kXMPNamespace, kXMPNamespace + sizeof kXMPNamespace);
  block.insert(block.end(), Params.XMPPacket.begin(), Params.XMPPacket.end());
  return block;
}

// --- DICOM --------------------------------------------------------------------------

int32_t TIEDICOMTags::AddTag(uint16_t Group, uint16_t Element, int32_t Length, const void* Data,
                             const std::string& VR) {
  TTag t;
  t.Group = Group;
  t.Element = Element;
  if (VR.size() == 2) t.VR = {VR[0], VR[1]};
  if (Length > 0) {
    t.Length = Length;
    // One zero byte more than Length, so text can be read as a C string; with null Data the whole
    // value stays zero.
    t.Data.assign(static_cast<size_t>(Length) + 1, 0);
    if (Data) std::memcpy(t.Data.data(), Data, static_cast<size_t>(Length));
  }
  FTags.push_back(std::move(t));
  return Count() - 1;
}

}  // namespace imaging
