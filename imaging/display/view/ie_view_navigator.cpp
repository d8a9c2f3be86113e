// A view's services for other views: showing another component's image, the navigator link
// (a second view whose fixed-size selection is this view's visible area) and smooth scrolling.
#include <algorithm>
#include <cmath>
#include <utility>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/graphics/bitmap.h"
#include "imaging/core/ie_ui_routines.h"
#include "platform/gui/timer.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {
int32_t Round(double V) { return std::isfinite(V) ? int32_t(std::nearbyint(V)) : 0; }
}  // namespace

void TVoradIrView::FreeOwnedLayerImage(TIELayer& L) {
  if (!L.OwnsBitmap || !L.Bitmap) return;
  const bool wrapsOwn = FOwnedLegacyTBitmap && L.Bitmap->Location() == ieTBitmap &&
                        L.Bitmap->GetTBitmap() == FOwnedLegacyTBitmap.get();
  // A load or operation that works on the image frees it when it ends.
  IEFreeBitmap(L.Bitmap);
  L.Bitmap = nullptr;
  if (wrapsOwn) FOwnedLegacyTBitmap.reset();
}

// An image the layer owned is freed in both cases (nil gives the layer a new empty one of its
// own), and the components that follow the view hear of the new image.
void TVoradIrView::UseExternalBitmap(TIEBitmap* Bitmap) {
  if (FLayersCurrent < 0 || FLayersCurrent >= GetLayerCount()) return;
  TIELayer& l = *GetCurrentLayer();
  if (Bitmap && Bitmap == l.Bitmap) return;
  ++FLayerImageReleases;
  FreeOwnedLayerImage(l);
  if (!Bitmap) {
    l.Bitmap = new TIEBitmap();
    l.OwnsBitmap = true;
  } else {
    l.Bitmap = Bitmap;
    l.OwnsBitmap = false;
  }
  FIEBitmap = l.Bitmap;
  CallBitmapChangeEvents();
  if (Bitmap) Update();
}

void TVoradIrView::CallBitmapChangeEvents() {
  // The navigator moves first: a listener may free it, and it reads its image as it goes (the
  // one this view may just have freed).
  FollowInNavigator();
  TIEView::CallBitmapChangeEvents();
}

// The navigator shows this view's current image: it moves along whenever that image is
// another object (a layer switch, a removed or reloaded layer), so that it never keeps one
// this view has freed.
void TVoradIrView::FollowInNavigator() {
  if (FNavigator && FNavigator->FIEBitmap != FIEBitmap) FNavigator->UseExternalBitmap(FIEBitmap);
}

// A view cannot navigate itself, nor a view above it in a chain of navigators: each update
// would update the other without end.
bool TVoradIrView::CanNavigate(const TVoradIrView* ANavigator) const {
  for (const TVoradIrView* v = this; v; v = v->FNavigatorMaster)
    if (v == ANavigator) return false;
  return true;
}

void TVoradIrView::SetNavigator(TVoradIrView* ANavigator, uint8_t Options) {
  if (ANavigator && !CanNavigate(ANavigator)) return;
  // A navigator serves one view: its former master lets it go first, or that master would
  // keep pointing at it after it is freed.
  if (ANavigator && ANavigator->FNavigatorMaster && ANavigator->FNavigatorMaster != this)
    ANavigator->FNavigatorMaster->SetNavigator(nullptr, 0);
  if (TVoradIrView* old = std::exchange(FNavigator, nullptr)) {
    // Paint locks this view put on the navigator (a zoom in progress) go with the link.
    for (; FNavigatorLocks > 0; --FNavigatorLocks) old->UnlockPaintNoUpdate();
    old->OnSelectionChanging = nullptr;
    if (old->FNavigatorWheelLinked) old->OnMouseWheel = nullptr;
    old->FNavigatorWheelLinked = false;
    old->IsNavigator = false;
    old->FNavigatorMaster = nullptr;
    // The link is undone at both ends before the navigator's listeners hear of its own new
    // image: a raise from one of them leaves no half link (this view may be going).
    old->UseExternalBitmap(nullptr);
    // A listener that linked a navigator meanwhile has the last word.
    if (FNavigator) return;
  }
  FNavigator = ANavigator;
  if (!FNavigator) return;
  TVoradIrView& n = *FNavigator;
  n.IsNavigator = true;
  n.FNavigatorMaster = this;
  n.SetEnableAlphaChannel(EnableAlphaChannel());
  n.AutoFit = true;
  n.SetMouseInteract(miSelect);
  n.SelectionBase = iesbBitmap;
  n.SetSelectionOptions(iesoMoveable | iesoCanScroll);
  n.UseExternalBitmap(FIEBitmap);
  n.OnSelectionChanging = [this](platform::TObject* S) { NavigatorSelectionChanging(S); };
  n.NavigatorOptions = Options;
  if (Options & 1) {
    n.OnMouseWheel = [this](platform::TObject* S, platform::TShiftState Shift, int32_t Delta, platform::TPoint Pos,
                            bool& Handled) { NavigatorMouseWheel(S, Shift, Delta, Pos, Handled); };
    n.FNavigatorWheelLinked = true;
  }
  SyncNavigator();
}

TVoradIrView* TVoradIrView::LockNavigatorPaint() {
  if (!FNavigator) return nullptr;
  FNavigator->LockPaint();
  ++FNavigatorLocks;
  return FNavigator;
}

bool TVoradIrView::UnlockNavigatorPaint(TVoradIrView* Locked) {
  // A navigator let go meanwhile had its locks taken off then (and may be freed).
  if (!Locked || Locked != FNavigator || FNavigatorLocks <= 0) return false;
  --FNavigatorLocks;
  Locked->UnlockPaintNoUpdate();
  return true;
}

void TVoradIrView::SyncNavigator() {
  if (!FNavigator || FNavigatorSyncing || PaintLockCount > 0) return;
  const platform::TRollback<bool> syncing(FNavigatorSyncing, true);
  Paint();
  // A paint handler may have let the navigator go, or freed it (which unlinks it). The
  // navigator is put on this view's current image first: an update in the middle of a
  // layer switch (a selection carried over, a new zoom) syncs before the switch tells it,
  // and the image it still shows may have gone with its layer.
  if (FNavigator) FollowInNavigator();
  if (!FNavigator) return;
  const int32_t a = ScreenToBitmapX(ImageOffsetX), b = ScreenToBitmapY(ImageOffsetY);
  const int32_t c = ScreenToBitmapX(ImageOffsetX + DisplayWidth), d = ScreenToBitmapY(ImageOffsetY + DisplayHeight);
  TVoradIrView& n = *FNavigator;
  n.SelectionFixedWidth = c - a;
  n.SelectionFixedHeight = d - b;
  n.SetSelectionAspectRatio(0);
  n.SelectRect(a, b, c, d, 0);
}

void TVoradIrView::NavigatorSelectionChanging(platform::TObject*) {
  if (FNavigatorSyncing || !FNavigator) return;
  const platform::TRollback<bool> syncing(FNavigatorSyncing, true);
  SetViewXY(Round(FNavigator->GetSelectionLeft() * ZoomX / 100), Round(FNavigator->GetSelectionTop() * ZoomY / 100));
}

void TVoradIrView::SmoothScrollTo(int32_t X, int32_t Y) {
  SmoothScrollTargetX = X;
  SmoothScrollTargetY = Y;
  if (FSmoothScrollTimer) return;
  if (!FSmoothScrollTimerStore) {
    FSmoothScrollTimerStore = new platform::TTimer(this);
    FSmoothScrollTimerStore->OnTimer = [this](platform::TObject* S) { SmoothScrollStep(S); };
  }
  FSmoothScrollTimer = FSmoothScrollTimerStore;
  FSmoothScrollTimer->SetInterval(30);
  FSmoothScrollTimer->SetEnabled(true);
  SmoothScrollStep(FSmoothScrollTimer);
}

// A divisor below 1 jumps straight to the target.
void TVoradIrView::SmoothScrollStep(platform::TObject*) {
  if (!FSmoothScrollTimer) return;
  const int32_t oldX = ViewX, oldY = ViewY;
  const double d = SmoothScrollDivisor >= 1 ? SmoothScrollDivisor : 1;
  // In double: a target far off (the whole 32-bit range away) overflowed the difference.
  SetViewXY(Round(ViewX - (double(ViewX) - SmoothScrollTargetX) / d),
            Round(ViewY - (double(ViewY) - SmoothScrollTargetY) / d));
  if ((ViewX == oldX && ViewY == oldY) || IEPrimaryMouseButtonDown()) StopSmoothScroll();
}

// The timer object stays for the next scroll (its handler may be the caller); stopped, the
// view has no running smooth-scroll timer.
void TVoradIrView::StopSmoothScroll() {
  if (!FSmoothScrollTimer) return;
  FSmoothScrollTimer->SetEnabled(false);
  FSmoothScrollTimer = nullptr;
}

void TVoradIrView::PaintBackgroundTo(platform::TCanvas* ACanvas) {
  IEPaintBackground(Designing(), ACanvas, nullptr, FBackgroundStyle, Background(), 0, 0, Width(), Height(), 0, 0, 0,
                    0, ChessboardSize, ChessboardBrushStyle, GradientEndColor, FWallPaper.get(), FWallPaperStyle);
}

// The wheel over the navigator zooms this view, by the navigator's wheel settings.
void TVoradIrView::NavigatorMouseWheel(platform::TObject* Sender, platform::TShiftState, int32_t WheelDelta,
                                       platform::TPoint MousePos, bool& Handled) {
  const auto* nav = dynamic_cast<TVoradIrView*>(Sender);
  const TIEMouseWheelParams& p = nav ? nav->MouseWheelParams : MouseWheelParams;
  int32_t d = WheelDelta > 0 ? -1 : 1;
  if (p.Reversed) d = -d;
  double z = ZoomX;
  if (p.StepKind == 0)
    z = ZoomX + p.StepValue * d;
  else if (p.StepKind == 1)
    z = ZoomX + double(std::max(platform::RoundSat32(p.StepValue * ZoomX / 100), 1)) * d;
  if (z > ZoomX) DoZoomIn(z);
  if (z < ZoomX) DoZoomOut(z);
  if (p.ZoomAtCursor) {
    // The wheel reports the cursor on the screen; the zoom keeps that point of this view.
    const platform::TPoint c = HandleAllocated() ? ScreenToClient(MousePos) : MousePos;
    ZoomAt(c.X, c.Y, z, false);
  } else {
    SetZoomProperty(z);
  }
  Handled = true;
}

}  // namespace imaging
