// Memory surfaces: the DIB sections every device context draws into.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/colors.h"
#include "platform/graphics/gdi_types.h"

namespace platform {

class TDeviceContext;

// Base of the objects a device context selects (surfaces, pens, brushes, fonts, regions).
class TGdiObject {
public:
  enum class TKind { Bitmap, Pen, Brush, Font, Region, Palette };
  explicit TGdiObject(TKind Kind) : FKind(Kind) {}
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;
  virtual ~TGdiObject();
  TKind Kind() const { return FKind; }
  // Stock objects ignore DeleteObject.
  bool Stock = false;
  // Number of device contexts that have this object selected.
  std::atomic<int32_t> SelectCount{0};

private:
  TKind FKind;
};
using HGDIOBJ = TGdiObject*;

// A device-independent surface: Width x Height pixels of BitCount bits (1, 4, 8, 16, 24,
// 32) in rows padded to 32 bits and stored bottom-up, so ScanLine(0), the top row, lies at
// the highest address and Bits() is the bottom row. The memory is owned or borrowed; the
// address stays the same until Reallocate. 16-bit pixels are 5-6-5 unless Is555.
class TDIBSurface : public TGdiObject {
public:
  TDIBSurface();
  ~TDIBSurface() override;

  // Owned, zero-filled pixels. A new palette format gets a default colour table: black and
  // white (1 bit), the 16 VGA colours (4 bits) or the grey ramp i -> (i, i, i) (8 bits);
  // the table is kept when the bit count does not change. Raises EOutOfMemory for sizes that cannot be held.
  void Reallocate(int32_t Width, int32_t Height, int32_t BitCount, bool Is555 = false);
  // Draws into a caller's block: Bits is the bottom row and Stride the distance from one row
  // to the row above it (negative for top-down memory, with Bits then at the last row).
  // The caller keeps the block alive while the surface exists.
  void Borrow(uint8_t* Bits, int32_t Width, int32_t Height, int32_t BitCount, int32_t Stride, bool Is555 = false);
  // Back to an empty surface (0 x 0).
  void Clear();

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  int32_t BitCount() const { return FBitCount; }
  bool Is555() const { return FIs555; }
  int32_t Stride() const { return FStride; }
  bool OwnsBits() const { return FOwned != nullptr; }
  uint8_t* Bits() const { return FBits; }
  // Row y counted from the top.
  uint8_t* ScanLine(int32_t y) const { return FBits + static_cast<int64_t>(FStride) * (FHeight - 1 - y); }
  TRect BoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }
  bool IsPaletted() const { return FBitCount <= 8; }

  // Colour table of palette surfaces (2, 16 or 256 entries at most).
  std::vector<TRGBQuad>& ColorTable() { return FColorTable; }
  const std::vector<TRGBQuad>& ColorTable() const { return FColorTable; }

  // Pixel value for a colour: palette surfaces take the nearest colour-table entry
  // (smallest squared distance, the first of equal ones) or a PALETTEINDEX; true-colour
  // surfaces pack the RGB value. System colours resolve through the system table.
  uint32_t ColorToPixel(TColor Color) const;
  // Colour of a pixel value (0x00BBGGRR).
  COLORREF PixelToColor(uint32_t Value) const;
  // Index of the colour-table entry nearest to RGB colour C.
  uint32_t NearestIndex(COLORREF C) const;
  // Bits of a pixel value that drawing changes (the fourth byte of 32-bit pixels is kept).
  uint32_t ValueMask() const;

  uint32_t GetPixelValue(int32_t x, int32_t y) const;
  void SetPixelValue(int32_t x, int32_t y, uint32_t Value);

  // Bytes per row padded to 32 bits.
  static int32_t BytesPerRow(int32_t Width, int32_t BitCount);

private:
  void SetDefaultColorTable();

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FBitCount = 0;
  int32_t FStride = 0;
  bool FIs555 = false;
  uint8_t* FBits = nullptr;
  std::unique_ptr<uint8_t[]> FOwned;
  std::vector<TRGBQuad> FColorTable;
};
using HBITMAP = TDIBSurface*;

// Reads pixel x of a row of the given format, and writes it.
uint32_t ReadPixel(const uint8_t* Row, int32_t x, int32_t BitCount);
void WritePixel(uint8_t* Row, int32_t x, int32_t BitCount, uint32_t Value);

}  // namespace platform
