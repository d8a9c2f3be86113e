// The resampling and mirroring operations of TVoradIrProc, the ones the application uses.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_proc_geometry.h"
#include "imaging/processing/ie_work_image.h"
#include "imaging/processing/resample/ie_resample.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

bool TVoradIrProc::ResampleSize(int32_t NewWidth, int32_t NewHeight, int32_t& w, int32_t& h) {
  const int32_t width = FIEBitmap->Width(), height = FIEBitmap->Height();
  if (width <= 0 || height <= 0 || (NewWidth < 0 && NewHeight < 0)) return false;
  // Keeping the aspect from a zero or negative size would make a 1-pixel line of the image.
  if ((NewWidth == -1 && NewHeight <= 0) || (NewHeight == -1 && NewWidth < 0)) return false;
  int64_t W = NewWidth == -1 ? int64_t(NewHeight) * width / height : NewWidth == 0 ? width : std::abs(int64_t(NewWidth));
  W = std::max<int64_t>(W, 1);
  int64_t H = NewHeight == -1 ? W * height / width : NewHeight == 0 ? height : std::abs(int64_t(NewHeight));
  H = std::max<int64_t>(H, 1);
  if (W > INT32_MAX || H > INT32_MAX) return false;
  w = int32_t(W);
  h = int32_t(H);
  return true;
}

void TVoradIrProc::ResampleTo(TIEBitmap* Target, int32_t NewWidth, int32_t NewHeight, TResampleFilter Filter) {
  const TIEBitmapLease lease(AttachedIEBitmap());
  if (!Target || !PrepareImage(TIEPixelFormatSet())) return;
  int32_t w = 0, h = 0;
  if (!ResampleSize(NewWidth, NewHeight, w, h)) return;
  IEAllocateWorkImage(*Target, w, h, FIEBitmap->PixelFormat());
  {
    // The target is watched while the resampler runs, however it ends: a handler may raise to
    // cancel, and the events of a later operation must never look at a target it freed.
    struct TTargetScope {
      TIEBitmap*& Slot;
      TIEBitmap* Saved;
      ~TTargetScope() { Slot = Saved; }
    } scope{FOperationTarget, FOperationTarget};
    FOperationTarget = Target;
    IEResampleBitmap(FIEBitmap, Target, Filter, this, OperationProgress());
  }
  DoFinishWork();
}

void TVoradIrProc::Resample(int32_t NewWidth, int32_t NewHeight, TResampleFilter Filter) {
  const TIEBitmapLease lease(AttachedIEBitmap());
  if (!PrepareImage(TIEPixelFormatSet())) return;
  if (FIEBitmap->Width() == 0 || FIEBitmap->Height() == 0) return;
  if (NewWidth == FIEBitmap->Width() && NewHeight == FIEBitmap->Height()) return;
  int32_t w = 0, h = 0;
  if (!ResampleSize(NewWidth, NewHeight, w, h)) return;
  if (!SaveOperationUndo("Resample " + std::to_string(NewWidth) + "," + std::to_string(NewHeight))) return;
  auto temp = std::make_unique<TIEBitmap>();
  temp->FileThreshold = FIEBitmap->FileThreshold;
  // ResampleTo's finish fires OnFinishWork before the image takes the result.
  const bool held = HeldAcross([&] { ResampleTo(temp.get(), NewWidth, NewHeight, Filter); });
  // A size ResampleTo makes nothing of leaves the image as it was, and so does a stop (a
  // target that cannot be made raises).
  if (!held || temp->IsEmpty() || Aborting) return;
  // The image takes the result over, its resampled alpha channel included (the image's own
  // channel object stays); one that cannot be had raises with the image as it was.
  std::unique_ptr<TIEBitmap> alpha;
  if (temp->HasAlphaChannel()) {
    alpha = std::make_unique<TIEBitmap>();
    temp->GetAlphaChannel()->MoveStorageTo(*alpha);
    temp->RemoveAlphaChannel();
  }
  IETakeWorkImage(*FIEBitmap, *temp);
  if (!alpha)
    FIEBitmap->RemoveAlphaChannel();
  else if (!FIEBitmap->TakeAlphaChannel(*alpha))
    throw platform::EOutOfMemory("Out of memory");
  Update();
  DoFinishWork();
}

void TVoradIrProc::Flip(uint8_t Direction) {
  const TIEBitmapLease lease(AttachedIEBitmap());
  if (!PrepareImage(TIEPixelFormatSet())) return;
  if (!SaveOperationUndo("Flip")) return;
  IEFlipBitmap(FIEBitmap, Direction);
  Update();
  DoFinishWork();
}

namespace {
// The mirror image of Bitmap's rows in a new image of its size and format (its palette along).
std::unique_ptr<TIEBitmap> Flipped(TIEBitmap* Bitmap, uint8_t Direction) {
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  const TIEPixelFormat pf = Bitmap->PixelFormat();
  auto temp = std::make_unique<TIEBitmap>();
  temp->FileThreshold = Bitmap->FileThreshold;
  IEAllocateWorkImage(*temp, w, h, pf);
  // The bytes of a row that hold pixels: the two images' rows may be laid out with other
  // alignments (another padding).
  const int32_t bpp = pf == ie1g ? 0 : IEPixelFormatBits[pf] / 8;
  const int32_t rowLen = pf == ie1g ? (w + 7) / 8 : w * bpp;
  std::vector<uint8_t> src(static_cast<size_t>(rowLen));
  std::vector<uint8_t> dst(static_cast<size_t>(rowLen));
  for (int32_t y = 0; y < h; ++y) {
    const int32_t from = Direction == 1 ? h - 1 - y : y;
    std::memcpy(src.data(), Bitmap->ScanLine(from), size_t(rowLen));
    if (Direction == 1) {
      dst = src;
    } else if (pf == ie1g) {
      std::fill(dst.begin(), dst.end(), uint8_t(0));
      for (int32_t x = 0; x < w; ++x) {
        const int32_t s = w - 1 - x;
        if (src[size_t(s >> 3)] & (0x80 >> (s & 7))) dst[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
      }
    } else {
      for (int32_t x = 0; x < w; ++x)
        std::memcpy(dst.data() + int64_t(x) * bpp, src.data() + int64_t(w - 1 - x) * bpp, size_t(bpp));
    }
    std::memcpy(temp->ScanLine(y), dst.data(), size_t(rowLen));
  }
  temp->FlushMappedRows();
  if (pf == ie8p) Bitmap->CopyPaletteTo(temp.get());
  return temp;
}
}  // namespace

void IEFlipBitmap(TIEBitmap* Bitmap, uint8_t Direction) {
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  const TIEPixelFormat pf = Bitmap->PixelFormat();
  if (w <= 0 || h <= 0 || pf == ieNull || Bitmap->IsEmpty()) return;
  // The picture and its alpha channel are both mirrored aside before either is handed over:
  // one that cannot be made raises with neither changed.
  std::unique_ptr<TIEBitmap> temp = Flipped(Bitmap, Direction);
  std::unique_ptr<TIEBitmap> alpha;
  if (Bitmap->HasAlphaChannel()) {
    TIEBitmap* a = Bitmap->GetAlphaChannel();
    if (!a || a->IsEmpty()) throw platform::EOutOfMemory("Out of memory");
    alpha = Flipped(a, Direction);
    alpha->Full = a->Full;
  }
  IETakeWorkImage(*Bitmap, *temp);
  if (alpha && !Bitmap->TakeAlphaChannel(*alpha)) throw platform::EOutOfMemory("Out of memory");
}

}  // namespace imaging

namespace imaging {

namespace {
// Copies the part of Source's rectangle from (x1, y1) of Dest's size that lies inside
// Source to the same place in Dest.
void CopyClipped(TIEBitmap* Source, TIEBitmap* Dest, int32_t x1, int32_t y1) {
  const int64_t sx = std::max(x1, 0), sy = std::max(y1, 0);
  const int64_t ex = std::min(int64_t(x1) + Dest->Width(), int64_t(Source->Width()));
  const int64_t ey = std::min(int64_t(y1) + Dest->Height(), int64_t(Source->Height()));
  if (ex <= sx || ey <= sy) return;
  Source->CopyRectTo(Dest, int32_t(sx), int32_t(sy), int32_t(ex - sx), int32_t(ey - sy), int32_t(sx - x1),
                     int32_t(sy - y1));
}
}  // namespace

void TVoradIrProc::ImageResize(int32_t NewWidth, int32_t NewHeight, uint8_t HorizAlign, uint8_t VertAlign,
                               int32_t FillAlpha) {
  const TIEBitmapLease lease(AttachedIEBitmap());
  if (!PrepareImage(TIEPixelFormatSet())) return;
  // A negative size has no canvas to make.
  if (NewWidth <= 0 || NewHeight <= 0) return;
  if (NewWidth == FIEBitmap->Width() && NewHeight == FIEBitmap->Height()) return;
  if (!SaveOperationUndo("ImageResize " + std::to_string(NewWidth) + "," + std::to_string(NewHeight))) return;
  // Clear's events (its finish) come before the canvas is resized.
  if (FIEBitmap->Width() < 2 && FIEBitmap->Height() < 2 && !HeldAcross([&] { Clear(); })) return;
  FillAlpha = std::clamp(FillAlpha, 0, 255);
  const bool hadAlpha = FIEBitmap->HasAlphaChannel();
  if (FillAlpha < 255) FIEBitmap->GetAlphaChannel();
  // A canvas that cannot be had raises, the image as it was (an alpha channel made for the new
  // area goes again); it was left at its size with the finish events fired.
  if (!FIEBitmap->ResizeCanvas(NewWidth, NewHeight, double(uint32_t(GetBackground())), FillAlpha, HorizAlign,
                               VertAlign)) {
    if (!hadAlpha) FIEBitmap->RemoveAlphaChannel();
    throw platform::EOutOfMemory("Out of memory");
  }
  Update();
  DoFinishWork();
}

void TVoradIrProc::Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const TIEBitmapLease lease(AttachedIEBitmap());
  if (!PrepareImage(TIEPixelFormatSet())) return;
  const int32_t w = FIEBitmap->Width(), h = FIEBitmap->Height();
  if (x1 == 0 && y1 == 0 && x2 == w - 1 && y2 == h - 1) return;
  // An inverted rectangle keeps nothing: the image stays as it is.
  const int64_t nw = int64_t(x2) - x1 + 1, nh = int64_t(y2) - y1 + 1;
  if (nw <= 0 || nh <= 0 || nw > INT32_MAX || nh > INT32_MAX) return;
  TIEBitmap temp;
  temp.FileThreshold = FIEBitmap->FileThreshold;
  IEAllocateWorkImage(temp, int32_t(nw), int32_t(nh), FIEBitmap->PixelFormat());
  std::unique_ptr<TIEBitmap> alpha;
  if (FIEBitmap->HasAlphaChannel()) {
    alpha = std::make_unique<TIEBitmap>();
    IEAllocateWorkImage(*alpha, int32_t(nw), int32_t(nh), ie8g);
    alpha->Fill(0);  // what the crop reaches beyond the image is transparent
  }
  if (!SaveOperationUndo("Crop")) return;
  // The part outside the image is not copied; it starts black rather than undefined.
  temp.Fill(0);
  if (FIEBitmap->PixelFormat() == ie8p) FIEBitmap->CopyPaletteTo(&temp);
  CopyClipped(FIEBitmap, &temp, x1, y1);
  if (alpha) {
    TIEBitmap* a = FIEBitmap->GetAlphaChannel();
    if (!a || a->IsEmpty()) throw platform::EOutOfMemory("Out of memory");
    CopyClipped(a, alpha.get(), x1, y1);
    alpha->Full = a->Full;
  }
  IETakeWorkImage(*FIEBitmap, temp);
  if (alpha && !FIEBitmap->TakeAlphaChannel(*alpha)) throw platform::EOutOfMemory("Out of memory");
  Update();
  DoFinishWork();
}

void TVoradIrProc::CropToRect(const platform::TRect& Rect) { Crop(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }

void TVoradIrProc::CropTransparentBorder() {
  if (!PrepareImage(TIEPixelFormatSet())) return;
  const platform::TRect r = IEGetOpaqueRect(FIEBitmap);
  // Nothing opaque: there is no border to speak of, the image stays.
  if (r.Right < r.Left || r.Bottom < r.Top) return;
  const bool saved = AutoUndo;
  AutoUndo = false;
  try {
    CropToRect(r);
  } catch (...) {
    AutoUndo = saved;
    throw;
  }
  AutoUndo = saved;
}

platform::TRect IEGetOpaqueRect(TIEBitmap* Bitmap) {
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  platform::TRect r{0, 0, w - 1, h - 1};
  if (!Bitmap->HasAlphaChannel() || w <= 0 || h <= 0) return r;
  TIEBitmap* a = Bitmap->GetAlphaChannel();
  std::vector<uint8_t> colUsed(static_cast<size_t>(w), 0);
  int32_t top = -1, bottom = -1;
  std::vector<uint8_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(row.data(), a->ScanLine(y), row.size());
    bool any = false;
    for (int32_t x = 0; x < w; ++x)
      if (row[size_t(x)] != 0) {
        colUsed[size_t(x)] = 1;
        any = true;
      }
    if (any) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top < 0) return platform::TRect{0, 0, -1, -1};
  int32_t left = 0, right = w - 1;
  while (!colUsed[size_t(left)]) ++left;
  while (!colUsed[size_t(right)]) --right;
  return platform::TRect{left, top, right, bottom};
}

}  // namespace imaging
