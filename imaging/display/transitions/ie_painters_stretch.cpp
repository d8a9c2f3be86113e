// Painters that stretch or copy rectangles of the new picture: expanding, shrinking,
// wipes, slides, quarters, build-up and unroll (effects 31..76).
#include <algorithm>

#include "imaging/display/transitions/ie_painter_support.h"
#include "imaging/display/transitions/ie_transition_regions.h"
#include "platform/graphics/bitmap.h"

namespace imaging {

namespace {

using platform::TRect;

// A position with a size. The platform::TRect values in Unroll hold left, top, right and bottom
// edges instead, so the two are not interchangeable even though both take four numbers.
struct TBox {
  int32_t X, Y, W, H;
};

// The whole new picture stretched into a growing rectangle.
bool GrowingDestination(int32_t E, const TPaintArgs& a, TBox& d) {
  const int32_t W = a.W, H = a.H, cx = a.cx, cy = a.cy;
  switch (E) {
    // Each box stays attached to the edge or corner it grows from, or to the centre line for 47
    // and 48. With W = 100 and cx = 40, effect 32 starts at x = 60 and 48 at x = 30. Only d is
    // set, so the caller supplies the source, and on false d is left untouched.
    case 31: d = {0, 0, cx, H}; return true;
    case 32: d = {W - cx, 0, cx, H}; return true;
    case 33: d = {0, 0, W, cy}; return true;
    case 34: d = {0, H - cy, W, cy}; return true;
    case 35: d = {0, 0, cx, cy}; return true;
    case 36: d = {W - cx, 0, cx, cy}; return true;
    case 37: d = {0, H - cy, cx, cy}; return true;
    case 38: d = {W - cx, H - cy, cx, cy}; return true;
    case 47: d = {0, (H - cy) / 2, W, cy}; return true;
    case 48: d = {(W - cx) / 2, 0, cx, H}; return true;
    default: return false;
  }
}

// A growing part of the new picture stretched into a rectangle larger than the frame.
bool GrowingSource(int32_t E, const TPaintArgs& a, TBox& s, TBox& d) {
  const int32_t W = a.W, H = a.H, cx = a.cx, cy = a.cy;
  switch (E) {
    // The destination overshoots the frame by W - cx on the side away from the visible source
    // part, so the frame stays covered while the zoom settles. For W = 100 and cx = 40, columns
    // 60..100 are stretched over -60..100; at cx = 100 both boxes equal the frame and the scale is
    // 1.
    case 39: s = {W - cx, 0, cx, H}; d = {cx - W, 0, 2 * W - cx, H}; return true;
    case 40: s = {0, 0, cx, H}; d = {0, 0, 2 * W - cx, H}; return true;
    case 41: s = {0, H - cy, W, cy}; d = {0, cy - H, W, 2 * H - cy}; return true;
    case 42: s = {0, 0, W, cy}; d = {0, 0, W, 2 * H - cy}; return true;
    // Growing from the middle overshoots on both sides: W = 100 and cx = 40 give a destination
    // from -60 to 160, still centred on 50.
    case 43: s = {(W - cx) / 2, 0, cx, H}; d = {cx - W, 0, 3 * W - 2 * cx, H}; return true;
    case 44: s = {0, (H - cy) / 2, W, cy}; d = {0, cy - H, W, 3 * H - 2 * cy}; return true;
    case 69: s = {0, 0, cx, cy}; d = {0, 0, 2 * W - cx, 2 * H - cy}; return true;
    case 70: s = {W - cx, 0, cx, cy}; d = {cx - W, 0, 2 * W - cx, 2 * H - cy}; return true;
    case 71: s = {0, H - cy, cx, cy}; d = {0, cy - H, 2 * W - cx, 2 * H - cy}; return true;
    case 72: s = {W - cx, H - cy, cx, cy}; d = {cx - W, cy - H, 2 * W - cx, 2 * H - cy}; return true;
    case 73:
      s = {(W - cx) / 2, (H - cy) / 2, cx, cy};
      d = {cx - W, cy - H, 3 * W - 2 * cx, 3 * H - 2 * cy};
      return true;
    default: return false;
  }
}

// Takes the source box first, whereas IEStretchFrom takes the destination first; keep the order in
// mind when adding a call.
void Stretch(const TPaintArgs& a, const TBox& s, const TBox& d) {
  IEStretchFrom(a, a.NewDC, d.X, d.Y, d.W, d.H, s.X, s.Y, s.W, s.H);
}

// One box serves as both source and destination, so the picture stands still and only the
// uncovered area changes.
void CopyInPlace(const TPaintArgs& a, const TBox& b) { IECopyNewInPlace(a, b.X, b.Y, b.W, b.H); }

// Handles the four corner pieces. Both progress sizes are halved because two pieces share each
// side, so at cx = W each piece is half the frame wide.
void Quarters(int32_t E, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, hw = a.hw, hh = a.hh, qa = a.cx / 2, qb = a.cy / 2;
  const TBox TL{0, 0, hw, hh}, TR{hw, 0, hw, hh}, BR{hw, hh, hw, hh}, BL{0, hh, hw, hh};
  switch (E) {
    // Uncovers the corners in place, while 75 squeezes a whole quarter into each corner box.
    case 74:
      for (const TBox& b : {TBox{0, 0, qa, qb}, TBox{0, H - qb, qa, qb}, TBox{W - qa, H - qb, qa, qb},
                            TBox{W - qa, 0, qa, qb}})
        CopyInPlace(a, b);
      break;
    case 75:
      Stretch(a, TL, {0, 0, qa, qb});
      Stretch(a, BL, {0, H - qb, qa, qb});
      Stretch(a, BR, {W - qa, H - qb, qa, qb});
      Stretch(a, TR, {W - qa, 0, qa, qb});
      break;
    // The quarters keep their size and each enters from a different side: top left from the left,
    // top right from above, bottom right from the right, bottom left from below. With W = 200, hw
    // = 100 and cx = 80, qa is 40, so the top left one stands at x = -60 and the bottom right one
    // at x = 160.
    case 76:
      IECopyNew(a, qa - hw, 0, hw, hh, TL.X, TL.Y);
      IECopyNew(a, hw, qb - hh, hw, hh, TR.X, TR.Y);
      IECopyNew(a, W - qa, hh, hw, hh, BR.X, BR.Y);
      IECopyNew(a, 0, H - qb, hw, hh, BL.X, BL.Y);
      break;
  }
}

// Uncovers the picture from one side and fills the rest of the frame by stretching the next tenth
// of the picture over it, so the two calls of a case together cover the whole frame.
void BuildUp(int32_t E, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, cx = a.cx, cy = a.cy;
  switch (E) {
    case 57: {
      CopyInPlace(a, {W - cx, 0, cx, H});
      // The strip lies just left of the uncovered part and is cut off at the picture's edge. For W
      // = 100, cx = 40 it is 50..60, stretched over 0..60; for cx = 95 the clamp gives 0..5
      // instead of a negative start.
      const int32_t s = std::max(W - cx - W / 10, 0);
      Stretch(a, {s, 0, (W - cx) - s, H}, {0, 0, W - cx, H});
      break;
    }
    case 58:
      CopyInPlace(a, {0, 0, cx, H});
      // Here the minimum does the clamping: at W = 100 and cx = 95 the strip is 5 wide, not 10.
      Stretch(a, {cx, 0, std::min(W - cx, W / 10), H}, {cx, 0, W - cx, H});
      break;
    case 59: {
      CopyInPlace(a, {0, H - cy, W, cy});
      const int32_t s = std::max(H - cy - H / 10, 0);
      Stretch(a, {0, s, W, (H - cy) - s}, {0, 0, W, H - cy});
      break;
    }
    case 60:
      CopyInPlace(a, {0, 0, W, cy});
      Stretch(a, {0, cy, W, std::min(H - cy, H / 10)}, {0, cy, W, H - cy});
      break;
  }
}

// The roll ahead of the unrolled part along one axis: the near edge of the roll and the
// mirrored source edges, for a progress C on a side of length S.
int32_t RollFromStart(int32_t S, int32_t C) {
  // The roll is C / 2 wide at first, S / 10 in the middle and (S - C) / 2 at the end, and the
  // branches meet at their limits. For S = 100, C = 10 gives 15, C = 50 gives 60 and C = 90 gives
  // 95, so the roll never passes the far side.
  if (C < S / 5) return C + C / 2;
  if (S < C + S / 5) return C + (S - C) / 2;
  return C + S / 10;
}

// Mirrors RollFromStart, measured from the far side: for S = 100, C = 50 gives 40 and C = 90 gives
// 5.
int32_t RollFromEnd(int32_t S, int32_t C) {
  const int32_t D = S - C;
  if (S < D + S / 5) return D - C / 2;
  if (D < S / 5) return D - D / 2;
  return D - S / 10;
}

// Draws the roll first, then the flat part beside it. The roll shows the stretch of picture just
// beyond itself, mirrored along the direction of travel, hence the differing flags of 61 and 62
// against 63 and 64.
void Unroll(int32_t E, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, cx = a.cx, cy = a.cy;
  switch (E) {
    case 61: {
      const int32_t R = RollFromStart(W, cx);
      // With W = 100 and cx = 50, R is 60: frame columns 50..60 show picture columns 60..70
      // mirrored. The source edge 2 * R - cx stays within W because the roll narrows near the end.
      IEStretchMirrored(a.Frame, TRect{cx, 0, R, H}, a.New, TRect{R, 0, 2 * R - cx, H}, true, false);
      CopyInPlace(a, {0, 0, cx, H});
      break;
    }
    case 62: {
      const int32_t D = W - cx, L = RollFromEnd(W, cx);
      IEStretchMirrored(a.Frame, TRect{L, 0, D, H}, a.New, TRect{2 * L - D, 0, L, H}, true, false);
      CopyInPlace(a, {D, 0, W - D, H});
      break;
    }
    case 63: {
      const int32_t R = RollFromStart(H, cy);
      IEStretchMirrored(a.Frame, TRect{0, cy, W, R}, a.New, TRect{0, R, W, 2 * R - cy}, false, true);
      CopyInPlace(a, {0, 0, W, cy});
      break;
    }
    case 64: {
      const int32_t D = H - cy, L = RollFromEnd(H, cy);
      IEStretchMirrored(a.Frame, TRect{0, L, W, D}, a.New, TRect{0, 2 * L - D, W, L}, false, true);
      CopyInPlace(a, {0, D, W, H - D});
      break;
    }
  }
}

// Tries the two box tables first and falls through to the switch only when both decline. The order
// of s matters: it starts as the whole picture, which GrowingDestination needs, and GrowingSource
// replaces it.
void DrawStretchFamily(int32_t E, const TPaintArgs& a) {
  const int32_t W = a.W, H = a.H, cx = a.cx, cy = a.cy;
  TBox s{0, 0, W, H}, d{};
  if (GrowingDestination(E, a, d)) return Stretch(a, s, d);
  if (GrowingSource(E, a, s, d)) return Stretch(a, s, d);
  switch (E) {
    case 45:
      Stretch(a, {0, 0, a.hw, H}, {0, 0, cx / 2, H});
      Stretch(a, {a.hw, 0, a.hw, H}, {W - cx / 2, 0, cx / 2, H});
      return;
    case 46:
      Stretch(a, {0, 0, W, a.hh}, {0, 0, W, cy / 2});
      Stretch(a, {0, a.hh, W, a.hh}, {0, H - cy / 2, W, cy / 2});
      return;
    case 49: return CopyInPlace(a, {0, 0, cx, cy});
    case 50: return CopyInPlace(a, {W - cx, 0, cx, cy});
    case 51: return CopyInPlace(a, {0, H - cy, cx, cy});
    case 52: return CopyInPlace(a, {W - cx, H - cy, cx, cy});
    case 53:
      CopyInPlace(a, {0, 0, W, cy / 2});
      return CopyInPlace(a, {0, H - cy / 2, W, cy / 2});
    case 54: return CopyInPlace(a, {0, (H - cy) / 2, W, cy});
    case 55:
      CopyInPlace(a, {0, 0, cx / 2, H});
      return CopyInPlace(a, {W - cx / 2, 0, cx / 2, H});
    case 56: return CopyInPlace(a, {(W - cx) / 2, 0, cx, H});
    // Slides move the whole picture at full size and rely on the frame to clip it. At W = 100 and
    // cx = 30, effect 65 draws at x = -70, so the picture's last 30 columns show at the left edge.
    case 65: return IECopyNew(a, cx - W, 0, W, H, 0, 0);
    case 66: return IECopyNew(a, W - cx, 0, W, H, 0, 0);
    case 67: return IECopyNew(a, 0, cy - H, W, H, 0, 0);
    case 68: return IECopyNew(a, 0, H - cy, W, H, 0, 0);
    case 57: case 58: case 59: case 60: return BuildUp(E, a);
    case 61: case 62: case 63: case 64: return Unroll(E, a);
    case 74: case 75: case 76: return Quarters(E, a);
  }
}

}  // namespace

// Gives nullptr outside 31..76; DrawFrame leaves the frame as it is for an effect without a
// painter.
TIEPainter IEStretchPainter(int32_t Effect) {
  return Effect >= 31 && Effect <= 76 ? IEFamilyPainterFor<DrawStretchFamily>(Effect) : nullptr;
}

}  // namespace imaging
