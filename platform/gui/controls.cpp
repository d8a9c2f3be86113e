/*
 * Implements the base behaviour of controls: bounds, state, messages, mouse input and painting.
 * Setters such as SetCaption ignore an unchanged value, store a new one, send a CM_ message and
 * then sync the view and mark the control for painting. Perform passes a message to WndProc, where
 * a registered handler takes precedence over DefaultWndProc. Painting is deferred: Invalidate sets
 * FPaintPending, and PaintIfPending clears it and sends WM_PAINT, which graphic and custom
 * controls answer by running Paint on their surface.
 */
#include "platform/gui/controls.h"

#include <algorithm>

#include "platform/gui/actions.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/input.h"
#include "platform/gui/qt_view.h"
#include "platform/gui/surface_canvas.h"
#include "platform/gui/window_registry.h"

namespace platform {

PLATFORM_CLASS_INFO(TControl, TComponent, {
  b.Property("Left", &TControl::Left, &TControl::SetLeft);
  b.Property("Top", &TControl::Top, &TControl::SetTop);
  b.Property("Width", &TControl::Width, &TControl::SetWidth);
  b.Property("Height", &TControl::Height, &TControl::SetHeight);
  b.Property("Visible", &TControl::Visible, &TControl::SetVisible);
  b.Property("Enabled", &TControl::Enabled, &TControl::SetEnabled);
  b.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  b.Field("Hint", &TControl::Hint);
  b.Property("Cursor", &TControl::Cursor, &TControl::SetCursor);
})
PLATFORM_CLASS_INFO(TWinControl, TControl, {})
PLATFORM_CLASS_INFO(TGraphicControl, TControl, {})
PLATFORM_CLASS_INFO(TCustomControl, TWinControl, {})

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  ControlStyle = {TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                  TControlStyleItem::csDoubleClicks};
}

// The action and the parent's FControls hold bare pointers to this control, so both must let go of
// it here, as must the mouse capture. SetAction is virtual, but from this destructor TControl's
// own version runs.
TControl::~TControl() {
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  ForgetMouseControl(this);
  SetAction(nullptr);
  DestroyView();
  if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // The old parent lets go before the new one takes the control, so it is not listed in two
  // places. A null parent only detaches it.
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

// Stores the bounds without telling the view, the parent or any handler; SetBounds adds those
// steps.
void TControl::UpdateBoundsRaw(int32_t L, int32_t T, int32_t W, int32_t H) {
  FLeft = L;
  FTop = T;
  FWidth = W;
  FHeight = H;
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // Clamped before the comparison, so asking for a width of -5 on a control already 0 wide counts
  // as no change.
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  const bool moved = ALeft != FLeft || ATop != FTop;
  const bool sized = AWidth != FWidth || AHeight != FHeight;
  if (!moved && !sized) return;
  UpdateBoundsRaw(ALeft, ATop, AWidth, AHeight);
  BoundsChanged(moved, sized);
  // Comes after the new bounds are stored, for the parent's layout to work from. If the layout
  // sets the same bounds again, the early return above ends the recursion.
  RequestAlign();
}

void TControl::BoundsChanged(bool, bool Sized) {
  if (FView) FView->Sync();
  if (Sized) {
    Invalidate();
    Resize();
  }
}

void TControl::Resize() { OnResize(this); }

void TControl::SetClientSize(int32_t W, int32_t H) {
  const TRect cr = ClientRect();
  // Keeps what the outer size has beyond the client area: at width 200 with a client width of 196,
  // asking for 300 gives 304.
  SetBounds(FLeft, FTop, FWidth - cr.Width() + W, FHeight - cr.Height() + H);
}

// Adds up positions from the root down; a control without a parent holds its position in screen
// coordinates. A form at (100, 50) with margins of 2 has its client origin at (102, 52), and a
// child at (10, 20) without margins then has (112, 72).
TPoint TControl::ClientOrigin() const {
  TPoint p;
  if (FParent) {
    p = FParent->ClientOrigin();
    p.X += FLeft;
    p.Y += FTop;
  } else {
    p = {FLeft, FTop};
  }
  if (auto* w = dynamic_cast<const TWinControl*>(this)) {
    const TRect m = w->NonClientMargins();
    p.X += m.Left;
    p.Y += m.Top;
  }
  return p;
}

TPoint TControl::ClientToScreen(TPoint P) const {
  const TPoint o = ClientOrigin();
  return {P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P) const {
  const TPoint o = ClientOrigin();
  return {P.X - o.X, P.Y - o.Y};
}

void TControl::RequestAlign() {
  if (FParent && FAlign != TAlign::alNone) FParent->AlignControl(this);
}

void TControl::SetAlign(TAlign V) {
  if (V == FAlign) return;
  const TAlign old = FAlign;
  FAlign = V;
  if (FParent) FParent->AlignControl(old != TAlign::alNone || V != TAlign::alNone ? this : nullptr);
}

void TControl::SetVisible(bool V) {
  if (V == FVisible) return;
  FVisible = V;
  // Sent after FVisible is stored, so handlers see the new state. The parent's layout comes last,
  // once the control and its view agree.
  Perform(CM_VISIBLECHANGED, V ? 1 : 0);
  VisibleChanged();
  if (FView) FView->Sync();
  if (FParent) FParent->AlignControl(this);
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  if (FParent) return FParent->Showing();
  // Only the root is asked for a view, so a tree whose form has not been given one counts as not
  // showing, whatever its Visible flags say.
  return FView != nullptr;
}

void TControl::SetEnabled(bool V) {
  if (V == FEnabled) return;
  FEnabled = V;
  Perform(CM_ENABLEDCHANGED);
  EnabledChanged();
  Changed();
}

void TControl::SetCaption(const std::string& V) {
  if (V == FCaption) return;
  FCaption = V;
  Perform(CM_TEXTCHANGED);
  TextChanged();
  Changed();
}

void TControl::SetCursor(TCursor V) {
  if (V == FCursor) return;
  FCursor = V;
  Perform(CM_CURSORCHANGED);
  Changed();
}

void TControl::SetColor(TColorValue V) {
  if (V == FColor) return;
  FColor = V;
  Perform(CM_COLORCHANGED);
  Changed();
}

// A change made outside ApplyParentFont ends the following of the parent's font. Children that
// still follow theirs copy the new font, and their own FontChanged takes it further down the tree.
void TControl::FontChanged() {
  if (!FTakingParentFont) FParentFont = false;
  Perform(CM_FONTCHANGED);
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (TControl* c : w->FControls)
      if (c->FParentFont) c->ApplyParentFont();
  Changed();
}

void TControl::SetParentFont(bool V) {
  FParentFont = V;
  if (V) ApplyParentFont();
}

void TControl::ApplyParentFont() {
  if (!FParent) return;
  // While this is set, FontChanged leaves FParentFont alone. It is reset on the throwing path too,
  // or later direct font changes would no longer end ParentFont.
  FTakingParentFont = true;
  try {
    FFont->Assign(FParent->Font());
  } catch (...) {
    FTakingParentFont = false;
    throw;
  }
  FTakingParentFont = false;
}

// Registers twice with the action: as a client, to copy its state when it changes, and for free
// notification, so that Notification can clear the pointer. Binding copies the state at once;
// unbinding leaves the caption and the other copied values as they are.
void TControl::SetAction(TAction* V) {
  if (V == FAction) return;
  if (FAction) {
    FAction->UnregisterClient(this);
    FAction->RemoveFreeNotification(this);
  }
  FAction = V;
  if (FAction) {
    FAction->RegisterClient(this, [this] { ActionChanged(); });
    FAction->FreeNotification(this);
    ActionChanged();
  }
}

void TControl::ActionChanged() {
  if (!FAction) return;
  SetCaption(FAction->Caption());
  SetEnabled(FAction->Enabled());
  SetVisible(FAction->Visible());
  Hint = FAction->Hint;
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The action is going away by itself, so the pointer is just dropped, without unregistering.
  if (Operation == TOperation::opRemove && AComponent == FAction) FAction = nullptr;
}

void TControl::Changed() {
  if (FView) FView->Sync();
  Invalidate();
}

LRESULT TControl::Perform(uint32_t Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::SetMessageHandler(uint32_t Msg, TMessageHandler Handler) {
  if (Handler)
    FHandlers[Msg] = std::move(Handler);
  else
    FHandlers.erase(Msg);
}

void TControl::WndProc(TMessage& Message) {
  auto it = FHandlers.find(Message.Msg);
  if (it != FHandlers.end()) {
    it->second(Message);  // the handler may replace or remove itself: the call holds it
    return;
  }
  DefaultWndProc(Message);
}

void TControl::DefaultWndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      HandleMouseMessage(Message);
      break;
    case WM_MOUSEWHEEL: {
      // The wheel goes to the form first. On the form itself, or without one, it becomes
      // CM_MOUSEWHEEL, which climbs from parent to parent until a control handles it. The test
      // against this keeps a form from sending the message to itself without end.
      TForm* f = ParentForm();
      if (f && f != this)
        Message.Result = f->Perform(WM_MOUSEWHEEL, Message.WParam, Message.LParam);
      else
        Message.Result = Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
      break;
    }
    case CM_MOUSEWHEEL: {
      // The cast restores the sign: a high word of 0xFF88 is -120, not 65416.
      const int32_t delta = static_cast<int16_t>(HiWord(Message.WParam));
      TShiftState shift = KeysToShiftState(LoWord(Message.WParam));
      const TPoint pos{LParamX(Message.LParam), LParamY(Message.LParam)};
      if (DoMouseWheel(shift, delta, pos))
        Message.Result = 1;
      else if (FParent)
        Message.Result = FParent->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
      break;
    }
    case CM_MOUSEENTER:
      OnMouseEnter(this);
      break;
    case CM_MOUSELEAVE:
      OnMouseLeave(this);
      break;
    case WM_GETDLGCODE:
      Message.Result = 0;
      break;
    case WM_ERASEBKGND:
      // Answered without erasing: controls paint their whole area.
      Message.Result = 1;
      break;
    default:
      break;
  }
}

void TControl::HandleMouseMessage(TMessage& Message) {
  const int32_t x = LParamX(Message.LParam), y = LParamY(Message.LParam);
  TShiftState shift = KeysToShiftState(Message.WParam);
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
      MouseMove(shift, x, y);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
      const bool dbl = Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK ||
                       Message.Msg == WM_MBUTTONDBLCLK;
      // Relies on the message numbers: the left button's come first, then the right's, then the
      // middle's.
      const TMouseButton b = (Message.Msg <= WM_LBUTTONDBLCLK)   ? TMouseButton::mbLeft
                             : (Message.Msg <= WM_RBUTTONDBLCLK) ? TMouseButton::mbRight
                                                                 : TMouseButton::mbMiddle;
      if (dbl) shift.Include(TShiftStateItem::ssDouble);
      // Capturing on the press brings the release here even when the pointer has left the control;
      // the click logic below needs that to clear its flags.
      if (ControlStyle.Contains(TControlStyleItem::csCaptureMouse)) SetCaptureControl(this);
      // A click focuses the controls the keyboard can reach.
      if (auto* w = dynamic_cast<TWinControl*>(this); w && w->TabStop && w->CanFocus() && !w->Focused()) w->SetFocus();
      if (b == TMouseButton::mbLeft) {
        ControlState.Include(TControlStateItem::csLButtonDown);
        if (ControlStyle.Contains(TControlStyleItem::csClickEvents))
          ControlState.Include(TControlStateItem::csClicked);
      }
      // Runs before MouseDown. The press has also set csClicked, so with the default style a
      // double click inside the control raises Click, DblClick and Click again.
      if (dbl && b == TMouseButton::mbLeft && ControlStyle.Contains(TControlStyleItem::csDoubleClicks)) DblClick();
      MouseDown(b, shift, x, y);
      break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      const TMouseButton b = Message.Msg == WM_LBUTTONUP   ? TMouseButton::mbLeft
                             : Message.Msg == WM_RBUTTONUP ? TMouseButton::mbRight
                                                           : TMouseButton::mbMiddle;
      // Read before the flags are cleared. They are cleared before Click runs, so its handlers
      // find the button already up.
      const bool clicked = b == TMouseButton::mbLeft && ControlState.Contains(TControlStateItem::csClicked);
      if (b == TMouseButton::mbLeft) {
        ControlState.Exclude(TControlStateItem::csLButtonDown);
        ControlState.Exclude(TControlStateItem::csClicked);
      }
      // WParam holds the buttons still down, so releasing the left one while the right is held
      // keeps the capture.
      if (GetCaptureControl() == this && (Message.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0)
        SetCaptureControl(nullptr);
      // Only a release inside the control is a click: on one of 75 by 25, a release at (80, 10)
      // raises MouseUp alone.
      if (clicked && Rect(0, 0, FWidth, FHeight).Contains(x, y)) Click();
      MouseUp(b, shift, x, y);
      break;
    }
    default:
      break;
  }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) { OnMouseMove(this, Shift, X, Y); }
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::DblClick() { OnDblClick(this); }

bool TControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
  bool handled = false;
  OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

void TControl::Click() {
  // A handler of its own wins over the bound action, unless it is the action's own.
  if (OnClick.Assigned() && FAction && !(OnClick == FAction->OnExecute))
    OnClick(this);
  else if (FAction)
    FAction->Execute();
  else
    OnClick(this);
}

void TControl::Invalidate() {
  FPaintPending = true;
  if (FView) FView->Invalidate();
}

void TControl::Update() {
  if (!FPaintPending) return;
  // The surface is brought up to date before the view is told to show it.
  PaintIfPending();
  if (FView) FView->PaintNow();
}

void TControl::PaintIfPending() {
  if (!FPaintPending) return;
  // Cleared before painting, so an Invalidate made while WM_PAINT is handled marks the control
  // again instead of being lost.
  FPaintPending = false;
  Perform(WM_PAINT);
}

void TControl::BringToFront() {
  if (!FParent) return;
  // The order of FControls is the stacking order, with the front control last; raise and lower
  // keep the widgets in step with it.
  auto& v = FParent->FControls;
  v.erase(std::find(v.begin(), v.end(), this));
  v.push_back(this);
  if (FView) FView->Widget->raise();
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& v = FParent->FControls;
  v.erase(std::find(v.begin(), v.end(), this));
  v.insert(v.begin(), this);
  if (FView) FView->Widget->lower();
}

// Climbs to the topmost control, so a form placed inside another gives the outer one. The result
// is null when the root is not a form.
TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->FParent) c = c->FParent;
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

std::unique_ptr<TControlView> TControl::CreateView() { return MakePlainView(this); }

void TControl::ViewNeeded() {
  if (FView) return;
  FView = CreateView();
  if (FView) FView->Sync();
}

void TControl::DestroyView() {
  // Works from the leaves up, so a child's view does not outlive its parent's.
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (TControl* c : w->FControls) c->DestroyView();
  FView.reset();
}

void PaintSurfaceControl(TControl* Control) {
  if (auto* cc = dynamic_cast<TCustomControl*>(Control)) {
    // Called for its effect: it sizes the surface and binds the canvas to it before Paint draws.
    // Controls of other kinds are left alone.
    cc->Canvas();
    cc->Paint();
  } else if (auto* gc = dynamic_cast<TGraphicControl*>(Control)) {
    gc->Canvas();
    gc->Paint();
  }
}

// ---------------------------------------------------------------------------
// TGraphicControl, TCustomControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}

// Defaulted here and not in the header because the unique_ptr to TSurfaceCanvas needs the complete
// type to delete it.
TGraphicControl::~TGraphicControl() = default;

TCanvas* TGraphicControl::Canvas() {
  // Each call fits the surface to the current bounds, while the canvas object is made once and
  // bound again. The mask keeps the low 24 bits of the pixel: 0xFFF0F0F0 becomes 0xF0F0F0.
  FSurface.SetSize(FWidth, FHeight, ColorToPixel(FColor) & 0xFFFFFF);
  if (!FCanvas) FCanvas = std::make_unique<TSurfaceCanvas>();
  return FCanvas->Bind(FSurface);
}

TCustomControl::~TCustomControl() = default;

TCanvas* TCustomControl::Canvas() {
  // Uses the client area, which leaves out the window's frame, where TGraphicControl uses its full
  // bounds.
  FSurface.SetSize(ClientWidth(), ClientHeight(), ColorToPixel(FColor) & 0xFFFFFF);
  if (!FCanvas) FCanvas = std::make_unique<TSurfaceCanvas>();
  return FCanvas->Bind(FSurface);
}

void TGraphicControl::DefaultWndProc(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
    PaintSurfaceControl(this);
    return;
  }
  TControl::DefaultWndProc(Message);
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
  ControlStyle.Include(TControlStyleItem::csAcceptsControls);
}

void TCustomControl::DefaultWndProc(TMessage& Message) {
  // WM_PAINT ends here and does not reach TWinControl; a registered handler still comes first,
  // since WndProc looks for it before this runs.
  if (Message.Msg == WM_PAINT) {
    PaintSurfaceControl(this);
    return;
  }
  TWinControl::DefaultWndProc(Message);
}

std::unique_ptr<TControlView> TCustomControl::CreateView() { return MakePlainView(this); }

}  // namespace platform
