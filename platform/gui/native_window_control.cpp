#include "platform/gui/native_window_control.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QWidget>

#include "platform/gui/messages.h"
#include "platform/gui/qt_view.h"

namespace platform {

PLATFORM_CLASS_INFO(TNativeWindowControl, TWinControl)

namespace {

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// A widget with a native window of its own and no Qt painting: whatever draws into the
// native window owns its pixels. Each paint event becomes one WM_PAINT.
class TQtNativeWidget : public TQtControlWidget {
public:
  TQtNativeWidget(TControl* C, QWidget* Parent) : TQtControlWidget(C, Parent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
  }
  QPaintEngine* paintEngine() const override { return nullptr; }

protected:
  void paintEvent(QPaintEvent*) override {
    GuardedCall([this] {
      // An expose needs a frame as much as an invalidation does.
      if (Control->PaintPending())
        Control->PaintIfPending();
      else
        Control->Perform(WM_PAINT);
    });
  }
};

}  // namespace

struct TNativeView : TControlView {
  explicit TNativeView(TNativeWindowControl* C) : TControlView(C), Owner(C) {
    Widget = new TQtNativeWidget(C, ParentHostOf(C));
    if (OnX11()) {
      Native = static_cast<unsigned long>(Widget->winId());
      Owner->NativeWindowCreated(Native);
    }
  }
  ~TNativeView() override {
    if (Native) {
      // Whatever renders into the window lets go of it before the window goes.
      GuardedCall([this] { Owner->NativeWindowDestroying(); });
      Native = 0;
    }
  }
  TNativeWindowControl* Owner;
  unsigned long Native = 0;
};

TNativeWindowControl::TNativeWindowControl(TComponent* AOwner) : TWinControl(AOwner) {}

TNativeWindowControl::~TNativeWindowControl() = default;

unsigned long TNativeWindowControl::NativeWindow() const {
  const auto* v = dynamic_cast<const TNativeView*>(View());
  return v ? v->Native : 0;
}

double TNativeWindowControl::DevicePixelRatio() const {
  const auto* v = dynamic_cast<const TNativeView*>(View());
  return v && v->Widget ? v->Widget->devicePixelRatioF() : 1.0;
}

void* TNativeWindowControl::NativeDisplay() {
  if (!OnX11()) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? static_cast<void*>(x11->display()) : nullptr;
}

std::unique_ptr<TControlView> TNativeWindowControl::CreateView() { return std::make_unique<TNativeView>(this); }

}  // namespace platform
