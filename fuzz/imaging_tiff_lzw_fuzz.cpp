// Decodes arbitrary bytes as a TIFF LZW strip, then codes the decoded rows again and checks
// that they decode to the same rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/codecs/tiff/tif_lzw.h"

namespace {

std::vector<std::vector<uint8_t>> Decode(const uint8_t* Data, int32_t Length, int32_t RowBytes, int32_t FillOrder,
                                         size_t MaxRows) {
  std::vector<std::vector<uint8_t>> rows;
  void* state = nullptr;
  while (rows.size() < MaxRows) {
    const uint8_t* row = imaging::TIFFLZWDecompress(Data, Length, RowBytes, FillOrder, state);
    if (!row) break;
    rows.emplace_back(row, row + RowBytes);
  }
  imaging::TIFFLZWDecompress(nullptr, 0, 0, 0, state);
  if (state) __builtin_trap();
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const int32_t rowBytes = 1 + ((Data[0] | Data[1] << 8) & 0x3FF);
  const int32_t fillOrder = (Data[1] & 0x80) ? 2 : 1;
  std::vector<uint8_t> strip(Data + 2, Data + Size);  // exact size: a read past it is caught
  const auto rows =
      Decode(strip.empty() ? reinterpret_cast<const uint8_t*>("") : strip.data(), int32_t(strip.size()), rowBytes,
             fillOrder, 4096);
  platform::TMemoryStream s;
  void* state = nullptr;
  for (const auto& r : rows) imaging::TIFFLZWCompress(r.data(), rowBytes, s, state);
  imaging::TIFFLZWCompress(nullptr, 0, s, state);
  if (rows.empty()) return 0;
  std::vector<uint8_t> coded(s.Memory(), s.Memory() + s.Size());
  if (Decode(coded.data(), int32_t(coded.size()), rowBytes, 1, rows.size()) != rows) __builtin_trap();
  return 0;
}
