// Brush fills: rectangles, frames, regions, pattern blits, 3-D edges and gradients.
#pragma once

#include <cstdint>

#include "platform/graphics/dc.h"

namespace platform {

// Three-operand raster operations (pattern, source, destination).
enum : uint32_t {
  SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
  SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA,
  MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
  DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062
};

// Fills [l, r) x [t, b) with the brush, ignoring the pen mode; nothing for an empty or
// inverted rectangle.
bool FillRect(HDC DC, const TRect& R, HBRUSH Brush);
// A one-pixel border inside the rectangle, painted with the brush.
bool FrameRect(HDC DC, const TRect& R, HBRUSH Brush);
bool InvertRect(HDC DC, const TRect& R);
// Pattern-only operations (PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS) with the
// selected brush; negative extents are counted leftwards/upwards.
bool PatBlt(HDC DC, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t Rop);
bool FillRgn(HDC DC, HRGN Rgn, HBRUSH Brush);
bool PaintRgn(HDC DC, HRGN Rgn);
bool InvertRgn(HDC DC, HRGN Rgn);
// Border of width w and height h around the region's pixels, inside them.
bool FrameRgn(HDC DC, HRGN Rgn, HBRUSH Brush, int32_t w, int32_t h);

// DrawEdge edge kinds and border flags.
enum : uint32_t {
  BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
  EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER, EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
  EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER, EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
  BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF, BF_MIDDLE = 0x800,
  BF_ADJUST = 0x2000
};
// Outer then inner one-pixel borders in system colours: sunken outer = shadow top/left,
// highlight bottom/right; sunken inner = dark shadow top/left, light bottom/right;
// raised is the reverse pairing. BF_MIDDLE fills the inside with the button face;
// BF_ADJUST shrinks R by the borders drawn.
bool DrawEdge(HDC DC, TRect& R, uint32_t Edge, uint32_t Flags);

// A gradient vertex: position and 16-bit channels (the high byte is the 8-bit value).
struct TTriVertex {
  int32_t x = 0;
  int32_t y = 0;
  uint16_t Red = 0;
  uint16_t Green = 0;
  uint16_t Blue = 0;
  uint16_t Alpha = 0;
};
struct TGradientRect {
  uint32_t UpperLeft = 0;
  uint32_t LowerRight = 1;
};
enum : uint32_t { GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1 };
// Rectangle gradients between two vertices: horizontal (colour by column) or vertical
// (by row). Pixel i of n gets c0 + (c1 - c0) * i / n per 16-bit channel, then the high byte.
bool GradientFill(HDC DC, const TTriVertex* Vertices, uint32_t NumVertex, const TGradientRect* Rects,
                  uint32_t NumRects, uint32_t Mode);

}  // namespace platform
