// BMP file images of bitmaps: the pictures' built-in file format, and the stored images of the
// 3D engine's material libraries and cube-map files.
#pragma once

#include "platform/graphics/bitmap.h"
#include "platform/rtl/stream.h"

namespace platform {

// Reads one BMP file image (24 or 32 bits, uncompressed or with bit-field masks, bottom-up or
// top-down) at the stream's position into Bitmap. A malformed or unsupported image raises
// EInvalidGraphic "Bitmap image is not valid".
void LoadBitmapFromBMPStream(TBitmap& Bitmap, TStream& Stream);
// The same into a graphic, which must be a TBitmap.
void LoadGraphicFromBMPStream(TGraphic& Graphic, TStream& Stream);
// Writes a complete BMP file image: 32 bits for a 32-bit bitmap, else 24 bits (the graphic is
// drawn into a 24-bit copy first).
void SaveGraphicToBMPStream(TGraphic& Graphic, TStream& Stream);

}  // namespace platform
