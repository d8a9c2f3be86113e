// Shared pieces of the transfer routines: the scope through which every call of the combine
// callback goes, storing a produced colour by operation, and clipping the destination area.
#pragma once

#include <cstdint>

#include "toolkit/blend.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/persistent_bases.h"

namespace toolkit::transfer_detail {

// Every routine that combines through the caller's callback does so through this scope, and
// through nothing else. The callback is the caller's code: it may resize or otherwise change
// either bitmap, free it (the source with the resampler whose Resample is running), or free the
// delegate it came in. The scope calls its own copy of the delegate and watches both bitmaps (that
// they live and that their change stamps stay) across every call; once a call (or StoreByOp)
// answers false, the routine returns at once, touching no pixel pointer it holds, neither bitmap and
// nothing the source owns (its resampler, that resampler's kernel).
class TCombineScope {
public:
  // Watches only when Op calls back: the other operations run no caller code.
  TCombineScope(TBT32Bitmap* Dst, TBT32Bitmap* Src, TTransferOp Op, const TTransferCallback& CallBack)
      : FDst(Dst), FSrc(Src) {
    if (Op == TTransferOp::toOpaque || Op == TTransferOp::toBlend || Op == TTransferOp::toTransparent) return;
    FCallBack = CallBack;
    FDstLink.Set(Dst);
    FSrcLink.Set(Src);
    FDstStamp = Dst->ChangeStamp();
    FSrcStamp = Src->ChangeStamp();
  }
  TCombineScope(const TCombineScope&) = delete;
  TCombineScope& operator=(const TCombineScope&) = delete;

  // The callback with K, the destination pixel and the source's master alpha; false when either
  // bitmap went or changed meanwhile.
  bool Call(TColor32 K, TColor32& D) {
    FCallBack(K, D, FSrc->MasterAlpha);
    return FDstLink.Get() && FSrcLink.Get() && FDst->ChangeStamp() == FDstStamp && FSrc->ChangeStamp() == FSrcStamp;
  }

private:
  TBT32Bitmap* FDst;
  TBT32Bitmap* FSrc;
  TTransferCallback FCallBack;
  TNotifiableLink FDstLink, FSrcLink;
  uint64_t FDstStamp = 0, FSrcStamp = 0;
};

// K combined with D by the operation (an unknown one stores nothing), the callback called through
// Scope; false when the routine must stop. The operation and the source come as the routine's
// own arguments, so that the paths without a callback stay as cheap as they were.
inline bool StoreByOp(TColor32 K, TColor32& D, const TBT32Bitmap* Src, TTransferOp Op, TCombineScope& Scope) {
  switch (Op) {
    case TTransferOp::toOpaque: D = K; return true;
    case TTransferOp::toBlend:
      (*IntoScaledByKind[static_cast<int>(Src->CombineKind)])(K, D, Src->MasterAlpha);
      return true;
    case TTransferOp::toTransparent:
      if (K != Src->OuterColor) D = K;
      return true;
    case TTransferOp::toCustom: return Scope.Call(K, D);
  }
  return true;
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
