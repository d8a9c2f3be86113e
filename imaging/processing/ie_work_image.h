// The images an operation builds its result in: a rotation's or a mirroring's temporary image,
// a resample's target, a 1-bit conversion's rows, a selection's copy, and the steps that copy or
// convert an image for it. One that cannot be had (beyond memory, or refused by the load budget
// while a load runs) raises EOutOfMemory, as an allocation that fails does everywhere else: the
// operation ends there with its image as it was, and its caller learns it rather than taking the
// unchanged (or emptied, or black) image for the result. These are the one way this layer makes,
// copies and converts such images.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

// A new image without pixels whose storage, once allocated, is in Location (ieMemory: rows the
// routines address in place).
std::unique_ptr<TIEBitmap> IENewWorkImage(TIELocation Location);
// Image.Allocate(Width, Height, PixelFormat), raising EOutOfMemory when it fails. A size of no
// pixels (a side of 0 or less, ieNull) leaves the image empty without raising.
void IEAllocateWorkImage(TIEBitmap& Image, int32_t Width, int32_t Height, TIEPixelFormat PixelFormat);
// Target.Assign(&Source) (alpha channel included), raising EOutOfMemory when the copy cannot be
// made; Target is then as it was.
void IECopyWorkImage(TIEBitmap& Target, TIEBitmap& Source);
// Target.TakeImage(Source): Target takes the pixels and palette of the result an operation
// built aside (its storage where it can, else a copy) and keeps its alpha channel (at the new
// size), raising EOutOfMemory when that cannot be made; Target is then as it was.
void IETakeWorkImage(TIEBitmap& Target, TIEBitmap& Source);
// Image.ConvertToPixelFormat(Format), raising EOutOfMemory when the converted pixels cannot be
// made; the image then keeps its format, pixels and alpha channel. An image without pixels only
// takes the format.
void IEConvertWorkImage(TIEBitmap& Image, TIEPixelFormat Format);

}  // namespace imaging
