// The scene viewer on a real X server (run under xvfb-run): its context draws into the
// native child window, one scene change gives one frame, the viewport follows the size,
// and a viewer without width paints nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "engine3d/base/base_startup.h"
#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/viewer/scene_viewer.h"
#include "gl_readback.h"
#include "gui_display.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/gui/timer.h"
#include "platform/opengl/gl_platform.h"
#include "platform/opengl/wgl_context.h"

using namespace engine3d;

namespace {

class SceneViewer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!guix11::PrepareDisplaySession()) return;
    if (!platform::Application) platform::InitGuiUnit();
    if (!platform::gl::OpenGLPlatformReady())
      platform::gl::InitOpenGLPlatform(static_cast<Display*>(platform::TNativeWindowControl::NativeDisplay()));
    static bool engineStarted = false;
    if (!engineStarted) {
      InitEngineBase();
      InitEngineOpenGL();
      engineStarted = true;
    }
    Ready = platform::gl::OpenGLPlatformHasWindows();
  }
  void SetUp() override {
    if (!Ready) GTEST_SKIP() << "no X display with OpenGL windows";
    Form = new platform::TForm(nullptr);
    Form->SetBounds(30, 30, 260, 200);
    Viewer = new TGLSceneViewer(Form);
    Viewer->SetBounds(0, 0, 200, 150);
    Viewer->SetParent(Form);
    Viewer->Buffer()->SetBackgroundColor(platform::clGray);
    Scene = std::make_unique<TGLScene>(nullptr);
    Camera = Scene->Objects()->AddNewChild<TGLCamera>();
    Object = Scene->Objects()->AddNewChild<TGLBaseSceneObject>();
    Viewer->SetCamera(Camera);
    Tick = std::make_unique<platform::TTimer>(nullptr);
    Tick->SetInterval(5);
    Tick->OnTimer = [](platform::TObject*) {};
  }
  void TearDown() override {
    Tick.reset();
    delete Form;
    Scene.reset();
  }
  // Turns the loop until the condition holds (bounded).
  template <class F>
  bool PumpUntil(F Condition, int Rounds = 400) {
    return guix11::PumpUntil(Condition, Rounds);
  }
  // Turns the loop a fixed number of rounds so that late paints arrive.
  void Settle(int Rounds = 40) {
    for (int i = 0; i < Rounds; ++i) platform::Application->HandleMessage();
  }
  int Frames() const { return Viewer->Buffer()->FrameCount(); }
  // Pumps until no frame has been drawn for a while, so that late expose events of the X
  // server (the window settling after it was mapped) are not counted as scene repaints.
  void Quiet(int QuietRounds = 40, int MaxRounds = 4000) {
    int last = Frames(), still = 0;
    for (int i = 0; i < MaxRounds && still < QuietRounds; ++i) {
      platform::Application->HandleMessage();
      still = Frames() == last ? still + 1 : 0;
      last = Frames();
    }
  }

  static inline bool Ready = false;
  platform::TForm* Form = nullptr;
  TGLSceneViewer* Viewer = nullptr;
  std::unique_ptr<TGLScene> Scene;
  TGLCamera* Camera = nullptr;
  TGLBaseSceneObject* Object = nullptr;
  std::unique_ptr<platform::TTimer> Tick;
};

TEST_F(SceneViewer, DrawsIntoItsWindowAndRepaintsOncePerSceneChange) {
  std::vector<uint8_t> centre(4, 0);
  Viewer->Buffer()->PostRender = [&](platform::TObject*) {
    guix11::ReadRGBA(100, 75, 1, 1, centre);
  };
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return Frames() > 0; })) << "no frame was drawn";
  EXPECT_TRUE(Viewer->CanRender());
  EXPECT_NE(Viewer->NativeWindow(), 0u);
  Quiet();
  EXPECT_NEAR(centre[0], 128, 1);  // clGray, read back from the view's own context
  const int before = Frames();
  Object->Position()->SetPoint(1, 2, 3);
  ASSERT_TRUE(PumpUntil([&] { return Frames() > before; }));
  Settle();
  EXPECT_EQ(Frames(), before + 1);
  // A change inside an update sends one notice at its end.
  Scene->BeginUpdate();
  Object->Position()->SetPoint(0, 0, 0);
  Object->SetVisible(false);
  Scene->EndUpdate();
  ASSERT_TRUE(PumpUntil([&] { return Frames() > before + 1; }));
  Settle();
  EXPECT_EQ(Frames(), before + 2);
}

TEST_F(SceneViewer, ViewportFollowsTheClientSize) {
  int32_t seen[4] = {0, 0, 0, 0};
  Viewer->Buffer()->PostRender = [&](platform::TObject*) { GL.glGetIntegerv(GL_VIEWPORT, seen); };
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return Frames() > 0; }));
  Viewer->SetBounds(0, 0, 181, 97);
  const int before = Frames();
  ASSERT_TRUE(PumpUntil([&] { return Frames() > before; }));
  EXPECT_EQ(Viewer->Buffer()->ViewPort().Width, Viewer->ClientWidth());
  EXPECT_EQ(Viewer->Buffer()->ViewPort().Height, Viewer->ClientHeight());
  EXPECT_EQ(seen[2], 181);
  EXPECT_EQ(seen[3], 97);
  // A size notice posted before the resize and delivered after it does not bring the old
  // viewport back.
  platform::PostMessage(Viewer->Handle(), platform::WM_SIZE, platform::SIZE_RESTORED, platform::MakeLParam(200, 150));
  platform::DeliverPostedMessages();
  EXPECT_EQ(Viewer->Buffer()->ViewPort().Width, 181);
  EXPECT_EQ(Viewer->Buffer()->ViewPort().Height, 97);
}

TEST_F(SceneViewer, ZeroWidthViewerRendersNothingAndThePaintCompletes) {
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return Frames() > 0; }));
  Settle();
  Viewer->SetWidth(0);
  const int before = Frames();
  Viewer->Invalidate();
  Viewer->Update();
  EXPECT_FALSE(Viewer->PaintPending());
  EXPECT_EQ(Viewer->Perform(platform::WM_PAINT), 0);
  Settle();
  EXPECT_EQ(Frames(), before);
}

TEST_F(SceneViewer, FieldOfViewStructuralChangeAndCameraRemoval) {
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return Frames() > 0; }));
  Viewer->SetFieldOfView(90);
  EXPECT_NEAR(Camera->FocalLength(), 75, 1e-3);  // half of the smaller side, 150
  EXPECT_NEAR(Viewer->FieldOfView(), 90, 1e-3);
  // A structural setting re-creates the window and with it the context.
  Viewer->Buffer()->SetDepthPrecision(dp16bits);
  EXPECT_TRUE(PumpUntil([&] { return Viewer->CanRender(); }));
  const int before = Frames();
  Viewer->Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return Frames() > before; }));
  // Freeing the camera leaves the viewer without one.
  delete Camera;
  EXPECT_EQ(Viewer->Camera(), nullptr);
  EXPECT_EQ(Viewer->FieldOfView(), 0);
  Viewer->SetFieldOfView(30);
}

// A structural setting changed from inside a frame re-creates the window once the frame
// has ended; the frame in progress keeps its context.
TEST_F(SceneViewer, StructuralChangeFromAFrameRecreatesTheWindowAfterIt) {
  int changes = 0;
  Viewer->Buffer()->PostRender = [&](platform::TObject*) {
    if (changes++ == 0) Viewer->Buffer()->SetContextOptions({roDoubleBuffer, roRenderToWindow, roStencilBuffer});
  };
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return Frames() > 0; }));
  ASSERT_TRUE(PumpUntil([&] { return Viewer->CanRender() && Frames() > 1; }));
  EXPECT_EQ(Viewer->Buffer()->RenderingContext()->StencilBits(), 8);
  GLint stencil = 0;
  Viewer->Buffer()->PostRender = [&](platform::TObject*) { GL.glGetIntegerv(GL_STENCIL_BITS, &stencil); };
  const int before = Frames();
  Viewer->Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return Frames() > before; }));
  EXPECT_EQ(stencil, 8);
}

// However a viewer's window goes (its form freed, the form's window destroyed, the viewer
// taken off the form or moved to another, its own window re-created), the GUI tells the
// viewer first, and the context is released while its window still exists.
class TWatchedViewer : public TGLSceneViewer {
public:
  using TGLSceneViewer::TGLSceneViewer;
  // Kept by the test: the viewer may be freed with its form.
  int* ReleasedInTime = nullptr;
  int* ReleasedLate = nullptr;

  void WndProc(platform::TMessage& Message) override {
    if (Message.Msg != platform::WM_DESTROY) return TGLSceneViewer::WndProc(Message);
    Watch([&] { TGLSceneViewer::WndProc(Message); });
  }

protected:
  void NativeWindowCreated(unsigned long Window) override {
    FWindow = Window;
    TGLSceneViewer::NativeWindowCreated(Window);
  }
  void NativeWindowDestroying() override {
    Watch([&] { TGLSceneViewer::NativeWindowDestroying(); });
  }
  void DestroyWnd() override {
    Watch([&] { TGLSceneViewer::DestroyWnd(); });
  }

private:
  template <class F>
  void Watch(F Step) {
    const bool had = Buffer()->HasContext();
    const bool windowExists = FWindow && platform::gl::IsWindow(FWindow);
    Step();
    if (had && !Buffer()->HasContext()) ++*(windowExists ? ReleasedInTime : ReleasedLate);
  }
  unsigned long FWindow = 0;
};

TEST_F(SceneViewer, ContextNeverOutlivesItsWindow) {
  struct Case {
    const char* Name;
    std::function<void(platform::TForm*&, TWatchedViewer*)> TearDown;
    bool ViewerFreed;  // with its form
  };
  platform::TForm* other = nullptr;
  const Case cases[] = {
      {"form freed", [](platform::TForm*& F, TWatchedViewer*) { delete std::exchange(F, nullptr); }, true},
      {"form window destroyed", [](platform::TForm*& F, TWatchedViewer*) { F->DestroyHandle(); }, false},
      {"viewer taken off its form", [](platform::TForm*&, TWatchedViewer* V) { V->SetParent(nullptr); }, false},
      {"viewer moved to another form",
       [&](platform::TForm*&, TWatchedViewer* V) {
         other = new platform::TForm(nullptr);
         other->SetBounds(60, 60, 260, 200);
         other->Show();
         V->SetParent(other);
       },
       false},
      {"viewer window re-created", [](platform::TForm*&, TWatchedViewer* V) { V->RecreateWnd(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* form = new platform::TForm(nullptr);
    form->SetBounds(30, 30, 260, 200);
    auto* viewer = new TWatchedViewer(form);
    int released = 0, late = 0;
    viewer->ReleasedInTime = &released;
    viewer->ReleasedLate = &late;
    viewer->SetBounds(0, 0, 200, 150);
    viewer->SetParent(form);
    viewer->SetCamera(Camera);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return viewer->Buffer()->FrameCount() > 0; })) << "no frame was drawn";
    c.TearDown(form, viewer);
    if (!c.ViewerFreed) Settle();
    EXPECT_EQ(late, 0) << "a context outlived its window";
    EXPECT_GE(released, 1);
    delete form;
    delete std::exchange(other, nullptr);
  }
}

// A frame handler frees the viewer while it paints: the frame stops, the context it drew in goes
// at its end, none is left current, and the form and the scene go on without the viewer.
TEST_F(SceneViewer, AFrameHandlerMayFreeTheViewerItPaints) {
  enum THook { Before, Post, After };
  for (THook hook : {Before, Post, After}) {
    SCOPED_TRACE(testing::Message() << "from hook " << hook);
    auto* form = new platform::TForm(nullptr);
    form->SetBounds(30, 30, 260, 200);
    auto* viewer = new TGLSceneViewer(form);
    viewer->SetBounds(0, 0, 200, 150);
    viewer->SetParent(form);
    viewer->SetCamera(Camera);
    int calls = 0;
    const platform::TNotifyEvent frees = [&](platform::TObject*) {
      if (calls++ == 0) delete std::exchange(viewer, nullptr);
    };
    switch (hook) {
      case Before: viewer->Buffer()->BeforeRender = frees; break;
      case Post: viewer->Buffer()->PostRender = frees; break;
      case After: viewer->Buffer()->AfterRender = frees; break;
    }
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return viewer == nullptr; })) << "no frame was drawn";
    Settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
    EXPECT_EQ(Scene->BufferCount(), 0);
    delete form;
  }
}

}  // namespace
