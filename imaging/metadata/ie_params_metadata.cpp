#include "imaging/metadata/ie_params_metadata.h"

#include <cstring>

#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

// A marker segment holds at most 65533 payload bytes (its length field counts itself):
// longer payloads are refused, not cut.
int32_t TIEMarkerList::AddMarker(uint8_t Type, const void* Data, int32_t Length) {
  if (Length > kMaxMarkerPayload) return -1;
  TMarker m;
  m.Type = Type;
  if (Data && Length > 0) m.Data.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Length);
  FMarkers.push_back(std::move(m));
  return Count() - 1;
}

void TIEMarkerList::SetMarker(int32_t Index, uint8_t Type, const void* Data, int32_t Length) {
  TMarker& m = FMarkers.at(Index);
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
    out.insert(out.end(), {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 0});
  } else {
    out = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
  }
  uint64_t total = 0;
  for (const TRecord& r : FRecords) {
    if ((r.Record == 2 && r.DataSet == 0) || r.Data.empty()) continue;
    const uint64_t n = r.Data.size();
    out.insert(out.end(), {0x1C, r.Record, r.DataSet});
    if (n < 32768) {
      out.insert(out.end(), {uint8_t(n >> 8), uint8_t(n)});
      total += n + 5;
    } else {
      out.insert(out.end(), {0x80, 0x04, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
      total += n + 9;
    }
    out.insert(out.end(), r.Data.begin(), r.Data.end());
  }
  if (out.size() & 1) out.push_back(0);
  if (WithHeader)
    for (int i = 0; i < 4; ++i) out[22 + i] = uint8_t(total >> (24 - 8 * i));
  return out;
}

// --- ICC profiles -------------------------------------------------------------------

bool IELoadColorManagement() { return false; }

void TIEICC::Clear() {
  CloseProfile();
  FRaw.clear();
  FApplied = false;
  CprtText.clear();
  DescText.clear();
}

void TIEICC::LoadFromBuffer(const void* Data, int64_t Size) {
  Clear();
  if (Data && Size > 0) FRaw.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
  OpenProfile();
}

void TIEICC::Assign(const TIEICC& Source) {
  if (&Source == this) return;
  const std::vector<uint8_t> raw = Source.FRaw;
  LoadFromBuffer(raw.data(), static_cast<int64_t>(raw.size()));
}

void TIEICC::SaveToStream(platform::TStream& Stream, bool RawOnly) const {
  if (!RawOnly) {
    const uint32_t n = static_cast<uint32_t>(FRaw.size());
    const uint8_t len[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    Stream.WriteBuffer(len, 4);
  }
  if (!FRaw.empty()) Stream.WriteBuffer(FRaw.data(), static_cast<int64_t>(FRaw.size()));
}

void TIEICC::OpenProfile() {
  if (IELoadColorManagement()) FProfileOpen = !FRaw.empty();
  ReadTags();
}

void TIEICC::LoadSRGB() { Clear(); }

void TIEICC::CloseProfile() {
  FreeTransform();
  FProfileOpen = false;
}

void TIEICC::FreeTransform() {
  if (!FHasTransform) return;
  FHasTransform = false;
  FApplied = true;
}

bool TIEICC::Transform(TIEICC& Destination, int32_t, int32_t, void*, void*, int32_t, int32_t, int32_t) {
  if (!FProfileOpen || !Destination.FProfileOpen) return false;
  return FHasTransform;
}

namespace {
int32_t CodeOf(TIEPixelFormat F) {
  switch (F) {
    case ie8g: return 5;
    case ie24RGB: return 1;
    case ieCMYK: return 2;
    case ieRGB48: return 6;
    case ieCIELab: return 4;
    default: return -1;
  }
}
}  // namespace

// Rows are converted into a new image that replaces the pixels only when every row went
// through; without a transform the bitmap is left as it was.
bool TIEICC::ConvertBitmap(TIEBitmap& Bitmap, TIEPixelFormat Target, TIEICC& Destination) {
  const int32_t in = CodeOf(Bitmap.PixelFormat()), out = CodeOf(Target);
  if (in < 0 || out < 0) return false;
  TIEBitmap converted;
  if (!converted.Allocate(Bitmap.Width(), Bitmap.Height(), Target)) return false;
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    if (!Transform(Destination, in, Bitmap.Width(), converted.ScanLine(y), Bitmap.ScanLine(y), 0, 0, out))
      return false;
  FreeTransform();
  Bitmap.Assign(&converted);
  return true;
}

namespace {
// A zero-terminated text of fewer than 1000 characters inside the profile, else empty.
std::string TextAt(const std::vector<uint8_t>& Raw, uint64_t At) {
  if (At >= Raw.size()) return {};
  const char* p = reinterpret_cast<const char*>(Raw.data() + At);
  const size_t n = strnlen(p, Raw.size() - At);
  if (n >= 1000 || At + n >= Raw.size()) return {};
  return std::string(p, n);
}
}  // namespace

void TIEICC::ReadTags() {
  CprtText.clear();
  DescText.clear();
  if (FRaw.size() <= 132) return;
  const int32_t count = static_cast<int32_t>(platform::GetBE32(FRaw.data() + 128));
  if (count < 0 || count > 1000) return;
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t at = 132 + uint64_t(i) * 12;
    if (at + 12 > FRaw.size()) return;
    const uint8_t* e = FRaw.data() + at;
    const int32_t off = static_cast<int32_t>(platform::GetBE32(e + 4)), size = static_cast<int32_t>(platform::GetBE32(e + 8));
    if (off < 0 || size < 0 || uint64_t(off) > FRaw.size() || uint64_t(size) > FRaw.size()) return;
    if (size < 1000 && std::memcmp(e, "cprt", 4) == 0) CprtText = TextAt(FRaw, uint64_t(off) + 8);
    if (size < 1000 && std::memcmp(e, "desc", 4) == 0) DescText = TextAt(FRaw, uint64_t(off) + 12);
  }
}

// --- XMP ----------------------------------------------------------------------------

namespace {
const char kXMPNamespace[] = "http://ns.adobe.com/xap/1.0/";  // 28 characters and a zero byte
}

const uint8_t* IEXMPFindPacket(const void* Data, int64_t Length) {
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
    t.Data.assign(static_cast<size_t>(Length) + 1, 0);
    if (Data) std::memcpy(t.Data.data(), Data, static_cast<size_t>(Length));
  }
  FTags.push_back(std::move(t));
  return Count() - 1;
}

}  // namespace imaging
