// Facts about the screen: colour depth, logical pixels per inch, device capabilities and
// the system metrics table (docs/graphics.md lists the values).
#pragma once

#include <cstdint>

#include "platform/graphics/dc.h"

namespace platform {

// 96 logical pixels per inch, always.
constexpr int32_t kScreenPixelsPerInch = 96;

// The screen's colour depth, 24 or 32 (default 32); device-format bitmaps use it.
int32_t ScreenColorDepth();
// Accepts 24 or 32 and ignores anything else. The window layer sets it at start-up.
void SetScreenColorDepth(int32_t Bits);
// The screen size in pixels (default 1920 x 1080), set by the window layer at start-up.
TSize ScreenSize();
void SetScreenSize(int32_t Width, int32_t Height);
// Swapped mouse buttons as SM_SWAPBUTTON reports them (default off).
void SetSwapButtons(bool Swapped);

enum : int32_t {
  SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4, SM_CXBORDER = 5,
  SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11,
  SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17,
  SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_SWAPBUTTON = 23, SM_CXMIN = 28, SM_CYMIN = 29, SM_CXSIZE = 30,
  SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXEDGE = 45,
  SM_CYEDGE = 46, SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CXDRAG = 68, SM_CYDRAG = 69, SM_MOUSEWHEELPRESENT = 75,
  SM_CXVIRTUALSCREEN = 78, SM_CYVIRTUALSCREEN = 79, SM_CMONITORS = 80
};
// One fixed table; indices it does not hold give 0.
int32_t GetSystemMetrics(int32_t Index);

enum : int32_t { HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, LOGPIXELSX = 88,
                 LOGPIXELSY = 90, SIZEPALETTE = 104 };
// Capabilities of a device context: a surface's size and depth when one larger than the
// stock 1 x 1 bitmap is selected, the screen's otherwise (null DC = the screen).
int32_t GetDeviceCaps(HDC DC, int32_t Index);

}  // namespace platform
