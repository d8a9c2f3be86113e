/*
 * Builds a little-endian TIFF directory over an output stream. The typed adders turn their values
 * into a value field or a run of bytes and end in AddRaw, which collects the entry in memory. Data
 * over 4 bytes go to the stream before their entry is made, since the entry carries their offset.
 * WriteIFD sorts and writes what has been collected, so it comes after the adders. The abort flag
 * belongs to the caller and turns later writes into no-ops.
 */
#include "imaging/metadata/tiff_entries.h"

#include <algorithm>

#include "imaging/core/ie_routines.h"
#include "imaging/core/streams/ie_streams.h"

namespace imaging {

namespace {

void PutLE(std::vector<uint8_t>& Out, uint32_t V, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.push_back(uint8_t(V >> (8 * i)));
}

// Byte 0 goes to bits 0-7, so WriteIFD, which writes the value low byte first, restores the order:
// 41 42 becomes 0x4241 and is written as 41 42 00 00.
uint32_t InlineValue(const std::vector<uint8_t>& Data) {
  uint32_t v = 0;
  for (size_t i = 0; i < Data.size() && i < 4; ++i) v |= uint32_t(Data[i]) << (8 * i);
  return v;
}

}  // namespace

void TIFFSortEntries(std::vector<TIFFIFDEntry>& Entries) {
  std::stable_sort(Entries.begin(), Entries.end(),
                   [](const TIFFIFDEntry& A, const TIFFIFDEntry& B) { return A.Tag < B.Tag; });
}

void TIFFEntryList::Write(const void* Buffer, int64_t Count) {
  if (Aborted() || Count <= 0) return;
  // The sum is one past the last byte written, hence the + 1: 16 bytes at 0xFFFFFFF0 still fit, 17
  // do not.
  if (Stream.Position() + Count > TIFFClassicLimit + 1) {
    Aborting = true;
    return;
  }
  IEStreamWriteChecked(Stream, Aborting, Buffer, Count);
}

void TIFFEntryList::TIFFAlignWord() {
  if (Stream.Position() & 1) {
    const uint8_t zero = 0;
    Write(&zero, 1);
  }
}

uint32_t TIFFEntryList::Offset32() {
  const int64_t p = Stream.Position();
  if (p < 0 || p > TIFFClassicLimit) {
    Aborting = true;
    return 0;
  }
  return uint32_t(p);
}

void TIFFEntryList::AddRaw(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
  // A count above 2^31 - 1 turns negative in the signed field; WriteIFD casts it back to the same
  // 32 bits.
  Entries.push_back(TIFFIFDEntry{Tag, Type, int32_t(Count), Value});
}

bool TIFFEntryList::Has(uint16_t Tag) const {
  return std::any_of(Entries.begin(), Entries.end(), [Tag](const TIFFIFDEntry& E) { return E.Tag == Tag; });
}

void TIFFEntryList::AddData(uint16_t Tag, uint16_t Type, uint32_t Count, const std::vector<uint8_t>& Data) {
  if (Data.size() <= 4) return AddRaw(Tag, Type, Count, InlineValue(Data));
  // The padding must precede Offset32: at position 101 a zero byte is written and the entry gets
  // offset 102.
  TIFFAlignWord();
  const uint32_t at = Offset32();
  Write(Data.data(), int64_t(Data.size()));
  // After a failed write no entry is added, so none points at data that did not arrive.
  if (!Aborted()) AddRaw(Tag, Type, Count, at);
}

void TIFFEntryList::AddLong(uint16_t Tag, uint32_t Value) { AddRaw(Tag, 4, 1, Value); }

void TIFFEntryList::AddLongArray(uint16_t Tag, const std::vector<uint32_t>& Values) {
  std::vector<uint8_t> b;
  for (uint32_t v : Values) PutLE(b, v, 4);
  AddData(Tag, 4, uint32_t(Values.size()), b);
}

void TIFFEntryList::AddShort(uint16_t Tag, uint16_t Value) { AddRaw(Tag, 3, 1, Value); }

void TIFFEntryList::AddShortArray(uint16_t Tag, const std::vector<uint16_t>& Values) {
  std::vector<uint8_t> b;
  for (uint16_t v : Values) PutLE(b, v, 2);
  AddData(Tag, 3, uint32_t(Values.size()), b);
}

void TIFFEntryList::AddByte(uint16_t Tag, uint8_t Value) { AddRaw(Tag, 1, 1, Value); }

void TIFFEntryList::AddAscii(uint16_t Tag, const std::string& Text) {
  if (Text.empty()) return;
  std::vector<uint8_t> b(Text.begin(), Text.end());
  if (b.size() <= 4) return AddRaw(Tag, 2, uint32_t(b.size()), InlineValue(b));
  b.push_back(0);
  AddData(Tag, 2, uint32_t(b.size()), b);
}

void TIFFEntryList::AddRational(uint16_t Tag, double Value) { AddRationalArray(Tag, {Value}); }

void TIFFEntryList::AddRationalArray(uint16_t Tag, const std::vector<double>& Values) {
  std::vector<uint8_t> b;
  for (double v : Values) {
    int32_t n = 0, d = 1;
    // A number takes 8 bytes, so even a single rational is stored out of line.
    IEFloatToRational(n, d, 5e-9, v);
    PutLE(b, uint32_t(n), 4);
    PutLE(b, uint32_t(d), 4);
  }
  AddData(Tag, 5, uint32_t(Values.size()), b);
}

uint32_t TIFFEntryList::WriteIFD(uint32_t Next) {
  TIFFSortEntries(Entries);
  TIFFAlignWord();
  const uint32_t at = Offset32();
  std::vector<uint8_t> b;
  // Two bytes of count, 12 per entry and 4 for Next: three entries make 42 bytes.
  b.reserve(Entries.size() * 12 + 6);
  PutLE(b, uint32_t(Entries.size()), 2);
  for (const auto& e : Entries) {
    PutLE(b, e.Tag, 2);
    PutLE(b, e.Type, 2);
    PutLE(b, uint32_t(e.Count), 4);
    PutLE(b, e.Value, 4);
  }
  PutLE(b, Next, 4);
  Write(b.data(), int64_t(b.size()));
  return Aborted() ? 0 : at;
}

}  // namespace imaging
