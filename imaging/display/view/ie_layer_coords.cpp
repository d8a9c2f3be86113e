// The client/layer conversions of TIELayer, which go through the owning view's geometry.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {
TVoradIrView* ViewOf(TIEView* Owner) { return dynamic_cast<TVoradIrView*>(Owner); }
// A position times the zoom, as client pixels; far placements saturate.
int32_t Zoomed(int32_t Pos, double Zoom) { return platform::TruncSat32(Pos * Zoom / 100); }
// Widened to 64 bits before the subtraction, so INT32_MIN less 1 stays INT32_MIN instead of
// overflowing.
int32_t Shift(int32_t X, int32_t By) { return int32_t(std::clamp<int64_t>(int64_t(X) - By, INT32_MIN, INT32_MAX)); }
int32_t Add(int32_t X, int32_t By) { return int32_t(std::clamp<int64_t>(int64_t(X) + By, INT32_MIN, INT32_MAX)); }
}  // namespace

// The layer's zoomed position is taken off before the view converts X, then the result is scaled
// from shown size to bitmap pixels: with 50 from the view, a shown width of 200 and a bitmap 100
// wide, 50 / 200 * 100 gives 25. The result is not held to the bitmap's range here.
int32_t TIELayer::ScreenToLayerX(int32_t X) const {
  TVoradIrView* v = ViewOf(FOwner);
  const int32_t w = GetWidth();
  if (!v || w == 0) return 0;
  const int32_t s = v->ScreenToBitmapX(Shift(X, Zoomed(PosX, v->ZoomX)));
  return platform::TruncSat32(double(s) / w * Bitmap->Width());
}

int32_t TIELayer::ScreenToLayerY(int32_t Y) const {
  TVoradIrView* v = ViewOf(FOwner);
  const int32_t h = GetHeight();
  if (!v || h == 0) return 0;
  const int32_t s = v->ScreenToBitmapY(Shift(Y, Zoomed(PosY, v->ZoomY)));
  return platform::TruncSat32(double(s) / h * Bitmap->Height());
}

int32_t TIELayer::LayerToScreenX(int32_t X) const {
  TVoradIrView* v = ViewOf(FOwner);
  if (!v || Bitmap->Width() == 0) return 0;
  // The reverse order: scaled to the shown size, converted by the view, then moved by the zoomed
  // position.
  return Add(v->BitmapToScreenX(platform::TruncSat32(double(X) / Bitmap->Width() * GetWidth())), Zoomed(PosX, v->ZoomX));
}

int32_t TIELayer::LayerToScreenY(int32_t Y) const {
  TVoradIrView* v = ViewOf(FOwner);
  if (!v || Bitmap->Height() == 0) return 0;
  return Add(v->BitmapToScreenY(platform::TruncSat32(double(Y) / Bitmap->Height() * GetHeight())),
             Zoomed(PosY, v->ZoomY));
}

}  // namespace imaging
