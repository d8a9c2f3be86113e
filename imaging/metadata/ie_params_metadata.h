// Metadata holders owned by a TIOParamsVals: JPEG markers, IPTC records, tag handlers,
// ICC profiles, DICOM tags and imaging annotations. They hold what the codecs read and
// copy with the record; the codecs that parse and write their contents fill them in.
#pragma once

#include <cstdint>
#include <array>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_icc.h"
#include "imaging/metadata/ie_imaging_annot.h"
#include "imaging/metadata/tiff_tags.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIOParamsVals;

// APPn and COM markers of a JPEG file, in file order.
class TIEMarkerList {
public:
  struct TMarker {
    uint8_t Type = 0;  // the byte after 0xFF, e.g. 0xE1 for APP1
    std::vector<uint8_t> Data;
  };

  static constexpr int32_t kMaxMarkerPayload = 65533;

  int32_t Count() const { return static_cast<int32_t>(FMarkers.size()); }
  uint8_t MarkerType(int32_t Index) const { return FMarkers.at(Index).Type; }
  std::vector<uint8_t>& MarkerData(int32_t Index) { return FMarkers.at(Index).Data; }
  const std::vector<uint8_t>& MarkerData(int32_t Index) const { return FMarkers.at(Index).Data; }
  int32_t MarkerLength(int32_t Index) const { return static_cast<int32_t>(FMarkers.at(Index).Data.size()); }
  // -1 (nothing added) when Length exceeds kMaxMarkerPayload.
  int32_t AddMarker(uint8_t Type, const void* Data, int32_t Length);
  void SetMarker(int32_t Index, uint8_t Type, const void* Data, int32_t Length);
  void DeleteMarker(int32_t Index);
  // Every marker of that type, in one pass.
  void DeleteMarkers(uint8_t Type);
  // First marker of that type, or -1.
  int32_t IndexOf(uint8_t Type) const;
  void Clear() { FMarkers.clear(); }
  void Assign(const TIEMarkerList& Source) { FMarkers = Source.FMarkers; }
  // The writing order (jpeg_markers.cpp): by code, ICC chunks by sequence number, the
  // EXIF block first among the APP1 markers.
  void SortMarkers();

private:
  std::vector<TMarker> FMarkers;
};

// IPTC records (record number, dataset number, bytes).
class TIEIPTCInfoList {
public:
  struct TRecord {
    uint8_t Record = 0;
    uint8_t DataSet = 0;
    std::string Data;
  };

  int32_t Count() const { return static_cast<int32_t>(FRecords.size()); }
  const TRecord& Items(int32_t Index) const { return FRecords.at(Index); }
  int32_t RecordNumber(int32_t Index) const { return Items(Index).Record; }
  int32_t DataSet(int32_t Index) const { return Items(Index).DataSet; }
  int32_t AddRecord(uint8_t Record, uint8_t DataSet, const void* Data, int32_t Length);
  int32_t AddItem(uint8_t Record, uint8_t DataSet, const std::string& Data);
  void Clear();
  void Assign(const TIEIPTCInfoList& Source);
  // Replaces the records by those of an APP13 resource block or a bare record run
  // (jpeg_markers.cpp); True when at least one record was read.
  bool LoadFromBuffer(const void* Buffer, int64_t Length);
  // The resource block with its "Photoshop 3.0" header, or the records after a record-version
  // record without it; empty for an empty list.
  std::vector<uint8_t> SaveToBuffer(bool WithHeader) const;
  // True after a change through the operations above, False after a load; the JPEG saver
  // rebuilds its APP13 marker when set.
  bool UserChanged = false;

private:
  std::vector<TRecord> FRecords;
};

// XMP packets in JPEG APP1 segments.
// The packet after the namespace identifier, or nil.
const uint8_t* IEXMPFindPacket(const void* Data, int64_t Length);
bool IEXMPReadAPP1(const void* Data, int64_t Length, TIOParamsVals& Params);
// The identifier (28 characters and a zero byte) followed by XMPPacket.
std::vector<uint8_t> IEXMPWriteAPP1(const TIOParamsVals& Params);

// DICOM data elements in the order added. Each value is kept with one extra zero byte.
class TIEDICOMTags {
public:
  struct TTag {
    uint16_t Group = 0;
    uint16_t Element = 0;
    std::array<char, 2> VR{};  // zero bytes when not given
    std::vector<uint8_t> Data;  // Length + 1 bytes, the last 0; empty when there is no value
    int32_t Length = 0;
  };
  int32_t Count() const { return static_cast<int32_t>(FTags.size()); }
  const TTag& Items(int32_t Index) const { return FTags.at(Index); }
  // A negative length stores no value. Data holds Length bytes (or nil).
  int32_t AddTag(uint16_t Group, uint16_t Element, int32_t Length, const void* Data, const std::string& VR);
  void Clear() { FTags.clear(); }
  void Assign(const TIEDICOMTags& Source) { FTags = Source.FTags; }

private:
  std::vector<TTag> FTags;
};

}  // namespace imaging
