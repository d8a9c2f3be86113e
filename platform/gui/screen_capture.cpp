/*
 * Copies pixels from Qt into a TWindowSurface, taken from a control's widget, the primary screen
 * or the open pop-up menu. Each grab function gets a Qt image and hands it to CopyImage; when
 * there is no source it returns false earlier and leaves Out untouched.
 */
#include "platform/gui/screen_capture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>

#include "platform/gui/controls.h"
#include "platform/gui/qt_view.h"

namespace platform {

namespace {

void CopyImage(const QImage& Src, TWindowSurface& Out) {
  // Format_RGB32 stores one 32-bit value per pixel, which the uint32_t row copy below relies on.
  // Copying row by row lets the two strides differ.
  const QImage img = Src.convertToFormat(QImage::Format_RGB32);
  Out.SetSize(0, 0);
  Out.SetSize(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    std::copy(row, row + img.width(), Out.Scanline(y));
  }
}

}  // namespace

TRect ControlScreenRect(TControl* Control) {
  if (!Control->View() || !Control->View()->Widget) return {};
  QWidget* w = Control->View()->Widget;
  const QPoint p = w->mapToGlobal(QPoint(0, 0));
  return Bounds(p.x(), p.y(), w->width(), w->height());
}

bool GrabControl(TControl* Control, TWindowSurface& Out) {
  if (!Control->View() || !Control->View()->Widget) return false;
  CopyImage(Control->View()->Widget->grab().toImage(), Out);
  return true;
}

bool GrabScreen(const TRect& R, TWindowSurface& Out) {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return false;
  const QPixmap shot = s->grabWindow(0, R.Left, R.Top, R.Width(), R.Height());
  if (shot.isNull()) return false;
  CopyImage(shot.toImage(), Out);
  // A display with a device pixel ratio of 2 can answer a 100 by 50 request with 200 by 100
  // pixels; Out is then filled, but the result is false.
  return Out.Width() == R.Width() && Out.Height() == R.Height();
}

bool GrabOpenMenu(TWindowSurface& Out, std::vector<TRect>& Separators) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return false;
  CopyImage(menu->grab().toImage(), Out);
  // Emptied only once a menu is found, so a false return leaves the caller's list as it was.
  Separators.clear();
  for (QAction* a : menu->actions())
    if (a->isSeparator() && a->isVisible()) {
      const QRect r = menu->actionGeometry(a);
      Separators.push_back(Bounds(r.x(), r.y(), r.width(), r.height()));
    }
  return true;
}

}  // namespace platform
