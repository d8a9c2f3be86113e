#include "imaging/display/view/ie_voradir_view.h"

#include <chrono>
#include <thread>

#include "imaging/core/canvas/ie_gdiplus.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/display/ie_cursors.h"
#include "imaging/display/transitions/ie_transition_effects.h"
#include "imaging/io/ie_io.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/gui/input.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_api.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/thread.h"

namespace imaging {

PLATFORM_CLASS_INFO(TVoradIrView, TIEView, {})

using platform::TComponentStateItem;

// The update lock is held while the control is put together, so that one Update runs at the
// end, when every field has its value.
TVoradIrView::TVoradIrView(platform::TComponent* AOwner) : TIEView(AOwner) {
  LockUpdate();
  FLegacyBitmap = true;
  FOwnedLegacyTBitmap = std::make_unique<platform::TBitmap>();
  FOwnedLegacyTBitmap->SetPixelFormat(platform::TPixelFormat::pf24bit);
  FOwnedLegacyTBitmap->SetSize(Width(), Height());
  IEGDIPlusLoad();
  FIEBitmap = new TIEBitmap();
  FIEBitmap->WrapTBitmap(FOwnedLegacyTBitmap.get(), false);
  BitmapWidth = FIEBitmap->Width();
  BitmapHeight = FIEBitmap->Height();
  auto layer0 = std::make_unique<TIELayer>(this, FIEBitmap, true);
  layer0->ShowBox = false;
  layer0->Locked = true;
  FLayers.push_back(std::move(layer0));
  FLayersCurrent = 0;

  SetHeight(105);
  SetWidth(105);
  SetDPI(DefaultDpiX, DefaultDpiY);
  if (!Designing()) {
    FBackBuffer = std::make_unique<TIEBitmap>();
    // A buffer that cannot be had now is allocated again by the first paint.
    if (!FBackBuffer->SetLocation(ieTBitmap) || !FBackBuffer->Allocate(10, 10, ie24RGB)) FBackBuffer->FreeImage(true);
  }
  FSelectionMask = std::make_unique<TIEMask>();
  FSelectionMask->AllocateBits(FIEBitmap->Width(), FIEBitmap->Height(), 1);
  NewPolygonRecord(SelectionColor1, SelectionColor2, (SelectionOptions & iesoSizeable) != 0,
                   (SelectionOptions & iesoAnimated) != 0);
  IERegisterCursors();
  SetCursor(UserCursor);
  FLayerBoxPen = std::make_unique<platform::TPen>();
  FLayerBoxPen->SetStyle(platform::TPenStyle::psDot);
  FLayerBoxPen->SetMode(platform::TPenMode::pmNot);
  FLayerBoxPen->SetWidth(1);
  FWallPaper = std::make_unique<platform::TPicture>();
  UnlockUpdate();
}

// The steps that reach user code (the navigator's listeners, a layer sync's handlers) each
// let no raise out: a destructor cannot pass one on, and the rest of the teardown still runs.
TVoradIrView::~TVoradIrView() {
  StopOwnIO();
  FTransition.reset();  // freed as it is, without a stop
  platform::WithoutRaise([this] { SetNavigator(nullptr, 0); });
  if (FNavigatorMaster) {
    FNavigatorMaster->FNavigator = nullptr;
    FNavigatorMaster->FNavigatorLocks = 0;
    FNavigatorMaster = nullptr;
  }
  StopSmoothScroll();
  platform::WithoutRaise([this] { SyncLayers(); });
  // The own components go first: they let go of this control while it is whole.
  delete FIO;
  FIO = nullptr;
  delete FProc;
  FProc = nullptr;
  FBackBuffer.reset();
  FSelectionMask.reset();
  FLayers.clear();
  FIEBitmap = nullptr;
  FOwnedLegacyTBitmap.reset();
  IEGDIPlusUnload();
}

void TVoradIrView::StopOwnIO() noexcept {
  if (!FIO) return;
  // A load waiting its turn behind the running one clears the abort flag when it starts: the
  // flag is set again until none is left.
  while (FIO->ThreadCount() > 0) {
    FIO->Aborting = true;
    if (platform::IsMainThread())
      platform::CheckSynchronize(5);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool TVoradIrView::Designing() const { return ComponentState().Contains(TComponentStateItem::csDesigning); }

bool TVoradIrView::HasParentWindow() const { return Parent() != nullptr; }

// --- locks ------------------------------------------------------------------------------

int32_t TVoradIrView::UnlockPaint() {
  if (PaintLockCount > 0) --PaintLockCount;
  if (PaintLockCount == 0) Update();
  return PaintLockCount;
}

int32_t TVoradIrView::UnlockPaintNoUpdate() {
  if (PaintLockCount > 0) --PaintLockCount;
  return PaintLockCount;
}

void TVoradIrView::UnlockUpdate() {
  if (UpdateLockCount > 0) --UpdateLockCount;
  if (UpdateLockCount == 0) Update();
}

void TVoradIrView::UnlockUpdateNoRefresh() {
  if (UpdateLockCount > 0) --UpdateLockCount;
}

// --- image ------------------------------------------------------------------------------

TIEBitmap* TVoradIrView::GetAlphaChannel() { return FIEBitmap->GetAlphaChannel(); }
bool TVoradIrView::HasAlphaChannel() { return FIEBitmap->HasAlphaChannel(); }
void TVoradIrView::RemoveAlphaChannel(bool Merge) { FIEBitmap->RemoveAlphaChannel(Merge, Background()); }

platform::TBitmap* TVoradIrView::GetTBitmap() {
  return FLegacyBitmap && FIEBitmap && FIEBitmap->Location() == ieTBitmap ? FIEBitmap->GetTBitmap() : nullptr;
}

bool TVoradIrView::IsEmpty() { return FIEBitmap->Width() < 2 && FIEBitmap->Height() < 2; }

void TVoradIrView::SetLegacyBitmap(bool Value) {
  if (Value == FLegacyBitmap) return;
  if (!Value) {
    // The pixels leave the GUI bitmap for the container's own storage. The view's first GUI
    // bitmap is freed only once no layer's image wraps it: with another layer current, layer
    // 0's image still does (and one that could not move keeps it too).
    const bool moved = FIEBitmap->SetLocation(ieFile);
    if (moved && !LayerWrapsOwnLegacyBitmap()) FOwnedLegacyTBitmap.reset();
  } else if (!FIEBitmap->SetLocation(ieTBitmap)) {
    return;  // the pixels could not move into a GUI bitmap: the setting stays
  }
  FLegacyBitmap = Value;
  CallBitmapChangeEvents();
  Update();
}

bool TVoradIrView::LayerWrapsOwnLegacyBitmap() const {
  if (!FOwnedLegacyTBitmap) return false;
  for (const auto& l : FLayers)
    if (l->Bitmap && l->Bitmap->Location() == ieTBitmap && l->Bitmap->GetTBitmap() == FOwnedLegacyTBitmap.get())
      return true;
  return false;
}

void TVoradIrView::FillBackground() {
  FIEBitmap->Fill(double(platform::ColorToRGB(Background())));
  FIEBitmap->RemoveAlphaChannel(false);
  Update();
}

void TVoradIrView::ClearImage() {
  // The stop event may free this control (and its engine).
  if (FTransition && FTransition->Running && !FTransition->Stop()) return;
  if (FIEBitmap->Allocate(1, 1, FIEBitmap->PixelFormat() == ieNull ? ie24RGB : FIEBitmap->PixelFormat()))
    FillBackground();
}

void TVoradIrView::Assign(const platform::TPersistent* Source) {
  if (!Source) {
    FillBackground();
  } else if (auto* view = const_cast<TVoradIrView*>(dynamic_cast<const TVoradIrView*>(Source))) {
    // A copy that cannot be made leaves the picture as it was (Assign builds it aside first).
    TakePicture(*view->GetIEBitmap());
    TIEView::SetBackground(view->Background());
    SetDPI(view->DpiX(), view->DpiY());
    Update();
    ImageChange();
  } else if (auto* bmp = const_cast<platform::TBitmap*>(dynamic_cast<const platform::TBitmap*>(Source))) {
    // Converted in memory: a GUI-bitmap image cannot change every format in place.
    TIEBitmap copy;
    const bool copied = copy.SetLocation(ieMemory) && copy.CopyFromTBitmap(bmp);
    // A bitmap of no size or of a format the copy does not read (the device's, a custom one)
    // has no picture to give: the view takes none, as from a view without one.
    using platform::TPixelFormat;
    const TPixelFormat f = bmp->PixelFormat();
    if (bmp->Width() <= 0 || bmp->Height() <= 0 || f == TPixelFormat::pfDevice || f == TPixelFormat::pfCustom) {
      copy.FreeImage(true);
    } else if (!copied ||
               (copy.PixelFormat() != ie1g && copy.PixelFormat() != ie24RGB && !copy.SetPixelFormat(ie24RGB))) {
      throw platform::EOutOfMemory("Out of memory");
    }
    TakePicture(copy);
    Update();
    ImageChange();
  }
}

namespace {
// Whether Copy holds a picture of Source's size, with an alpha channel when Source has one: an
// image whose storage was refused holds no pixels.
bool CopyMade(TIEBitmap& Source, TIEBitmap& Copy) {
  auto whole = [](TIEBitmap& B, TIEBitmap& Like) {
    return !B.IsEmpty() && B.Width() == Like.Width() && B.Height() == Like.Height();
  };
  if (!whole(Copy, Source)) return false;
  return !Source.HasAlphaChannel() || (Copy.HasAlphaChannel() && whole(*Copy.GetAlphaChannel(), *Source.GetAlphaChannel()));
}
}  // namespace

void TVoradIrView::TakePicture(TIEBitmap& Source) {
  // A copy not made leaves the picture as it was (Assign makes every part before it lets go of
  // anything); only a GUI bitmap's own refusal leaves that bitmap empty.
  if (&Source == FIEBitmap) return;
  if (!FIEBitmap->Assign(&Source)) throw platform::EOutOfMemory("Out of memory");
  if (!Source.IsEmpty() && !CopyMade(Source, *FIEBitmap)) throw platform::EOutOfMemory("Out of memory");
}

void TVoradIrView::ImageChange() {
  TIEView::ImageChange();
  OnImageChange(this);
}

void TVoradIrView::SetBackground(TColor Value) {
  TIEView::SetBackground(Value);
  if (Designing()) FillBackground();
  UpdateReason = 4;
  Update();
  ImageChange();
  if (Designing()) Paint();
}

void TVoradIrView::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  TIEView::SetBounds(ALeft, ATop, AWidth, AHeight);
  const auto state = ComponentState();
  const bool designTime = state.Contains(TComponentStateItem::csReading) ||
                          state.Contains(TComponentStateItem::csLoading) || Designing();
  // At design time the image follows the control's size.
  if (designTime && FIEBitmap) {
    if (FIEBitmap->Allocate(Width(), Height(), FIEBitmap->PixelFormat() == ieNull ? ie24RGB : FIEBitmap->PixelFormat()))
      FillBackground();
  }
}

void TVoradIrView::SetZoomFilter(TResampleFilter Value) {
  FSavedZoomFilter = Value;
  if (Value == FZoomFilter) return;
  FZoomFilter = Value;
  Update();
}

void TVoradIrView::SetBackgroundStyle(TIEBackgroundStyle Value) {
  FBackgroundStyle = Value;
  Invalidate();
  UpdateReason = 4;
  Update();
}

void TVoradIrView::SetWallPaper(platform::TPicture* Picture) {
  if (!FWallPaper) FWallPaper = std::make_unique<platform::TPicture>();
  if (Picture)
    FWallPaper->Assign(Picture);
  else
    FWallPaper->SetGraphic(nullptr);
  UpdateReason = 4;
  Update();
}

void TVoradIrView::SetWallPaperStyle(TIEWallPaperStyle Value) {
  if (Value == FWallPaperStyle) return;
  FWallPaperStyle = Value;
  UpdateReason = 4;
  Update();
}

void TVoradIrView::SetEnableAlphaChannel(bool Value) {
  FEnableAlphaChannel = Value;
  Update();
}

// --- layer files -------------------------------------------------------------------------

// The layers file is in ie_view_layers_file.cpp.

// --- own components ---------------------------------------------------------------------

TVoradIrIO* TVoradIrView::GetIO() {
  if (!FIO) {
    FIO = new TVoradIrIO(this);
    FIO->SetAttachedVoradIr(this);
    FIO->OnProgress = FOnProgress;
    FIO->OnFinishWork = FOnFinishWork;
  }
  return FIO;
}

TVoradIrProc* TVoradIrView::GetProc() {
  if (!FProc) {
    FProc = new TVoradIrProc(this);
    FProc->SetAttachedVoradIr(this);
    FProc->OnProgress = FOnProgress;
    FProc->OnFinishWork = FOnFinishWork;
    FProc->OnSaveUndo = FOnSaveUndo;
  }
  return FProc;
}

void TVoradIrView::SetOnProgress(const TIEProgressEvent& Value) {
  FOnProgress = Value;
  if (FIO) FIO->OnProgress = Value;
  if (FProc) FProc->OnProgress = Value;
}

void TVoradIrView::SetOnFinishWork(const platform::TNotifyEvent& Value) {
  FOnFinishWork = Value;
  if (FIO) FIO->OnFinishWork = Value;
  if (FProc) FProc->OnFinishWork = Value;
}

void TVoradIrView::SetOnSaveUndo(const TIESaveUndoEvent& Value) {
  FOnSaveUndo = Value;
  if (FProc) FProc->OnSaveUndo = Value;
}

// --- messages ---------------------------------------------------------------------------

void TVoradIrView::DefaultWndProc(platform::TMessage& Message) {
  using namespace platform;
  switch (Message.Msg) {
    case WM_SIZE:
      TIEView::DefaultWndProc(Message);
      if (!InUpdate) {
        // The stop event is told once the resize is over: its handler may free this control,
        // which the windowing layer goes on using until the resize returns.
        if (FTransition && FTransition->Running && FTransition->Halt() && FTransition->OnTransitionStop.Assigned())
          platform::PostMessage(Handle(), IEM_TRANSITIONSTOP, 0, 0);
        UpdateReason = 4;
        Update();
      }
      return;
    case WM_PAINT: {
      const platform::TRollback<bool> painting(FInPaintMessage, true);
      TIEView::DefaultWndProc(Message);
      return;
    }
    case WM_ERASEBKGND:
      Message.Result = 0;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TIEView::DefaultWndProc(Message);
      Invalidate();
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      TIEView::DefaultWndProc(Message);
      ScrollMessage(Message, Message.Msg == WM_VSCROLL);
      return;
    case WM_MOUSEWHEEL: {
      TIEView::DefaultWndProc(Message);
      TPoint p{LParamX(Message.LParam), LParamY(Message.LParam)};
      p = ScreenToClient(p);
      const bool ctrl = (LoWord(Message.WParam) & MK_CONTROL) != 0;
      DoMouseWheel(static_cast<int16_t>(HiWord(Message.WParam)), p.X, ctrl, p.Y);
      return;
    }
    case CM_WANTSPECIALKEY: {
      TIEView::DefaultWndProc(Message);
      bool handled = false;
      OnSpecialKey(this, static_cast<uint16_t>(Message.WParam), KeyDataToShiftState(Message.LParam), handled);
      if (handled) Message.Result = 1;
      return;
    }
    // Every key, system keys included, is told to the user after the usual handling; the
    // code is what that handling left (0 when a key handler took it).
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      TIEView::DefaultWndProc(Message);
      OnVirtualKey(this, static_cast<uint16_t>(Message.WParam), int32_t(Message.LParam),
                   Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN);
      return;
    case IEM_UPDATE:
      Update();
      return;
    case IEM_TRANSITIONSTOP:
      if (FTransition) FTransition->FireStop();
      return;
    case IEM_NEWFRAME:
    case IEM_EVENT: {
      auto* ds = reinterpret_cast<TIEDirectShow*>(Message.LParam);
      if (!ds || !ds->GraphCreated()) return;
      if (Message.Msg == IEM_EVENT) {
        OnDShowEvent(ds);
        return;
      }
      // Frame notices wait while the handler runs, however it ends.
      ds->FrameNotifyEnabled = false;
      platform::TScopeExit notify([ds] { ds->FrameNotifyEnabled = true; });
      OnDShowNewFrame(ds);
      return;
    }
    case IEM_PROGRESS:
      FOnProgress(this, int32_t(Message.WParam));
      return;
    case IEM_FINISHWORK:
      FOnFinishWork(this);
      return;
    default:
      TIEView::DefaultWndProc(Message);
  }
}

}  // namespace imaging
