// The nearest, linear and draft resamplers.
#include "toolkit/resamplers.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/numbers.h"
#include "toolkit/blend.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/gamma_table.h"
#include "toolkit/transfers.h"

namespace toolkit {

PLATFORM_CLASS_INFO(TNearestResampler, TCustomResampler)
PLATFORM_CLASS_INFO(TLinearResampler, TCustomResampler)
PLATFORM_CLASS_INFO(TDraftResampler, TLinearResampler)

namespace {

// The product is formed in double, so scaling adds no float rounding, and the result saturates:
// 1.5 gives 98304, while 40000.0 would need 2621440000 and is held to the largest int32_t.
inline int32_t FloatToFixed(float V) { return platform::RoundSat32(static_cast<double>(V) * 65536.0); }

// These readers share one signature, so PrepareSampling can store one of them in PixelGetter and
// the sampling calls need no mode test for each pixel.
TColor32 NearestUnsafe(TNearestResampler* S, int32_t X, int32_t Y) { return BT32BitmapPixel(S->Bitmap, X, Y); }
TColor32 NearestSafe(TNearestResampler* S, int32_t X, int32_t Y) { return BT32BitmapPixelSafe(S->Bitmap, X, Y); }
TColor32 NearestWrap(TNearestResampler* S, int32_t X, int32_t Y) { return BT32BitmapPixelWrapped(S->Bitmap, X, Y); }
TColor32 NearestTransparentEdge(TNearestResampler* S, int32_t X, int32_t Y) { return S->TransparentEdgePixel(X, Y); }
// Stands in when no bitmap is set: it never touches Bitmap and yields 0, fully transparent black.
TColor32 NearestNoBitmap(TNearestResampler*, int32_t, int32_t) { return 0; }

TColor32 LinearUnsafe(TLinearResampler* S, TFixed X, TFixed Y) { return BT32BitmapSampleFixed(S->Bitmap, X, Y); }
TColor32 LinearSafe(TLinearResampler* S, TFixed X, TFixed Y) { return BT32BitmapSampleFixedSafe(S->Bitmap, X, Y); }
TColor32 LinearWrap(TLinearResampler* S, TFixed X, TFixed Y) { return BT32BitmapSampleFixedWrapped(S->Bitmap, X, Y); }
TColor32 LinearTransparentEdge(TLinearResampler* S, TFixed X, TFixed Y) { return S->TransparentEdgeSample(X, Y); }
TColor32 LinearNoBitmap(TLinearResampler*, TFixed, TFixed) { return 0; }

// Constrained to [Lo, Hi] (callers make sure the range is not empty).
inline int32_t Constrain(int32_t V, int32_t Lo, int32_t Hi) {
  // The upper bound is applied last, so it would win if the range were empty: limits 0 and -1
  // would give -1, an index outside the bitmap.
  if (V < Lo) V = Lo;
  if (V > Hi) V = Hi;
  return V;
}

inline int32_t SignOf(int32_t V) { return (V > 0) - (V < 0); }

}  // namespace

// TNearestResampler

TColor32 TNearestResampler::GetSampleInt(int32_t X, int32_t Y) { return PixelGetter.Proc(this, X, Y); }

// Fixed and float positions are rounded to whole pixels first, so all access modes work on integer
// coordinates.
TColor32 TNearestResampler::GetSampleFixed(TFixed X, TFixed Y) {
  return PixelGetter.Proc(this, FixedToIntRound(X), FixedToIntRound(Y));
}

TColor32 TNearestResampler::GetSampleFloat(float X, float Y) {
  return PixelGetter.Proc(this, platform::RoundSat32(X), platform::RoundSat32(Y));
}

// Must run before the first sample, because PixelGetter.Proc is null until then. The access mode
// is read here only, so a new mode reaches the samples at the next call.
void TNearestResampler::PrepareSampling() {
  TCustomResampler::PrepareSampling();
  if (!Bitmap) {
    PixelGetter.Proc = NearestNoBitmap;
    return;
  }
  switch (PixelAccessMode()) {
    case TPixelAccessMode::pamUnsafe: PixelGetter.Proc = NearestUnsafe; break;
    case TPixelAccessMode::pamSafe: PixelGetter.Proc = NearestSafe; break;
    case TPixelAccessMode::pamWrap: PixelGetter.Proc = NearestWrap; break;
    case TPixelAccessMode::pamTransparentEdge: PixelGetter.Proc = NearestTransparentEdge; break;
  }
}

void TNearestResampler::Resample(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                                 const TRect& SrcRect, TTransferOp CombineOp, TTransferCallback CombineCallBack) {
  TransferNearest(Dst, DstRect, DstClip, Src, SrcRect, CombineOp, CombineCallBack);
}

TColor32 TNearestResampler::TransparentEdgePixel(int32_t X, int32_t Y) {
  // An empty clip rectangle has no pixel to clamp to; Right - 1 would lie left of Left.
  if (BT32BitmapClipEmpty(Bitmap)) return 0;
  const TRect& c = Bitmap->ClipRect();
  // Right and Bottom are exclusive. With a clip of 0..10, X = 12 is clamped to 9, and because 9
  // differs from 12 the pixel keeps its colour but loses its alpha.
  const int32_t xc = Constrain(X, c.Left, c.Right - 1);
  const int32_t yc = Constrain(Y, c.Top, c.Bottom - 1);
  const TColor32 p = BT32BitmapPixel(Bitmap, xc, yc);
  return (xc != X || yc != Y) ? (p & 0x00FFFFFFu) : p;
}

// TLinearResampler

TLinearResampler::TLinearResampler() { ReplaceFallbackKernel(new TLinearKernel()); }

// Its kernel goes with it: no word back (the kernel would ask this half-gone resampler).
TLinearResampler::~TLinearResampler() { ReplaceFallbackKernel(nullptr); }

// The old kernel's FOwner is cleared before reset deletes it, so it no longer knows this resampler
// while it is destroyed. K must not be the kernel already held, since reset would delete it and
// keep a dangling pointer; SetFallbackKernel rules that case out.
void TLinearResampler::ReplaceFallbackKernel(TLinearKernel* K) {
  if (FFallbackKernel) FFallbackKernel->FOwner = nullptr;
  if (K) K->FOwner = this;
  FFallbackKernel.reset(K);
}

void TLinearResampler::SetFallbackKernel(TLinearKernel* Value) {
  if (!Value || Value == FFallbackKernel.get()) return;
  // A kernel has one owning resampler, held there by a unique_ptr, so taking it from another would
  // delete it twice.
  if (Value->FOwner && Value->FOwner != this) return;
  ReplaceFallbackKernel(Value);
}

void TLinearResampler::KernelFreed(const TCustomKernel* K) {
  // The kernel is already being destroyed elsewhere, so it is released instead of deleted again.
  // That also leaves the pointer null, and ReplaceFallbackKernel then does not write to the dying
  // object. A kernel other than the current one is ignored.
  if (FFallbackKernel.get() != K) return;
  (void)FFallbackKernel.release();
  ReplaceFallbackKernel(new TLinearKernel());
}

TColor32 TLinearResampler::GetSampleFixed(TFixed X, TFixed Y) { return FixedGetter.Proc(this, X, Y); }

TColor32 TLinearResampler::GetSampleFloat(float X, float Y) {
  return FixedGetter.Proc(this, FloatToFixed(X), FloatToFixed(Y));
}

// As with the nearest resampler, this has to precede sampling, since FixedGetter.Proc starts as
// null. Integer positions come here too: the inherited GetSampleInt converts them to 16.16 and
// calls GetSampleFixed.
void TLinearResampler::PrepareSampling() {
  TCustomResampler::PrepareSampling();
  if (!Bitmap) {
    FixedGetter.Proc = LinearNoBitmap;
    return;
  }
  switch (PixelAccessMode()) {
    case TPixelAccessMode::pamUnsafe: FixedGetter.Proc = LinearUnsafe; break;
    case TPixelAccessMode::pamSafe: FixedGetter.Proc = LinearSafe; break;
    case TPixelAccessMode::pamWrap: FixedGetter.Proc = LinearWrap; break;
    case TPixelAccessMode::pamTransparentEdge: FixedGetter.Proc = LinearTransparentEdge; break;
  }
}

void TLinearResampler::Resample(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                                const TRect& SrcRect, TTransferOp CombineOp, TTransferCallback CombineCallBack) {
  // The sizes are taken in 64 bits because the difference of two int32_t edges can overflow.
  const int64_t srcW = int64_t(SrcRect.Right) - SrcRect.Left, srcH = int64_t(SrcRect.Bottom) - SrcRect.Top;
  const int64_t dstW = int64_t(DstRect.Right) - DstRect.Left, dstH = int64_t(DstRect.Bottom) - DstRect.Top;
  // Both directions must grow: 100 x 100 to 200 x 200 is bilinear, but 100 x 100 to 200 x 100 goes
  // to the kernel transfer. So does a source one pixel wide or high, which has no second pixel to
  // blend with.
  if (dstW > srcW && dstH > srcH && srcW > 1 && srcH > 1)
    TransferBilinear(Dst, DstRect, DstClip, Src, SrcRect, CombineOp, CombineCallBack);
  else
    TransferKernel(Dst, DstRect, DstClip, Src, SrcRect, FFallbackKernel.get(), CombineOp, CombineCallBack);
}

TColor32 TLinearResampler::TransparentEdgeSample(TFixed X, TFixed Y) {
  if (BT32BitmapClipEmpty(Bitmap)) return 0;
  const TRect& c = Bitmap->ClipRect();
  // The shift rounds towards minus infinity, so -0.25 (-16384) lies in pixel -1 and not in pixel
  // 0.
  const int32_t px = X >> 16, py = Y >> 16;
  // The bilinear read rounds to 24.8 first, which can carry a position just below a
  // whole pixel into it: test the block it will really read.
  const int32_t rx = static_cast<int32_t>((static_cast<int64_t>(X) + 127) >> 16);
  // For example Y = 130945 lies in row 1, but adding 127 gives 131072, which is row 2. The sum is
  // 64-bit so that it cannot wrap near the top of the range.
  const int32_t ry = static_cast<int32_t>((static_cast<int64_t>(Y) + 127) >> 16);
  // A bilinear read also needs the next column and row, hence the extra - 1: with a clip of 0..10
  // the last block that fits starts at 8 and uses 8 and 9.
  if (px >= c.Left && rx < c.Right - 1 && py >= c.Top && ry < c.Bottom - 1) {
    const TColor32 r = BT32BitmapSampleFixed(Bitmap, X, Y);
    EndMMX();
    return r;
  }
  // With a clip of 0..10 the whole-pixel position may run from -1 to 9; from 10 on, or below -1,
  // nothing of the bitmap is left to blend.
  if (px < c.Left - 1 || py < c.Top - 1 || px > c.Right - 1 || py > c.Bottom - 1) return 0;

  // The band one pixel wide around the clip rectangle: the outer pixels lose alpha.
  const int32_t x1 = Constrain(px, 0, c.Right - 1), x2 = Constrain(px + SignOf(X), 0, c.Right - 1);
  // The second pixel lies one step further in the direction of the coordinate's sign, then both
  // are clamped. With a bottom edge of 10, Y = 9.5 gives row 9 twice, and the lower pair loses its
  // alpha below. Y = -0.5 gives row 0 twice, and there the upper pair loses it. The blend between
  // the equal rows then changes only alpha.
  const int32_t y1 = Constrain(py, 0, c.Bottom - 1), y2 = Constrain(py + SignOf(Y), 0, c.Bottom - 1);
  TColor32 c11 = BT32BitmapPixel(Bitmap, x1, y1), c21 = BT32BitmapPixel(Bitmap, x2, y1);
  TColor32 c12 = BT32BitmapPixel(Bitmap, x1, y2), c22 = BT32BitmapPixel(Bitmap, x2, y2);
  constexpr TColor32 rgb = 0x00FFFFFF;
  if (static_cast<int32_t>(static_cast<uint32_t>(c.Left) << 16) >= X) {
    c11 &= rgb;
    c12 &= rgb;
  } else if (px == c.Right - 1) {
    c21 &= rgb;
    c22 &= rgb;
  }
  if (static_cast<int32_t>(static_cast<uint32_t>(c.Top) << 16) >= Y) {
    c11 &= rgb;
    c21 &= rgb;
  } else if (py == c.Bottom - 1) {
    c12 &= rgb;
    c22 &= rgb;
  }
  // The index is the inverted top eight bits of the fraction: X = 2.25 is 0x24000, whose bits 8 to
  // 15 are 64, so the index is 191. It is 255 on a whole pixel and falls towards the next one. The
  // unsigned cast makes the shift well defined for negative positions too.
  const uint32_t wx = GammaTable[255 - ((static_cast<uint32_t>(X) >> 8) & 255)];
  const uint32_t wy = GammaTable[255 - ((static_cast<uint32_t>(Y) >> 8) & 255)];
  // Each row is blended horizontally first, then the two results are blended vertically.
  const TColor32 top = MixValue(c11, c21, wx);
  const TColor32 bottom = MixValue(c12, c22, wx);
  const TColor32 r = MixValue(top, bottom, wy);
  EndMMX();
  return r;
}

// TDraftResampler

void TDraftResampler::Resample(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                               const TRect& SrcRect, TTransferOp CombineOp, TTransferCallback CombineCallBack) {
  // The kernel is the inherited one, so a kernel given to SetFallbackKernel also serves the draft
  // transfer.
  TransferDraft(Dst, DstRect, DstClip, Src, SrcRect, FallbackKernel(), CombineOp, CombineCallBack);
}

}  // namespace toolkit
