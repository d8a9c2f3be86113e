// The client/layer conversions of TIELayer, which go through the owning view's geometry.
#include <cmath>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/display/view/ie_voradir_view.h"

namespace imaging {

namespace {
int32_t Trunc(double V) { return std::isfinite(V) ? int32_t(std::trunc(V)) : 0; }
TVoradIrView* ViewOf(TIEView* Owner) { return dynamic_cast<TVoradIrView*>(Owner); }
}  // namespace

int32_t TIELayer::ScreenToLayerX(int32_t X) const {
  TVoradIrView* v = ViewOf(FOwner);
  const int32_t w = GetWidth();
  if (!v || w == 0) return 0;
  const int32_t s = v->ScreenToBitmapX(X - Trunc(PosX * v->ZoomX / 100));
  return Trunc(double(s) / w * Bitmap->Width());
}

int32_t TIELayer::ScreenToLayerY(int32_t Y) const {
  TVoradIrView* v = ViewOf(FOwner);
  const int32_t h = GetHeight();
  if (!v || h == 0) return 0;
  const int32_t s = v->ScreenToBitmapY(Y - Trunc(PosY * v->ZoomY / 100));
  return Trunc(double(s) / h * Bitmap->Height());
}

int32_t TIELayer::LayerToScreenX(int32_t X) const {
  TVoradIrView* v = ViewOf(FOwner);
  if (!v || Bitmap->Width() == 0) return 0;
  return v->BitmapToScreenX(Trunc(double(X) / Bitmap->Width() * GetWidth())) + Trunc(PosX * v->ZoomX / 100);
}

int32_t TIELayer::LayerToScreenY(int32_t Y) const {
  TVoradIrView* v = ViewOf(FOwner);
  if (!v || Bitmap->Height() == 0) return 0;
  return v->BitmapToScreenY(Trunc(double(Y) / Bitmap->Height() * GetHeight())) + Trunc(PosY * v->ZoomY / 100);
}

}  // namespace imaging
