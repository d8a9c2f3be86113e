/*
 * Allocates, addresses and frees the padded bottom-up rows behind two image classes. CreateDIB
 * makes the rows, wraps them in a surface and selects that into a memory context; Allocate and
 * Assign both go through it, and FreeDIB undoes it in reverse order. TIEWorkBitmap uses the same
 * row arithmetic without a surface or context.
 */
#include "imaging/core/dib/ie_dib_bitmap.h"

#include <cstring>
#include <new>

#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "platform/graphics/surface.h"

namespace imaging {

bool TIEDibbitmap::CreateDIB(int32_t AWidth, int32_t AHeight, int32_t ABitCount) {
  if (AWidth <= 0 || AHeight <= 0 || (ABitCount != 1 && ABitCount != 24)) return false;
  // From here on a failure leaves the bitmap empty, since the old rows are gone.
  FreeDIB();
  // Rounds a row up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
  // units, so 32 bytes.
  const int64_t rowLen = (int64_t(AWidth) * ABitCount + 31) / 32 * 4;
  if (rowLen > INT32_MAX) return false;
  void* bits = IEGlobalAlloc(rowLen * AHeight);
  if (!bits) return false;
  FBits = static_cast<uint8_t*>(bits);
  FWidth = AWidth;
  FHeight = AHeight;
  FBitCount = ABitCount;
  FRowLen = int32_t(rowLen);
  FSurface = std::make_unique<platform::TDIBSurface>();
  // FBits still belongs to this class: FreeDIB frees it once the surface has gone.
  FSurface->Borrow(FBits, AWidth, AHeight, ABitCount, FRowLen);
  if (ABitCount == 1) FSurface->ColorTable() = {platform::TRGBQuad{0, 0, 0, 0}, platform::TRGBQuad{255, 255, 255, 0}};
  FDC.reset(platform::CreateCompatibleDC(nullptr));
  platform::SelectObject(FDC.get(), FSurface.get());
  return true;
}

void TIEDibbitmap::FreeDIB() {
  // The context lets go of the surface before the surface and its rows go.
  FDC.reset();
  FSurface.reset();
  if (FBits) {
    void* p = FBits;
    IEGlobalFree(p);
  }
  FBits = nullptr;
  FWidth = FHeight = FBitCount = FRowLen = 0;
}

// Row 0 is the top row and lies last in memory: with 3 rows of 32 bytes it starts at byte 64.
void* TIEDibbitmap::ScanLine(int32_t Row) { return FBits + int64_t(FRowLen) * (FHeight - 1 - Row); }

TIEPixelFormat TIEDibbitmap::PixelFormat() { return FBitCount == 1 ? ie1g : FBitCount == 24 ? ie24RGB : ieNull; }

bool TIEDibbitmap::Allocate(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat) {
  if (APixelFormat == ie1g) return CreateDIB(AWidth, AHeight, 1);
  if (APixelFormat == ie24RGB) return CreateDIB(AWidth, AHeight, 24);
  return false;
}

bool TIEDibbitmap::Assign(platform::TObject* Source) {
  auto* src = dynamic_cast<TIEDibbitmap*>(Source);
  // Self-assignment has to stop here: CreateDIB would free the very rows that are to be copied.
  if (src == this) return true;
  if (!src) return false;
  if (!CreateDIB(src->FWidth, src->FHeight, src->FBitCount)) return false;
  std::memcpy(FBits, src->FBits, size_t(int64_t(FRowLen) * FHeight));
  return true;
}

TIEWorkBitmap::TIEWorkBitmap(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel) {
  if (AWidth > 0 && AHeight > 0) SetSize(AWidth, AHeight, ABitsPerPixel);
}

void TIEWorkBitmap::SetSize(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel) {
  // With the same size and live rows the old pixels stay, uncleared.
  if (AWidth == Width && AHeight == Height && ABitsPerPixel == BitsPerPixel && Bits) return;
  FreeBits();
  if (AWidth <= 0 || AHeight <= 0 || ABitsPerPixel <= 0) return;
  const int64_t rowLen = (int64_t(AWidth) * ABitsPerPixel + 31) / 32 * 4;
  if (rowLen > INT32_MAX) return;  // RowLen could not hold it
  Bits = static_cast<uint8_t*>(IEHybridAlloc(rowLen * AHeight));
  if (!Bits) return;
  Width = AWidth;
  Height = AHeight;
  BitsPerPixel = ABitsPerPixel;
  RowLen = int32_t(rowLen);
}

void TIEWorkBitmap::FreeBits() {
  if (Bits) {
    void* p = Bits;
    IEHybridFree(p);
  }
  Bits = nullptr;
  Width = Height = BitsPerPixel = RowLen = 0;
}

}  // namespace imaging
