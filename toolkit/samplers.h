// The sampler protocol (a colour for any point of the plane) and the resampler base
// that samples a 32-bit bitmap.
#pragma once

#include <cstdint>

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
  // The change a bitmap hears when a resampler is made on it. It is told when the expression
  // that made the resampler ends, once the resampler is whole: a change handler that samples it
  // meets a finished object, and one that frees the bitmap does not free a resampler still
  // being built (the bitmap then leaves it to its maker). One that gives the bitmap another
  // resampler makes the bitmap let the new one go, as it would later: it is freed when the telling
  // ends (a maker that keeps using it watches it with a link, or names its own notice and looks
  // when that goes). A derived class's constructor that takes a bitmap passes its own on.
  class TMadeOn {
  public:
    TMadeOn() = default;
    // The bitmap's change handler may raise: the error reaches the maker, whose new resampler
    // the bitmap owns.
    ~TMadeOn() noexcept(false);
    TMadeOn(const TMadeOn&) = delete;
    TMadeOn& operator=(const TMadeOn&) = delete;

  private:
    friend class TCustomResampler;
    TNotifiableLink FResampler;
  };

  TCustomResampler();
  // Gives the new resampler to ABitmap when it is not nil (which is told of it by Notice).
  explicit TCustomResampler(TBT32Bitmap* ABitmap, TMadeOn&& Notice = TMadeOn());
  // A resampler its maker frees leaves the bitmap that owns it.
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
  friend void BT32BitmapSetResampler(TBT32Bitmap* B, TCustomResampler* R);
  // The end of the expression that made this resampler on a bitmap: the bitmap is told.
  void Made();

  TNotifiableRef<TBT32Bitmap> FOwner;
  // Being made on a bitmap: its changes are told once, when it is whole.
  bool FBuilding = false;
  // Its bitmap is being told of it: a bitmap that goes meanwhile leaves it to its maker.
  bool FTelling = false;
  // Let go by its bitmap while it was told of it (a handler gave the bitmap another one): freed
  // once the telling ends, unless a bitmap owns it again by then.
  bool FDropped = false;
  // The telling has ended: a resampler let go meanwhile is freed (this object with it).
  void EndTelling();
  TPixelAccessMode FPixelAccessMode = TPixelAccessMode::pamSafe;
  // While an assignment copies into this resampler: changes are only noted.
  bool FAssigning = false;
  bool FChangedWhileAssigning = false;
};

}  // namespace toolkit

PLATFORM_ENUM_INFO(toolkit::TPixelAccessMode, "pamUnsafe", "pamSafe", "pamWrap", "pamTransparentEdge")
