// TIEBitmap over a GUI-library bitmap (ieTBitmap): allocation, wrapping a caller's bitmap,
// keeping the fields in step with it, its row cache and colour table.
#include <algorithm>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_tbitmap_helpers.h"
#include "platform/graphics/bitmap.h"

namespace imaging {

using platform::TPixelFormat;

namespace {
std::string NotAllowed(const char* name, const char* dot) {
  return std::string(name) + " pixel format not allowed when Location=ieTBitmap" + dot +
         " Please set TVoradIrView.LegacyBitmap=false.";
}

// GUI bitmaps pad rows to 32 bits whatever the image's row alignment.
int32_t TBitmapRowLen(int32_t w, int32_t bits) { return IEBitmapRowLen(w, bits, 32); }

// The image format that addresses the bitmap's rows. Rows of 4 or 16 bits have no image
// format: taking them as 24-bit rows would read and write past their end, so such a bitmap
// is first converted to 24 bits. Device-format bitmaps hold 32-bit rows. Returns ieNull
// when the bitmap cannot be converted.
TIEPixelFormat AddressableFormat(platform::TBitmap& bmp, bool isAlpha) {
  switch (bmp.Surface().BitCount()) {
    case 1: return ie1g;
    case 8: return (isAlpha || IEIsGrayTBitmapPalette(bmp)) ? ie8g : ie8p;
    case 24: return ie24RGB;
    case 32: return ie32RGB;
    case 0: return ie24RGB;  // empty
    default: break;
  }
  try {
    bmp.SetPixelFormat(TPixelFormat::pf24bit);
  } catch (const std::exception&) {
    return ieNull;
  }
  return ie24RGB;
}
}  // namespace

bool TIEBitmap::AllocateTBitmapStorage() {
  const int64_t phys = IEGetPhysicalMemory(false);
  if (phys > 0 && int64_t(FRowLen) * FHeight > phys) return false;
  // The bitmap object is kept when there is one: callers hold it (GetTBitmap, GetCanvas).
  if (!FTBitmap) {
    FTBitmap = new platform::TBitmap();
    FExternalTBitmap = false;
  }
  try {
    platform::TBitmap& bmp = *FTBitmap;
    bmp.SetSize(1, 1);
    bmp.SetPixelFormat(TPixelFormat::pfDevice);
    switch (FPixelFormat) {
      case ie1g: bmp.SetPixelFormat(TPixelFormat::pf1bit); break;
      case ie8p:
      case ie8g: bmp.SetPixelFormat(TPixelFormat::pf8bit); break;
      case ie16g:
        bmp.SetPixelFormat(TPixelFormat::pf8bit);
        FPixelFormat = ie8g;
        FBitCount = IEPixelFormatBits[ie8g];
        FChannels = IEPixelFormatChannels[ie8g];
        break;
      case ie24RGB: bmp.SetPixelFormat(TPixelFormat::pf24bit); break;
      case ie32RGB: bmp.SetPixelFormat(TPixelFormat::pf32bit); break;
      case ie32f: throw platform::Exception(NotAllowed("ie32f", ""));
      case ieCMYK: throw platform::Exception(NotAllowed("ieCMYK", "."));
      case ieRGB48: throw platform::Exception(NotAllowed("ieRGB48", ""));
      case ieCIELab: throw platform::Exception(NotAllowed("ieCIELab", ""));
      default: throw platform::Exception("Invalid pixel format");
    }
    FRowLen = TBitmapRowLen(FWidth, FBitCount);
    bmp.SetSize(FWidth, FHeight);
    if (FPixelFormat == ie8g) IESetGrayPalette(bmp);
    BuildRowCache();
    // The bitmap's own default table is the gray ramp, which would read back as ie8g:
    // it takes the image's palette instead.
    if (FPixelFormat == ie8p) UpdateTBitmapPalette();
  } catch (const std::exception&) {
    // The image must read as empty: an owned bitmap stays (callers may hold it) without
    // pixels, a caller's is let go.
    FRowCache.clear();
    if (FExternalTBitmap || !EmptyOwnedTBitmap()) FreeTBitmap();
    return false;
  }
  return true;
}

bool TIEBitmap::ResizeTBitmap(int32_t AWidth, int32_t AHeight) {
  // The rules of every allocation: the memory budget of a load, and no more than the machine has.
  if (AWidth <= 0 || AHeight <= 0 || !IELoadBudgetAllows(AWidth, AHeight, FBitCount)) return false;
  if (!IEImageAllocationGranted()) return false;
  const int64_t phys = IEGetPhysicalMemory(false);
  if (phys > 0 && (int64_t(AWidth) * FBitCount + 31) / 32 * 4 * AHeight > phys) return false;
  try {
    FTBitmap->SetSize(AWidth, AHeight);
  } catch (const std::exception&) {
    return false;
  }
  FWidth = FTBitmap->Width();
  FHeight = FTBitmap->Height();
  FRowLen = TBitmapRowLen(FWidth, FBitCount);
  BuildRowCache();
  return true;
}

bool TIEBitmap::EmptyOwnedTBitmap() {
  try {
    FTBitmap->SetSize(0, 0);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TIEBitmap::AllocationFailed() {
  // No rows: the fields that describe them go with the size, as after FreeImage.
  FWidth = FHeight = FRowLen = FBitCount = FChannels = 0;
  // A kept GUI bitmap of our own would still report its old pixels.
  if (FTBitmap && !FExternalTBitmap && !EmptyOwnedTBitmap()) FreeTBitmap();
}

void TIEBitmap::FreeImageKeepingTBitmap(bool FreeAlpha) {
  platform::TBitmap* keep = FLocation == ieTBitmap ? FTBitmap : nullptr;
  const bool external = FExternalTBitmap;
  if (keep) FTBitmap = nullptr;
  FreeImage(FreeAlpha);
  if (keep) {
    FTBitmap = keep;
    FExternalTBitmap = external;
  }
}

void TIEBitmap::FreeTBitmap() {
  if (!FExternalTBitmap) delete FTBitmap;
  FTBitmap = nullptr;
}

void TIEBitmap::WrapTBitmap(platform::TBitmap* Bmp, bool FreeFirst) {
  if (FreeFirst) FreeImage(true);
  if (!Bmp) return;
  if (Bmp == FTBitmap && Bmp->Width() == FWidth && Bmp->Height() == FHeight &&
      IETPixelFormatToIE(Bmp->PixelFormat()) == FPixelFormat)
    return;
  if (FTBitmap != Bmp && !FExternalTBitmap) FreeTBitmap();
  FLocation = ieTBitmap;
  FExternalTBitmap = true;
  FTBitmap = Bmp;
  WatchExternalTBitmap();
  const TIEPixelFormat pf = AddressableFormat(*Bmp, IsAlpha);
  // 8-bit bitmaps keep the image's format; SyncFromTBitmap settles gray or palette.
  if (pf != ie8p && pf != ie8g) FPixelFormat = pf;
  FWidth = pf == ieNull ? 0 : Bmp->Width();
  FHeight = pf == ieNull ? 0 : Bmp->Height();
  FBitCount = IEPixelFormatBits[FPixelFormat];
  FChannels = IEPixelFormatChannels[FPixelFormat];
  FRowLen = TBitmapRowLen(FWidth, FBitCount);
  BuildRowCache();
  FitAlphaChannel();
}

void TIEBitmap::WatchExternalTBitmap() {
  platform::TBitmap* watched = FTBitmap;
  FExternalTBitmapWatch.Watch(watched, [this, watched] { ExternalTBitmapEnded(watched); });
}

// The watch stays on bitmaps this image let go of: their end is nothing to this image then.
void TIEBitmap::ExternalTBitmapEnded(platform::TBitmap* Ended) {
  if (FTBitmap != Ended || !FExternalTBitmap) return;
  StorageChanged();
  FTBitmap = nullptr;
  FExternalTBitmap = false;
  FRowCache.clear();
  FWidth = FHeight = FRowLen = FBitCount = FChannels = 0;
  Full = false;
  FReallocate = true;
}

void TIEBitmap::SyncFromTBitmap() {
  if (!FTBitmap) return;
  platform::TBitmap& bmp = *FTBitmap;
  const TIEPixelFormat pf = AddressableFormat(bmp, IsAlpha);
  const int32_t w = pf == ieNull ? 0 : bmp.Width(), h = pf == ieNull ? 0 : bmp.Height();
  if (w != FWidth || h != FHeight || pf != FPixelFormat) {
    FWidth = w;
    FHeight = h;
    FPixelFormat = pf;
    FBitCount = IEPixelFormatBits[pf];
    FChannels = IEPixelFormatChannels[pf];
    FRowLen = TBitmapRowLen(FWidth, FBitCount);
    BuildRowCache();
    FitAlphaChannel();
  }
  if (FHeight > 0 && (FRowCache.empty() || bmp.ScanLine(0) != FRowCache[0])) BuildRowCache();
  if (FPixelFormat == ie8p) {
    if (FPaletteLength < 256) {
      FPalette.reset(new TRGB[256]());
      FPaletteLength = 256;
    }
    // Entry by entry without pushing the table back into the bitmap.
    const int32_t n = std::min(bmp.PaletteSize(), 256);
    std::vector<platform::TPaletteEntry> e(size_t(std::max(n, 1)));
    bmp.GetPaletteEntries(0, n, e.data());
    for (int32_t i = 0; i < n; ++i) FPalette[size_t(i)] = IECreateRGB(e[size_t(i)].peRed, e[size_t(i)].peGreen, e[size_t(i)].peBlue);
  }
}

void TIEBitmap::BuildRowCache() {
  StorageChanged();
  FRowCache.clear();
  // Rows of no columns have no memory: however many there are, none is addressed.
  if (!FTBitmap || FTBitmap->Width() <= 0) return;
  const int32_t h = FTBitmap->Height();
  FRowCache.reserve(size_t(std::max(h, 0)));
  for (int32_t y = 0; y < h; ++y) FRowCache.push_back(FTBitmap->ScanLine(y));
}

void TIEBitmap::FreeRowCache() { FRowCache.clear(); }

platform::TBitmap* TIEBitmap::GetTBitmap() {
  if (!SetLocation(ieTBitmap)) return nullptr;
  ApplyCanvasTransform();
  return FTBitmap;
}

platform::TCanvas* TIEBitmap::GetCanvas() {
  if (FLocation != ieTBitmap && !SetLocation(ieTBitmap)) return nullptr;
  ApplyCanvasTransform();
  return FTBitmap ? FTBitmap->Canvas() : nullptr;
}

// The platform's device contexts have no world transform to reset.
void TIEBitmap::ApplyCanvasTransform() {}

void TIEBitmap::UpdateTBitmapPalette() {
  if (FLocation != ieTBitmap || !FTBitmap || FPaletteLength == 0) return;
  const int32_t n = std::min(FPaletteLength, 256);
  std::vector<platform::TPaletteEntry> e(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) e[size_t(i)] = {FPalette[size_t(i)].r, FPalette[size_t(i)].g, FPalette[size_t(i)].b, 0};
  FTBitmap->SetPaletteEntries(0, n, e.data());
}

}  // namespace imaging
