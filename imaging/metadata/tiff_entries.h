// Building the directory of one page being written: entries are collected in memory while
// their out-of-line data goes to the stream at once, each block at an even position; the
// directory itself is written last, sorted by tag. Module `tiffilt`.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/metadata/tiff_ifd.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Classic TIFF holds every offset and count in 32 bits: a file may not reach past this.
constexpr int64_t TIFFClassicLimit = int64_t(0xFFFFFFFF);

// Little-endian entry builder over the output stream. Every write goes through
// IEStreamWriteChecked: a short write, or data that would end past TIFFClassicLimit, sets the
// abort flag, after which nothing more is written.
class TIFFEntryList {
public:
  TIFFEntryList(platform::TStream& AStream, std::atomic<bool>& AAborting) : Stream(AStream), Aborting(AAborting) {}

  // Writes one zero byte when the position is odd.
  void TIFFAlignWord();
  // The current position as a file offset; sets the abort flag when it does not fit.
  uint32_t Offset32();
  // Writes the bytes, setting the abort flag when they would pass the classic limit.
  void Write(const void* Buffer, int64_t Count);
  bool Aborted() const { return Aborting.load(); }

  void AddLong(uint16_t Tag, uint32_t Value);
  void AddLongArray(uint16_t Tag, const std::vector<uint32_t>& Values);
  void AddShort(uint16_t Tag, uint16_t Value);
  void AddShortArray(uint16_t Tag, const std::vector<uint16_t>& Values);
  void AddByte(uint16_t Tag, uint8_t Value);
  // ASCII with its NUL; 1-4 characters held in the value field without one; empty: nothing.
  void AddAscii(uint16_t Tag, const std::string& Text);
  void AddRational(uint16_t Tag, double Value);
  void AddRationalArray(uint16_t Tag, const std::vector<double>& Values);
  // Any type: Count values whose bytes (little-endian) are Data; out of line when over 4.
  void AddData(uint16_t Tag, uint16_t Type, uint32_t Count, const std::vector<uint8_t>& Data);
  // An entry whose value field the caller has made (an offset or inline bytes).
  void AddRaw(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value);
  bool Has(uint16_t Tag) const;

  // Writes the directory at the next even position: the count, the entries sorted by tag
  // (TIFFSortEntries), then Next. Returns its offset (0 when aborted).
  uint32_t WriteIFD(uint32_t Next);

  std::vector<TIFFIFDEntry> Entries;

private:
  platform::TStream& Stream;
  std::atomic<bool>& Aborting;
};

// Sorts the entries by tag, ascending unsigned.
void TIFFSortEntries(std::vector<TIFFIFDEntry>& Entries);

}  // namespace imaging
