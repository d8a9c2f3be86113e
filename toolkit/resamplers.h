// The nearest, linear, draft and kernel resamplers of the 32-bit bitmap, and the
// resampler module's class registries and start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/classes.h"
#include "toolkit/color32.h"
#include "toolkit/fixed_point.h"
#include "toolkit/kernels.h"
#include "toolkit/samplers.h"

namespace toolkit {

class TBT32Bitmap;
class TClassList;
class TIntegerMap;

class TNearestResampler : public TCustomResampler {
  PLATFORM_CLASS(TNearestResampler, TCustomResampler)
public:
  TNearestResampler() = default;

  TColor32 GetSampleInt(int32_t X, int32_t Y) override;
  TColor32 GetSampleFixed(TFixed X, TFixed Y) override;
  TColor32 GetSampleFloat(float X, float Y) override;
  float GetWidth() override { return 1; }
  // Chooses the pixel read by PixelAccessMode.
  void PrepareSampling() override;
  void Resample(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                const TRect& SrcRect, TTransferOp CombineOp, TTransferCallback CombineCallBack) override;

  // The pixel at the nearest position inside the clip rectangle, with alpha 0 when
  // that is not (X, Y) itself.
  TColor32 TransparentEdgePixel(int32_t X, int32_t Y);

  struct TPixelGetter {
    TColor32 (*Proc)(TNearestResampler* Self, int32_t X, int32_t Y) = nullptr;
  };
  TPixelGetter PixelGetter;
};

class TLinearResampler : public TCustomResampler {
  PLATFORM_CLASS(TLinearResampler, TCustomResampler)
public:
  TLinearResampler();
  ~TLinearResampler() override;

  TColor32 GetSampleFixed(TFixed X, TFixed Y) override;
  TColor32 GetSampleFloat(float X, float Y) override;
  float GetWidth() override { return 1; }
  // Chooses the bilinear read by PixelAccessMode.
  void PrepareSampling() override;
  // Bilinear when enlarging both ways from at least 2 x 2 pixels, else the kernel
  // transfer with FallbackKernel.
  void Resample(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                const TRect& SrcRect, TTransferOp CombineOp, TTransferCallback CombineCallBack) override;

  // The bilinear colour at a 16.16 position, fading to transparent over the pixel band
  // around the clip rectangle.
  TColor32 TransparentEdgeSample(TFixed X, TFixed Y);

  // The kernel of the rectangle operation's kernel transfer: this resampler's own, made with it
  // and freed with it, never nil.
  TLinearKernel* FallbackKernel() const { return FFallbackKernel.get(); }
  // Takes Value over and frees the kernel before; nil, the current kernel or one that another
  // resampler owns is ignored (both would free it).
  void SetFallbackKernel(TLinearKernel* Value);

  struct TFixedGetter {
    TColor32 (*Proc)(TLinearResampler* Self, TFixed X, TFixed Y) = nullptr;
  };
  TFixedGetter FixedGetter;

protected:
  // A new linear kernel takes the place of one its maker freed.
  void KernelFreed(const TCustomKernel* K) override;

private:
  // Frees the kernel (or takes K's place) without a word back from the old one.
  void ReplaceFallbackKernel(TLinearKernel* K);

  std::unique_ptr<TLinearKernel> FFallbackKernel;
};

class TDraftResampler : public TLinearResampler {
  PLATFORM_CLASS(TDraftResampler, TLinearResampler)
public:
  TDraftResampler() = default;
  // Box averages when reducing both ways.
  void Resample(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                const TRect& SrcRect, TTransferOp CombineOp, TTransferCallback CombineCallBack) override;
};

enum class TKernelMode : uint8_t { kmDynamic, kmTableNearest, kmTableLinear };

// The largest TableSize: a table row and its 16-bit fraction still fit a 16.16 position, and
// the table stays below 9 MB at the widest kernel.
constexpr int32_t MaxTableSize = 32768;

class TKernelResampler : public TCustomResampler {
  PLATFORM_CLASS(TKernelResampler, TCustomResampler)
public:
  TKernelResampler();
  ~TKernelResampler() override;

  TColor32 GetSampleFloat(float X, float Y) override;
  float GetWidth() override;
  // Copies the edge colour; in the table modes builds the weight table.
  void PrepareSampling() override;
  void FinalizeSampling() override;
  void Resample(TBT32Bitmap* Dst, const TRect& DstRect, const TRect& DstClip, TBT32Bitmap* Src,
                const TRect& SrcRect, TTransferOp CombineOp, TTransferCallback CombineCallBack) override;

  TCustomKernel* Kernel() const { return FKernel.get(); }
  // Takes Value over; nil, the current kernel or one that another resampler owns is ignored.
  void SetKernel(TCustomKernel* Value);
  std::string KernelClassName() const;
  // Replaces the kernel by a new one of the registered kernel class of that exact name;
  // an unknown name changes nothing.
  void SetKernelClassName(const std::string& Value);
  TKernelMode KernelMode() const { return FKernelMode; }
  void SetKernelMode(TKernelMode Value);
  int32_t TableSize() const { return FTableSize; }
  // Held to 2..MaxTableSize.
  void SetTableSize(int32_t Value);

  const TIntegerMap* WeightRows() const { return FWeightRows.get(); }
  TColor32 EdgeColor = 0;

protected:
  // A box kernel takes the place of one its maker freed.
  void KernelFreed(const TCustomKernel* K) override;

private:
  // Frees the kernel (or takes K's place) without a word back from the old one.
  void ReplaceKernel(TCustomKernel* K);

  std::unique_ptr<TCustomKernel> FKernel;
  TKernelMode FKernelMode = TKernelMode::kmDynamic;
  std::unique_ptr<TIntegerMap> FWeightRows;
  int32_t FTableSize = 32;
  // Per-direction weights, offsets -W..W, sized from the kernel's width.
  std::vector<int32_t> FHorzWeights, FVertWeights, FColumnMap;
};

// Created by their first registration, freed by the module's shut-down.
extern TClassList* ResamplerClassList;
extern TClassList* KernelClassList;
void RegisterResamplerClass(platform::TClass ResamplerClass);
void RegisterKernelClass(platform::TClass KernelClass);

class TFunctionRegistry;
extern TFunctionRegistry* ResamplerRegistry;

// Start-up and shut-down steps of the resampler module.
void BT32ResamplersStartup();
void BT32ResamplersShutdown();

}  // namespace toolkit

PLATFORM_ENUM_INFO(toolkit::TKernelMode, "kmDynamic", "kmTableNearest", "kmTableLinear")
