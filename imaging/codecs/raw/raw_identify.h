// Identification of a camera RAW file: the container parsers that find maker, model, raw
// geometry and data offset, and the camera table that completes the geometry, colours and
// loader. IdentifyRAW runs both.
#pragma once

#include <cstdint>

#include "imaging/codecs/raw/raw_state.h"

namespace imaging {

// 0 when the file is supported (the stream then stands at DataOffset and every geometry and
// colour field is set), 1 otherwise. The state comes from InitRAWState.
int32_t IdentifyRAW(TIERAWState& S);

// First half: recognises the container by its leading bytes and parses its headers; names
// normalised. False when no maker was found.
bool RAWIdentifyContainer(TIERAWState& S);
// Second half: the camera table and the final adjustments; same result as IdentifyRAW.
int32_t RAWApplyCameraTable(TIERAWState& S);

// Container parsers. Offsets inside a structure are relative to Base.
void ParseRAWTIFF(TIERAWState& S, int64_t Base);
void ParseRAWSubIFD(TIERAWState& S, int64_t Base, int64_t IFDPos);
void ParseRAWExif(TIERAWState& S, int64_t Base, int64_t IFDPos);
void ParseRAWMakerNote(TIERAWState& S, int64_t Start);
void ParseCIFF(TIERAWState& S, int64_t Offset, int64_t Length, int32_t Depth = 0);
void ReadCIFFWhiteSamples(TIERAWState& S);
void ParseRolleiHeader(TIERAWState& S);
void parse_foveon(TIERAWState& S);
void RAWNormaliseNames(TIERAWState& S);

// Structure walks stop after this many IFDs or CIFF directories.
constexpr int32_t RAWMaxDirectories = 256;
constexpr int32_t RAWMaxCIFFDepth = 8;
// Opens the directory table at Pos (a 16-bit entry count, then entries of EntrySize bytes):
// returns its entry count, cut to what the file holds, with the stream on the first entry,
// and records the table's bytes. -1 when the walk must not parse it: outside the file, the
// budget spent, or a table that shares a byte with one parsed before (a loop, or the same
// entries read again through another offset).
int32_t RAWOpenDirectory(TIERAWState& S, int64_t Pos, int32_t EntrySize);

}  // namespace imaging
