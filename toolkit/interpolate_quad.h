// The bilinear inner routine shared by the bitmap reads and the transfer routines.
// The resampler module registers its variants; the portable one is here.
#pragma once

#include <cstdint>

#include "toolkit/color32.h"

namespace toolkit {

// WX weighs the left pixel of each pair, WY the upper pair (0..256).
using TInterpolateQuadProc = TColor32 (*)(uint32_t WX, uint32_t WY, const TColor32* Upper, const TColor32* Lower);
extern TInterpolateQuadProc InterpolateQuad;

// Weights above 255 become 255; mixes through the bound MixValue.
TColor32 InterpolateQuadPortable(uint32_t WX, uint32_t WY, const TColor32* Upper, const TColor32* Lower);

}  // namespace toolkit
