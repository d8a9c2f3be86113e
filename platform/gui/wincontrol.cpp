/*
 * Implements the windowed control: its child list, its handle and view, its client area, and its
 * focus and key handling. Handles are created on demand, parent before child, and destroyed
 * children first; views are built once the parent has one. Changes to the client extent are
 * announced with WM_SIZE and followed by realigning the children. Key and focus messages arrive in
 * DefaultWndProc, which turns them into the overridable KeyDown, KeyUp, KeyPress, DoEnter and
 * DoExit methods.
 */
#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/input.h"
#include "platform/gui/qt_view.h"
#include "platform/gui/window_registry.h"

namespace platform {

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // A window frees the controls it contains, as the class library does.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    // Detached before the delete, so the child's view and handle go while this parent's are still
    // there.
    RemoveControl(c);
    delete c;
  }
  // The raw setter sends no WM_KILLFOCUS, so a control being destroyed gets no exit event.
  if (Screen && Screen->FocusedControl() == this) Screen->SetFocusedControlRaw(nullptr);
  // The derived parts of the object are already gone, so overrides in derived classes no longer
  // see the WM_DESTROY sent from here.
  DestroyHandle();
}

void TWinControl::InsertControl(TControl* AControl) {
  if (!AControl || AControl->FParent == this) return;
  // Leaving the old parent first keeps a control in one child list at a time, and takes down its
  // view and handle there.
  if (AControl->FParent) AControl->FParent->RemoveControl(AControl);
  FControls.push_back(AControl);
  AControl->FParent = this;
  if (AControl->FParentFont) AControl->ApplyParentFont();
  // Without a view of its own the parent creates none for the child; ViewTreeNeeded does it later
  // for the whole branch.
  if (FView) {
    if (auto* w = dynamic_cast<TWinControl*>(AControl))
      w->ViewTreeNeeded();
    else
      AControl->ViewNeeded();
  }
  if (AControl->FAlign != TAlign::alNone) AlignControl(AControl);
}

void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  AControl->DestroyView();
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) w->DestroyHandle();
  FControls.erase(it);
  AControl->FParent = nullptr;
  // A hidden or unaligned child took no space from its siblings, so they need no new layout.
  if (AControl->FAlign != TAlign::alNone && AControl->FVisible) Realign();
}

bool TWinControl::ContainsControl(const TControl* AControl) const {
  for (const TControl* c = AControl; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

HWND TWinControl::Handle() {
  if (!FHandle) {
    if (FParent) FParent->HandleNeeded();
    CreateWnd();
  }
  return FHandle;
}

void TWinControl::CreateWnd() {
  // Stored before WM_CREATE is sent, so a handler that asks for Handle gets this one instead of
  // creating another.
  FHandle = AllocateWindowHandle(this);
  if (FParent && FParent->FView) ViewNeeded();
  Perform(WM_CREATE);
}

void TWinControl::DestroyWnd() {
  // Sent while the handle is still valid, so handlers can use it.
  Perform(WM_DESTROY);
  ReleaseWindowHandle(FHandle);
  FHandle = 0;
}

void TWinControl::DestroyHandle() {
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  if (FHandle) DestroyWnd();
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  // Remembered first, because DestroyView clears it. Without a view only this control's handle is
  // made again here; its children get theirs on demand.
  const bool hadView = FView != nullptr;
  DestroyView();
  DestroyHandle();
  HandleNeeded();
  if (hadView) ViewTreeNeeded();
}

void TWinControl::ViewTreeNeeded() {
  HandleNeeded();
  ViewNeeded();
  for (TControl* c : FControls) {
    if (auto* w = dynamic_cast<TWinControl*>(c))
      w->ViewTreeNeeded();
    else
      c->ViewNeeded();
  }
  if (FView) FView->Sync();
}

TRect TWinControl::ClientRect() const {
  const TRect m = NonClientMargins();
  int32_t w = FWidth - m.Left - m.Right, h = FHeight - m.Top - m.Bottom;
  if (FVScroll.Shown) w -= ScrollBarWidth;
  if (FHScroll.Shown) h -= ScrollBarWidth;
  // Never negative: a control 10 wide with margins of 6 on both sides has a client width of 0.
  return Rect(0, 0, std::max(w, 0), std::max(h, 0));
}

void TWinControl::SetBorderSize(int32_t V) {
  if (V == FBorderSize) return;
  const TRect before = ClientRect();
  FBorderSize = V;
  if (FView) FView->Sync();
  // A border change that leaves the client area as it was, for example when it is already empty,
  // sends no WM_SIZE.
  if (!(ClientRect() == before)) BoundsChanged(false, true);
}

void TWinControl::BoundsChanged(bool, bool Sized) {
  if (FView) FView->Sync();
  if (Sized) {
    Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(ClientWidth(), ClientHeight()));
    // Children are aligned before Resize, so code run from there finds them in their new places.
    Realign();
    Invalidate();
    Resize();
  }
}

void TWinControl::SetVisible(bool V) {
  // Hiding the focused control clears the focus through the raw setter, so no WM_KILLFOCUS is
  // sent.
  if (!V && Focused() && Screen) Screen->SetFocusedControlRaw(nullptr);
  TControl::SetVisible(V);
}

void TWinControl::ShowScrollBar(bool Vertical, bool Show) {
  TScrollBarState& s = Vertical ? FVScroll : FHScroll;
  if (s.Shown == Show) return;
  s.Shown = Show;
  ScrollBarsChanged();
  // The client extent changed: the size notification arrives before this returns.
  Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(ClientWidth(), ClientHeight()));
  Realign();
  Invalidate();
}

void TWinControl::ScrollBarsChanged() {
  if (FView) FView->Sync();
}

// ---------------------------------------------------------------------------
// Focus and keys

bool TWinControl::CanFocus() const {
  // One hidden or disabled ancestor is enough to refuse the focus.
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // The form's active control is updated before the focus messages go out, so enter and exit
  // handlers already see it. A form is not its own active control and passes nullptr.
  if (TForm* f = ParentForm()) f->SetActiveControl(this == f ? nullptr : this);
  if (Screen) Screen->ChangeFocus(this);
}

bool TWinControl::Focused() const { return Screen && Screen->FocusedControl() == this; }

void TWinControl::DoEnter() { OnEnter(this); }
void TWinControl::DoExit() { OnExit(this); }

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) { OnKeyDown(this, Key, Shift); }
void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) { OnKeyUp(this, Key, Shift); }
void TWinControl::KeyPress(char& Key) { OnKeyPress(this, Key); }

void TWinControl::HandleKeyMessage(TMessage& Message) {
  const TShiftState shift = CurrentKeyShiftState();
  TForm* form = ParentForm();
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Shortcuts of menus and actions come first, then the form's key preview.
      if (form && form->IsShortCut(ShortCutFromKey(static_cast<uint16_t>(Message.WParam), shift))) {
        Message.Result = 1;
        return;
      }
      uint16_t key = static_cast<uint16_t>(Message.WParam);
      // The form previews the key unless it is the target itself, which would handle the key
      // twice. Setting the key to 0 there keeps it from the control.
      if (form && form != this && form->KeyPreview) {
        form->KeyDown(key, shift);
        if (key == 0) return;
      }
      KeyDown(key, shift);
      if (key != 0 && form && (key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB) &&
          Perform(CM_WANTSPECIALKEY, key) == 0) {
        // Reached only if the handlers left the key alone and the control refused
        // CM_WANTSPECIALKEY. Tab in a TEdit goes to the form, since its reply lacks DLGC_WANTTAB.
        const LRESULT code = Perform(WM_GETDLGCODE);
        const bool wants = key == VK_TAB ? (code & DLGC_WANTTAB) : (code & DLGC_WANTALLKEYS);
        if (!wants) form->Perform(CM_DIALOGKEY, key);
      }
      // Writes back what the handlers left, so 0 marks a consumed key.
      Message.WParam = key;
      break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      uint16_t key = static_cast<uint16_t>(Message.WParam);
      if (form && form != this && form->KeyPreview) {
        form->KeyUp(key, shift);
        if (key == 0) return;
      }
      KeyUp(key, shift);
      break;
    }
    case WM_CHAR: {
      char ch = static_cast<char>(Message.WParam);
      if (form && form != this && form->KeyPreview) {
        form->KeyPress(ch);
        if (ch == 0) return;
      }
      KeyPress(ch);
      // The unsigned cast keeps a char such as 0xE9 from being sign-extended in WParam.
      Message.WParam = static_cast<unsigned char>(ch);
      break;
    }
    default:
      break;
  }
}

void TWinControl::DefaultWndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
      HandleKeyMessage(Message);
      break;
    case WM_SETFOCUS:
      DoEnter();
      break;
    case WM_KILLFOCUS:
      DoExit();
      break;
    case WM_PAINT:
      // Ends here and is not passed on to TControl.
      break;
    default:
      TControl::DefaultWndProc(Message);
  }
}

}  // namespace platform
