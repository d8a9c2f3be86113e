// The images an operation builds its result in: a rotation's or a mirroring's temporary image,
// a resample's target, a 1-bit conversion's rows, a selection's copy. One that cannot be had
// (beyond memory, or refused by the load budget while a load runs) raises EOutOfMemory, as an
// allocation that fails does everywhere else: the operation ends there with its image as it
// was, and its caller learns it rather than taking the unchanged image for the result.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

// Image.Allocate(Width, Height, PixelFormat), raising EOutOfMemory when it fails. A size of no
// pixels (a side of 0 or less, ieNull) leaves the image empty without raising.
void IEAllocateWorkImage(TIEBitmap& Image, int32_t Width, int32_t Height, TIEPixelFormat PixelFormat);

}  // namespace imaging
