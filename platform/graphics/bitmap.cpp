/*
 * Keeps a raster image in one in-memory surface, with a device context that has the surface
 * selected from construction on and a canvas made on demand over that context. Changes of size or
 * depth go through Realloc, which saves the old pixels in a temporary surface, rebuilds the memory
 * and copies the shared area back. Assign and WrapBits replace the surface's contents directly.
 * These changes end in Changed, which sets the modified flag and fires OnChange. Writing through a
 * ScanLine pointer does not, so such a caller reports the change with SetModified(true).
 */
#include "platform/graphics/bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics/blit.h"
#include "platform/graphics/screen.h"

namespace platform {

namespace {

class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TDeviceContext* DC) : FDC(DC) {}

protected:
  // The handle is the bitmap's own device context, so canvas drawing lands directly in the
  // bitmap's surface.
  void CreateHandle() override { FHandle = FDC; }

private:
  TDeviceContext* FDC;
};

// Copies pixels of the overlapping top-left area, converting through colours when the
// formats differ.
void CopyPixels(const TDIBSurface& Src, TDIBSurface& Dst) {
  const int32_t w = std::min(Src.Width(), Dst.Width()), h = std::min(Src.Height(), Dst.Height());
  if (w <= 0) return;  // rows of no columns have no memory to copy into
  // Up to 8 bits a pixel is an index, so equal depth is not enough: the tables must match too, or
  // the same number would mean another colour.
  const bool same = Src.BitCount() == Dst.BitCount() && Src.Is555() == Dst.Is555() &&
                    (Src.BitCount() > 8 || Src.ColorTable() == Dst.ColorTable());
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = Src.ScanLine(y);
    uint8_t* d = Dst.ScanLine(y);
    // Whole bytes can be copied at once. A row ending inside a byte goes pixel by pixel, because a
    // byte copy would also change neighbours beyond w: 10 one-bit pixels fill a byte and a
    // quarter, while 16 make exactly 2 bytes.
    if (same && (int64_t(w) * Src.BitCount()) % 8 == 0) {
      std::memcpy(d, s, static_cast<size_t>(int64_t(w) * Src.BitCount() / 8));
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = ReadPixel(s, x, Src.BitCount());
      WritePixel(d, x, Dst.BitCount(), same ? v : Dst.ColorToPixel(static_cast<TColor>(Src.PixelToColor(v))));
    }
  }
}

}  // namespace

// 15-bit and 16-bit formats both give 16, so callers pass the 5-5-5 distinction on separately. The
// 0 of pfCustom is what WrapBits tests to refuse a format.
int32_t PixelFormatBits(TPixelFormat PF) {
  switch (PF) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
    case TPixelFormat::pfDevice: return ScreenColorDepth();
    default: return 0;
  }
}

PLATFORM_CLASS_INFO(TGraphic, TPersistent, {
  b.Property("Height", &TGraphic::Height, &TGraphic::SetHeight);
  b.Property("Width", &TGraphic::Width, &TGraphic::SetWidth);
})

void TGraphic::SetModified(bool V) {
  if (V) Changed(this);
  else FModified = false;
}

void TGraphic::Changed(TObject*) {
  FModified = true;
  if (OnChange.Assigned()) OnChange(this);
}

PLATFORM_CLASS_INFO(TBitmap, TGraphic, {
  b.Property("HandleType", &TBitmap::HandleType, &TBitmap::SetHandleType);
  b.Property("Monochrome", &TBitmap::Monochrome, &TBitmap::SetMonochrome);
  b.Property("PixelFormat", &TBitmap::PixelFormat, &TBitmap::SetPixelFormat);
})

TBitmap::TBitmap() : FDC(std::make_unique<TDeviceContext>()) {
  // Even an empty surface gets a depth, since SetSize later reuses the surface's bit count.
  FSurface.Reallocate(0, 0, ScreenColorDepth());
  FSurface.Stock = true;  // owned here, never by DeleteObject
  FDC->Select(&FSurface);
}

TBitmap::~TBitmap() {
  // The canvas holds a raw pointer to the device context, and the context has the surface
  // selected, so they are released in that order, before the surface member is destroyed.
  FCanvas.reset();
  FDC.reset();
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TBitmapCanvas>(FDC.get());
    FCanvas->OnChange = TNotifyEvent(this, &TBitmap::CanvasChanged);
  }
  return FCanvas.get();
}

void TBitmap::CanvasChanged(TObject*) { Changed(this); }

// With Keep, the old pixels survive in a temporary surface, because Reallocate replaces the memory
// they live in. Without it the result is plain white.
void TBitmap::Realloc(int32_t W, int32_t H, int32_t Bits, bool Is555, bool Keep) {
  TDIBSurface old;
  if (Keep && !Empty()) {
    old.Reallocate(FSurface.Width(), FSurface.Height(), FSurface.BitCount(), FSurface.Is555());
    old.ColorTable() = FSurface.ColorTable();
    CopyPixels(FSurface, old);
  }
  std::vector<TRGBQuad> table;
  // A custom colour table outlives a resize at the same depth. It has to be back in place before
  // white is looked up and the old pixels are copied, as both depend on it.
  if (Bits == FSurface.BitCount()) table = FSurface.ColorTable();
  FSurface.Reallocate(W, H, Bits, Is555);
  if (!table.empty()) FSurface.ColorTable() = table;
  if (W > 0 && H > 0) {
    // One white row, copied into the others: a per-pixel fill of a large picture costs
    // seconds before its pixels are even read.
    const uint32_t white = FSurface.ColorToPixel(clWhite);
    for (int32_t x = 0; x < W; ++x) FSurface.SetPixelValue(x, 0, white);
    const size_t row = static_cast<size_t>(TDIBSurface::BytesPerRow(W, Bits));
    for (int32_t y = 1; y < H; ++y) std::memcpy(FSurface.ScanLine(y), FSurface.ScanLine(0), row);
  }
  if (Keep && !old.BoundsRect().IsEmpty()) CopyPixels(old, FSurface);
}

void TBitmap::SetSize(int32_t W, int32_t H) {
  if (W < 0) W = 0;
  if (H < 0) H = 0;
  // An unchanged size returns before Realloc, so row pointers stay valid and OnChange does not
  // fire.
  if (W == Width() && H == Height()) return;
  Realloc(W, H, FSurface.BitCount(), FSurface.Is555(), true);
  Changed(this);
}

TPixelFormat TBitmap::PixelFormat() const {
  // A device bitmap reports pfDevice whatever its real depth, so SetPixelFormat can tell pfDevice
  // from an explicit format of the same depth.
  if (FHandleType == TBitmapHandleType::bmDDB) return TPixelFormat::pfDevice;
  switch (FSurface.BitCount()) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16: return FSurface.Is555() ? TPixelFormat::pf15bit : TPixelFormat::pf16bit;
    case 24: return TPixelFormat::pf24bit;
    case 32: return TPixelFormat::pf32bit;
    default: return TPixelFormat::pfCustom;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat PF) {
  if (PF == PixelFormat()) return;
  if (PF == TPixelFormat::pfCustom) throw EInvalidGraphic("Invalid pixel format");
  const int32_t bits = PixelFormatBits(PF);
  const bool is555 = PF == TPixelFormat::pf15bit;
  FHandleType = PF == TPixelFormat::pfDevice ? TBitmapHandleType::bmDDB : TBitmapHandleType::bmDIB;
  // Pixels are rebuilt just when their layout differs. Going from pfDevice to pf24bit on a 24-bit
  // screen changes the handle type alone and leaves the memory where it is.
  if (bits != FSurface.BitCount() || is555 != FSurface.Is555()) Realloc(Width(), Height(), bits, is555, true);
  Changed(this);
}

void TBitmap::SetHandleType(TBitmapHandleType V) {
  if (V == FHandleType) return;
  // Turning into a device bitmap converts to the screen's depth; the way back to bmDIB changes the
  // type alone.
  if (V == TBitmapHandleType::bmDDB && FSurface.BitCount() != ScreenColorDepth())
    Realloc(Width(), Height(), ScreenColorDepth(), false, true);
  FHandleType = V;
  Changed(this);
}

void TBitmap::SetMonochrome(bool V) {
  if (V == Monochrome()) return;
  SetPixelFormat(V ? TPixelFormat::pf1bit : TPixelFormat::pfDevice);
}

uint8_t* TBitmap::ScanLine(int32_t Row) {
  if (Row < 0 || Row >= Height()) throw EInvalidGraphicOperation("Scan line index out of range");
  return FSurface.ScanLine(Row);
}

void TBitmap::WrapBits(uint8_t* Bits, int32_t W, int32_t H, TPixelFormat PF, int32_t Stride) {
  const int32_t bits = PixelFormatBits(PF);
  if (bits == 0) throw EInvalidGraphic("Invalid pixel format");
  // The surface now points at the caller's memory. The format was checked first, so a refused call
  // leaves the bitmap as it was.
  FSurface.Borrow(Bits, W, H, bits, Stride, PF == TPixelFormat::pf15bit);
  FHandleType = PF == TPixelFormat::pfDevice ? TBitmapHandleType::bmDDB : TBitmapHandleType::bmDIB;
  Changed(this);
}

void TBitmap::Assign(const TPersistent* Source) {
  if (!Source) {
    // Null empties the bitmap but keeps its depth and 5-5-5 flag, so a later SetSize continues in
    // the same format.
    FSurface.Reallocate(0, 0, FSurface.BitCount() ? FSurface.BitCount() : ScreenColorDepth(), FSurface.Is555());
    Changed(this);
    return;
  }
  if (Source->Is<TBitmap>()) {
    const auto* s = static_cast<const TBitmap*>(Source);
    if (s == this) return;
    FSurface.Reallocate(s->Width(), s->Height(), s->FSurface.BitCount(), s->FSurface.Is555());
    FSurface.ColorTable() = s->FSurface.ColorTable();
    // The padded row length is used rather than a stride, since a source wrapped around a caller's
    // rows may have a larger stride than this surface.
    const size_t row = static_cast<size_t>(TDIBSurface::BytesPerRow(s->Width(), s->FSurface.BitCount()));
    for (int32_t y = 0; y < s->Height(); ++y) std::memcpy(FSurface.ScanLine(y), s->FSurface.ScanLine(y), row);
    FHandleType = s->FHandleType;
    Changed(this);
    return;
  }
  TGraphic::Assign(Source);
}

int32_t TBitmap::GetPaletteEntries(int32_t Start, int32_t Count, TPaletteEntry* Entries) const {
  const auto& t = FSurface.ColorTable();
  int32_t n = 0;
  // Stops at the first index outside the table, so a negative Start moves nothing, and Start 250
  // with Count 10 on 256 entries returns 6.
  for (int32_t i = Start; i < Start + Count && i >= 0 && i < static_cast<int32_t>(t.size()); ++i, ++n)
    Entries[n] = TPaletteEntry{t[size_t(i)].rgbRed, t[size_t(i)].rgbGreen, t[size_t(i)].rgbBlue, 0};
  return n;
}

int32_t TBitmap::SetPaletteEntries(int32_t Start, int32_t Count, const TPaletteEntry* Entries) {
  auto& t = FSurface.ColorTable();
  int32_t n = 0;
  for (int32_t i = Start; i < Start + Count && i >= 0 && i < static_cast<int32_t>(t.size()); ++i, ++n)
    t[size_t(i)] = TRGBQuad{Entries[n].peBlue, Entries[n].peGreen, Entries[n].peRed, 0};
  // Pixels keep their indices but show other colours now, which counts as a change once at least
  // one entry was replaced.
  if (n > 0) Changed(this);
  return n;
}

void TBitmap::Draw(TCanvas& ACanvas, const TRect& Rect) {
  // An empty bitmap has no source extent to stretch, so the canvas is left untouched and its
  // handle is not even asked for.
  if (Empty()) return;
  HDC dst = ACanvas.Handle();
  StretchBlt(dst, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), FDC.get(), 0, 0, Width(), Height(),
             static_cast<uint32_t>(ACanvas.CopyMode));
}

}  // namespace platform
