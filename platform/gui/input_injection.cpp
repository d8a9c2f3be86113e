/*
 * Builds Qt mouse, wheel and key events from client coordinates and a shift state and sends them
 * synchronously, so the handlers have run when a call returns. Presses, releases and moves go
 * through SendMouse, which prefers the top-level window; the second half of a double click, the
 * wheel and keys go straight to a widget. The menu functions look up the open menus anew on each
 * call, find an entry by caption and click the centre of its rectangle. No state is kept between
 * calls, so a caller simulating a drag must pass the held buttons itself.
 */
#include "platform/gui/input_injection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/qt_view.h"
#include "platform/rtl/sysutils.h"

namespace platform {

namespace {

// C must not be null. A control without a widget throws before any event is built; a widget that
// exists but is hidden passes, and SendMouse handles that case.
QWidget* WidgetOf(TControl* C) {
  if (!C->View() || !C->View()->Widget) throw EInvalidOperation("Input to a control that is not shown");
  return C->View()->Widget;
}

// Reads the keys only. A set of ssCtrl and ssLeft gives ControlModifier here and LeftButton in
// HeldButtons.
Qt::KeyboardModifiers QtMods(TShiftState S) {
  Qt::KeyboardModifiers m;
  if (S.Contains(TShiftStateItem::ssShift)) m |= Qt::ShiftModifier;
  if (S.Contains(TShiftStateItem::ssCtrl)) m |= Qt::ControlModifier;
  if (S.Contains(TShiftStateItem::ssAlt)) m |= Qt::AltModifier;
  return m;
}

Qt::MouseButton QtButton(TMouseButton B) {
  return B == TMouseButton::mbRight ? Qt::RightButton : B == TMouseButton::mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

Qt::MouseButtons HeldButtons(TShiftState S) {
  Qt::MouseButtons b;
  if (S.Contains(TShiftStateItem::ssLeft)) b |= Qt::LeftButton;
  if (S.Contains(TShiftStateItem::ssRight)) b |= Qt::RightButton;
  if (S.Contains(TShiftStateItem::ssMiddle)) b |= Qt::MiddleButton;
  return b;
}

// Sends to the top-level window when it has one, so that Qt picks the receiving
// widget and keeps the implicit grab of a pressed button.
void SendMouse(TControl* Target, QEvent::Type Type, Qt::MouseButton Button, Qt::MouseButtons Buttons, int32_t X,
               int32_t Y, TShiftState Mods) {
  QWidget* w = WidgetOf(Target);
  QPoint local(X, Y);
  // X and Y count from the client origin, Qt counts from the widget's corner. With a client offset
  // of (2, 20), the point (5, 5) becomes (7, 25).
  if (auto* cw = dynamic_cast<TQtControlWidget*>(w)) local += cw->ClientOffsetInWidget();
  // When children live in a separate host widget, the point is measured from that host, so the
  // offset added above is dropped again.
  if (auto* f = dynamic_cast<TWinControl*>(Target); f && f->View()->ChildHost() != w) {
    w = f->View()->ChildHost();
    local = QPoint(X, Y);
  }
  const QPoint global = w->mapToGlobal(local);
  QWidget* top = w->window();
  QWindow* win = top->windowHandle();
  // Delivery through the window needs coordinates relative to the top-level widget. Without a
  // native window, or while it is hidden, the event goes directly to the widget in its own
  // coordinates.
  if (win && top->isVisible()) {
    const QPoint inWin = w->mapTo(top, local);
    QMouseEvent e(Type, QPointF(inWin), QPointF(inWin), QPointF(global), Button, Buttons, QtMods(Mods));
    QGuiApplication::sendEvent(win, &e);
  } else {
    QMouseEvent e(Type, QPointF(local), QPointF(local), QPointF(global), Button, Buttons, QtMods(Mods));
    QApplication::sendEvent(w, &e);
  }
}

}  // namespace

void InjectMouseDown(TControl* Target, TMouseButton Button, int32_t X, int32_t Y, TShiftState Modifiers) {
  // Qt counts the button that causes a press among the held ones, but not the one that causes a
  // release. Pressing the right button with ssLeft set gives left and right; releasing it gives
  // left alone.
  SendMouse(Target, QEvent::MouseButtonPress, QtButton(Button), HeldButtons(Modifiers) | QtButton(Button), X, Y,
            Modifiers);
}

void InjectMouseUp(TControl* Target, TMouseButton Button, int32_t X, int32_t Y, TShiftState Modifiers) {
  SendMouse(Target, QEvent::MouseButtonRelease, QtButton(Button), HeldButtons(Modifiers) & ~QtButton(Button), X, Y,
            Modifiers);
}

// Without a held button in Modifiers this is hovering, which Qt passes on only to widgets that
// track the mouse; a drag needs ssLeft or another button.
void InjectMouseMove(TControl* Target, int32_t X, int32_t Y, TShiftState Modifiers) {
  SendMouse(Target, QEvent::MouseMove, Qt::NoButton, HeldButtons(Modifiers), X, Y, Modifiers);
}

// Target must still exist and have a widget after the press handlers ran, since the release looks
// the widget up again.
void InjectClick(TControl* Target, int32_t X, int32_t Y, TShiftState Modifiers) {
  InjectMouseDown(Target, TMouseButton::mbLeft, X, Y, Modifiers);
  InjectMouseUp(Target, TMouseButton::mbLeft, X, Y, Modifiers);
}

void InjectDoubleClick(TControl* Target, int32_t X, int32_t Y) {
  InjectClick(Target, X, Y);
  // The second click straight to the widget, as the desktop's double-click event
  // and its release.
  QWidget* w = WidgetOf(Target);
  QPoint local(X, Y);
  if (auto* cw = dynamic_cast<TQtControlWidget*>(w)) local += cw->ClientOffsetInWidget();
  const QPoint global = w->mapToGlobal(local);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(local), QPointF(local), QPointF(global), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &dbl);
  // No button is left in the held set, because the left one has just gone up.
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(local), QPointF(local), QPointF(global), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &up);
}

void InjectWheel(TControl* Target, int32_t Delta, int32_t X, int32_t Y, TShiftState Modifiers) {
  QWidget* w = WidgetOf(Target);
  QPoint local(X, Y);
  if (auto* cw = dynamic_cast<TQtControlWidget*>(w)) local += cw->ClientOffsetInWidget();
  if (auto* f = dynamic_cast<TWinControl*>(Target); f && f->View()->ChildHost() != w) {
    w = f->View()->ChildHost();
    local = QPoint(X, Y);
  }
  // Delta becomes the vertical angle and the pixel distance stays empty, as for a notched wheel:
  // -240 is two notches towards the user.
  QWheelEvent e(QPointF(local), QPointF(w->mapToGlobal(local)), QPoint(), QPoint(0, Delta), HeldButtons(Modifiers),
                QtMods(Modifiers), Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

void InjectKey(TControl* Target, uint16_t VirtualKey, TShiftState Modifiers, char Ch) {
  QWidget* w = WidgetOf(Target);
  // For a windowed control the child host takes the keys instead of the widget found above, but
  // the lookup has still checked that the control has one.
  if (auto* f = dynamic_cast<TWinControl*>(Target)) w = f->View()->ChildHost();
  // The text is independent of the virtual key, so the caller passes both: key 65 with 'a' types a
  // small a. A zero Ch leaves the text empty, as for a function key.
  const QString text = Ch ? QString(QChar::fromLatin1(Ch)) : QString();
  QKeyEvent down(QEvent::KeyPress, QtKeyFromVirtualKey(VirtualKey), QtMods(Modifiers), text);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, QtKeyFromVirtualKey(VirtualKey), QtMods(Modifiers), text);
  QApplication::sendEvent(w, &up);
}

namespace {

// An action's caption as the user reads it: no accelerator marks, no shortcut column.
QString ShownCaption(const QAction* A) {
  QString t = A->text();
  // Qt keeps the shortcut column after a tab, so "&Save\tCtrl+S" is compared as "Save".
  const qsizetype tab = t.indexOf('\t');
  if (tab >= 0) t.truncate(tab);
  return t.remove('&');
}

// Press and release at a point of the screen, delivered to the window there as the
// desktop delivers a click: an open pop-up menu takes it whichever window it reaches.
void ClickAtScreen(QWidget* Under, const QPoint& Global) {
  QWidget* top = Under->window();
  QWindow* win = top->windowHandle();
  if (!win) return;
  const QPointF inWin = top->mapFromGlobal(Global);
  QMouseEvent down(QEvent::MouseButtonPress, inWin, inWin, QPointF(Global), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QGuiApplication::sendEvent(win, &down);
  // The press may have closed the window (a menu choice that ends it); the release then
  // goes to whatever is under the point now.
  QWidget* after = QApplication::activePopupWidget();
  // An open pop-up comes first because it takes the mouse wherever the point lies, then the window
  // at the point, then the one that was pressed.
  if (!after) after = QApplication::topLevelAt(Global);
  if (!after) after = top;
  QWindow* upWin = after->window()->windowHandle();
  if (!upWin) return;
  // The receiving window may differ from the pressed one, so the point is mapped again from the
  // screen.
  const QPointF inUp = after->window()->mapFromGlobal(Global);
  QMouseEvent up(QEvent::MouseButtonRelease, inUp, inUp, QPointF(Global), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QGuiApplication::sendEvent(upWin, &up);
}

// Clicks the shown entry of a menu bar or a menu whose caption is Caption.
template <class THost>
bool ClickEntry(THost* Host, const std::string& Caption) {
  // Both sides lose their '&', so "&File" and "File" find the same entry; case still counts.
  const QString want = ToQString(Caption).remove('&');
  for (QAction* a : Host->actions()) {
    if (!a->isVisible() || a->isSeparator() || ShownCaption(a) != want) continue;
    const QRect r = Host->actionGeometry(a);
    // The first match decides: if it has no rectangle on screen, later entries with the same
    // caption are not tried.
    if (r.isEmpty()) return false;
    ClickAtScreen(Host, Host->mapToGlobal(r.center()));
    // True means a match was found and clicked at. Whether the entry is enabled is not checked
    // here; ShownMenuItem reports that.
    return true;
  }
  return false;
}

}  // namespace

bool InjectMenuBarClick(TForm* Form, const std::string& Caption) {
  QMenuBar* bar = Form ? FormMenuBar(Form) : nullptr;
  return bar && bar->isVisible() && ClickEntry(bar, Caption);
}

bool InjectMenuClick(const std::string& Caption) {
  // The active pop-up is the one opened last, so a sub-menu is searched and its parent is not. A
  // pop-up of another kind, such as a combo box list, gives false.
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  return menu && ClickEntry(menu, Caption);
}

TShownMenuItem ShownMenuItem(const std::string& Caption) {
  const QString want = ToQString(Caption).remove('&');
  // Looks through all visible menus, not just the active one, so a parent's items are still found
  // while its sub-menu is open.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (!menu || !menu->isVisible()) continue;
    for (QAction* a : menu->actions())
      if (a->isVisible() && !a->isSeparator() && ShownCaption(a) == want)
        return {true, a->isEnabled(), a->isChecked()};
  }
  return {};
}

bool InjectMenuEscape() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return false;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(menu, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(menu, &release);
  return true;
}

int32_t OpenMenuCount() {
  int32_t n = 0;
  // Menus that exist but are closed are also top-level widgets, hence the visibility test.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMenu*>(w) && w->isVisible()) ++n;
  return n;
}

}  // namespace platform
