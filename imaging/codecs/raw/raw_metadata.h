// Metadata of camera RAW files that is not TIFF-structured.
#pragma once

#include "platform/rtl/stream.h"

namespace imaging {

class TIOParamsVals;

// Reads the descriptions, image size and camera settings of a CIFF heap at the stream's
// position 0 into the EXIF fields and the maker note of Params, and its smallest embedded
// JPEG into the EXIF thumbnail. Nothing happens for a stream that is no CIFF file; damaged
// structures end the walk, never the read.
void ReadCIFFMetadata(platform::TStream& Stream, TIOParamsVals& Params);

}  // namespace imaging
