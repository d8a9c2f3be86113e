// The annotation block reader on arbitrary bytes: it stays inside the block, and what it
// keeps can be written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/metadata/ie_imaging_annot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> exact(Data, Data + Size);
  imaging::TIEImagingAnnot a;
  a.LoadFromBuffer(exact.data(), static_cast<int64_t>(exact.size()));
  const std::vector<uint8_t> saved = a.SaveToBuffer();
  imaging::TIEImagingAnnot b;
  // A block we wrote is whole, and holds each kept mark once.
  if (!b.LoadFromBuffer(saved.data(), static_cast<int64_t>(saved.size()))) std::abort();
  if (b.Count() != a.Count()) std::abort();
  return 0;
}
