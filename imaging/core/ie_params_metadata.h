// Metadata holders owned by a TIOParamsVals: JPEG markers, IPTC records, tag handlers,
// ICC profiles, DICOM tags and imaging annotations. They hold what the codecs read and
// copy with the record; the codecs that parse and write their contents fill them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/ie_imaging_annot.h"

namespace imaging {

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
  // -1 (nothing added) when Length exceeds kMaxMarkerPayload.
  int32_t AddMarker(uint8_t Type, const void* Data, int32_t Length);
  void SetMarker(int32_t Index, uint8_t Type, const void* Data, int32_t Length);
  void DeleteMarker(int32_t Index);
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
  int32_t AddItem(uint8_t Record, uint8_t DataSet, const std::string& Data);
  void Clear();
  void Assign(const TIEIPTCInfoList& Source);
  // Replaces the records by those of an APP13 resource block or a bare record run
  // (jpeg_markers.cpp); True when at least one record was read.
  bool LoadFromBuffer(const void* Buffer, int64_t Length);
  // Set when the records were changed after a load; the JPEG saver then rewrites them.
  bool UserChanged = false;

private:
  std::vector<TRecord> FRecords;
};

// A block of tags (maker note, TIFF tag copy): the raw bytes and their byte order.
class TIETagsHandler {
public:
  void Clear();
  void Assign(const TIETagsHandler& Source);
  bool IsEmpty() const { return Data.empty(); }
  std::vector<uint8_t> Data;
  bool LittleEndian = true;
};

// An ICC profile kept as its raw bytes.
class TIEICC {
public:
  void Clear() { Raw.clear(); }
  void Assign(const TIEICC& Source) { Raw = Source.Raw; }
  bool IsValid() const { return !Raw.empty(); }
  std::vector<uint8_t> Raw;
};

// DICOM data elements (group, element, value representation, bytes).
class TIEDICOMTags {
public:
  struct TTag {
    uint16_t Group = 0;
    uint16_t Element = 0;
    std::string VR;
    std::vector<uint8_t> Data;
  };
  int32_t Count() const { return static_cast<int32_t>(FTags.size()); }
  const TTag& Items(int32_t Index) const { return FTags.at(Index); }
  void Add(const TTag& Tag) { FTags.push_back(Tag); }
  void Clear() { FTags.clear(); }
  void Assign(const TIEDICOMTags& Source) { FTags = Source.FTags; }

private:
  std::vector<TTag> FTags;
};

}  // namespace imaging
