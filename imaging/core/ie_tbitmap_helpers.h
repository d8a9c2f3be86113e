// Helpers between the image container and the GUI library's bitmap: pixel-format mapping,
// row lengths and colour tables.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"
#include "platform/graphics/bitmap.h"

namespace imaging {

class TIEBitmap;

// pf1bit 1, pf4bit 4, pf8bit 8, pf15bit 15, pf16bit 16, pf24bit 24, pf32bit 32, else 0.
int32_t IETPixelFormatBits(platform::TPixelFormat pf);
// pf1bit ie1g; pf4bit and pf8bit ie8p; every other value ie24RGB.
TIEPixelFormat IETPixelFormatToIE(platform::TPixelFormat pf);
int32_t IETBitmapRowLen(int32_t width, platform::TPixelFormat pf);
// A 256-entry gray colour table, entry i = (i, i, i).
void IESetGrayPalette(platform::TBitmap& bmp);
// The colour table is the 256-entry gray ramp.
bool IEIsGrayTBitmapPalette(const platform::TBitmap& bmp);
// Every colour-table entry present (up to 256) into the image's palette.
void IECopyTBitmapPalette(const platform::TBitmap& bmp, TIEBitmap& dest);

}  // namespace imaging
