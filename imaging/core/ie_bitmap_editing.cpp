// TIEBitmap fills, rectangle copies, size changes and assignment.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/convert/ie_color_conversion.h"
#include "imaging/core/convert/ie_pixel_conversion.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_rect_clip.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

// The bytes of one pixel of the fill value, by format; False when the format has no
// fill value (ieNull, or a colour conversion that is not available).
bool FillPixel(TIEPixelFormat pf, double v, std::vector<uint8_t>& px, bool& white) {
  const int64_t n = platform::SafeTrunc(v);
  const TRGB rgb = IETColorToRGB(TColor(n));
  white = rgb.r == 255 && rgb.g == 255 && rgb.b == 255;
  switch (pf) {
    case ie1g: px = {uint8_t(n != 0 ? 1 : 0)}; white = n != 0; return true;
    case ie8p:
    case ie8g: px = {uint8_t(n)}; white = uint8_t(n) == 255 && n == 255; return true;
    case ie16g: px = {uint8_t(n), uint8_t(n >> 8)}; white = n == 65535; return true;
    case ie24RGB: px = {rgb.b, rgb.g, rgb.r}; return true;
    case ie32f: {
      const float f = float(v);
      px.resize(4);
      std::memcpy(px.data(), &f, 4);
      white = v == 1;
      return true;
    }
    case ieCMYK: {
      TCMYK c;
      IERGBToCMYK(rgb, c);
      px = {c.c, c.m, c.y, c.k};
      return true;
    }
    case ieRGB48: {
      const TRGB48 w{uint16_t(rgb.r * 257), uint16_t(rgb.g * 257), uint16_t(rgb.b * 257)};
      px.resize(6);
      std::memcpy(px.data(), &w, 6);
      return true;
    }
    case ieCIELab:
      px.resize(3);
      IERGBToCIELab(px.data(), rgb);
      return true;
    case ie32RGB: px = {rgb.b, rgb.g, rgb.r}; return true;  // the fourth byte is kept
    default: return false;
  }
}

int32_t BytesPerPixel(TIEPixelFormat pf) {
  switch (pf) {
    case ie8p:
    case ie8g: return 1;
    case ie16g: return 2;
    case ie24RGB:
    case ieCIELab: return 3;
    case ie32f:
    case ieCMYK:
    case ie32RGB: return 4;
    case ieRGB48: return 6;
    default: return 0;
  }
}

void SetBit(uint8_t* row, int32_t x, bool on) {
  if (on)
    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
  else
    row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
}

bool GetBit(const uint8_t* row, int32_t x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

}  // namespace

void TIEBitmap::Fill(double Value) {
  SyncSize();
  std::vector<uint8_t> px;
  bool white = false;
  // An image given a size while it had no pixels has no rows to fill.
  if (FWidth <= 0 || FHeight <= 0 || IsEmpty() || !FillPixel(FPixelFormat, Value, px, white)) return;
  const uint8_t saved = Access;
  // ie32RGB keeps its fourth byte, so its rows must be read.
  Access = FPixelFormat == ie32RGB ? (ieaRead | ieaWrite) : ieaWrite;
  try {
    std::vector<uint8_t> row(size_t(FRowLen), 0);
    const int32_t bpp = BytesPerPixel(FPixelFormat);
    if (FPixelFormat == ie1g) {
      std::fill(row.begin(), row.end(), px[0] ? 0xFF : 0x00);
    } else if (bpp == 1) {
      std::fill(row.begin(), row.end(), px[0]);  // whole rows, padding included
    } else if (FPixelFormat != ie32RGB) {
      for (int32_t x = 0; x < FWidth; ++x) std::memcpy(row.data() + int64_t(x) * bpp, px.data(), size_t(bpp));
    }
    for (int32_t y = 0; y < FHeight; ++y) {
      uint8_t* p = static_cast<uint8_t*>(ScanLine(y));
      if (FPixelFormat == ie32RGB) {
        for (int32_t x = 0; x < FWidth; ++x) std::memcpy(p + 4 * int64_t(x), px.data(), 3);
      } else {
        std::memcpy(p, row.data(), size_t(FRowLen));
      }
    }
    FlushMappedRows();
  } catch (...) {
    Access = saved;
    throw;
  }
  Access = saved;
  Full = white;
}

void TIEBitmap::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Value) {
  SyncSize();
  std::vector<uint8_t> px;
  bool white = false;
  if (IsEmpty() || !FillPixel(FPixelFormat, Value, px, white)) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, FWidth - 1);
  y2 = std::min(y2, FHeight - 1);
  if (y2 < y1 || x2 < x1) return;
  const int32_t bpp = BytesPerPixel(FPixelFormat);
  const int32_t copy = FPixelFormat == ie32RGB ? 3 : bpp;
  for (int32_t y = y1; y <= y2; ++y) {
    uint8_t* p = static_cast<uint8_t*>(ScanLine(y));
    if (FPixelFormat == ie1g) {
      for (int32_t x = x1; x <= x2; ++x) SetBit(p, x, px[0] != 0);
    } else {
      for (int32_t x = x1; x <= x2; ++x) std::memcpy(p + int64_t(x) * bpp, px.data(), size_t(copy));
    }
  }
  FlushMappedRows();
}

bool TIEBitmap::SharesRowsWith(TIEBitmap& Other) {
  if (&Other == this) return true;
  // Two wrappers of one GUI bitmap address the same rows.
  return FLocation == ieTBitmap && Other.FLocation == ieTBitmap && FTBitmap && FTBitmap == Other.FTBitmap;
}

void TIEBitmap::CopyRectTo(TIEBitmap* Dest, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy) {
  if (!Dest) return;
  SyncSize();
  Dest->SyncSize();
  // Clipped in 64 bits: a pixel of the rectangle is copied where it lies inside both images,
  // so a rectangle starting left of or above the source keeps its pixels in place.
  TIECopyRect r;
  if (FRowLen <= 0 || Dest->FRowLen <= 0) return;  // sized while empty: no rows to copy from or to
  if (!IEClipCopyRect(sx, sy, w, h, dx, dy, FWidth, FHeight, Dest->FWidth, Dest->FHeight, r)) return;
  const TIEPixelFormat spf = FPixelFormat, dpf = Dest->FPixelFormat;
  const bool bits = spf == ie1g && dpf == ie1g;
  const bool bitsTo24 = spf == ie1g && dpf == ie24RGB;
  const int32_t bpp = spf == dpf ? BytesPerPixel(spf) : 0;
  if (!bits && !bitsTo24 && bpp == 0) return;
  // Within one image the rows are taken in the order that reads each source row before the
  // copy writes over it, and a source row is read whole before it is written.
  const bool same = SharesRowsWith(*Dest);
  const bool upward = same && r.DstY > r.SrcY;
  std::vector<uint8_t> held;
  for (int32_t k = 0; k < r.Height; ++k) {
    const int32_t y = upward ? r.Height - 1 - k : k;
    // Mapped read-only so that the source row survives the destination's ScanLine and is
    // never written back over it when both are the same file-backed image.
    const uint8_t access = Access;
    Access = ieaRead;
    const uint8_t* s = static_cast<const uint8_t*>(MapScanLine(r.SrcY + y));
    Access = access;
    if (same && bits) {
      held.assign(s, s + FRowLen);
      s = held.data();
    }
    uint8_t* d = static_cast<uint8_t*>(Dest->ScanLine(r.DstY + y));
    if (bits) {
      for (int32_t x = 0; x < r.Width; ++x) SetBit(d, r.DstX + x, GetBit(s, r.SrcX + x));
    } else if (bitsTo24) {
      for (int32_t x = 0; x < r.Width; ++x)
        std::memset(d + 3 * int64_t(r.DstX + x), GetBit(s, r.SrcX + x) ? 255 : 0, 3);
    } else {
      std::memmove(d + int64_t(r.DstX) * bpp, s + int64_t(r.SrcX) * bpp, size_t(r.Width) * size_t(bpp));
    }
    UnmapScanLine(r.SrcY + y);
  }
  Dest->FlushMappedRows();
  FlushMappedRows();
}

void TIEBitmap::MergeAlphaRectTo(TIEBitmap* Dest, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                                 int32_t dy) {
  if (!Dest) return;
  TIEBitmap* sa = IsAlpha ? this : GetAlphaChannel();
  TIEBitmap* da = Dest->IsAlpha ? Dest : Dest->GetAlphaChannel();
  if (!sa || !da) return;
  sa->SyncSize();
  da->SyncSize();
  if (sa->FPixelFormat != ie8g || da->FPixelFormat != ie8g || sa->FRowLen <= 0 || da->FRowLen <= 0) return;
  // The rectangle as CopyRectTo clips it.
  TIECopyRect r;
  if (!IEClipCopyRect(sx, sy, w, h, dx, dy, sa->FWidth, sa->FHeight, da->FWidth, da->FHeight, r)) return;
  const bool same = sa->SharesRowsWith(*da);
  const bool upward = same && r.DstY > r.SrcY;
  std::vector<uint8_t> held;
  for (int32_t k = 0; k < r.Height; ++k) {
    const int32_t y = upward ? r.Height - 1 - k : k;
    const uint8_t access = sa->Access;
    sa->Access = ieaRead;
    const uint8_t* s = static_cast<const uint8_t*>(sa->MapScanLine(r.SrcY + y));
    sa->Access = access;
    if (same) {
      held.assign(s, s + sa->FRowLen);
      s = held.data();
    }
    uint8_t* d = static_cast<uint8_t*>(da->ScanLine(r.DstY + y));
    for (int32_t x = 0; x < r.Width; ++x) d[r.DstX + x] = std::max(d[r.DstX + x], s[r.SrcX + x]);
    sa->UnmapScanLine(r.SrcY + y);
  }
  da->FlushMappedRows();
  sa->FlushMappedRows();
}

bool TIEBitmap::MoveRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t DstX, int32_t DstY, bool DoFill,
                         double Value) {
  // What moves is the part of the rectangle inside the image, worked out in 64 bits; it lands
  // where it lay relative to the rectangle's corner.
  SyncSize();
  int64_t cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
  if (!IEClipSpan(cx1, cx2, FWidth) || !IEClipSpan(cy1, cy2, FHeight)) return true;
  const int32_t w = int32_t(cx2 - cx1 + 1), h = int32_t(cy2 - cy1 + 1);
  std::unique_ptr<TIEBitmap> work = NewWorkImage(w, h, ieMemory);
  if (!work) return false;
  CopyRectTo(work.get(), int32_t(cx1), int32_t(cy1), w, h, 0, 0);
  if (DoFill) FillRect(int32_t(cx1), int32_t(cy1), int32_t(cx2), int32_t(cy2), Value);
  work->CopyRectTo(this, 0, 0, w, h, IESaturate32(int64_t(DstX) + (cx1 - x1)), IESaturate32(int64_t(DstY) + (cy1 - y1)));
  return true;
}

bool TIEBitmap::TBitmapCanHold(int32_t AWidth, int32_t AHeight, TIEPixelFormat APixelFormat) {
  switch (APixelFormat) {
    case ie1g:
    case ie8p:
    case ie8g:
    case ie16g:
    case ie24RGB:
    case ie32RGB: break;
    default: return false;
  }
  if (AWidth <= 0 || AHeight <= 0 || !IELoadBudgetAllows(AWidth, AHeight, IEPixelFormatBits[APixelFormat])) return false;
  const int64_t phys = IEGetPhysicalMemory(false);
  return phys <= 0 || IEPictureBytes(AWidth, AHeight, IEPixelFormatBits[APixelFormat]) <= phys;
}

std::unique_ptr<TIEBitmap> TIEBitmap::RowsAside(TIEBitmap& Src, TIELocation ALocation, int32_t ARowAlignment) {
  auto copy = std::make_unique<TIEBitmap>();
  copy->FileThreshold = FileThreshold;
  copy->AllocatorKind = AllocatorKind;
  copy->FRowAlignment = ARowAlignment;
  copy->IsAlpha = IsAlpha;
  copy->FLocation = ALocation == ieTBitmap ? ieMemory : ALocation;
  if (!copy->Allocate(Src.Width(), Src.Height(), Src.PixelFormat())) return nullptr;
  copy->CopyStoredRows(Src);
  return copy;
}

void TIEBitmap::CopyStoredRows(TIEBitmap& Src) {
  if (FLocation == ieFile && Src.FLocation == ieFile && FRowLen == Src.FRowLen && FHeight == Src.FHeight) {
    Src.FlushMappedRows();
    FlushMappedRows();
    Src.FFileBuffer->CopyTo(*FFileBuffer, int64_t(FRowLen) * FHeight, 0);
  } else {
    CopyRowsFrom(Src);
  }
}

bool TIEBitmap::KeepsStorageFor(TIEBitmap& Src, int32_t ARowAlignment) {
  return FLocation != ieTBitmap && !FExternalTBitmap && FWidth == Src.Width() && FHeight == Src.Height() &&
         FPixelFormat == Src.PixelFormat() && FRowAlignment == ARowAlignment && FRowLen > 0 && HasRows() &&
         IELoadBudgetAllows(FWidth, FHeight, IEPixelFormatBits[FPixelFormat]);
}

std::unique_ptr<TIEBitmap> TIEBitmap::FittedAlphaAside(int32_t AWidth, int32_t AHeight) {
  TIEBitmap* a = FAlphaChannel;
  auto fit = CreateAlpha(AWidth, a->FLocation, AHeight);
  if (fit->IsEmpty()) return nullptr;
  if (a->FPixelFormat == ie8g && a->FRowLen > 0 && !a->IsEmpty()) {
    a->CopyRectTo(fit.get(), 0, 0, a->FWidth, a->FHeight, 0, 0);
    fit->SyncFull();
  }
  return fit;
}

bool TIEBitmap::Assign(platform::TObject* Source) {
  auto* src = dynamic_cast<TIEBitmap*>(Source);
  if (!src) {
    auto* bmp = dynamic_cast<platform::TBitmap*>(Source);
    FReallocate = true;
    return bmp && CopyFromTBitmap(bmp);
  }
  if (src == this) return true;
  // A GUI bitmap keeps its picture when the source has none to give.
  if (FLocation == ieTBitmap && src->IsEmpty()) return true;
  // Rows this image addresses too (one GUI bitmap wrapped twice) are read from a copy: making
  // the storage anew would free them while they are read.
  std::unique_ptr<TIEBitmap> aside;
  if (SharesRowsWith(*src)) {
    aside = CopyAside(*src);
    if (!aside) return false;
    src = aside.get();
  }
  // Every part of the copy is made before this image lets go of anything, so a copy that cannot
  // be made leaves it as it was. The alpha channel comes first; the source may be that channel
  // itself, read here before it goes.
  const bool withAlpha = !IsAlpha && src->HasAlphaChannel();
  std::unique_ptr<TIEBitmap> alpha;
  if (withAlpha) {
    TIEBitmap* sa = src->GetAlphaChannel();
    const TIELocation where = FAlphaChannel ? FAlphaChannel->FLocation : FLocation == ieTBitmap ? ieMemory : FLocation;
    if (!sa->IsEmpty()) {
      alpha = (FAlphaChannel ? FAlphaChannel : this)->RowsAside(*sa, where, sa->FRowAlignment);
      if (!alpha) return false;
      alpha->IsAlpha = true;
      alpha->Full = sa->Full;
    }
  }
  const bool pixels = !src->IsEmpty();
  std::unique_ptr<TIEBitmap> rows;
  if (pixels && FLocation != ieTBitmap && !KeepsStorageFor(*src, src->FRowAlignment)) {
    rows = RowsAside(*src, FLocation, src->FRowAlignment);
    if (!rows) return false;
  }
  if (pixels && FLocation == ieTBitmap && !TBitmapCanHold(src->Width(), src->Height(), src->PixelFormat()))
    return false;
  FReallocate = true;
  if (rows) {
    AdoptStorage(*rows, nullptr);
  } else if (!pixels || FLocation == ieTBitmap) {
    // Into the GUI bitmap this image keeps (callers hold it), or no pixels at all: a source given
    // a size while it had none gives an empty image.
    if (!FExternalTBitmap) FreeImageKeepingTBitmap(false);
    FWidth = src->Width();
    FHeight = src->Height();
    FPixelFormat = src->PixelFormat();
    FRowAlignment = src->FRowAlignment;
    const bool ok = pixels && AllocateStorage();
    if (!ok) {
      AllocationFailed();
      FReallocate = false;
      if (!IsAlpha) RemoveAlphaChannel();
      return !pixels;
    }
    CopyRowsFrom(*src);
  } else {
    CopyStoredRows(*src);
  }
  FReallocate = false;
  // An assignment is a new picture, also where its rows went into the storage the image had.
  StorageChanged();
  Full = src->Full;  // the copy holds the same pixels
  src->CopyPaletteTo(this);
  BWConversion = src->BWConversion;
  if (!IsAlpha) {
    if (!withAlpha) {
      RemoveAlphaChannel();
    } else if (!alpha) {
      // The source's channel has no pixels: neither has the copy's.
      GetAlphaChannelObject()->FreeImage(true);
    } else {
      GetAlphaChannelObject()->AdoptStorage(*alpha, nullptr);
    }
  }
  return true;
}

std::unique_ptr<TIEBitmap> TIEBitmap::CopyAside(TIEBitmap& Source) {
  auto copy = std::make_unique<TIEBitmap>();
  copy->FileThreshold = Source.FileThreshold;
  if (!copy->Assign(&Source) || copy->IsEmpty()) return nullptr;
  return copy;
}

bool TIEBitmap::AssignImage(TIEBitmap* Source) { return AssignImageFrom(Source, false); }

bool TIEBitmap::TakeImage(TIEBitmap& Work) { return AssignImageFrom(&Work, true); }

bool TIEBitmap::TakeAlphaChannel(TIEBitmap& Alpha) {
  if (IsAlpha || &Alpha == this) return false;
  if (&Alpha == FAlphaChannel) return true;
  TIEBitmap* a = GetAlphaChannelObject();
  if (Alpha.IsEmpty()) {
    a->FreeImage(true);  // no pixels to take: neither has the channel
    return true;
  }
  // The same pixels: what they say of being all opaque holds for the channel too.
  const bool full = Alpha.Full;
  if (!a->TakeImage(Alpha)) return false;
  a->Full = full;
  return true;
}

bool TIEBitmap::AssignImageFrom(TIEBitmap* Source, bool Take) {
  if (Source == this) return true;
  if (!Source || Source->IsEmpty()) return false;
  // As in Assign. The own alpha channel as the source needs nothing: it is kept.
  std::unique_ptr<TIEBitmap> aside;
  if (SharesRowsWith(*Source)) {
    aside = CopyAside(*Source);
    if (!aside) return false;
    Source = aside.get();
  }
  const int32_t w = Source->Width(), h = Source->Height();
  // The alpha channel stays, at the new size (the design kept it at the old one, and every
  // reader then read past it): its storage at that size is made first, like the rows.
  std::unique_ptr<TIEBitmap> alpha;
  if (!IsAlpha && FAlphaChannel && !FAlphaChannel->IsEmpty() &&
      (FAlphaChannel->FWidth != w || FAlphaChannel->FHeight != h || FAlphaChannel->FPixelFormat != ie8g)) {
    alpha = FittedAlphaAside(w, h);
    if (!alpha) return false;
  }
  // A work image given up by its caller hands over its storage (memory or a temporary file, as
  // an allocation of this image could have chosen) when its rows are laid out as this image's:
  // nothing is copied or allocated.
  const bool move = Take && Source != aside.get() && FLocation != ieTBitmap && !FExternalTBitmap &&
                    Source->FLocation != ieTBitmap && Source->FRowAlignment == FRowAlignment &&
                    Source->FAlphaChannel == nullptr && !Source->FExternalTBitmap && Source->FLeases == 0 &&
                    Source != FAlphaChannel;
  std::unique_ptr<TIEBitmap> rows;
  if (!move && FLocation != ieTBitmap && !KeepsStorageFor(*Source, FRowAlignment)) {
    rows = RowsAside(*Source, FLocation, FRowAlignment);
    if (!rows) return false;
  }
  if (FLocation == ieTBitmap && !TBitmapCanHold(w, h, Source->PixelFormat())) return false;
  FReallocate = true;
  if (move || rows) {
    TIEBitmap& from = move ? *Source : *rows;
    TIEBitmap* own = FAlphaChannel;
    FAlphaChannel = nullptr;
    const bool isAlpha = IsAlpha;
    const uint8_t bw = BWConversion;
    from.MoveStorageTo(*this);
    FAlphaChannel = own;
    IsAlpha = isAlpha;
    BWConversion = bw;
    if (move) PaletteColors = FPaletteLength > 0 ? from.PaletteColors : 256;
  } else if (FLocation == ieTBitmap) {
    if (!FExternalTBitmap) FreeImageKeepingTBitmap(false);
    FWidth = w;
    FHeight = h;
    FPixelFormat = Source->PixelFormat();
    if (!AllocateStorage()) {
      AllocationFailed();
      FReallocate = false;
      return false;
    }
    CopyRowsFrom(*Source);
  } else {
    CopyStoredRows(*Source);
  }
  FReallocate = false;
  StorageChanged();  // as in Assign
  Full = false;
  // The palette came with moved storage; a copy takes it from the source.
  if (!move) Source->CopyPaletteTo(this);
  UpdateTBitmapPalette();
  if (alpha) FAlphaChannel->AdoptStorage(*alpha, nullptr);
  FitAlphaChannel();
  return true;
}

std::unique_ptr<TIEBitmap> TIEBitmap::ResizedCopy(int32_t AWidth, int32_t AHeight) {
  std::unique_ptr<TIEBitmap> work = NewWorkImage(AWidth, AHeight, FLocation == ieTBitmap ? ieTBitmap : FLocation);
  if (!work) return nullptr;
  work->CopyRowsFrom(*this);
  return work;
}

bool TIEBitmap::ResizeStorage(int32_t AWidth, int32_t AHeight) {
  // An allocated image keeps its pixels or takes a new size, never none.
  if (AWidth <= 0 || AHeight <= 0) return false;
  FitAlphaChannel();
  std::unique_ptr<TIEBitmap> alpha;
  if (FAlphaChannel && !FAlphaChannel->IsEmpty()) {
    alpha = FAlphaChannel->ResizedCopy(AWidth, AHeight);
    if (!alpha) return false;
    alpha->IsAlpha = true;
  }
  if (FLocation == ieTBitmap && FTBitmap) {
    if (!ResizeTBitmap(AWidth, AHeight)) return false;
    if (alpha) {
      delete FAlphaChannel;
      FAlphaChannel = alpha.release();
    }
    Full = false;
    return true;
  }
  std::unique_ptr<TIEBitmap> work = ResizedCopy(AWidth, AHeight);
  if (!work) return false;
  AdoptStorage(*work, std::move(alpha));
  Full = false;
  return true;
}

// A size below 0 is no image's size, with pixels or without (the fields took -2^31, which the
// routines that clip against the size then subtracted from).
bool TIEBitmap::SetWidth(int32_t AWidth) {
  SyncSize();
  if (AWidth == FWidth) return true;
  if (AWidth < 0) return false;
  if (FPixelFormat == ieNull || FHeight <= 0 || FWidth <= 0) {
    FWidth = AWidth;
    // The image has no pixels for a channel to describe: one that cannot follow goes empty.
    if (FAlphaChannel && !FAlphaChannel->SetWidth(AWidth)) FAlphaChannel->FreeImage(true);
    return true;
  }
  return ResizeStorage(AWidth, FHeight);
}

bool TIEBitmap::SetHeight(int32_t AHeight) {
  SyncSize();
  if (AHeight == FHeight) return true;
  if (AHeight < 0) return false;
  if (FPixelFormat == ieNull || FHeight <= 0 || FWidth <= 0) {
    FHeight = AHeight;
    // The image has no pixels for a channel to describe: one that cannot follow goes empty.
    if (FAlphaChannel && !FAlphaChannel->SetHeight(AHeight)) FAlphaChannel->FreeImage(true);
    return true;
  }
  return ResizeStorage(FWidth, AHeight);
}

namespace {
// Where the old block lands along one axis: alignment 1 centres, 2 right/bottom, else 0.
// A negative offset crops the old block from that side, as the shrinking moves do.
int32_t AlignOffset(int32_t oldSize, int32_t newSize, int32_t align) {
  if (align == 1) return (newSize - oldSize) / 2;
  if (align == 2) return newSize - oldSize;
  return 0;
}
}  // namespace

bool TIEBitmap::ResizeCanvas(int32_t NewWidth, int32_t NewHeight, double Background, int32_t AlphaFill,
                             int32_t HAlign, int32_t VAlign) {
  SyncSize();
  if (FPixelFormat == ieNull || FWidth <= 0 || FHeight <= 0 || NewWidth <= 0 || NewHeight <= 0) return false;
  // Built aside and adopted only when complete, so a failed allocation keeps the image.
  std::unique_ptr<TIEBitmap> work = NewWorkImage(NewWidth, NewHeight, FLocation == ieTBitmap ? ieMemory : FLocation);
  if (!work) return false;
  FitAlphaChannel();
  std::unique_ptr<TIEBitmap> alpha;
  if (FAlphaChannel && !FAlphaChannel->IsEmpty()) {
    alpha = FAlphaChannel->NewWorkImage(NewWidth, NewHeight, FAlphaChannel->FLocation);
    if (!alpha) return false;
    alpha->IsAlpha = true;
  }
  const int32_t ox = AlignOffset(FWidth, NewWidth, HAlign), oy = AlignOffset(FHeight, NewHeight, VAlign);
  if (FPalette) {
    CopyPaletteTo(work.get());
  }
  work->Fill(Background);
  CopyRectTo(work.get(), 0, 0, FWidth, FHeight, ox, oy);
  if (alpha) {
    alpha->Fill(AlphaFill);
    FAlphaChannel->CopyRectTo(alpha.get(), 0, 0, FWidth, FHeight, ox, oy);
    alpha->SyncFull();
  }
  if (FLocation == ieTBitmap && FTBitmap) {
    // The GUI bitmap (perhaps a caller's) keeps its identity: resized in place, then filled.
    if (!ResizeTBitmap(NewWidth, NewHeight)) return false;
    CopyRowsFrom(*work);
    if (alpha) {
      delete FAlphaChannel;
      FAlphaChannel = alpha.release();
    }
  } else {
    AdoptStorage(*work, std::move(alpha));
  }
  Full = false;
  return true;
}

}  // namespace imaging
