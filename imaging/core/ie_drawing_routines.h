// Small routines shared by the view, the editors and the writers: applying an EXIF
// orientation to a bitmap.
#pragma once

#include <cstdint>

namespace imaging {

class TIEBitmap;

// Turns and mirrors the bitmap so that an image stored with the EXIF orientation
// (2..8) shows upright; other values leave it unchanged. Works on every pixel format.
void IEApplyEXIFOrientation(TIEBitmap* Bitmap, int32_t Orientation);

}  // namespace imaging
