// The TIFF reader: header, directory chain, the tags of one page and its metadata blocks
// into the params, then the page's pixels through the strip and tile loops. Module `tiffilt`.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParamsVals;

// Reads page Params.TIFFImageIndex (its sub-page Params.TIFFSubIndex, its tile
// Params.TIFFGetTile when set) of the TIFF structure at the stream position. PageCount
// receives the number of pages of the main chain. NoAlpha: no alpha mask is made; otherwise
// a page with alpha gets an 8-bit Mask (created when null; the caller owns it). ParamsOnly
// stops before any pixel work; Thumbnail refuses pages over 400 pixels a side.
// RelativePositions counts the file's offsets from the stream position. Failure (also a
// page that does not exist, or a layout the reader cannot convert, which leave the bitmap
// as it was) sets the abort flag of Progress.
void ReadTIFFStream(TIEBitmap* Bitmap, platform::TStream& Stream, int32_t& PageCount, bool NoAlpha,
                    TIEMask*& Mask, TIEProgressRec& Progress, TIOParamsVals& Params, bool ParamsOnly, bool Thumbnail,
                    bool RelativePositions);

}  // namespace imaging
