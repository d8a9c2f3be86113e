/*
 * Provides the default behaviour shared by samplers and by resamplers that read from a bitmap.
 * Sample requests are converted between integer, 16.16 and float positions until they reach a form
 * the derived class implements. Resamplers also report changes to their bitmap, and they guard
 * against being freed by the handlers those reports run. Copying one resampler to another goes
 * through the published properties and merges the resulting changes into one report.
 */
#include "toolkit/samplers.h"

#include <cmath>
#include <limits>

#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/published_copy.h"

namespace toolkit {

PLATFORM_CLASS_INFO(TCustomSampler, TNotifiablePersistent)
PLATFORM_CLASS_INFO(TCustomResampler, TCustomSampler, {
  b.Property("PixelAccessMode", &TCustomResampler::PixelAccessMode, &TCustomResampler::SetPixelAccessMode);
})

TColor32 TCustomSampler::GetSampleInt(int32_t X, int32_t Y) { return GetSampleFixed(IntToFixedValue(X), IntToFixedValue(Y)); }

// This and GetSampleFloat call each other by default, so a derived class must override at least
// one of them or sampling recurses without end. Here 98304 becomes 1.5.
TColor32 TCustomSampler::GetSampleFixed(TFixed X, TFixed Y) {
  return GetSampleFloat(static_cast<float>(X * (1.0 / 65536)), static_cast<float>(Y * (1.0 / 65536)));
}

TColor32 TCustomSampler::GetSampleFloat(float X, float Y) {
  // Positions beyond the 16.16 range (and NaN) are held to it.
  return GetSampleFixed(platform::RoundSat32(static_cast<double>(X) * 65536),
                        platform::RoundSat32(static_cast<double>(Y) * 65536));
}

// Infinite edges mean the sampler has a value at every position.
TSingleRect TCustomSampler::GetSampleBounds() {
  const float inf = std::numeric_limits<float>::infinity();
  return {-inf, -inf, inf, inf};
}

TCustomResampler::TCustomResampler() = default;

// If the bitmap still holds this object in its unique_ptr, the pointer is released so that the
// bitmap does not delete it again.
TCustomResampler::~TCustomResampler() {
  if (TBT32Bitmap* b = FOwner; b && b->FResampler.get() == this) (void)b->FResampler.release();
}

TBT32Bitmap* TCustomResampler::OwnerBitmap() const { return FOwner.Get(); }

void TCustomResampler::TellOwner() {
  TBT32Bitmap* b = FOwner;
  if (!b) return;
  TNotifiableLink self;
  self.Set(this);
  // A handler may give this resampler to a bitmap that tells it in turn: the outer telling ends it.
  const bool outer = !FTelling;
  FTelling = true;
  auto end = [&] {
    // The link is tested before any member is read, because a handler may have freed this
    // resampler. An inner telling leaves the flag to the outer one.
    if (!self.Get() || !outer) return;
    FTelling = false;
    // A resampler dropped during the telling is deleted only now, unless it has an owner again.
    // Nothing may use the object after this.
    if (FDropped && !FOwner) delete this;
  };
  try {
    b->Changed();
  } catch (...) {
    end();
    throw;
  }
  end();
}

// During an assignment a change is only noted; AssignTo reports it once at the end.
void TCustomResampler::Changed() {
  if (FAssigning) {
    FChangedWhileAssigning = true;
    return;
  }
  if (TBT32Bitmap* b = Bitmap) b->Changed();
}

void TCustomResampler::PrepareSampling() { ClipRect = Bitmap ? Bitmap->ClipRect() : MakeRect(0, 0, 0, 0); }

bool TCustomResampler::HasBounds() { return FPixelAccessMode != TPixelAccessMode::pamWrap; }

// With a clip of 0..10 the bounds are 0..10, or -1..11 in the transparent edge mode, where the
// fading band lies outside the clip.
TSingleRect TCustomResampler::GetSampleBounds() {
  if (!Bitmap) return {0, 0, 0, 0};
  const TRect& c = Bitmap->ClipRect();
  TSingleRect r{float(c.Left), float(c.Top), float(c.Right), float(c.Bottom)};
  if (FPixelAccessMode == TPixelAccessMode::pamTransparentEdge) {
    r.Left -= 1;
    r.Top -= 1;
    r.Right += 1;
    r.Bottom += 1;
  }
  return r;
}

void TCustomResampler::Resample(TBT32Bitmap*, const TRect&, const TRect&, TBT32Bitmap*, const TRect&, TTransferOp,
                                TTransferCallback) {
  throw platform::EAbstractError("Abstract Error");
}

void TCustomResampler::SetPixelAccessMode(TPixelAccessMode Value) {
  if (FPixelAccessMode == Value) return;
  FPixelAccessMode = Value;
  Changed();
}

void TCustomResampler::AssignTo(platform::TPersistent* Dest) const {
  if (Dest && Dest->Is<TCustomResampler>()) {
    auto* d = static_cast<TCustomResampler*>(Dest);
    if (d == this) return;
    // A kernel's change, told to its listener as the kernel is copied, may free either one.
    TNotifiableLink source, dest;
    source.Set(const_cast<TCustomResampler*>(this));
    dest.Set(d);
    d->FAssigning = true;
    d->FChangedWhileAssigning = false;
    auto finish = [&] {
      // If the destination was freed during the copy, d is dangling and must not be touched.
      if (!dest.Get()) return;
      // Cleared before Changed is called, otherwise that call would only set the note again.
      d->FAssigning = false;
      if (!d->FChangedWhileAssigning) return;
      d->FChangedWhileAssigning = false;
      d->Changed();
    };
    try {
      CopyPublishedProperties(*this, *Dest, AllPropertyKinds(), [&] { return source.Get() && dest.Get(); });
    } catch (...) {
      // Properties copied before the exception may have changed the destination, so the pending
      // report is still made.
      finish();
      throw;
    }
    finish();
    return;
  }
  TCustomSampler::AssignTo(Dest);
}

}  // namespace toolkit
