// The resampler module's class registries and its start-up and shut-down steps.
#include "toolkit/class_list.h"
#include "toolkit/function_registry.h"
#include "toolkit/interpolate_quad.h"
#include "toolkit/module_use_count.h"
#include "toolkit/resamplers.h"
#include "toolkit/transfers.h"

namespace toolkit {

TClassList* ResamplerClassList = nullptr;
TClassList* KernelClassList = nullptr;
TFunctionRegistry* ResamplerRegistry = nullptr;

namespace {
TModuleUseCount ResamplersUseCount;

constexpr int32_t FID_AVERAGEBLOCK = 0;
constexpr int32_t FID_INTERPOLATEQUAD = 1;
}  // namespace

// The list is made on demand, so a class can be registered before BT32ResamplersStartup has run;
// after a shut-down has set the pointer back to null, the next registration starts a new list.
void RegisterResamplerClass(platform::TClass ResamplerClass) {
  if (!ResamplerClassList) ResamplerClassList = new TClassList();
  ResamplerClassList->Add(ResamplerClass);
}

void RegisterKernelClass(platform::TClass KernelClass) {
  if (!KernelClassList) KernelClassList = new TClassList();
  KernelClassList->Add(KernelClass);
}

// When Enter returns false the whole body is skipped, so a repeated start-up neither replaces
// ResamplerRegistry nor adds the classes to the lists a second time.
void BT32ResamplersStartup() {
  if (!ResamplersUseCount.Enter()) return;
  TFunctionRegistry& r = *(ResamplerRegistry = CreateFunctionRegistry("BT32_Resamplers bindings"));
  // Each id ties a function pointer to its variants: Bind hands over the pointer's address, and
  // AddVariant offers implementations under the same id. The portable versions are added without a
  // CPU feature set.
  r.Bind(FID_AVERAGEBLOCK, &AverageBlock);
  r.Bind(FID_INTERPOLATEQUAD, &InterpolateQuad);
  r.AddVariant(FID_AVERAGEBLOCK, &AverageBlockPortable);
  r.AddVariant(FID_INTERPOLATEQUAD, &InterpolateQuadPortable);
  r.AddVariant(FID_AVERAGEBLOCK, &AverageBlockMMX, TCPUFeatures{TCPUFeature::cfMMX});
  r.AddVariant(FID_AVERAGEBLOCK, &AverageBlockPrefetch, TCPUFeatures{TCPUFeature::cf3DNow});
  // This variant is listed under cfSSE, not under the cfMMX its name suggests.
  r.AddVariant(FID_INTERPOLATEQUAD, &InterpolateQuadMMX, TCPUFeatures{TCPUFeature::cfSSE});
  // Rebind comes after the last AddVariant, so that the whole set of variants is known when the
  // pointers are bound.
  r.Rebind();

  RegisterResamplerClass(TNearestResampler::StaticClass());
  RegisterResamplerClass(TLinearResampler::StaticClass());
  RegisterResamplerClass(TDraftResampler::StaticClass());
  RegisterResamplerClass(TKernelResampler::StaticClass());

  RegisterKernelClass(TBoxKernel::StaticClass());
  RegisterKernelClass(TLinearKernel::StaticClass());
  RegisterKernelClass(TCosineKernel::StaticClass());
  RegisterKernelClass(TSplineKernel::StaticClass());
  RegisterKernelClass(TCubicKernel::StaticClass());
  RegisterKernelClass(TMitchellKernel::StaticClass());
  RegisterKernelClass(TAlbrechtKernel::StaticClass());
  RegisterKernelClass(TLanczosKernel::StaticClass());
  RegisterKernelClass(TGaussianKernel::StaticClass());
  RegisterKernelClass(TBlackmanKernel::StaticClass());
  RegisterKernelClass(THannKernel::StaticClass());
  RegisterKernelClass(THammingKernel::StaticClass());
  RegisterKernelClass(TSinshKernel::StaticClass());
  RegisterKernelClass(THermiteKernel::StaticClass());
}

void BT32ResamplersShutdown() {
  if (!ResamplersUseCount.Leave()) return;
  // The lists go only when Leave returns true. Nulling the pointers matters because the register
  // functions test them to decide whether to create a list.
  delete ResamplerClassList;
  ResamplerClassList = nullptr;
  delete KernelClassList;
  KernelClassList = nullptr;
}

}  // namespace toolkit
