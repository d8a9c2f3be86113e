// The image data of a page being written: rows converted from the work bitmap to the file's
// samples, coded, and cut into strips. Module `tiffilt`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_types.h"
#include "imaging/formats/ie_formats_services.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;
class TIFFEntryList;
class TIOParamsVals;

// What the writer decided for one page.
struct TTIFFPageState {
  TTIFFLZWCompressProc LZW = nullptr;
  int32_t Compression = 1;  // the Compression tag
  bool TwoD = false;        // Group 3 two-dimensional
  int32_t FillOrder = 1;
  // Photometric choice: 0 min-is-white (fax), 1 gray, 2 RGB, 3 palette, 5 CMYK, 6 YCbCr,
  // 7 CIELab.
  int32_t State = 2;
  int32_t Predictor = 1;
  std::unique_ptr<TIEQuantizer> Quantizer;
  std::vector<TRGB> Palette;
  int32_t BitsPerSample = 8;
  int32_t Samples = 3;  // samples per pixel written
  bool Alpha = false;
  bool InvertBits = false;
  // JPEG pages (Compression 6 and 7): the quality and the JPEG codec's colour space.
  int32_t JPEGQuality = 80;
  uint8_t JPEGColorSpace = 2;
  // Chroma halved both ways, or across only (the JPEG codec's setting 1 or 0).
  uint8_t JPEGChromaSubsampling = 1;
  TIOParamsVals* Params = nullptr;
};

// PackBits of one row, appended to Out.
void TIFFPackBitsEncode(const uint8_t* Row, int32_t Length, std::vector<uint8_t>& Out);

// Strips of the work bitmap, then RowsPerStrip, StripOffsets and StripByteCounts. Stops with
// the abort flag on a short write, an abort, or data passing the classic TIFF limit. Stream is
// the list's: on one that cannot seek (so has no offsets to give) nothing is written, with the
// abort flag; TIFFWriteOldJPEG likewise.
// Compression 7 is one strip holding a whole JPEG stream.
void TIFFWriteImageData(TIFFEntryList& List, platform::TStream& Stream, TIEBitmap& Work, TTIFFPageState& State,
                        TIEProgressRec& Progress);
// Compression 6: the whole JPEG stream in the file (JPEGInterchangeFormat), its scan as the one
// strip, and the old-style JPEG tags.
void TIFFWriteOldJPEG(TIFFEntryList& List, platform::TStream& Stream, TIEBitmap& Work, TTIFFPageState& State,
                      TIEProgressRec& Progress);

}  // namespace imaging
