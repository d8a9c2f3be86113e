// The TIFF writer: one bitmap as a little-endian page, either as a new file at the stream
// position or inserted into an existing little-endian file. Module `tiffilt`.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

// Writes Bitmap as a page and returns the number of pages the file then holds: 1 for a new
// file, the old count + 1 when Insert (the page goes in at Params.TIFFImageIndex, or last
// when the file has fewer pages), 0 when the file to insert into is not a little-endian TIFF.
// A null Bitmap writes the header, the leading tags and the directory only (an EXIF block).
// Params are adapted in place to what was written (photometric, samples, compression). A
// short write, an abort, or a file that would pass the 4 GiB classic TIFF limit sets the
// abort flag of Progress; the directory is then not written.
int32_t WriteTIFFStream(platform::TStream& Stream, bool Insert, TIEBitmap* Bitmap, TIOParamsVals& Params,
                        TIEProgressRec& Progress);

}  // namespace imaging
