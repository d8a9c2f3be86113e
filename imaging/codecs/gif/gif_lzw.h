// The variable-code-size LZW of GIF frames, between a stream at a frame's image data (minimum
// code size, data sub-blocks, terminator) and one palette index per pixel, rows top to bottom.
// Module `giflzw`; the GIF reader and writer reach it through the LZW hooks of the I/O start-up.
#pragma once

#include <cstdint>

#include "platform/rtl/stream.h"

namespace imaging {

enum class TGIFLZWResult { Failed, Partial, Complete };

// Decodes one frame into Buffer (Width x Height bytes; Interlaced data arrives in the four
// GIF passes). Complete and Partial leave the stream after the terminator; Partial means the
// data (or its end code) stopped before the frame was full but after 1/64 of it, or the stream
// ended before the terminator, and Buffer holds the pixels decoded. Failed (a minimum code size outside 2..9, a code beyond the
// table, data that stops sooner) restores the stream position; Buffer keeps what was decoded.
// A full table goes on decoding without new entries until a clear code comes.
TGIFLZWResult GIFLZWDecode(platform::TStream& Stream, int32_t Height, int32_t Width, bool Interlaced,
                           uint8_t* Buffer);

// The decoder hook: GIFLZWDecode, whose callers see failure only as an unmoved stream.
void GIFLZWDecompress(platform::TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* Buffer);

// Encodes Buffer (read only) as one frame's data with minimum code size max(BitsPerPixel, 2),
// in sub-blocks of 254 bytes and a terminator.
void GIFLZWCompress(platform::TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, const uint8_t* Buffer,
                    int32_t BitsPerPixel);

}  // namespace imaging
