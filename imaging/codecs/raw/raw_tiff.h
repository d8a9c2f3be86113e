// Entries of TIFF-structured directories as the RAW parsers read them.
#pragma once

#include <cstdint>

#include "imaging/codecs/raw/raw_state.h"

namespace imaging {

struct TRAWTiffEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint32_t Value = 0;  // a 16-bit value for short types, else the 32-bit word
  int64_t End = 0;     // where the next entry starts
};

// Reads the entry at the stream position. Short entries (type 3) give their first 16-bit value
// when their count is below 3, or always when AnyShortCount is set.
TRAWTiffEntry RAWReadTiffEntry(TIERAWState& S, bool AnyShortCount = false);
// Reads an IFD's entry count, limited to the entries the rest of the stream can hold.
int32_t RAWReadEntryCount(TIERAWState& S);

}  // namespace imaging
