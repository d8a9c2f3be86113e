#include "imaging/core/services/ie_display_services.h"

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/canvas/ie_gdiplus.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/graphics_objects.h"

namespace imaging {

// ---------------------------------------------------------------------------
// TIEView

TIEView::TIEView(platform::TComponent* AOwner) : platform::TComponent(AOwner), FBackground(platform::clBtnFace) {}

TIEView::~TIEView() { CallBitmapChangeEvents(true); }

void TIEView::SetBackground(TColor Value) {
  FBackground = Value;
  Update();
}

void TIEView::SetDpiX(int32_t Value) {
  if (Value != 0) FDpiX = Value;
}

void TIEView::SetDpiY(int32_t Value) {
  if (Value != 0) FDpiY = Value;
}

void TIEView::SetDPI(int32_t X, int32_t Y) {
  SetDpiX(X);
  SetDpiY(Y);
}

void* TIEView::AddBitmapChangeEvent(const TIEBitmapChangeEvent& Callback) {
  FBitmapChangeEvents.push_back(std::make_unique<TIEBitmapChangeEvent>(Callback));
  return FBitmapChangeEvents.back().get();
}

void TIEView::RemoveBitmapChangeEvent(void* Handle) {
  for (auto it = FBitmapChangeEvents.begin(); it != FBitmapChangeEvents.end(); ++it)
    if (it->get() == Handle) {
      FBitmapChangeEvents.erase(it);
      return;
    }
}

void TIEView::CallBitmapChangeEvents(bool Destroying) {
  // A callback may remove itself: walk a copy of the handles.
  std::vector<TIEBitmapChangeEvent*> list;
  for (auto& e : FBitmapChangeEvents) list.push_back(e.get());
  for (TIEBitmapChangeEvent* e : list) (*e)(this, Destroying);
}

// ---------------------------------------------------------------------------
// TIELayer

TIELayer::TIELayer(TVoradIrView* Owner, TIEBitmap* Bitmap, bool UseBitmap)
    : FOwner(Owner), FBitmap(UseBitmap && Bitmap ? Bitmap : new TIEBitmap()) {}

TIELayer::~TIELayer() = default;

void TIELayer::Assign(const TIELayer& Source) {
  if (&Source == this) return;
  FBitmap->Assign(Source.FBitmap.get());
  std::copy(std::begin(Source.Identifier), std::end(Source.Identifier), Identifier);
  PosX = Source.PosX;
  PosY = Source.PosY;
  Transparency = Source.Transparency;
  Name = Source.Name;
  Visible = Source.Visible;
  IsMask = Source.IsMask;
  Clipping = Source.Clipping;
  Width = Source.Width;
  Height = Source.Height;
  ResampleFilter = Source.ResampleFilter;
  UseResampleFilter = Source.UseResampleFilter;
}

void TIELayer::SetDefaults() {
  Visible = true;
  Transparency = 255;
  PosX = PosY = 0;
  Width = Height = 0;
  IsMask = false;
}

int32_t TIELayer::GetWidth() { return Width != 0 ? Width : FBitmap->Width(); }
int32_t TIELayer::GetHeight() { return Height != 0 ? Height : FBitmap->Height(); }

bool TIELayer::SaveToStream(TIELayer&, platform::TStream&, bool) { return false; }
bool TIELayer::LoadFromStream(TIELayer&, platform::TStream&) { return false; }

// ---------------------------------------------------------------------------
// TVoradIrView

// Every view holds a reference on the anti-aliasing graphics library while it exists.
TVoradIrView::TVoradIrView(platform::TComponent* AOwner)
    : TIEView(AOwner), FLayer0(std::make_unique<TIELayer>(this, nullptr, false)) {
  IEGDIPlusLoad();
}

TVoradIrView::~TVoradIrView() { IEGDIPlusUnload(); }

TIEBitmap* TVoradIrView::GetIEBitmap() { return FExternalBitmap ? FExternalBitmap : FLayer0->Bitmap(); }

void TVoradIrView::UseExternalBitmap(TIEBitmap* Bitmap) {
  FExternalBitmap = Bitmap;
  CallBitmapChangeEvents(false);
}

void TVoradIrView::ClearImage() { GetIEBitmap()->FreeImage(true); }

bool TVoradIrView::SaveSelectionToStream(platform::TStream&) { return false; }
bool TVoradIrView::LoadSelectionFromStream(platform::TStream&, int32_t) { return false; }
bool TVoradIrView::RenderLayersTo(TIEBitmap&) { return false; }
bool TVoradIrView::SaveToStreamLYR(platform::TStream&, int32_t) { return false; }
bool TVoradIrView::LoadFromStreamLYR(platform::TStream&) { return false; }
bool TVoradIrView::LoadFromFileLYR(const std::string&) { return false; }

TVoradIrVect::TVoradIrVect(platform::TComponent* AOwner) : TVoradIrView(AOwner) {}
bool TVoradIrVect::SaveToStreamIEV(platform::TStream&) { return false; }
bool TVoradIrVect::LoadFromStreamIEV(platform::TStream&) { return false; }
bool TVoradIrVect::LoadFromFileIEV(const std::string&) { return false; }
bool TVoradIrVect::SaveToStreamALL(platform::TStream&, int32_t) { return false; }
bool TVoradIrVect::LoadFromStreamALL(platform::TStream&) { return false; }
bool TVoradIrVect::LoadFromFileALL(const std::string&) { return false; }
bool TVoradIrVect::DrawObjectsOnImage(bool) { return false; }

bool IsIEV(platform::TStream&) { return false; }
bool IsLYR(platform::TStream&) { return false; }
bool IsALL(platform::TStream&) { return false; }

// ---------------------------------------------------------------------------
// Dialogs and acquisition

bool TfIOPreviews::SelectPages(uint32_t) { return false; }

void TIEDirectShow::SetNotifyWindow(void* Window, uint32_t NewFrameMessage, uint32_t EventMessage) {
  FWindow = Window;
  FNewFrameMessage = NewFrameMessage;
  FEventMessage = EventMessage;
}

void IETW_FreeResources(void*, void*) {}

}  // namespace imaging
