// Windows and OS/2 BMP reading and writing (core, 40/64-byte and longer headers, RLE4,
// RLE8 and bit fields).
#pragma once

#include <cstdint>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace imaging {

// The largest width or height the reader takes (a damaged header is refused rather than read
// into a picture of gigabytes); the writer refuses a picture with a side above it (the abort
// flag, nothing written).
constexpr int32_t BMPMaxSide = 1 << 20;

// The alpha of 32-bit files goes into the bitmap's alpha channel when BMPHandleTransparency
// is set, unless every fourth byte is 0 or every one is 255.
void ReadBMPStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
// Bit count from the params (1, 4, 8, 24, or 32 for an image with alpha); an image with
// alpha is written at 32 bits whatever they ask for when BMPHandleTransparency is set. The
// stream must be seekable, the headers being rewritten at the end.
void WriteBMPStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);

// One row of indices (one per byte) coded as RLE4 / RLE8 with its end-of-line code; Out
// needs room for 2 * Count + 8 bytes. Returns the bytes written.
int32_t EncodeRLE4Row(const uint8_t* Row, int32_t Count, uint8_t* Out);
int32_t EncodeRLE8Row(const uint8_t* Row, int32_t Count, uint8_t* Out);

}  // namespace imaging
