// TGA reading and writing (uncompressed and run-length, TGA 2.0 extension area).
#pragma once

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Alpha of 32-bit files (or 32-bit colour maps) goes into the bitmap's alpha channel,
// which is dropped again when every alpha value is 0.
void ReadTGAStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
void WriteTGAStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);

// Packs one row of Count pixels of PixelSize bytes into run-length packets; returns the
// bytes written to Out (room for Count * (PixelSize + 1) bytes).
int32_t TGAEncodeRow(const uint8_t* Row, int32_t Count, int32_t PixelSize, uint8_t* Out);

}  // namespace imaging
