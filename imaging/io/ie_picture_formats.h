// The imaging library's readers offered to the GUI layer's pictures: one picture file format
// per extension of every format the library reads (metafiles and the display-control files
// excepted), each loading into a TIEPictureBitmap.
#pragma once

#include "platform/graphics/bitmap.h"

namespace imaging {

// The bitmap a picture holds after loading a file through the imaging library.
class TIEPictureBitmap : public platform::TBitmap {
  PLATFORM_CLASS(TIEPictureBitmap, platform::TBitmap)
};

// Part of the I/O module's start-up, after the format registry is built; the shut-down
// removes them again.
void IERegisterPictureFormats();
void IEUnregisterPictureFormats();

}  // namespace imaging
