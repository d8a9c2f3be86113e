/*
 * Keeps the screen-wide cursor override, the registered cursors, the list of forms and the
 * keyboard focus. A cursor id sits in at most one of the three cursor maps, because each setter
 * erases it from the other two before storing it. Form and control pointers are held without
 * ownership, so RemoveForm and ForgetControl have to drop them before the objects go away.
 */
#include "platform/gui/screen.h"

#include <QGuiApplication>
#include <algorithm>

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/qt_view.h"

namespace platform {

TScreen* Screen = nullptr;

void TScreen::SetCursor(TCursor V) {
  if (V == FCursor) return;
  if (QGuiApplication::instance()) {
    // Qt stacks override cursors, so the earlier one is popped before the next is pushed and at
    // most one entry comes from here.
    if (FCursor != crDefault) QGuiApplication::restoreOverrideCursor();
    if (V != crDefault) QGuiApplication::setOverrideCursor(QtCursor(V));
  }
  FCursor = V;
}

void TScreen::SetCursorImage(TCursor Id, const TWindowSurface& Image, TPoint HotSpot) {
  FCursors.erase(Id);
  FCursorStandards.erase(Id);
  FCursorImages[Id] = TCursorImage{Image, HotSpot};
}

const TScreen::TCursorImage* TScreen::CursorImage(TCursor Id) const {
  auto it = FCursorImages.find(Id);
  return it == FCursorImages.end() ? nullptr : &it->second;
}

void TScreen::SetCursorStandard(TCursor Id, TCursor Standard) {
  if (Id <= 0 || Standard >= 0) return;
  FCursors.erase(Id);
  FCursorImages.erase(Id);
  FCursorStandards[Id] = Standard;
}

TCursor TScreen::CursorStandard(TCursor Id) const {
  auto it = FCursorStandards.find(Id);
  return it == FCursorStandards.end() ? crDefault : it->second;
}

int32_t TScreen::Cursors(TCursor Id) const {
  auto it = FCursors.find(Id);
  return it == FCursors.end() ? 0 : it->second;
}

void TScreen::AddForm(TForm* F) { FForms.push_back(F); }

void TScreen::RemoveForm(TForm* F) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), F), FForms.end());
  if (FActiveForm == F) FActiveForm = nullptr;
  // Asks the focused control for its form, so that control must still be alive at this point.
  if (FFocused && FFocused->ParentForm() == F) FFocused = nullptr;
}

void TScreen::ChangeFocus(TWinControl* C) {
  if (C == FFocused) return;
  TWinControl* old = FFocused;
  FFocused = C;
  if (old) old->Perform(WM_KILLFOCUS, C ? C->Handle() : 0);
  // FFocused already held C while WM_KILLFOCUS ran. If that handler moved the focus elsewhere, the
  // check fails and C is not told it has it.
  if (C && FFocused == C) C->Perform(WM_SETFOCUS, old && old->HandleAllocated() ? old->Handle() : 0);
  if (C && FFocused == C && C->View()) {
    QWidget* w = C->View()->ChildHost();
    if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::ClickFocus);
    w->setFocus(Qt::OtherFocusReason);
  }
}

void TScreen::ForgetControl(TWinControl* C) {
  if (FFocused == C) FFocused = nullptr;
}

}  // namespace platform
