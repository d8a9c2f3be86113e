/*
 * Holds the process-wide screen depth, size and button swap in atomics, and answers metric and
 * capability queries from them. The setters skip values they do not accept and leave the old ones
 * in place. GetDeviceCaps prefers the surface selected into the device context and falls back to
 * these screen values.
 */
#include "platform/graphics/screen.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<int32_t> gDepth{32};
std::atomic<int32_t> gWidth{1920};
std::atomic<int32_t> gHeight{1080};
std::atomic<bool> gSwap{false};
}  // namespace

int32_t ScreenColorDepth() { return gDepth.load(); }
void SetScreenColorDepth(int32_t Bits) {
  if (Bits == 24 || Bits == 32) gDepth = Bits;
}
TSize ScreenSize() { return TSize{gWidth.load(), gHeight.load()}; }
void SetScreenSize(int32_t Width, int32_t Height) {
  if (Width <= 0 || Height <= 0) return;
  gWidth = Width;
  gHeight = Height;
}
void SetSwapButtons(bool Swapped) { gSwap = Swapped; }

int32_t GetSystemMetrics(int32_t Index) {
  // Read on each call, so a later SetScreenSize shows up in the next query.
  const TSize s = ScreenSize();
  switch (Index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXVIRTUALSCREEN: return s.cx;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return s.cy;
    case SM_CYFULLSCREEN: return s.cy - 19;  // less the caption
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVTHUMB: case SM_CXHTHUMB: case SM_CYVSCROLL:
    case SM_CXHSCROLL: return 17;
    case SM_CYCAPTION: case SM_CYMENU: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_SWAPBUTTON: return gSwap ? 1 : 0;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_MOUSEWHEELPRESENT: case SM_CMONITORS: return 1;
    default: return 0;
  }
}

int32_t GetDeviceCaps(HDC DC, int32_t Index) {
  const TDIBSurface* s = DC ? DC->Surface() : nullptr;
  // A fresh context's stock 1 x 1 one-bit bitmap counts as no surface. The Stock test lets a
  // bitmap of that size made by a caller still report its own figures.
  const bool own = s && !(s->Stock && s->Width() == 1 && s->Height() == 1 && s->BitCount() == 1);
  switch (Index) {
    case HORZRES: return own ? s->Width() : ScreenSize().cx;
    case VERTRES: return own ? s->Height() : ScreenSize().cy;
    case BITSPIXEL: return own ? s->BitCount() : ScreenColorDepth();
    case PLANES: return 1;
    // Without a colour table this answers -1, while SIZEPALETTE below answers 0.
    case NUMCOLORS: return own && s->IsPaletted() ? static_cast<int32_t>(s->ColorTable().size()) : -1;
    case LOGPIXELSX: case LOGPIXELSY: return kScreenPixelsPerInch;
    case SIZEPALETTE: return own && s->IsPaletted() ? static_cast<int32_t>(s->ColorTable().size()) : 0;
    default: return 0;
  }
}

}  // namespace platform
