/*
 * Connects controls to Qt widgets and translates in both directions. State flows out through Sync,
 * which copies geometry, font, cursor and scroll bars to the widget, and through paintEvent, which
 * draws the control's colour or stored surface. Input flows in as Qt events, which become window
 * messages for the control, the mouse capture holder or the focused control. Handlers run inside
 * GuardedCall, which counts nesting, and objects queued by DeleteWhenIdle are freed by
 * DeleteIdleObjects only when that count is zero. The counter and the queue are shared by all
 * views.
 */
#include "platform/gui/qt_view.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/input.h"

namespace platform {

// ---------------------------------------------------------------------------
// Helpers

QString ToQString(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

std::string FromQString(const QString& S) { return S.toUtf8().toStdString(); }

QColor ToQColor(TColorValue C) { return QColor::fromRgb(ColorToPixel(C)); }

// Tries the built-in ids first, then an alias to a built-in id, then a cursor image, then a Qt
// shape number registered for a positive id. The arrow is the answer when none of these fits, also
// while Screen is null.
QCursor QtCursor(TCursor Id) {
  switch (Id) {
    case crNone: return QCursor(Qt::BlankCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crUpArrow: return QCursor(Qt::UpArrowCursor);
    case crHourGlass:
    case crSQLWait: return QCursor(Qt::WaitCursor);
    case crDrag:
    case crMultiDrag: return QCursor(Qt::DragCopyCursor);
    case crNoDrop:
    case crNo: return QCursor(Qt::ForbiddenCursor);
    case crHSplit: return QCursor(Qt::SplitHCursor);
    case crVSplit: return QCursor(Qt::SplitVCursor);
    case crAppStart: return QCursor(Qt::BusyCursor);
    case crHelp: return QCursor(Qt::WhatsThisCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    case crSizeAll: return QCursor(Qt::SizeAllCursor);
    default: break;
  }
  // Aliases lead to built-in ids only, so this recursion ends at once.
  if (const TCursor standard = Screen ? Screen->CursorStandard(Id) : crDefault; standard < 0) return QtCursor(standard);
  if (const TScreen::TCursorImage* ci = Screen ? Screen->CursorImage(Id) : nullptr) {
    const TWindowSurface& s = ci->Image;
    if (s.Width() > 0 && s.Height() > 0) {
      // This QImage only borrows the surface's rows, so copy() takes the pixels before the cursor
      // is built. ARGB32 keeps the alpha channel, which lets parts of the cursor be transparent.
      const QImage img(reinterpret_cast<const uchar*>(s.Scanline(0)), s.Width(), s.Height(), s.Stride(),
                       QImage::Format_ARGB32);
      return QCursor(QPixmap::fromImage(img.copy()), ci->HotSpot.X, ci->HotSpot.Y);
    }
  }
  if (Id > 0 && Screen && Screen->CursorRegistered(Id)) {
    const int shape = Screen->Cursors(Id);
    // The range check keeps the cast within Qt's standard shapes; the bitmap and custom shape
    // numbers lie above LastCursor.
    if (shape >= 0 && shape <= Qt::LastCursor) return QCursor(static_cast<Qt::CursorShape>(shape));
  }
  return QCursor(Qt::ArrowCursor);
}

void DrawSurface(QPainter& P, const TWindowSurface& S, QPoint At) {
  if (S.Width() <= 0 || S.Height() <= 0) return;
  // RGB32 ignores the top byte of each pixel, so the surface is drawn opaque whatever its alpha
  // holds.
  const QImage img(reinterpret_cast<const uchar*>(S.Scanline(0)), S.Width(), S.Height(), S.Width() * 4,
                   QImage::Format_RGB32);
  P.drawImage(At, img);
}

namespace {

// Callbacks from Qt running now (nested when a handler pumps messages); GUI thread only.
int GCallbackDepth = 0;
// QPointer turns null when its object dies some other way, for example with its parent widget, so
// an entry cannot lead to a second delete.
std::vector<QPointer<QObject>> GIdleDeletes;

}  // namespace

// The depth is lowered by a destructor, so it also drops if HandleException itself throws. It
// still counts while HandleException runs, which keeps queued objects alive during any message
// pumping there. Without an Application the exception is swallowed.
void GuardedCall(const std::function<void()>& Fn) {
  struct TDepth {
    TDepth() { ++GCallbackDepth; }
    ~TDepth() { --GCallbackDepth; }
  } depth;
  try {
    Fn();
  } catch (...) {
    if (Application) Application->HandleException(nullptr);
  }
}

// Queuing the same object twice does no harm: the first delete turns the other entry null.
void DeleteWhenIdle(QObject* Object) {
  if (!Object) return;
  if (Object->isWidgetType()) static_cast<QWidget*>(Object)->hide();
  GIdleDeletes.emplace_back(Object);
}

void DeleteIdleObjectsNow() {
  // Deleting one may delete others of the list (its children): their pointers turn null.
  while (!GIdleDeletes.empty()) {
    // The entry leaves the list before the delete, because a destructor may queue more objects and
    // so change the vector. The loop then picks those up too.
    QPointer<QObject> o = GIdleDeletes.back();
    GIdleDeletes.pop_back();
    delete o.data();
  }
}

void DeleteIdleObjects() {
  // At a depth above zero the list is left as it is, and a later call made outside callbacks
  // empties it.
  if (GCallbackDepth == 0) DeleteIdleObjectsNow();
}

// Buttons is the state Qt reports after the event: a press includes the button just pressed, a
// release no longer includes it.
TShiftState ShiftFromQt(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
  TShiftState s;
  if (Mods & Qt::ShiftModifier) s.Include(TShiftStateItem::ssShift);
  if (Mods & Qt::ControlModifier) s.Include(TShiftStateItem::ssCtrl);
  if (Mods & Qt::AltModifier) s.Include(TShiftStateItem::ssAlt);
  if (Buttons & Qt::LeftButton) s.Include(TShiftStateItem::ssLeft);
  if (Buttons & Qt::RightButton) s.Include(TShiftStateItem::ssRight);
  if (Buttons & Qt::MiddleButton) s.Include(TShiftStateItem::ssMiddle);
  return s;
}

namespace {

// One Qt key and its virtual key; the table is searched in both directions.
struct TKeyPair {
  int Qt;
  uint16_t VK;
};

// Order matters where a virtual key occurs twice. Return stands before Enter, so both give
// VK_RETURN, but VK_RETURN leads back to Key_Return.
constexpr TKeyPair KeyTable[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT},   {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},       {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
};

}  // namespace

// Letters and digits have the same codes on both sides, so they pass unchanged. A result of 0
// means the key has no virtual key here, and callers test for it.
uint16_t VirtualKeyFromQt(int QtKey) {
  if ((QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) || (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9))
    return static_cast<uint16_t>(QtKey);
  // Both sides number the function keys in sequence, so the distance from F1 carries over: F5 is 4
  // past Key_F1 and becomes VK_F1 + 4.
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F12) return static_cast<uint16_t>(VK_F1 + (QtKey - Qt::Key_F1));
  for (const TKeyPair& p : KeyTable)
    if (p.Qt == QtKey) return p.VK;
  return 0;
}

// The inverse of VirtualKeyFromQt, again with 0 for a key that has no counterpart.
int QtKeyFromVirtualKey(uint16_t VK) {
  if ((VK >= 'A' && VK <= 'Z') || (VK >= '0' && VK <= '9')) return VK;
  if (VK >= VK_F1 && VK <= VK_F12) return Qt::Key_F1 + (VK - VK_F1);
  for (const TKeyPair& p : KeyTable)
    if (p.VK == VK) return p.Qt;
  return 0;
}

// ---------------------------------------------------------------------------
// TControlView

TControlView::~TControlView() {
  // The widget may be in the middle of delivering the event whose handler freed the
  // control: it forgets the control now and goes when the loop next runs.
  for (QScrollBar* b : Bars)
    if (b) QObject::disconnect(b, nullptr, nullptr, nullptr);
  // The widget's handlers test Control before using it, so clearing it turns late events into
  // no-ops. Widgets of other classes have no such pointer.
  if (auto* w = dynamic_cast<TQtControlWidget*>(Widget)) w->Control = nullptr;
  // The scroll bars are children of the widget and go with it, so they need no delete of their
  // own.
  DeleteWhenIdle(Widget);
  Widget = nullptr;
}

// Only a window control has margins; for other controls the client origin is the widget's corner.
QPoint TControlView::ClientOffset() const {
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    const TRect m = w->NonClientMargins();
    return QPoint(m.Left, m.Top);
  }
  return QPoint(0, 0);
}

void TControlView::Sync() {
  if (!Widget) return;
  QPoint off(0, 0);
  // A control's Left and Top count from its parent's client origin. If the children live directly
  // in the parent's widget, its margins must be added: with a left margin of 2, Left 10 becomes x
  // 12. A separate child host already starts at the client origin, so nothing is added.
  if (TWinControl* p = Control->Parent())
    if (p->View()) off = p->View()->ChildHost() == p->View()->Widget ? p->View()->ClientOffset() : QPoint(0, 0);
  Widget->setGeometry(off.x() + Control->Left(), off.y() + Control->Top(), Control->Width(), Control->Height());
  Widget->setEnabled(Control->Enabled());
  Widget->setCursor(QtCursor(Control->Cursor()));
  QFont font(ToQString(Control->Font()->Name()));
  const int32_t h = Control->Font()->Height();
  // A negative height is the character height itself, a positive one the cell height: -13 gives 13
  // pixels, 20 gives 16. Zero keeps Qt's default size.
  if (h != 0) font.setPixelSize(h < 0 ? -h : h * 4 / 5);  // a cell height holds some leading
  Widget->setFont(font);
  Widget->setVisible(Control->Visible());
  SyncScrollBars();
  Widget->update();
}

// The window's scroll bars as desktop scroll bars; the user's scrolling becomes
// WM_HSCROLL / WM_VSCROLL, and the bar then shows what the window set.
void TControlView::SyncScrollBars() {
  auto* w = dynamic_cast<TWinControl*>(Control);
  if (!w) return;
  const TRect m = w->NonClientMargins();
  const TRect cr = w->ClientRect();
  for (int vert = 0; vert < 2; ++vert) {
    const TWinControl::TScrollBarState& s = w->ScrollBar(vert == 1);
    QScrollBar*& bar = Bars[vert];
    if (!s.Shown) {
      if (bar) bar->hide();
      continue;
    }
    // A bar is made the first time it is shown and afterwards only hidden, so its connections are
    // made once.
    if (!bar) {
      bar = new QScrollBar(vert ? Qt::Vertical : Qt::Horizontal, Widget);
      QScrollBar* b = bar;
      const uint32_t msg = vert ? WM_VSCROLL : WM_HSCROLL;
      // Packs the code into the low word and the position into the high word: position 300 with
      // SB_THUMBTRACK (5) gives 0x012C0005. Afterwards the slider takes the position the window
      // holds, so it springs back if the handler did not scroll. The slider position is set rather
      // than the value because Qt copies it to the value once actionTriggered returns.
      auto send = [w, b, msg, vert](uint16_t code, int pos) {
        GuardedCall([&] { w->Perform(msg, (static_cast<WPARAM>(static_cast<uint16_t>(pos)) << 16) | code); });
        const TWinControl::TScrollBarState& now = w->ScrollBar(vert == 1);
        b->setSliderPosition(now.Pos);
      };
      // actionTriggered reports the user's actions and not setValue, so positions set by
      // SyncScrollBars do not come back as scroll messages.
      QObject::connect(b, &QScrollBar::actionTriggered, b, [b, send](int action) {
        switch (action) {
          case QAbstractSlider::SliderSingleStepAdd: send(SB_LINEDOWN, 0); break;
          case QAbstractSlider::SliderSingleStepSub: send(SB_LINEUP, 0); break;
          case QAbstractSlider::SliderPageStepAdd: send(SB_PAGEDOWN, 0); break;
          case QAbstractSlider::SliderPageStepSub: send(SB_PAGEUP, 0); break;
          case QAbstractSlider::SliderToMinimum: send(SB_TOP, 0); break;
          case QAbstractSlider::SliderToMaximum: send(SB_BOTTOM, 0); break;
          case QAbstractSlider::SliderMove: send(SB_THUMBTRACK, b->sliderPosition()); break;
          default: break;
        }
      });
      // Letting go of the thumb sends the final position first and then the end of scrolling.
      QObject::connect(b, &QScrollBar::sliderReleased, b, [b, send] {
        send(SB_THUMBPOSITION, b->sliderPosition());
        send(SB_ENDSCROLL, 0);
      });
    }
    // Range and value changes below emit no signals while this blocker lives.
    const QSignalBlocker block(bar);
    // Qt's maximum is the last position the thumb can reach, while s.Max counts the last page in.
    // Min 0, Max 99 and Page 10 give 0..90. A page of 0 counts as 1, and the outer max keeps the
    // range from inverting when the page exceeds it.
    bar->setRange(s.Min, std::max(s.Min, s.Max - std::max(s.Page, 1) + 1));
    bar->setPageStep(std::max(s.Page, 1));
    bar->setValue(s.Pos);
    bar->setEnabled(s.Enabled);
    // The bars lie outside the client rectangle, the vertical one at its right edge and the
    // horizontal one below it.
    if (vert)
      bar->setGeometry(m.Left + cr.Width(), m.Top, ScrollBarWidth, cr.Height());
    else
      bar->setGeometry(m.Left, m.Top + cr.Height(), cr.Width(), ScrollBarWidth);
    bar->show();
  }
}

void TControlView::Invalidate() {
  if (Widget) Widget->update();
}

// Paints before it returns, whereas Invalidate only asks for a paint that Qt may merge with
// others.
void TControlView::PaintNow() {
  if (Widget) Widget->repaint();
}

// Null makes the new widget top-level, so a parent's view must exist before its children's views
// are made.
QWidget* ParentHostOf(TControl* C) {
  TWinControl* p = C->Parent();
  return p && p->View() ? p->View()->ChildHost() : nullptr;
}

// The widget starts without the control's bounds, font or visibility; Sync brings those.
std::unique_ptr<TControlView> MakePlainView(TControl* C) {
  auto v = std::make_unique<TControlView>(C);
  v->Widget = new TQtControlWidget(C, ParentHostOf(C));
  return v;
}

// ---------------------------------------------------------------------------
// TQtControlWidget

TQtControlWidget::TQtControlWidget(TControl* C, QWidget* Parent) : QWidget(Parent), Control(C) {
  // Qt does not erase the background before a paint, which avoids flicker but leaves the drawing
  // of it to PaintLook.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports moves only while a button is held, and plain hovering would send
  // no WM_MOUSEMOVE.
  setMouseTracking(true);
  setFocusPolicy(dynamic_cast<TWinControl*>(C) ? Qt::ClickFocus : Qt::NoFocus);
}

void TQtControlWidget::paintEvent(QPaintEvent*) {
  if (!Control) return;
  QPainter p(this);
  GuardedCall([&] { PaintLook(p); });
}

void TQtControlWidget::PaintLook(QPainter& P) {
  const bool surfaced = dynamic_cast<TCustomControl*>(Control) || dynamic_cast<TGraphicControl*>(Control);
  if (!surfaced) {
    P.fillRect(rect(), ToQColor(Control->Color()));
    return;
  }
  // The surface keeps the last paint; only marked or resized controls paint again.
  const TWindowSurface* s = nullptr;
  if (auto* cc = dynamic_cast<TCustomControl*>(Control)) s = &cc->Surface();
  if (auto* gc = dynamic_cast<TGraphicControl*>(Control)) s = &gc->Surface();
  const TRect cr = Control->ClientRect();
  // A surface of another size than the client area is out of date, so the control is invalidated
  // before PaintIfPending runs. Drawing the surface has to come after both.
  if (s->Width() != cr.Width() || s->Height() != cr.Height()) Control->Invalidate();
  Control->PaintIfPending();
  const QPoint off = ClientOffsetInWidget();
  if (auto* cc = dynamic_cast<TCustomControl*>(Control))
    DrawSurface(P, cc->Surface(), off);
  else if (auto* gc = dynamic_cast<TGraphicControl*>(Control))
    DrawSurface(P, gc->Surface(), off);
}

// Used for painting and for mouse positions alike, so both agree on where the client area starts.
QPoint TQtControlWidget::ClientOffsetInWidget() const {
  if (ClientOnly) return QPoint(0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    const TRect m = w->NonClientMargins();
    return QPoint(m.Left, m.Top);
  }
  return QPoint(0, 0);
}

namespace {

// Sends a mouse message to the control under the mouse, or to the capture holder in
// its own client coordinates.
void SendMouse(TQtControlWidget* W, uint32_t Msg, QMouseEvent* E, Qt::MouseButtons Buttons) {
  TControl* Target = W->Control;
  const QPoint global = E->globalPosition().toPoint();
  NoteCursorPos({global.x(), global.y()});
  TControl* dest = Target;
  // While a control holds the capture it gets the mouse messages of every widget here, even when
  // the mouse is over another control.
  if (TControl* cap = GetCaptureControl()) dest = cap;
  const QPoint p = E->position().toPoint() - W->ClientOffsetInWidget();
  TPoint local{p.x(), p.y()};
  // Converts by way of the screen. With the target's client origin at (100, 50) and the holder's
  // at (80, 40), the point (5, 5) becomes (105, 55) and then (25, 15).
  if (dest != Target) local = dest->ScreenToClient(Target->ClientToScreen(local));
  const TShiftState shift = ShiftFromQt(E->modifiers(), Buttons);
  GuardedCall([&] { dest->Perform(Msg, ShiftStateToKeys(shift), MakeLParam(local.X, local.Y)); });
}

// Buttons other than right and middle count as the left one, as in ButtonKey and
// mouseReleaseEvent.
uint32_t DownMessage(Qt::MouseButton B, bool Dbl) {
  switch (B) {
    case Qt::RightButton: return Dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
    case Qt::MiddleButton: return Dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
    default: return Dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
  }
}

uint16_t ButtonKey(Qt::MouseButton B) {
  return B == Qt::RightButton ? VK_RBUTTON : B == Qt::MiddleButton ? VK_MBUTTON : VK_LBUTTON;
}

}  // namespace

void TQtControlWidget::mousePressEvent(QMouseEvent* E) {
  if (!Control) return;
  // The key state is noted before the double-click test, so it is right even for a press that
  // sends no message.
  NoteKeyState(ButtonKey(E->button()), true);
  // The second press of a double click arrives again as the double-click event,
  // which is the one message the window gets for it.
  if (E->flags() & Qt::MouseEventCreatedDoubleClick) return;
  SendMouse(this, DownMessage(E->button(), false), E, E->buttons());
}

void TQtControlWidget::mouseDoubleClickEvent(QMouseEvent* E) {
  if (!Control) return;
  NoteKeyState(ButtonKey(E->button()), true);
  SendMouse(this, DownMessage(E->button(), true), E, E->buttons());
}

void TQtControlWidget::mouseReleaseEvent(QMouseEvent* E) {
  if (!Control) return;
  NoteKeyState(ButtonKey(E->button()), false);
  const uint32_t msg = E->button() == Qt::RightButton    ? WM_RBUTTONUP
                       : E->button() == Qt::MiddleButton ? WM_MBUTTONUP
                                                         : WM_LBUTTONUP;
  SendMouse(this, msg, E, E->buttons());
}

void TQtControlWidget::mouseMoveEvent(QMouseEvent* E) {
  if (Control) SendMouse(this, WM_MOUSEMOVE, E, E->buttons());
}

void TQtControlWidget::wheelEvent(QWheelEvent* E) {
  if (!Control) return;
  const QPoint global = E->globalPosition().toPoint();
  NoteCursorPos({global.x(), global.y()});
  const int delta = E->angleDelta().y();
  // A purely horizontal turn sends nothing, though the cursor position has been noted.
  if (delta == 0) return;
  const TShiftState shift = ShiftFromQt(E->modifiers(), E->buttons());
  // The signed delta goes in the high word and the key flags in the low one: -120 is stored as
  // 0xFF88.
  const WPARAM wp = (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) |
                    (ShiftStateToKeys(shift) & 0xFFFF);
  // Unlike the other mouse messages, this one carries screen coordinates and ignores the capture.
  GuardedCall([&] { Control->Perform(WM_MOUSEWHEEL, wp, MakeLParam(global.x(), global.y())); });
  E->accept();
}

namespace {

// Qt's own focus does not decide who gets a key. The focused control wins if it is on the same
// form, then the form itself; a control without a form takes its own keys. The result is null for
// a formless control that is no window.
TWinControl* KeyTarget(TControl* C) {
  TForm* f = C->ParentForm();
  if (Screen && Screen->FocusedControl() && Screen->FocusedControl()->ParentForm() == f) return Screen->FocusedControl();
  if (f) return f;
  return dynamic_cast<TWinControl*>(C);
}

}  // namespace

void TQtControlWidget::keyPressEvent(QKeyEvent* E) {
  if (!Control) return;
  const uint16_t vk = VirtualKeyFromQt(E->key());
  if (vk) NoteKeyState(vk, true);
  // Modifiers are taken from each key event, which also corrects changes that brought no key event
  // here.
  NoteKeyState(VK_SHIFT, E->modifiers() & Qt::ShiftModifier);
  NoteKeyState(VK_CONTROL, E->modifiers() & Qt::ControlModifier);
  NoteKeyState(VK_MENU, E->modifiers() & Qt::AltModifier);
  TWinControl* target = KeyTarget(Control);
  if (!target) return;
  GuardedCall([&] {
    LRESULT done = 0;
    // Stays 0 for a key without a virtual key, such as punctuation, which sends no key-down
    // message but still sends its characters.
    WPARAM key = vk;
    if (vk) {
      TMessage m{(E->modifiers() & Qt::AltModifier) ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 0, 0};
      // The message goes straight to WndProc because the caller needs it back: a handler may
      // change WParam, and a non-zero Result says the key was taken.
      target->WndProc(m);
      done = m.Result;
      key = m.WParam;
    }
    // Characters follow unless a shortcut took the key or a handler zeroed it.
    if (done == 0 && (key != 0 || !vk) && !(E->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      const QByteArray text = E->text().toLatin1();
      for (char ch : text) target->Perform(WM_CHAR, static_cast<unsigned char>(ch));
    }
  });
  E->accept();
}

void TQtControlWidget::keyReleaseEvent(QKeyEvent* E) {
  if (!Control) return;
  const uint16_t vk = VirtualKeyFromQt(E->key());
  // The state is cleared even when no target is found, so the key does not stay down.
  if (vk) NoteKeyState(vk, false);
  TWinControl* target = KeyTarget(Control);
  if (target && vk) GuardedCall([&] { target->Perform(WM_KEYUP, vk); });
  E->accept();
}

void TQtControlWidget::enterEvent(QEnterEvent*) {
  if (!Control) return;
  GuardedCall([&] { SetMouseControl(Control); });
}

void TQtControlWidget::leaveEvent(QEvent*) {
  if (!Control) return;
  GuardedCall([&] {
    // Clears the mouse control only if it is still this one; another control that has taken over
    // keeps its place.
    if (MouseControl() == Control) SetMouseControl(nullptr);
  });
}

// Qt's focus changes are not passed on, since KeyTarget goes by the screen's focused control.
void TQtControlWidget::focusInEvent(QFocusEvent*) {}
void TQtControlWidget::focusOutEvent(QFocusEvent*) {}

}  // namespace platform
