// TIEBitmap pixel access, palette, alpha channel and whole-image tests.
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/core/convert/ie_color_conversion.h"
#include "imaging/core/convert/ie_pixel_conversion.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"

namespace imaging {

namespace {
uint8_t* Row(TIEBitmap& b, int32_t y) { return static_cast<uint8_t*>(b.ScanLine(y)); }

// Pixel x of row y, Size bytes wide; nil for an image without rows (given a size while it had
// no pixels), whose reads give zeros and whose writes store nothing.
uint8_t* At(TIEBitmap& b, int32_t x, int32_t y, int32_t Size) {
  uint8_t* row = Row(b, y);
  return row ? row + int64_t(Size) * x : nullptr;
}

template <class T>
T Read(TIEBitmap& b, int32_t x, int32_t y) {
  T v{};
  if (const uint8_t* p = At(b, x, y, int32_t(sizeof(T)))) std::memcpy(&v, p, sizeof(T));
  return v;
}

// False (nothing stored) without rows.
template <class T>
bool Write(TIEBitmap& b, int32_t x, int32_t y, const T& v) {
  uint8_t* p = At(b, x, y, int32_t(sizeof(T)));
  if (p) std::memcpy(p, &v, sizeof(T));
  return p != nullptr;
}
}  // namespace

uint8_t TIEBitmap::GetPixel8(int32_t x, int32_t y) { return Read<uint8_t>(*this, x, y); }

void TIEBitmap::SetPixel8(int32_t x, int32_t y, uint8_t v) {
  if (Write(*this, x, y, v) && v != 255) Full = false;
}

uint16_t TIEBitmap::GetPixel16(int32_t x, int32_t y) {
  const auto b = Read<std::array<uint8_t, 2>>(*this, x, y);
  return uint16_t(b[0] | (b[1] << 8));
}

void TIEBitmap::SetPixel16(int32_t x, int32_t y, uint16_t v) {
  if (Write(*this, x, y, std::array<uint8_t, 2>{uint8_t(v), uint8_t(v >> 8)}) && v != 65535) Full = false;
}

float TIEBitmap::GetPixelFloat(int32_t x, int32_t y) { return Read<float>(*this, x, y); }

void TIEBitmap::SetPixelFloat(int32_t x, int32_t y, float v) {
  if (Write(*this, x, y, v) && !(v >= 1)) Full = false;
}

TRGB TIEBitmap::GetPixel24(int32_t x, int32_t y) { return Read<TRGB>(*this, x, y); }

void TIEBitmap::SetPixel24(int32_t x, int32_t y, const TRGB& v) { Write(*this, x, y, v); }

uint32_t TIEBitmap::GetPixel32(int32_t x, int32_t y) { return Read<uint32_t>(*this, x, y); }

void TIEBitmap::SetPixel32(int32_t x, int32_t y, uint32_t v) { Write(*this, x, y, v); }

TRGB48 TIEBitmap::GetPixel48(int32_t x, int32_t y) { return Read<TRGB48>(*this, x, y); }

void TIEBitmap::SetPixel48(int32_t x, int32_t y, const TRGB48& v) {
  if (Write(*this, x, y, v) && (v.r != 65535 || v.g != 65535 || v.b != 65535)) Full = false;
}

TRGB* TIEBitmap::GetRGBPixelPtr(int32_t x, int32_t y) { return reinterpret_cast<TRGB*>(At(*this, x, y, 3)); }

void TIEBitmap::GetPixelRGB(int32_t x, int32_t y, TRGB& out) {
  if (!Row(*this, y)) {
    out = TRGB{};
    return;
  }
  switch (FPixelFormat) {
    case ie1g: {
      const uint8_t v = (Row(*this, y)[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      out = TRGB{v, v, v};
      break;
    }
    case ie8p: {
      const uint8_t i = GetPixel8(x, y);
      out = i < FPaletteLength ? FPalette[i] : TRGB{};
      break;
    }
    case ie8g: {
      const uint8_t v = GetPixel8(x, y);
      out = TRGB{v, v, v};
      break;
    }
    case ie16g: {
      const uint8_t v = uint8_t(GetPixel16(x, y) >> 8);
      out = TRGB{v, v, v};
      break;
    }
    case ie24RGB: out = GetPixel24(x, y); break;
    case ie32f: {
      const float f = GetPixelFloat(x, y);
      const uint8_t v = uint8_t(IEClampToByte(int32_t(std::isfinite(f) ? std::trunc(std::fmax(-1.0f, std::fmin(f, 2.0f)) * 255) : 0)));
      out = TRGB{v, v, v};
      break;
    }
    case ieCMYK: {
      const uint8_t* p = Row(*this, y) + 4 * int64_t(x);
      const TCMYK c{p[0], p[1], p[2], p[3]};
      IECMYKToRGB(c, out);
      break;
    }
    case ieRGB48: {
      const TRGB48 v = GetPixel48(x, y);
      out = IECreateRGB(uint8_t(v.r >> 8), uint8_t(v.g >> 8), uint8_t(v.b >> 8));
      break;
    }
    case ieCIELab:
      IECIELabToRGB(out, Row(*this, y) + 3 * int64_t(x));
      break;
    case ie32RGB: std::memcpy(&out, Row(*this, y) + 4 * int64_t(x), 3); break;
    default: out = TRGB{}; break;
  }
}

// A channel that could not be made at the image's size (over a load's budget, out of memory)
// is left without rows: it reads as opaque, as no channel does, and stores nothing.
uint8_t TIEBitmap::GetAlphaValue(int32_t x, int32_t y) {
  if (IsAlpha) return GetPixel8(x, y);
  TIEBitmap* a = GetAlphaChannel();
  return a->IsEmpty() ? 255 : a->GetPixel8(x, y);
}

void TIEBitmap::SetAlphaValue(int32_t x, int32_t y, uint8_t v) {
  TIEBitmap* a = IsAlpha ? this : GetAlphaChannel();
  if (!Write(*a, x, y, v)) return;
  if (v != 255) {
    a->Full = false;
    Full = false;
  }
}

// ---------------------------------------------------------------------------
// Palette

TRGB* TIEBitmap::PaletteBuffer() { return FPalette.get(); }

int32_t TIEBitmap::PaletteLength() { return FPaletteLength; }

TRGB TIEBitmap::GetPaletteColor(int32_t Index) {
  TRGB c{};
  GetPaletteColor(Index, c);
  return c;
}

void TIEBitmap::GetPaletteColor(int32_t Index, TRGB& Out) {
  if (Index >= 0 && Index < FPaletteLength) Out = FPalette[size_t(Index)];
}

void TIEBitmap::SetPaletteColor(int32_t Index, const TRGB& Value) {
  if (Index < 0 || Index >= FPaletteLength) return;
  FPalette[size_t(Index)] = Value;
  UpdateTBitmapPalette();
}

void TIEBitmap::CopyPaletteTo(TIEBaseBitmap* Dest) {
  auto* d = dynamic_cast<TIEBitmap*>(Dest);
  if (!d || d == this) return;
  d->FPalette.reset();
  d->FPaletteLength = 0;
  d->PaletteColors = 256;
  if (FPaletteLength > 0) {
    d->FPalette.reset(new TRGB[size_t(FPaletteLength)]);
    std::memcpy(d->FPalette.get(), FPalette.get(), size_t(FPaletteLength) * sizeof(TRGB));
    d->FPaletteLength = FPaletteLength;
    d->PaletteColors = PaletteColors;
  }
  d->UpdateTBitmapPalette();
}

// ---------------------------------------------------------------------------
// Alpha channel

TIEBitmap* TIEBitmap::GetAlphaChannel() {
  if (IsAlpha) return nullptr;
  if (!FAlphaChannel)
    FAlphaChannel = CreateAlpha(FWidth, FLocation, FHeight).release();
  else
    FitAlphaChannel();
  return FAlphaChannel;
}

TIEBitmap* TIEBitmap::GetAlphaChannelObject() {
  if (!FAlphaChannel) {
    FAlphaChannel = new TIEBitmap();
    FAlphaChannel->IsAlpha = true;
    FAlphaChannel->FLocation = FLocation == ieTBitmap ? ieMemory : FLocation;
  }
  return FAlphaChannel;
}

TIEBitmap* TIEBitmap::GetAlphaChannelToOverwrite(bool Clear) {
  if (IsAlpha) return nullptr;
  if (!FAlphaChannel)
    FAlphaChannel = CreateAlpha(FWidth, FLocation, FHeight, false, Clear).release();
  else
    FitAlphaChannel();
  return FAlphaChannel;
}

void TIEBitmap::FitAlphaChannel() {
  TIEBitmap* a = FAlphaChannel;
  if (!a || FWidth <= 0 || FHeight <= 0) return;
  // Every reader takes the alpha as one byte for each pixel of the image: a channel of
  // another size or depth would be read past its rows. A channel whose size was set while it
  // had no pixels has the fields but no rows: it is made again too.
  const auto fitted = [&] {
    return a->FWidth == FWidth && a->FHeight == FHeight && a->FPixelFormat == ie8g && a->FRowLen > 0;
  };
  if (fitted() && a->IsAlpha) return;
  a->IsAlpha = true;
  if (a->FPixelFormat != ie8g && !a->IsEmpty() && !a->ConvertToPixelFormat(ie8g)) a->FreeImage(true);
  if (fitted()) return;
  // Kept in the same object, which callers hold.
  std::unique_ptr<TIEBitmap> fit = CreateAlpha(FWidth, a->FLocation, FHeight);
  if (fit->IsEmpty()) {
    // No memory for it: an empty channel at least reads as no rows, never as another's.
    a->FreeImage(true);
    return;
  }
  if (a->FPixelFormat == ie8g && a->FRowLen > 0) {
    a->CopyRectTo(fit.get(), 0, 0, a->FWidth, a->FHeight, 0, 0);
    fit->SyncFull();
  }
  a->AdoptStorage(*fit, nullptr);
}

void TIEBitmap::SetAlphaChannelRef(TIEBitmap* Alpha) {
  if (Alpha == this || IsAlpha) return;
  FAlphaChannel = Alpha;
  if (Alpha) Alpha->IsAlpha = true;
}

void TIEBitmap::RemoveAlphaChannel(bool Merge, TColor Background) {
  if (IsAlpha || !FAlphaChannel) return;
  SyncSize();
  if (Merge && FPixelFormat == ie24RGB) FitAlphaChannel();
  if (Merge && FPixelFormat == ie24RGB && !IsEmpty() && !FAlphaChannel->IsEmpty()) {
    const TRGB bg = IETColorToRGB(Background);
    const int32_t c[3] = {bg.b, bg.g, bg.r};
    for (int32_t y = 0; y < FHeight; ++y) {
      const uint8_t* a = static_cast<const uint8_t*>(FAlphaChannel->MapScanLine(y));
      uint8_t* p = static_cast<uint8_t*>(ScanLine(y));
      for (int32_t x = 0; x < FWidth; ++x)
        for (int k = 0; k < 3; ++k) {
          uint8_t& v = p[3 * x + k];
          // floor((p - c) * a / 256): an arithmetic shift rounds toward minus infinity.
          v = uint8_t(c[k] + (((int32_t(v) - c[k]) * int32_t(a[x])) >> 8));
        }
      FAlphaChannel->UnmapScanLine(y);
    }
    FlushMappedRows();
  }
  delete FAlphaChannel;
  FAlphaChannel = nullptr;
}

// ---------------------------------------------------------------------------
// Whole-image tests

void TIEBitmap::SyncFull() {
  SyncSize();
  const int32_t n = IEBitmapRowLen(FWidth, FBitCount, 8);
  // An image given a size while it had no pixels has no rows to read (nor do the two tests below).
  bool full = FWidth > 0 && FHeight > 0 && !IsEmpty();
  for (int32_t y = 0; y < FHeight && full; ++y) {
    const uint8_t* p = Row(*this, y);
    for (int32_t i = 0; i < n; ++i)
      if (p[i] != 255) {
        full = false;
        break;
      }
  }
  Full = full;
}

bool TIEBitmap::IsAllZero() {
  SyncSize();
  if (IsEmpty()) return true;
  const int32_t n = IEBitmapRowLen(FWidth, FBitCount, 8);
  for (int32_t y = 0; y < FHeight; ++y) {
    const uint8_t* p = Row(*this, y);
    for (int32_t i = 0; i < n; ++i)
      if (p[i] != 0) return false;
  }
  return true;
}

bool TIEBitmap::IsGrayScale() {
  SyncSize();
  switch (FPixelFormat) {
    case ie8p:
      for (int32_t i = 0; i < FPaletteLength; ++i)
        if (FPalette[i].r != FPalette[i].g || FPalette[i].g != FPalette[i].b) return false;
      return true;
    case ie24RGB:
    case ie32RGB:
    case ieRGB48: {
      const int32_t step = FPixelFormat == ie24RGB ? 3 : FPixelFormat == ie32RGB ? 4 : 6;
      if (IsEmpty()) return true;
      for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* p = Row(*this, y);
        for (int32_t x = 0; x < FWidth; ++x, p += step) {
          if (FPixelFormat == ieRGB48) {
            if (std::memcmp(p, p + 2, 2) != 0 || std::memcmp(p + 2, p + 4, 2) != 0) return false;
          } else if (p[0] != p[1] || p[1] != p[2]) {
            return false;
          }
        }
      }
      return true;
    }
    default: return true;
  }
}

bool TIEBitmap::SetPixelFormat(TIEPixelFormat Format) {
  if (Format == PixelFormat()) return true;  // a GUI bitmap's format as it is now
  return ConvertToPixelFormat(Format);
}

}  // namespace imaging
