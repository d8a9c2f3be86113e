/*
 * Draws DIBs by turning top-based source rectangles into the form StretchDIBits takes and lending
 * it a stretch mode for the call. The handle carries no state; it is only checked for null and
 * freed.
 */
#include "platform/graphics/drawdib.h"

#include <cstdlib>

#include "platform/graphics/blit.h"

namespace platform {

class TDrawDibObject {};

HDRAWDIB DrawDibOpen() { return new TDrawDibObject(); }

bool DrawDibClose(HDRAWDIB Handle) {
  if (!Handle) return false;
  delete Handle;
  return true;
}

uint32_t DrawDibRealize(HDRAWDIB, HDC, bool) { return 0; }

bool DrawDibDraw(HDRAWDIB Handle, HDC DC, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                 const void* Header, const void* Bits, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                 uint32_t Flags) {
  if (!Handle || !DC || !Header) return false;
  TBitmapInfoHeader h;
  h.ReadFrom(static_cast<const uint8_t*>(Header));
  const int32_t W = h.biWidth, H = std::abs(h.biHeight);
  // The source sizes are settled first because the destination may copy them. With W = 64 and xSrc
  // = 16, -1 becomes 48, the rest of the row.
  if (dxSrc == -1) dxSrc = W - xSrc;
  if (dySrc == -1) dySrc = H - ySrc;
  if (dxDst == -1) dxDst = dxSrc;
  if (dyDst == -1) dyDst = dySrc;
  const int32_t oldMode = DC->StretchMode;
  DC->StretchMode = (Flags & DDF_HALFTONE) ? HALFTONE : COLORONCOLOR;
  // StretchDIBits counts the source rows of a bottom-up DIB from its bottom row.
  const int32_t sy = h.biHeight > 0 ? H - ySrc - dySrc : ySrc;
  const int32_t rows =
      StretchDIBits(DC, xDst, yDst, dxDst, dyDst, xSrc, sy, dxSrc, dySrc, Bits, Header, DIB_RGB_COLORS, SRCCOPY);
  DC->StretchMode = oldMode;
  return rows != 0;
}

}  // namespace platform
