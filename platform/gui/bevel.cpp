/*
 * Draws nested one-pixel rings in a light and a dark colour picked by the cut, shrinking the
 * caller's rectangle with each ring so that it ends as the area left inside.
 */
#include "platform/gui/bevel.h"

namespace platform {

namespace {

void Frame3D(TWindowSurface& S, TRect& R, uint32_t TopLeft, uint32_t BottomRight, int32_t Width) {
  for (int32_t i = 0; i < Width; ++i) {
    S.FillRect(R.Left, R.Top, R.Right, R.Top + 1, TopLeft);
    S.FillRect(R.Left, R.Top, R.Left + 1, R.Bottom, TopLeft);
    // Drawn after the top and left edges, so these take the bottom-left and top-right corner
    // pixels.
    S.FillRect(R.Left, R.Bottom - 1, R.Right, R.Bottom, BottomRight);
    S.FillRect(R.Right - 1, R.Top, R.Right, R.Bottom, BottomRight);
    R.Left++;
    R.Top++;
    R.Right--;
    R.Bottom--;
  }
}

}  // namespace

void Bevel(TWindowSurface& S, TRect& R, TBevelCut Cut, int32_t Width) {
  const uint32_t hi = 0xFFFFFFFF, sh = 0xFFA0A0A0;
  if (Cut == TBevelCut::bvRaised) Frame3D(S, R, hi, sh, Width);
  if (Cut == TBevelCut::bvLowered) Frame3D(S, R, sh, hi, Width);
  if (Cut == TBevelCut::bvSpace) {
    const uint32_t face = ColorToPixel(clBtnFace);
    Frame3D(S, R, face, face, Width);
  }
}

}  // namespace platform
