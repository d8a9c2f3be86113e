// Pan and zoom (effect 188): a rectangle of PanImage moving and zooming from PanFrom to
// PanTo, stretched over the frame.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/transitions/ie_transition_effects.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

// The caller's rectangles may lie anywhere in the 32-bit range: edges, sizes and their sums
// are worked out wide and held to that range.
int32_t Interpolate(int32_t From, int32_t To, int32_t P) {
  const double perUnit = (double(From) - To) / 1024.0;
  return platform::TruncSat32(From - P * perUnit);
}

int32_t Sat(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }

}  // namespace

void TIETransitionEffects::DrawPanZoom() {
  // Nil once a handler freed it: the frame keeps what it shows.
  TIEBitmap* pan = PanImage;
  if (pan == nullptr) return;
  const int32_t p = Step, W = FrameWidth, H = FrameHeight;
  int64_t left = Interpolate(PanFrom.Left, PanTo.Left, p);
  int64_t top = Interpolate(PanFrom.Top, PanTo.Top, p);
  const int64_t right = Interpolate(PanFrom.Right, PanTo.Right, p);
  const int64_t bottom = Interpolate(PanFrom.Bottom, PanTo.Bottom, p);
  int64_t w = right - left, h = bottom - top;
  bool clipped = false;
  if (left < 0) {
    w += left;
    left = 0;
    clipped = true;
  }
  if (top < 0) {
    h += top;
    top = 0;
    clipped = true;
  }
  // Keep the whole source rectangle inside the image, right and bottom edges included.
  if (left + w > pan->Width()) {
    w = pan->Width() - left;
    clipped = true;
  }
  if (top + h > pan->Height()) {
    h = pan->Height() - top;
    clipped = true;
  }
  if (w <= 0 || h <= 0) return;
  const int32_t sx = Sat(left), sy = Sat(top), sw = Sat(w), sh = Sat(h);

  int32_t dx = 0, dy = 0, dw = W, dh = H;
  if (clipped) {
    IEFitCentered(sw, sh, W, H, dw, dh, dx, dy);
    IEPaintBackground(false, FrameBitmap->Canvas(), FrameBitmap.get(), Owner->BackgroundStyle(),
                      Owner->Background(), 0, 0, W, H, dx, dy, dx + dw, dy + dh, Owner->ChessboardSize,
                      Owner->ChessboardBrushStyle, Owner->GradientEndColor, Owner->WallPaper(),
                      Owner->WallPaperStyle());
  }
  pan->StretchToTBitmap(FrameBitmap.get(), dx, dy, dw, dh, sx, sy, sw, sh, 255, rfNone, 0);
}

}  // namespace imaging
