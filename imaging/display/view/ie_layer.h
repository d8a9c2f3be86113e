// TIELayer: one layer of a display control. Layer 0 holds the main image; the current
// layer's image is the control's working image. The view's geometry and composition read
// the fields below; moving, rotating, masking and the layer records come with the layers.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"
#include "platform/rtl/classes.h"

namespace imaging {

class TIEBitmap;
class TVoradIrView;

class TIELayer : public platform::TObject {
public:
  // With UseBitmap the layer takes Bitmap; otherwise it makes its own empty image.
  TIELayer(TVoradIrView* Owner, TIEBitmap* Bitmap, bool UseBitmap);
  ~TIELayer() override;
  TIELayer(const TIELayer&) = delete;
  TIELayer& operator=(const TIELayer&) = delete;

  void SetDefaults();
  // Shown size: Width/Height when set, else the bitmap's.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  TVoradIrView* Owner() const { return FOwner; }
  // The image; a view writes its working image back here (the layer owns it).
  TIEBitmap* Bitmap = nullptr;
  bool OwnsBitmap = true;
  // Combined alpha of a masked layer, rebuilt by the composition and dropped by Update.
  TIEBitmap* AlphaCache = nullptr;
  void FreeAlphaCache();

  uint8_t Id[16] = {};
  std::string Name;
  bool Visible = true;
  bool ShowBox = true;
  bool Selectable = true;
  bool Locked = false;
  bool IsMask = false;
  uint8_t Opacity = 255;
  int32_t PosX = 0;
  int32_t PosY = 0;
  int32_t Width = 0;  // 0: the bitmap's
  int32_t Height = 0;
  TResampleFilter ResampleFilter = rfNone;
  bool UseResampleFilter = false;
  int32_t BlendOperation = 0;
  // Where the last composition drew the layer: client rectangle, and destination then
  // source rectangles (x, y, width, height each).
  platform::TRect ScreenRect{0, 0, 0, 0};
  int32_t DrawnRect[8] = {};

private:
  TVoradIrView* FOwner;
};

}  // namespace imaging
