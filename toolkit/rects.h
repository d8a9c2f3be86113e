// Rectangles of the toolkit (left and top edges included, right and bottom excluded)
// and their 16.16 and floating-point forms.
#pragma once

#include <cstdint>

#include "platform/graphics/gdi_types.h"
#include "toolkit/fixed_point.h"

namespace toolkit {

// The class library's rectangle.
using TRect = platform::TRect;
struct TRectFixed {
  TFixed Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr bool operator==(const TRectFixed&) const = default;
};
struct TSingleRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr bool operator==(const TSingleRect&) const = default;
};

enum class TFixedRounding : uint8_t { frNearest, frOutward, frInward };

constexpr TRect MakeRect(int32_t L, int32_t T, int32_t R, int32_t B) { return TRect{L, T, R, B}; }
constexpr TRectFixed MakeFixedRect(TFixed L, TFixed T, TFixed R, TFixed B) { return TRectFixed{L, T, R, B}; }
TRect MakeRectFromFixed(const TRectFixed& FR, TFixedRounding Rounding);
// Touching rectangles intersect (with zero width or height); disjoint ones give
// (0, 0, 0, 0) and false.
bool IntersectRects(TRect& Dst, const TRect& R1, const TRect& R2);
bool RectIsEmpty(const TRect& R);

}  // namespace toolkit
