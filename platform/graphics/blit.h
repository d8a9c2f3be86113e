// Blits between device contexts and from packed DIB memory.
//
// Stretching maps destination pixel i (of |w|) to source pixel floor((2i + 1) |sw| / 2|w|),
// the source pixel under its centre. A negative extent mirrors: destination column x + i
// becomes x - i (the first source pixel lands at x and the rest go leftwards), and the
// same for rows and for source extents. HALFTONE filters each axis separately: an area
// average over the source interval a destination pixel covers when shrinking, bilinear
// between the two nearest source centres when enlarging (edges clamped), rounded once at
// the end. Source and destination may be one surface; the source is then read first.
// Destination pixels whose source lies outside the source surface are left alone.
#pragma once

#include <cstdint>

#include "platform/graphics/dc.h"
#include "platform/graphics/fill.h"

namespace platform {

bool BitBlt(HDC Dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC Src, int32_t sx, int32_t sy, uint32_t Rop);
bool StretchBlt(HDC Dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC Src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, uint32_t Rop);

enum : uint32_t { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };
enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

// The 40-byte header of a device-independent bitmap, read and written little-endian.
struct TBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: rows bottom-up
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = BI_RGB;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;

  static constexpr uint32_t RecordSize = 40;
  void ReadFrom(const uint8_t* Data);
  void WriteTo(uint8_t* Data) const;
  // Colour-table entries that follow the header (biClrUsed, or 2^bits up to 8 bits).
  uint32_t ColorCount() const;
};

// A DIB section: a surface with the format and colour table that BitmapInfo (a header
// followed by its colour table, little-endian) describes. *Bits receives the pixel memory
// (bottom row first). Null for an unsupported format.
HBITMAP CreateDIBSection(HDC DC, const void* BitmapInfo, uint32_t Usage, void** Bits, void* Section,
                         uint32_t Offset);

// Blits from packed DIB memory: BitmapInfo is the header and colour table, Bits the rows.
// For bottom-up DIBs the source rectangle is counted from the bottom row (ySrc = 0 is the
// bottom of the picture, the first row in memory). Returns the number of
// destination rows, 0 on failure (unsupported format, DIB_PAL_COLORS). Run-length DIBs
// (BI_RLE8, BI_RLE4, bottom-up only) are decoded from biSizeImage bytes (0 is refused); the
// pixels their data skips leave the destination as it was.
int32_t StretchDIBits(HDC DC, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst, int32_t xSrc, int32_t ySrc,
                      int32_t wSrc, int32_t hSrc, const void* Bits, const void* BitmapInfo, uint32_t Usage,
                      uint32_t Rop);

// Colour table of the surface selected in DC (RGBQUAD order). Returns the entries moved.
uint32_t GetDIBColorTable(HDC DC, uint32_t Start, uint32_t Count, TRGBQuad* Colors);
uint32_t SetDIBColorTable(HDC DC, uint32_t Start, uint32_t Count, const TRGBQuad* Colors);

}  // namespace platform
