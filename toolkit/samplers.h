// The sampler protocol (a colour for any point of the plane) and the resampler base
// that samples a 32-bit bitmap.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/events.h"
#include "toolkit/color32.h"
#include "toolkit/fixed_point.h"
#include "toolkit/persistent_bases.h"
#include "toolkit/rects.h"

namespace toolkit {

class TBT32Bitmap;
class TCustomKernel;

// A concrete sampler overrides GetSampleFixed or GetSampleFloat: the base forms call
// each other.
class TCustomSampler : public TNotifiablePersistent {
  PLATFORM_CLASS(TCustomSampler, TNotifiablePersistent)
public:
  virtual TColor32 GetSampleInt(int32_t X, int32_t Y);
  virtual TColor32 GetSampleFixed(TFixed X, TFixed Y);
  virtual TColor32 GetSampleFloat(float X, float Y);
  virtual void PrepareSampling() {}
  virtual void FinalizeSampling() {}
  virtual bool HasBounds() { return false; }
  virtual TSingleRect GetSampleBounds();
};

enum class TPixelAccessMode : uint8_t { pamUnsafe, pamSafe, pamWrap, pamTransparentEdge };

// How a transfer routine combines each produced colour with the destination.
enum class TTransferOp : uint8_t { toOpaque, toBlend, toCustom, toTransparent };
// The produced colour, the destination pixel and the source's master alpha.
using TTransferCallback = platform::TEvent<void(TColor32 F, TColor32& B, uint32_t M)>;

class TCustomResampler : public TCustomSampler {
  PLATFORM_CLASS(TCustomResampler, TCustomSampler)
public:
  // Made on no bitmap: the constructor with a bitmap is MakeResampler (bt32_bitmap.h), and a
  // bitmap takes a resampler only as an owning pointer (BT32BitmapSetResampler), so that no
  // maker holds one a bitmap owns.
  TCustomResampler();
  // Freed while a bitmap still names it as its resampler, it leaves that bitmap.
  ~TCustomResampler() override;

  void Changed() override;
  void PrepareSampling() override;
  bool HasBounds() override;
  TSingleRect GetSampleBounds() override;

  virtual float GetWidth() { return 0; }
  // Copies SrcRect of Src into DstRect of Dst within DstClip. The base raises
  // EAbstractError.
  virtual void Resample(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                        const TRect& SrcRect, TTransferOp CombineOp, TTransferCallback CombineCallBack);

  TPixelAccessMode PixelAccessMode() const { return FPixelAccessMode; }
  void SetPixelAccessMode(TPixelAccessMode Value);


  // The sampled bitmap: not owned, and null once that bitmap is freed. A resampler without
  // a bitmap samples 0 everywhere.
  TNotifiableRef<TBT32Bitmap> Bitmap;
  TRect ClipRect;
  // The bitmap that owns this resampler (it was given to it, or made on it), whatever Bitmap
  // says; null for one that no bitmap owns, which its maker frees.
  TBT32Bitmap* OwnerBitmap() const;

protected:
  friend class TCustomKernel;
  // K, a kernel this resampler owns, is being freed by its maker (called from the kernel's
  // destructor): the resampler lets it go and takes a kernel of its own in its place.
  virtual void KernelFreed(const TCustomKernel*) {}
  // Resampler to resampler copies the published properties; the destination's bitmap hears one
  // change at the end, and the copy stops when a handler frees either resampler.
  void AssignTo(platform::TPersistent* Dest) const override;

private:
  friend class TBT32Bitmap;
  friend void BT32BitmapSetResampler(TBT32Bitmap* B, std::unique_ptr<TCustomResampler> R);
  friend std::unique_ptr<TCustomResampler> BT32BitmapReleaseResampler(TBT32Bitmap* B);
  // Tells the bitmap that owns this resampler, just given to it, of the change. Its handler may
  // raise (the error reaches the giver, the bitmap owning the resampler), or let the resampler
  // go (give the bitmap another one, free the bitmap): the resampler, which its giver holds no
  // more, is freed once the telling ends, unless a bitmap owns it again by then.
  void TellOwner();

  TNotifiableRef<TBT32Bitmap> FOwner;
  // Its bitmap is being told of it.
  bool FTelling = false;
  // Let go by its bitmap while it was told of it: freed once the telling ends.
  bool FDropped = false;
  TPixelAccessMode FPixelAccessMode = TPixelAccessMode::pamSafe;
  // While an assignment copies into this resampler: changes are only noted.
  bool FAssigning = false;
  bool FChangedWhileAssigning = false;
};

}  // namespace toolkit

PLATFORM_ENUM_INFO(toolkit::TPixelAccessMode, "pamUnsafe", "pamSafe", "pamWrap", "pamTransparentEdge")
