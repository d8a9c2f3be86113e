// A window context on a real X server (run under xvfb-run): what it draws shows on screen,
// and it goes away with its parent window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/gl_window_tracking.h"
#include "gui_display.h"
#include "platform/gui/native_window_control.h"
#include "platform/opengl/gl_platform.h"
#include "platform/opengl/wgl_context.h"
// Xlib last: its macros (None, Bool...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace engine3d;

namespace {

class GLWindow : public ::testing::Test {
protected:
  // OpenGL runs on one X display per process: the GUI's, which the other X11 suites of this
  // program use too, whichever runs first.
  static void SetUpTestSuite() {
    if (!guix11::StartOnDisplay()) return;
    XDisplay = static_cast<Display*>(platform::TNativeWindowControl::NativeDisplay());
    if (!XDisplay) return;
    if (!platform::gl::OpenGLPlatformReady()) {
      ASSERT_TRUE(platform::gl::InitOpenGLPlatform(XDisplay))
          << platform::gl::SysErrorMessage(platform::gl::GetLastError());
    }
    InitGLWin32Context();
  }
  void SetUp() override {
    if (!XDisplay || !platform::gl::OpenGLPlatformHasWindows()) GTEST_SKIP() << "no X display with OpenGL windows";
  }

  // A mapped window. The GUI's event loop owns the connection's events, so the map is
  // waited for by a round trip (no window manager stands between: mapping takes effect at once).
  static Window MapWindow(Window Parent, int X, int Y, int W, int H) {
    Window w = XCreateSimpleWindow(XDisplay, Parent, X, Y, W, H, 0, 0, 0);
    XMapWindow(XDisplay, w);
    XSync(XDisplay, False);
    return w;
  }

  static inline Display* XDisplay = nullptr;
};

TEST_F(GLWindow, ClearedWindowShowsItsColourOnScreen) {
  const Window root = DefaultRootWindow(XDisplay);
  const Window win = MapWindow(root, 40, 30, 300, 200);
  platform::gl::HGLDC dc = platform::gl::GetWindowDC(win);
  ASSERT_NE(dc, nullptr);
  {
    TGLWin32Context c;
    c.SetOptions({cfDoubleBuffer});
    c.SetDepthBits(24);
    c.CreateContext(dc);
    EXPECT_EQ(c.Acceleration(), caSoftware);
    EXPECT_EQ(TrackedWindowCount(), 1);
    c.Activate();
    GL.glViewport(0, 0, 300, 200);
    GL.glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    c.SwapBuffers();
    GL.glFinish();
    c.Deactivate();
    XSync(XDisplay, False);

    // A screenshot of the screen area the window covers.
    XImage* shot = XGetImage(XDisplay, root, 40, 30, 300, 200, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    int worst = 0;
    for (int y = 0; y < 200; y += 7)
      for (int x = 0; x < 300; x += 7) {
        const unsigned long p = XGetPixel(shot, x, y);
        const int r = int((p & shot->red_mask) >> 16), g = int((p & shot->green_mask) >> 8),
                  b = int(p & shot->blue_mask);
        worst = std::max({worst, std::abs(r - 51), std::abs(g - 102), std::abs(b - 153)});
      }
    XDestroyImage(shot);
    EXPECT_LE(worst, 1);
    c.DestroyContext();
    EXPECT_EQ(TrackedWindowCount(), 0);
  }
  platform::gl::ReleaseDC(dc);
  XDestroyWindow(XDisplay, win);
  XSync(XDisplay, False);
}

TEST_F(GLWindow, ContextDiesBeforeItsParentWindow) {
  const Window form = MapWindow(DefaultRootWindow(XDisplay), 0, 0, 200, 200);
  const Window view = MapWindow(form, 10, 10, 100, 100);
  platform::gl::HGLDC dc = platform::gl::GetWindowDC(view);
  TGLWin32Context c;
  c.SetOptions({cfDoubleBuffer});
  c.CreateContext(dc);
  ASSERT_TRUE(c.IsValid());
  EXPECT_TRUE(platform::gl::IsChildWindow(form, view));
  EXPECT_FALSE(platform::gl::IsChildWindow(view, form));
  GLWindowDestroying(view);  // the view is not its own child
  EXPECT_TRUE(c.IsValid());
  GLWindowDestroying(form);
  EXPECT_FALSE(c.IsValid());
  EXPECT_EQ(TrackedWindowCount(), 0);
  platform::gl::ReleaseDC(dc);
  XDestroyWindow(XDisplay, form);
  XSync(XDisplay, False);
  EXPECT_FALSE(platform::gl::IsWindow(view));
}

}  // namespace
