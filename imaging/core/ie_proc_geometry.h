// Mirroring of any TIEBitmap (its alpha channel too).
#pragma once

#include <cstdint>

namespace imaging {

class TIEBitmap;

// 0 mirrors left and right, 1 turns the image upside down; an ie8p palette is kept.
void IEFlipBitmap(TIEBitmap* Bitmap, uint8_t Direction);

}  // namespace imaging
