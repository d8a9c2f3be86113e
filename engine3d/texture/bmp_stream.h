// BMP file images of GUI bitmaps for the engine's own stored forms (material libraries and
// cube-map files) and for loading pictures by file extension. The GUI layer has no BMP
// streaming of its own.
#pragma once

#include "platform/graphics/bitmap.h"
#include "platform/rtl/stream.h"

namespace engine3d {

// Reads one BMP file image (24 or 32 bits, uncompressed or with bit-field masks, bottom-up or
// top-down) at the stream's position into Bitmap. A malformed or unsupported image raises
// platform::EInvalidGraphic "Bitmap image is not valid".
void LoadBitmapFromBMPStream(platform::TBitmap& Bitmap, platform::TStream& Stream);
// Writes a complete BMP file image: 32 bits for a 32-bit bitmap, else 24 bits (the graphic is
// drawn into a 24-bit copy first).
void SaveGraphicToBMPStream(platform::TGraphic& Graphic, platform::TStream& Stream);

}  // namespace engine3d
