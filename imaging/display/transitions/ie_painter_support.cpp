/*
 * Collects the measures and handles for one frame and supplies the copying, clipping and
 * region-joining steps that the painter families share. On each frame a family's painter calls
 * IEMakePaintArgs and hands the result to its drawing routine, which copies directly or builds a
 * region and gives it to IEClipAndCopy. Region handles change owner on the way: a joining call
 * deletes what it absorbs, so a caller must not use those handles again.
 */
#include "imaging/display/transitions/ie_painter_support.h"

#include "imaging/display/transitions/ie_transition_regions.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"

namespace imaging {

TPaintArgs IEMakePaintArgs(platform::TCanvas* Canvas, platform::TBitmap* OldBitmap, platform::TBitmap* NewBitmap,
                           const platform::TRect& Rect, int32_t Factor, int32_t Percent) {
  TPaintArgs a;
  a.Frame = Canvas;
  a.Old = OldBitmap;
  a.New = NewBitmap;
  a.Rect = Rect;
  a.Factor = Factor;
  a.Percent = Percent;
  IEProgressExtent(Rect, Percent, a.W, a.H, a.cx, a.cy);
  a.hw = a.W / 2;
  a.hh = a.H / 2;
  a.FrameDC = Canvas->Handle();
  a.NewDC = NewBitmap->Canvas()->Handle();
  return a;
}

void IECopyNew(const TPaintArgs& A, int32_t X, int32_t Y, int32_t Wd, int32_t Ht, int32_t SX, int32_t SY) {
  platform::BitBlt(A.FrameDC, X, Y, Wd, Ht, A.NewDC, SX, SY, platform::SRCCOPY);
}

void IEStretchFrom(const TPaintArgs& A, platform::HDC Src, int32_t X, int32_t Y, int32_t Wd, int32_t Ht, int32_t SX,
                   int32_t SY, int32_t SW, int32_t SH) {
  platform::StretchBlt(A.FrameDC, X, Y, Wd, Ht, Src, SX, SY, SW, SH, platform::SRCCOPY);
}

void IEClipAndCopy(const TPaintArgs& A, platform::HRGN Rgn) {
  // Selecting a null region removes the clip, so without this return the whole new picture would
  // appear at once.
  if (Rgn == nullptr) return;
  struct TGuard {
    platform::HDC DC;
    platform::HRGN R;
    ~TGuard() {
      platform::SelectClipRgn(DC, nullptr);
      platform::DeleteObject(R);
    }
  } guard{A.FrameDC, Rgn};
  platform::SelectClipRgn(A.FrameDC, Rgn);
  IECopyNewInPlace(A, 0, 0, A.W, A.H);
}

platform::HRGN IECombineInto(platform::HRGN A, platform::HRGN B, int32_t Mode) {
  platform::CombineRgn(A, A, B, Mode);
  platform::DeleteObject(B);
  return A;
}

platform::HRGN IEUnionPairwise(std::vector<platform::HRGN> Parts) {
  if (Parts.empty()) return platform::CreateRectRgn(0, 0, 0, 0);
  while (Parts.size() > 1) {
    size_t k = 0;
    // k stays at or behind i, so results can overwrite the front of the list without touching
    // unread parts. Five parts become three, then two, then one; the odd last part moves down
    // unjoined.
    for (size_t i = 0; i + 1 < Parts.size(); i += 2) Parts[k++] = IECombineInto(Parts[i], Parts[i + 1]);
    if (Parts.size() % 2 != 0) Parts[k++] = Parts.back();
    Parts.resize(k);
  }
  return Parts.front();
}

}  // namespace imaging
