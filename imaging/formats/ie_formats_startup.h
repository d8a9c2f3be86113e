// Start-up and shut-down steps of the additional image format modules, declared here for
// the library's start-up sequence.
#pragma once

namespace imaging {

// JPEG 2000 (imaging/codecs/jpeg2000): the YCbCr tables and the library's format table.
void IEJ2000StaticInit();
void IEJ2000StaticFree();

}  // namespace imaging
