// The gamma table of the bilinear 24.8 reads.
#pragma once

#include <cstdint>

namespace toolkit {

extern uint8_t GammaTable[256];

// GammaTable[i] = round((i / 255) ^ Gamma * 255), ties to even.
void SetGammaTable(float Gamma);

}  // namespace toolkit
