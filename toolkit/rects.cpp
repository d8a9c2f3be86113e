/*
 * Converts fixed-point rectangles to integer ones, intersects rectangles and tests them for
 * emptiness.
 */
#include "toolkit/rects.h"

#include <algorithm>

namespace toolkit {

TRect MakeRectFromFixed(const TRectFixed& FR, TFixedRounding Rounding) {
  switch (Rounding) {
    case TFixedRounding::frOutward:
      return {FixedToIntFloor(FR.Left), FixedToIntFloor(FR.Top), FixedToIntCeil(FR.Right), FixedToIntCeil(FR.Bottom)};
    case TFixedRounding::frInward: {
      TRect r{FixedToIntCeil(FR.Left), FixedToIntCeil(FR.Top), FixedToIntFloor(FR.Right), FixedToIntFloor(FR.Bottom)};
      // Rounding inward can cross the edges: 1.25 to 1.75 becomes left 2 and right 1, so right is
      // raised to 2 and the width is 0.
      if (r.Right < r.Left) r.Right = r.Left;
      if (r.Bottom < r.Top) r.Bottom = r.Top;
      return r;
    }
    default:
      return {FixedToIntRound(FR.Left), FixedToIntRound(FR.Top), FixedToIntRound(FR.Right), FixedToIntRound(FR.Bottom)};
  }
}

bool IntersectRects(TRect& Dst, const TRect& R1, const TRect& R2) {
  Dst = {std::max(R1.Left, R2.Left), std::max(R1.Top, R2.Top), std::min(R1.Right, R2.Right),
         std::min(R1.Bottom, R2.Bottom)};
  // Spans 0..10 and 10..20 meet at 10..10 and return true, though RectIsEmpty also holds for that
  // result.
  if (Dst.Right >= Dst.Left && Dst.Bottom >= Dst.Top) return true;
  Dst = {};
  return false;
}

bool RectIsEmpty(const TRect& R) { return !(R.Right > R.Left && R.Bottom > R.Top); }

}  // namespace toolkit
