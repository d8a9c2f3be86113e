#include "imaging/display/ie_cursors.h"

#include <array>
#include <cstdint>

#include "platform/gui/screen.h"
#include "platform/gui/window_surface.h"

namespace imaging {

namespace {

using platform::TCursor;

// 16 x 16 pictures: 'X' black, 'o' white, '.' see-through. Black strokes keep a white rim
// so that they show on dark and light images alike.
using TCursorArt = std::array<const char*, 16>;

constexpr TCursorArt KZoomOut = {
    "...ooooooo......", "..ooXXXXXoo.....", ".ooXXoooXXoo....", "ooXoooooooXoo...",
    "oXXoooooooXXo...", "oXoooooooooXo...", "oXoXXXXXXXoXo...", "oXoooooooooXo...",
    "oXXoooooooXXo...", "ooXoooooooXoo...", ".ooXXoooXXXXoo..", "..ooXXXXXoXXXoo.",
    "...ooooooooXXXoo", "..........ooXXXo", "...........ooXXX", "............ooXo",
};

constexpr TCursorArt KZoomIn = {
    "...ooooooo......", "..ooXXXXXoo.....", ".ooXXoooXXoo....", "ooXoooXoooXoo...",
    "oXXoooXoooXXo...", "oXooooXooooXo...", "oXoXXXXXXXoXo...", "oXooooXooooXo...",
    "oXXoooXoooXXo...", "ooXoooXoooXoo...", ".ooXXoooXXXXoo..", "..ooXXXXXoXXXoo.",
    "...ooooooooXXXoo", "..........ooXXXo", "...........ooXXX", "............ooXo",
};

// A block tilted up to the right, its rubber end at the lower left.
constexpr TCursorArt KEraser = {
    ".........ooXXoo.", "........ooXooXoo", ".......ooXooooXo", "......ooXooooooX",
    ".....ooXoooooooX", "....ooXoooooooXo", "...ooXoooooooXoo", "..ooXoooooooXoo.",
    ".ooXXooooooXoo..", "ooXXXXooooXoo...", "oXXXXXXooXoo....", "XXXXXXXXXoo.....",
    "XXXXXXXXoo......", "oXXXXXXoo.......", "ooXXXXoo........", ".ooXXoo.........",
};

// A pencil with its point at the lower left.
constexpr TCursorArt KPen = {
    "..........ooXoo.", ".........ooXoXoo", "........ooXoooXo", ".......ooXoooooX",
    "......ooXoooooXo", ".....ooXoooooXoo", "....ooXoooooXoo.", "...ooXoooooXoo..",
    "..ooXoooooXoo...", ".ooXoooooXoo....", ".oXoooooXoo.....", ".oXooooXoo......",
    "ooXoooXoo.......", "oXXXXXoo........", "oXXoooo.........", "oooo............",
};

// The drawing cross with a small plus or minus below right: adding to or taking from what
// is there (a selection, a polyline's vertices).
constexpr TCursorArt KCrossAdd = {
    "......ooo.......", "......oXo.......", "......oXo.......", "......oXo.......",
    "......oXo.......", "......oXo.......", "oooooooXooooooo.", "oXXXXXXXXXXXXXo.",
    "oooooooXooooooo.", "......oXo..ooo..", "......oXo..oXo..", "......oXooooXooo",
    "......oXooXXXXXo", "......oXooooXooo", "......ooo..oXo..", "...........ooo..",
};

constexpr TCursorArt KCrossRemove = {
    "......ooo.......", "......oXo.......", "......oXo.......", "......oXo.......",
    "......oXo.......", "......oXo.......", "oooooooXooooooo.", "oXXXXXXXXXXXXXo.",
    "oooooooXooooooo.", "......oXo.......", "......oXo.......", "......oXoooooooo",
    "......oXooXXXXXo", "......oXoooooooo", "......ooo.......", "................",
};

// A turning arrow, its head up and to the right: the pointer above and right of the
// rotation centre. The other quadrants mirror it.
constexpr TCursorArt KRotate = {
    "....oXooo.......", "....ooXXoooo....", "...oooXXXXXo....", "..ooXXXXXXXo....",
    ".ooXXoXXXXoo....", ".oXXoooXXoo.....", "ooXoo.oXoo......", "oXXo..ooo.......",
    "oXXo.......oooo.", "oXXo.......oXXo.", "ooXoo.....ooXoo.", ".oXXoo...ooXXo..",
    ".ooXXoooooXXoo..", "..ooXXXXXXXoo...", "...oooXXXooo....", ".....ooooo......",
};

struct TImageCursor {
  const TCursorArt* Art;
  platform::TPoint HotSpot;
  bool MirrorX, MirrorY;
};

platform::TWindowSurface Picture(const TImageCursor& C) {
  platform::TWindowSurface s;
  s.SetSize(16, 16, 0);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const char c = (*C.Art)[size_t(C.MirrorY ? 15 - y : y)][C.MirrorX ? 15 - x : x];
      s.SetPixel(x, y, c == 'X' ? 0xFF000000u : c == 'o' ? 0xFFFFFFFFu : 0u);
    }
  return s;
}

}  // namespace

void IERegisterCursors() {
  if (!platform::Screen) return;
  platform::TScreen& screen = *platform::Screen;
  // The ids the desktop has a cursor for.
  const std::pair<TCursor, TCursor> standards[] = {
      {1780, platform::crCross},     {1782, platform::crHandPoint}, {1784, platform::crCross},
      {1785, platform::crCross},     {1786, platform::crSizeNWSE},  {1787, platform::crSizeNS},
      {1788, platform::crSizeNESW},  {1789, platform::crSizeWE},    {1790, platform::crSizeAll},
      {1793, platform::crCross},
  };
  for (const auto& [id, standard] : standards) screen.SetCursorStandard(id, standard);
  // 1797..1810 have no use in the controls: they draw, like the view's default cursor.
  for (TCursor id = 1797; id <= 1810; ++id) screen.SetCursorStandard(id, platform::crCross);

  const std::pair<TCursor, TImageCursor> pictures[] = {
      {1778, {&KZoomOut, {6, 6}, false, false}},    {1779, {&KZoomIn, {6, 6}, false, false}},
      {1781, {&KEraser, {1, 13}, false, false}},    {1783, {&KPen, {1, 14}, false, false}},
      {1791, {&KCrossAdd, {7, 7}, false, false}},   {1792, {&KCrossRemove, {7, 7}, false, false}},
      {1794, {&KCrossAdd, {7, 7}, false, false}},   {1795, {&KCrossRemove, {7, 7}, false, false}},
      {1796, {&KCrossRemove, {7, 7}, false, false}},
      // Rotation by the pointer's quadrant around the centre: left-below, right-above,
      // right-below, left-above.
      {1811, {&KRotate, {8, 7}, true, true}},       {1812, {&KRotate, {7, 8}, false, false}},
      {1813, {&KRotate, {7, 7}, false, true}},      {1814, {&KRotate, {8, 8}, true, false}},
  };
  for (const auto& [id, cursor] : pictures) screen.SetCursorImage(id, Picture(cursor), cursor.HotSpot);
}

}  // namespace imaging
