/*
 * Builds and tears down a layer: its image, identifier and default state. The constructor takes
 * over the given bitmap or makes a new one, which copies the size and pixel format but no pixels.
 * SetDefaults then zeroes Width and Height, which lets GetWidth and GetHeight follow the bitmap's
 * size until a shown size is set.
 */
#include "imaging/display/view/ie_layer.h"

#include <random>

#include "imaging/core/ie_bitmap.h"

namespace imaging {

namespace {
// A layer's identifier only has to differ from every other layer's in this process and in
// the undo records it writes.
void NewLayerId(uint8_t* Id) {
  static std::mt19937_64 gen{std::random_device{}()};
  for (int i = 0; i < 16; i += 8) {
    const uint64_t v = gen();
    for (int k = 0; k < 8; ++k) Id[i + k] = uint8_t(v >> (8 * k));
  }
}
}  // namespace

TIELayer::TIELayer(TVoradIrView* Owner, TIEBitmap* Bitmap_, bool UseBitmap) : FOwner(Owner) {
  NewLayerId(Id);
  if (UseBitmap && Bitmap_) {
    Bitmap = Bitmap_;
  } else {
    Bitmap = new TIEBitmap();
    if (Bitmap_ && Bitmap_->Width() > 0 && Bitmap_->Height() > 0) {
      if (Bitmap_->Location() == ieTBitmap) Bitmap->SetLocation(ieTBitmap);
      Bitmap->Allocate(Bitmap_->Width(), Bitmap_->Height(), Bitmap_->PixelFormat());
    }
  }
  // Holds for both branches: a bitmap that was passed in is deleted with the layer too, unless
  // OwnsBitmap is cleared first.
  OwnsBitmap = true;
  SetDefaults();
}

TIELayer::~TIELayer() {
  if (OwnsBitmap) delete Bitmap;
  FreeAlphaCache();
}

void TIELayer::FreeAlphaCache() {
  delete AlphaCache;
  AlphaCache = nullptr;
}

void TIELayer::SetDefaults() {
  Visible = true;
  ShowBox = true;
  Selectable = true;
  Locked = false;
  IsMask = false;
  Opacity = 255;
  PosX = PosY = 0;
  Width = Height = 0;
  BlendOperation = 0;
  ScreenRect = platform::TRect{0, 0, 0, 0};
  for (int32_t& v : DrawnRect) v = 0;
}

int32_t TIELayer::GetWidth() const { return Width != 0 ? Width : Bitmap->Width(); }
int32_t TIELayer::GetHeight() const { return Height != 0 ? Height : Bitmap->Height(); }

}  // namespace imaging
