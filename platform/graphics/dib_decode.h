// Packed DIBs from untrusted memory: checking a header and its data against the bytes
// that hold them, and decoding the run-length compressions (BI_RLE8, BI_RLE4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// A DIB whose header (biSize bytes, then its masks and colour table) lies at Info, with
// InfoSize bytes readable there, and whose pixel data has BitsSize bytes. On success Safe
// holds a copy of the header with its full colour table (missing entries black) and masks,
// and with biSizeImage set to the data bytes that may be read, which for rows without
// compression is at least what the rows need. False for a header this layer cannot draw,
// or rows that the data does not hold.
bool CheckPackedDib(const uint8_t* Info, size_t InfoSize, size_t BitsSize, std::vector<uint8_t>& Safe);

// Decodes BI_RLE8 (8 bits) or BI_RLE4 (4 bits) data into Width x Height colour indices,
// one byte each, row 0 being the bottom row (the first row stored). Written marks the
// pixels the data set: pixels skipped by a delta or an early end of line or bitmap stay 0
// and unmarked. Runs that pass the row's end are cut there; data that ends early, or
// escape codes that move past the picture, end the decoding with what was set so far.
// False when the compression is not one of the two or the buffers cannot be had.
bool DecodeDibRle(const uint8_t* Data, size_t Size, uint32_t Compression, int32_t Width, int32_t Height,
                  std::vector<uint8_t>& Indices, std::vector<uint8_t>& Written);

}  // namespace platform
