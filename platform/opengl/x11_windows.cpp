// Questions about native X11 windows, asked without letting a bad window id end the
// program (Xlib's default error handler exits).
#include <X11/Xlib.h>

#include <mutex>

#include "platform/opengl/gl_platform.h"
#include "platform/opengl/wgl_context.h"

namespace platform::gl {

namespace {

std::mutex gXErrorLock;
bool gXErrorSeen = false;

int RecordXError(::Display*, XErrorEvent*) {
  gXErrorSeen = true;
  return 0;
}

// Runs F with a handler that records X errors instead of exiting; false when one occurred.
template <class F>
bool WithoutXErrors(::Display* D, F Fn) {
  std::lock_guard<std::mutex> guard(gXErrorLock);
  XSync(D, False);
  gXErrorSeen = false;
  auto previous = XSetErrorHandler(RecordXError);
  const bool ok = Fn();
  XSync(D, False);
  XSetErrorHandler(previous);
  return ok && !gXErrorSeen;
}

}  // namespace

bool IsWindow(TNativeWindow Window) {
  ::Display* d = OpenGLPlatformXDisplay();
  if (!d || Window == 0) return false;
  XWindowAttributes a;
  return WithoutXErrors(d, [&] { return XGetWindowAttributes(d, Window, &a) != 0; });
}

bool IsChildWindow(TNativeWindow Parent, TNativeWindow Child) {
  ::Display* d = OpenGLPlatformXDisplay();
  if (!d || Parent == 0 || Child == 0 || Parent == Child) return false;
  bool found = false;
  WithoutXErrors(d, [&] {
    ::Window w = Child;
    for (int depth = 0; depth < 256; ++depth) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
      if (children) XFree(children);
      if (parent == Parent) {
        found = true;
        return true;
      }
      if (parent == 0 || parent == root) return true;
      w = parent;
    }
    return true;
  });
  return found;
}

}  // namespace platform::gl
