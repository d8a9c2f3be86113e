#include "raw_test_util.h"

#include <cstring>

#include "common/test_paths.h"
#include "platform/rtl/binary_io.h"

namespace rawtest {

std::vector<uint8_t> ReadRAWFixture(const std::string& Name) {
  platform::TMemoryStream file;
  file.LoadFromFile(testing_support::FixturePath("imaging/raw/" + Name));
  const uint8_t* p = file.Memory();
  const int64_t size = file.Size();
  if (size < 12 || std::memcmp(p, "SPRS", 4) != 0) return {};
  std::vector<uint8_t> out(platform::GetLE32(p + 4));
  const uint32_t chunks = platform::GetLE32(p + 8);
  int64_t at = 12;
  for (uint32_t i = 0; i < chunks && at + 8 <= size; ++i) {
    const uint32_t off = platform::GetLE32(p + at);
    uint32_t len = platform::GetLE32(p + at + 4), repeat = 1;
    at += 8;
    if (len & 0x80000000u) {
      if (at + 4 > size) return {};
      len &= 0x7FFFFFFFu;
      repeat = platform::GetLE32(p + at);
      at += 4;
    }
    if (at + len > size || uint64_t(off) + uint64_t(len) * repeat > out.size()) return {};
    for (uint32_t k = 0; k < repeat; ++k) std::memcpy(out.data() + off + uint64_t(k) * len, p + at, len);
    at += len;
  }
  return out;
}

TRAWRun::TRAWRun(std::vector<uint8_t> Data) : Bytes(std::move(Data)) {
  Stream = std::make_unique<platform::TPointerStream>(Bytes.data(), int64_t(Bytes.size()));
  S = std::make_unique<imaging::TIERAWState>();
  S->Progress.Aborting = &Aborting;
  imaging::InitRAWState(*S, *Stream);
}

bool TRAWRun::Load(imaging::TRAWLoadProc Loader) {
  S->Shrink = 0;
  S->IHeight = S->Height;
  S->IWidth = S->Width;
  if (!imaging::RAWAllocImage(*S)) return false;
  imaging::RAWSeek(*S, S->DataOffset);
  (Loader ? Loader : S->LoadRaw)(*S);
  return true;
}

uint16_t TRAWRun::At(int32_t Row, int32_t Col) const {
  return S->Image[int64_t(Row) * S->IWidth + Col][imaging::RAWFC(*S, Row, Col)];
}

uint16_t TRAWRun::Channel(int32_t Row, int32_t Col, int32_t C) const {
  return S->Image[int64_t(Row) * S->IWidth + Col][C];
}

}  // namespace rawtest
