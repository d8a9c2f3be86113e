// Image file directories of a TIFF structure: the chain walk and the tag accessors that the
// TIFF reader, the probes and the EXIF blocks share. Module `tiffilt`.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/stream.h"

namespace imaging {

// One 12-byte entry, all fields in machine order. In a big-endian file the value field is
// converted as one 32-bit number: a BYTE held there sits in bits 24-31, a SHORT in bits 16-31.
struct TIFFIFDEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  int32_t Count = 0;
  uint32_t Value = 0;
};

// Size in bytes of one value of a TIFF field type; 0 for unknown types.
int32_t TIFFTypeSize(uint16_t Type);

// Hostile chains may loop or run on for ever: a walk visits each directory offset once and
// stops after this many directories.
constexpr int32_t TIFFMaxIFDs = 65536;

// A view of another stream from Base on: position 0 here is Base there. A TIFF structure
// inside a larger stream counts its offsets from its header; readers and writers that count
// from the stream's start work on it through this view. Reads and writes go through to the
// other stream, which must outlive the view.
class TIFFWindowStream : public platform::TStream {
public:
  TIFFWindowStream(platform::TStream& AStream, int64_t ABase) : FStream(AStream), FBase(ABase) {}
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  int64_t Size() override;
  // The size, or a bound of it that reads nothing (IEStreamSizeBound of the stream under it).
  int64_t SizeBound();

private:
  platform::TStream& FStream;
  int64_t FBase;
  int64_t FPosition = 0;
};

// IEStreamSizeBound through a window: the size, or a bound of it that reads nothing.
int64_t TIFFStreamSizeBound(platform::TStream& Stream);

// One loaded directory of the stream. Every file offset is counted from BaseOffset. Reads
// outside the stream give the tag's default (or zero bytes); nothing here raises for them.
class TIFFIFDReader {
public:
  TIFFIFDReader(platform::TStream& AStream, bool ALittleEndian, int64_t ABaseOffset)
      : LittleEndian(ALittleEndian), Stream(&AStream), BaseOffset(ABaseOffset) {}

  // Walks the chain that starts at FirstOffset, loads directory number Index of it and counts
  // the directories (Count). False when that directory does not exist. A directory the stream
  // ends inside is loaded with the entries it holds, and Truncated set.
  bool TIFFLoadIFD(int32_t Index, uint32_t FirstOffset, int32_t& Count);

  int32_t TIFFFindTag(uint16_t Tag) const;
  // The first value from the entry's value field (BYTE and SHORT from their bits, any other
  // type the whole field); Default when absent.
  int32_t TIFFGetInteger(uint16_t Tag, int32_t Default) const;
  // Element I of a SHORT or LONG tag; Default when absent, past the count or of another type.
  int32_t TIFFGetIntegerAt(uint16_t Tag, int32_t I, int32_t Default) const;
  // Every element of a SHORT or LONG tag; empty when absent or when its data lie outside the
  // stream.
  std::vector<int32_t> TIFFGetIntegerArray(uint16_t Tag) const;
  // RATIONAL values (signed numerator and denominator; a denominator of 0 counts as 1).
  double TIFFGetRational(uint16_t Tag, double Default) const;
  double TIFFGetRationalAt(uint16_t Tag, int32_t I, double Default) const;
  // Element I of a numeric tag of any type (integers, rationals, floats) as a double; Default
  // when absent, past the count, outside the stream, not a number or not finite.
  double TIFFGetNumberAt(uint16_t Tag, int32_t I, double Default) const;
  // Count x type-size bytes of the tag, from the value field when they fit there.
  std::vector<uint8_t> TIFFGetRawBytes(uint16_t Tag) const;
  // ASCII text; Cut ends it before its first NUL. A text of any length is read, as far as the
  // data holds it.
  std::string TIFFGetText(uint16_t Tag, bool Cut) const;
  // The 1-4 bytes of the value field in file order (at most 4 whatever the count).
  std::string TIFFGetShortBytes(uint16_t Tag) const;
  // UTF-16 text stored as BYTE (the trailing NUL dropped).
  std::u16string TIFFGetUTF16Text(uint16_t Tag) const;

  // Bytes from BaseOffset + Offset; fewer (the rest zero) when the stream ends first.
  int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) const;
  // Size of the stream counted from BaseOffset.
  int64_t DataSize() const;

  bool LittleEndian;
  platform::TStream* Stream;
  std::vector<TIFFIFDEntry> Entries;
  int64_t BaseOffset;
  // Where the loaded directory lies (0 when none is loaded).
  uint32_t Offset = 0;
  // The stream ended inside the loaded directory's entries: Entries holds those it gave.
  bool Truncated = false;

private:
  // Tag and index of the first entry of each tag, sorted by tag: a directory of thousands of
  // entries is searched without a scan per lookup. Built by TIFFLoadIFD; a scan is used
  // while it does not match the entries.
  std::vector<std::pair<uint16_t, int32_t>> FIndex;
  size_t FIndexed = 0;

  const TIFFIFDEntry* Find(uint16_t Tag) const;
  std::vector<uint8_t> TextBytes(uint32_t Offset, uint32_t Count) const;
  uint16_t U16(const uint8_t* P) const;
  uint32_t U32(const uint8_t* P) const;
};

}  // namespace imaging
