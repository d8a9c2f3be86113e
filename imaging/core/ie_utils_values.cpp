/*
 * Holds the shared start-up values and fills the cosine table, which is all zero until
 * IEBuildCosineTable runs.
 */
#include "imaging/core/ie_utils_values.h"

#include <cmath>
#include <numbers>

#include "platform/rtl/numbers.h"

namespace imaging {

std::atomic<int32_t> IECoreCountCache{-1};
int32_t IEWindowsVersionClass = 9;
bool IEUseWideFileAPI = true;
void* IEColorProfileLibrary = nullptr;
int32_t IECosineTable[256] = {};

void IEBuildCosineTable() {
  // Dividing by 255 lets the last entry reach the full 128: 64 - 64 cos(pi).
  for (int i = 0; i < 256; ++i)
    IECosineTable[i] = int32_t(platform::Round(64.0 - 64.0 * std::cos(i * std::numbers::pi / 255.0)));
}

}  // namespace imaging
