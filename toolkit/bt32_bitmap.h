// The toolkit's 32-bit bitmap as far as the samplers, transfers and the repaint code
// use it, and its pixel reads by integer, 24.8 and 16.16 positions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/events.h"
#include "toolkit/blend.h"
#include "toolkit/color32.h"
#include "toolkit/custom_map.h"
#include "toolkit/low_level.h"
#include "toolkit/rects.h"
#include "toolkit/samplers.h"

namespace toolkit {

// The changed area of a bitmap and a hint of what changed.
using TAreaChangedEvent = platform::TEvent<void(platform::TObject* Sender, const TRect& Area, uint32_t Info)>;

class TBT32Bitmap : public TCustomMap {
  PLATFORM_CLASS(TBT32Bitmap, TCustomMap)
public:
  TBT32Bitmap();
  TBT32Bitmap(int32_t Width, int32_t Height) : TBT32Bitmap() { SetSize(Width, Height); }
  ~TBT32Bitmap() override;

  // Width x Height colours, rows from top to bottom (nullptr while empty).
  TColor32* Bits() { return FBits.empty() ? nullptr : FBits.data(); }
  const TColor32* Bits() const { return FBits.empty() ? nullptr : FBits.data(); }

  const TRect& ClipRect() const { return FClipRect; }
  // Kept within the bitmap's bounds; also chooses the edge procedures.
  void SetClipRect(const TRect& Value);
  int32_t FixedClipLeft256() const { return FClipLeft256; }
  int32_t FixedClipTop256() const { return FClipTop256; }

  TEdgeMode WrapMode() const { return FWrapMode; }
  void SetWrapMode(TEdgeMode Value);
  TEdgeProc HorzEdgeProc() const { return FHorzEdgeProc; }
  TEdgeProc VertEdgeProc() const { return FVertEdgeProc; }

  TCustomResampler* Resampler() const { return FResampler.get(); }

  TCombineKind CombineKind = TCombineKind::ckBlend;
  uint32_t MasterAlpha = 255;
  TColor32 OuterColor = 0;
  TAreaChangedEvent OnAreaChanged;
  TAreaChangedEvent OldOnAreaChanged;
  bool Measuring = false;

protected:
  void ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight) override;

private:
  friend class TCustomResampler;
  friend void BT32BitmapSetResampler(TBT32Bitmap* B, std::unique_ptr<TCustomResampler> R);
  friend std::unique_ptr<TCustomResampler> BT32BitmapReleaseResampler(TBT32Bitmap* B);
  void UpdateEdgeProcs();
  // R becomes this bitmap's resampler, without a word.
  void TakeResampler(TCustomResampler* R);
  // Lets the resampler go and frees it; one that its bitmap is being told of is freed once the
  // telling ends instead.
  void DropResampler();

  std::vector<TColor32> FBits;
  TRect FClipRect;
  int32_t FClipLeft256 = 0;
  int32_t FClipTop256 = 0;
  TEdgeMode FWrapMode = TEdgeMode::emClamp;
  std::unique_ptr<TCustomResampler> FResampler;
  TEdgeProc FHorzEdgeProc = ClampRange;
  TEdgeProc FVertEdgeProc = ClampRange;
};

// B owns R from then on, R samples B, B's previous resampler is freed and B is told of the change
// (TCustomResampler::TellOwner: a change handler that lets R go again frees it). Nothing happens
// when R is nil. A resampler passes from one bitmap to another through
// BT32BitmapReleaseResampler.
void BT32BitmapSetResampler(TBT32Bitmap* B, std::unique_ptr<TCustomResampler> R);
// B lets its resampler go to the caller, without a word; nil when it has none.
std::unique_ptr<TCustomResampler> BT32BitmapReleaseResampler(TBT32Bitmap* B);

// The constructor with a bitmap: a new T, given to B once it is whole (B's change handler meets
// a finished resampler). The resampler B owns, or nil when B is nil or when B's handler let the
// new resampler go and no bitmap owns it once the telling ended (it is freed then).
template <class T>
T* MakeResampler(TBT32Bitmap* B) {
  if (!B) return nullptr;
  auto made = std::make_unique<T>();
  TNotifiableRef<T> watch;
  watch = made.get();
  BT32BitmapSetResampler(B, std::move(made));
  return watch.Get();
}

// Unchecked reads: callers keep positions inside the bitmap.
TColor32* BT32BitmapScanLine(TBT32Bitmap* B, int32_t Y);
TColor32 BT32BitmapPixel(const TBT32Bitmap* B, int32_t X, int32_t Y);
TColor32* BT32BitmapPixelPtr(TBT32Bitmap* B, int32_t X, int32_t Y);
// OuterColor outside the clip rectangle.
// True when the clip rectangle holds no pixel (an empty bitmap's always): the sampling modes
// that fold or clamp positions into it then have nothing to read.
bool BT32BitmapClipEmpty(const TBT32Bitmap* B);
TColor32 BT32BitmapPixelSafe(const TBT32Bitmap* B, int32_t X, int32_t Y);
// Folds the position into the clip rectangle with the bitmap's edge procedures.
TColor32 BT32BitmapPixelWrapped(const TBT32Bitmap* B, int32_t X, int32_t Y);
// Bilinear reads at 24.8 positions; the unchecked one needs X shr 8 < Width - 1 and
// Y shr 8 < Height - 1.
TColor32 BT32BitmapSample256(const TBT32Bitmap* B, int32_t X, int32_t Y);
TColor32 BT32BitmapSample256Safe(const TBT32Bitmap* B, int32_t X, int32_t Y);
// Bilinear reads at 16.16 positions; they end the lane state themselves.
TColor32 BT32BitmapSampleFixed(const TBT32Bitmap* B, TFixed X, TFixed Y);
TColor32 BT32BitmapSampleFixedSafe(const TBT32Bitmap* B, TFixed X, TFixed Y);
TColor32 BT32BitmapSampleFixedWrapped(const TBT32Bitmap* B, TFixed X, TFixed Y);
TRect BT32BitmapBounds(const TBT32Bitmap* B);
// Matched pair; nesting is not supported.
void BT32BitmapBeginMeasuring(TBT32Bitmap* B, const TAreaChangedEvent& Callback);
void BT32BitmapEndMeasuring(TBT32Bitmap* B);

}  // namespace toolkit
