// The baker's main window on a real X server (run under xvfb-run), sized by the desktop: on
// a screen scaled by one and a half the 3D view draws over its whole window, and a resize
// by the window manager (a maximise) lays the window out again over its new size.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app_window_fixture.h"
#include "engine3d/scene/camera.h"
#include "engine3d/viewer/scene_viewer.h"
#include "gl_readback.h"
#include "gui_display.h"
#include "platform/gui/application.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/qt_view.h"
#include "platform/opengl/gl_platform.h"

// Last: Xlib defines names the headers above use.
#include <X11/Xlib.h>

extern char** environ;

using namespace engine3d;

namespace {

class AppWindowSize : public guix11::AppWindowTest {
protected:
  void SetUp() override {
    AppWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(platform::gl::OpenGLPlatformHasWindows());
    Viewer = Form->GLSceneViewer1;
    Dpy = static_cast<Display*>(platform::TNativeWindowControl::NativeDisplay());
    ASSERT_NE(Dpy, nullptr);
  }
  template <class F>
  bool PumpUntil(F Condition, int Rounds = 2000) {
    return guix11::PumpUntil(Condition, Rounds);
  }
  int Frames() const { return Viewer->Buffer()->FrameCount(); }
  void ShowAndSettle() {
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Frames() > 0 && !Form->TextureDirty; })) << "no frame was drawn";
    NextFrame();
  }
  void NextFrame() {
    const int before = Frames();
    Viewer->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return Frames() > before; }));
  }
  // The size of an X window in pixels, as the X server has it.
  void XSize(unsigned long Window, int& W, int& H) const {
    XWindowAttributes a{};
    XGetWindowAttributes(Dpy, Window, &a);
    W = a.width, H = a.height;
  }
  unsigned long TopLevelWindow() const { return static_cast<unsigned long>(Form->View()->Widget->winId()); }

  TGLSceneViewer* Viewer = nullptr;
  Display* Dpy = nullptr;
};

// Runs the named test of this program in a child process with the given scale factor (it
// is read once, when the GUI starts) and reports its exit status.
int RunScaled(const char* Filter, const char* Scale) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("QT_SCALE_FACTOR=", 0) != 0 && s.rfind("QT_SCREEN_SCALE_FACTORS=", 0) != 0) env.push_back(s);
  }
  env.push_back(std::string("QT_SCALE_FACTOR=") + Scale);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = std::string("--gtest_filter=") + Filter,
              disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AppScaledScreen, TheViewDrawsOverItsWholeWindowAtOneAndAHalfPixelsPerUnit) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  EXPECT_EQ(RunScaled("AppWindowSize.DISABLED_ScaledViewFillsItsWindow", "1.5"), 0);
}

// Run by the test above in a process of its own, on a screen scaled by 1.5.
TEST_F(AppWindowSize, DISABLED_ScaledViewFillsItsWindow) {
  int PW = 0, PH = 0;
  std::vector<uint8_t> pixels;
  Viewer->Buffer()->PostRender = [&](platform::TObject*) {
    XSize(Viewer->NativeWindow(), PW, PH);
    guix11::ReadRGBA(0, 0, PW, PH, pixels);
  };
  ShowAndSettle();
  ASSERT_DOUBLE_EQ(Viewer->DevicePixelRatio(), 1.5) << "the scale factor did not take";
  ASSERT_EQ(PW, static_cast<int>(std::lround(Viewer->ClientWidth() * 1.5)));
  ASSERT_EQ(PH, static_cast<int>(std::lround(Viewer->ClientHeight() * 1.5)));
  // The sphere sits in the middle of the window: its bounds, over the grey background.
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  for (int y = 0; y < PH; ++y)
    for (int x = 0; x < PW; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * PW + x) * 4];
      if (std::abs(p[0] - 128) <= 2 && p[0] == p[1] && p[1] == p[2]) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  ASSERT_GE(x1, 0) << "nothing but background";
  EXPECT_NEAR((x0 + x1) / 2.0, PW / 2.0, 3) << "the sphere is not centred across the window";
  EXPECT_NEAR((y0 + y1) / 2.0, PH / 2.0, 3) << "the sphere is not centred up the window";
  EXPECT_GT(y1 - y0, PH / 3) << "the sphere is drawn small";

  // A drag still orbits the camera, in the view's own units.
  const TVector4f start = Form->GLCamera1->AbsolutePosition();
  const int mx = Viewer->ClientWidth() / 2, my = Viewer->ClientHeight() / 2;
  platform::InjectMouseDown(Viewer, platform::TMouseButton::mbLeft, mx, my);
  for (int step = 1; step <= 4; ++step)
    platform::InjectMouseMove(Viewer, mx + 15 * step, my + 5 * step, {platform::TShiftStateItem::ssLeft});
  platform::InjectMouseUp(Viewer, platform::TMouseButton::mbLeft, mx + 60, my + 20);
  NextFrame();
  const TVector4f moved = Form->GLCamera1->AbsolutePosition();
  EXPECT_GT(std::abs(moved.X - start.X) + std::abs(moved.Y - start.Y) + std::abs(moved.Z - start.Z), 0.1f);
  EXPECT_EQ(Form->ViewMouseX, mx + 60);
  EXPECT_EQ(Form->ViewMouseY, my + 20);
}

TEST_F(AppWindowSize, AWindowManagerResizeLaysTheWindowOutOverItsNewSize) {
  ShowAndSettle();
  const int formW = Form->Width(), formH = Form->Height();
  const int viewW = Viewer->Width(), viewH = Viewer->Height(), previewW = Form->Image1->Width();
  int topW = 0, topH = 0;
  XSize(TopLevelWindow(), topW, topH);
  ASSERT_LT(topW, 1200);
  ASSERT_LT(topH, 900);

  // As a window manager maximises a window: it moves and resizes the client's window.
  XMoveResizeWindow(Dpy, TopLevelWindow(), 0, 0, 1200, 900);
  XFlush(Dpy);
  ASSERT_TRUE(PumpUntil([&] { return Viewer->Height() != viewH; })) << "the view kept its size";
  NextFrame();

  EXPECT_EQ(Form->Width(), formW + 1200 - topW);
  EXPECT_EQ(Form->Height(), formH + 900 - topH);
  // The 3D view keeps its column and takes the new height; the source preview takes the width.
  EXPECT_EQ(Viewer->Width(), viewW);
  EXPECT_EQ(Form->Image1->Width(), previewW + 1200 - topW);
  EXPECT_EQ(Viewer->Height(), viewH + 900 - topH);
  int vw = 0, vh = 0;
  XSize(Viewer->NativeWindow(), vw, vh);
  EXPECT_EQ(vw, Viewer->Width());
  EXPECT_EQ(vh, Viewer->Height());
  EXPECT_EQ(Viewer->Buffer()->Width(), Viewer->Width());
  EXPECT_EQ(Viewer->Buffer()->Height(), Viewer->Height());

  // The window keeps the size when the form next sets its window (a dialog that disables
  // and enables it does).
  Form->SetEnabled(false);
  Form->SetEnabled(true);
  PumpUntil([] { return false; }, 20);
  int w = 0, h = 0;
  XSize(TopLevelWindow(), w, h);
  EXPECT_EQ(w, 1200);
  EXPECT_EQ(h, 900);
}

}  // namespace
