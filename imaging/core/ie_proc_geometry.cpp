// The resampling and mirroring operations of TVoradIrProc, the ones the application uses.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_proc.h"
#include "imaging/core/ie_proc_geometry.h"
#include "imaging/core/ie_resample.h"

namespace imaging {

// Turns the requested size into w and h: -1 derives a side from the other one by the image's
// aspect, 0 keeps the current side, and other negative values count by magnitude. A 400 x 300
// image asked for 200, -1 gives 200 * 300 / 400 = 150 rows. On false, w and h are left untouched.
bool TVoradIrProc::ResampleSize(int32_t NewWidth, int32_t NewHeight, int32_t& w, int32_t& h) {
  const int32_t width = FIEBitmap->Width(), height = FIEBitmap->Height();
  if (width <= 0 || height <= 0 || (NewWidth < 0 && NewHeight < 0)) return false;
  // Keeping the aspect from a zero or negative size would make a 1-pixel line of the image.
  if ((NewWidth == -1 && NewHeight <= 0) || (NewHeight == -1 && NewWidth < 0)) return false;
  int64_t W = NewWidth == -1 ? int64_t(NewHeight) * width / height : NewWidth == 0 ? width : std::abs(int64_t(NewWidth));
  // Integer division can reach 0 on very flat or narrow images, so each side is at least 1. W is
  // settled first because H may be derived from it.
  W = std::max<int64_t>(W, 1);
  int64_t H = NewHeight == -1 ? W * height / width : NewHeight == 0 ? height : std::abs(int64_t(NewHeight));
  H = std::max<int64_t>(H, 1);
  if (W > INT32_MAX || H > INT32_MAX) return false;
  w = int32_t(W);
  h = int32_t(H);
  return true;
}

// Leaves the processor's own image alone and gives Target its pixel format; a refused size returns
// before Target is touched.
void TVoradIrProc::ResampleTo(TIEBitmap* Target, int32_t NewWidth, int32_t NewHeight, TResampleFilter Filter) {
  if (!Target || !PrepareImage(TIEPixelFormatSet())) return;
  int32_t w = 0, h = 0;
  if (!ResampleSize(NewWidth, NewHeight, w, h)) return;
  if (!Target->Allocate(w, h, FIEBitmap->PixelFormat())) return;
  IEResampleBitmap(FIEBitmap, Target, Filter, this, OnProgress);
  DoFinishWork();
}

void TVoradIrProc::Resample(int32_t NewWidth, int32_t NewHeight, TResampleFilter Filter) {
  if (!PrepareImage(TIEPixelFormatSet())) return;
  if (FIEBitmap->Width() == 0 || FIEBitmap->Height() == 0) return;
  if (NewWidth == FIEBitmap->Width() && NewHeight == FIEBitmap->Height()) return;
  int32_t w = 0, h = 0;
  // Checked ahead of the undo step so that a refused size saves none; ResampleTo works the size
  // out again from the same arguments.
  if (!ResampleSize(NewWidth, NewHeight, w, h)) return;
  if (AutoUndo) SaveUndoCaptioned("Resample " + std::to_string(NewWidth) + "," + std::to_string(NewHeight), ieuImage);
  auto temp = std::make_unique<TIEBitmap>();
  temp->FileThreshold = FIEBitmap->FileThreshold;
  ResampleTo(temp.get(), NewWidth, NewHeight, Filter);
  // A target that could not be made leaves the image as it was.
  if (temp->IsEmpty()) return;
  FIEBitmap->Assign(temp.get());
  Update();
  DoFinishWork();
}

void TVoradIrProc::Flip(uint8_t Direction) {
  if (!PrepareImage(TIEPixelFormatSet())) return;
  if (AutoUndo) SaveUndoCaptioned("Flip", ieuImage);
  IEFlipBitmap(FIEBitmap, Direction);
  Update();
  DoFinishWork();
}

// Builds the mirrored rows in a second bitmap and hands them over at the end, so a failed
// allocation leaves Bitmap unchanged. Any Direction other than 1 mirrors left and right.
void IEFlipBitmap(TIEBitmap* Bitmap, uint8_t Direction) {
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  const TIEPixelFormat pf = Bitmap->PixelFormat();
  if (w <= 0 || h <= 0 || pf == ieNull) return;
  TIEBitmap temp;
  temp.FileThreshold = Bitmap->FileThreshold;
  if (!temp.Allocate(w, h, pf)) return;
  const int32_t rowLen = Bitmap->RowLen();
  std::vector<uint8_t> src(static_cast<size_t>(rowLen));
  std::vector<uint8_t> dst(static_cast<size_t>(rowLen));
  const int32_t bpp = pf == ie1g ? 0 : IEPixelFormatBits[pf] / 8;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t from = Direction == 1 ? h - 1 - y : y;
    std::memcpy(src.data(), Bitmap->ScanLine(from), size_t(rowLen));
    if (Direction == 1) {
      dst = src;
    } else if (pf == ie1g) {
      // Only white bits are set below, so bits left from the previous row must be cleared first.
      std::fill(dst.begin(), dst.end(), uint8_t(0));
      for (int32_t x = 0; x < w; ++x) {
        const int32_t s = w - 1 - x;
        // With w = 10, x = 0 reads s = 9: byte 1, mask 0x40, written to byte 0 as 0x80.
        if (src[size_t(s >> 3)] & (0x80 >> (s & 7))) dst[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
      }
    } else {
      // Moves whole pixels, keeping each one's byte order; row padding stays at the end as zeros.
      for (int32_t x = 0; x < w; ++x)
        std::memcpy(dst.data() + int64_t(x) * bpp, src.data() + int64_t(w - 1 - x) * bpp, size_t(bpp));
    }
    std::memcpy(temp.ScanLine(y), dst.data(), size_t(rowLen));
  }
  temp.FlushMappedRows();
  // The indexes moved unchanged, so they still need the same palette.
  if (pf == ie8p) Bitmap->CopyPaletteTo(&temp);
  Bitmap->AssignImage(&temp);
  // The alpha channel is a bitmap of its own that temp never received, so it is mirrored
  // separately.
  if (Bitmap->HasAlphaChannel()) IEFlipBitmap(Bitmap->GetAlphaChannel(), Direction);
}

}  // namespace imaging
