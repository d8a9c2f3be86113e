/*
 * Blends four neighbouring colours by mixing each horizontal pair, then the two results; the
 * shared routine pointer starts out null.
 */
#include "toolkit/interpolate_quad.h"

#include "toolkit/blend.h"

namespace toolkit {

TInterpolateQuadProc InterpolateQuad = nullptr;

TColor32 InterpolateQuadPortable(uint32_t WX, uint32_t WY, const TColor32* Upper, const TColor32* Lower) {
  if (WX > 255) WX = 255;
  if (WY > 255) WY = 255;
  const TColor32 top = MixValue(Upper[0], Upper[1], WX);
  const TColor32 bottom = MixValue(Lower[0], Lower[1], WX);
  return MixValue(top, bottom, WY);
}

}  // namespace toolkit
