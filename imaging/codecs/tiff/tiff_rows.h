// TIFF row decoding: the page state, the per-strip cursor and the routines that turn the
// bytes of one strip or tile into rows of samples (compression, fill order, samples narrower
// than a byte, horizontal differencing). Module `tiffilt`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "imaging/formats/ie_formats_services.h"

namespace imaging {

class TIEMask;
class TIOParamsVals;

// One page, filled by the structure reader from its tags.
struct TTIFFVars {
  int32_t ImageWidth = 0;
  int32_t ImageLength = 0;
  int32_t SamplesPerPixel = 1;
  int32_t BitsPerSample = 1;
  int32_t RowsPerStrip = 0;
  int32_t TileWidth = -1;
  int32_t TileLength = -1;
  uint16_t Photometric = 2;
  uint16_t PlanarConfig = 1;
  uint16_t Orientation = 1;
  uint16_t Compression = 1;  // the tag's value
  std::vector<int32_t> StripOffsets, StripByteCounts, TileOffsets, TileByteCounts;
  std::vector<TRGB> ColorMap;
  int32_t ResolutionUnit = 2;
  double XResolution = 0;
  double YResolution = 0;
  int32_t Predictor = 1;
  std::vector<uint8_t> JPEGTables;
  int32_t T4Options = 0;
  int32_t T6Options = 0;
  int32_t FillOrder = 1;
  double XPosition = 0;
  double YPosition = 0;
  std::string DocumentName, ImageDescription, PageName, Software, Artist;
  int32_t PageNumber[2] = {0, 0};
  int32_t YCbCrSubsampling[2] = {2, 2};
  int32_t JPEGProc = 0;
  int32_t JPEGInterchangeFormat = 0;
  int32_t JPEGInterchangeFormatLength = 0;
  int32_t JPEGRestartInterval = 0;
  // The most pixels a side of an old-style JPEG thumbnail page may have (its size is its
  // stream's); 0 when no thumbnail is read.
  int32_t MostJPEGFrameSide = 0;
  TTIFFLZWDecompressFunc LZWDecoder = nullptr;
  bool LittleEndian = true;
  TIOParamsVals* Params = nullptr;
  TIEMask* Mask = nullptr;
  bool NoAlpha = true;
  int32_t FirstExtraSample = 0;
  int32_t ExtraSamples[10] = {};
  int32_t ExtraSampleCount = 0;

  // Progress of the page: rows and strips done, the last whole percent reported.
  int64_t RowCounter = 0;
  int32_t StripCounter = 0;
  int32_t StripCount = 1;
  int32_t LastPercent = -1;
  // Row buffers of the page, kept from strip to strip: decoded samples, converted pixels.
  std::vector<uint8_t> RowBuffer;
  std::vector<uint8_t> WorkBuffer;
};

struct TIFFInflater;

// What one strip or tile carries from row to row. Begin it at the strip's start and end it
// at its end (End releases the LZW and deflate states); a cursor left by a raise (a progress
// handler's, say) ends itself.
struct TIFFStripCursor {
  TIFFStripCursor() = default;
  ~TIFFStripCursor() { End(); }
  TIFFStripCursor(const TIFFStripCursor&) = delete;
  TIFFStripCursor& operator=(const TIFFStripCursor&) = delete;

  const uint8_t* Start = nullptr;  // the strip's bytes
  int64_t Length = 0;
  int64_t Consumed = 0;            // bytes used by the byte-aligned decoders
  std::shared_ptr<TIFFInflater> Inflater;  // deflate: inflates a row at a time
  int64_t BitPos = 0;              // Group 3 and 4
  std::vector<uint8_t> RefLine;    // the reference row of two-dimensional codes
  void* LZWState = nullptr;
  // The data ended inside the last row decoded: the rest of that row is zeros.
  bool Short = false;
  const TTIFFVars* Vars = nullptr;

  void Begin(const TTIFFVars& V, const uint8_t* Data, int64_t Bytes, int32_t Width);
  // Whether the data of the byte-wise codings (none, modified Huffman, PackBits, deflate)
  // ended before the next row.
  bool Exhausted() const;
  void End();
};

// Bytes of one row as stored, before samples narrower than a byte are unpacked.
int64_t TIFFRowBytes(int64_t Width, int32_t SamplesPerPixel, int32_t BitsPerSample);
// Size of a row buffer that holds any decoded row of that width (unpacked, expanded).
int64_t TIFFRowBufferSize(int64_t Width, int32_t SamplesPerPixel, int32_t BitsPerSample);

// Decodes the strip's next row into Row (a buffer of TIFFRowBufferSize bytes).
// Uncompressed rows of 8 bits or more may come back as a pointer into the strip instead.
// False when the data are invalid (LZW, deflate) or hold nothing of the row: the caller sets
// the abort flag. A row the data end inside is kept, its rest zeros, and Cursor.Short set;
// a fax row cut short sets *Aborting itself.
bool TIFFDecodeRow(uint8_t*& Row, TIFFStripCursor& Cursor, int64_t RowBytes, int32_t Width,
                   const TTIFFVars& Vars, std::atomic<bool>* Aborting);

// Undoes horizontal differencing in place (Predictor 2 with LZW or deflate). Planar: the row
// holds one sample per pixel. 16-bit samples must be in machine order.
void TIFFUndoPredictor(const TTIFFVars& Vars, uint8_t* Row, int32_t Width, bool Planar);

}  // namespace imaging
