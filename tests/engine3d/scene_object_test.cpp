// The scene-graph node: placement, matrices, hierarchy, change propagation and updates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/scene/behaviours.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_object.h"
#include "engine3d/scene/scene_startup.h"
#include "platform/rtl/sysutils.h"
#include "scene_test_support.h"

using namespace engine3d;
using scenetest::ExpectVec;

namespace {

class SceneObject : public ::testing::Test {
protected:
  scenetest::TCountingScene Scene;
  TGLBaseSceneObject* Root() { return Scene.Objects(); }
};

TEST_F(SceneObject, DirectionAlongUpTakesTheFallbackSide) {
  auto* obj = Root()->AddNewChild<TGLBaseSceneObject>();
  obj->Direction()->SetVector(0, 1, 0);
  ExpectVec(obj->Direction()->AsVector(), {0, 1, 0, 0});
  ExpectVec(obj->Up()->AsVector(), {0, 0, -1, 0});
}

TEST_F(SceneObject, UpChangeKeepsTheAxesOrthonormal) {
  auto* obj = Root()->AddNewChild<TGLBaseSceneObject>();
  obj->Up()->SetVector(1, 1, 0);
  const TVector4f u = obj->Up()->AsVector(), d = obj->Direction()->AsVector();
  EXPECT_NEAR(Vec4Length3(u), 1, 1e-6);
  EXPECT_NEAR(Vec4Length3(d), 1, 1e-6);
  EXPECT_NEAR(Vec4Dot3(u, d), 0, 1e-6);
}

TEST_F(SceneObject, ZeroDirectionIsIgnoredBySetter) {
  auto* obj = Root()->AddNewChild<TGLBaseSceneObject>();
  TGLCoordinates3 zero(nullptr, NullHmgVector, coordVector);
  obj->SetDirection(&zero);
  ExpectVec(obj->Direction()->AsVector(), {0, 0, 1, 0});
}

TEST_F(SceneObject, AnglesAreStoredNormalisedAndTurnByTheDifference) {
  struct Case {
    float Set;
    float Stored;
  };
  for (const Case c : {Case{370, 10}, Case{190, -170}, Case{-190, 170}, Case{45, 45}}) {
    TGLBaseSceneObject obj(nullptr);
    obj.SetPitchAngle(c.Set);
    EXPECT_FLOAT_EQ(obj.PitchAngle(), c.Stored) << c.Set;
  }
  // The vectors turn about the left vector by the change of the stored pitch.
  TGLBaseSceneObject a(nullptr), b(nullptr);
  a.SetPitchAngle(30);
  a.SetPitchAngle(60);
  b.SetPitchAngle(60);
  ExpectVec(a.Direction()->AsVector(), b.Direction()->AsVector());
  EXPECT_NEAR(Vec4Dot3(b.Direction()->AsVector(), {0, 0, 1, 0}), std::cos(60 * M_PI / 180), 1e-5);
}

TEST_F(SceneObject, TurnAndRollTurnAboutUpAndDirection) {
  TGLBaseSceneObject obj(nullptr);
  obj.SetTurnAngle(90);
  EXPECT_FLOAT_EQ(obj.TurnAngle(), 90);
  ExpectVec(obj.Up()->AsVector(), {0, 1, 0, 0});
  EXPECT_NEAR(std::fabs(obj.Direction()->X()), 1, 1e-5);
  TGLBaseSceneObject r(nullptr);
  r.SetRollAngle(90);
  ExpectVec(r.Direction()->AsVector(), {0, 0, 1, 0});
  EXPECT_NEAR(std::fabs(r.Up()->X()), 1, 1e-5);
}

TEST_F(SceneObject, LocalMatrixRowsFromTheVectors) {
  TGLBaseSceneObject obj(nullptr);
  obj.Position()->SetPoint(1, 2, 3);
  obj.Scale()->SetVector(2, 3, 4);
  const TMatrix4f& m = obj.LocalMatrix();
  ExpectVec(m[0], {2, 0, 0, 0});
  ExpectVec(m[1], {0, 3, 0, 0});
  ExpectVec(m[2], {0, 0, 4, 0});
  ExpectVec(m[3], {1, 2, 3, 1});
}

TEST_F(SceneObject, AbsoluteMatrixChainsParentsButNotTheRoot) {
  Root()->Position()->SetPoint(100, 0, 0);
  auto* a = Root()->AddNewChild<TGLBaseSceneObject>();
  a->Position()->SetPoint(1, 0, 0);
  auto* b = a->AddNewChild<TGLBaseSceneObject>();
  b->Position()->SetPoint(0, 2, 0);
  b->SetTurnAngle(30);
  ExpectVec(a->AbsolutePosition(), {1, 0, 0, 1});
  ExpectVec(b->AbsolutePosition(), {1, 2, 0, 1});
  // Moving the parent makes the child's absolute matrix stale.
  a->Position()->SetPoint(5, 0, 0);
  ExpectVec(b->AbsolutePosition(), {5, 2, 0, 1});
  // The inverse undoes the absolute matrix, with and without scale, root placement aside.
  for (const float s : {1.0f, 2.0f}) {
    a->Scale()->SetVector(s, s, s);
    const TVector4f p{0.3f, -0.7f, 1.5f, 1};
    ExpectVec(b->AbsoluteToLocal(b->LocalToAbsolute(p)), p, 1e-4f);
  }
}

TEST_F(SceneObject, SetMatrixKeepsOnlyWhatTheVectorsCarry) {
  TGLBaseSceneObject obj(nullptr);
  TMatrix4f m = Mat4RotationAxis({0, 1, 0}, 0.5f);
  m[0] = Vec4Scaled(m[0], 2);
  m[1] = Vec4Scaled(m[1], 3);
  m[3] = {4, 5, 6, 1};
  obj.SetMatrix(m);
  ExpectVec(obj.Scale()->AsVector(), {2, 3, 1, 0});
  ExpectVec(obj.Position()->AsVector(), {4, 5, 6, 1});
  const TMatrix4f& l = obj.LocalMatrix();
  for (int r = 0; r < 4; ++r) ExpectVec(l[r], m[r], 1e-5f);
}

TEST_F(SceneObject, EndUpdateBackToZeroSendsExactlyOneNotice) {
  auto* obj = Root()->AddNewChild<TGLBaseSceneObject>();
  Scene.Notices = 0;
  obj->BeginUpdate();
  obj->BeginUpdate();
  obj->Position()->SetPoint(1, 2, 3);
  obj->SetVisible(false);
  obj->EndUpdate();
  EXPECT_EQ(Scene.Notices, 0);
  obj->EndUpdate();
  EXPECT_EQ(Scene.Notices, 1);
  EXPECT_THROW(obj->EndUpdate(), platform::EAssertionFailed);
  obj->BeginUpdate();
  obj->EndUpdate();
  EXPECT_EQ(Scene.Notices, 2);
}

TEST_F(SceneObject, SettersNotifyOnlyOnChange) {
  auto* obj = Root()->AddNewChild<TGLBaseSceneObject>();
  Scene.Notices = 0;
  obj->SetShowAxes(false);
  obj->SetVisible(true);
  obj->SetObjectsSorting(osInherited);
  EXPECT_EQ(Scene.Notices, 0);
  obj->SetShowAxes(true);
  obj->SetObjectsSorting(osNone);
  obj->SetVisibilityCulling(vcObjectBased);
  EXPECT_EQ(Scene.Notices, 3);
}

TEST_F(SceneObject, StructureChangeNotifiesOnceUnlessDrawnWithoutList) {
  auto* obj = Root()->AddNewChild<TGLBaseSceneObject>();
  obj->ClearStructureChanged();
  Scene.Notices = 0;
  obj->StructureChanged();
  obj->StructureChanged();
  EXPECT_EQ(Scene.Notices, 1);
  obj->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  obj->StructureChanged();
  EXPECT_EQ(Scene.Notices, 2);
}

std::vector<TGLBaseSceneObject*> ChildrenOf(TGLBaseSceneObject* O) {
  std::vector<TGLBaseSceneObject*> r;
  for (int32_t i = 0; i < O->Count(); ++i) r.push_back(O->GetChild(i));
  return r;
}

TEST_F(SceneObject, RemoveWithKeepChildrenKeepsTheirOrder) {
  auto* parent = Root()->AddNewChild<TGLBaseSceneObject>();
  auto* removed = parent->AddNewChild<TGLBaseSceneObject>();
  auto* sibling = parent->AddNewChild<TGLBaseSceneObject>();
  auto* c1 = removed->AddNewChild<TGLBaseSceneObject>();
  auto* c2 = removed->AddNewChild<TGLBaseSceneObject>();
  auto* c3 = removed->AddNewChild<TGLBaseSceneObject>();
  parent->Remove(removed, true);
  EXPECT_EQ(ChildrenOf(parent), (std::vector<TGLBaseSceneObject*>{sibling, c1, c2, c3}));
  EXPECT_EQ(removed->Parent(), nullptr);
  EXPECT_EQ(removed->Count(), 0);
  EXPECT_EQ(c2->Parent(), parent);
  delete removed;

  // A sub-component is part of the object it belongs to: it is neither lifted nor listed.
  auto* holder = parent->AddNewChild<TGLBaseSceneObject>();
  auto* part = holder->AddNewChild<TGLBaseSceneObject>();
  auto* free = holder->AddNewChild<TGLBaseSceneObject>();
  part->SetSubComponent(true);
  std::vector<platform::TComponent*> listed;
  holder->GetChildren([&](platform::TComponent* C) { listed.push_back(C); }, nullptr);
  EXPECT_EQ(listed, std::vector<platform::TComponent*>{free});
  parent->Remove(holder, true);
  EXPECT_EQ(free->Parent(), parent);
  EXPECT_EQ(part->Parent(), holder);
  delete holder;
}

// An object taken out of its parent leaves the scene with its subtree, whether it keeps its
// children or not: freeing the scene afterwards leaves it and them usable.
TEST_F(SceneObject, RemovedObjectLeavesTheScene) {
  for (bool keepChildren : {false, true}) {
    SCOPED_TRACE(keepChildren ? "children kept" : "children lifted");
    auto scene = std::make_unique<TGLScene>(nullptr);
    auto* o = new TGLBaseSceneObject(nullptr);
    scene->Objects()->AddChild(o);
    auto* part = o->AddNewChild<TGLBaseSceneObject>();
    part->SetSubComponent(true);
    auto* lifted = o->AddNewChild<TGLBaseSceneObject>();
    scene->Objects()->Remove(o, keepChildren);
    EXPECT_EQ(o->Scene(), nullptr);
    EXPECT_EQ(part->Scene(), nullptr);
    EXPECT_EQ(lifted->Scene(), keepChildren ? scene.get() : nullptr);
    scene.reset();
    o->Position()->SetPoint(1, 0, 0);
    part->Position()->SetPoint(1, 0, 0);
    ExpectVec(o->AbsolutePosition(), {1, 0, 0, 1});
    delete o;
  }
}

TEST_F(SceneObject, InsertMoveToAndSetIndex) {
  auto* a = Root()->AddNewChild<TGLBaseSceneObject>();
  auto* b = Root()->AddNewChild<TGLBaseSceneObject>();
  auto* c = Root()->AddNewChildFirst(TGLBaseSceneObject::StaticClass());
  EXPECT_EQ(ChildrenOf(Root()), (std::vector<TGLBaseSceneObject*>{c, a, b}));
  c->SetIndex(99);
  EXPECT_EQ(ChildrenOf(Root()), (std::vector<TGLBaseSceneObject*>{a, b, c}));
  EXPECT_EQ(c->GetIndex(), 2);
  c->MoveTo(a);
  EXPECT_EQ(c->Parent(), a);
  EXPECT_EQ(c->Scene(), &Scene);
  EXPECT_EQ(Root()->Count(), 2);
  c->MoveTo(nullptr);
  EXPECT_EQ(c->Scene(), nullptr);
  EXPECT_EQ(c->GetIndex(), -1);
  delete c;
  b->Insert(0, a);  // taken out of its former parent first
  EXPECT_EQ(ChildrenOf(Root()), (std::vector<TGLBaseSceneObject*>{b}));
  EXPECT_EQ(a->Parent(), b);
}

// Placing an object under itself or under one of its descendants would make the parent
// chain a loop: every way of doing it is refused and leaves the tree as it was.
TEST_F(SceneObject, ObjectIsNeverPlacedUnderItselfOrItsDescendants) {
  auto* top = Root()->AddNewChild<TGLBaseSceneObject>();
  auto* middle = top->AddNewChild<TGLBaseSceneObject>();
  auto* leaf = middle->AddNewChild<TGLBaseSceneObject>();
  struct Case {
    const char* Name;
    std::function<void()> Move;
  };
  const Case cases[] = {
      {"MoveTo a grandchild", [&] { top->MoveTo(leaf); }},
      {"MoveTo itself", [&] { middle->MoveTo(middle); }},
      {"AddChild of an ancestor", [&] { leaf->AddChild(top); }},
      {"AddChild of itself", [&] { leaf->AddChild(leaf); }},
      {"Insert an ancestor", [&] { middle->Insert(0, top); }},
      {"SetParentComponent a child", [&] { top->SetParentComponent(middle); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(c.Move(), platform::EInvalidOperation);
    EXPECT_EQ(ChildrenOf(Root()), (std::vector<TGLBaseSceneObject*>{top}));
    EXPECT_EQ(ChildrenOf(top), (std::vector<TGLBaseSceneObject*>{middle}));
    EXPECT_EQ(ChildrenOf(middle), (std::vector<TGLBaseSceneObject*>{leaf}));
    EXPECT_EQ(leaf->Count(), 0);
    EXPECT_EQ(top->Parent(), Root());
    EXPECT_EQ(leaf->Scene(), &Scene);
    // The matrices still resolve up the chain.
    top->Position()->SetPoint(1, 0, 0);
    EXPECT_FLOAT_EQ(leaf->AbsolutePosition().X, 1);
    top->Position()->SetPoint(0, 0, 0);
  }
  // Moving a descendant up is fine.
  leaf->MoveTo(top);
  EXPECT_EQ(ChildrenOf(top), (std::vector<TGLBaseSceneObject*>{middle, leaf}));
}

// A child sits in exactly one children list: adding or inserting it elsewhere takes it out
// of its former parent, and freeing either end leaves no stale entry behind.
TEST_F(SceneObject, ChildHasOneParentWhicheverCallPlacesIt) {
  struct Case {
    const char* Name;
    std::function<void(TGLBaseSceneObject* NewParent, TGLBaseSceneObject* Child)> Place;
  };
  const Case cases[] = {
      {"AddChild", [](TGLBaseSceneObject* p, TGLBaseSceneObject* c) { p->AddChild(c); }},
      {"Insert", [](TGLBaseSceneObject* p, TGLBaseSceneObject* c) { p->Insert(0, c); }},
      {"MoveTo", [](TGLBaseSceneObject* p, TGLBaseSceneObject* c) { c->MoveTo(p); }},
      {"SetParentComponent", [](TGLBaseSceneObject* p, TGLBaseSceneObject* c) { c->SetParentComponent(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* first = Root()->AddNewChild<TGLBaseSceneObject>();
    auto* second = Root()->AddNewChild<TGLBaseSceneObject>();
    auto* child = first->AddNewChild<TGLBaseSceneObject>();
    c.Place(second, child);
    EXPECT_EQ(first->Count(), 0);
    EXPECT_EQ(ChildrenOf(second), (std::vector<TGLBaseSceneObject*>{child}));
    EXPECT_EQ(child->Parent(), second);
    // Adding it again to the parent it has keeps one entry.
    second->AddChild(child);
    EXPECT_EQ(ChildrenOf(second), (std::vector<TGLBaseSceneObject*>{child}));
    delete first;
    delete child;  // leaves its parent
    EXPECT_EQ(second->Count(), 0);
    delete second;
  }
}

// A refused insert leaves the child with the parent it had.
TEST_F(SceneObject, InsertWithABadIndexChangesNothing) {
  auto* from = Root()->AddNewChild<TGLBaseSceneObject>();
  auto* to = Root()->AddNewChild<TGLBaseSceneObject>();
  auto* child = from->AddNewChild<TGLBaseSceneObject>();
  auto* other = to->AddNewChild<TGLBaseSceneObject>();
  for (int32_t index : {-1, 2, 99}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(to->Insert(index, child), platform::EListError);
    EXPECT_EQ(child->Parent(), from);
    EXPECT_EQ(ChildrenOf(from), (std::vector<TGLBaseSceneObject*>{child}));
    EXPECT_EQ(ChildrenOf(to), (std::vector<TGLBaseSceneObject*>{other}));
  }
  // Within its own parent the list is one shorter once the child has left it.
  EXPECT_THROW(to->Insert(1, other), platform::EListError);
  to->Insert(0, other);
  to->Insert(1, child);
  EXPECT_EQ(ChildrenOf(to), (std::vector<TGLBaseSceneObject*>{other, child}));
}

// Assign from the object itself, an ancestor or a descendant copies the source as it was
// when the call began.
TEST_F(SceneObject, AssignWithinOneLineageCopiesTheSourceAsItWas) {
  auto* top = Root()->AddNewChild<TGLBaseSceneObject>();
  top->TagFloat = 1;
  auto* middle = top->AddNewChild<TGLBaseSceneObject>();
  middle->TagFloat = 2;
  auto* leaf = middle->AddNewChild<TGLBaseSceneObject>();
  leaf->TagFloat = 3;

  middle->Assign(middle);
  EXPECT_EQ(ChildrenOf(middle), (std::vector<TGLBaseSceneObject*>{leaf}));

  // leaf := copy of top, whose subtree held leaf (with no children) at the time.
  leaf->Assign(top);
  EXPECT_EQ(leaf->TagFloat, 1);
  ASSERT_EQ(leaf->Count(), 1);
  TGLBaseSceneObject* m2 = leaf->GetChild(0);
  EXPECT_EQ(m2->TagFloat, 2);
  ASSERT_EQ(m2->Count(), 1);
  EXPECT_EQ(m2->GetChild(0)->TagFloat, 3);
  EXPECT_EQ(m2->GetChild(0)->Count(), 0);
  EXPECT_EQ(leaf->Parent(), middle);

  // top := copy of middle: the source is among the children top gives up.
  top->Assign(middle);
  EXPECT_EQ(top->TagFloat, 2);
  ASSERT_EQ(top->Count(), 1);
  EXPECT_EQ(top->GetChild(0)->TagFloat, 1);
  EXPECT_EQ(top->Parent(), Root());
}

TEST_F(SceneObject, FreeingAnObjectFreesItsSubtreeAndLiftsCameraChildren) {
  auto* holder = Root()->AddNewChild<TGLBaseSceneObject>();
  auto* obj = holder->AddNewChild<TGLBaseSceneObject>();
  auto* camera = obj->AddNewChild<TGLCamera>();
  auto* light = camera->AddNewChild<TGLLightSource>();
  EXPECT_EQ(Scene.LightInSlot(0), light);
  bool lightFreedAfterLift = false;
  light->OnAddedToParent = [&](platform::TObject*) { lightFreedAfterLift = light->Parent() == obj; };
  delete obj;
  EXPECT_TRUE(lightFreedAfterLift);
  EXPECT_EQ(holder->Count(), 0);
  EXPECT_EQ(Scene.LightInSlot(0), nullptr);
}

TEST_F(SceneObject, MoveAroundTargetKeepsTheDistanceAndStopsAtThePole) {
  auto* target = Root()->AddNewChild<TGLBaseSceneObject>();
  target->Position()->SetPoint(1, 1, 1);
  auto* obj = Root()->AddNewChild<TGLBaseSceneObject>();
  obj->Position()->SetPoint(1, 1, 6);
  obj->MoveAroundTarget(target, 10, 25);
  const TVector4f off = Vec4Sub(obj->AbsolutePosition(), target->AbsolutePosition());
  EXPECT_NEAR(Vec4Length3(off), 5, 1e-4);
  obj->MoveAroundTarget(target, -400, 0);
  const TVector4f pole = Vec4Normalized(Vec4Sub(obj->AbsolutePosition(), target->AbsolutePosition()));
  EXPECT_NEAR(std::acos(Vec4Dot3(pole, {0, 1, 0, 0})), 0.025, 1e-3);
  obj->MoveAroundTarget(nullptr, 10, 10);
}

TEST_F(SceneObject, ProgressVisitsChildrenLastFirstThenTheObject) {
  auto* a = Root()->AddNewChild<TGLBaseSceneObject>();
  auto* b = Root()->AddNewChild<TGLBaseSceneObject>();
  std::vector<platform::TObject*> order;
  auto record = [&](platform::TObject* s, double d, double t) {
    order.push_back(s);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(t, 2.0);
  };
  a->OnProgress = record;
  b->OnProgress = record;
  Root()->OnProgress = record;
  Scene.Progress(0.5, 2.0);
  EXPECT_EQ(order, (std::vector<platform::TObject*>{b, a, Root()}));
}

// OnProgress handlers that free objects while the scene's progress walks them: the walk
// goes on with what is left, visiting no object twice, and stops below a freed object.
TEST_F(SceneObject, ProgressHandlersMayFreeObjects) {
  struct Case {
    const char* Name;
    // Run by the handler of child 2 of the group (children 0..3, walked 3, 2, 1, 0).
    std::function<void(TGLBaseSceneObject* Group, std::vector<TGLBaseSceneObject*>& Kids)> Free;
    std::vector<int> Visited;  // indices of the group's children whose handler ran, in order
    bool GroupRuns;
  };
  const Case cases[] = {
      {"itself", [](TGLBaseSceneObject*, std::vector<TGLBaseSceneObject*>& k) { delete k[2]; }, {3, 2, 1, 0}, true},
      {"the siblings not yet visited",
       [](TGLBaseSceneObject*, std::vector<TGLBaseSceneObject*>& k) {
         delete k[1];
         delete k[0];
       },
       {3, 2}, true},
      {"a sibling already visited", [](TGLBaseSceneObject*, std::vector<TGLBaseSceneObject*>& k) { delete k[3]; },
       {3, 2, 1, 0}, true},
      {"its parent", [](TGLBaseSceneObject* g, std::vector<TGLBaseSceneObject*>&) { delete g; }, {3, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* group = Root()->AddNewChild<TGLBaseSceneObject>();
    std::vector<TGLBaseSceneObject*> kids;
    std::vector<int> visited;
    bool groupRan = false;
    for (int i = 0; i < 4; ++i) {
      kids.push_back(group->AddNewChild<TGLBaseSceneObject>());
      kids.back()->OnProgress = [&, i](platform::TObject*, double, double) {
        visited.push_back(i);
        if (i == 2) c.Free(group, kids);
      };
    }
    group->OnProgress = [&](platform::TObject*, double, double) { groupRan = true; };
    Scene.Progress(0.1, 1);
    EXPECT_EQ(visited, c.Visited);
    EXPECT_EQ(groupRan, c.GroupRuns);
    if (c.GroupRuns) delete group;
  }
}

namespace {

// A behaviour whose progress runs the test's code.
class TScriptedBehaviour : public TGLBehaviour {
  PLATFORM_CLASS(TScriptedBehaviour, TGLBehaviour)
  XCOLLECTION_ITEM_CLASS(TScriptedBehaviour)
public:
  explicit TScriptedBehaviour(TXCollection* AOwner) : TGLBehaviour(AOwner) {}
  static std::string FriendlyName() { return "Scripted behaviour"; }
  void DoProgress(const TProgressTimes&) override {
    const std::function<void()> code = OnProgress;  // may free this behaviour
    code();
  }
  std::function<void()> OnProgress;
};
PLATFORM_CLASS_INFO(TScriptedBehaviour, TGLBehaviour)

}  // namespace

// The first of three behaviours frees itself, the next one or the object that carries them:
// the walk asks each behaviour still there once, and stops with the object.
TEST_F(SceneObject, BehaviourProgressMayFreeBehavioursOrTheObject) {
  struct Case {
    const char* Name;
    int Frees;  // 0: itself, 1: the next one, -1: the object
    std::vector<int> Visited;
  };
  const Case cases[] = {{"itself", 0, {0, 1, 2}}, {"the next one", 1, {0, 2}}, {"the object", -1, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* object = Root()->AddNewChild<TGLBaseSceneObject>();
    std::vector<TScriptedBehaviour*> items;
    std::vector<int> visited;
    for (int i = 0; i < 3; ++i) {
      items.push_back(CreateXCollectionItem<TScriptedBehaviour>(object->GetBehaviours()));
      items.back()->OnProgress = [&, i] {
        visited.push_back(i);
        if (i != 0) return;
        if (c.Frees < 0)
          delete object;
        else
          delete items[static_cast<size_t>(c.Frees)];
      };
    }
    bool objectRan = false;
    object->OnProgress = [&](platform::TObject*, double, double) { objectRan = true; };
    Scene.Progress(0.1, 1);
    EXPECT_EQ(visited, c.Visited);
    EXPECT_EQ(objectRan, c.Frees >= 0);
    if (c.Frees >= 0) delete object;
  }
}

TEST_F(SceneObject, AssignCopiesPlacementAndChildren) {
  auto* src = Root()->AddNewChild<TGLBaseSceneObject>();
  src->Position()->SetPoint(1, 2, 3);
  src->SetShowAxes(true);
  src->TagFloat = 2.5f;
  src->AddNewChild<TGLCamera>()->SetFocalLength(80);
  TGLBaseSceneObject dst(nullptr);
  dst.Assign(src);
  ExpectVec(dst.Position()->AsVector(), {1, 2, 3, 1});
  EXPECT_TRUE(dst.ShowAxes());
  EXPECT_EQ(dst.TagFloat, 2.5f);
  ASSERT_EQ(dst.Count(), 1);
  ASSERT_TRUE(dst.GetChild(0)->Is<TGLCamera>());
  EXPECT_THROW(dst.Assign(&Scene), platform::EConvertError);
}

TEST_F(SceneObject, RootObjectNeedsASceneOwner) {
  EXPECT_THROW(TGLSceneRootObject(nullptr), platform::EAssertionFailed);
}

// A scene owns its root object: placed under an object of another scene, both scenes would
// free it. Every call that places an object refuses a root and changes nothing.
TEST_F(SceneObject, ARootObjectHasNoParent) {
  TGLScene other(nullptr);
  auto* holder = Root()->AddNewChild<TGLBaseSceneObject>();
  auto* otherChild = other.Objects()->AddNewChild<TGLBaseSceneObject>();
  TGLSceneRootObject* otherRoot = other.Objects();
  const std::function<void()> moves[] = {
      [&] { holder->AddChild(otherRoot); },
      [&] { holder->Insert(0, otherRoot); },
      [&] { otherRoot->MoveTo(holder); },
      [&] { otherRoot->SetParentComponent(holder); },
      [&] { otherRoot->SetParentComponent(&Scene); },
  };
  for (const auto& move : moves) {
    try {
      move();
      ADD_FAILURE() << "a root object was placed";
    } catch (const platform::EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), "A scene's root object cannot have a parent");
    }
    EXPECT_EQ(otherRoot->Parent(), nullptr);
    EXPECT_EQ(holder->Count(), 0);
    EXPECT_EQ(otherChild->Scene(), &other);
  }
}

}  // namespace

namespace {

TEST(SceneStartup, ClassesAreMadeByName) {
  InitSceneGraph();
  auto* camera = dynamic_cast<TGLCamera*>(platform::CreateInstance(platform::FindClass("TGLCamera"), nullptr));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->Direction()->Z(), -1);
  delete camera;
  DoneSceneGraph();
  EXPECT_EQ(platform::GetClass("TGLCamera"), nullptr);
}

}  // namespace
