// Private: the Qt widgets behind controls. Included only by platform/gui sources.
#pragma once

#include <QCursor>
#include <QWidget>

#include "platform/gui/controls.h"

class QMenuBar;
class QObject;
class QPainter;
class QScrollBar;

namespace platform {

// The desktop widget of one control. The control's state is the truth; the view
// shows it and turns the user's input into the control's messages.
struct TControlView {
  explicit TControlView(TControl* C) : Control(C) {}
  virtual ~TControlView();
  TControlView(const TControlView&) = delete;
  TControlView& operator=(const TControlView&) = delete;

  // Where the children's widgets live and the offset of the control's client origin in it.
  virtual QWidget* ChildHost() { return Widget; }
  virtual QPoint ClientOffset() const;
  // Takes over position, size, visibility, enabled state and look from the control.
  virtual void Sync();
  virtual void Invalidate();
  virtual void PaintNow();

  TControl* Control;
  QWidget* Widget = nullptr;  // deleted with the view
  QScrollBar* Bars[2] = {nullptr, nullptr};  // horizontal, vertical (children of Widget)

protected:
  void SyncScrollBars();
};

// A plain widget that forwards mouse, wheel, key, focus and paint to its control.
class TQtControlWidget : public QWidget {
public:
  TQtControlWidget(TControl* C, QWidget* Parent);
  TControl* Control;
  // Set on a form's client widget, whose origin is the client origin.
  bool ClientOnly = false;
  QPoint ClientOffsetInWidget() const;

protected:
  void paintEvent(QPaintEvent* E) override;
  void mousePressEvent(QMouseEvent* E) override;
  void mouseReleaseEvent(QMouseEvent* E) override;
  void mouseDoubleClickEvent(QMouseEvent* E) override;
  void mouseMoveEvent(QMouseEvent* E) override;
  void wheelEvent(QWheelEvent* E) override;
  void keyPressEvent(QKeyEvent* E) override;
  void keyReleaseEvent(QKeyEvent* E) override;
  void enterEvent(QEnterEvent* E) override;
  void leaveEvent(QEvent* E) override;
  void focusInEvent(QFocusEvent* E) override;
  void focusOutEvent(QFocusEvent* E) override;
  bool focusNextPrevChild(bool) override { return false; }
  // The look; the default paints the control's surface when it has one, else its colour.
  virtual void PaintLook(QPainter& P);
};

// Builds a plain view for C under its parent's child host (or top-level).
std::unique_ptr<TControlView> MakePlainView(TControl* C);
// Brings the menu bar of a form's window up to date with its main menu, in place.
void FormMenuChanged(TForm* F);
// The desktop menu bar of a form's window; null while the form has no window.
QMenuBar* FormMenuBar(TForm* F);
// A modal form's window blocks input to the others.
void SetFormModality(TForm* F, bool Modal);
QWidget* ParentHostOf(TControl* C);
QColor ToQColor(TColorValue C);
QString ToQString(const std::string& S);
std::string FromQString(const QString& S);
// Paints a surface (top-down 0xAARRGGBB rows) at (0, 0).
void DrawSurface(QPainter& P, const TWindowSurface& S, QPoint At = QPoint(0, 0));

// Runs a callback that came from Qt; an exception goes to the application's handler
// instead of unwinding through Qt.
void GuardedCall(const std::function<void()>& Fn);

// Deletes a desktop object once no callback from Qt is running. A handler may free what
// its own event is being delivered through (a menu whose item runs it, the widget of a
// control it frees) and may pump messages meanwhile; the object is hidden now and goes
// when the loop is back at its top. Deleting it any earlier frees it under Qt's feet.
void DeleteWhenIdle(QObject* Object);
// Deletes what DeleteWhenIdle kept, unless a callback from Qt is running.
void DeleteIdleObjects();
// Deletes it even inside a callback: the windowing layer is going.
void DeleteIdleObjectsNow();

// The desktop cursor of a cursor id (registered ids map through the screen's table).
QCursor QtCursor(TCursor Id);

// Input translation shared by every widget.
TShiftState ShiftFromQt(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons);
uint16_t VirtualKeyFromQt(int QtKey);
int QtKeyFromVirtualKey(uint16_t VK);

}  // namespace platform
