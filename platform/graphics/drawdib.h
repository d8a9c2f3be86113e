// The DIB drawing service: draws packed DIBs of every format and compression that
// StretchDIBits takes (run-length ones included) into a device context.
#pragma once

#include <cstdint>

#include "platform/graphics/dc.h"

namespace platform {

class TDrawDibObject;
using HDRAWDIB = TDrawDibObject*;

enum : uint32_t { DDF_HALFTONE = 0x1000 };

HDRAWDIB DrawDibOpen();
// Frees the handle; false for null.
bool DrawDibClose(HDRAWDIB Handle);
// Our surfaces need no palette: no entries are realised.
uint32_t DrawDibRealize(HDRAWDIB Handle, HDC DC, bool Background);
// Draws the DIB described by Header (the header and its colour table or masks) from Bits:
// its source rectangle (counted from the top row; a width or height of -1 is the whole
// DIB) stretched over the destination rectangle (-1: the source size). DDF_HALFTONE
// filters when stretching; without it the pixel under each centre is taken. A run-length
// DIB reads biSizeImage bytes. False for a null handle or context, or a DIB StretchDIBits
// refuses.
bool DrawDibDraw(HDRAWDIB Handle, HDC DC, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                 const void* Header, const void* Bits, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                 uint32_t Flags);

}  // namespace platform
