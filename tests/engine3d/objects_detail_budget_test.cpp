// What the objects whose geometry comes from detail settings (a sphere's slices and stacks, a
// plane's tiles, a line's division) draw, counted as the vertices they hand the driver: within
// their scene's budget all together, whatever a small scene file asks for, with the settings
// themselves kept as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/dummy_cube.h"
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

namespace {

// What drawing the scene asks for, by a walk of its tree: each object drawn (shown, under shown
// parents) at full detail, and for each proxy drawn what its master's tree generates (the master,
// shown or not, and its shown descendants; proxies among them left out: they count their own).
int64_t WalkedSceneVertices(TGLScene& S) {
  const auto walk = [](TGLBaseSceneObject* Top, auto&& Count) {
    int64_t n = 0;
    std::vector<TGLBaseSceneObject*> pending{Top};
    while (!pending.empty()) {
      TGLBaseSceneObject* o = pending.back();
      pending.pop_back();
      n += Count(o);
      for (int32_t i = 0; i < o->Count(); ++i)
        if (o->GetChild(i)->Visible()) pending.push_back(o->GetChild(i));
    }
    return n;
  };
  const auto own = [](TGLBaseSceneObject* O) -> int64_t {
    return dynamic_cast<TGLProxyObject*>(O) ? 0 : O->GeneratedVertexCount();
  };
  return walk(S.Objects(), [&](TGLBaseSceneObject* O) -> int64_t {
    auto* p = dynamic_cast<TGLProxyObject*>(O);
    if (!p) return O->GeneratedVertexCount();
    if (!p->MasterObject() || !p->ProxyOptions().Contains(pooObjects)) return 0;
    return walk(p->MasterObject(), own);
  });
}

TGLSphere* Sphere128x64(TGLBaseSceneObject* Parent) {
  auto* s = Parent->AddNewChild<TGLSphere>();
  s->SetSlices(128);
  s->SetStacks(64);
  return s;
}

// Objects hidden, or under a hidden parent, are not drawn, and take nothing of the budget
// from those that are: ten shown spheres of 128 x 64 keep their whole detail beside 400
// hidden copies (and hidden lines and planes of a high detail), however they are hidden, and
// share the budget again once the copies are shown.
TEST_F(DetailBudget, HiddenObjectsLeaveTheShownTheirDetail) {
  struct TCase {
    const char* What;
    // Adds the copies under Root, hidden; returns the objects to show to draw them.
    std::vector<TGLBaseSceneObject*> (*Hide)(TGLBaseSceneObject* Root);
  };
  const TCase cases[] = {
      {"each copy hidden",
       [](TGLBaseSceneObject* Root) {
         std::vector<TGLBaseSceneObject*> hidden;
         for (int i = 0; i < 400; ++i) hidden.push_back(Sphere128x64(Root));
         hidden.push_back(AddCubicLine(Root, 2000, 4096));
         auto* plane = Root->AddNewChild<TGLPlane>();
         plane->SetStyle(TPlaneStyles{TPlaneStyle::psTileTexture});
         plane->SetXTiles(4096);
         plane->SetYTiles(4096);
         hidden.push_back(plane);
         for (TGLBaseSceneObject* h : hidden) h->SetVisible(false);
         return hidden;
       }},
      {"copies under a hidden group",
       [](TGLBaseSceneObject* Root) {
         auto* group = Root->AddNewChild<TGLDummyCube>();
         group->SetVisible(false);
         for (int i = 0; i < 400; ++i) Sphere128x64(group);
         return std::vector<TGLBaseSceneObject*>{group};
       }},
      {"a group hidden once filled, two levels up",
       [](TGLBaseSceneObject* Root) {
         auto* group = Root->AddNewChild<TGLDummyCube>();
         auto* inner = group->AddNewChild<TGLDummyCube>();
         for (int i = 0; i < 400; ++i) Sphere128x64(inner);
         group->SetVisible(false);
         return std::vector<TGLBaseSceneObject*>{group};
       }},
  };
  const int64_t full = 64 * 2 * 129;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TGLScene scene(nullptr);
    std::vector<TGLBaseSceneObject*> shown;
    for (int i = 0; i < 10; ++i) shown.push_back(Sphere128x64(scene.Objects()));
    EXPECT_EQ(DrawnAll(shown), 10 * full);
    const std::vector<TGLBaseSceneObject*> hidden = c.Hide(scene.Objects());
    EXPECT_EQ(DrawnAll(shown), 10 * full) << "the hidden copies cut the shown spheres";
    EXPECT_EQ(scene.GeneratedVertices(), 10 * full);
    for (TGLBaseSceneObject* h : hidden) h->SetVisible(true);
    EXPECT_LT(DrawnAll(shown), 10 * full) << "shown, the copies share the budget";
    for (TGLBaseSceneObject* h : hidden) h->SetVisible(false);
    EXPECT_EQ(DrawnAll(shown), 10 * full);
  }
}

// The scene's count of what it draws follows every change of its tree: objects shown and
// hidden, moved in and out of hidden groups and masters, grown, copied, freed; proxies given
// other masters or options, a proxy inside its own master's tree. It always equals a walk
// of the tree.
TEST_F(DetailBudget, TheSceneCountsWhatItsTreeDraws) {
  TGLScene scene(nullptr);
  TGLBaseSceneObject* root = scene.Objects();
  TGLSphere* s1 = AddSphere(scene, 20);
  auto* group = root->AddNewChild<TGLDummyCube>();
  auto* s2 = group->AddNewChild<TGLSphere>();
  auto* s3 = group->AddNewChild<TGLSphere>();
  s3->SetSlices(40);
  TGLLines* line = AddCubicLine(group, 5, 30);
  auto* master = root->AddNewChild<TGLDummyCube>();
  master->SetVisible(false);
  auto* m1 = master->AddNewChild<TGLSphere>();
  auto* m2 = master->AddNewChild<TGLSphere>();
  m2->SetSlices(33);
  m2->SetVisible(false);
  auto* p1 = root->AddNewChild<TGLProxyObject>();
  auto* p2 = root->AddNewChild<TGLProxyObject>();
  p1->SetMasterObject(master);
  p2->SetMasterObject(master);
  TGLProxyObject* p3 = nullptr;
  TGLSphere* hiddenSource = nullptr;
  std::unique_ptr<TGLBaseSceneObject> detached;
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"made", [] {}},
      {"a sphere hidden", [&] { s1->SetVisible(false); }},
      {"and shown", [&] { s1->SetVisible(true); }},
      {"a group hidden", [&] { group->SetVisible(false); }},
      {"a sphere of the hidden group grows", [&] { s2->SetSlices(300); }},
      {"the group shown", [&] { group->SetVisible(true); }},
      {"a sphere moved out of the group", [&] { s2->MoveTo(root); }},
      {"and under the hidden master", [&] { s2->MoveTo(master); }},
      {"a sphere of the master's tree grows", [&] { m1->SetStacks(200); }},
      {"a hidden child of the master shown", [&] { m2->SetVisible(true); }},
      {"a proxy draws no objects", [&] { p1->SetProxyOptions({pooEffects, pooTransformation}); }},
      {"and draws them again", [&] { p1->SetProxyOptions({pooEffects, pooObjects, pooTransformation}); }},
      {"a proxy takes another master", [&] { p2->SetMasterObject(s1); }},
      {"a proxy in its own master's tree", [&] {
         p3 = group->AddNewChild<TGLProxyObject>();
         p3->SetMasterObject(group);
       }},
      {"a line of the group gets a node", [&] { line->AddNode(9, 9, 9); }},
      {"the group hidden again", [&] { group->SetVisible(false); }},
      {"the group taken out, its children kept", [&] {
         root->Remove(group, true);
         detached.reset(group);
       }},
      {"a shown sphere takes a hidden one's settings", [&] {
         hiddenSource = root->AddNewChild<TGLSphere>();
         hiddenSource->SetSlices(50);
         hiddenSource->SetVisible(false);
         s3->Assign(hiddenSource);
       }},
      {"inserted first", [&] { root->Insert(0, new TGLSphere(nullptr)); }},
      {"moved in its parent", [&] { s3->SetIndex(0); }},
      {"the master's children freed", [&] { master->DeleteChildren(); }},
      {"the master gets a sphere again", [&] { master->AddNewChild<TGLSphere>()->SetStacks(70); }},
      {"the master freed", [&] { delete master; }},
      {"a sphere freed", [&] { delete s1; }},
  };
  for (const auto& [what, step] : steps) {
    step();
    EXPECT_EQ(scene.GeneratedVertices(), WalkedSceneVertices(scene)) << what;
  }
}

// A pass draws every proxy of an ordinary scene: objects that draw no vertices of their own
// detail settings (a dummy cube, a cube) take nothing of the vertex budget, however many
// proxies draw them. Each was counted 64 vertices at least: 70,000 proxies of one cube left
// 4,464 cubes out, 10,000 proxies of a group of 10 drew 5,958 groups, and a master of 100
// objects lost 351 of its 1,000 proxies.
TEST_F(DetailBudget, EveryProxyOfAnOrdinarySceneDraws) {
  struct TCase {
    int32_t Proxies, GroupSize;
    int64_t Budget;
  };
  // 70,000 proxies of one cube are 2,000 at a 35th of the budget (a master's free notices are
  // a list: 70,000 proxies of one master take seconds to make and free).
  for (const TCase c : {TCase{10000, 10, cSceneGeneratedVertexBudget}, TCase{1000, 100, cSceneGeneratedVertexBudget},
                        TCase{2000, 1, cSceneGeneratedVertexBudget / 35}}) {
    SCOPED_TRACE(std::to_string(c.Proxies) + " proxies of " + std::to_string(c.GroupSize) + ", budget " +
                 std::to_string(c.Budget));
    TGLScene scene(nullptr);
    scene.GeneratedVertexBudget = c.Budget;
    auto* group = scene.Objects()->AddNewChild<TGLDummyCube>();
    std::vector<TCountedDraws*> members;
    for (int32_t i = 0; i < c.GroupSize; ++i) {
      members.push_back(new TCountedDraws(nullptr));
      group->AddChild(members.back());
    }
    // Made without an owner: each component an owner takes tells all the others it owns.
    for (int32_t i = 0; i < c.Proxies; ++i) {
      auto* proxy = new TGLProxyObject(nullptr);
      scene.Objects()->AddChild(proxy);
      proxy->SetMasterObject(group);
    }
    TRenderContextInfo rci = FrameInfo();
    scene.Objects()->Render(rci);
    int64_t draws = 0;
    for (TCountedDraws* m : members) draws += m->Draws;
    EXPECT_EQ(draws, int64_t{c.Proxies + 1} * c.GroupSize);
    EXPECT_EQ(rci.proxiesCut, 0);
  }
}

// An object drawn without a display list that counts the times its vertex count is taken.
class TCountedAsks : public TCountedDraws {
public:
  using TCountedDraws::TCountedDraws;
  int64_t GeneratedVertexCount() const override {
    ++Asks;
    return 0;
  }
  mutable int64_t Asks = 0;
};

// No proxy walks its master's tree, neither when given its master nor at each frame: the
// tree's count is kept as it changes. (Each proxy walked up to 4,096 objects of it at every
// frame, twice, and once more when given its master: 20,000 proxies of a group of 4,096 dummy
// cubes took seconds a frame, the pass then drawing a few hundred of them.)
TEST_F(DetailBudget, ProxiesDoNotWalkTheirMastersTree) {
  TGLScene scene(nullptr);
  auto* group = scene.Objects()->AddNewChild<TGLDummyCube>();
  group->SetVisible(false);
  std::vector<TCountedAsks*> members;
  for (int32_t i = 0; i < 100; ++i) {
    members.push_back(new TCountedAsks(nullptr));
    group->AddChild(members.back());
  }
  const auto asks = [&] {
    int64_t n = 0;
    for (TCountedAsks* m : members) n += std::exchange(m->Asks, 0);
    return n;
  };
  asks();
  for (int32_t i = 0; i < 500; ++i) scene.Objects()->AddNewChild<TGLProxyObject>()->SetMasterObject(group);
  EXPECT_EQ(asks(), 0) << "given their master";
  for (int frame = 0; frame < 2; ++frame) {
    TRenderContextInfo rci = FrameInfo();
    scene.Objects()->Render(rci);
    EXPECT_EQ(members[0]->Draws, 500 * (frame + 1));
    EXPECT_EQ(asks(), 0) << "frame " << frame;
  }
}

// Proxies counted what their master's tree generates when they drew, so a master whose detail
// grew after its proxies were made drew past the budget in the next frame and left proxies
// out: their count follows the master's tree as it changes.
TEST_F(DetailBudget, ProxiesFollowTheirMastersDetail) {
  TGLScene scene(nullptr);
  scene.GeneratedVertexBudget = 200000;
  auto* master = scene.Objects()->AddNewChild<TGLDummyCube>();
  auto* sphere = master->AddNewChild<TGLSphere>();
  sphere->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  auto* counted = new TCountedDraws(nullptr);
  master->AddChild(counted);
  std::vector<TGLProxyObject*> proxies;
  for (int i = 0; i < 50; ++i) {
    proxies.push_back(scene.Objects()->AddNewChild<TGLProxyObject>());
    proxies.back()->SetMasterObject(master);
  }
  for (const int32_t detail : {16, 256, 1024}) {
    SCOPED_TRACE(detail);
    sphere->SetSlices(detail);
    sphere->SetStacks(detail);
    counted->Draws = 0;
    gVertices = 0;
    TRenderContextInfo rci = FrameInfo();
    scene.Objects()->Render(rci);
    EXPECT_EQ(counted->Draws, 51) << "every proxy draws";
    EXPECT_LE(gVertices, scene.GeneratedVertexBudget);
    EXPECT_EQ(rci.proxiesCut, 0);
  }
}

// What proxies of proxies multiply is bounded by the objects a pass visits through proxies
// (TGLScene::ProxiedObjectBudget) and by the scene's vertex budget, and the pass says when it
// cuts: its record counts the proxies left out, and each tells that its last drawing left its
// master out.
TEST_F(DetailBudget, ProxiesOfProxiesAreCutAndSaySo) {
  struct TCase {
    const char* What;
    bool Vertices;  // the leaf generates vertices (cut by the vertex budget), or none (by visits)
  };
  for (const TCase c : {TCase{"objects visited", false}, TCase{"vertices", true}}) {
    SCOPED_TRACE(c.What);
    TGLScene scene(nullptr);
    scene.ProxiedObjectBudget = 20000;
    scene.GeneratedVertexBudget = 1 << 20;
    auto* leafGroup = scene.Objects()->AddNewChild<TGLDummyCube>();
    auto* leaf = new TCountedDraws(nullptr);
    leafGroup->AddChild(leaf);
    if (c.Vertices) {
      auto* s = leafGroup->AddNewChild<TGLSphere>();
      s->SetSlices(64);
      s->SetStacks(64);
    }
    TGLBaseSceneObject* master = leafGroup;
    std::vector<TGLProxyObject*> proxies;
    for (int level = 0; level < 5; ++level) {
      auto* holder = scene.Objects()->AddNewChild<TGLDummyCube>();
      holder->SetVisible(false);
      for (int i = 0; i < 10; ++i) {
        proxies.push_back(holder->AddNewChild<TGLProxyObject>());
        proxies.back()->SetMasterObject(master);
      }
      master = holder;
    }
    auto* top = scene.Objects()->AddNewChild<TGLProxyObject>();
    top->SetMasterObject(master);
    TRenderContextInfo rci = FrameInfo();
    gVertices = 0;
    top->Render(rci);
    EXPECT_GT(leaf->Draws, 0);
    EXPECT_LT(leaf->Draws, 100000) << "nothing was cut";
    EXPECT_LE(rci.proxiedObjects, scene.ProxiedObjectBudget);
    EXPECT_LE(rci.proxiedVertices, scene.GeneratedVertexBudget);
    EXPECT_LE(gVertices, scene.GeneratedVertexBudget + 64 * 2 * 65);
    EXPECT_GT(rci.proxiesCut, 0);
    EXPECT_TRUE(std::any_of(proxies.begin(), proxies.end(), [](TGLProxyObject* P) { return P->MasterLeftOut(); }));
    EXPECT_FALSE(top->MasterLeftOut());
  }
}

}  // namespace
