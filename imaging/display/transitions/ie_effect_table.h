// The table of transition effects: the display name of every effect and, for effects
// 31..187, the painter that draws a frame of it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/graphics/gdi_types.h"

namespace platform {
class TBitmap;
class TCanvas;
}  // namespace platform

namespace imaging {

// Draws the frame for Percent (0..100) onto Canvas over what it holds; Rect is the frame
// (0, 0, W, H). Leaves no clip region selected.
using TIEPainter = void (*)(platform::TCanvas* Canvas, platform::TBitmap* OldBitmap, platform::TBitmap* NewBitmap,
                            const platform::TRect& Rect, int32_t Factor, int32_t Percent);

struct TEffect {
  const char* Name;
  TIEPainter Painter;
};

constexpr int32_t kIEEffectCount = 187;  // named effects; 188 is pan and zoom
constexpr int32_t kIEBuiltinEffects = 30;
constexpr int32_t kIEPanZoomEffect = 188;

// Entry i describes effect i + 1.
const std::array<TEffect, kIEEffectCount>& IEEffectTable();

// Painters by family (ie_painters_*.cpp): the painter of an effect number, or null.
TIEPainter IEStretchPainter(int32_t Effect);
TIEPainter IEMovePainter(int32_t Effect);
TIEPainter IEShapePainter(int32_t Effect);
TIEPainter IEPatternPainter(int32_t Effect);

}  // namespace imaging
