// Probes of the files built on a TIFF structure (TIFF, camera RAW, HD Photo) and the copy of
// the EXIF-related tags of a parameter record into such a file. Module `tiffilt`.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/stream.h"

namespace imaging {

class TIOParamsVals;

// Each probe reads the header and the first directory at the stream position and restores
// the position on every path (also when the stream raises).
// A TIFF whose first directory has ImageWidth and ImageLength.
bool IsTIFF(platform::TStream& Stream);
// Where the classic TIFF structure at the stream position ends: after the furthest byte that
// its header, its directories (the chain, their sub-directories, EXIF, GPS and interoperability
// ones), their values, strips, tiles and interchange JPEG reach, with offsets counted as the
// position mode says, and the zero byte that pads an odd end to a word boundary (not looked
// for in a stream whose end is not known, a pipe). -1 when it is not such a structure. The position is kept; the stream is
// read no further than that end.
int64_t TIFFStructureEnd(platform::TStream& Stream);
// A camera RAW file on a TIFF structure: DNGVersion, a colour-filter-array or linear-raw
// photometric, or SubIFDs with the TIFF/EP standard ID under a first image below 200 x 200.
bool IsCameraRAWTIFF(platform::TStream& Stream);
// A little-endian structure whose first directory holds the five HD Photo tags.
bool IsHDPhoto(platform::TStream& Stream);

// Writes the EXIF-related tags of Params (main tags, EXIF and GPS directories) into page
// Page of the TIFF structure read from InStream (its position is where the structure
// starts, its offsets count from there) or, when null, from the file InFileName; the whole
// structure is then written to OutStream at its position (back at the start when it is
// InStream) or, when null, to OutFileName. Nothing is written when neither output is given.
// Tags of another byte order are not copied. False, with nothing written, when the input
// holds no TIFF structure or no such page.
bool TIFFCopyEXIFTags(platform::TStream* InStream, platform::TStream* OutStream, const std::string& InFileName,
                      const std::string& OutFileName, int32_t Page, TIOParamsVals& Params);

}  // namespace imaging
