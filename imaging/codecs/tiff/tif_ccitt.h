// Bilevel row coding with the fax run-length codes: modified Huffman, Group 3 one- and
// two-dimensional, and Group 4. Module `tifccitt`.
//
// Decoders write rows in which a 1 bit is white (the ie1g convention), starting each row all
// white; encoders read rows in which a 0 bit is white (photometric min-is-white). Bits count
// from the most significant bit of byte 0. FillOrder 2 stores each byte's codes from bit 0 up.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/rtl/stream.h"

namespace imaging {

// Start-up and shut-down steps: build and drop the decode tables. Decoders called outside
// them decode nothing (the row stays white and the abort flag is set).
void TifCCITTStaticInit();
void TifCCITTStaticFree();

// --- decoders -------------------------------------------------------------------------
// Data and Length are the coded bytes (Length counts from Data); nothing outside them is read
// and bits past the end read as zero. Row receives Ceil(Width / 8) bytes. When the data ends
// before the row is complete the row keeps what was decoded and *Aborting (when given) is set.

// One byte-aligned modified Huffman row at the start of Data; returns the bytes it used.
int32_t CCITTDecodeMHRow(uint8_t* Row, const uint8_t* Data, int32_t Length, int32_t Width, int32_t FillOrder,
                         std::atomic<bool>* Aborting = nullptr);
// One one-dimensional row from BitPos; returns the bit position after it.
int64_t CCITTDecodeRow1D(uint8_t* Row, const uint8_t* Data, int32_t Length, int32_t Width, int64_t BitPos,
                         int32_t FillOrder, std::atomic<bool>* Aborting = nullptr);
// One row coded against RefRow (Ceil(Width / 8) bytes, all ones at the start of a strip), which
// then receives the decoded row. EOLMode: twelve zero bits and the zeros after them form an EOL
// (Group 3 two-dimensional data). Returns the bit position after the row.
int64_t CCITTDecodeRow2D(uint8_t* Row, const uint8_t* Data, int32_t Length, int32_t Width, uint8_t* RefRow,
                         int64_t BitPos, int32_t FillOrder, bool EOLMode, std::atomic<bool>* Aborting = nullptr);

// --- encoders -------------------------------------------------------------------------
// Row holds ((Width + 31) / 32) * 4 readable bytes (TIEBitmap rows are so padded). A short
// write sets *Aborting; the encoders carry on. PendingBits (0-7) and PendingByte are the
// caller's carry of the last partial byte between the rows of one image or strip; RefRow is
// the caller's reference row, null at the start of an image or strip.

// The row as modified Huffman, written whole with its last byte filled with zero bits.
void IECCITTMHEncodeRow(const uint8_t* Row, int32_t Width, platform::TStream& Target, int32_t FillOrder,
                        std::atomic<bool>* Aborting);
// EOL and the one-dimensional code of the row; a null Row writes the carried bits as a last
// byte filled with zero bits.
void IECCITTG3Encode1DRow(const uint8_t* Row, int32_t Width, platform::TStream& Target, int32_t FillOrder,
                          std::atomic<bool>* Aborting, int32_t& PendingBits, uint8_t& PendingByte);
// EOL, a tag bit and the row: one-dimensional while RefRow is null (which is then allocated),
// two-dimensional against RefRow after that. A null Row writes a last EOL, frees RefRow and
// writes the carried bits.
void IECCITTG3EncodeRow(const uint8_t* Row, int32_t Width, platform::TStream& Target, int32_t FillOrder,
                        std::atomic<bool>* Aborting, uint8_t*& RefRow, int32_t& PendingBits, uint8_t& PendingByte);
// The row coded two-dimensionally against RefRow (all white when null). A null Row writes the
// end of facsimile block (two EOLs), frees RefRow and writes the carried bits.
void IECCITTG4EncodeRow(const uint8_t* Row, int32_t Width, platform::TStream& Target, int32_t FillOrder,
                        std::atomic<bool>* Aborting, uint8_t*& RefRow, int32_t& PendingBits, uint8_t& PendingByte);

}  // namespace imaging
