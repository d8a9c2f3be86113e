// Canvas helpers of the imports: the hint boxes the display controls draw, and the
// wrappers of the platform's DIB drawing services.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/colors.h"
#include "platform/graphics/drawdib.h"

namespace platform {
class TBitmap;
class TBrush;
class TCanvas;
class TFont;
}  // namespace platform

namespace imaging {

// A box of the text's size + 12 with a two-colour frame (Color2 left and top, Color1
// bottom and right) at (x, y), kept one pixel inside LimitWidth x LimitHeight; x and y are
// moved accordingly. Saved receives a 24-bit copy of the canvas area under the box.
void IEDrawHintBox(platform::TCanvas* Canvas, int32_t& x, int32_t& y, platform::TColor Color1,
                   platform::TColor Color2, int32_t LimitHeight, int32_t LimitWidth,
                   std::unique_ptr<platform::TBitmap>& Saved, const platform::TBrush* Brush,
                   const platform::TFont* Font, const std::string& Text);
// A light-yellow half-transparent box as wide as the wider of SizingText and Text.
void IEDrawTranslucentHintBox(platform::TCanvas* Canvas, int32_t& x, int32_t& y, const std::string& SizingText,
                              const std::string& Text);

// The graphics layer's DIB drawing service (platform/graphics/drawdib.h), with its meaning
// and results.
using TIEDrawDibHandle = platform::HDRAWDIB;
TIEDrawDibHandle IEDrawDibOpen();
bool IEDrawDibClose(TIEDrawDibHandle Handle);
uint32_t IEDrawDibRealize(TIEDrawDibHandle Handle, platform::HDC DC, bool Background);
bool IEDrawDibDraw(TIEDrawDibHandle Handle, platform::HDC DC, int32_t DstX, int32_t DstY, int32_t DstWidth,
                   int32_t DstHeight, const void* Header, const void* Bits, int32_t SrcX, int32_t SrcY,
                   int32_t SrcWidth, int32_t SrcHeight, uint32_t Flags);

}  // namespace imaging
