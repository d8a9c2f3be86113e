// The layer list of TVoradIrView: the current layer, adding and removing layers, picking
// and the processing of layers (resampling to their shown size, cropping, applying
// rotations).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_proc_geometry.h"
#include "platform/graphics/colors.h"

namespace imaging {

namespace {
int32_t Trunc(double V) { return int32_t(std::trunc(V)); }
}  // namespace

void TVoradIrView::WriteBackWorkingImage() {
  if (FLayersCurrent >= 0 && FLayersCurrent < GetLayerCount()) FLayers[size_t(FLayersCurrent)]->Bitmap = FIEBitmap;
}

int64_t TVoradIrView::LayersGrownBytes(const std::vector<TIEBitmap*>& Images) {
  int32_t w = 0, h = 0;
  for (TIEBitmap* b : Images) {
    w = std::max(w, b->Width());
    h = std::max(h, b->Height());
  }
  bool grows = false;
  int64_t total = 0;
  for (TIEBitmap* b : Images) {
    const bool grown = b->Width() != w || b->Height() != h;
    grows = grows || grown;
    const int64_t rows = IEPictureBytes(w, h, b->BitCount());
    const int64_t alpha = grown || b->HasAlphaChannel() ? IEPictureBytes(w, h, 8) : 0;
    for (const int64_t bytes : {rows, alpha}) total = bytes > INT64_MAX - total ? INT64_MAX : total + bytes;
  }
  return grows ? total : 0;
}

void TVoradIrView::SyncLayers() {
  // A GUI-library bitmap changed behind the view's back is picked up.
  if (GetTBitmap()) FIEBitmap->SyncFromTBitmap();
  WriteBackWorkingImage();
  BitmapWidth = FLayers[0]->Bitmap->Width();
  BitmapHeight = FLayers[0]->Bitmap->Height();
  if (!LayersFitToLargest || FLayers.size() < 2) return;
  int32_t width = BitmapWidth, height = BitmapHeight;
  for (const auto& l : FLayers) {
    width = std::max(width, l->Bitmap->Width());
    height = std::max(height, l->Bitmap->Height());
  }
  // The layers are the user's: a load that runs meanwhile (its progress handler updating the
  // view, or an objects file read into it) is held to its budget for what it makes, not for the
  // user's layers grown. A file's own layers were weighed grown when they were read.
  const TIELoadBudgetScope own(true);
  BitmapWidth = width;
  BitmapHeight = height;
  const double background = double(platform::ColorToRGB(Background()));
  for (const auto& l : FLayers) {
    TIEBitmap* b = l->Bitmap;
    // An image an operation is reading or writing (a load into the layer whose progress handler
    // updates the view) grows once it is done: given another size under it, the load would stop.
    if (IEBitmapInUse(b)) continue;
    if (b->Width() != BitmapWidth || b->Height() != BitmapHeight) {
      // Grown with a transparent margin, so the layers below show through it.
      // A layer that cannot grow keeps its size.
      b->GetAlphaChannel();
      if (!b->ResizeCanvas(BitmapWidth, BitmapHeight, background, 0, 0, 0)) continue;
    }
    if (b->HasAlphaChannel()) {
      // A channel that cannot grow is fitted as it is read, its levels kept where they reach.
      TIEBitmap* a = b->GetAlphaChannel();
      if ((a->Width() != BitmapWidth || a->Height() != BitmapHeight) &&
          !a->ResizeCanvas(BitmapWidth, BitmapHeight, 0, 0, 0, 0))
        b->GetAlphaChannel();
    }
  }
}

int32_t TVoradIrView::SelectableAtOrBelow(int32_t Index) const {
  while (!FLayers[size_t(Index)]->Selectable && Index > 0 && SelectableLayersOnly) --Index;
  return Index;
}

void TVoradIrView::SetLayersCurrent(int32_t Index) {
  if (Index < 0 || Index >= GetLayerCount() || Index == FLayersCurrent) return;
  MakeLayerCurrent(SelectableAtOrBelow(Index), true, false);
}

// The working image goes back into the old current layer first. With CarrySelection a
// selection follows the image onto the new layer: it is saved with the old layer's position
// (SelectionPushed: the caller saved it already, before the old layer went away) and put back
// moved by the difference of the positions, so that it keeps covering the same area.
void TVoradIrView::MakeLayerCurrent(int32_t Index, bool CarrySelection, bool SelectionPushed) {
  WriteBackWorkingImage();
  const bool oldValid = FLayersCurrent >= 0 && FLayersCurrent < GetLayerCount();
  bool carry = SelectionPushed;
  if (CarrySelection && !carry && FSelected && oldValid && Index != FLayersCurrent) {
    PushSelection();
    carry = true;
  }
  FLayersCurrent = Index;
  FIEBitmap = FLayers[size_t(Index)]->Bitmap;
  if (carry) PopSelection(true, 2);
  CallBitmapChangeEvents();
  Update();
}

// The new layer is cleared before it becomes current: making it current runs the bitmap-change
// callbacks and an Update, whose user code may remove layers (this one too) or make another
// current. Nothing is written after them; the index returned is the layer's own then, -1 once
// it went.
int32_t TVoradIrView::AddLayer() {
  WriteBackWorkingImage();
  auto layer = std::make_unique<TIELayer>(this, FIEBitmap, false);
  TIEBitmap* image = layer->Bitmap;
  // An image that cannot be made adds no layer: a layer without pixels would become the
  // working image.
  const bool sized = FIEBitmap->Width() > 0 && FIEBitmap->Height() > 0 && !FIEBitmap->IsEmpty();
  if (sized && (image->IsEmpty() || image->Width() != FIEBitmap->Width() || image->Height() != FIEBitmap->Height()))
    return -1;
  FLayers.push_back(std::move(layer));
  image->Fill(double(platform::ColorToRGB(Background())));
  image->RemoveAlphaChannel();
  const TLayerHold added(*this, GetLayerCount() - 1);
  SetLayersCurrent(added.Index());
  Update();
  return added.Index();
}

void TVoradIrView::RemoveLayer(int32_t Index) {
  if (GetLayerCount() < 2 || Index < 0 || Index >= GetLayerCount()) return;
  // A layer goes with the mask after it; the view keeps at least one layer.
  const int32_t removed = Index + 1 < GetLayerCount() && FLayers[size_t(Index) + 1]->IsMask ? 2 : 1;
  if (GetLayerCount() - removed < 1) return;
  WriteBackWorkingImage();
  // Saved while the current layer, which may go now, still tells its position.
  const bool carry = FSelected;
  if (carry) PushSelection();
  const int32_t current = FLayersCurrent;
  FLayers.erase(FLayers.begin() + Index, FLayers.begin() + Index + removed);
  LayersRemoved(Index, removed, current);
  // The working image may have gone with the layer: nothing may write it back now.
  FLayersCurrent = -1;
  FIEBitmap = nullptr;
  int32_t next = current;
  if (current >= Index && current < Index + removed)
    next = std::min(Index, GetLayerCount() - 1);
  else if (current > Index)
    next = current - removed;
  MakeLayerCurrent(SelectableAtOrBelow(next), true, carry);
}

void TVoradIrView::LayersRemoved(int32_t Index, int32_t Count, int32_t Current) {
  ++FLayersRemovals;
  ++FLayerImageReleases;
  // A drag of a layer that went ends; one of a layer above follows it to its new index.
  for (int32_t* dragged : {&MovingLayer, &RotatingLayer, &CenterMovingLayer, &LayerCacheToDrop}) {
    if (*dragged < Index) continue;
    *dragged = *dragged - Index < Count ? -1 : *dragged - Count;
  }
  // The grips resize the current layer.
  if (Current >= Index && Current - Index < Count) LayerGrip = 0;
}

void TVoradIrView::RemoveExtraLayers() {
  WriteBackWorkingImage();
  const bool carry = FSelected;
  if (carry) PushSelection();
  LayersRemoved(1, GetLayerCount() - 1, FLayersCurrent);
  while (FLayers.size() > 1) FLayers.pop_back();
  FLayersCurrent = -1;
  FIEBitmap = nullptr;
  MakeLayerCurrent(0, true, carry);
  TIELayer* l = FLayers[0].get();
  l->SetDefaults();
  l->ShowBox = false;
  l->Locked = true;
  FIEBitmap->Fill(double(platform::ColorToRGB(Background())));
  FIEBitmap->RemoveAlphaChannel();
  Update();
}

bool TVoradIrView::IsLayerImage(const TIEBitmap* Bitmap) const {
  if (!Bitmap) return false;
  for (const auto& l : FLayers)
    if (l->Bitmap == Bitmap) return true;
  return false;
}

int32_t TVoradIrView::IndexOfLayer(const TIELayer* L) const {
  if (!L) return -1;
  for (size_t i = 0; i < FLayers.size(); ++i)
    if (FLayers[i].get() == L) return int32_t(i);
  return -1;
}

namespace {
TIELayer* LayerOrNull(const TVoradIrView& V, int32_t Index) {
  return Index >= 0 && Index < V.GetLayerCount() ? V.Layer(Index) : nullptr;
}
}  // namespace

TVoradIrView::TLayerHold::TLayerHold(const TVoradIrView& View, int32_t Index)
    : FView(View), FLayer(LayerOrNull(View, Index)), FWatch(FLayer) {}

int32_t TVoradIrView::FindLayerAt(int32_t X, int32_t Y, bool SelectableOnly) {
  for (int32_t i = GetLayerCount() - 1; i >= 0; --i) {
    TIELayer& l = *FLayers[size_t(i)];
    const platform::TRect& r = l.ScreenRect;
    if (!l.Visible || X < r.Left || X >= r.Right || Y < r.Top || Y >= r.Bottom) continue;
    if (!l.Selectable && SelectableLayersOnly && SelectableOnly) continue;
    TIEBitmap* b = l.Bitmap;
    if (!b->HasAlphaChannel() || (SelectionOptions & iesoSelectTranspLayers)) return i;
    const int32_t lx = std::clamp(l.ScreenToLayerX(X), 0, std::max(b->Width() - 1, 0));
    const int32_t ly = std::clamp(l.ScreenToLayerY(Y), 0, std::max(b->Height() - 1, 0));
    if (b->GetAlphaValue(lx, ly) != 0) return i;
  }
  return -1;
}

bool TVoradIrView::IsPointInLayer(int32_t X, int32_t Y, int32_t Index) {
  if (Index < 0 || Index >= GetLayerCount()) return false;
  TIELayer& l = *FLayers[size_t(Index)];
  if (!l.Visible) return false;
  if (l.Rotation() != 0) return IEPointInPolygon(X, Y, l.DrawnCorners, 3);
  const platform::TRect& r = l.ScreenRect;
  return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom;
}

// --- processing of layers -------------------------------------------------------------------

namespace {
// A private processor without owner and undo, attached in turn to each layer's image.
struct TLayerProc {
  TLayerProc() : Proc(nullptr) { Proc.AutoUndo = false; }
  TVoradIrProc Proc;
};
}  // namespace

// The operations below work on each layer's own image in place; the current layer stays
// current (a switch back and forth would carry the selection through layers of other sizes).

void TVoradIrView::ResampleLayers(int32_t Index) {
  WriteBackWorkingImage();
  TLayerProc p;
  bool changed = false;
  for (int32_t i = 0; i < GetLayerCount(); ++i) {
    if (Index != -1 && i != Index) continue;
    TIELayer& l = *FLayers[size_t(i)];
    if (l.Width == 0 && l.Height == 0) continue;
    p.Proc.SetAttachedIEBitmap(l.Bitmap);
    p.Proc.Resample(l.GetWidth(), l.GetHeight(), l.UseResampleFilter ? l.ResampleFilter : ZoomFilter());
    l.Width = l.Height = 0;
    changed = true;
  }
  if (changed) Update();
}

void TVoradIrView::CropLayersToOpaque(int32_t Index) {
  WriteBackWorkingImage();
  TLayerProc p;
  for (int32_t i = 0; i < GetLayerCount(); ++i) {
    if (Index != -1 && i != Index) continue;
    p.Proc.SetAttachedIEBitmap(FLayers[size_t(i)]->Bitmap);
    p.Proc.CropTransparentBorder();
  }
  Update();
}

// ResampleLayers ends in an Update, which runs user code (OnViewChanging under AutoFit, a
// linked navigator's events) that may remove layers: the layers to turn are chosen first and
// held by identity, a layer freed meanwhile is passed over and the others are found again.
void TVoradIrView::ApplyLayerRotations(int32_t Index) {
  WriteBackWorkingImage();
  std::vector<std::unique_ptr<TLayerHold>> chosen;
  for (int32_t i = 0; i < GetLayerCount(); ++i)
    if ((Index == -1 || i == Index) && FLayers[size_t(i)]->Rotation() != 0)
      chosen.push_back(std::make_unique<TLayerHold>(*this, i));
  if (chosen.empty()) return;
  TLayerProc p;
  p.Proc.SetBackground(Background());
  bool changed = false;
  for (const auto& held : chosen) {
    if (!held->Layer() || held->Layer()->Rotation() == 0) continue;
    ResampleLayers(held->Index());
    TIELayer* layer = held->Layer();
    if (!layer || layer->Rotation() == 0) continue;
    TIELayer& l = *layer;
    const int32_t w = l.GetWidth(), h = l.GetHeight();
    platform::TPoint corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    IERotatePoints(corners, 3, Trunc(w * l.RotationCenterX), Trunc(h * l.RotationCenterY), l.Rotation());
    l.Bitmap->GetAlphaChannel();
    p.Proc.SetAttachedIEBitmap(l.Bitmap);
    p.Proc.Rotate(l.Rotation(), LayersRotateAntialias, LayersRotateAntialiasMode, -1);
    int32_t minX = corners[0].X, minY = corners[0].Y;
    for (const platform::TPoint& c : corners) {
      minX = std::min(minX, c.X);
      minY = std::min(minY, c.Y);
    }
    l.PosX += minX;
    l.PosY += minY;
    l.Width = l.Height = 0;
    l.SetRotation(0);
    const platform::TRect opaque = IEGetOpaqueRect(l.Bitmap);
    p.Proc.SetAttachedIEBitmap(l.Bitmap);
    p.Proc.CropToRect(opaque);
    l.PosX += opaque.Left;
    l.PosY += opaque.Top;
    changed = true;
  }
  if (changed) Update();
}

// --- undo records -----------------------------------------------------------------------------

TIEBitmap* TVoradIrView::LayerBitmap(int32_t Index) {
  if (Index < 0 || Index >= LayersCount()) return nullptr;
  return Index == FLayersCurrent ? FIEBitmap : FLayers[size_t(Index)]->Bitmap;
}

bool TVoradIrView::LayerIdentifier(int32_t Index, uint8_t* Id16) const {
  if (Index < 0 || Index >= LayersCount()) return false;
  std::copy(FLayers[size_t(Index)]->Id, FLayers[size_t(Index)]->Id + 16, Id16);
  return true;
}

bool TVoradIrView::SaveLayerToStream(int32_t Index, platform::TStream& Stream, bool WithPixels) {
  if (Index < 0 || Index >= LayersCount()) return false;
  WriteBackWorkingImage();
  FLayers[size_t(Index)]->SaveToStream(Stream, WithPixels);
  return true;
}

bool TVoradIrView::LoadLayerFromStream(int32_t Index, platform::TStream& Stream) {
  if (Index < 0 || Index >= LayersCount()) return false;
  WriteBackWorkingImage();
  // A record of the view's own state (an undo step) is not held to a running load's budget.
  std::optional<TIELoadBudgetScope> lift;
  if (IEIsOwnState(Stream)) lift.emplace(true);
  const bool ok = FLayers[size_t(Index)]->LoadFromStream(Stream);
  FLayers[size_t(Index)]->FreeAlphaCache();
  return ok;
}

}  // namespace imaging
