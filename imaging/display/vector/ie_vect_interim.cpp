// The polyline geometry that the mouse code calls, until object drawing brings its own.
#include <algorithm>
#include <cmath>

#include "imaging/display/vector/ie_voradir_vect.h"

namespace imaging {

// The factors are the size of the box over the size of the base: a base of 0..100 shown in a box
// of 10..60 gives 0.5. A base with no extent on an axis gives 1.0, which avoids a division by
// zero.
void TVoradIrVect::PolylineScale(const TIEVObjectRec& Rec, double& fx, double& fy) const {
  const int32_t bw = Rec.PolyBaseX2 - Rec.PolyBaseX1, bh = Rec.PolyBaseY2 - Rec.PolyBaseY1;
  fx = bw != 0 ? double(Rec.X2 - Rec.X1) / bw : 1.0;
  fy = bh != 0 ? double(Rec.Y2 - Rec.Y1) / bh : 1.0;
}

void TVoradIrVect::NormalizePolyline(TIEVObjectRec& Rec) {
  if (Rec.PolyPoints.empty()) return;
  double fx, fy;
  PolylineScale(Rec, fx, fy);
  int32_t x1 = 1000000, y1 = 1000000, x2 = -1000000, y2 = -1000000;
  int32_t bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  for (const platform::TPoint& p : Rec.PolyPoints) {
    // Maps the point from base to box coordinates. Rec's box and base must stay unchanged until
    // the loop ends, so the new limits gather in locals. PolyPoints themselves are not altered.
    const int32_t x = int32_t(std::nearbyint((p.X - Rec.PolyBaseX1) * fx)) + Rec.X1;
    const int32_t y = int32_t(std::nearbyint((p.Y - Rec.PolyBaseY1) * fy)) + Rec.Y1;
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
    bx1 = std::min(bx1, p.X);
    by1 = std::min(by1, p.Y);
    bx2 = std::max(bx2, p.X);
    by2 = std::max(by2, p.Y);
  }
  Rec.X1 = x1;
  Rec.Y1 = y1;
  Rec.X2 = x2;
  Rec.Y2 = y2;
  Rec.PolyBaseX1 = bx1;
  Rec.PolyBaseY1 = by1;
  Rec.PolyBaseX2 = bx2;
  Rec.PolyBaseY2 = by2;
}

}  // namespace imaging
