/*
 * Stores a bitmap's pixels, clip rectangle and resampler, and reads colours at integer, 24.8 and
 * 16.16 positions. Changes to the size, clip rectangle or wrap mode refresh the cached edge
 * procedures, which the wrapped reads use to fold positions into the clip rectangle. The 16.16
 * reads convert the position, blend four neighbouring pixels and then end the lane state. The
 * resampler is owned by the bitmap and points back to it, so both links change together.
 */
#include "toolkit/bt32_bitmap.h"

#include <emmintrin.h>

#include <algorithm>

#include "toolkit/blend_tables.h"
#include "toolkit/gamma_table.h"
#include "toolkit/interpolate_quad.h"

namespace toolkit {

PLATFORM_CLASS_INFO(TBT32Bitmap, TCustomMap)

TBT32Bitmap::TBT32Bitmap() = default;

TBT32Bitmap::~TBT32Bitmap() { DropResampler(); }

void TBT32Bitmap::DropResampler() {
  TCustomResampler* r = FResampler.release();
  if (!r) return;
  r->FOwner = nullptr;
  // While the resampler is telling its owner of a change, its own method is still running;
  // deleting it here would pull the object from under that call, so it is only marked.
  if (r->FTelling)
    r->FDropped = true;
  else
    delete r;
}

void TBT32Bitmap::TakeResampler(TCustomResampler* R) {
  DropResampler();
  FResampler.reset(R);
  R->FOwner = this;
  // Cancels an earlier mark, so a resampler taken up again during its telling is not freed when
  // the telling ends.
  R->FDropped = false;
}

void TBT32Bitmap::ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight) {
  // Resizing discards the old picture: every pixel becomes 0.
  FBits.assign(static_cast<size_t>(NewWidth) * static_cast<size_t>(NewHeight), 0);
  TCustomMap::ChangeSize(Width, Height, NewWidth, NewHeight);
  // Follows the base call because SetClipRect limits the rectangle by Width() and Height(). Any
  // narrower clip set before the resize is lost.
  SetClipRect(MakeRect(0, 0, NewWidth, NewHeight));
}

void TBT32Bitmap::SetClipRect(const TRect& Value) {
  IntersectRects(FClipRect, Value, MakeRect(0, 0, Width(), Height()));
  // Shifted as 24.8 positions are, wrapping past 2^23 pixels instead of overflowing.
  FClipLeft256 = static_cast<int32_t>(static_cast<uint32_t>(FClipRect.Left) << 8);
  FClipTop256 = static_cast<int32_t>(static_cast<uint32_t>(FClipRect.Top) << 8);
  UpdateEdgeProcs();
}

void TBT32Bitmap::SetWrapMode(TEdgeMode Value) {
  if (FWrapMode == Value) return;
  FWrapMode = Value;
  UpdateEdgeProcs();
  Changed();
}

void TBT32Bitmap::UpdateEdgeProcs() {
  // The edge procedures take inclusive bounds, while the clip rectangle's right and bottom are
  // exclusive, hence the - 1.
  FHorzEdgeProc = SelectEdgeProc(FWrapMode, FClipRect.Left, FClipRect.Right - 1);
  FVertEdgeProc = SelectEdgeProc(FWrapMode, FClipRect.Top, FClipRect.Bottom - 1);
}

void BT32BitmapSetResampler(TBT32Bitmap* B, std::unique_ptr<TCustomResampler> R) {
  if (!R) return;
  TCustomResampler* r = R.release();
  B->TakeResampler(r);
  r->Bitmap = B;
  // Must stay last: a change handler may release or replace the resampler, so r may be gone after
  // this call.
  r->TellOwner();
}

std::unique_ptr<TCustomResampler> BT32BitmapReleaseResampler(TBT32Bitmap* B) {
  std::unique_ptr<TCustomResampler> r(B->FResampler.release());
  if (r) {
    r->FOwner = nullptr;
    // Its holder frees it now, whatever telling is under way.
    r->FDropped = false;
  }
  return r;
}

TColor32* BT32BitmapScanLine(TBT32Bitmap* B, int32_t Y) { return B->Bits() + static_cast<intptr_t>(Y) * B->Width(); }

TColor32 BT32BitmapPixel(const TBT32Bitmap* B, int32_t X, int32_t Y) {
  return B->Bits()[X + static_cast<intptr_t>(Y) * B->Width()];
}

TColor32* BT32BitmapPixelPtr(TBT32Bitmap* B, int32_t X, int32_t Y) {
  return B->Bits() + X + static_cast<intptr_t>(Y) * B->Width();
}

TColor32 BT32BitmapPixelSafe(const TBT32Bitmap* B, int32_t X, int32_t Y) {
  const TRect& c = B->ClipRect();
  if (X >= c.Left && X < c.Right && Y >= c.Top && Y < c.Bottom) return BT32BitmapPixel(B, X, Y);
  return B->OuterColor;
}

bool BT32BitmapClipEmpty(const TBT32Bitmap* B) {
  const TRect& c = B->ClipRect();
  return c.Right <= c.Left || c.Bottom <= c.Top || B->Width() <= 0 || B->Height() <= 0;
}

TColor32 BT32BitmapPixelWrapped(const TBT32Bitmap* B, int32_t X, int32_t Y) {
  // An empty rectangle has no pixel to fold into, so the edge procedures must not be asked.
  if (BT32BitmapClipEmpty(B)) return B->OuterColor;
  const TRect& c = B->ClipRect();
  return BT32BitmapPixel(B, B->HorzEdgeProc()(X, c.Left, c.Right - 1), B->VertEdgeProc()(Y, c.Top, c.Bottom - 1));
}

TColor32 BT32BitmapSample256(const TBT32Bitmap* B, int32_t X, int32_t Y) {
  const TColor32* p = B->Bits() + (X >> 8) + static_cast<intptr_t>(Y >> 8) * B->Width();
  // The index falls as the fraction grows: X = 0x180 is column 1 with fraction 128 and reads entry
  // 127.
  const uint32_t wx = GammaTable[255 - (X & 0xFF)];
  const uint32_t wy = GammaTable[255 - (Y & 0xFF)];
  return InterpolateQuad(wx, wy, p, p + B->Width());
}

TColor32 BT32BitmapSample256Safe(const TBT32Bitmap* B, int32_t X, int32_t Y) {
  if (BT32BitmapClipEmpty(B)) return B->OuterColor;
  if (X < B->FixedClipLeft256() || Y < B->FixedClipTop256()) return B->OuterColor;
  const TRect& c = B->ClipRect();
  const int32_t rx = static_cast<int32_t>(static_cast<uint32_t>(c.Right - 1) << 8);
  const int32_t by = static_cast<int32_t>(static_cast<uint32_t>(c.Bottom - 1) << 8);
  if (X < rx && Y < by) return BT32BitmapSample256(B, X, Y);
  // The last column has no right neighbour inside the clip, so exactly on it a single pixel is
  // read. With Right = 10, rx is 2304: X = 2304 gives column 9 and 2305 gives OuterColor.
  if (X == rx && Y <= by) return BT32BitmapPixel(B, c.Right - 1, Y >> 8);
  if (X <= rx && Y == by) return BT32BitmapPixel(B, X >> 8, c.Bottom - 1);
  return B->OuterColor;
}

TColor32 BT32BitmapSampleFixed(const TBT32Bitmap* B, TFixed X, TFixed Y) {
  // Adding 127 before dropping 8 bits rounds to the nearest 24.8 step, halves downwards. The shift
  // is unsigned, so a negative position would turn into a large positive one.
  const TColor32 r = BT32BitmapSample256(B, static_cast<int32_t>((static_cast<uint32_t>(X) + 127) >> 8),
                                         static_cast<int32_t>((static_cast<uint32_t>(Y) + 127) >> 8));
  EndMMX();
  return r;
}

TColor32 BT32BitmapSampleFixedSafe(const TBT32Bitmap* B, TFixed X, TFixed Y) {
  // Here the shift is signed, so negative positions stay negative and fail the left or top test:
  // -0x10000 becomes -256.
  const TColor32 r = BT32BitmapSample256Safe(B, static_cast<int32_t>(static_cast<uint32_t>(X) + 127) >> 8,
                                             static_cast<int32_t>(static_cast<uint32_t>(Y) + 127) >> 8);
  if (MMXActive) _mm_empty();
  return r;
}

TColor32 BT32BitmapSampleFixedWrapped(const TBT32Bitmap* B, TFixed X, TFixed Y) {
  if (BT32BitmapClipEmpty(B)) return B->OuterColor;
  const TRect& c = B->ClipRect();
  const int32_t x0 = X >> 16, y0 = Y >> 16;
  const TEdgeProc h = B->HorzEdgeProc(), v = B->VertEdgeProc();
  // Each neighbour is folded on its own, so the pixel right of the last column is whatever the
  // wrap mode maps it to, not a read past the clip.
  const int32_t xa = h(x0, c.Left, c.Right - 1), xb = h(x0 + 1, c.Left, c.Right - 1);
  const int32_t ya = v(y0, c.Top, c.Bottom - 1), yb = v(y0 + 1, c.Top, c.Bottom - 1);
  // The top 8 bits of the fraction; for X = -0x8000 the column is -1 and fx is 128, halfway to
  // column 0.
  const uint32_t fx = (static_cast<uint32_t>(X) >> 8) & 0xFF;
  const uint32_t fy = (static_cast<uint32_t>(Y) >> 8) & 0xFF;
  // The weight belongs to the right column and to the lower row.
  const TColor32 upper = MixValue(BT32BitmapPixel(B, xb, ya), BT32BitmapPixel(B, xa, ya), fx);
  const TColor32 lower = MixValue(BT32BitmapPixel(B, xb, yb), BT32BitmapPixel(B, xa, yb), fx);
  const TColor32 r = MixValue(lower, upper, fy);
  EndMMX();
  return r;
}

TRect BT32BitmapBounds(const TBT32Bitmap* B) { return MakeRect(0, 0, B->Width(), B->Height()); }

void BT32BitmapBeginMeasuring(TBT32Bitmap* B, const TAreaChangedEvent& Callback) {
  B->Measuring = true;
  // The single saved handler is why calls cannot nest: a second call would overwrite the original
  // with the measuring callback.
  B->OldOnAreaChanged = B->OnAreaChanged;
  B->OnAreaChanged = Callback;
}

void BT32BitmapEndMeasuring(TBT32Bitmap* B) {
  B->Measuring = false;
  B->OnAreaChanged = B->OldOnAreaChanged;
}

}  // namespace toolkit
