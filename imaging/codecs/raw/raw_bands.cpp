#include "imaging/codecs/raw/raw_bands.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "imaging/processing/resample/ie_resample_kernel.h"
#include "platform/system/thread.h"

namespace imaging {

namespace {

// Below this many pixels a band costs more in thread start-up than it saves.
constexpr int64_t MinBandPixels = int64_t(1) << 18;

class TRAWBandThread : public platform::TThread {
public:
  TRAWBandThread(const TRAWBandWork& Work, int32_t Band, int32_t Row0, int32_t Row1)
      : platform::TThread(true), FWork(Work), FBand(Band), FRow0(Row0), FRow1(Row1) {}
  // Execute reads this object's members: the thread must be gone before they are.
  ~TRAWBandThread() override {
    if (!Finished() && !Suspended()) WaitFor();
  }

protected:
  void Execute() override { FWork(FBand, FRow0, FRow1); }

private:
  const TRAWBandWork& FWork;
  int32_t FBand, FRow0, FRow1;
};

int32_t BandStart(int32_t First, int32_t End, int32_t Bands, int32_t Band) {
  return First + int32_t(int64_t(End - First) * Band / Bands);
}

}  // namespace

int32_t RAWBandCount(int32_t Requested, int32_t Rows, int64_t Pixels) {
  const int32_t wanted = Requested > 0 ? Requested : IEGetCoreCount();
  const int64_t bySize = std::max<int64_t>(Pixels / MinBandPixels, 1);
  return int32_t(std::clamp<int64_t>(std::min<int64_t>(wanted, bySize), 1, std::max(Rows, 1)));
}

void RAWRunBands(int32_t Bands, int32_t First, int32_t End, const TRAWBandWork& Work) {
  if (End <= First) return;
  Bands = std::clamp(Bands, 1, End - First);
  if (Bands == 1) return Work(0, First, End);
  TIEThreadPool pool;
  for (int32_t b = 1; b < Bands; ++b)
    pool.Add(new TRAWBandThread(Work, b, BandStart(First, End, Bands, b), BandStart(First, End, Bands, b + 1)));
  std::exception_ptr own;
  try {
    Work(0, First, BandStart(First, End, Bands, 1));
  } catch (...) {
    own = std::current_exception();
  }
  pool.WaitAll();
  if (own) std::rethrow_exception(own);
}

}  // namespace imaging
