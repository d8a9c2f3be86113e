/*
 * Turns a picture size into a band count and a row range into bands for the thread pool;
 * neighbouring bands share one boundary formula, so no row is skipped or done twice.
 */
#include "imaging/codecs/raw/raw_bands.h"

#include <algorithm>

#include "imaging/core/ie_thread_pool.h"

namespace imaging {

namespace {

// Below this many pixels a band costs more in thread start-up than it saves.
constexpr int64_t MinBandPixels = int64_t(1) << 18;

// Multiplies in 64 bits before dividing: 10 rows in 3 bands start at 0, 3 and 6, and Band == Bands
// gives End.
int32_t BandStart(int32_t First, int32_t End, int32_t Bands, int32_t Band) {
  return First + int32_t(int64_t(End - First) * Band / Bands);
}

}  // namespace

int32_t RAWBandCount(int32_t Requested, int32_t Rows, int64_t Pixels) {
  const int32_t wanted = Requested > 0 ? Requested : IEGetCoreCount();
  const int64_t bySize = std::max<int64_t>(Pixels / MinBandPixels, 1);
  // Zero rows still give one band.
  return int32_t(std::clamp<int64_t>(std::min<int64_t>(wanted, bySize), 1, std::max(Rows, 1)));
}

void RAWRunBands(int32_t Bands, int32_t First, int32_t End, const TRAWBandWork& Work) {
  if (End <= First) return;
  Bands = std::clamp(Bands, 1, End - First);
  if (Bands == 1) return Work(0, First, End);
  IEThreadPool().Run(Bands, [&](int32_t b) {
    Work(b, BandStart(First, End, Bands, b), BandStart(First, End, Bands, b + 1));
  });
}

}  // namespace imaging
