// Painters that copy the new picture through curved, barred, torn, speckled, circular,
// pie-shaped or turning clip regions.
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "imaging/display/transitions/ie_painter_support.h"
#include "imaging/display/transitions/ie_transition_regions.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

using platform::HRGN;

// Most of each shape lies outside the frame, so that just its rounded leading side is seen
// crossing it. Null means that the number belongs to another shape group.
HRGN RoundedRegion(int32_t E, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, cx = a.cx, cy = a.cy, hw = a.hw, hh = a.hh;
  switch (E) {
    case 77: return platform::CreateRoundRectRgn(-2 * W, 0, 2 * cx, H + 1, 2 * W, 2 * W);
    case 78: return platform::CreateRoundRectRgn(W - 2 * cx, 0, 3 * W, H + 1, 2 * W, 2 * W);
    case 79: return platform::CreateRoundRectRgn(0, -2 * H, W + 1, 2 * cy, 2 * H, 2 * H);
    case 80: return platform::CreateRoundRectRgn(0, H - 2 * cy, W + 1, 3 * H, 2 * H, 2 * H);
    // The extents run to 3/2 of the frame because the corner is rounded with radii W and H. Ending
    // at W and H, the curve would leave the frame's far corner uncovered.
    case 81: return platform::CreateRoundRectRgn(-W, -H, (3 * cx) / 2, (3 * cy) / 2, 2 * W, 2 * H);
    case 82: return platform::CreateRoundRectRgn(W - (3 * cx) / 2, -H, 2 * W, (3 * cy) / 2, 2 * W, 2 * H);
    case 83: return platform::CreateRoundRectRgn(-W, H - (3 * cy) / 2, (3 * cx) / 2, 2 * H, 2 * W, 2 * H);
    case 84:
      return platform::CreateRoundRectRgn(W - (3 * cx) / 2, H - (3 * cy) / 2, 2 * W, 2 * H, 2 * W, 2 * H);
    case 117:
      return platform::CreateRoundRectRgn(hw - cx, hh - cy, hw + cx, hh + cy, (9 * cx) / 5, (9 * cy) / 5);
    case 118:
      // The rounded rectangle starts larger than the frame and shrinks to its centre, and the XOR
      // shows what lies outside it. With W = 200 and cx = 50 it spans -50..250.
      return IECombineInto(platform::CreateRectRgn(0, 0, W, H),
                           platform::CreateRoundRectRgn(cx - hw, cy - hh, 3 * hw - cx, 3 * hh - cy,
                                                        (9 * (W - cx)) / 5, (9 * (H - cy)) / 5),
                           platform::RGN_XOR);
    default: return nullptr;
  }
}

// One row per bar effect. KX and KY are handed on to IEBarsRegion for each axis, and a zero also
// makes BarRegion pass no extent for that axis.
struct TBarKinds {
  int32_t Effect;
  bool FullX, FullY;  // progress 2cx (2cy) rather than cx (cy)
  int32_t KX, KY;
};

// Effect numbers have a gap between 94 and 119, so rows are found by search rather than by index.
constexpr TBarKinds kBars[] = {
    {85, true, false, 2, 0},  {86, true, false, 1, 0},  {87, false, true, 0, 2},  {88, false, true, 0, 1},
    {89, true, false, 4, 0},  {90, true, false, 5, 0},  {91, false, true, 0, 4},  {92, false, true, 0, 5},
    {93, false, false, 3, 0}, {94, false, false, 0, 3}, {119, true, true, 2, 2},  {120, true, true, 1, 2},
    {121, true, true, 2, 1},  {122, true, true, 1, 1},  {123, true, true, 4, 4},  {124, true, true, 5, 4},
    {125, true, true, 4, 5},  {126, true, true, 5, 5},  {127, false, false, 3, 2}, {128, false, false, 3, 1},
    {129, false, false, 2, 3}, {130, false, false, 3, 3}, {131, false, false, 1, 3},
};

// Shredded: KX, KY of effects 95..112 in order.
constexpr int32_t kShred[18][2] = {{2, 0}, {1, 0}, {0, 2}, {0, 1}, {2, 2}, {1, 2}, {2, 1}, {1, 1}, {2, 3},
                                   {1, 3}, {3, 2}, {3, 1}, {3, 3}, {4, 4}, {0, 4}, {4, 0}, {0, 3}, {3, 0}};
// Speckled: KX, KY of effects 147..150.
constexpr int32_t kSpeckle[4][2] = {{2, 0}, {1, 0}, {0, 2}, {0, 1}};

HRGN BarRegion(int32_t E, const TPaintArgs& a) {
  // Not in the table because it is the overlap of two bar regions, which a single row cannot
  // express.
  if (E == 132) {
    return IECombineInto(IEBarsRegion(2 * a.cx, 2 * a.cy, a.W, a.H, 1, 1),
                         IEBarsRegion(2 * a.cx, 2 * a.cy, a.W, a.H, 2, 2), platform::RGN_AND);
  }
  for (const TBarKinds& k : kBars) {
    if (k.Effect != E) continue;
    // With cx = 50, effect 119 passes x = 100, effect 93 passes 50, and effect 87, whose KX is 0,
    // passes 0.
    const int32_t x = k.KX == 0 ? 0 : (k.FullX ? 2 * a.cx : a.cx);
    const int32_t y = k.KY == 0 ? 0 : (k.FullY ? 2 * a.cy : a.cy);
    return IEBarsRegion(x, y, a.W, a.H, k.KX, k.KY);
  }
  return nullptr;
}

// Turning rectangles and stars: a full turn over the transition.
HRGN TurningRegion(int32_t E, const TPaintArgs& a) {
  const int32_t hw = a.hw, hh = a.hh, cx = a.cx, cy = a.cy, qa = cx / 2, qb = cy / 2;
  const bool counter = E == 144 || E == 146 || E == 170;
  // 25 percent is a quarter turn and 100 percent a full one, so the shape ends in the position it
  // had before turning.
  const double angle = a.Percent * std::numbers::pi / 50 * (counter ? -1 : 1);
  std::vector<platform::TPoint> pts;
  int32_t ox = hw, oy = hh;
  if (E == 145 || E == 146) {
    // Tips 2 * cx and 2 * cy from the centre alternate with inner points at a quarter of that
    // distance, listed in order round the star.
    pts = {{hw - 2 * cx, hh}, {hw - qa, hh - qb}, {hw, hh - 2 * cy}, {hw + qa, hh - qb},
           {hw + 2 * cx, hh}, {hw + qa, hh + qb}, {hw, hh + 2 * cy}, {hw - qa, hh + qb}};
  } else {
    // The half-sides are cx / 2 and cy / 2, so the rectangle matches the frame at full progress,
    // just as the turn is complete.
    pts = {{hw - qa, hh - qb}, {hw + qa, hh - qb}, {hw + qa, hh + qb}, {hw - qa, hh + qb}};
    if (E == 169 || E == 170) {
      // These two turn about a point that travels with the progress instead of the frame's centre,
      // so the rectangle swings round as well as spinning.
      ox = cx;
      oy = cy;
    }
  }
  // Takes the index of the last point, not the count: 7 for the star and 3 for the rectangle.
  IETurnPoints(pts.data(), int32_t(pts.size()) - 1, ox, oy, angle);
  return platform::CreatePolygonRgn(pts.data(), int32_t(pts.size()), platform::WINDING);
}

HRGN CirclesRegion(const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H;
  // The radius ends at 1.5 * s because a cell's corner lies about 1.41 * s from its centre. With s
  // = 20 the circles reach 30 and the corners are 28.3 away, so no gaps remain.
  const int32_t s = std::min(W, H) / 10 + 1, r = platform::MulDiv(3 * s, a.Percent, 200);
  std::vector<HRGN> parts;
  for (int32_t x = s; x - s < W; x += 2 * s)
    for (int32_t y = s; y - s < H; y += 2 * s) parts.push_back(platform::CreateEllipticRgn(x - r, y - r, x + r, y + r));
  return IEUnionPairwise(std::move(parts));
}

HRGN ShapeRegion(int32_t E, const TPaintArgs& a) {
  // Tried first, and null for numbers it does not handle, which then fall through to the range
  // tests below.
  if (HRGN r = RoundedRegion(E, a)) return r;
  if ((E >= 85 && E <= 94) || (E >= 119 && E <= 132)) return BarRegion(E, a);
  // Effect 95 reads row 0 and effect 112 row 17, so the range test must match the table's 18 rows.
  if (E >= 95 && E <= 112) return IEShredRegion(a.cx, a.cy, a.W, a.H, kShred[E - 95][0], kShred[E - 95][1]);
  if (E >= 147 && E <= 150)
    return IESpeckleRegion(a.cx, a.cy, a.W, a.H, kSpeckle[E - 147][0], kSpeckle[E - 147][1]);
  if (E == 115) return CirclesRegion(a);
  if (E == 139 || E == 140) {
    const double sweep = a.Percent * std::numbers::pi / 50;
    // At 25 percent 139 ends at angle 0 and 140 at -pi, a quarter turn to either side of the
    // start.
    const double end = (E == 139 ? sweep : -sweep) - std::numbers::pi / 2;
    // Half the frame's diagonal, rounded up so that the pie reaches the corners: hw = 300 and hh =
    // 400 give 500.
    const int32_t radius = int32_t(std::ceil(std::hypot(double(a.hw), double(a.hh))));
    return IEPieRegion(a.hw, a.hh, radius, -std::numbers::pi / 2, end, a.Percent);
  }
  if ((E >= 143 && E <= 146) || E == 169 || E == 170) return TurningRegion(E, a);
  return nullptr;
}

void DrawShapeFamily(int32_t E, const TPaintArgs& a) { IEClipAndCopy(a, ShapeRegion(E, a)); }

// The gaps at 113, 114, 116, 133..138, 141 and 142 belong to the pattern family. A number added
// here also needs a branch in ShapeRegion, or its painter draws nothing.
bool IsShape(int32_t E) {
  return (E >= 77 && E <= 112) || E == 115 || E == 117 || E == 118 || (E >= 119 && E <= 132) ||
         (E >= 139 && E <= 140) || (E >= 143 && E <= 150) || E == 169 || E == 170;
}

}  // namespace

TIEPainter IEShapePainter(int32_t Effect) {
  return IsShape(Effect) ? IEFamilyPainterFor<DrawShapeFamily>(Effect) : nullptr;
}

}  // namespace imaging
