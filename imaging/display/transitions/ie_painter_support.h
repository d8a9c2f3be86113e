// What the painter families share: the frame's measures, block copies from the new
// picture, the clip-and-copy step, and the dispatcher that gives every effect number a
// painter of its own over one drawing routine per family.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/display/transitions/ie_effect_table.h"
#include "platform/graphics/dc.h"
#include "platform/graphics/gdi_types.h"
#include "platform/graphics/region.h"

namespace imaging {

struct TPaintArgs {
  platform::TCanvas* Frame = nullptr;
  platform::TBitmap* Old = nullptr;
  platform::TBitmap* New = nullptr;
  platform::TRect Rect;
  int32_t Factor = 1;
  int32_t Percent = 0;
  int32_t W = 0, H = 0, cx = 0, cy = 0, hw = 0, hh = 0;
  platform::HDC FrameDC = nullptr;
  platform::HDC NewDC = nullptr;
};

TPaintArgs IEMakePaintArgs(platform::TCanvas* Canvas, platform::TBitmap* OldBitmap, platform::TBitmap* NewBitmap,
                           const platform::TRect& Rect, int32_t Factor, int32_t Percent);

// Rectangles as (x, y, width, height).
void IECopyNew(const TPaintArgs& A, int32_t X, int32_t Y, int32_t Wd, int32_t Ht, int32_t SX, int32_t SY);
inline void IECopyNewInPlace(const TPaintArgs& A, int32_t X, int32_t Y, int32_t Wd, int32_t Ht) {
  IECopyNew(A, X, Y, Wd, Ht, X, Y);
}
// Stretches in the frame's current stretch mode; Src is the new picture, the old one or the frame.
void IEStretchFrom(const TPaintArgs& A, platform::HDC Src, int32_t X, int32_t Y, int32_t Wd, int32_t Ht, int32_t SX,
                   int32_t SY, int32_t SW, int32_t SH);

// Selects Rgn as the frame's clip, copies the whole new picture, removes the clip and
// deletes the region (also when the copy throws). A null region draws nothing.
void IEClipAndCopy(const TPaintArgs& A, platform::HRGN Rgn);
// Adds B to A (OR, or another combine mode) and deletes B; returns A.
platform::HRGN IECombineInto(platform::HRGN A, platform::HRGN B, int32_t Mode = platform::RGN_OR);
// The union of Parts, joined pairwise with their neighbours in list order; every part but the
// result is deleted. Adding shape after shape to one region makes each union as long as all
// the shapes before it (thousands of circles on a thin frame took a second a frame); pairs
// keep every union short. No parts give an empty region.
platform::HRGN IEUnionPairwise(std::vector<platform::HRGN> Parts);

// Every effect in 31..187 gets its own painter that calls Draw(effect, arguments).
using TFamilyDraw = void (*)(int32_t Effect, const TPaintArgs& A);

template <TFamilyDraw Draw, int32_t Effect>
void IEFamilyPainter(platform::TCanvas* Canvas, platform::TBitmap* OldBitmap, platform::TBitmap* NewBitmap,
                     const platform::TRect& Rect, int32_t Factor, int32_t Percent) {
  Draw(Effect, IEMakePaintArgs(Canvas, OldBitmap, NewBitmap, Rect, Factor, Percent));
}

template <TFamilyDraw Draw, int32_t... Is>
TIEPainter IEFamilyPainterAt(int32_t Effect, std::integer_sequence<int32_t, Is...>) {
  static constexpr TIEPainter table[] = {&IEFamilyPainter<Draw, Is + kIEBuiltinEffects + 1>...};
  return table[Effect - kIEBuiltinEffects - 1];
}

template <TFamilyDraw Draw>
TIEPainter IEFamilyPainterFor(int32_t Effect) {
  if (Effect <= kIEBuiltinEffects || Effect > kIEEffectCount) return nullptr;
  return IEFamilyPainterAt<Draw>(Effect,
                                 std::make_integer_sequence<int32_t, kIEEffectCount - kIEBuiltinEffects>{});
}

}  // namespace imaging
