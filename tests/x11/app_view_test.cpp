// The baker's main window on a real X server (run under xvfb-run): the 3D view shows the
// grid-textured default sphere, a left drag orbits the camera, and the shading bake
// reaches the view. Pixels are read back from the view's own context before each swap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app_window_fixture.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/scene/camera.h"
#include "engine3d/viewer/scene_viewer.h"
#include "gl_readback.h"
#include "gui_display.h"
#include "platform/gui/application.h"
#include "platform/gui/input_injection.h"
#include "platform/opengl/gl_platform.h"

using namespace engine3d;

namespace {

float Dist(const TVector4f& A, const TVector4f& B) {
  return std::sqrt((A.X - B.X) * (A.X - B.X) + (A.Y - B.Y) * (A.Y - B.Y) + (A.Z - B.Z) * (A.Z - B.Z));
}

struct TRGB {
  int R, G, B;
};

// The program's own start-up must put OpenGL on the GUI's X display by itself.
class AppView : public guix11::AppWindowTest {
protected:
  void SetUp() override {
    AppWindowTest::SetUp();
    if (IsSkipped()) return;
    // Left to open its display on first use, OpenGL would have no window formats and the
    // view would stay black.
    ASSERT_TRUE(platform::gl::OpenGLPlatformHasWindows()) << "OpenGL does not run on the GUI's X display";
    Viewer = Form->GLSceneViewer1;
    Viewer->Buffer()->PostRender = [this](platform::TObject*) {
      const auto& vp = Viewer->Buffer()->ViewPort();
      W = vp.Width, H = vp.Height;
      guix11::ReadRGBA(0, 0, W, H, Pixels);
    };
  }
  template <class F>
  bool PumpUntil(F Condition, int Rounds = 2000) {
    return guix11::PumpUntil(Condition, Rounds);
  }
  int Frames() const { return Viewer->Buffer()->FrameCount(); }
  // Shows the window and waits for a frame drawn after the texture went up.
  void ShowAndSettle() {
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Frames() > 0 && !Form->TextureDirty; })) << "no frame was drawn";
    NextFrame();
  }
  // Waits for one more frame than now.
  void NextFrame() {
    const int before = Frames();
    Viewer->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return Frames() > before; }));
  }
  TRGB At(int X, int Y) const {  // Y counts up from the bottom row, as OpenGL reads
    const size_t i = (static_cast<size_t>(Y) * W + X) * 4;
    return {Pixels[i], Pixels[i + 1], Pixels[i + 2]};
  }
  static bool IsBackground(TRGB P) { return std::abs(P.R - 128) <= 2 && P.R == P.G && P.G == P.B; }
  // Pixels of the centre square (half the view's smaller side), where the sphere is.
  std::vector<TRGB> CentreSquare() const {
    std::vector<TRGB> out;
    const int s = std::min(W, H) / 4;
    for (int y = H / 2 - s; y < H / 2 + s; y += 2)
      for (int x = W / 2 - s; x < W / 2 + s; x += 2) out.push_back(At(x, y));
    return out;
  }
  static int Differences(const std::vector<TRGB>& A, const std::vector<TRGB>& B) {
    int n = 0;
    for (size_t i = 0; i < A.size() && i < B.size(); ++i)
      if (std::abs(A[i].R - B[i].R) + std::abs(A[i].G - B[i].G) + std::abs(A[i].B - B[i].B) > 24) ++n;
    return n;
  }

  TGLSceneViewer* Viewer = nullptr;
  std::vector<uint8_t> Pixels;
  int W = 0, H = 0;
};

TEST_F(AppView, ShowsTheGridTexturedSphereOnTheGreyBackground) {
  ShowAndSettle();
  ASSERT_GT(W, 100);
  ASSERT_GT(H, 100);
  EXPECT_TRUE(IsBackground(At(2, 2))) << "corner " << At(2, 2).R << "," << At(2, 2).G << "," << At(2, 2).B;
  // The sphere covers the centre with the reset texture: mostly white cells crossed by
  // dark and coloured grid lines.
  const auto centre = CentreSquare();
  int white = 0, lines = 0, coloured = 0;
  for (const TRGB& p : centre) {
    if (p.R > 200 && p.G > 200 && p.B > 200) ++white;
    if (std::min({p.R, p.G, p.B}) < 100) ++lines;
    if (std::max({p.R, p.G, p.B}) - std::min({p.R, p.G, p.B}) > 100) ++coloured;
  }
  const int n = static_cast<int>(centre.size());
  EXPECT_GT(white, n / 2) << "the cells are not white";
  EXPECT_GT(lines, n / 100) << "no grid lines";
  EXPECT_GT(coloured, 0) << "no coloured grid lines";

  // The view follows the texture: a plain green one turns the sphere green.
  const int32_t T = Form->ResultColor->Width();
  for (int32_t y = 0; y < T; ++y) {
    uint8_t* row = Form->ResultColor->ScanLine(y);
    for (int32_t x = 0; x < T; ++x) row[x * 4] = 0, row[x * 4 + 1] = 200, row[x * 4 + 2] = 0;
  }
  Form->TextureDirty = true;
  ASSERT_TRUE(PumpUntil([&] { return !Form->TextureDirty; }));
  NextFrame();
  int green = 0;
  for (const TRGB& p : CentreSquare()) green += p.R <= 4 && std::abs(p.G - 200) <= 4 && p.B <= 4;
  EXPECT_EQ(green, static_cast<int>(centre.size())) << "the sphere does not cover the centre in its texture";
  EXPECT_TRUE(IsBackground(At(2, 2)));
}

TEST_F(AppView, LeftDragOrbitsTheCamera) {
  ShowAndSettle();
  const auto before = CentreSquare();
  const TVector4f start = Form->GLCamera1->AbsolutePosition();
  const int x0 = Viewer->ClientWidth() / 2, y0 = Viewer->ClientHeight() / 2;

  // Moving without a button held leaves the camera alone.
  platform::InjectMouseMove(Viewer, x0 + 40, y0);
  PumpUntil([] { return false; }, 20);
  EXPECT_LT(Dist(Form->GLCamera1->AbsolutePosition(), start), 1e-5f);

  platform::InjectMouseDown(Viewer, platform::TMouseButton::mbLeft, x0, y0);
  for (int step = 1; step <= 4; ++step)
    platform::InjectMouseMove(Viewer, x0 + 15 * step, y0 + 5 * step, {platform::TShiftStateItem::ssLeft});
  platform::InjectMouseUp(Viewer, platform::TMouseButton::mbLeft, x0 + 60, y0 + 20);
  NextFrame();

  const TVector4f moved = Form->GLCamera1->AbsolutePosition();
  EXPECT_GT(Dist(moved, start), 0.1f) << "the camera did not move";
  // An orbit keeps the distance to the object it turns around.
  const TVector4f target = Form->GLFreeForm1->AbsolutePosition();
  EXPECT_NEAR(Dist(moved, target), Dist(start, target), 1e-3f);
  EXPECT_EQ(Form->ViewMouseX, x0 + 60);
  EXPECT_EQ(Form->ViewMouseY, y0 + 20);
  EXPECT_GT(Differences(before, CentreSquare()), static_cast<int>(before.size()) / 20) << "the picture did not change";
}

TEST_F(AppView, ShadowBakeShowsTheShadedTexture) {
  // Low levels make the shading plain: no texel can come out above half brightness.
  Form->Settings.AmbientLevel = 0.2;
  Form->Settings.DiffuseLevel = 0.3;
  ShowAndSettle();
  const auto before = CentreSquare();
  platform::InjectKey(Form, 'D', {platform::TShiftStateItem::ssCtrl});
  ASSERT_TRUE(PumpUntil([&] { return !Form->TextureDirty && !Form->Pump.Busy(); }));
  NextFrame();
  const auto after = CentreSquare();
  auto brightest = [](const std::vector<TRGB>& P) {
    int m = 0;
    for (const TRGB& p : P) m = std::max({m, p.R, p.G, p.B});
    return m;
  };
  EXPECT_GT(brightest(before), 240);
  EXPECT_LE(brightest(after), 0.5 * 255 + 3) << "the view does not show the shaded texture";
  EXPECT_GT(brightest(after), 0.2 * 255) << "the shaded texture went black";
  EXPECT_TRUE(IsBackground(At(2, 2)));
}

}  // namespace
