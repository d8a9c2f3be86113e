// A window control whose desktop widget is a native window that the control never paints
// itself: a renderer of its own (an OpenGL context) draws into it. Paint requests still
// arrive as WM_PAINT, one per expose or invalidation.
#pragma once

#include <memory>

#include "platform/gui/controls.h"

namespace platform {

class TNativeWindowControl : public TWinControl {
  PLATFORM_CLASS(TNativeWindowControl, TWinControl)
public:
  explicit TNativeWindowControl(TComponent* AOwner);
  ~TNativeWindowControl() override;

  // The native window (an X11 window id) while the desktop widget exists on a platform
  // with native windows; 0 otherwise.
  unsigned long NativeWindow() const;
  // The GUI's X display (an Xlib Display*), null when the GUI does not run on X11.
  static void* NativeDisplay();
  // Device pixels of the native window per unit of the control's size (1.5 on a screen
  // scaled by one and a half): the window is Width() x Height() times this many pixels.
  double DevicePixelRatio() const;

protected:
  std::unique_ptr<TControlView> CreateView() override;
  // The native window now exists (called while the desktop widget is being built, before
  // NativeWindow reports it) / is about to be destroyed with the desktop widget.
  virtual void NativeWindowCreated(unsigned long Window) { (void)Window; }
  virtual void NativeWindowDestroying() {}

private:
  friend struct TNativeView;
};

}  // namespace platform
