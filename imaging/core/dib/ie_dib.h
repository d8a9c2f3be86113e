// Packed device-independent bitmaps (a 40-byte or larger info header, an optional colour
// table or bit-field masks, then bottom-up rows padded to 4 bytes): export of a rectangle of
// a TIEBitmap and import into one; plus the bit-run, bit-depth and red/blue swap routines
// that rotations, rectangle copies, masks and the TGA codec share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"

namespace platform {
class TBitmap;
}

namespace imaging {

class TIEBitmap;
class TIEDibbitmap;
class TIEQuantizer;

// Where _CopyBitmaptoDIBEx writes its steps: the I/O layer's debug log, installed by its
// start-up (nothing is written while it is null).
extern void (*IEDIBDebugLogHook)(const std::string& Message);

// The rectangle x1..x2-1, y1..y2-1 (x2 = 0: the width, y2 = 0: the height) as a packed DIB
// of 1, 8 or 24 bits (other formats go through a 24-bit copy); resolutions in dots per inch.
// Empty when the block cannot be allocated.
std::vector<uint8_t> _CopyBitmaptoDIBEx(TIEBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                        int32_t DpiX, int32_t DpiY);

// Decodes the packed DIB of Size bytes into Target (ie1g for 1 bit, else ie24RGB) and
// returns its bit count (-1 when not even the header is there). Bits, when given, is where
// the pixel rows start (inside the block). Layouts that cannot be decoded, or rows that the
// block does not hold, leave Target unallocated. Colour indices beyond the table give
// black; bit-field masks come from the header (or follow a 40-byte header).
int32_t IECopyDIBToIEBitmap(const uint8_t* Dib, int64_t Size, TIEBitmap& Target, const uint8_t* Bits = nullptr);

// One Y, U, V sample triple (video levels) to a pixel: rounded, clamped.
void IEYUVToBGR(int32_t Y, int32_t U, int32_t V, TRGB& Out);
// Decodes the YUV layout named by the four-character code (read as a little-endian 32-bit
// value) into the allocated W x H ie24RGB Target; False for an unknown code or when Size
// bytes do not hold the picture.
bool IEDecodeYUV(uint32_t Code, const uint8_t* Data, int64_t Size, TIEBitmap& Target, bool BottomUp);

// Draws the packed DIB of Size bytes into a TIEDibbitmap through the graphics layer's DIB
// drawing, which decodes every layout it draws (run-length data included): 1 bit stays 1
// bit, 4, 8, 16, 24 and 32 bits become 24 bits. The W x H section is made first, so data
// that cannot be drawn leave it black. Returns the DIB's bit count (-1 without a header).
int32_t IECopyDIBToDibbitmap(const uint8_t* Dib, int64_t Size, TIEDibbitmap& Target, const uint8_t* Bits = nullptr);

// Target becomes a copy of Source's pixels (size and format; not the colour table).
void IECopyTBitmap(platform::TBitmap& Source, platform::TBitmap& Target);
std::unique_ptr<platform::TBitmap> IECloneTBitmap(platform::TBitmap& Source);
// A pf1bit Source expanded into a pf24bit Target: set bits white, clear bits black.
void IEExpand1BitTBitmapTo24(platform::TBitmap& Source, platform::TBitmap& Target, const TIEProgressRec& Progress);
// Entry v: the 8 pixels of byte v (most significant bit first) as 24 bytes, 255 for a set bit.
const uint8_t* IEBitExpand24(uint8_t v);

// Copies BitCount bits from bit SourceBitOffset of Source to bit DestBitOffset of Dest,
// reading at most SourceBytes bytes of Source; the other bits of Dest keep their values.
void IECopyBits(uint8_t* Dest, const uint8_t* Source, int32_t DestBitOffset, int32_t SourceBytes, int32_t BitCount,
                int32_t SourceBitOffset);
void IECopyBitByBit(uint8_t* Dest, const uint8_t* Source, int32_t DestBitOffset, int32_t BitCount,
                    int32_t SourceBitOffset);
// Bit 0 is the most significant bit of byte 0.
inline uint8_t IEGetBit(const uint8_t* Buffer, int32_t n) { return Buffer[n >> 3] & uint8_t(0x80 >> (n & 7)); }
inline void IESetBit(uint8_t* Buffer, int32_t n, bool Value) {
  if (Value)
    Buffer[n >> 3] |= uint8_t(0x80 >> (n & 7));
  else
    Buffer[n >> 3] &= uint8_t(~(0x80 >> (n & 7)));
}

// One row of Count pixels from SourceBits to TargetBits (1, 4, 8, 24; 32 to 24); returns
// the target row length, 0 for an unsupported pair (nothing written).
int32_t IEConvertRowBitDepth(const uint8_t* Src, uint8_t* Dst, int32_t SourceBits, TIEQuantizer* Quantizer,
                             int32_t PaletteHigh, const TRGB* Palette, int32_t Count, int32_t TargetBits);

void IECopyAndSwapRB(uint8_t* Dest, const uint8_t* Source, int32_t n);
void IESwapRB(uint8_t* Buffer, int32_t n);
void IESwapRB48(uint16_t* Buffer, int32_t n);
void IESwapRBPalette(TRGB* Palette, int32_t n);

}  // namespace imaging
