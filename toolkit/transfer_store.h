// Shared pieces of the transfer routines: storing a produced colour by operation and
// clipping the destination area.
#pragma once

#include "toolkit/blend.h"
#include "toolkit/bt32_bitmap.h"

namespace toolkit::transfer_detail {

inline void StoreByOp(TColor32 K, TColor32& D, const TBT32Bitmap* Src, TTransferOp Op,
                      const TTransferCallback& CallBack) {
  switch (Op) {
    case TTransferOp::toOpaque: D = K; break;
    case TTransferOp::toBlend: (*IntoScaledByKind[static_cast<int>(Src->CombineKind)])(K, D, Src->MasterAlpha); break;
    case TTransferOp::toTransparent:
      if (K != Src->OuterColor) D = K;
      break;
    case TTransferOp::toCustom: CallBack(K, D, Src->MasterAlpha); break;
  }
}

// DstClip within the destination's bounds and DstRect; false when nothing is left.
inline bool ClipDestination(TRect& Clip, const TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip) {
  if (!IntersectRects(Clip, DstClip, BT32BitmapBounds(Dst))) return false;
  if (!IntersectRects(Clip, Clip, DstRect)) return false;
  return !RectIsEmpty(Clip);
}

inline bool SourceRectValid(const TBT32Bitmap* Src, const TRect& R) {
  return R.Left >= 0 && R.Top >= 0 && R.Right <= Src->Width() && R.Bottom <= Src->Height();
}

// Runs the bound EndMMX when the routine ends, also by an exception.
struct TEndMMXGuard {
  ~TEndMMXGuard() { EndMMX(); }
};

}  // namespace toolkit::transfer_detail
