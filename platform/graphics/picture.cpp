#include "platform/graphics/picture.h"

namespace platform {

PLATFORM_CLASS_INFO(TPicture, TPersistent)

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::GraphicChanged(TObject*) {
  if (OnChange.Assigned()) OnChange(this);
}

void TPicture::Take(std::unique_ptr<TGraphic> G) {
  FGraphic = std::move(G);
  if (FGraphic) FGraphic->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  GraphicChanged(this);
}

void TPicture::SetGraphic(TGraphic* V) {
  if (V == FGraphic.get() && V) return;
  if (!V) {
    Take(nullptr);
    return;
  }
  TObject* made = CreateInstance(V->ClassType());
  std::unique_ptr<TGraphic> g(static_cast<TGraphic*>(made));
  g->Assign(V);
  Take(std::move(g));
}

TBitmap* TPicture::Bitmap() {
  if (!FGraphic || !FGraphic->Is<TBitmap>()) Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::Assign(const TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
  } else if (Source->Is<TPicture>()) {
    SetGraphic(static_cast<const TPicture*>(Source)->Graphic());
  } else if (Source->Is<TGraphic>()) {
    SetGraphic(const_cast<TGraphic*>(static_cast<const TGraphic*>(Source)));
  } else {
    TPersistent::Assign(Source);
  }
}

}  // namespace platform
