// Start-up and shut-down steps of the additional image format modules (not built yet:
// each is a named no-op in its place in the library's start-up order).
#pragma once

namespace imaging {

void TifCCITTStaticInit();
void TifCCITTStaticFree();
// JPEG 2000 (imaging/codecs/jpeg2000): the YCbCr tables and the library's format table.
void IEJ2000StaticInit();
void IEJ2000StaticFree();

}  // namespace imaging
