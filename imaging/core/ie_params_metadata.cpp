/*
 * Edits and copies the metadata lists by value, so an assigned holder shares no bytes with its
 * source. Markers and IPTC records are appended and addressed by index, which stays valid only
 * until an earlier marker is deleted. Clearing also restores the flags kept beside the data.
 */
#include "imaging/core/ie_params_metadata.h"

#include <cstring>

namespace imaging {

// A marker segment holds at most 65533 payload bytes (its length field counts itself):
// longer payloads are refused, not cut.
int32_t TIEMarkerList::AddMarker(uint8_t Type, const void* Data, int32_t Length) {
  if (Length > kMaxMarkerPayload) return -1;
  TMarker m;
  m.Type = Type;
  // Null Data or a Length of 0 or less still adds a marker, with an empty payload.
  if (Data && Length > 0) m.Data.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Length);
  FMarkers.push_back(std::move(m));
  return Count() - 1;
}

void TIEMarkerList::SetMarker(int32_t Index, uint8_t Type, const void* Data, int32_t Length) {
  // A bad index throws std::out_of_range here, whereas DeleteMarker ignores it.
  TMarker& m = FMarkers.at(Index);
  // Returning before the first write leaves the old type and payload whole.
  if (Length > kMaxMarkerPayload) return;
  m.Type = Type;
  m.Data.clear();
  if (Data && Length > 0) m.Data.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Length);
}

void TIEMarkerList::DeleteMarker(int32_t Index) {
  if (Index >= 0 && Index < Count()) FMarkers.erase(FMarkers.begin() + Index);
}

int32_t TIEMarkerList::IndexOf(uint8_t Type) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (FMarkers[i].Type == Type) return i;
  return -1;
}

int32_t TIEIPTCInfoList::AddItem(uint8_t Record, uint8_t DataSet, const std::string& Data) {
  FRecords.push_back({Record, DataSet, Data});
  return Count() - 1;
}

void TIEIPTCInfoList::Clear() {
  FRecords.clear();
  // An emptied list counts as unchanged.
  UserChanged = false;
}

void TIEIPTCInfoList::Assign(const TIEIPTCInfoList& Source) {
  FRecords = Source.FRecords;
  UserChanged = Source.UserChanged;
}

void TIETagsHandler::Clear() {
  Data.clear();
  LittleEndian = true;
}

void TIETagsHandler::Assign(const TIETagsHandler& Source) {
  Data = Source.Data;
  LittleEndian = Source.LittleEndian;
}

}  // namespace imaging
