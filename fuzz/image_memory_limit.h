// Shared by the image-decoder fuzz targets that use it: bitmap storage behaves as on a machine
// with no block over 64 MB free and no room for fragments or file-backed images, so a header
// that asks for a huge image takes the out-of-memory path (the abort flag) instead of
// exhausting the fuzzer's memory. Those targets also keep their image in memory
// (FileThreshold = INT64_MAX) so that the limit applies.
#pragma once

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"

inline void LimitImageMemory() {
  imaging::IESetAllocationLimit(int64_t(64) << 20);
  imaging::IEFragmentedAlloc = false;
  imaging::IEFileFallback = false;
}
