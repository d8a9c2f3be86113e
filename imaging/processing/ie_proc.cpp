// TVoradIrProc: attachment, the pixel-format gate, the work area and the operation frame.
#include "imaging/processing/ie_proc.h"

#include <algorithm>
#include <functional>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/view/ie_view.h"
#include "imaging/processing/ie_work_image.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/graphics/picture.h"
#include "platform/gui/ext_controls.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

PLATFORM_CLASS_INFO(TVoradIrProc, platform::TComponent, {
  b.Field("AutoUndo", &TVoradIrProc::AutoUndo);
  b.Property("UndoLimit", &TVoradIrProc::UndoLimit, &TVoradIrProc::SetUndoLimit);
  b.Field("AutoConvertFormat", &TVoradIrProc::AutoConvertFormat);
})

const TIEPixelFormat IEFormatPreferences[IEPixelFormatCount][7] = {
    {ieNull, ieNull, ieNull, ieNull, ieNull, ieNull, ieNull},                 // ieNull
    {ie8g, ie16g, ie32f, ie24RGB, ieNull, ieNull, ieNull},                    // ie1g
    {ie24RGB, ieCMYK, ieRGB48, ieCIELab, ieNull, ieNull, ieNull},             // ie8p
    {ie16g, ie32f, ie24RGB, ieCMYK, ieRGB48, ieNull, ieNull},                 // ie8g
    {ie32f, ie8g, ieRGB48, ie24RGB, ieCMYK, ieNull, ieNull},                  // ie16g
    {ieCMYK, ieCIELab, ieRGB48, ie8p, ie16g, ie8g, ieNull},                   // ie24RGB
    {ie16g, ie8g, ie24RGB, ieRGB48, ieCIELab, ieNull, ieNull},                // ie32f
    {ie24RGB, ieRGB48, ieCIELab, ie8g, ieNull, ieNull, ieNull},               // ieCMYK
    {ie24RGB, ieCMYK, ieCIELab, ie16g, ieNull, ieNull, ieNull},               // ieRGB48
    {ie24RGB, ieCMYK, ieRGB48, ie8g, ieNull, ieNull, ieNull},                 // ieCIELab
    {ie24RGB, ieCMYK, ieRGB48, ie8g, ieNull, ieNull, ieNull},                 // ie32RGB
};

TVoradIrProc::TVoradIrProc(platform::TComponent* AOwner)
    : platform::TComponent(AOwner), FPreviewFont(std::make_unique<platform::TFont>()) {
  AutoUndo = AOwner != nullptr;
  FIEBitmap = new TIEBitmap();
  FIEBitmapCreated = true;
}

TVoradIrProc::~TVoradIrProc() {
  UnregisterViewCallback();
  FUndo.Clear();
  FRedo.Clear();
  if (FIEBitmapCreated) IEFreeBitmap(FIEBitmap);
  FIEBitmap = nullptr;
}

void TVoradIrProc::UnregisterViewCallback() {
  if (FAttachedVoradIr && FViewCallback) FAttachedVoradIr->RemoveBitmapChangeEvent(FViewCallback);
  FViewCallback = nullptr;
}

// An image of our own that a running operation holds (a handler attached another) is freed
// when that operation ends.
void TVoradIrProc::ReplaceWorkingImage(TIEBitmap* Bitmap, bool Owned) {
  if (FIEBitmapCreated && FIEBitmap != Bitmap) IEFreeBitmap(FIEBitmap);
  FIEBitmap = Bitmap;
  FIEBitmapCreated = Owned;
}

void TVoradIrProc::FollowView() {
  if (!FAttachedVoradIr || FWrapsViewTBitmap) return;
  TIEBitmap* image = FAttachedVoradIr->GetIEBitmap();
  if (image && image != FIEBitmap) ReplaceWorkingImage(image, false);
}

platform::TBitmap* TVoradIrProc::ControlBitmap() {
  if (FAttachedTImage) return FAttachedTImage->Picture()->Bitmap();
  if (FWrapsViewTBitmap && FAttachedVoradIr) return FAttachedVoradIr->GetTBitmap();
  return nullptr;
}

void TVoradIrProc::SetAttachedIEBitmap(TIEBitmap* Bitmap) {
  if (Bitmap) {
    UnregisterViewCallback();
    FWrapsViewTBitmap = false;
    ReplaceWorkingImage(Bitmap, false);
    FAttachedVoradIr = nullptr;
    FAttachedTImage = nullptr;
    return;
  }
  // A view or image control attached stays, and the view's image changes are still heard.
  if (FAttachedVoradIr || FAttachedTImage) return;
  UnregisterViewCallback();
  ReplaceWorkingImage(nullptr, false);
}

void TVoradIrProc::SetAttachedVoradIr(TIEView* View) {
  UnregisterViewCallback();
  FAttachedVoradIr = View;
  FWrapsViewTBitmap = false;
  if (!View) {
    ReplaceWorkingImage(new TIEBitmap(), true);
    return;
  }
  TIEBitmap* image = View->GetIEBitmap();
  if (image) {
    ReplaceWorkingImage(image, false);
  } else {
    // A view that holds only a GUI-library bitmap: work on a wrapper of it.
    FWrapsViewTBitmap = true;
    auto* wrapper = new TIEBitmap();
    wrapper->WrapTBitmap(View->GetTBitmap(), true);
    ReplaceWorkingImage(wrapper, true);
  }
  View->FreeNotification(this);
  FAttachedTImage = nullptr;
  FViewCallback = View->AddBitmapChangeEvent(TIEBitmapChangeEvent(this, &TVoradIrProc::ViewChanged));
}

// The link follows the control: each operation wraps the bitmap the control has then (giving
// the control another one frees the one it had, which the wrapper lets go of).
void TVoradIrProc::SetAttachedTImage(platform::TImage* Image) {
  // Detaching a control that is not attached changes nothing: an attached view stays, with its
  // picture and its change callback.
  if (!Image && !FAttachedTImage) return;
  UnregisterViewCallback();
  if (FAttachedTImage && FAttachedTImage != Image) FAttachedTImage->RemoveFreeNotification(this);
  FAttachedTImage = Image;
  FWrapsViewTBitmap = false;
  if (Image) {
    // The wrapper is our own: an attached caller's image is never turned into one.
    if (!FIEBitmapCreated) ReplaceWorkingImage(new TIEBitmap(), true);
    FIEBitmap->WrapTBitmap(Image->Picture()->Bitmap(), true);
    Image->FreeNotification(this);
    FAttachedVoradIr = nullptr;
  } else if (FIEBitmap) {
    // A detached control's bitmap is never wrapped again: the control may be freed.
    FIEBitmap->FreeImage(true);
  }
}

void TVoradIrProc::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  platform::TComponent::Notification(AComponent, Operation);
  if (Operation != platform::TOperation::opRemove) return;
  if (AComponent && AComponent == FAttachedVoradIr) {
    UnregisterViewCallback();
    FAttachedVoradIr = nullptr;
    // The view's image goes with the view: never keep working on it.
    FWrapsViewTBitmap = false;
    ReplaceWorkingImage(new TIEBitmap(), true);
  } else if (AComponent && AComponent == static_cast<platform::TComponent*>(FAttachedTImage)) {
    FAttachedTImage = nullptr;
    if (FIEBitmap) FIEBitmap->FreeImage(true);
  }
}

void TVoradIrProc::ViewChanged(platform::TObject*, bool Destroying) {
  if (Destroying) {
    // The view forgets its callbacks itself; its image is already gone.
    FViewCallback = nullptr;
    if (FAttachedVoradIr) {
      FAttachedVoradIr = nullptr;
      FWrapsViewTBitmap = false;
      ReplaceWorkingImage(new TIEBitmap(), true);
    }
    return;
  }
  if (!FAttachedVoradIr) return;
  if (TIEBitmap* image = FAttachedVoradIr->GetIEBitmap()) {
    ReplaceWorkingImage(image, false);
    FWrapsViewTBitmap = false;
  }
}

TColor TVoradIrProc::GetBackground() const {
  return FAttachedVoradIr ? FAttachedVoradIr->Background() : FBackground;
}

void TVoradIrProc::SetBackground(TColor Value) {
  if (FAttachedVoradIr)
    FAttachedVoradIr->SetBackground(Value);
  else
    FBackground = Value;
}

void TVoradIrProc::SetPreviewFont(platform::TFont* Font) {
  if (Font) FPreviewFont->Assign(Font);
}

// ---------------------------------------------------------------------------
// Gate and work area

bool TVoradIrProc::PrepareImage(TIEPixelFormatSet Formats) {
  Aborting = false;
  FollowView();
  if (!FIEBitmap) return false;
  if (platform::TBitmap* b = ControlBitmap()) FIEBitmap->WrapTBitmap(b, false);
  return AcceptPixelFormat(Formats);
}

bool TVoradIrProc::AcceptPixelFormat(TIEPixelFormatSet Formats) {
  if (Formats == TIEPixelFormatSet()) return true;
  const TIEPixelFormat f = FIEBitmap->PixelFormat();
  if (f <= 15 && Formats.Contains(f)) return true;
  if (!AutoConvertFormat) return false;
  if (f < IEPixelFormatCount)
    for (TIEPixelFormat p : IEFormatPreferences[f])
      if (p != ieNull && Formats.Contains(p)) return ConvertWorkingImage(p);
  for (int32_t p = ie32RGB; p >= ieNull; --p)
    if (Formats.Contains(TIEPixelFormat(p))) return ConvertWorkingImage(TIEPixelFormat(p));
  return false;
}

// A GUI-library bitmap that cannot hold the format refuses, as the gate does without
// AutoConvertFormat; converted pixels that cannot be had raise (the image as it was): the
// operation never runs on the old format, nor reports what it did not do.
bool TVoradIrProc::ConvertWorkingImage(TIEPixelFormat Format) {
  if (FIEBitmap->SetPixelFormat(Format)) return true;
  if (FIEBitmap->Location() == ieTBitmap) return false;
  throw platform::EOutOfMemory("Out of memory");
}

bool TVoradIrProc::GetWorkArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const platform::TPoint*& Polygon,
                               int32_t& PointCount, TIEMask*& Mask) {
  if (platform::TBitmap* b = ControlBitmap()) FIEBitmap->WrapTBitmap(b, false);
  PointCount = 0;
  Polygon = nullptr;
  Mask = nullptr;
  x1 = 0;
  y1 = 0;
  x2 = FIEBitmap ? FIEBitmap->Width() : 0;
  y2 = FIEBitmap ? FIEBitmap->Height() : 0;
  auto* view = dynamic_cast<TIEViewHost*>(FAttachedVoradIr);
  if (!view) return false;
  Mask = view->SelectionMask();
  if (!view->Selected()) return false;
  if (Mask && !Mask->IsEmpty()) {
    // The box's fields are public: worked out in 64 bits and held to the image, the area is
    // never wider than the image and never of negative size.
    const int64_t w = x2, h = y2;
    x1 = int32_t(std::clamp<int64_t>(Mask->x1, 0, w));
    y1 = int32_t(std::clamp<int64_t>(Mask->y1, 0, h));
    x2 = int32_t(std::clamp<int64_t>(int64_t(Mask->x2) + 1, x1, w));
    y2 = int32_t(std::clamp<int64_t>(int64_t(Mask->y2) + 1, y1, h));
  }
  Polygon = view->GetSelectionPolygon();
  PointCount = view->GetSelectionPointCount();
  return true;
}

bool TVoradIrProc::BeginOperation(TIEPixelFormatSet Formats, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                                  const std::string& Caption, TIEBitmap*& Bitmap, TIEMask*& Mask) {
  if (!SaveOperationUndo(Caption)) return false;
  if (!PrepareImage(Formats)) return false;
  const platform::TPoint* polygon = nullptr;
  int32_t count = 0;
  GetWorkArea(x1, y1, x2, y2, polygon, count, Mask);
  if (!Mask || Mask->IsEmpty()) {
    Bitmap = FIEBitmap;
    return true;
  }
  // A copy of the selection's box; EndOperation writes back only the selected pixels, the
  // copy's origin at the box's corner. The box is worked out in 64 bits and the copy is never
  // larger than the image: what lies outside the image has nothing to copy.
  const int32_t w = int32_t(std::clamp<int64_t>(int64_t(Mask->x2) - Mask->x1 + 1, 0, FIEBitmap->Width()));
  const int32_t h = int32_t(std::clamp<int64_t>(int64_t(Mask->y2) - Mask->y1 + 1, 0, FIEBitmap->Height()));
  auto copy = std::make_unique<TIEBitmap>();
  copy->FileThreshold = FIEBitmap->FileThreshold;
  IEAllocateWorkImage(*copy, w, h, FIEBitmap->PixelFormat());
  FIEBitmap->CopyPaletteTo(copy.get());
  FIEBitmap->CopyRectTo(copy.get(), Mask->x1, Mask->y1, w, h, 0, 0);
  if (FIEBitmap->HasAlphaChannel())
    FIEBitmap->GetAlphaChannel()->CopyRectTo(copy->GetAlphaChannel(), Mask->x1, Mask->y1, w, h, 0, 0);
  x1 = 0;
  y1 = 0;
  x2 = copy->Width();
  y2 = copy->Height();
  FOperationCopies.push_back({copy.get(), FIEBitmap});
  Bitmap = copy.release();
  return true;
}

void TVoradIrProc::EndOperation(TIEBitmap* Bitmap, TIEMask* Mask) {
  // Only a copy BeginOperation made is freed: an image the operation worked on whole is the
  // caller's, also when a handler attached another one meanwhile (it was taken for a copy).
  const auto own = std::find_if(FOperationCopies.begin(), FOperationCopies.end(),
                                [Bitmap](const TOperationCopy& c) { return c.Copy == Bitmap; });
  if (Bitmap && own != FOperationCopies.end()) {
    std::unique_ptr<TIEBitmap> copy(Bitmap);
    TIEBitmap* image = own->Image;
    FOperationCopies.erase(own);
    // A stopped operation leaves the image as the handler made it; an image attached meanwhile
    // takes nothing of the copy.
    if (Mask && !Aborting && FIEBitmap == image) {
      Mask->CopyThroughMask(*copy, *FIEBitmap, false, true, false);
      if (copy->HasAlphaChannel() && !copy->GetAlphaChannel()->Full) {
        Mask->CopyThroughMask(*copy->GetAlphaChannel(), *FIEBitmap->GetAlphaChannel(), false, true, false);
        FIEBitmap->GetAlphaChannel()->Full = false;
      }
    }
  }
  Update();
}

void TVoradIrProc::DiscardOperationCopy(TIEBitmap* Bitmap) {
  const auto own = std::find_if(FOperationCopies.begin(), FOperationCopies.end(),
                                [Bitmap](const TOperationCopy& c) { return c.Copy == Bitmap; });
  if (!Bitmap || own == FOperationCopies.end()) return;
  FOperationCopies.erase(own);
  delete Bitmap;
}

void TVoradIrProc::Update() {
  platform::TBitmap* wrapped = ControlBitmap();
  if (wrapped && FIEBitmap) FIEBitmap->RemoveAlphaChannel(false, 0xFFFFFF);
  if (FAttachedVoradIr) {
    FAttachedVoradIr->Update();
    FAttachedVoradIr->ImageChange();
  } else if (wrapped) {
    wrapped->SetModified(true);
  }
}

bool TVoradIrProc::HeldAcross(const std::function<void()>& Event) {
  TIEBitmap* image = FIEBitmap;
  const TIEBitmapGuard guard{image};
  Event();
  FollowView();
  if (image && FIEBitmap == image && !guard.Changed()) return true;
  Aborting = true;
  return false;
}

bool TVoradIrProc::SaveOperationUndo(const std::string& Caption) {
  return !AutoUndo || HeldAcross([&] { SaveUndoCaptioned(Caption, ieuImage); });
}

TIEProgressEvent TVoradIrProc::OperationProgress() {
  return OnProgress.Assigned() ? TIEProgressEvent(this, &TVoradIrProc::DoOperationProgress) : TIEProgressEvent();
}

void TVoradIrProc::DoOperationProgress(platform::TObject* Sender, int32_t Percent) {
  TIEBitmap* before = FIEBitmap;
  const TIEBitmapGuard guard{FIEBitmap, FOperationTarget};
  OnProgress(Sender, Percent);
  FollowView();
  if (guard.Changed()) {
    Aborting = true;
  } else if (FIEBitmap != before) {
    // The image the operation works on is no longer the component's, yet unchanged (the caller's
    // own, detached): the routine's loop stops here rather than rewriting the rest of it, also
    // where it works on a selection's copy of it.
    Aborting = true;
    IEStopWorkOn(before);
    for (const TOperationCopy& c : FOperationCopies)
      if (c.Image == before) IEStopWorkOn(c.Copy);
  }
}

void TVoradIrProc::DoFinishWork() {
  if (OnProgress.Assigned()) OnProgress(this, 100);
  if (OnFinishWork.Assigned()) OnFinishWork(this);
}

}  // namespace imaging
