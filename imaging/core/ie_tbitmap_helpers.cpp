/*
 * Translates the GUI bitmap's pixel formats into bit depths and image formats, and carries colour
 * tables across as arrays of TPaletteEntry. IEIsGrayTBitmapPalette recognises the ramp that
 * IESetGrayPalette writes. IECopyTBitmapPalette goes the other way, from bitmap to image, and sets
 * one entry at a time.
 */
#include "imaging/core/ie_tbitmap_helpers.h"

#include <algorithm>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"

namespace imaging {

using platform::TPixelFormat;

int32_t IETPixelFormatBits(TPixelFormat pf) {
  switch (pf) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit: return 15;
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
    default: return 0;
  }
}

TIEPixelFormat IETPixelFormatToIE(TPixelFormat pf) {
  switch (pf) {
    case TPixelFormat::pf1bit: return ie1g;
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: return ie8p;
    // The 15, 16 and 32-bit formats land here too, so pixels of those depths need converting
    // rather than a plain row copy.
    default: return ie24RGB;
  }
}

int32_t IETBitmapRowLen(int32_t width, TPixelFormat pf) { return IEBitmapRowLen(width, IETPixelFormatBits(pf), 32); }

void IESetGrayPalette(platform::TBitmap& bmp) {
  std::vector<platform::TPaletteEntry> e(256);
  for (int i = 0; i < 256; ++i) e[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  bmp.SetPaletteEntries(0, 256, e.data());
}

bool IEIsGrayTBitmapPalette(const platform::TBitmap& bmp) {
  if (bmp.PaletteSize() != 256) return false;
  std::vector<platform::TPaletteEntry> e(256);
  bmp.GetPaletteEntries(0, 256, e.data());
  // Only the three colours are compared; the flags of an entry don't matter.
  for (int i = 0; i < 256; ++i)
    if (e[size_t(i)].peRed != i || e[size_t(i)].peGreen != i || e[size_t(i)].peBlue != i) return false;
  return true;
}

void IECopyTBitmapPalette(const platform::TBitmap& bmp, TIEBitmap& dest) {
  const int32_t n = std::min(bmp.PaletteSize(), 256);
  // At least one element is allocated, so data() has storage behind it even when the bitmap has no
  // colour table.
  std::vector<platform::TPaletteEntry> e(size_t(std::max(n, 1)));
  bmp.GetPaletteEntries(0, n, e.data());
  for (int32_t i = 0; i < n; ++i)
    dest.SetPaletteColor(i, IECreateRGB(e[size_t(i)].peRed, e[size_t(i)].peGreen, e[size_t(i)].peBlue));
}

}  // namespace imaging
