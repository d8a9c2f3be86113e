// TIFF strips, tiles and JPEG pages: reads the page's strips or tiles from the stream and
// hands each to the sample conversion; JPEG strips and old-style JPEG pages go through the
// JPEG codec. Module `tiffilt`.
#pragma once

#include <cstdint>

#include "imaging/codecs/tiff/tiff_convert.h"
#include "imaging/metadata/tiff_ifd.h"
#include "imaging/codecs/tiff/tiff_rows.h"

namespace imaging {

class TIEBitmap;

// Each strip's bytes are read from its offset, never more than the stream holds after it
// (offsets at or past its end are skipped), and converted into Bitmap.
void TIFFReadStrips(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, TIEProgressRec& Progress);
// Tiles from the params' tile index (one tile when it is set), edge tiles cut to the page.
void TIFFReadTiles(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, TIEProgressRec& Progress);
// One JPEG-compressed strip or tile (compression 7), decoded with the page's JPEG tables.
void TIFFReadJPEGStrip(TTIFFVars& V, const TIFFRowTarget& T, const uint8_t* Data, int64_t DataBytes, int32_t Width,
                       int32_t Rows, TIEProgressRec& Progress);
// Old-style JPEG pages (compression 6): allocates Bitmap as ie24RGB.
void TIFFReadOldJPEG(const TIFFIFDReader& IFD, TTIFFVars& V, TIEBitmap& Bitmap, TIEProgressRec& Progress);

}  // namespace imaging
