// Pan and zoom (effect 188): a rectangle of PanImage moving and zooming from PanFrom to
// PanTo, stretched over the frame.
#include <cmath>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/transitions/ie_transition_effects.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"

namespace imaging {

namespace {

int32_t Interpolate(int32_t From, int32_t To, int32_t P) {
  const double perUnit = (From - To) / 1024.0;
  return int32_t(std::trunc(From - P * perUnit));
}

}  // namespace

void TIETransitionEffects::DrawPanZoom() {
  if (PanImage == nullptr) return;
  const int32_t p = Step, W = FrameWidth, H = FrameHeight;
  int32_t left = Interpolate(PanFrom.Left, PanTo.Left, p);
  int32_t top = Interpolate(PanFrom.Top, PanTo.Top, p);
  const int32_t right = Interpolate(PanFrom.Right, PanTo.Right, p);
  const int32_t bottom = Interpolate(PanFrom.Bottom, PanTo.Bottom, p);
  int32_t w = right - left, h = bottom - top;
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
  if (left + w > PanImage->Width()) {
    w = PanImage->Width() - left;
    clipped = true;
  }
  if (top + h > PanImage->Height()) {
    h = PanImage->Height() - top;
    clipped = true;
  }
  if (w <= 0 || h <= 0) return;

  int32_t dx = 0, dy = 0, dw = W, dh = H;
  if (clipped) {
    IEFitCentered(w, h, W, H, dw, dh, dx, dy);
    IEPaintBackground(false, FrameBitmap->Canvas(), FrameBitmap.get(), Owner->BackgroundStyle(),
                      Owner->Background(), 0, 0, W, H, dx, dy, dx + dw, dy + dh, Owner->ChessboardSize,
                      Owner->ChessboardBrushStyle, Owner->GradientEndColor, Owner->WallPaper(),
                      Owner->WallPaperStyle());
  }
  PanImage->StretchToTBitmap(FrameBitmap.get(), dx, dy, dw, dh, left, top, w, h, 255, rfNone, 0);
}

}  // namespace imaging
