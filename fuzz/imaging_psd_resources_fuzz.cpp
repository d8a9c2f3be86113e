// The image resources of a layered document (resolution, IPTC records, JPEG thumbnail, ICC
// profile, transparent index, XMP packet): the input is the resources section of a 2 x 1 RGB
// document, read with and without taking the thumbnail as the picture. A document read is
// written again and reads back the same profile, records and packet.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/codecs/psd_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/stream.h"

namespace {

void PutBE(std::vector<uint8_t>& V, uint32_t X, int Bytes) {
  for (int i = Bytes - 1; i >= 0; --i) V.push_back(uint8_t(X >> (8 * i)));
}

std::vector<uint8_t> Document(const uint8_t* Resources, size_t Size) {
  std::vector<uint8_t> d = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  PutBE(d, 3, 2);  // channels
  PutBE(d, 1, 4);  // height
  PutBE(d, 2, 4);  // width
  PutBE(d, 8, 2);  // depth
  PutBE(d, 3, 2);  // RGB
  PutBE(d, 0, 4);  // colour mode data
  PutBE(d, uint32_t(Size), 4);
  d.insert(d.end(), Resources, Resources + Size);
  PutBE(d, 0, 4);  // layers
  PutBE(d, 0, 2);  // raw channels
  for (uint8_t v : {10, 20, 30, 40, 50, 60}) d.push_back(v);
  return d;
}

// The IPTC records a save writes: those with data, the record version aside.
std::vector<std::tuple<uint8_t, uint8_t, std::string>> IPTCRecords(const imaging::TIOParamsVals& P) {
  std::vector<std::tuple<uint8_t, uint8_t, std::string>> v;
  for (int32_t i = 0; P.IPTCInfo && i < P.IPTCInfo->Count(); ++i) {
    const auto& r = P.IPTCInfo->Items(i);
    if (!r.Data.empty() && !(r.Record == 2 && r.DataSet == 0)) v.emplace_back(r.Record, r.DataSet, r.Data);
  }
  return v;
}

bool Read(platform::TStream& S, imaging::TIEBitmap& B, imaging::TIOParamsVals& P) {
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  imaging::ReadPSDStream(S, B, P, false, rec);
  return !aborting;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 0xFFFFFF) return 0;
  const std::vector<uint8_t> doc = Document(Data, Size);
  for (bool thumbnail : {false, true}) {
    platform::TPointerStream s(doc.data(), int64_t(doc.size()));
    imaging::TIEBitmap image;
    image.FileThreshold = INT64_MAX;
    imaging::TIOParamsVals params(nullptr);
    params.GetThumbnail = thumbnail;
    if (!Read(s, image, params) || thumbnail) continue;
    if (image.Width() != 2 || image.Height() != 1) std::abort();

    platform::TMemoryStream again;
    std::atomic<bool> aborting{false};
    imaging::TIEProgressRec rec;
    rec.Aborting = &aborting;
    imaging::WritePSDStream(again, image, params, rec);
    if (aborting) std::abort();
    again.SetPosition(0);
    imaging::TIEBitmap back;
    imaging::TIOParamsVals backParams(nullptr);
    if (!Read(again, back, backParams)) std::abort();
    const bool icc = params.HasInputICCProfile() && params.GetInputICCProfile()->IsValid();
    if (icc && backParams.GetInputICCProfile()->RawData() != params.GetInputICCProfile()->RawData()) std::abort();
    // Every record with data comes back, long ones included; the record version is
    // written first in place of one read.
    if (IPTCRecords(params) != IPTCRecords(backParams)) std::abort();
    if (backParams.XMPPacket != params.XMPPacket) std::abort();
  }
  return 0;
}
