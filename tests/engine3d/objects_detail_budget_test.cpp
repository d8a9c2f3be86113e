// What the objects whose geometry comes from detail settings (a sphere's slices and stacks, a
// plane's tiles, a line's division) draw, counted as the vertices they hand the driver: within
// their scene's budget all together, whatever a small scene file asks for, with the settings
// themselves kept as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/nodes_lines.h"
#include "engine3d/objects/sphere.h"
#include "engine3d/objects/sprite_plane.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/scene/scene.h"
#include "gl_test_support.h"

using namespace engine3d;

namespace {

int64_t gVertices = 0;
void APIENTRY CountVertex2f(GLfloat, GLfloat) { ++gVertices; }
void APIENTRY CountVertex3f(GLfloat, GLfloat, GLfloat) { ++gVertices; }
void APIENTRY CountVertex3fv(const GLfloat*) { ++gVertices; }
void APIENTRY CountEvalCoord1f(GLfloat) { ++gVertices; }

class DetailBudget : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
  }
  void SetUp() override {
    Context.CreateMemoryContext(nullptr, 16, 16, 1);
    Context.Activate();
    Saved = GL;
    GL.glVertex2f = CountVertex2f;
    GL.glVertex3f = CountVertex3f;
    GL.glVertex3fv = CountVertex3fv;
    GL.glEvalCoord1f = CountEvalCoord1f;
  }
  void TearDown() override {
    GL = Saved;
    Context.Deactivate();
    Context.DestroyContext();
  }

  // The vertices one object hands the driver as it builds its geometry (its display list's
  // contents, or a frame's drawing of an object drawn without one).
  int64_t Drawn(TGLBaseSceneObject& O) {
    gVertices = 0;
    O.BuildGeometry(Rci);
    return gVertices;
  }
  int64_t DrawnAll(const std::vector<TGLBaseSceneObject*>& Objects) {
    int64_t n = 0;
    for (TGLBaseSceneObject* o : Objects) n += Drawn(*o);
    return n;
  }

  // A frame's render record, as the buffer starts each pass with.
  TRenderContextInfo FrameInfo() {
    TRenderContextInfo rci;
    ClearRenderContextInfo(rci);
    rci.stateCache = &Context.GLStates();
    rci.objectsSorting = osNone;
    return rci;
  }

  TGLWin32Context Context;
  TGLEntryPoints Saved;
  TRenderContextInfo Rci;
};

TGLSphere* AddSphere(TGLScene& S, int32_t Divisions) {
  auto* s = S.Objects()->AddNewChild<TGLSphere>();
  s->SetSlices(Divisions);
  s->SetStacks(Divisions);
  return s;
}

TGLLines* AddCubicLine(TGLBaseSceneObject* Parent, int32_t Nodes, int32_t Division) {
  auto* l = Parent->AddNewChild<TGLLines>();
  l->SetNodesAspect(lnaInvisible);
  l->SetSplineMode(lsmCubicSpline);
  l->SetDivision(Division);
  l->Nodes()->BeginUpdate();
  for (int32_t i = 0; i < Nodes; ++i) l->AddNode(static_cast<float>(i), static_cast<float>(i % 2), 0);
  l->Nodes()->EndUpdate();
  return l;
}

// Objects of a modest detail draw all of it, in a scene or alone.
TEST_F(DetailBudget, ModestObjectsDrawTheirWholeDetail) {
  TGLScene scene(nullptr);
  TGLSphere* sphere = AddSphere(scene, 16);
  auto* plane = scene.Objects()->AddNewChild<TGLPlane>();
  plane->SetStyle(TPlaneStyles{TPlaneStyle::psTileTexture});  // a grid, not one quad
  plane->SetXTiles(4);
  plane->SetYTiles(3);
  TGLLines* line = AddCubicLine(scene.Objects(), 3, 10);
  EXPECT_EQ(Drawn(*sphere), 2 * 17 * 16);
  EXPECT_EQ(Drawn(*plane), 3 * 2 * 5);
  EXPECT_EQ(Drawn(*line), 21);
  EXPECT_EQ(scene.GeneratedVertices(), 2 * 17 * 16 + 3 * 2 * 5 + 21);
  TGLSphere alone(nullptr);
  EXPECT_EQ(Drawn(alone), 2 * 17 * 16);
}

// Eight spheres of 4096 x 4096 (a few hundred bytes of scene file, gigabytes of vertices) draw
// within the budget together, each its share, and keep their settings (what a form writes and
// reads back); so does one line of 20,000 nodes at division 4096, in a scene or alone.
TEST_F(DetailBudget, WhatASmallSceneAsksForIsDrawnWithinTheBudgetAllTogether) {
  TGLScene scene(nullptr);
  std::vector<TGLBaseSceneObject*> objects;
  for (int i = 0; i < 8; ++i) objects.push_back(AddSphere(scene, 4096));
  const int64_t total = DrawnAll(objects);
  EXPECT_LE(total, cSceneGeneratedVertexBudget + cSceneGeneratedVertexBudget / 100);
  EXPECT_GE(total, cSceneGeneratedVertexBudget / 4) << "the cut is more than the budget asks";
  for (TGLBaseSceneObject* o : objects) {
    auto* s = static_cast<TGLSphere*>(o);
    EXPECT_EQ(s->Slices(), 4096);
    EXPECT_EQ(s->Stacks(), 4096);
    EXPECT_EQ(Drawn(*s), total / 8) << "each its share";
  }
  TGLLines* line = AddCubicLine(scene.Objects(), 20000, 4096);
  objects.push_back(line);
  EXPECT_LE(DrawnAll(objects), cSceneGeneratedVertexBudget + cSceneGeneratedVertexBudget / 100);
  EXPECT_GE(Drawn(*line), 20000) << "every node is still drawn";
  line->MoveTo(nullptr);
  EXPECT_LE(Drawn(*line), cSceneGeneratedVertexBudget);
  EXPECT_EQ(line->Division(), 4096);
  delete line;
}

// A scene's own budget, shared as its objects come and go; the objects of a modest detail
// keep theirs beside one that asks for much.
TEST_F(DetailBudget, TheBudgetIsSharedAsObjectsComeAndGo) {
  TGLScene scene(nullptr);
  scene.GeneratedVertexBudget = 20000;
  TGLSphere* a = AddSphere(scene, 64);  // 8320 vertices
  TGLSphere* b = AddSphere(scene, 64);
  EXPECT_EQ(Drawn(*a), 8320);
  TGLSphere* c = AddSphere(scene, 64);
  EXPECT_EQ(scene.GeneratedVertices(), 3 * 8320);
  const int64_t shared = DrawnAll({a, b, c});
  EXPECT_LE(shared, 20000);
  EXPECT_LT(Drawn(*a), 8320);
  delete c;
  EXPECT_EQ(Drawn(*a) + Drawn(*b), 2 * 8320);
  // Growing one object's detail cuts its neighbours' too, down to a modest detail at least.
  TGLSphere* small = AddSphere(scene, 16);
  b->SetSlices(1024);
  b->SetStacks(1024);
  EXPECT_LE(DrawnAll({a, b, small}), 20000 + 2 * 17 * 16 * 2);
  EXPECT_EQ(Drawn(*small), 2 * 17 * 16);
  EXPECT_LT(Drawn(*a), 8320);
  b->MoveTo(nullptr);  // out of the scene: the others draw their whole detail again
  EXPECT_EQ(Drawn(*a), 8320);
  delete b;
}

// An object's display list is made again when its share of its detail changes.
TEST_F(DetailBudget, AListMadeAtAnotherShareIsMadeAgain) {
  TGLScene scene(nullptr);
  scene.GeneratedVertexBudget = 20000;
  TGLSphere* a = AddSphere(scene, 64);
  const auto listed = [&] {
    gVertices = 0;
    a->GetListHandle(Rci);
    return gVertices;
  };
  EXPECT_EQ(listed(), 8320);
  EXPECT_EQ(listed(), 0) << "the list is kept";
  TGLSphere* b = AddSphere(scene, 64);
  EXPECT_EQ(listed(), 0) << "the budget still holds both";
  TGLSphere* c = AddSphere(scene, 64);
  const int64_t cut = listed();
  EXPECT_GT(cut, 0);
  EXPECT_LT(cut, 8320);
  delete b;
  delete c;
  EXPECT_EQ(listed(), 8320);
}

// An object drawn without a display list that counts its drawings.
class TCountedDraws : public TGLBaseSceneObject {
public:
  explicit TCountedDraws(platform::TComponent* AOwner) : TGLBaseSceneObject(AOwner) {
    ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  }
  void BuildGeometry(TRenderContextInfo&) override { ++Draws; }
  int64_t Draws = 0;
};

// Proxies of one sphere of a high detail count against the budget as the sphere itself does:
// together they draw within it, each its share, and all of them draw.
TEST_F(DetailBudget, ProxiesOfASphereDrawWithinTheBudget) {
  TGLScene scene(nullptr);
  scene.GeneratedVertexBudget = 200000;
  TGLSphere* sphere = AddSphere(scene, 256);
  sphere->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);  // each drawing counted
  for (int i = 0; i < 50; ++i) scene.Objects()->AddNewChild<TGLProxyObject>()->SetMasterObject(sphere);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    gVertices = 0;
    TRenderContextInfo rci = FrameInfo();
    scene.Objects()->Render(rci);
    EXPECT_LE(gVertices, scene.GeneratedVertexBudget);
    EXPECT_GE(gVertices, 51 * 2 * 17 * 16) << "every proxy draws";
  }
  EXPECT_EQ(sphere->Slices(), 256);
}

// Proxies whose masters hold further proxies multiply their drawing level by level (a file of
// a few kilobytes asked for 10^8 drawings): what proxies draw counts against the scene's
// budget, each object they draw as cProxiedObjectVertices vertices at least.
TEST_F(DetailBudget, ProxiesOfProxiesDrawWithinTheBudget) {
  TGLScene scene(nullptr);
  scene.GeneratedVertexBudget = 1 << 16;
  auto* leaf = new TCountedDraws(nullptr);
  scene.Objects()->AddChild(leaf);
  TGLBaseSceneObject* master = leaf;
  for (int level = 0; level < 5; ++level) {
    auto* holder = scene.Objects()->AddNewChild<TGLBaseSceneObject>();
    for (int i = 0; i < 10; ++i) holder->AddNewChild<TGLProxyObject>()->SetMasterObject(master);
    master = holder;
  }
  auto* top = scene.Objects()->AddNewChild<TGLProxyObject>();
  top->SetMasterObject(master);
  TRenderContextInfo rci = FrameInfo();
  top->Render(rci);
  EXPECT_GT(leaf->Draws, 0);
  EXPECT_LE(leaf->Draws * cProxiedObjectVertices, scene.GeneratedVertexBudget);
}

// A proxy draws its master through cMaxProxyDepth proxies at most: a chain of proxies, each
// the master of the next, draws the object at its end from its last cMaxProxyDepth links.
TEST_F(DetailBudget, ProxiesDrawTheirMastersToABoundedDepth) {
  TGLScene scene(nullptr);
  auto* leaf = new TCountedDraws(nullptr);
  scene.Objects()->AddChild(leaf);
  std::vector<TGLProxyObject*> chain;
  TGLBaseSceneObject* master = leaf;
  for (int32_t i = 0; i <= cMaxProxyDepth; ++i) {
    chain.push_back(scene.Objects()->AddNewChild<TGLProxyObject>());
    chain.back()->SetMasterObject(master);
    master = chain.back();
  }
  // chain[i] reaches the leaf through i + 1 proxies.
  for (size_t i = 0; i < chain.size(); ++i) {
    leaf->Draws = 0;
    TRenderContextInfo rci = FrameInfo();
    chain[i]->Render(rci);
    EXPECT_EQ(leaf->Draws, static_cast<int32_t>(i) < cMaxProxyDepth ? 1 : 0) << i;
  }
}

}  // namespace
