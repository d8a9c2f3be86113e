// LZW of TIFF compression 5: codes of 9 to 12 bits packed most significant bit first, the
// width switched one code early, clear code 256 and end code 257. Module `tiflzw`. The TIFF
// reader and writer reach these through the LZW hooks of the I/O start-up.
#pragma once

#include <cstdint>

#include "platform/rtl/stream.h"

namespace imaging {

// Decodes one row of a strip. With State null it starts the strip (Source and SourceLength are
// the strip's bytes, read as FillOrder says; nothing outside them is read) and decodes the
// first row; later calls decode the next row; a null Source with a State ends the strip (frees
// State and returns null). Returns the decoder's buffer, whose first RowBytes bytes are the row,
// or null when the data is invalid or ends before the row is complete; the strip is then over,
// but State must still be released.
uint8_t* TIFFLZWDecompress(const uint8_t* Source, int32_t SourceLength, int32_t RowBytes, int32_t FillOrder,
                           void*& State);

// Encodes Count bytes of a strip, continuing the strings of the earlier rows. With State null
// it starts the strip with a clear code; a null Data ends the strip (the pending code, the end
// code, zero bits to the byte end) and frees State. Each strip is one code stream.
void TIFFLZWCompress(const uint8_t* Data, int32_t Count, platform::TStream& Target, void*& State);

}  // namespace imaging
