// Decodes arbitrary bytes as fax rows (modified Huffman, Group 3 one- and two-dimensional,
// Group 4), then codes the decoded rows again with the matching encoder and checks that they
// decode to the same rows.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/codecs/tiff/tif_ccitt.h"

namespace {

using TRows = std::vector<std::vector<uint8_t>>;

// Mode 0 modified Huffman, 1 one-dimensional, 2 two-dimensional with EOLs, 3 Group 4.
TRows Decode(const uint8_t* Data, int32_t Length, int32_t Width, int32_t FillOrder, int32_t Mode, int32_t MaxRows) {
  TRows rows;
  const size_t bytes = size_t(Width + 7) / 8;
  // Decoded rows hold 1 for white, so the first two-dimensional row is coded against an all-white
  // line.
  std::vector<uint8_t> ref(bytes, 0xFF);
  int64_t pos = 0;
  std::atomic<bool> aborting{false};
  // Modes 1 to 3 have no end-of-data test here: they stop when the decoder sets the abort flag or
  // at MaxRows.
  while (int32_t(rows.size()) < MaxRows && !aborting) {
    std::vector<uint8_t> row(bytes);
    if (Mode == 0) {
      if (pos >= Length) break;
      // Mode 0 gets the remaining bytes and returns how many it used; the other modes get the
      // whole buffer and return the new position.
      pos += imaging::CCITTDecodeMHRow(row.data(), Data + pos, Length - int32_t(pos), Width, FillOrder, &aborting);
    } else if (Mode == 1) {
      pos = imaging::CCITTDecodeRow1D(row.data(), Data, Length, Width, pos, FillOrder, &aborting);
    } else {
      pos = imaging::CCITTDecodeRow2D(row.data(), Data, Length, Width, ref.data(), pos, FillOrder, Mode == 2,
                                      &aborting);
    }
    // A row that raised the abort flag is dropped, so just complete rows are coded again.
    if (!aborting) rows.push_back(row);
  }
  return rows;
}

std::vector<uint8_t> Encode(const TRows& Rows, int32_t Width, int32_t FillOrder, int32_t Mode) {
  platform::TMemoryStream s;
  std::atomic<bool> aborting{false};
  // Coder state carried from row to row; the closing call after the loop must get the same
  // variables.
  uint8_t* ref = nullptr;
  int32_t bits = 0;
  uint8_t pending = 0;
  for (const auto& r : Rows) {
    // Encoder rows are padded to four bytes: width 33 takes 8 bytes here but 5 in the decoded row.
    std::vector<uint8_t> row(size_t(Width + 31) / 32 * 4, 0);
    for (size_t i = 0; i < r.size(); ++i) row[i] = uint8_t(~r[i]);  // encoders read 1 as black
    if (Mode == 0)
      imaging::IECCITTMHEncodeRow(row.data(), Width, s, FillOrder, &aborting);
    else if (Mode == 1)
      imaging::IECCITTG3Encode1DRow(row.data(), Width, s, FillOrder, &aborting, bits, pending);
    else if (Mode == 2)
      imaging::IECCITTG3EncodeRow(row.data(), Width, s, FillOrder, &aborting, ref, bits, pending);
    else
      imaging::IECCITTG4EncodeRow(row.data(), Width, s, FillOrder, &aborting, ref, bits, pending);
  }
  // A null row, passed once after the last one, ends the coding. Mode 0 carries no state between
  // rows and needs no such call.
  if (Mode == 1) imaging::IECCITTG3Encode1DRow(nullptr, Width, s, FillOrder, &aborting, bits, pending);
  if (Mode == 2) imaging::IECCITTG3EncodeRow(nullptr, Width, s, FillOrder, &aborting, ref, bits, pending);
  if (Mode == 3) imaging::IECCITTG4EncodeRow(nullptr, Width, s, FillOrder, &aborting, ref, bits, pending);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// Bits past the width carry no pixels.
void ClearPadding(TRows& Rows, int32_t Width) {
  // Width 10 keeps the top two bits of the last byte (mask 0xC0). A multiple of 8 must be skipped,
  // as its mask would be 0 and wipe eight pixels.
  for (auto& r : Rows)
    if (Width % 8) r.back() &= uint8_t(0xFF << (8 - Width % 8));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::TifCCITTStaticInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 3) return 0;
  // Little-endian, low 13 bits, giving 1 to 8192: bytes BF 06 make 1727, so width 1728.
  const int32_t width = 1 + ((Data[0] | Data[1] << 8) & 0x1FFF);
  const int32_t fillOrder = (Data[2] & 1) ? 2 : 1;
  // Third byte 5, for example, means fill order 2 and mode 2.
  const int32_t mode = (Data[2] >> 1) & 3;
  // An exact copy, so that a read past the end is caught.
  std::vector<uint8_t> coded(Data + 3, Data + Size);
  const int32_t length = int32_t(coded.size());
  TRows rows = Decode(coded.empty() ? nullptr : coded.data(), length, width, fillOrder, mode, 256);
  // Both sides are masked, so stray padding bits can't count as a mismatch.
  ClearPadding(rows, width);
  const std::vector<uint8_t> again = Encode(rows, width, fillOrder, mode);
  // Capped at the first pass's row count; too few rows still fail the comparison, and zero rows
  // compare equal.
  TRows back = Decode(again.data(), int32_t(again.size()), width, fillOrder, mode, int32_t(rows.size()));
  ClearPadding(back, width);
  if (back != rows) __builtin_trap();
  return 0;
}
