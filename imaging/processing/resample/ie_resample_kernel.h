// The separable two-pass kernel resampler: filter kernels, contributor lists, the
// three-channel form (horizontal pass in row bands on worker threads), the single 8-bit
// channel form and the 1-bit form, and the physical core count that sizes the bands.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/system/thread.h"

namespace imaging {

class TIEBaseBitmap;
class TIEBitmap;

using TIEKernelFunction = long double (*)(double);

struct TIEResampleFilterEntry {
  TIEKernelFunction Filter;
  double Support;
};

long double IESinc(long double u);
long double IEKernelTriangle(double t);
long double IEKernelHermite(double t);
long double IEKernelBell(double t);
long double IEKernelBSpline(double t);
long double IEKernelLanczos3(double t);
long double IEKernelMitchell(double t);
long double IEKernelBox(double t);
long double IEKernelLinear(double t);

// Indexed by the filter values rfTriangle .. rfLinear (entry 0 unused).
extern const TIEResampleFilterEntry IEResampleFilters[9];

// One source sample of a target column or row: mirrored and clamped index, weight in 1/256.
struct TIEContributor {
  int32_t Pixel;
  int32_t Weight;
};

struct TIEContributorList {
  std::vector<TIEContributor> Items;
  int32_t Count() const { return int32_t(Items.size()); }
};

// One list per target index (N2 of them) for a source of N samples.
std::vector<TIEContributorList> IEBuildContributors(int32_t N, int32_t N2, const TIEResampleFilterEntry& Filter);

// Number of physical processor cores, at least 1; looked up once per process.
int32_t IEGetCoreCount();

// The job of the horizontal pass, copied into every worker.
struct TResampleHorizParams {
  int32_t ThreadCount = 1;
  int32_t TargetWidth = 0;
  const std::vector<TIEContributorList>* Contributors = nullptr;
  TIEBaseBitmap* Source = nullptr;
  uint8_t* Work = nullptr;  // TargetWidth x source height, 3 bytes a pixel
  int64_t WorkRowLen = 0;
  double ProgressScale = 0;
  TIEProgressEvent OnProgress;
  platform::TObject* Sender = nullptr;
};

class TResampleHorizThread : public platform::TThread {
public:
  // Created suspended.
  TResampleHorizThread(int32_t FirstRow, int32_t RowCount, const TResampleHorizParams& Params, int32_t BandIndex);
  ~TResampleHorizThread() override;

protected:
  void Execute() override;

private:
  TResampleHorizParams FParams;
  int32_t FFirstRow, FRowCount, FBandIndex;
};

// Threads started by Add and waited for (then freed) by WaitAll, in list order.
class TIEThreadPool : public platform::TObject {
public:
  TIEThreadPool() = default;
  ~TIEThreadPool() override;
  void Add(platform::TThread* Thread);
  // Raises again the first exception that escaped a worker.
  void WaitAll();

private:
  std::vector<std::unique_ptr<platform::TThread>> FThreads;
};

// The three-channel kernel resampler of an ie24RGB source. Bands: 0 picks one per physical
// core (one when the source is a file-backed TIEBitmap); tests pass a fixed count.
void IEResampleKernel24(TIEBaseBitmap* Source, TIEBaseBitmap* Target, TResampleFilter Filter,
                        platform::TObject* Sender, const TIEProgressEvent& OnProgress, int32_t Bands = 0);

// One 8-bit channel; both images single-channel 8-bit, Target sized; no progress.
void IEResampleGray8(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter);
// ie1g source; Target sized, ie1g for the projections, ie24RGB for every other filter.
void IEResample1Bit(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter);

}  // namespace imaging
