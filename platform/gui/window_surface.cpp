/*
 * Keeps a window's pixels in one array of rows without padding, and turns class-library colours
 * into that pixel layout. A new surface is 0 by 0, so SetSize has to give it an area before
 * drawing has an effect. Pixel, SetPixel and FillRect clip to the current size, while Scanline
 * leaves the range of Y to its caller.
 */
#include "platform/gui/window_surface.h"

#include <algorithm>

#include "platform/graphics/colors.h"

namespace platform {

uint32_t ColorToPixel(int32_t Color) {
  // System colours resolve through the one system colour table of the graphics layer.
  const uint32_t v = ColorToRGB(static_cast<TColor>(Color));
  // Swaps red and blue and sets the top byte: 0x00112233 becomes 0xFF332211.
  return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

void TWindowSurface::SetSize(int32_t W, int32_t H, uint32_t Fill) {
  W = std::max(W, 0);
  H = std::max(H, 0);
  // An unchanged size returns here, so Fill cannot be used to clear an existing surface.
  if (W == FWidth && H == FHeight) return;
  std::vector<uint32_t> px(static_cast<size_t>(W) * static_cast<size_t>(H), 0xFF000000u | Fill);
  const int32_t cw = std::min(W, FWidth), ch = std::min(H, FHeight);
  // Rows are copied singly because their offsets depend on the width: from 4 wide to 3 wide, row 1
  // moves from index 4 to index 3.
  for (int32_t y = 0; y < ch; ++y)
    std::copy_n(FPixels.data() + static_cast<size_t>(y) * FWidth, cw, px.data() + static_cast<size_t>(y) * W);
  FPixels.swap(px);
  FWidth = W;
  FHeight = H;
}

uint32_t TWindowSurface::Pixel(int32_t X, int32_t Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  return FPixels[static_cast<size_t>(Y) * FWidth + X];
}

void TWindowSurface::SetPixel(int32_t X, int32_t Y, uint32_t V) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  FPixels[static_cast<size_t>(Y) * FWidth + X] = V;
}

void TWindowSurface::FillRect(int32_t L, int32_t T, int32_t R, int32_t B, uint32_t V) {
  L = std::max(L, 0);
  T = std::max(T, 0);
  R = std::min(R, FWidth);
  B = std::min(B, FHeight);
  // If clipping leaves R left of L, the end becomes L and the row's range is empty instead of
  // running backwards.
  for (int32_t y = T; y < B; ++y) std::fill(Scanline(y) + L, Scanline(y) + std::max(L, R), V);
}

}  // namespace platform
