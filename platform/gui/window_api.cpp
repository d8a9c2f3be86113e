/*
 * Functions that take a handle look up its control with FindControl and pass the request on to
 * that control. When no control is found, the rectangle and point functions return false and leave
 * the caller's value untouched. GetParent and GetFocus go the other way, from a control back to a
 * handle, and give 0 when there is none.
 */
#include "platform/gui/window_api.h"

#include "platform/gui/controls.h"
#include "platform/gui/screen.h"

namespace platform {

bool IsWindow(HWND Wnd) { return FindControl(Wnd) != nullptr; }

bool IsWindowVisible(HWND Wnd) {
  TWinControl* c = FindControl(Wnd);
  return c && c->Showing();
}

bool IsWindowEnabled(HWND Wnd) {
  TWinControl* c = FindControl(Wnd);
  return c && c->Enabled();
}

HWND GetParent(HWND Wnd) {
  TWinControl* c = FindControl(Wnd);
  // A parent without an allocated handle gives 0, the same answer as for a window with no parent.
  return c && c->Parent() && c->Parent()->HandleAllocated() ? c->Parent()->Handle() : 0;
}

bool GetClientRect(HWND Wnd, TRect& R) {
  TWinControl* c = FindControl(Wnd);
  if (!c) return false;
  R = c->ClientRect();
  return true;
}

bool GetWindowRect(HWND Wnd, TRect& R) {
  TWinControl* c = FindControl(Wnd);
  if (!c) return false;
  const TRect m = c->NonClientMargins();
  const TPoint o = c->ClientOrigin();
  // Steps back from the client area's corner by the margins: a client origin of (108, 130) with
  // margins 8 and 30 puts the window at (100, 100).
  R = Bounds(o.X - m.Left, o.Y - m.Top, c->Width(), c->Height());
  return true;
}

bool ScreenToClient(HWND Wnd, TPoint& P) {
  TWinControl* c = FindControl(Wnd);
  if (!c) return false;
  P = c->ScreenToClient(P);
  return true;
}

bool ClientToScreen(HWND Wnd, TPoint& P) {
  TWinControl* c = FindControl(Wnd);
  if (!c) return false;
  P = c->ClientToScreen(P);
  return true;
}

bool InvalidateRect(HWND Wnd, const TRect*, bool) {
  TWinControl* c = FindControl(Wnd);
  if (!c) return false;
  // Neither the rectangle nor the erase flag is used, so a request for a small part still marks
  // the whole control.
  c->Invalidate();
  return true;
}

bool UpdateWindow(HWND Wnd) {
  TWinControl* c = FindControl(Wnd);
  if (!c) return false;
  c->Update();
  return true;
}

HWND GetFocus() {
  TWinControl* f = Screen ? Screen->FocusedControl() : nullptr;
  return f && f->HandleAllocated() ? f->Handle() : 0;
}

HWND SetFocus(HWND Wnd) {
  // Must be read before the focus moves, or the new holder would be returned.
  const HWND old = GetFocus();
  if (TWinControl* c = FindControl(Wnd)) {
    if (c->CanFocus()) c->SetFocus();
  }
  return old;
}

}  // namespace platform
