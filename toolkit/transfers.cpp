// The unscaled, nearest-neighbour, bilinear and box-average transfers.
#include "toolkit/transfers.h"

#include <cmath>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "toolkit/blend.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/fixed_point.h"
#include "toolkit/interpolate_quad.h"
#include "toolkit/kernels.h"
#include "toolkit/low_level.h"
#include "toolkit/transfer_store.h"

namespace toolkit {

using namespace transfer_detail;

// True scales by source size over destination size; false scales by both sizes less one, so that
// the end pixels of the two rectangles coincide. NearestMap and BilinearMap read it each time they
// build a map.
bool PixelCenterMapping = true;

namespace {

// A destination rectangle's width or height and a clip position's offset into it, in 64 bits:
// the rectangle may span the whole 32-bit range.
inline int64_t Span(int32_t Lo, int32_t Hi) { return int64_t(Hi) - Lo; }

[[noreturn]] void InvalidSrcRect() { throw platform::Exception("Invalid SrcRect"); }

// The source column (or row) of destination offset D, by the mapping mode; the scale
// is single precision, the position extended as the processor computes it.
std::vector<int32_t> NearestMap(int32_t Count, int64_t Offset, int32_t SrcLo, int32_t SrcHi, int64_t DstSize) {
  std::vector<int32_t> map(static_cast<size_t>(Count));
  const int32_t srcSize = SrcHi - SrcLo;
  // A one-pixel side takes the middle source pixel: SrcLo 0 and SrcHi 5 give (0 + 5 - 1) / 2 = 2.
  // Returning here also keeps the divisor DstSize - 1 below from being zero.
  if (DstSize <= 1) {
    for (auto& m : map) m = (SrcLo + SrcHi - 1) / 2;
    return map;
  }
  if (PixelCenterMapping) {
    // Four source pixels onto three give a scale of 1.333 and positions 0, 1.33 and 2.67, which
    // truncate to 0, 1 and 2.
    const float scale = static_cast<float>(srcSize) / static_cast<float>(DstSize);
    for (int32_t i = 0; i < Count; ++i)
      map[i] = static_cast<int32_t>(std::trunc(SrcLo + static_cast<long double>(i + Offset) * scale));
  } else {
    // Four source pixels onto three give a scale of 3 / 2 and positions 0, 1.5 and 3. In the
    // default rounding mode these become 0, 2 and 3, so both end pixels are used.
    const float scale = static_cast<float>(srcSize - 1) / static_cast<float>(DstSize - 1);
    for (int32_t i = 0; i < Count; ++i)
      map[i] = static_cast<int32_t>(std::nearbyintl(SrcLo + static_cast<long double>(i + Offset) * scale));
  }
  // Checking the two ends is enough: the scale is not negative for a non-empty source, so the map
  // never decreases.
  PLATFORM_ASSERT(Count == 0 || (map.front() >= SrcLo && map.back() < SrcHi));
  return map;
}

// (position, weight) of the left member of each bilinear pair along one axis.
std::vector<TPointRec> BilinearMap(int32_t Count, int64_t Offset, int32_t SrcLo, int32_t SrcHi, int64_t DstSize,
                                   int32_t SrcBitmapSize) {
  std::vector<TPointRec> map(static_cast<size_t>(Count));
  const int32_t srcSize = SrcHi - SrcLo;
  float scale = PixelCenterMapping ? static_cast<float>(srcSize) / static_cast<float>(DstSize)
                                   : static_cast<float>(srcSize - 1) / static_cast<float>(DstSize - 1);
  // Without pixel-centre mapping a one-pixel destination divides by zero; a scale of 0 puts its
  // only position at SrcLo.
  if (!std::isfinite(scale)) scale = 0;
  for (int32_t i = 0; i < Count; ++i) {
    const long double d = static_cast<long double>(i + Offset);
    // The half-pixel terms line up pixel centres. Four source pixels from 0 onto eight have a
    // scale of 0.5, so offset 1 lands at 1.5 * 0.5 - 0.5 = 0.25, and offset 0 at -0.25, which the
    // clamp below raises to 0. The clamp uses the bitmap's bounds, not those of the source
    // rectangle.
    float p = PixelCenterMapping ? static_cast<float>((d + 0.5L) * scale + (SrcLo - 0.5L))
                                 : static_cast<float>(d * scale + SrcLo);
    if (p < 0) p = 0;
    if (p > SrcBitmapSize - 1) p = static_cast<float>(SrcBitmapSize - 1);
    const float fl = std::floor(p);
    map[i].Pos = static_cast<int32_t>(fl);
    // The left member's share in 256ths: position 0.25 gives 256 - 64 = 192, and a whole position
    // gives 256.
    map[i].Weight = 256 - static_cast<int32_t>(std::nearbyint((p - fl) * 256.0));
  }
  // The last column is read as the right member of its pair.
  for (int32_t i = Count - 1; i >= 0 && map[i].Pos == SrcHi - 1; --i) {
    // With SrcHi 4, position 3 becomes the pair 2 and 3 with weight 0, so the whole colour comes
    // from column 3 and column 4 is not read. Positions never decrease, so walking back from the
    // end finds every such entry.
    --map[i].Pos;
    map[i].Weight = 0;
  }
  return map;
}

}  // namespace

// Combines two blocks of equal size row by row, with no scaling and no clipping: the caller has to
// pass blocks that lie inside both bitmaps. An empty or reversed DstRect does nothing.
void TransferBlock(TBT32Bitmap* Dst, const TRect& DstRect, TBT32Bitmap* Src, int32_t SrcX, int32_t SrcY,
                   TTransferOp CombineOp, const TTransferCallback& CombineCallBack) {
  const int32_t w = DstRect.Right - DstRect.Left;
  const int32_t h = DstRect.Bottom - DstRect.Top;
  if (w <= 0 || h <= 0) return;
  TCombineScope scope(Dst, Src, CombineOp, CombineCallBack);
  const int kind = static_cast<int>(Src->CombineKind);
  for (int32_t y = 0; y < h; ++y) {
    const TColor32* s = BT32BitmapPixelPtr(Src, SrcX, SrcY + y);
    TColor32* d = BT32BitmapPixelPtr(Dst, DstRect.Left, DstRect.Top + y);
    switch (CombineOp) {
      case TTransferOp::toOpaque: MoveWords32(s, d, w); break;
      case TTransferOp::toBlend:
        // A master alpha of 255 or more needs no scaling, so the row routine without an alpha
        // argument serves.
        if (Src->MasterAlpha >= 255)
          (*RowByKind[kind])(s, d, w);
        else
          (*RowScaledByKind[kind])(s, d, w, Src->MasterAlpha);
        break;
      case TTransferOp::toTransparent:
        for (int32_t x = 0; x < w; ++x)
          if (s[x] != Src->OuterColor) d[x] = s[x];
        break;
      default:
        // Any other value calls back too.
        for (int32_t x = 0; x < w; ++x)
          if (!scope.Call(s[x], d[x])) return;
        break;
    }
  }
}

// Works out the source column and row of each clipped destination position once, then builds the
// rows by lookup; equal sizes go to TransferBlock instead. A source rectangle reaching outside Src
// raises an exception, but only when clipping leaves something to draw, since that test comes
// first.
void TransferNearest(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                     const TRect& SrcRect, TTransferOp CombineOp, const TTransferCallback& CombineCallBack) {
  TEndMMXGuard endMMX;
  TRect clip;
  if (!ClipDestination(clip, Dst, DstRect, DstClip)) return;
  if (SrcRect.Left < 0 || SrcRect.Top < 0 || SrcRect.Right > Src->Width() || SrcRect.Bottom > Src->Height())
    InvalidSrcRect();

  // An empty or reversed source has no pixel to take (its width worked in 32 bits could wrap to
  // a huge one when an edge lies near -2^31).
  if (Span(SrcRect.Left, SrcRect.Right) <= 0 || Span(SrcRect.Top, SrcRect.Bottom) <= 0) return;
  const int32_t srcW = SrcRect.Right - SrcRect.Left, srcH = SrcRect.Bottom - SrcRect.Top;
  const int64_t dstW = Span(DstRect.Left, DstRect.Right), dstH = Span(DstRect.Top, DstRect.Bottom);
  if (dstW == srcW && dstH == srcH) {
    // What the clip cuts off at the left and top is skipped in the source too: with DstRect.Left
    // 10, clip.Left 12 and SrcRect.Left 5, reading starts at column 7.
    TransferBlock(Dst, clip, Src, SrcRect.Left + clip.Left - DstRect.Left, SrcRect.Top + clip.Top - DstRect.Top,
                  CombineOp, CombineCallBack);
    return;
  }

  const int32_t clipW = clip.Right - clip.Left, clipH = clip.Bottom - clip.Top;
  // The maps cover only the clipped part, but the scale comes from the whole rectangles, so a
  // clipped drawing picks the same source pixels as an unclipped one.
  const std::vector<int32_t> cols =
      NearestMap(clipW, Span(DstRect.Left, clip.Left), SrcRect.Left, SrcRect.Right, dstW);
  const std::vector<int32_t> rows = NearestMap(clipH, Span(DstRect.Top, clip.Top), SrcRect.Top, SrcRect.Bottom, dstH);

  TCombineScope scope(Dst, Src, CombineOp, CombineCallBack);
  const int kind = static_cast<int>(Src->CombineKind);
  std::vector<TColor32> buffer;
  // Other operations may mix the colours with the destination, so a finished row cannot serve as
  // the source of the next; the fetched colours are kept here instead.
  if (CombineOp != TTransferOp::toOpaque) buffer.resize(static_cast<size_t>(clipW));
  // Valid source rows start at 0, so -1 matches none and the first row is always fetched.
  int32_t prevRow = -1;
  TColor32* prevDst = nullptr;
  for (int32_t j = 0; j < clipH; ++j) {
    if (dstH > 1) EndMMX();
    const int32_t srcRow = rows[j];
    const TColor32* s = BT32BitmapScanLine(Src, srcRow);
    TColor32* d = BT32BitmapPixelPtr(Dst, clip.Left, clip.Top + j);
    if (CombineOp == TTransferOp::toOpaque) {
      // When enlarging, neighbouring rows often share a source row; an opaque copy then just
      // repeats the destination row written before it.
      if (srcRow != prevRow)
        for (int32_t i = 0; i < clipW; ++i) d[i] = s[cols[i]];
      else
        MoveWords32(prevDst, d, clipW);
    } else {
      if (srcRow != prevRow)
        for (int32_t i = 0; i < clipW; ++i) buffer[i] = s[cols[i]];
      switch (CombineOp) {
        case TTransferOp::toBlend:
          if (Src->MasterAlpha >= 255)
            (*RowByKind[kind])(buffer.data(), d, clipW);
          else
            (*RowScaledByKind[kind])(buffer.data(), d, clipW, Src->MasterAlpha);
          break;
        case TTransferOp::toTransparent:
          for (int32_t i = 0; i < clipW; ++i)
            if (buffer[i] != Src->OuterColor) d[i] = buffer[i];
          break;
        case TTransferOp::toCustom:
          for (int32_t i = 0; i < clipW; ++i)
            if (!scope.Call(buffer[i], d[i])) return;
          break;
        default: break;
      }
    }
    prevRow = srcRow;
    prevDst = d;
  }
}

// Builds a position and weight for each clipped column and row, then mixes the 2 x 2 source pixels
// where they cross. A source side of fewer than two pixels draws nothing here; TransferDraft hands
// such enlargements to TransferKernel.
void TransferBilinear(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                      const TRect& SrcRect, TTransferOp CombineOp, const TTransferCallback& CombineCallBack) {
  TEndMMXGuard endMMX;
  TRect clip;
  if (!ClipDestination(clip, Dst, DstRect, DstClip)) return;
  if (!SourceRectValid(Src, SrcRect)) InvalidSrcRect();
  // Each read takes a pair of columns and a pair of rows of the source rectangle (worked in 64
  // bits: a reversed one's width could wrap to a huge one).
  if (Span(SrcRect.Left, SrcRect.Right) < 2 || Span(SrcRect.Top, SrcRect.Bottom) < 2) return;
  const int64_t dstW = Span(DstRect.Left, DstRect.Right), dstH = Span(DstRect.Top, DstRect.Bottom);
  const int32_t clipW = clip.Right - clip.Left, clipH = clip.Bottom - clip.Top;
  const std::vector<TPointRec> hmap =
      BilinearMap(clipW, Span(DstRect.Left, clip.Left), SrcRect.Left, SrcRect.Right, dstW, Src->Width());
  const std::vector<TPointRec> vmap =
      BilinearMap(clipH, Span(DstRect.Top, clip.Top), SrcRect.Top, SrcRect.Bottom, dstH, Src->Height());
  TCombineScope scope(Dst, Src, CombineOp, CombineCallBack);
  for (int32_t j = 0; j < clipH; ++j) {
    const TColor32* upper = BT32BitmapScanLine(Src, vmap[j].Pos);
    // Rows follow one another without gaps, so the next one starts a bitmap width further on.
    // BilinearMap moves a position on the last source row back by one, which keeps this row inside
    // the source.
    const TColor32* lower = upper + Src->Width();
    const uint32_t wy = static_cast<uint32_t>(vmap[j].Weight);
    TColor32* d = BT32BitmapPixelPtr(Dst, clip.Left, clip.Top + j);
    for (int32_t i = 0; i < clipW; ++i) {
      const int32_t p = hmap[i].Pos;
      const TColor32 k = InterpolateQuad(static_cast<uint32_t>(hmap[i].Weight), wy, upper + p, lower + p);
      if (!StoreByOp(k, d[i], Src, CombineOp, scope)) return;
    }
  }
}

// Gives each destination pixel the average of its own block of source pixels when neither side is
// enlarged. If either side is, the whole job goes to the kernel or bilinear transfer; Kernel is
// used only there.
void TransferDraft(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                   const TRect& SrcRect, TCustomKernel* Kernel, TTransferOp CombineOp,
                   const TTransferCallback& CombineCallBack) {
  TRect clip;
  if (!ClipDestination(clip, Dst, DstRect, DstClip)) {
    EndMMX();
    return;
  }
  const int64_t srcW = Span(SrcRect.Left, SrcRect.Right), srcH = Span(SrcRect.Top, SrcRect.Bottom);
  const int64_t dstW = Span(DstRect.Left, DstRect.Right), dstH = Span(DstRect.Top, DstRect.Bottom);
  // A reversed or empty source has no pixel to average (its unsigned width once passed for a
  // reduction and made blocks of no pixels, a division by zero).
  if (srcW <= 0 || srcH <= 0) {
    EndMMX();
    return;
  }
  if (srcW < dstW || srcH < dstH) {
    // A one-pixel destination side has no bilinear mapping without pixel-centre
    // mapping (its scale divides by zero); the kernel transfer handles it.
    if (srcW < 2 || srcH < 2 || dstW < 2 || dstH < 2)
      TransferKernel(Dst, DstRect, clip, Src, SrcRect, Kernel, CombineOp, CombineCallBack);
    else
      TransferBilinear(Dst, DstRect, clip, Src, SrcRect, CombineOp, CombineCallBack);
    EndMMX();
    return;
  }

  TEndMMXGuard endMMX;
  if (!SourceRectValid(Src, SrcRect)) InvalidSrcRect();
  const int32_t clipW = clip.Right - clip.Left, clipH = clip.Bottom - clip.Top;
  // Both scales are at least 1 here, so each block is at least one pixel wide and high; equal
  // sizes give blocks of 1 x 1.
  const float sx = static_cast<float>(srcW) / static_cast<float>(dstW);
  const float sy = static_cast<float>(srcH) / static_cast<float>(dstH);
  // The source offset where the clipped part begins: a scale of 2.5 and a clip 3 pixels in give
  // 7.5, cut to 7.
  const int32_t cx = static_cast<int32_t>(std::trunc(static_cast<long double>(Span(DstRect.Left, clip.Left)) * sx));
  const int32_t cy = static_cast<int32_t>(std::trunc(static_cast<long double>(Span(DstRect.Top, clip.Top)) * sy));
  // 16.16 steps in 64 bits: a reduction by 32768 or more does not fit 32.
  const int64_t stepX = static_cast<int64_t>(std::trunc(65536.0L * sx));
  const int64_t stepY = static_cast<int64_t>(std::trunc(65536.0L * sy));
  // The row distance in bytes, at four bytes a pixel.
  const int64_t pitch = int64_t(Src->Width()) * 4;

  TCombineScope scope(Dst, Src, CombineOp, CombineCallBack);
  const TColor32* srcRow = BT32BitmapPixelPtr(Src, SrcRect.Left + cx, SrcRect.Top + cy);
  int32_t dstY = clip.Top;
  // a and b are the start and end of the current block, counted in source rows from srcRow's first
  // position. A scale of 2.5 gives ends at 2, 5, 7 and 10, so the heights run 2, 3, 2, 3 with no
  // gap or overlap.
  int32_t a = 0, b = static_cast<int32_t>(std::trunc(sy));
  // j runs from 2 because the first block's end is already in b; each pass uses the current end,
  // then works out the following one. The column loop does the same with i, hence the i - 2 when
  // storing.
  for (int32_t j = 2; j <= clipH + 1; ++j) {
    const int32_t dy = b - a;
    a = b;
    b = static_cast<int32_t>((j * stepY) >> 16);
    const TColor32* s = srcRow;
    TColor32* d = BT32BitmapScanLine(Dst, dstY);
    int32_t r = 0, q = static_cast<int32_t>(std::trunc(sx));
    for (int32_t i = 2; i <= clipW + 1; ++i) {
      const int32_t dx = q - r;
      r = q;
      q = static_cast<int32_t>((i * stepX) >> 16);
      const TColor32 k = AverageBlock(dx, dy, s, pitch);
      if (!StoreByOp(k, d[clip.Left + i - 2], Src, CombineOp, scope)) return;
      s += dx;
    }
    ++dstY;
    // Moves down by the rows just averaged, so the next block starts where this one ended.
    srcRow += static_cast<intptr_t>(dy) * Src->Width();
  }
}

}  // namespace toolkit
