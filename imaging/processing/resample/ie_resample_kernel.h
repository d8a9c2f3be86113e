// The separable two-pass kernel resampler: filter kernels, contributor lists, the
// three-channel form (both passes on the library's worker threads), the single 8-bit
// channel form and the 1-bit form.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/ie_thread_pool.h"
#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBaseBitmap;
class TIEBitmap;

// How a two-pass resampler holds the image between its passes. Whole: all of it, the second
// pass reading any row (the road of every resize that does not widen and shorten at once).
// Rows: only the target rows under way (TIEVerticalStream, ie_resample_stream.h). Auto takes
// the rows exactly when the whole would be larger than both the source and the target. Both
// give the same bytes.
enum class TIEResampleWork { Auto, Whole, Rows };

// Rows for Auto: the target is wider (W2 > W) and less tall (H2 < H) than the source.
bool IEResampleInRows(TIEResampleWork Work, int32_t W, int32_t H, int32_t W2, int32_t H2);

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

// The job of the horizontal pass, shared by the tasks that run its rows.
struct TResampleHorizParams {
  int32_t ThreadCount = 1;  // bands N: band 0 (rows 0 .. H div N - 1) reports progress
  int32_t TargetWidth = 0;
  const std::vector<TIEContributorList>* Contributors = nullptr;
  TIEBaseBitmap* Source = nullptr;
  uint8_t* Work = nullptr;  // TargetWidth x source height, 3 bytes a pixel
  int64_t WorkRowLen = 0;
  double ProgressScale = 0;
  TIEProgressEvent OnProgress;
  platform::TObject* Sender = nullptr;
};

// The three-channel kernel resampler of an ie24RGB source. Bands: 0 picks one per physical
// core (one when the source is a file-backed TIEBitmap); tests pass a fixed count. One band
// runs both passes on the calling thread; more run them on the library's thread pool (the
// vertical pass on the calling thread alone when the target is a file-backed TIEBitmap).
// Work: how the image between the passes is held (ie_resample_stream.h). The pixels are the
// same whatever the bands and the work.
void IEResampleKernel24(TIEBaseBitmap* Source, TIEBaseBitmap* Target, TResampleFilter Filter,
                        platform::TObject* Sender, const TIEProgressEvent& OnProgress, int32_t Bands = 0,
                        TIEResampleWork Work = TIEResampleWork::Auto);

// One 8-bit channel; both images single-channel 8-bit, Target sized; no progress.
void IEResampleGray8(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter,
                     TIEResampleWork Work = TIEResampleWork::Auto);
// ie1g source; Target sized, ie1g for the projections, ie24RGB for every other filter.
void IEResample1Bit(TIEBitmap* Source, TIEBitmap* Target, TResampleFilter Filter,
                    TIEResampleWork Work = TIEResampleWork::Auto);

}  // namespace imaging
