/*
 * Fills a shared 256-entry byte table with a power curve, computed in long double before rounding.
 */
#include "toolkit/gamma_table.h"

#include <cmath>

namespace toolkit {

uint8_t GammaTable[256];

void SetGammaTable(float Gamma) {
  for (int i = 0; i < 256; ++i)
    GammaTable[i] = static_cast<uint8_t>(
        std::nearbyintl(std::pow(static_cast<long double>(i) / 255.0L, static_cast<long double>(Gamma)) * 255.0L));
}

}  // namespace toolkit
