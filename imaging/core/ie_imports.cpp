// Moving pixels between TIEBitmap and its neighbours: GUI-library bitmaps, DIBs and masks.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/dib/ie_dib_bitmap.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/core/ie_mask.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics_objects.h"

namespace imaging {

namespace {

// The first entries of the bitmap's colour table into the palette (red, green, blue into
// TRGB order).
void ReadPaletteFromTBitmap(platform::TBitmap* Bmp, TIEBitmap* Image, int32_t Count) {
  std::vector<platform::TPaletteEntry> e(static_cast<size_t>(Count));
  const int32_t n = Bmp->GetPaletteEntries(0, Count, e.data());
  for (int32_t i = 0; i < std::min(n, Count); ++i)
    Image->SetPaletteColor(i, TRGB{e[size_t(i)].peBlue, e[size_t(i)].peGreen, e[size_t(i)].peRed});
}

// A 1-bit bitmap whose table is black then white (or missing) reads as plain bits.
bool BlackAndWhite(platform::TBitmap* Bmp) {
  platform::TPaletteEntry e[2];
  const int32_t n = Bmp->GetPaletteEntries(0, 2, e);
  if (n < 2) return true;
  auto is = [](const platform::TPaletteEntry& p, uint8_t v) { return p.peRed == v && p.peGreen == v && p.peBlue == v; };
  return is(e[0], 0) && is(e[1], 255);
}

// Rows of Bmp into a new memory image in the matching format; nullptr for formats that
// have no match or when the image cannot be made.
std::unique_ptr<TIEBitmap> FromTBitmap(platform::TBitmap* Bmp) {
  using platform::TPixelFormat;
  const int32_t w = Bmp->Width(), h = Bmp->Height();
  const TPixelFormat f = Bmp->PixelFormat();
  TIEPixelFormat pf;
  switch (f) {
    case TPixelFormat::pf1bit: pf = BlackAndWhite(Bmp) ? ie1g : ie8p; break;
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: pf = ie8p; break;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
    case TPixelFormat::pf24bit: pf = ie24RGB; break;
    case TPixelFormat::pf32bit: pf = ie32RGB; break;
    default: return nullptr;
  }
  auto img = std::make_unique<TIEBitmap>();
  if (!img->SetLocation(ieMemory) || !img->Allocate(w, h, pf)) return nullptr;
  if (pf == ie8p) ReadPaletteFromTBitmap(Bmp, img.get(), f == TPixelFormat::pf1bit ? 2 : f == TPixelFormat::pf4bit ? 16 : 256);
  const int32_t srcLen = ((w * (f == TPixelFormat::pf1bit ? 1 : f == TPixelFormat::pf4bit ? 4 : f == TPixelFormat::pf8bit ? 8
                                : f == TPixelFormat::pf24bit ? 24 : f == TPixelFormat::pf32bit ? 32 : 16)) + 7) / 8;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = Bmp->ScanLine(y);
    uint8_t* d = static_cast<uint8_t*>(img->ScanLine(y));
    switch (f) {
      case TPixelFormat::pf1bit:
        if (pf == ie1g)
          std::memcpy(d, s, size_t(std::min(srcLen, img->RowLen())));
        else
          for (int32_t x = 0; x < w; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      case TPixelFormat::pf4bit:
        for (int32_t x = 0; x < w; ++x) d[x] = (x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4;
        break;
      case TPixelFormat::pf15bit:
      case TPixelFormat::pf16bit:
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t v = uint32_t(s[2 * x]) | (uint32_t(s[2 * x + 1]) << 8);
          uint8_t* p = d + size_t(x) * 3;
          if (f == TPixelFormat::pf15bit) {
            p[2] = uint8_t(((v >> 10) & 31) * 8);
            p[1] = uint8_t(((v >> 5) & 31) * 8);
          } else {
            p[2] = uint8_t((v >> 11) * 8);
            p[1] = uint8_t(((v >> 5) & 63) * 4);
          }
          p[0] = uint8_t((v & 31) * 8);
        }
        break;
      default:
        std::memcpy(d, s, size_t(std::min(srcLen, img->RowLen())));
        break;
    }
  }
  img->Full = false;
  return img;
}

}  // namespace

bool TIEBitmap::CopyFromTBitmap(platform::TBitmap* Bmp) {
  if (!Bmp) return false;
  std::unique_ptr<TIEBitmap> img = FromTBitmap(Bmp);
  if (!img) return false;
  // A GUI-bitmap image holds 1, 24 or 32-bit rows; the caller's bitmap is not touched.
  if (FLocation == ieTBitmap && img->PixelFormat() != ie1g && img->PixelFormat() != ie24RGB &&
      img->PixelFormat() != ie32RGB && !img->SetPixelFormat(ie24RGB))
    return false;
  if (!AssignImage(img.get())) return false;
  if (Width() != img->Width() || Height() != img->Height() || PixelFormat() != img->PixelFormat()) return false;
  // A copy of a GUI bitmap has no alpha channel; an old one would no longer fit.
  RemoveAlphaChannel();
  Full = false;
  return true;
}

bool TIEBitmap::CopyFromTIEDibbitmap(TIEDibbitmap* Dib) {
  if (!Dib) return true;
  const int32_t bits = Dib->BitCount();
  const TIEPixelFormat pf = bits == 1 ? ie1g : bits == 8 ? ie8g : bits == 24 ? ie24RGB : ieNull;
  if (pf == ieNull) return true;
  if (!Allocate(Dib->Width(), Dib->Height(), pf)) return false;
  const int32_t n = std::min(RowLen(), Dib->RowLen());
  for (int32_t y = 0; y < Height(); ++y) std::memcpy(ScanLine(y), Dib->ScanLine(y), size_t(n));
  FlushMappedRows();
  return true;
}

bool TIEBitmap::CopyFromTIEMask(TIEMask* Mask) {
  if (!Mask) {
    Fill(255);
    Full = true;
    return true;
  }
  const int32_t bpp = Mask->BitsPerPixel();
  if (bpp != 1 && bpp != 8) return true;
  if (!Allocate(Mask->Width(), Mask->Height(), bpp == 1 ? ie1g : ie8g)) return false;
  const int32_t n = std::min(RowLen(), Mask->RowLen());
  for (int32_t y = 0; y < Height(); ++y) std::memcpy(ScanLine(y), Mask->ScanLine(y), size_t(n));
  FlushMappedRows();
  Full = Mask->Full;
  return true;
}

void TIEBitmap::CopyToTIEMask(TIEMask* Mask) {
  if (!Mask) return;
  const TIEPixelFormat pf = PixelFormat();
  // An image without pixels has nothing to put in the mask.
  if ((pf != ie1g && pf != ie8g && pf != ie24RGB) || IsEmpty()) return;
  const int32_t w = Width(), h = Height();
  Mask->AllocateBits(w, h, pf == ie1g ? 1 : 8);
  if (Mask->Width() != w || Mask->Height() != h) return;
  const int32_t n = std::min(RowLen(), Mask->RowLen());
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(ScanLine(y));
    uint8_t* d = Mask->ScanLine(y);
    if (pf == ie24RGB) {
      // Grey levels on the mask's own scale, 255 fully selected.
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = s + size_t(x) * 3;
        d[x] = uint8_t(std::clamp((p[2] * IEGrayWeightR + p[1] * IEGrayWeightG + p[0] * IEGrayWeightB) / 100, 0, 255));
      }
    } else {
      std::memcpy(d, s, size_t(n));
    }
  }
  // The selection box follows the pixels, or the mask would read as empty.
  Mask->SyncBoundingBox();
  Mask->Full = pf == ie24RGB ? false : Full;
}

}  // namespace imaging
