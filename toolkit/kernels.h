// Resampling kernels: one-dimensional filter functions of the signed distance, in
// source pixels, between a sample position and a source pixel centre. Arguments,
// results and parameters are single precision; intermediates are wider.
#pragma once

#include <cstdint>

#include "platform/rtl/classes.h"
#include "toolkit/persistent_bases.h"

namespace toolkit {

class TCustomKernel : public platform::TPersistent {
  PLATFORM_CLASS(TCustomKernel, platform::TPersistent)
public:
  TCustomKernel() = default;
  // A kernel its maker frees leaves the resampler that owns it, which takes a kernel of its own
  // in its place (a kernel resampler a box kernel, a linear resampler a new fallback kernel).
  ~TCustomKernel() override;
  virtual bool NeedsClamping() const { return false; }
  virtual float Evaluate(float X) const = 0;
  // Half-width of the support; callers treat the kernel as zero beyond it.
  virtual float KernelWidth() const = 0;

  // Told about parameter changes when set; not owned, and forgotten when it is freed.
  TNotifiablePersistent* Listener() const { return FListener.Get(); }
  void SetListener(TNotifiablePersistent* Value) { FListener.Set(Value); }
  // The resampler that owns this kernel (its kernel or its fallback kernel), or null: a
  // resampler takes no kernel that another one owns.
  const platform::TObject* Owner() const { return FOwner; }

protected:
  // Kernel to kernel copies every published property by name. The destination's listener
  // hears one change at the end rather than one per property: a listener that frees the
  // destination (or the source) would otherwise leave the copy writing into freed memory.
  void AssignTo(platform::TPersistent* Dest) const override;
  void NotifyListener();

private:
  friend class TKernelResampler;
  friend class TLinearResampler;
  TNotifiableLink FListener;
  const platform::TObject* FOwner = nullptr;
  // While an assignment copies into this kernel: changes are only noted.
  bool FAssigning = false;
  bool FChangedWhileAssigning = false;
};

// The widest half-width the resamplers and transfers use: a kernel reporting more is used at
// this width, one reporting a negative width or NaN at 0 (its centre tap only).
constexpr float MaxKernelWidth = 32;
float UsableKernelWidth(const TCustomKernel& Kernel);

class TBoxKernel : public TCustomKernel {
  PLATFORM_CLASS(TBoxKernel, TCustomKernel)
public:
  float Evaluate(float X) const override;
  float KernelWidth() const override { return 1; }
};

class TLinearKernel : public TCustomKernel {
  PLATFORM_CLASS(TLinearKernel, TCustomKernel)
public:
  float Evaluate(float X) const override;
  float KernelWidth() const override { return 1; }
};

class TCosineKernel : public TCustomKernel {
  PLATFORM_CLASS(TCosineKernel, TCustomKernel)
public:
  float Evaluate(float X) const override;
  float KernelWidth() const override { return 1; }
};

// The cubic B-spline.
class TSplineKernel : public TCustomKernel {
  PLATFORM_CLASS(TSplineKernel, TCustomKernel)
public:
  bool NeedsClamping() const override { return true; }
  float Evaluate(float X) const override;
  float KernelWidth() const override { return 2; }
};

// The Mitchell-Netravali cubic with both parameters 1/3.
class TMitchellKernel : public TCustomKernel {
  PLATFORM_CLASS(TMitchellKernel, TCustomKernel)
public:
  bool NeedsClamping() const override { return true; }
  float Evaluate(float X) const override;
  float KernelWidth() const override { return 2; }
};

class TCubicKernel : public TCustomKernel {
  PLATFORM_CLASS(TCubicKernel, TCustomKernel)
public:
  bool NeedsClamping() const override { return true; }
  float Evaluate(float X) const override;
  float KernelWidth() const override { return 2; }
  float Coeff() const { return FCoeff; }
  void SetCoeff(float Value);

private:
  float FCoeff = -0.5f;
};

// With Bias = Tension = 0 this is the Catmull-Rom spline.
class THermiteKernel : public TCustomKernel {
  PLATFORM_CLASS(THermiteKernel, TCustomKernel)
public:
  bool NeedsClamping() const override { return true; }
  float Evaluate(float X) const override;
  float KernelWidth() const override { return 2; }
  float Bias() const { return FBias; }
  void SetBias(float Value);
  float Tension() const { return FTension; }
  void SetTension(float Value);

private:
  float FBias = 0;
  float FTension = 0;
};

// sin(pi x) k / sinh(pi k x); no width cut-off inside Evaluate.
class TSinshKernel : public TCustomKernel {
  PLATFORM_CLASS(TSinshKernel, TCustomKernel)
public:
  bool NeedsClamping() const override { return true; }
  float Evaluate(float X) const override;
  float KernelWidth() const override { return FWidth; }
  // Held to 0..MaxKernelWidth; NaN is ignored.
  void SetWidth(float Value);
  float Coeff() const { return FCoeff; }
  // Zero is ignored.
  void SetCoeff(float Value);

private:
  float FWidth = 3;
  float FCoeff = 0.5f;
};

// sin(pi x) / (pi x) with the argument rounded to single; 1 at 0.
float NormalizedSinc(float X);

class TWindowedSincKernel : public TCustomKernel {
  PLATFORM_CLASS(TWindowedSincKernel, TCustomKernel)
public:
  TWindowedSincKernel() = default;
  bool NeedsClamping() const override { return true; }
  float Evaluate(float X) const override;
  float KernelWidth() const override { return FWidth; }
  float Width() const { return FWidth; }
  // Values above 4 (and NaN) become 4; there is no lower bound.
  void SetWidth(float Value);
  float InverseWidth() const { return FInverseWidth; }

protected:
  // The window at X >= 0.
  virtual float Window(float X) const = 0;

  float FWidth = 3;
  float FInverseWidth = 1.0f / 3;
};

class TAlbrechtKernel : public TWindowedSincKernel {
  PLATFORM_CLASS(TAlbrechtKernel, TWindowedSincKernel)
public:
  TAlbrechtKernel();
  int32_t Terms() const { return FTerms; }
  // Clamped to 2..11; loads that many coefficients.
  void SetTerms(int32_t Value);
  const double* Coefficients() const { return FCoefficients; }

protected:
  float Window(float X) const override;

private:
  int32_t FTerms = 0;
  double FCoefficients[12] = {};
};

class TLanczosKernel : public TWindowedSincKernel {
  PLATFORM_CLASS(TLanczosKernel, TWindowedSincKernel)
protected:
  float Window(float X) const override;
};

// Window 2 ^ (-x^2 / Sigma).
class TGaussianKernel : public TWindowedSincKernel {
  PLATFORM_CLASS(TGaussianKernel, TWindowedSincKernel)
public:
  TGaussianKernel();
  float Sigma() const { return FSigma; }
  // Zero is ignored.
  void SetSigma(float Value);
  float ExponentFactor() const { return FExponentFactor; }

protected:
  float Window(float X) const override;

private:
  float FSigma = 1.33f;
  float FExponentFactor = 0;
};

class TBlackmanKernel : public TWindowedSincKernel {
  PLATFORM_CLASS(TBlackmanKernel, TWindowedSincKernel)
protected:
  float Window(float X) const override;
};

class THannKernel : public TWindowedSincKernel {
  PLATFORM_CLASS(THannKernel, TWindowedSincKernel)
protected:
  float Window(float X) const override;
};

class THammingKernel : public TWindowedSincKernel {
  PLATFORM_CLASS(THammingKernel, TWindowedSincKernel)
protected:
  float Window(float X) const override;
};

}  // namespace toolkit
