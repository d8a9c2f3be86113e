// Rendering a scene headless through a scene buffer with a memory context: matrices seen
// inside the traversal, display lists, child order, culling, projection and lighting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine3d/base/vector_geometry.h"
#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "gl_test_support.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

// Counts its geometry builds and remembers the model-view matrix it was drawn with.
class TProbe : public TGLBaseSceneObject {
public:
  using TGLBaseSceneObject::TGLBaseSceneObject;
  void BuildGeometry(TRenderContextInfo&) override {
    ++Builds;
    GL.glGetFloatv(GL_MODELVIEW_MATRIX, &SeenModelView.Row[0].X);
    if (Order) Order->push_back(this);
  }
  bool IsBlended() override { return Blended; }
  int Builds = 0;
  bool Blended = false;
  TMatrix4f SeenModelView{};
  std::vector<TGLBaseSceneObject*>* Order = nullptr;
};

// A unit quad in the XY plane facing +Z.
class TQuad : public TGLBaseSceneObject {
public:
  using TGLBaseSceneObject::TGLBaseSceneObject;
  void BuildGeometry(TRenderContextInfo&) override {
    GL.glBegin(GL_QUADS);
    GL.glNormal3f(0, 0, 1);
    GL.glVertex3f(-0.5f, -0.5f, 0);
    GL.glVertex3f(0.5f, -0.5f, 0);
    GL.glVertex3f(0.5f, 0.5f, 0);
    GL.glVertex3f(-0.5f, 0.5f, 0);
    GL.glEnd();
  }
};

class SceneRender : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitEngineOpenGL();
  }
  void Open(int32_t W, int32_t H) {
    Camera = Scene.Objects()->AddNewChild<TGLCamera>();
    Buffer = std::make_unique<TGLSceneBuffer>();
    Buffer->Resize(W, H);
    Buffer->CreateContext(nullptr, true, 1);
    Buffer->SetCamera(Camera);
  }
  void TearDown() override { Buffer.reset(); }
  std::vector<uint8_t> ReadPixels() {
    std::vector<uint8_t> px(static_cast<size_t>(Buffer->Width()) * Buffer->Height() * 4);
    Buffer->RenderingContext()->Activate();
    GL.glReadPixels(0, 0, Buffer->Width(), Buffer->Height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    Buffer->RenderingContext()->Deactivate();
    return px;
  }
  TGLScene Scene{nullptr};
  TGLCamera* Camera = nullptr;
  std::unique_ptr<TGLSceneBuffer> Buffer;
};

TEST_F(SceneRender, AbsoluteMatrixEqualsTheModelViewInsideTheRender) {
  Open(64, 64);
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> pos(-3, 3), ang(-180, 180), scl(0.5f, 2);
  TGLBaseSceneObject* parent = Scene.Objects();
  std::vector<TProbe*> probes;
  for (int level = 0; level < 3; ++level) {
    auto* p = parent->AddNewChild<TProbe>();
    p->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
    p->Position()->SetPoint(pos(rng), pos(rng), pos(rng));
    p->SetPitchAngle(ang(rng));
    p->SetTurnAngle(ang(rng));
    p->SetRollAngle(ang(rng));
    p->Scale()->SetVector(scl(rng), scl(rng), scl(rng));
    probes.push_back(p);
    parent = p;
  }
  Buffer->Render();
  for (TProbe* p : probes) {
    ASSERT_EQ(p->Builds, 1);
    const TMatrix4f& abs = p->AbsoluteMatrix();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(p->SeenModelView[r][c], abs[r][c], 1e-5) << r << "," << c;
  }
}

TEST_F(SceneRender, ListObjectsBuildOnceAndDirectObjectsEveryFrame) {
  Open(32, 32);
  auto* listed = Scene.Objects()->AddNewChild<TProbe>();
  auto* direct = Scene.Objects()->AddNewChild<TProbe>();
  direct->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  Buffer->Render();
  Buffer->Render();
  EXPECT_EQ(listed->Builds, 1);
  EXPECT_EQ(direct->Builds, 2);
  EXPECT_TRUE(listed->HasValidList());
  // A move never recompiles; a structure change does, once.
  listed->Position()->SetPoint(0, 0, -1);
  Buffer->Render();
  EXPECT_EQ(listed->Builds, 1);
  listed->StructureChanged();
  Buffer->Render();
  Buffer->Render();
  EXPECT_EQ(listed->Builds, 2);
}

TEST_F(SceneRender, BlendedLastDrawsOpaqueChildrenFirstAndSkipsHidden) {
  Open(32, 32);
  std::vector<TGLBaseSceneObject*> order;
  auto* blendedNear = Scene.Objects()->AddNewChild<TProbe>();
  auto* hidden = Scene.Objects()->AddNewChild<TProbe>();
  auto* opaque = Scene.Objects()->AddNewChild<TProbe>();
  auto* blendedFar = Scene.Objects()->AddNewChild<TProbe>();
  hidden->AddNewChild<TProbe>()->Order = &order;
  for (TProbe* p : {blendedNear, hidden, opaque, blendedFar}) {
    p->Order = &order;
    p->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  }
  blendedNear->Blended = blendedFar->Blended = true;
  blendedNear->Position()->SetPoint(0, 0, -2);
  blendedFar->Position()->SetPoint(0, 0, -9);
  hidden->SetVisible(false);
  Buffer->Render();
  EXPECT_EQ(order, (std::vector<TGLBaseSceneObject*>{opaque, blendedFar, blendedNear}));
}

// Render handlers that free objects while the frame is drawn: the frame finishes, drawing no
// freed object, whether the children are drawn in order or sorted by distance.
TEST_F(SceneRender, RenderHandlersMayFreeObjects) {
  Open(32, 32);
  struct Case {
    const char* Name;
    int Freeing;  // the child whose handler frees
    std::function<void(TGLBaseSceneObject* Group, std::vector<TGLDirectOpenGL*>& Kids)> Free;
    int Gone;  // a child that must not be drawn once freed, or -1
  };
  const Case cases[] = {
      {"itself", 1, [](TGLBaseSceneObject*, std::vector<TGLDirectOpenGL*>& k) { delete k[1]; }, -1},
      {"a sibling not yet drawn", 1,
       [](TGLBaseSceneObject*, std::vector<TGLDirectOpenGL*>& k) {
         delete k[2];
         k[2] = nullptr;
       },
       2},
      {"its parent", 1, [](TGLBaseSceneObject* g, std::vector<TGLDirectOpenGL*>&) { delete g; }, 2},
  };
  for (const TGLObjectsSorting sorting : {osNone, osRenderFarthestFirst}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (sorting == osNone ? ", in order" : ", sorted"));
      auto* group = Scene.Objects()->AddNewChild<TGLBaseSceneObject>();
      group->SetObjectsSorting(sorting);
      std::vector<TGLDirectOpenGL*> kids;
      std::vector<int> drawn;
      bool done = false;
      for (int i = 0; i < 4; ++i) {
        kids.push_back(group->AddNewChild<TGLDirectOpenGL>());
        kids.back()->Position()->SetPoint(0, 0, -2.0f - static_cast<float>(3 - i));  // farthest first = 0..3
        kids.back()->OnRender = [&, i](platform::TObject*, TRenderContextInfo&) {
          drawn.push_back(i);
          if (i == c.Freeing && !done) {
            done = true;
            c.Free(group, kids);
          }
        };
      }
      Buffer->Render();
      EXPECT_TRUE(done);
      EXPECT_EQ(std::count(drawn.begin(), drawn.end(), c.Freeing), 1);
      if (c.Gone >= 0) {
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), c.Gone), 0);
      }
      EXPECT_EQ(GL.glGetError(), GLenum(GL_NO_ERROR));
      if (std::string(c.Name) != "its parent") delete group;
    }
  }
}

// Objects a render handler queues for the late pass (the render record's late objects) may be
// freed before their turn, by the handler of an object drawn after the queuing one or by a
// late object drawn before them: the pass draws the ones left, once each.
TEST_F(SceneRender, LatePassDrawsOnlyTheQueuedObjectsLeft) {
  Open(32, 32);
  auto* queuing = Scene.Objects()->AddNewChild<TGLDirectOpenGL>();
  auto* freeing = Scene.Objects()->AddNewChild<TGLDirectOpenGL>();
  std::vector<TGLDirectOpenGL*> late;
  std::vector<int> drawn;
  for (int i = 0; i < 4; ++i) {
    late.push_back(new TGLDirectOpenGL(nullptr));
    late.back()->OnRender = [&, i](platform::TObject*, TRenderContextInfo&) {
      drawn.push_back(i);
      if (i == 0) delete std::exchange(late[2], nullptr);
    };
  }
  queuing->OnRender = [&](platform::TObject*, TRenderContextInfo& rci) {
    for (TGLDirectOpenGL* o : late) rci.lateObjects->Add(o);
  };
  freeing->OnRender = [&](platform::TObject*, TRenderContextInfo&) { delete std::exchange(late[1], nullptr); };
  Buffer->Render();
  EXPECT_EQ(drawn, (std::vector<int>{0, 3}));
  queuing->OnRender = nullptr;
  freeing->OnRender = nullptr;
  for (TGLDirectOpenGL* o : late) delete o;
  // The list is the next frame's, empty again.
  Buffer->Render();
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_EQ(Buffer->AfterRenderEffects()->Count(), 0);
}

// A dummy cube freed by its own visibility handler, or, while it compiles its subtree into one
// list, by a child's render handler: the frame finishes without touching it.
TEST_F(SceneRender, DummyCubeFreedByAHandlerDuringItsDrawing) {
  Open(32, 32);
  for (const bool amalgamate : {false, true}) {
    SCOPED_TRACE(amalgamate ? "a child's handler while compiling" : "its visibility handler");
    auto* dummy = Scene.Objects()->AddNewChild<TGLDummyCube>();
    auto* after = Scene.Objects()->AddNewChild<TGLDirectOpenGL>();
    int drawnAfter = 0;
    after->OnRender = [&](platform::TObject*, TRenderContextInfo&) { ++drawnAfter; };
    if (amalgamate) {
      dummy->SetAmalgamate(true);
      auto* child = dummy->AddNewChild<TGLDirectOpenGL>();
      child->SetUseBuildList(true);
      child->OnRender = [&](platform::TObject*, TRenderContextInfo&) { delete dummy; };
    } else {
      dummy->OnVisibilityDetermination = [&](platform::TObject*, TRenderContextInfo&) {
        delete dummy;
        return true;
      };
    }
    Scene.Objects()->SetObjectsSorting(osNone);
    Buffer->Render();
    EXPECT_EQ(drawnAfter, 1);
    EXPECT_EQ(Scene.Objects()->Count(), 2);  // the camera and the object drawn after
    delete after;
  }
}

TEST_F(SceneRender, HierarchicalCullingUsesTheWorldPlacement) {
  Open(64, 64);
  Scene.SetVisibilityCulling(vcHierarchical);
  // In view ten units ahead, though its own origin-centred box would sit around the camera.
  auto* ahead = Scene.Objects()->AddNewChild<TProbe>();
  ahead->Position()->SetPoint(0, 0, -10);
  auto* behind = Scene.Objects()->AddNewChild<TProbe>();
  behind->Position()->SetPoint(0, 0, 10);
  auto* childOfBehind = behind->AddNewChild<TProbe>();
  Buffer->Render();
  EXPECT_EQ(ahead->Builds, 1);
  EXPECT_EQ(behind->Builds, 0);
  EXPECT_EQ(childOfBehind->Builds, 0);
  // Object-based culling visits children one by one.
  Scene.SetVisibilityCulling(vcObjectBased);
  childOfBehind->Position()->SetPoint(0, 0, -20);  // absolute z -10: in view
  Buffer->Render();
  EXPECT_EQ(behind->Builds, 0);
  EXPECT_EQ(childOfBehind->Builds, 1);
}

TEST_F(SceneRender, ProjectionReadBackEqualsTheFrustum) {
  Open(400, 300);
  Buffer->Render();
  // glFrustum(-0.5, 0.5, -0.375, 0.375, n, f) as OpenGL stores it.
  const double n = 0.944882, f = 100.944882, r = 0.5, t = 0.375;
  const double want[16] = {n / r, 0, 0, 0, 0, n / t, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR((&Buffer->ProjectionMatrix.Row[0].X)[i], want[i], 1e-5) << i;
  EXPECT_EQ(Buffer->FrameCount(), 1);
}

TEST_F(SceneRender, OmniLightAtTheCameraLightsAQuadByTheFixedFunctionFormula) {
  Open(64, 64);
  Buffer->SetBackgroundColor(platform::clBlack);
  auto* light = Camera->AddNewChild<TGLLightSource>();
  light->SetLightStyle(lsOmni);
  // Off the world origin, so a light left at the origin would strike the quad at a slant.
  Camera->Position()->SetPoint(4, 0, 0);
  auto* quad = Scene.Objects()->AddNewChild<TQuad>();
  quad->Position()->SetPoint(4, 0, -10);  // beyond the near plane (5.9 at 64 pixels)
  Buffer->Render();
  const std::vector<uint8_t> px = ReadPixels();
  const size_t centre = (32 * 64 + 32) * 4;
  // Scene ambient 0.2 x material ambient 0.2, plus N.L = 1 x light diffuse 1 x material
  // diffuse 0.8; the light's own ambient and specular are black.
  const double want = (0.2 * 0.2 + 1.0 * 0.8) * 255;
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[centre + ch], want, 2.0) << ch;
  // A corner pixel shows the background.
  EXPECT_EQ(px[0], 0);
}

TEST_F(SceneRender, NoFramesWithoutAContextOrWhileRendering) {
  TGLSceneBuffer buffer;
  buffer.Render();
  EXPECT_EQ(buffer.FrameCount(), 0);
  buffer.Resize(0, -4);
  EXPECT_EQ(buffer.Width(), 1);
  EXPECT_EQ(buffer.Height(), 1);
  // A camera outside any scene is refused, and the buffer still notifies.
  TGLCamera loose(nullptr);
  int changes = 0;
  buffer.OnChange = [&](platform::TObject*) { ++changes; };
  buffer.SetCamera(&loose);
  EXPECT_EQ(buffer.Camera(), nullptr);
  EXPECT_EQ(changes, 1);
  // Structural settings signal only on a real change.
  int structural = 0;
  buffer.OnStructuralChange = [&](platform::TObject*) { ++structural; };
  buffer.SetContextOptions(buffer.ContextOptions());
  EXPECT_EQ(structural, 0);
  buffer.SetDepthPrecision(dp16bits);
  EXPECT_EQ(structural, 1);
  EXPECT_THROW(buffer.PopModelViewMatrix(), platform::EAssertionFailed);
}

TEST_F(SceneRender, SceneChangesReachEveryRegisteredBufferOnce) {
  Open(16, 16);
  int changes = 0;
  Buffer->OnChange = [&](platform::TObject*) { ++changes; };
  Buffer->Render();  // registers the buffer with the scene
  ASSERT_EQ(Scene.BufferCount(), 1);
  auto* obj = Scene.Objects()->AddNewChild<TGLBaseSceneObject>();
  changes = 0;
  Scene.BeginUpdate();
  Scene.BeginUpdate();
  obj->Position()->SetPoint(1, 0, 0);
  Scene.EndUpdate();
  Scene.EndUpdate();
  EXPECT_EQ(changes, 1);
  Buffer.reset();
  EXPECT_EQ(Scene.BufferCount(), 0);
  obj->SetVisible(false);  // no buffer: nothing to tell
}

// A buffer stays registered with the scene it rendered in, wherever its camera goes next: the
// camera leaving takes its buffers out of that scene, and the next frame registers them
// where the camera is. Freed afterwards, the buffer is no longer named by either scene, and
// a later viewer of the first scene draws in a context of its own.
TEST_F(SceneRender, ABufferLeavesTheSceneItRenderedInWhereverItsCameraGoes) {
  Open(16, 16);
  Buffer->Render();
  ASSERT_EQ(Scene.BufferCount(), 1);
  EXPECT_EQ(Scene.CurrentGLContext(), Buffer->RenderingContext());
  TGLScene other(nullptr);
  Camera->MoveTo(other.Objects());
  EXPECT_EQ(Scene.BufferCount(), 0);
  EXPECT_EQ(Scene.CurrentGLContext(), nullptr);
  Buffer->Render();
  EXPECT_EQ(other.BufferCount(), 1);
  EXPECT_EQ(Scene.BufferCount(), 0);
  Camera->MoveTo(nullptr);
  EXPECT_EQ(other.BufferCount(), 0);
  Buffer->Render();
  EXPECT_EQ(other.BufferCount(), 0);
  Camera->MoveTo(other.Objects());
  Buffer->Render();
  EXPECT_EQ(other.CurrentBuffer(), Buffer.get());
  EXPECT_EQ(other.CurrentCamera(), Camera);
  Buffer.reset();
  EXPECT_EQ(other.BufferCount(), 0);
  EXPECT_EQ(other.CurrentBuffer(), nullptr);
  Scene.Objects()->AddNewChild<TGLBaseSceneObject>();
  other.Objects()->AddNewChild<TGLBaseSceneObject>();

  auto* second = Scene.Objects()->AddNewChild<TGLCamera>();
  TGLSceneBuffer viewer;
  viewer.Resize(8, 8);
  viewer.CreateContext(nullptr, true, 1);
  viewer.SetCamera(second);
  viewer.SetBackgroundColor(platform::clRed);
  viewer.Render();
  EXPECT_EQ(Scene.BufferCount(), 1);
  EXPECT_EQ(Scene.CurrentGLContext(), viewer.RenderingContext());
  EXPECT_EQ(viewer.FrameCount(), 1);
  EXPECT_EQ(Scene.CurrentCamera(), second);
  delete second;
  EXPECT_EQ(Scene.CurrentCamera(), nullptr);
  EXPECT_EQ(viewer.Camera(), nullptr);
  EXPECT_EQ(Scene.BufferCount(), 0);
}

// A change handler may free other buffers of the scene: those are no longer told.
TEST_F(SceneRender, AChangeHandlerMayFreeAnotherBufferOfTheScene) {
  Open(8, 8);
  auto second = std::make_unique<TGLSceneBuffer>();
  second->Resize(8, 8);
  second->CreateContext(nullptr, true, 1);
  second->SetCamera(Camera);
  Buffer->Render();
  second->Render();
  ASSERT_EQ(Scene.BufferCount(), 2);
  EXPECT_EQ(Scene.Buffer(1), second.get());
  int firstTold = 0;
  Buffer->OnChange = [&](platform::TObject*) {
    ++firstTold;
    second.reset();
  };
  Scene.NotifyChange(nullptr);
  EXPECT_EQ(firstTold, 1);
  EXPECT_EQ(Scene.BufferCount(), 1);
  Buffer->OnChange = {};
  // The scene freed first leaves its buffers registered nowhere, their camera gone with it.
  auto scene = std::make_unique<TGLScene>(nullptr);
  Buffer->SetCamera(scene->Objects()->AddNewChild<TGLCamera>());
  Buffer->Render();
  ASSERT_EQ(scene->BufferCount(), 1);
  scene.reset();
  EXPECT_EQ(Buffer->Camera(), nullptr);
  Buffer->Render();
}

}  // namespace

namespace {

// Remembers the order in which the buffer initialises it.
class TInitProbe : public IGLInitializable {
public:
  TInitProbe(std::vector<int>& Log, int Id) : FLog(Log), FId(Id) {}
  void InitializeObject(platform::TObject* Sender, TRenderContextInfo& rci) override {
    EXPECT_NE(Sender, nullptr);
    EXPECT_NE(rci.stateCache, nullptr);
    FLog.push_back(FId);
  }

private:
  std::vector<int>& FLog;
  int FId;
};

TEST_F(SceneRender, InitialisationQueueIsDrainedLastFirstOnce) {
  Open(16, 16);
  std::vector<int> log;
  TInitProbe a(log, 1), b(log, 2);
  Scene.InitializableObjects = {&a, &b};
  Buffer->Render();
  Buffer->Render();
  EXPECT_EQ(log, (std::vector<int>{2, 1}));
  EXPECT_TRUE(Scene.InitializableObjects.empty());
}

// Runs its code once when the frame drains the scene's initialisation queue.
class TInitCode : public IGLInitializable {
public:
  explicit TInitCode(std::function<void()> Code) : FCode(std::move(Code)) {}
  void InitializeObject(platform::TObject*, TRenderContextInfo&) override { FCode(); }

private:
  std::function<void()> FCode;
};

// A frame asked to draw one object (Render of a base object) finds it freed by code run before
// the object pass: a frame handler, the scene's initialisation queue, the camera's projection
// or view code (the user's before-render handler, which a buffer without an owner does not
// fire, is tried through the memory viewer). Nothing is drawn in its place, and the rest of the
// frame runs.
TEST_F(SceneRender, AnObjectToDrawFreedBeforeItsTurnIsNotDrawn) {
  Open(16, 16);
  enum TBy { Nobody, ViewerBefore, Perspective, View, Initiate, InitQueue };
  for (TBy by : {Nobody, ViewerBefore, Perspective, View, Initiate, InitQueue}) {
    SCOPED_TRACE(testing::Message() << "freed by hook " << by);
    auto* base = Scene.Objects()->AddNewChild<TGLDirectOpenGL>();
    int drawn = 0, wrapUps = 0;
    base->OnRender = [&](platform::TObject*, TRenderContextInfo&) { ++drawn; };
    base->AddNewChild<TGLDirectOpenGL>()->OnRender = [&](platform::TObject*, TRenderContextInfo&) { ++drawn; };
    TGLDirectOpenGL* victim = base;
    const auto freeIt = [&] { delete std::exchange(victim, nullptr); };
    const platform::TNotifyEvent notify = [&](platform::TObject*) { freeIt(); };
    TInitCode init(freeIt);
    switch (by) {
      case Nobody: break;
      case ViewerBefore: Buffer->ViewerBeforeRender = notify; break;
      case Perspective:
        Camera->SetCameraStyle(csCustom);
        Camera->OnCustomPerspective = [&](const TRectangle&, int32_t, int32_t, int32_t, float&) { freeIt(); };
        break;
      case View: Camera->CustomViewHandler = notify; break;
      case Initiate: Buffer->InitiateRendering = [&](platform::TObject*, TRenderContextInfo&) { freeIt(); }; break;
      case InitQueue: Scene.InitializableObjects = {&init}; break;
    }
    Buffer->WrapUpRendering = [&](platform::TObject*, TRenderContextInfo&) { ++wrapUps; };
    Buffer->Render(base);
    Buffer->ViewerBeforeRender = nullptr;
    Buffer->InitiateRendering = nullptr;
    Buffer->WrapUpRendering = nullptr;
    Camera->OnCustomPerspective = nullptr;
    Camera->CustomViewHandler = nullptr;
    Camera->SetCameraStyle(csPerspective);
    EXPECT_EQ(victim == nullptr, by != Nobody);
    EXPECT_EQ(drawn, by == Nobody ? 2 : 0);
    EXPECT_EQ(wrapUps, 1);
    EXPECT_EQ(CurrentGLContext(), nullptr);
    delete victim;
  }
}

TEST_F(SceneRender, NoColorBufferTurnsColourWritesOffForTheObjectPassOnly) {
  Open(16, 16);
  Buffer->SetContextOptions({roNoColorBuffer, roNoSwapBuffers});
  GLboolean during[4] = {1, 1, 1, 1}, after[4] = {0, 0, 0, 0};
  Buffer->InitiateRendering = [&](platform::TObject*, TRenderContextInfo& rci) {
    EXPECT_TRUE(rci.skipMaterials);
    GL.glGetBooleanv(GL_COLOR_WRITEMASK, during);
  };
  Buffer->WrapUpRendering = [&](platform::TObject*, TRenderContextInfo&) {
    GL.glGetBooleanv(GL_COLOR_WRITEMASK, after);
  };
  Buffer->Render();
  EXPECT_FALSE(during[0]);
  EXPECT_TRUE(after[0]);
}

TEST_F(SceneRender, RenderContextRecordCarriesTheCameraAndTheScene) {
  Open(400, 300);
  Camera->Position()->SetPoint(0, 0, 5);
  Scene.SetObjectsSorting(osNone);
  Scene.SetVisibilityCulling(vcObjectBased);
  TRenderContextInfo seen;
  Buffer->InitiateRendering = [&](platform::TObject*, TRenderContextInfo& rci) { seen = rci; };
  Buffer->Render();
  EXPECT_EQ(seen.scene, &Scene);
  EXPECT_EQ(seen.buffer, Buffer.get());
  EXPECT_EQ(seen.cameraPosition.Z, 5);
  EXPECT_EQ(seen.cameraDirection.Z, -1);
  EXPECT_NEAR(seen.cameraUp.Y, 1, 1e-6);
  EXPECT_EQ(seen.viewWidth, 400);
  EXPECT_EQ(seen.renderDPI, 96);
  EXPECT_EQ(seen.objectsSorting, osNone);
  EXPECT_EQ(seen.visibilityCulling, vcObjectBased);
  EXPECT_NEAR(seen.nearClip, 0.944882, 1e-6);
  EXPECT_NEAR(seen.farClip, 100.944882, 1e-4);
  EXPECT_TRUE(seen.depthTestOn && seen.lightingOn && seen.faceCullingOn);
  EXPECT_FALSE(seen.fogOn);
  // The frustum's near plane faces the view direction, 0.94 ahead of the camera (which lies outside it).
  EXPECT_NEAR(seen.frustum.pNear.Z, -1, 1e-5);
  EXPECT_NEAR(seen.frustum.pNear.Z * 5 + seen.frustum.pNear.W, -0.944882, 1e-3);
}

// Fog reaches OpenGL with every frame that has it on: the mode, the density (the fog
// colour's alpha, for the exponential modes only), the colour and the linear range.
TEST_F(SceneRender, FogIsAppliedDuringTheFrame) {
  Open(8, 8);
  struct Case {
    TFogMode Mode;
    GLint GLMode;
    float Alpha, Start, End;
    float Density;  // what the context holds afterwards
  };
  const Case cases[] = {
      {fmExp, GL_EXP, 0.25f, 5, 50, 0.25f},
      {fmExp2, GL_EXP2, 0.5f, 1, 2, 0.5f},
      {fmLinear, GL_LINEAR, 0.75f, 20, 30, 0.5f},  // the density stays as the last frame set it
  };
  struct TSeen {
    GLboolean Enabled = GL_FALSE;
    GLint Mode = 0;
    GLfloat Density = 0, Start = 0, End = 0, Color[4] = {};
  } seen;
  Buffer->WrapUpRendering = [&](platform::TObject*, TRenderContextInfo&) {
    seen.Enabled = GL.glIsEnabled(GL_FOG);
    GL.glGetIntegerv(GL_FOG_MODE, &seen.Mode);
    GL.glGetFloatv(GL_FOG_DENSITY, &seen.Density);
    GL.glGetFloatv(GL_FOG_START, &seen.Start);
    GL.glGetFloatv(GL_FOG_END, &seen.End);
    GL.glGetFloatv(GL_FOG_COLOR, seen.Color);
  };
  Buffer->SetFogEnable(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    TGLFogEnvironment* fog = Buffer->FogEnvironment();
    fog->SetFogMode(c.Mode);
    TGLColor colour(nullptr, {0.5f, 0.25f, 1, c.Alpha});
    fog->SetFogColor(&colour);
    fog->SetFogStart(c.Start);
    fog->SetFogEnd(c.End);
    Buffer->Render();
    EXPECT_EQ(seen.Enabled, GL_TRUE);
    EXPECT_EQ(seen.Mode, c.GLMode);
    EXPECT_FLOAT_EQ(seen.Density, c.Density);
    EXPECT_FLOAT_EQ(seen.Start, c.Start);
    EXPECT_FLOAT_EQ(seen.End, c.End);
    EXPECT_FLOAT_EQ(seen.Color[0], 0.5f);
    EXPECT_FLOAT_EQ(seen.Color[1], 0.25f);
    EXPECT_FLOAT_EQ(seen.Color[3], c.Alpha);
  }
  Buffer->SetFogEnable(false);
  Buffer->Render();
  EXPECT_EQ(seen.Enabled, GL_FALSE);
}

// With the distance-mode extension, the default mode is the driver's own: left alone the
// first time, given back after another mode was used.
TEST_F(SceneRender, FogDistanceModeComesBackToTheDriversOwn) {
  Open(8, 8);
  constexpr GLenum cMode = 0x855A, cRadial = 0x855B, cPlaneAbsolute = 0x855C;
  TGLContext* context = Buffer->RenderingContext();
  context->Activate();
  struct TDeactivate {
    TGLContext* C;
    ~TDeactivate() { C->Deactivate(); }
  } deactivate{context};
  if (!GLFlags.NV_fog_distance) GTEST_SKIP() << "the driver has no fog distance modes";
  GLint driversOwn = 0;
  GL.glGetIntegerv(cMode, &driversOwn);
  auto current = [&] {
    GLint m = 0;
    GL.glGetIntegerv(cMode, &m);
    return m;
  };
  TGLFogEnvironment* fog = Buffer->FogEnvironment();
  struct Step {
    TFogDistance Distance;
    GLint Want;
  };
  const Step steps[] = {{fdDefault, driversOwn},
                        {fdEyeRadial, cRadial},
                        {fdDefault, driversOwn},
                        {fdEyePlane, cPlaneAbsolute},
                        {fdDefault, driversOwn}};
  ASSERT_NE(driversOwn, static_cast<GLint>(cRadial));
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.Distance));
    fog->SetFogDistance(step.Distance);
    fog->ApplyFog();
    EXPECT_EQ(current(), step.Want);
  }
  EXPECT_EQ(GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(SceneFog, DefaultsAssignAndNotices) {
  TGLSceneBuffer buffer;
  int changes = 0;
  buffer.OnChange = [&](platform::TObject*) { ++changes; };
  TGLFogEnvironment* fog = buffer.FogEnvironment();
  EXPECT_TRUE(fog->IsAtDefaultValues());
  fog->SetFogStart(10);
  EXPECT_EQ(changes, 0);
  TGLColor red(nullptr, {1, 0, 0, 1});
  fog->SetFogColor(&red);
  EXPECT_FALSE(fog->IsAtDefaultValues());
  EXPECT_EQ(changes, 1);
  TGLFogEnvironment other;
  other.SetFogMode(fmExp2);
  other.SetFogEnd(50);
  fog->Assign(&other);
  EXPECT_EQ(fog->FogMode(), fmExp2);
  EXPECT_EQ(fog->FogEnd(), 50);
  EXPECT_TRUE(Vec4SameBits(fog->FogColor()->Color(), ColorBlack));
  EXPECT_EQ(changes, 2);
}

}  // namespace
