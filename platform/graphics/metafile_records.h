// Record readers of the two metafile formats: each walks its records, checks every field
// against the record's size and hands what it means to the player. Unknown records and
// records too short for their fields are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/metafile_player.h"

namespace platform::metafile {

// An enhanced metafile from its header record on.
void PlayEnhancedRecords(TPlayer& P, const uint8_t* Data, size_t Size);
// A Windows metafile from its 18-byte header on (after any placeable header).
void PlayWindowsRecords(TPlayer& P, const uint8_t* Data, size_t Size);

// Little-endian fields of a record; reads past its end give 0 (callers check sizes first).
struct TRecord {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  uint8_t U8(size_t At) const { return At < Size ? Data[At] : 0; }
  uint16_t U16(size_t At) const { return At + 2 <= Size ? uint16_t(Data[At] | Data[At + 1] << 8) : 0; }
  int16_t I16(size_t At) const { return int16_t(U16(At)); }
  uint32_t U32(size_t At) const {
    return At + 4 <= Size ? uint32_t(Data[At]) | uint32_t(Data[At + 1]) << 8 | uint32_t(Data[At + 2]) << 16 |
                                uint32_t(Data[At + 3]) << 24
                          : 0;
  }
  int32_t I32(size_t At) const { return int32_t(U32(At)); }
  float F32(size_t At) const;
  bool Has(size_t At, size_t Bytes) const { return At <= Size && Bytes <= Size - At; }
};

// A packed DIB whose header and colour table lie at Info (InfoSize bytes) and whose rows
// lie at Bits (BitsSize bytes): the checked header (CheckPackedDib), or false.
bool CheckRecordDib(const uint8_t* Info, size_t InfoSize, size_t BitsSize, std::vector<uint8_t>& Safe);
// Bytes of a DIB header with its masks and colour table (for DIBs packed in one block).
size_t DibInfoSize(const uint8_t* Info, size_t Size);
// The average colour of a DIB (pattern brushes are drawn solid in it).
TColor DibAverageColor(const std::vector<uint8_t>& Info, const uint8_t* Bits);
// A region from device rectangles, merged the way rectangle data are.
std::unique_ptr<TRegion> RegionFromRects(const std::vector<TRect>& Rects);

}  // namespace platform::metafile
