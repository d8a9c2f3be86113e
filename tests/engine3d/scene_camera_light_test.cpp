// Camera projection, view and orbit; light slots and their set-up; the scene's own rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine3d/base/vector_geometry.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "scene_gl_recorder.h"
#include "scene_test_support.h"

using namespace engine3d;
using scenetest::ExpectVec;
using scenetest::TGLRecorder;

namespace {

TEST(SceneCamera, PerspectiveOfTheSpecifiedViewport) {
  TGLCamera camera(nullptr);
  TGLRecorder rec;
  camera.ApplyPerspective({0, 0, 400, 300}, 400, 300, 96);
  const auto f = rec.Named("glFrustum");
  ASSERT_EQ(f.size(), 1u);
  const double near = 50.0 * 2 * 96 / (25.4 * 400);
  const double want[6] = {-0.5, 0.5, -0.375, 0.375, near, near + 100};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(f[0].Args[i], want[i], 1e-6) << i;
  EXPECT_NEAR(camera.NearPlane(), 0.944882, 1e-6);
  EXPECT_NEAR(camera.ViewPortRadius(), std::sqrt(0.25 + 0.140625) / near, 1e-5);
}

TEST(SceneCamera, SquareAndTallViewportsUseTheLargerSide) {
  TGLCamera camera(nullptr);
  TGLRecorder rec;
  camera.ApplyPerspective({0, 0, 300, 300}, 300, 300, 96);
  camera.ApplyPerspective({0, 0, 200, 400}, 200, 400, 96);
  const auto f = rec.Named("glFrustum");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_DOUBLE_EQ(f[0].Args[1], f[0].Args[3]);
  EXPECT_NEAR(f[1].Args[1], 200.0 * 200 / 200 / 800, 1e-9);
  EXPECT_NEAR(f[1].Args[3], 400.0 * 400 / 400 / 800, 1e-9);
  EXPECT_NEAR(f[1].Args[4], 50.0 * 2 * 96 / (25.4 * 400), 1e-6);
  camera.ApplyPerspective({0, 0, 0, 300}, 0, 300, 96);
  EXPECT_EQ(rec.Named("glFrustum").size(), 2u);
}

TEST(SceneCamera, OtherStyles) {
  TGLCamera camera(nullptr);
  TGLRecorder rec;
  camera.SetCameraStyle(csOrtho2D);
  camera.ApplyPerspective({0, 0, 30, 40}, 30, 40, 96);
  ASSERT_EQ(rec.Named("glOrtho").size(), 1u);
  EXPECT_EQ(rec.Named("glOrtho")[0].Args, (std::vector<double>{0, 30, 0, 40, -1, 1}));
  EXPECT_EQ(camera.NearPlane(), -1);
  EXPECT_EQ(camera.ViewPortRadius(), 25);
  camera.SetCameraStyle(csCustom);
  camera.OnCustomPerspective = [](const TRectangle&, int32_t, int32_t, int32_t, float& r) { r = 7; };
  camera.ApplyPerspective({0, 0, 30, 40}, 30, 40, 96);
  EXPECT_EQ(camera.ViewPortRadius(), 7);
  camera.SetCameraStyle(csInfinitePerspective);
  camera.ApplyPerspective({0, 0, 400, 300}, 400, 300, 96);
  const auto m = rec.Named("glMultMatrixf");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NEAR(m[0].Args[0], 2 * camera.NearPlane() / 1.0, 1e-5);
  EXPECT_EQ(m[0].Args[11], -1);
  EXPECT_EQ(m[0].Args[15], 0);
}

TEST(SceneCamera, FieldOfViewAndFocalLength) {
  scenetest::TCountingScene scene;
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  camera->SetFocalLength(200);
  EXPECT_NEAR(camera->GetFieldOfView(400), 90, 1e-4);
  camera->SetFocalLength(10);
  camera->SetFieldOfView(90, 400);
  EXPECT_NEAR(camera->FocalLength(), 200, 1e-3);
  camera->LocalMatrix();  // a frame reads the matrix, so the next change notifies again
  scene.Notices = 0;
  camera->SetFocalLength(-5);
  EXPECT_EQ(camera->FocalLength(), 1);
  EXPECT_EQ(scene.Notices, 1);
  camera->LocalMatrix();
  scene.Notices = 0;
  camera->SetFocalLength(-5);
  EXPECT_EQ(scene.Notices, 0);
  camera->SetSceneScale(0);
  EXPECT_EQ(camera->SceneScale(), 1);
  camera->SetNearPlaneBias(-2);
  EXPECT_EQ(camera->NearPlaneBias(), 1);
}

TEST(SceneCamera, FocalLengthAndNearBiasNotAboveZeroBecomeOne) {
  // NaN is not above 0 either: storing it would make every later projection NaN.
  scenetest::TCountingScene scene;
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {0.0f, -0.0f, -5.0f, -inf, std::numeric_limits<float>::quiet_NaN()}) {
    camera->SetFocalLength(7);
    camera->SetNearPlaneBias(3);
    camera->SetFocalLength(bad);
    camera->SetNearPlaneBias(bad);
    EXPECT_EQ(camera->FocalLength(), 1) << bad;
    EXPECT_EQ(camera->NearPlaneBias(), 1) << bad;
  }
  camera->SetFocalLength(0.25f);
  camera->SetNearPlaneBias(0.5f);
  EXPECT_EQ(camera->FocalLength(), 0.25f);
  EXPECT_EQ(camera->NearPlaneBias(), 0.5f);
}

TEST(SceneCamera, OrbitKeepsTheDistanceToTheTarget) {
  TGLScene scene(nullptr);
  auto* target = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
  target->Position()->SetPoint(1, 2, 3);
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  camera->Position()->SetPoint(1, 2, 13);
  camera->OrbitTarget(20, 0);  // no target yet: unchanged
  ExpectVec(camera->Position()->AsVector(), {1, 2, 13, 1});
  camera->SetTargetObject(target);
  for (int i = 0; i < 5; ++i) {
    camera->OrbitTarget(17, -33);
    EXPECT_NEAR(Vec4Length3(Vec4Sub(camera->AbsolutePosition(), target->AbsolutePosition())), 10, 1e-4);
  }
  delete target;  // the free notification clears the target
  EXPECT_EQ(camera->TargetObject(), nullptr);
}

TEST(SceneCamera, ApplyLooksAtTheTargetOrAlongTheDirection) {
  TGLScene scene(nullptr);
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  camera->Position()->SetPoint(0, 0, 5);
  TGLRecorder rec;
  camera->Apply();
  auto look = rec.Named("gluLookAt");
  ASSERT_EQ(look.size(), 1u);
  EXPECT_EQ(look[0].Args, (std::vector<double>{0, 0, 5, 0, 0, 4, 0, 1, 0}));
  auto* target = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
  target->Position()->SetPoint(3, 0, 5);
  camera->SetTargetObject(target);
  camera->Apply();
  look = rec.Named("gluLookAt");
  EXPECT_EQ(look[1].Args, (std::vector<double>{0, 0, 5, 3, 0, 5, 0, 1, 0}));
  ExpectVec(camera->LastDirection(), {1, 0, 0, 0});
}

// A camera's target: itself, two cameras aiming at each other, and the free of either end.
TEST(SceneCamera, TargetLinkSurvivesEitherEndFreed) {
  TGLScene scene(nullptr);
  auto* a = scene.Objects()->AddNewChild<TGLCamera>();
  auto* b = scene.Objects()->AddNewChild<TGLCamera>();
  a->Position()->SetPoint(0, 0, 5);
  a->SetTargetObject(a);
  a->OrbitTarget(10, 10);
  a->Apply();
  a->SetTargetObject(b);
  b->SetTargetObject(a);
  a->Apply();
  b->Apply();
  delete a;  // b's target and a's notification on b both go
  EXPECT_EQ(b->TargetObject(), nullptr);
  auto* c = scene.Objects()->AddNewChild<TGLCamera>();
  c->SetTargetObject(b);
  delete c;  // the camera first: freeing its target later tells nobody gone
  delete b;
}

// A render buffer looking through a camera: freeing the camera, or the scene that holds it,
// leaves the buffer without one; freeing the buffer first leaves the camera nothing to tell.
TEST(SceneCamera, BufferForgetsAFreedCamera) {
  struct Case {
    const char* Name;
    bool FreeScene;
  };
  for (const Case c : {Case{"the camera", false}, Case{"its scene", true}}) {
    SCOPED_TRACE(c.Name);
    auto scene = std::make_unique<TGLScene>(nullptr);
    auto* camera = scene->Objects()->AddNewChild<TGLCamera>();
    TGLSceneBuffer a, b;
    a.SetCamera(camera);
    b.SetCamera(camera);
    if (c.FreeScene)
      scene.reset();
    else
      delete camera;
    EXPECT_EQ(a.Camera(), nullptr);
    EXPECT_EQ(b.Camera(), nullptr);
  }
  TGLScene scene(nullptr);
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  {
    TGLSceneBuffer c;
    c.SetCamera(camera);
  }
  delete camera;
}

// A light holds one slot, however often it is registered.
TEST(SceneLights, ALightHoldsOneSlot) {
  TGLScene scene(nullptr);
  auto* group = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
  auto* light = group->AddNewChild<TGLLightSource>();
  // Registered again, directly and through its parent: still the first slot only.
  scene.AddLight(light);
  scene.AddLights(group);
  EXPECT_EQ(scene.LightInSlot(0), light);
  EXPECT_EQ(scene.LightInSlot(1), nullptr);
  EXPECT_EQ(light->LightID(), GLenum(GL_LIGHT0));
  // Moved to another parent: its slot is given up and taken again.
  scene.Objects()->AddChild(light);
  EXPECT_EQ(scene.LightInSlot(0), light);
  EXPECT_EQ(scene.LightInSlot(1), nullptr);
  delete light;
  EXPECT_EQ(scene.LightInSlot(0), nullptr);
}

// A light given a slot of a scene it is not in still gives the slot back when freed, and a
// scene freed first leaves the light nothing to tell.
TEST(SceneLights, AFreedLightLeavesEverySlotItHeld) {
  TGLScene scene(nullptr);
  auto other = std::make_unique<TGLScene>(nullptr);
  auto* light = scene.Objects()->AddNewChild<TGLLightSource>();
  other->AddLight(light);
  EXPECT_EQ(other->LightInSlot(0), light);
  auto* loose = new TGLLightSource(nullptr);
  other->AddLight(loose);
  EXPECT_EQ(other->LightInSlot(1), loose);
  delete light;
  EXPECT_EQ(other->LightInSlot(0), nullptr);
  EXPECT_EQ(scene.LightInSlot(0), nullptr);
  delete loose;
  EXPECT_EQ(other->LightInSlot(1), nullptr);
  auto* kept = new TGLLightSource(nullptr);
  other->AddLight(kept);
  other.reset();
  delete kept;
}

TEST(SceneLights, SlotsAreReusedInIndexOrder) {
  TGLScene scene(nullptr);
  auto* l1 = scene.Objects()->AddNewChild<TGLLightSource>();
  auto* l2 = scene.Objects()->AddNewChild<TGLLightSource>();
  EXPECT_EQ(l1->LightID(), GLenum(GL_LIGHT0));
  EXPECT_EQ(l2->LightID(), GLenum(GL_LIGHT1));
  delete l1;
  auto* l3 = scene.Objects()->AddNewChild<TGLLightSource>();
  EXPECT_EQ(l3->LightID(), GLenum(GL_LIGHT0));
  EXPECT_EQ(scene.LightInSlot(0), l3);
  // A ninth light gets no slot.
  for (int i = 0; i < 6; ++i) scene.Objects()->AddNewChild<TGLLightSource>();
  auto* ninth = scene.Objects()->AddNewChild<TGLLightSource>();
  EXPECT_EQ(ninth->LightID(), 0u);
}

TEST(SceneLights, SetupSendsEachStyleAndDisablesEmptySlots) {
  TGLScene scene(nullptr);
  auto* spot = scene.Objects()->AddNewChild<TGLLightSource>();      // slot 0, cut-off 180
  auto* spot45 = scene.Objects()->AddNewChild<TGLLightSource>();    // slot 1
  auto* gap = scene.Objects()->AddNewChild<TGLLightSource>();       // slot 2, freed below
  auto* omni = scene.Objects()->AddNewChild<TGLLightSource>();      // slot 3
  spot45->SetSpotCutOff(45);
  spot45->SetSpotCutOff(120);  // ignored
  EXPECT_EQ(spot45->SpotCutOff(), 45);
  omni->SetLightStyle(lsOmni);
  omni->SetSpotCutOff(30);
  delete gap;
  (void)spot;
  TGLRecorder rec;
  scene.SetupLights(8);
  EXPECT_TRUE(rec.Light(GL_LIGHT0, GL_SPOT_DIRECTION).empty());
  EXPECT_TRUE(rec.Light(GL_LIGHT0, GL_SPOT_EXPONENT).empty());
  EXPECT_EQ(rec.Light(GL_LIGHT0, GL_SPOT_CUTOFF).at(0).Args[2], 180);
  EXPECT_EQ(rec.Light(GL_LIGHT1, GL_SPOT_DIRECTION).size(), 1u);
  EXPECT_EQ(rec.Light(GL_LIGHT1, GL_SPOT_CUTOFF).at(0).Args[2], 45);
  EXPECT_EQ(rec.Light(GL_LIGHT3, GL_SPOT_CUTOFF).at(0).Args[2], 180);
  std::vector<double> disabled;
  for (const auto& c : rec.Named("glDisable")) disabled.push_back(c.Args[0] - GL_LIGHT0);
  EXPECT_EQ(disabled, (std::vector<double>{2, 4, 5, 6, 7}));
  EXPECT_EQ(rec.Named("glPushMatrix").size(), rec.Named("glPopMatrix").size());
}

TEST(SceneLights, ParallelLightTurnsItsDirectionWithTheLight) {
  TGLScene scene(nullptr);
  auto* parent = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
  parent->Position()->SetPoint(0, 0, 9);
  auto* light = parent->AddNewChild<TGLLightSource>();
  light->Position()->SetPoint(1, 2, 3);
  TGLRecorder rec;
  scene.SetupLights(8);
  const auto pos = rec.Light(GL_LIGHT0, GL_POSITION);
  ASSERT_EQ(pos.size(), 1u);
  EXPECT_EQ(pos[0].Args, (std::vector<double>{GL_LIGHT0, GL_POSITION, 1, 2, 3, 1}));
  // A spot or omni light multiplies by its parent's matrix (translation in floats 12..14).
  EXPECT_EQ(rec.Named("glMultMatrixf").at(0).Args[14], 9);
  light->SetLightStyle(lsParallel);
  scenetest::RecordedCalls().clear();
  scene.SetupLights(8);
  EXPECT_EQ(rec.Light(GL_LIGHT0, GL_POSITION).at(0).Args, (std::vector<double>{GL_LIGHT0, GL_POSITION, 0, 0, -1, 0}));
  EXPECT_EQ(rec.Named("glMultMatrixf").at(0).Args[12], 1);
}

TEST(SceneRules, SortingAndCullingDefaultsAndNotices) {
  scenetest::TCountingScene scene;
  EXPECT_EQ(scene.ObjectsSorting(), osRenderBlendedLast);
  EXPECT_EQ(scene.VisibilityCulling(), vcNone);
  scene.SetObjectsSorting(osNone);
  scene.Notices = 0;
  scene.SetObjectsSorting(osInherited);
  EXPECT_EQ(scene.ObjectsSorting(), osRenderBlendedLast);
  EXPECT_EQ(scene.Notices, 1);
  scene.SetObjectsSorting(osRenderBlendedLast);
  EXPECT_EQ(scene.Notices, 1);
  scene.SetVisibilityCulling(vcInherited);
  EXPECT_EQ(scene.VisibilityCulling(), vcNone);
  EXPECT_EQ(scene.Notices, 1);
  EXPECT_THROW(scene.EndUpdate(), platform::EAssertionFailed);
  EXPECT_THROW(scene.SetChildOrder(&scene, 0), platform::EInvalidCast);
}

class TBall : public TGLBaseSceneObject {
public:
  using TGLBaseSceneObject::TGLBaseSceneObject;
  float Radius = 0.5f;
  TVector4f HalfExtents() override { return {Radius, Radius, Radius, 0}; }
};

TEST(SceneRules, RayCastAllReturnsTheNearestHit) {
  TGLScene scene(nullptr);
  // A big outer object around the ray start, with a small nested object nearer the start
  // than the outer one's exit.
  auto* outer = new TBall(nullptr);
  outer->Radius = 10;
  scene.Objects()->AddChild(outer);
  auto* inner = new TBall(nullptr);
  inner->Position()->SetPoint(0, 0, 3);
  outer->AddChild(inner);
  TVector4f p, n;
  EXPECT_EQ(scene.RayCastAll({0, 0, 0, 1}, {0, 0, 1, 0}, &p, &n), inner);
  EXPECT_NEAR(p.Z, 3 - std::sqrt(0.75f), 1e-5);
  // Once a hit at 4.63 is known, a later object whose box the ray enters at 3.5 and leaves
  // at 9.5 must still be asked: its own hit (1.30) is nearer.
  TGLScene s2(nullptr);
  auto* first = new TBall(nullptr);
  first->Position()->SetPoint(0, 0, 5.5f);
  s2.Objects()->AddChild(first);
  auto* big = new TBall(nullptr);
  big->Radius = 3;
  big->Position()->SetPoint(0, 0, 6.5f);
  s2.Objects()->AddChild(big);
  EXPECT_EQ(s2.RayCastAll({0, 0, 0, 1}, {0, 0, 1, 0}, &p), big);
  EXPECT_NEAR(p.Z, 6.5f - 3 * std::sqrt(3.0f), 1e-4);
  EXPECT_EQ(s2.RayCastAll({0, 0, 0, 1}, {0, 1, 0, 0}), nullptr);
}

}  // namespace
