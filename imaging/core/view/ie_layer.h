// TIELayer: one layer of a display control. Layer 0 holds the main image; the current
// layer's image is the control's working image. The record sits in the core because the PSD
// codec reads layers into it and writes them from it, and the processing component keeps
// its undo records; the control that owns and composes layers is in display/view. The
// client/layer conversions need that control and are defined there (ie_layer_coords.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/free_watch.h"
#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"
#include "platform/rtl/classes.h"

namespace platform {
class TStream;
}

namespace imaging {

class TIEBitmap;
class TIEView;

// A live magnifier: Source 1 copies what is composed under the layer, 0 stretches layer 0's
// image; Shape 0 rectangle, 1 ellipse. It acts only when Rate >= 1.
struct TIEMagnifier {
  bool Enabled = false;
  double Rate = 2.0;
  uint8_t Shape = 0;
  uint8_t Source = 1;
};

// A layer notes its end to its watches (platform::TFreeWatchable): code that keeps one across user
// code (an event, a paint, an Update) asks afterwards whether it is still there.
class TIELayer : public platform::TObject, public platform::TFreeWatchable {
public:
  // With UseBitmap the layer takes Bitmap; otherwise it makes its own image of Bitmap's
  // size, pixel format and storage (not its pixels), or an empty one without Bitmap.
  TIELayer(TIEView* Owner, TIEBitmap* Bitmap, bool UseBitmap);
  ~TIELayer() override;
  TIELayer(const TIELayer&) = delete;
  TIELayer& operator=(const TIELayer&) = delete;

  // Every setting back to its default; the image, identity, name and resample filter stay.
  // An owned user-data block is freed, a caller's one forgotten.
  void SetDefaults();
  // Copies the image and the settings of Source; identity, rotation, rotation centre and
  // the alpha cache stay this layer's. An owned user-data block is copied with its size.
  // False, the layer as it was, when the image's copy cannot be made.
  [[nodiscard]] bool Assign(TIELayer* Source);
  // Shown size: Width/Height when set, else the bitmap's.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  TIEView* Owner() const { return FOwner; }
  // A whole multiple of 360 degrees is stored as 0.
  void SetRotation(double Angle);
  double Rotation() const { return FRotation; }

  // The user-data block: with a size above 0 the layer owns Size bytes (malloc'd), frees
  // them and saves them in layer files; with size 0 the pointer is the caller's.
  void SetUserData(void* Data, int32_t Size);
  // A new owned block of Size zero bytes (the previous owned one is freed).
  void* AllocUserData(int32_t Size);
  void* UserData() const { return FUserData; }
  int32_t UserDataSize() const { return FUserDataSize; }

  // Client coordinates of the owner view to columns/rows of Bitmap and back.
  int32_t ScreenToLayerX(int32_t X) const;
  int32_t ScreenToLayerY(int32_t Y) const;
  int32_t LayerToScreenX(int32_t X) const;
  int32_t LayerToScreenY(int32_t Y) const;

  // The in-process undo record: length, identity, settings and, WithImage, the image as a
  // raw bitmap stream. The user-data pointer is never stored (its place holds 0).
  void SaveToStream(platform::TStream& Stream, bool WithImage);
  // False when the record is cut short or its image cannot be read.
  bool LoadFromStream(platform::TStream& Stream);

  void FreeAlphaCache();

  int32_t Width = 0;  // 0: the bitmap's
  int32_t Height = 0;
  // Combined alpha of a masked layer, built by the composition and dropped by Update.
  TIEBitmap* AlphaCache = nullptr;
  // The image; a view writes its working image back here.
  TIEBitmap* Bitmap = nullptr;
  bool Visible = true;
  bool ShowBox = true;
  int32_t Opacity = 255;
  int32_t PosX = 0;
  int32_t PosY = 0;
  // Where the last composition drew the layer (client coordinates).
  platform::TRect ScreenRect{0, 0, 0, 0};
  bool ClipToBackground = false;
  bool Locked = false;
  bool Selectable = true;
  TIEMagnifier Magnifier;
  uint8_t BlendOperation = 0;
  bool OwnsBitmap = true;
  TResampleFilter ResampleFilter = rfNone;
  bool UseResampleFilter = false;
  std::string Name;
  bool IsMask = false;
  // Last composition: client x, y, width, height, then source x, y, width, height.
  int32_t DrawnRect[8] = {};
  // Client corners of a rotated layer, top-left first, clockwise in bitmap order.
  platform::TPoint DrawnCorners[4] = {};
  bool ShadeOutside = false;
  uint8_t Id[16] = {};
  double RotationCenterX = 0.5;
  double RotationCenterY = 0.5;

private:
  void FreeUserData();
  TIEView* FOwner;
  double FRotation = 0;
  void* FUserData = nullptr;
  int32_t FUserDataSize = 0;
};

}  // namespace imaging
