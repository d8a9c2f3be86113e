// EXIF blocks: the APP1 "Exif" payload of a JPEG file is a TIFF structure whose first
// directory and EXIF and GPS sub-directories carry the camera's tags. This module reads
// the tags the core keeps into a TIOParamsVals; the block itself travels unchanged in the
// marker list, so it survives a load and a save.
#pragma once

#include <cstdint>

namespace imaging {

class TIOParamsVals;

// True when the buffer holds at least the six header bytes "Exif",0,0.
bool IEIsEXIFBlock(const void* Buffer, int64_t Length);
// Reads an APP1 "Exif" payload into Params; False (Params untouched) when the header is
// not "Exif",0,0 or no TIFF header follows it.
bool IELoadEXIFFromBuffer(const void* Buffer, int64_t Length, TIOParamsVals& Params);

}  // namespace imaging
