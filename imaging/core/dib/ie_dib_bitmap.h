// Two small image classes beside TIEBitmap: TIEDibbitmap, a 1-bit or 24-bit bitmap with
// bottom-up rows padded to 32 bits (the layout of a device-independent bitmap) selected
// into a memory device context of its own, so that the graphics layer (metafiles, DIB
// drawing) paints straight into the rows the imaging code reads; and TIEWorkBitmap, the
// bare row buffer the resamplers use between their two passes.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/ie_bitmap.h"
#include "platform/graphics/dc.h"

namespace imaging {

class TIEDibbitmap : public TIEBaseBitmap {
public:
  TIEDibbitmap() = default;
  ~TIEDibbitmap() override { FreeDIB(); }

  // False (nothing changed) when a size is 0; bit count 1 or 24. The new rows are zero
  // (black) and selected into DC(); a 1-bit DIB's colour table is black and white.
  bool CreateDIB(int32_t AWidth, int32_t AHeight, int32_t ABitCount);
  // Releases the rows and the device context.
  void FreeDIB();
  // The memory device context the rows are selected into; null while empty.
  platform::HDC DC() const { return FDC.get(); }

  void* ScanLine(int32_t Row) override;
  int32_t BitCount() override { return FBitCount; }
  int32_t Height() override { return FHeight; }
  int32_t Width() override { return FWidth; }
  TIEPixelFormat PixelFormat() override;
  int32_t RowLen() override { return FRowLen; }
  TRGB* PaletteBuffer() override { return nullptr; }
  TRGB GetPaletteColor(int32_t) override { return TRGB{}; }
  void SetPaletteColor(int32_t, const TRGB&) override {}
  int32_t PaletteLength() override { return 0; }
  // ie1g and ie24RGB only; False for any other format (bitmap unchanged).
  [[nodiscard]] bool Allocate(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat) final;
  // Only from another TIEDibbitmap: False for another source (bitmap as it was) and when the
  // section cannot be made (bitmap empty).
  [[nodiscard]] bool Assign(platform::TObject* Source) final;
  void CopyPaletteTo(TIEBaseBitmap*) override {}

  // The bottom row (the lowest address); null while empty.
  uint8_t* Bits() { return FBits; }

private:
  int32_t FWidth = 0, FHeight = 0, FBitCount = 0, FRowLen = 0;
  uint8_t* FBits = nullptr;
  std::unique_ptr<platform::TDIBSurface> FSurface;
  std::unique_ptr<platform::TDeviceContext> FDC;
};

class TIEWorkBitmap {
public:
  TIEWorkBitmap(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel);
  ~TIEWorkBitmap() { FreeBits(); }
  TIEWorkBitmap(const TIEWorkBitmap&) = delete;
  TIEWorkBitmap& operator=(const TIEWorkBitmap&) = delete;

  // Keeps the rows when nothing changes. When the rows cannot be allocated the bitmap is
  // left empty (Bits nil, sizes 0): callers test Bits before writing.
  void SetSize(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel);
  // Row 0 is the top row; rows are stored bottom-up.
  uint8_t* ScanLine(int32_t y) { return Bits + int64_t(RowLen) * (Height - 1 - y); }
  void FreeBits();

  int32_t Width = 0, Height = 0, BitsPerPixel = 0, RowLen = 0;
  uint8_t* Bits = nullptr;
};

}  // namespace imaging
