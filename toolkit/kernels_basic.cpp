// The kernel base and the kernels of fixed support (box, linear, cosine, the cubics).
#include <cmath>

#include "toolkit/kernels.h"
#include "toolkit/persistent_bases.h"
#include "toolkit/published_copy.h"
#include "toolkit/resamplers.h"

namespace toolkit {

namespace {
// Computes the weights of the box, linear, cosine, cubic and sinh-based kernels and lets their
// parameters be changed, copied and reported. Setters ignore a value that changes nothing, store a
// new one and then call NotifyListener. That call reaches the listener at once, except while
// AssignTo is copying into the kernel, when the change is only recorded and told once at the end.
// Evaluate depends on nothing but its argument and the stored parameters.
constexpr long double Pi = 3.14159265358979323846L;
inline float F(double V) { return static_cast<float>(V); }
}  // namespace

// AssignTo copies published properties by name, so a new kernel parameter must also be registered
// as a property here or an assignment will not carry it.
PLATFORM_CLASS_INFO(TCustomKernel, platform::TPersistent)
PLATFORM_CLASS_INFO(TBoxKernel, TCustomKernel)
PLATFORM_CLASS_INFO(TLinearKernel, TCustomKernel)
PLATFORM_CLASS_INFO(TCosineKernel, TCustomKernel)
PLATFORM_CLASS_INFO(TSplineKernel, TCustomKernel)
PLATFORM_CLASS_INFO(TMitchellKernel, TCustomKernel)
PLATFORM_CLASS_INFO(TCubicKernel, TCustomKernel, { b.Property("Coeff", &TCubicKernel::Coeff, &TCubicKernel::SetCoeff); })
PLATFORM_CLASS_INFO(THermiteKernel, TCustomKernel, {
  b.Property("Bias", &THermiteKernel::Bias, &THermiteKernel::SetBias);
  b.Property("Tension", &THermiteKernel::Tension, &THermiteKernel::SetTension);
})
PLATFORM_CLASS_INFO(TSinshKernel, TCustomKernel, {
  b.Property("Width", &TSinshKernel::KernelWidth, &TSinshKernel::SetWidth);
  b.Property("Coeff", &TSinshKernel::Coeff, &TSinshKernel::SetCoeff);
})

TCustomKernel::~TCustomKernel() {
  // Owners clear the link before they free a kernel themselves.
  if (auto* r = dynamic_cast<const TCustomResampler*>(FOwner)) const_cast<TCustomResampler*>(r)->KernelFreed(this);
}

// Copying runs the destination's own setters, so their range checks apply. A destination that is
// no kernel goes to the base class.
void TCustomKernel::AssignTo(platform::TPersistent* Dest) const {
  if (Dest && Dest->Is<TCustomKernel>()) {
    auto* d = static_cast<TCustomKernel*>(Dest);
    if (d == this) return;
    d->FAssigning = true;
    d->FChangedWhileAssigning = false;
    // The one change is told also when the copy stops at a property the destination lacks.
    auto finish = [d] {
      // The flag must drop before NotifyListener runs, or the call would only be noted again. The
      // listener may free d, so nothing touches d after that call.
      d->FAssigning = false;
      if (!d->FChangedWhileAssigning) return;
      d->FChangedWhileAssigning = false;
      d->NotifyListener();
    };
    try {
      CopyPublishedProperties(*this, *Dest, AllPropertyKinds());
    } catch (...) {
      finish();
      throw;
    }
    finish();
    return;
  }
  platform::TPersistent::AssignTo(Dest);
}

float UsableKernelWidth(const TCustomKernel& Kernel) {
  const float w = Kernel.KernelWidth();
  // The negated test also catches NaN. Written as w <= 0 it would let NaN through, and the next
  // line would return MaxKernelWidth.
  if (!(w > 0)) return 0;
  return w < MaxKernelWidth ? w : MaxKernelWidth;
}

void TCustomKernel::NotifyListener() {
  if (FAssigning) {
    FChangedWhileAssigning = true;
    return;
  }
  if (TNotifiablePersistent* l = FListener.Get()) l->Changed();
}

// Both ends count, so a sample midway between two pixel centres gets weight 1 from each.
float TBoxKernel::Evaluate(float X) const { return (X >= -0.5f && X <= 0.5f) ? 1.0f : 0.0f; }

float TLinearKernel::Evaluate(float X) const {
  if (X < -1) return 0;
  if (X < 0) return F(1.0 + X);
  if (X < 1) return F(1.0 - X);
  return 0;
}

float TCosineKernel::Evaluate(float X) const {
  // The cosine rises again past 1, so the cut-off is needed. Inside it the weight falls from 1 at
  // 0 through 0.5 at 0.5.
  if (std::fabs(X) >= 1) return 0;
  return F((std::cos(static_cast<double>(Pi * X)) + 1) * 0.5);
}

// The pieces meet at t = 1 with 1/6. The centre weight is 2/3, so a sample exactly on a pixel
// still takes 1/6 from each neighbour.
float TSplineKernel::Evaluate(float X) const {
  const float t = std::fabs(X);
  if (t < 1) {
    const float t2 = t * t;
    return F(0.5 * t2 * t - t2 + 2.0 / 3);
  }
  if (t < 2) {
    const float u = 2 - t;
    return F(static_cast<double>(u) * u * (1.0 / 6) * u);
  }
  return 0;
}

// Both pieces give 1/18 at t = 1, and the centre gives 16/18. The outer piece dips below zero, to
// about -0.035 at 1.5.
float TMitchellKernel::Evaluate(float X) const {
  const float t = std::fabs(X);
  const float t2 = t * t;
  const float t3 = t2 * t;
  if (t < 1) return F((21.0 * t3 - 36.0 * t2 + 16) * (1.0 / 18));
  if (t < 2) return F((-7.0 * t3 + 36.0 * t2 - 60.0 * t + 32) * (1.0 / 18));
  return 0;
}

// The weight is 1 at 0 and 0 at 1 and 2 for any coefficient, so pixels on sample points are kept.
// The coefficient scales the outer lobe: -0.5 gives -0.0625 at 1.5.
float TCubicKernel::Evaluate(float X) const {
  const double a = FCoeff;
  const float t = std::fabs(X);
  const float t2 = t * t;
  const float t3 = t2 * t;
  if (t < 1) return F((a + 2) * t3 - (a + 3) * t2 + 1);
  if (t < 2) return F((t3 - 5.0 * t2 + 8.0 * t - 4) * a);
  return 0;
}

void TCubicKernel::SetCoeff(float Value) {
  if (FCoeff == Value) return;
  FCoeff = Value;
  NotifyListener();
}

float THermiteKernel::Evaluate(float X) const {
  const float T = F((1.0 - FTension) * 0.5);
  const float BP = F((1.0 + FBias) * T);
  const float BM = F((1.0 - FBias) * T);
  // Z tells which of the four unit intervals of the support X lies in, and s is the position
  // inside it. With bias and tension 0, X = 0.5 gives Z = 0, s = 0.5, B = 0.5 and h11 = -0.125, so
  // the weight is 0.5 + 0.125 * 0.5 = 0.5625.
  const double Z = std::floor(static_cast<double>(X));
  const float s = F(std::fabs(Z - X));
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h10 = F(static_cast<double>(s3) - 2.0 * s2 + s);
  const float h11 = s3 - s2;
  const float A = F(-2.0 * s3 + 3.0 * s2);
  const float B = 1 - A;
  if (Z == -2) return F(static_cast<double>(h11) * BM);
  if (Z == -1) return F(static_cast<double>(h10) * BM + A + (static_cast<double>(BP) - BM) * h11);
  if (Z == 0) return F((static_cast<double>(BP) - BM) * h10 + B - static_cast<double>(h11) * BP);
  if (Z == 1) return F(-static_cast<double>(h10) * BP);
  return 0;
}

void THermiteKernel::SetBias(float Value) {
  if (FBias == Value) return;
  FBias = Value;
  NotifyListener();
}

void THermiteKernel::SetTension(float Value) {
  if (FTension == Value) return;
  FTension = Value;
  NotifyListener();
}

float TSinshKernel::Evaluate(float X) const {
  // The formula is 0 / 0 here; 1 is its limit.
  if (X == 0) return 1;
  const double k = FCoeff;
  return F(std::sin(static_cast<double>(Pi * X)) * k / std::sinh(static_cast<double>(Pi * k * X)));
}

void TSinshKernel::SetWidth(float Value) {
  // NaN fails both comparisons below and would be stored as the width.
  if (Value != Value) return;
  Value = Value < 0 ? 0 : Value > MaxKernelWidth ? MaxKernelWidth : Value;
  if (FWidth == Value) return;
  FWidth = Value;
  NotifyListener();
}

void TSinshKernel::SetCoeff(float Value) {
  // A zero coefficient would make Evaluate divide 0 by 0.
  if (FCoeff == Value || Value == 0) return;
  FCoeff = Value;
  NotifyListener();
}

}  // namespace toolkit
