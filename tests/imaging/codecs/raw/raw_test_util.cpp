/*
 * Keeps one raw decode in memory, from fixture bytes to sample lookups. The constructor ties the
 * stream, decoder state and abort flag together. Load takes the size, DataOffset and default
 * loader from that state, so they must be set before it runs, and At and Channel read the Image it
 * fills.
 */
#include "raw_test_util.h"

#include <utility>

#include "common/sparse_fixture.h"
#include "common/test_paths.h"

namespace rawtest {

std::vector<uint8_t> ReadRAWFixture(const std::string& Name) {
  platform::TMemoryStream file;
  file.LoadFromFile(testing_support::FixturePath("imaging/raw/" + Name));
  std::vector<uint8_t> bytes(file.Memory(), file.Memory() + file.Size());
  // A file that is not in the sparse form gives an empty vector.
  return testing_support::IsSparse(bytes) ? testing_support::Unpacked(std::move(bytes)) : std::vector<uint8_t>();
}

TRAWRun::TRAWRun(std::vector<uint8_t> Data) : Bytes(std::move(Data)) {
  // Uses the member Bytes, since Data has already been moved from.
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
