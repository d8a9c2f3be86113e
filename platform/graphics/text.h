// Text output and measurement with the font selected in a device context.
//
// The reference point is placed by the text alignment: TA_LEFT / TA_CENTER / TA_RIGHT
// against the sum of the advances (centre = half of it, rounded down), TA_TOP / TA_BASELINE
// / TA_BOTTOM against the cell (top = baseline - ascent, bottom = baseline + descent).
// The font's escapement (tenths of a degree) turns the whole line counter-clockwise on
// the screen around the reference point, so 900 runs upwards. Glyph coverage of at least
// 128 takes the text colour (antialiased faces blend on true-colour surfaces); in OPAQUE
// background mode the rest of the text cell takes the background colour. Text ignores
// the pen mode. ETO_RTLREADING does not reorder the characters.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/dc.h"
#include "platform/graphics/font_engine.h"

namespace platform {

enum : uint32_t {
  TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8,
  TA_BASELINE = 24, TA_RTLREADING = 256
};
enum : uint32_t { ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4, ETO_RTLREADING = 0x80 };

uint32_t SetTextAlign(HDC DC, uint32_t Align);
uint32_t GetTextAlign(HDC DC);

bool GetTextMetrics(HDC DC, TTextMetric* TM);
// Width = the sum of the characters' advances; height = the cell height.
bool GetTextExtentPoint32(HDC DC, const std::string& Text, TSize* Size);
bool GetCharWidth32(HDC DC, char32_t First, char32_t Last, int32_t* Widths);

// The black box of a glyph: its size, the origin of its top-left corner relative to the
// pen position (y positive upwards, as the platform reports it) and its advance.
struct TGlyphMetrics {
  uint32_t gmBlackBoxX = 0;
  uint32_t gmBlackBoxY = 0;
  TPoint gmptGlyphOrigin;
  int16_t gmCellIncX = 0;
  int16_t gmCellIncY = 0;
};
bool GetGlyphMetrics(HDC DC, char32_t C, TGlyphMetrics* GM);

bool TextOut(HDC DC, int32_t x, int32_t y, const std::string& Text);
// ETO_OPAQUE fills Rect with the background colour first; ETO_CLIPPED keeps the text inside
// Rect. Dx, when given, holds one advance per character.
bool ExtTextOut(HDC DC, int32_t x, int32_t y, uint32_t Options, const TRect* Rect, const std::string& Text,
                const int32_t* Dx);

}  // namespace platform
