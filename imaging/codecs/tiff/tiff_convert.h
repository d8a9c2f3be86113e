// TIFF sample conversion: decoded rows of a strip or tile, by photometric interpretation,
// samples per pixel, bits per sample and planar configuration, into rows of the target
// bitmap's pixel format and, where the page has alpha, into the 8-bit mask. Module `tiffilt`.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/codecs/tiff/tiff_rows.h"
#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

// Bytes of one stored row of Width pixels (YCbCr 2 x 1 rows hold four bytes per pixel pair).
int64_t TIFFStoredRowBytes(const TTIFFVars& V, int32_t Width);

// Whether the conversion has a case for the page (chunky or planar). Pages without one are
// refused before anything is allocated.
bool TIFFCanConvert(const TTIFFVars& V);
// The pixel format a page is read into; Native keeps palettes, grey, CMYK and 48-bit RGB.
TIEPixelFormat TIFFPagePixelFormat(const TTIFFVars& V, bool Native);

// Where the rows of one strip or tile go: bitmap rows Y.., from pixel column X, OutWidth
// pixels and OutRows rows of the Width x Rows that are decoded (edge tiles are cut).
struct TIFFRowTarget {
  TIEBitmap* Bitmap = nullptr;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t OutWidth = 0;
  int32_t OutRows = 0;
  bool CountRows = true;  // strips report progress by rows, tiles by tile
};

// Converts the rows of one chunky strip or tile held in Data (DataBytes read). JPEG data
// (compression 7) are not converted here: the strip reader hands them to the JPEG codec.
void TIFFConvertRows(TTIFFVars& V, const TIFFRowTarget& T, uint8_t* Data, int64_t DataBytes, int32_t Width,
                     int32_t Rows, TIEProgressRec& Progress);
// The same for a strip of separate planes, one buffer per sample plane.
void TIFFConvertPlanarRows(TTIFFVars& V, const TIFFRowTarget& T, std::vector<std::vector<uint8_t>>& Planes,
                           int32_t Width, int32_t Rows, TIEProgressRec& Progress);

// Reports Percent when it differs from the last one reported and a handler is assigned.
void TIFFReportProgress(TTIFFVars& V, TIEProgressRec& Progress, int64_t Percent);

}  // namespace imaging
