// TPicture: holds one graphic (a TBitmap here) and reports its changes.
#pragma once

#include <memory>

#include "platform/graphics/bitmap.h"

namespace platform {

class TPicture : public TPersistent {
  PLATFORM_CLASS(TPicture, TPersistent)
public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Keeps a copy of V (a new instance of V's class, assigned from V); null clears.
  void SetGraphic(TGraphic* V);
  // The graphic as a bitmap; an empty bitmap replaces any other graphic.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* V) { SetGraphic(V); }
  int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // From another picture, a graphic or null.
  void Assign(const TPersistent* Source) override;

  TNotifyEvent OnChange;

private:
  void GraphicChanged(TObject* Sender);
  void Take(std::unique_ptr<TGraphic> G);
  std::unique_ptr<TGraphic> FGraphic;
};

}  // namespace platform
