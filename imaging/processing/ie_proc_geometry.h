// Mirroring of any TIEBitmap (its alpha channel too) and the opaque bounds of an image.
#pragma once

#include <cstdint>

#include "platform/graphics/gdi_types.h"

namespace imaging {

class TIEBitmap;

// 0 mirrors left and right, 1 turns the image upside down; an ie8p palette is kept.
void IEFlipBitmap(TIEBitmap* Bitmap, uint8_t Direction);

// The inclusive bounds of the pixels whose alpha is not 0; the whole image without an
// alpha channel, and (0, 0, -1, -1) when every pixel is transparent.
platform::TRect IEGetOpaqueRect(TIEBitmap* Bitmap);

}  // namespace imaging
