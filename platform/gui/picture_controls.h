// Controls that show bitmaps: the image and the speed button.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/panels.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"

namespace platform {

// Shows a picture; a change of the picture repaints the control.
class TImage : public TGraphicControl {
  PLATFORM_CLASS(TImage, TGraphicControl)
public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(TPicture* V) { FPicture->Assign(V); }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool V);
  bool Center() const { return FCenter; }
  void SetCenter(bool V);
  bool Transparent = false;
  void Paint() override;

private:
  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FCenter = false;
};

class TSpeedButton : public TGraphicControl {
  PLATFORM_CLASS(TSpeedButton, TGraphicControl)
public:
  explicit TSpeedButton(TComponent* AOwner);
  // Buttons of one parent with the same non-zero group index act as radio buttons.
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t V);
  bool Down() const { return FDown; }
  void SetDown(bool V);
  bool AllowAllUp = false;
  bool Flat = false;
  // The button's picture (NumGlyphs states side by side; the first is drawn).
  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* V) { FGlyph->Assign(V); }
  int32_t NumGlyphs = 1;
  void Paint() override;

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void ActionChanged() override;

private:
  int32_t FGroupIndex = 0;
  bool FDown = false;
  bool FPressed = false;
  std::unique_ptr<TBitmap> FGlyph;
};

}  // namespace platform
