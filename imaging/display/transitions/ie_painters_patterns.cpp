// Painters that copy the new picture through patterns of rectangles (blinds, boxes) or
// through polygons (diagonals, arrows, bow ties, crosses, zigzags, diamonds, triangles).
#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/display/transitions/ie_painter_support.h"
#include "imaging/display/transitions/ie_transition_regions.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/random.h"

namespace imaging {

namespace {

using platform::HRGN;
using platform::MulDiv;

// Strips of the uneven blinds (161..164) into Reg.
void UnevenStrips(int32_t E, const TPaintArgs& a, TComplexRegion& Reg) {
  const int32_t W = a.W, H = a.H, cx = a.cx, cy = a.cy;
  switch (E) {
    case 161: case 165: {
      // A zero cx would leave the loop below without a step, so it would not end.
      if (cx == 0) return;
      const int32_t k = MulDiv(cx, a.Percent, 100);
      // Spacing and strip width both grow with progress: cx = 40 at 20 percent gives strips 8 wide
      // at 0, 40, 80 and so on. Once cx equals W at 100 percent, a single strip covers the frame.
      for (int32_t x = 0; x < W; x += cx) Reg.AddRect(x, 0, x + k, H);
      return;
    }
    case 162: case 166: {
      if (cx == 0) return;
      const int32_t k = MulDiv(cx, a.Percent, 100);
      // Works back from the right edge, so each strip grows leftwards from its own right side.
      for (int32_t x = W; x > 0; x -= cx) Reg.AddRect(x - k, 0, x, H);
      return;
    }
    case 163: case 167: {
      if (cy == 0) return;
      const int32_t k = MulDiv(cy, a.Percent, 100);
      for (int32_t y = 0; y < H; y += cy) Reg.AddRect(0, y, W, y + k);
      return;
    }
    case 164: case 168: {
      if (cy == 0) return;
      const int32_t k = MulDiv(cy, a.Percent, 100);
      for (int32_t y = H; y > 0; y -= cy) Reg.AddRect(0, y - k, W, y);
      return;
    }
  }
}

HRGN RectanglePattern(int32_t E, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, P = a.Percent;
  TComplexRegion reg;
  switch (E) {
    case 159: {
      // Bands are centred at s, 3s, 5s and grow to half-height s, where neighbours meet. H = 400
      // gives s = 11 and centres 11, 33, 55. The + 1 keeps s above zero on tiny frames, so the
      // loop advances.
      const int32_t s = H / 40 + 1, k = MulDiv(s, P, 100);
      for (int32_t y = s; y - s < H; y += 2 * s) reg.AddRect(0, y - k, W, y + k);
      break;
    }
    case 160: {
      const int32_t s = W / 40 + 1, k = MulDiv(s, P, 100);
      for (int32_t x = s; x - s < W; x += 2 * s) reg.AddRect(x - k, 0, x + k, H);
      break;
    }
    case 113: {
      // One s serves both axes, so the boxes are square cells of side 2s, and those at the right
      // and bottom may run past the frame.
      const int32_t s = std::min(W, H) / 10 + 1, k = MulDiv(s, P, 100);
      for (int32_t x = s; x - s < W; x += 2 * s)
        for (int32_t y = s; y - s < H; y += 2 * s) reg.AddRect(x - k, y - k, x + k, y + k);
      break;
    }
    case 161: case 162: case 163: case 164: UnevenStrips(E, a, reg); break;
    case 165: case 166: {
      const int32_t t = H / 20;
      // A frame less than 20 high gives t = 0, and the loop below would not advance. Returning
      // null draws nothing, so the crossbars do not appear before the strips have a width either.
      if (a.cx == 0 || t == 0) return nullptr;
      const int32_t k = MulDiv(t, P, 100);
      // The crossbars cover two thirds of the height at most: H = 400 gives t = 20 and full bars
      // at 20..60 and 80..120. The gaps between them are left for the uneven strips to fill.
      for (int32_t y = -t; y < H; y += 3 * t) reg.AddRect(0, y - k, W, y + k);
      UnevenStrips(E, a, reg);
      break;
    }
    case 167: case 168: {
      const int32_t t = W / 20;
      if (t == 0 || a.cy == 0) return nullptr;
      const int32_t k = MulDiv(t, P, 100);
      // The same crossbars turned upright, spaced along the width and crossed by the horizontal
      // strips.
      for (int32_t x = -t; x < W; x += 3 * t) reg.AddRect(x - k, 0, x + k, H);
      UnevenStrips(E, a, reg);
      break;
    }
    case 185: {
      // The same seed every frame of one transition, so a box once shown stays shown.
      struct TSeedGuard {
        // Keeps the program's own random sequence: the saved seed is put back on leaving this
        // case, even when adding a box throws.
        uint32_t Saved = platform::RandSeed();
        ~TSeedGuard() { platform::SetRandSeed(Saved); }
      } guard;
      platform::SetRandSeed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a.New)));
      const int32_t s = std::min(W, H) / 20 + 1;
      for (int32_t x = s; x - s < W; x += 2 * s)
        for (int32_t y = s; y - s < H; y += 2 * s)
          if (platform::Random(100) < P) reg.AddRect(x - s, y - s, x + s, y + s);
      break;
    }
  }
  return reg.CreateRegion();
}

HRGN Tri(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3) {
  return IETriangleRegion(X1, Y1, X2, Y2, X3, Y3);
}

// Needs at least one part, since the first is read without a test. That first handle becomes the
// result and the others are deleted.
HRGN Union(std::initializer_list<HRGN> Parts) {
  auto it = Parts.begin();
  HRGN r = *it;
  for (++it; it != Parts.end(); ++it) IECombineInto(r, *it);
  return r;
}

// Leaves the frame minus Shape. Where Shape sticks out past the frame the XOR adds area, but the
// copy covers just the frame, so this does not show.
HRGN FrameXor(const TPaintArgs& a, HRGN Shape) {
  return IECombineInto(platform::CreateRectRgn(0, 0, a.W, a.H), Shape, platform::RGN_XOR);
}

// Builds a band along the middle whose two zigzag edges run parallel, 2b apart. With across = 200,
// c = 100 and 50 percent, n = 20 and b = 60, so the near edge swings between 60 and 20 and the far
// one between 180 and 140. The n share in b is needed at the end: with c = 200, b = 120 and the
// near edge swings between 0 and -40, so no tooth stays uncovered.
HRGN Zigzag(const TPaintArgs& a, bool Vertical) {
  const int32_t along = Vertical ? a.H : a.W, across = Vertical ? a.W : a.H;
  const int32_t mid = Vertical ? a.hw : a.hh, c = Vertical ? a.cx : a.cy;
  const int32_t step = along / 10, n = across / 10, b = MulDiv(n, a.Percent, 100) + c / 2;
  std::vector<int32_t> xy;
  auto add = [&](int32_t k, int32_t v) {
    if (Vertical) xy.insert(xy.end(), {v, k * step});
    else xy.insert(xy.end(), {k * step, v});
  };
  // Goes out along one edge and back along the other, so the outline closes without crossing
  // itself. It runs to 11 because step rounds down: for a length of 205 ten steps reach 200, the
  // eleventh 220.
  for (int32_t k = 0; k <= 11; ++k) add(k, k % 2 == 0 ? mid - b + n : mid - b - n);
  for (int32_t k = 11; k >= 0; --k) add(k, k % 2 == 0 ? mid + b + n : mid + b - n);
  return IEPolygonRegion(xy);
}

HRGN ExpandingPolygons(int32_t E, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, P = a.Percent;
  std::vector<HRGN> parts;
  if (E == 114) {
    const int32_t sx = W / 10 + 1, sy = H / 10 + 1, ax = MulDiv(sx, P, 50), ay = MulDiv(sy, P, 50);
    // At full size a triangle narrows to less than its cell's width in the lower half, and the row
    // below covers the rest. The loop therefore runs one row further than the frame needs.
    for (int32_t x = sx; x - sx < W; x += 2 * sx)
      for (int32_t y = sy; y - sy < H + sy; y += 2 * sy)
        parts.push_back(Tri(x - ax, y - ay, x, y + ay, x + ax, y - ay));
  } else {
    // The radius grows to 2s because a diamond of radius s merely touches the middle of its cell's
    // sides. The cell corner lies s + s away along the axes, so 2s just reaches it.
    const int32_t s = std::min(W, H) / 10 + 1, r = MulDiv(s, P, 50);
    for (int32_t x = s; x - s < W; x += 2 * s)
      for (int32_t y = s; y - s < H; y += 2 * s)
        parts.push_back(IEPolygonRegion({x - r, y, x, y - r, x + r, y, x, y + r}));
  }
  return IEUnionPairwise(std::move(parts));
}

HRGN TriangularWipe(const TPaintArgs& a) {
  const int32_t f = MulDiv(std::max(a.W, a.H), a.Factor, 90);
  // Keeps n at 1 or more, as it divides below. A 900 by 600 frame with Factor 4 gives f = 40 and n
  // = 20, so the grid step is 45 by 30 and 21 * 21 triangles are joined.
  const int32_t n = f <= 1 ? 1 : f / 2;
  const int32_t gw = a.W / n, gh = a.H / n, tx = a.cx / n, ty = a.cy / n;
  std::vector<HRGN> parts;
  for (int32_t j = n; j >= 0; --j)
    for (int32_t i = n; i >= 0; --i)
      parts.push_back(Tri(i * gw - tx, j * gh - ty, i * gw + tx, j * gh - ty, i * gw - tx, j * gh + ty));
  return IEUnionPairwise(std::move(parts));
}

HRGN PolygonRegion(int32_t E, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, cx = a.cx, cy = a.cy, hw = a.hw, hh = a.hh;
  switch (E) {
    // The legs are twice the extents so that, when cx and cy reach W and H, the slanted side
    // passes through the opposite corner and the frame is filled.
    case 133: return Tri(0, 0, 2 * cx, 0, 0, 2 * cy);
    case 134: return Tri(W, 0, W - 2 * cx, 0, W, 2 * cy);
    case 135: return Tri(0, H, 2 * cx, H, 0, H - 2 * cy);
    case 136: return Tri(W, H, W - 2 * cx, H, W, H - 2 * cy);
    // Two triangles grow from opposite sides and meet along the frame's diagonal once cy equals H.
    case 137: return Union({Tri(W, 0, 0, 0, W, cy), Tri(W, H, 0, H, 0, H - cy)});
    case 138: return Union({Tri(0, H, 0, 0, cx, H), Tri(W, H, W, 0, W - cx, 0)});
    // Four triangles share the centre and each spreads along one edge from a corner, clockwise
    // here and the other way round in 142. Each fills its quarter when cx and cy reach W and H.
    case 141:
      return Union({Tri(hw, hh, 0, 0, cx, 0), Tri(hw, hh, 0, H, 0, H - cy), Tri(hw, hh, W, H, W - cx, H),
                    Tri(hw, hh, W, 0, W, cy)});
    case 142:
      return Union({Tri(hw, hh, 0, 0, 0, cy), Tri(hw, hh, 0, H, cx, H), Tri(hw, hh, W, H, W, H - cy),
                    Tri(hw, hh, W, 0, W - cx, 0)});
    case 171: return Tri(0, hh - cy, 2 * cx, hh, 0, hh + cy);
    case 172: return Tri(W, hh - cy, W - 2 * cx, hh, W, hh + cy);
    case 173: return Tri(hw - cx, 0, hw, 2 * cy, hw + cx, 0);
    case 174: return Tri(hw - cx, H, hw, H - 2 * cy, hw + cx, H);
    case 175: return Union({Tri(0, hh - cy, cx, hh, 0, hh + cy), Tri(W, hh - cy, W - cx, hh, W, hh + cy)});
    case 176:
      return Union({Tri(hw - cx, 0, hw, 2 * cy, hw + cx, 0), Tri(hw - cx, H, hw, H - 2 * cy, hw + cx, H)});
    case 177: case 178: {
      // For 177 the triangles start by filling the frame and shrink, and the XOR with the frame
      // shows what they leave, which spreads from the diagonals. For 178 the same four grow from
      // the edges and are shown themselves. With W = 200 and cx = 50, k is 75 for 177 and 25 for
      // 178.
      const int32_t k = E == 177 ? (W - cx) / 2 : cx / 2, g = E == 177 ? (H - cy) / 2 : cy / 2;
      const HRGN t[4] = {Tri(0, hh - g, k, hh, 0, hh + g), Tri(W, hh - g, W - k, hh, W, hh + g),
                         Tri(hw - k, 0, hw, g, hw + k, 0), Tri(hw - k, H, hw, H - g, hw + k, H)};
      HRGN r = E == 177 ? platform::CreateRectRgn(0, 0, W, H) : platform::CreateRectRgn(0, 0, 0, 0);
      for (HRGN part : t) IECombineInto(r, part, E == 177 ? platform::RGN_XOR : platform::RGN_OR);
      return r;
    }
    case 179: return Zigzag(a, false);
    case 180: return Zigzag(a, true);
    case 181: return IEPolygonRegion({hw - cx, hh, hw, hh - cy, hw + cx, hh, hw, hh + cy});
    // The diamond's half-width is 2 * hw - cx: it first covers the frame, then shrinks to the
    // centre, so the new picture comes in from the corners.
    case 182: return FrameXor(a, IEPolygonRegion({cx - hw, hh, hw, cy - hh, 3 * hw - cx, hh, hw, 3 * hh - cy}));
    case 183: {
      // Shows the ring between two diamonds that coincide, and so cancel out, at zero progress.
      // With hw = 100 and cx = 100 the outer one spans -50..250 and the inner one 50..150.
      const int32_t k = cx / 2, g = cy / 2;
      return IECombineInto(IEPolygonRegion({-k, hh, hw, -g, 2 * hw + k, hh, hw, 2 * hh + g}),
                           IEPolygonRegion({k, hh, hw, g, 2 * hw - k, hh, hw, 2 * hh - g}), platform::RGN_XOR);
    }
    case 184: return TriangularWipe(a);
    case 114: case 116: return ExpandingPolygons(E, a);
    default: return nullptr;
  }
}

void DrawPatternFamily(int32_t E, const TPaintArgs& a) {
  // Must agree with the cases of RectanglePattern; the other numbers go to PolygonRegion, where an
  // unlisted one yields null and draws nothing.
  const bool rects = E == 113 || (E >= 159 && E <= 168) || E == 185;
  IEClipAndCopy(a, rects ? RectanglePattern(E, a) : PolygonRegion(E, a));
}

// Keep this in step with the switches above: a number accepted here without a case there gets a
// painter that leaves the frame unchanged.
bool IsPattern(int32_t E) {
  return E == 113 || E == 114 || E == 116 || (E >= 133 && E <= 138) || E == 141 || E == 142 ||
         (E >= 159 && E <= 168) || (E >= 171 && E <= 185);
}

}  // namespace

TIEPainter IEPatternPainter(int32_t Effect) {
  return IsPattern(Effect) ? IEFamilyPainterFor<DrawPatternFamily>(Effect) : nullptr;
}

}  // namespace imaging
