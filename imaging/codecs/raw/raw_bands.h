// Row bands of the development stages on worker threads. Every stage writes only the rows
// of its band and reads rows that no band writes, so the bytes do not depend on the number
// of bands; sums are kept per band and added up afterwards in band order.
#pragma once

#include <cstdint>
#include <functional>

namespace imaging {

// What one band does with rows [Row0, Row1); Band counts from 0.
using TRAWBandWork = std::function<void(int32_t Band, int32_t Row0, int32_t Row1)>;

// How many bands a stage over Rows rows of Pixels pixels gets for the requested count
// (0: one per physical core): small pictures are not worth a thread.
int32_t RAWBandCount(int32_t Requested, int32_t Rows, int64_t Pixels);

// Cuts [First, End) into Bands bands of nearly equal height and runs them on the library's
// worker pool; returns when all are done. The first exception of a band is raised again here.
void RAWRunBands(int32_t Bands, int32_t First, int32_t End, const TRAWBandWork& Work);

}  // namespace imaging
