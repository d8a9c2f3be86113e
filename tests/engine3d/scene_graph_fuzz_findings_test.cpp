// Faults the scene-graph fuzz target found or led to, each as the smallest program that showed
// it: index errors of the material lists, contexts freed by handle code while another context
// is made current for it, mesh connectivity outliving its mesh, children deleted while a
// handler frees the object that deletes them, items cut off an owning list, and a scene freed
// while an object it owns is between two places.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine3d/animation/morph_mesh.h"
#include "engine3d/animation/skeleton.h"
#include "engine3d/animation/skeleton_bones.h"
#include "engine3d/animation/skeleton_frame.h"
#include "engine3d/base/free_watch.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/material/material_library.h"
#include "engine3d/material/texture_ex.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/mesh/mesh_connectivity.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "gl_test_support.h"
#include "platform/opengl/gl_platform.h"

using namespace engine3d;

namespace {

template <class F>
std::string ListErrorOf(F&& Call) {
  try {
    Call();
  } catch (const platform::EListError& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "no exception";
}

TEST(MaterialListIndices, OutOfRangeRaisesTheListError) {
  TGLMaterialLibrary lib(nullptr);
  lib.Materials()->Add()->SetName("a");
  TGLMaterial material(nullptr);
  material.GetTextureEx()->Add();
  for (const int32_t bad : {-1, 1, 1 << 30}) {
    SCOPED_TRACE(bad);
    const std::string want = "List index out of bounds (" + std::to_string(bad) + ")";
    EXPECT_EQ(ListErrorOf([&] { lib.Materials()->GetItems(bad); }), want);
    EXPECT_EQ(ListErrorOf([&] { lib.Materials()->Delete(bad); }), want);
    EXPECT_EQ(ListErrorOf([&] { material.GetTextureEx()->GetItems(bad); }), want);
  }
  EXPECT_EQ(lib.Materials()->Count(), 1);
  EXPECT_EQ(lib.Materials()->GetItems(0)->Name(), "a");
}

// A virtual handle whose deletion code frees a context chosen by the test.
class ContextsFreedByHandleCode : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
  }
  static std::unique_ptr<TGLWin32Context> Memory() {
    auto c = std::make_unique<TGLWin32Context>();
    c->CreateMemoryContext(nullptr, 8, 8, 1);
    return c;
  }
  // A handle allocated in Owner, whose OnDestroy frees *Victim.
  void AllocateIn(TGLContext* Owner, std::unique_ptr<TGLWin32Context>* Victim) {
    FVictim = Victim;
    Handle.OnAllocate = {this, &ContextsFreedByHandleCode::Allocate};
    Handle.OnDestroy = {this, &ContextsFreedByHandleCode::FreeVictim};
    Owner->Activate();
    Handle.AllocateHandle();
    Owner->Deactivate();
  }
  void Allocate(TGLVirtualHandle*, GLuint& H) { H = 1; }
  void FreeVictim(TGLVirtualHandle*, GLuint&) { FVictim->reset(); }

  TGLVirtualHandle Handle;
  std::unique_ptr<TGLWin32Context>* FVictim = nullptr;
};

// DestroyHandle makes the handle's context current for the deletion and the former current
// one current again afterwards; either may be gone by then.
TEST_F(ContextsFreedByHandleCode, SwitchForAHandleOutlivesEitherContext) {
  {
    SCOPED_TRACE("the context that was current is freed");
    auto a = Memory(), b = Memory();
    AllocateIn(a.get(), &b);
    b->Activate();
    Handle.DestroyHandle();
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
    EXPECT_EQ(Handle.Handle(), 0u);
  }
  {
    SCOPED_TRACE("the handle's own context is freed");
    auto a = Memory(), b = Memory();
    AllocateIn(a.get(), &a);
    b->Activate();
    Handle.DestroyHandle();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(CurrentGLContext(), b.get());
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), b->RC);
    EXPECT_EQ(b->ActivationCount(), 1);
    b->Deactivate();
  }
}

// DestroyContext sets the current context aside and makes it current again at the end; a
// handle's deletion code may free it, or the context being destroyed.
TEST_F(ContextsFreedByHandleCode, DestroyContextOutlivesTheContextItSetAside) {
  {
    SCOPED_TRACE("the context set aside is freed");
    auto a = Memory(), b = Memory();
    AllocateIn(a.get(), &b);
    b->Activate();
    a->DestroyContext();
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(a->IsValid());
    EXPECT_TRUE(a->OwnedHandles().empty());
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), nullptr);
  }
  {
    SCOPED_TRACE("the context being destroyed is freed");
    auto a = Memory(), b = Memory();
    AllocateIn(a.get(), &a);
    b->Activate();
    a->DestroyContext();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(CurrentGLContext(), b.get());
    EXPECT_EQ(platform::gl::wglGetCurrentContext(), b->RC);
    b->Deactivate();
  }
}

// A handle whose name cannot move to a sharing context, deleted by its own code.
class TLocalHandle : public TGLVirtualHandle {
public:
  bool Transferable() const override { return false; }
};

// A context going hands its handles to the first context of its group; a handle's deletion
// code run on the way frees that heir. The handles after it go to the next one, or are
// deleted when none is left.
TEST_F(ContextsFreedByHandleCode, DestroyContextFindsAnotherHeirWhenHandleCodeFreesIt) {
  for (const bool thirdInGroup : {true, false}) {
    SCOPED_TRACE(thirdInGroup ? "a third context shares" : "the heir was the only one sharing");
    auto a = Memory(), heir = Memory(), third = Memory();
    a->ShareLists(heir.get());
    if (thirdInGroup) a->ShareLists(third.get());
    TGLVirtualHandle moved;
    moved.OnAllocate = [](TGLVirtualHandle*, GLuint& H) { H = 2; };
    int deletions = 0;
    moved.OnDestroy = [&](TGLVirtualHandle*, GLuint&) { ++deletions; };
    TLocalHandle local;
    local.OnAllocate = [](TGLVirtualHandle*, GLuint& H) { H = 1; };
    local.OnDestroy = [&](TGLVirtualHandle*, GLuint&) { heir.reset(); };
    a->Activate();
    moved.AllocateHandle();
    local.AllocateHandle();  // the last is walked first
    a->Deactivate();
    a->DestroyContext();
    EXPECT_EQ(heir, nullptr);
    EXPECT_EQ(local.Handle(), 0u);
    EXPECT_EQ(local.RenderingContext(), nullptr);
    if (thirdInGroup) {
      EXPECT_EQ(moved.RenderingContext(), third.get());
      EXPECT_EQ(moved.Handle(), 2u);
      EXPECT_EQ(deletions, 0);
      third->Activate();
      moved.DestroyHandle();
      third->Deactivate();
    } else {
      EXPECT_EQ(moved.RenderingContext(), nullptr);
      EXPECT_EQ(moved.Handle(), 0u);
    }
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(CurrentGLContext(), nullptr);
  }
}

// A virtual handle freed by its own deletion code, deleted directly (with its context
// current or another one) or because its context goes.
TEST_F(ContextsFreedByHandleCode, AVirtualHandleMayFreeItselfAsItIsDeleted) {
  enum TBy { DestroyHandleInItsContext, DestroyHandleFromAnother, ContextDestroyed };
  for (TBy by : {DestroyHandleInItsContext, DestroyHandleFromAnother, ContextDestroyed}) {
    SCOPED_TRACE(testing::Message() << "by " << by);
    auto a = Memory(), b = Memory();
    auto* h = new TGLVirtualHandle;
    int calls = 0;
    h->OnAllocate = [](TGLVirtualHandle*, GLuint& H) { H = 1; };
    h->OnDestroy = [&](TGLVirtualHandle*, GLuint&) {
      ++calls;
      delete h;
    };
    a->Activate();
    h->AllocateHandle();
    a->Deactivate();
    switch (by) {
      case DestroyHandleInItsContext:
        a->Activate();
        h->DestroyHandle();
        a->Deactivate();
        break;
      case DestroyHandleFromAnother:
        b->Activate();
        h->DestroyHandle();
        EXPECT_EQ(CurrentGLContext(), b.get());
        b->Deactivate();
        break;
      case ContextDestroyed: a->DestroyContext(); break;
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(a->OwnedHandles().empty());
    EXPECT_EQ(CurrentGLContext(), nullptr);
  }
}

// Deletion code run as its context goes destroys that context, or deletes its own name again:
// the context goes once (the manager counts it once), every handle's code runs once, and the
// handle is left without a name or a context.
TEST_F(ContextsFreedByHandleCode, DeletionCodeDoesNotDestroyTheContextOrTheNameTwice) {
  enum TDoes { DestroysTheContext, DeletesItsNameAgain };
  for (TDoes does : {DestroysTheContext, DeletesItsNameAgain}) {
    SCOPED_TRACE(testing::Message() << "the deletion code " << does);
    auto a = Memory();
    ASSERT_NE(GLContextManager, nullptr);
    const int32_t live = GLContextManager->OSContextCount();
    TGLVirtualHandle acting, other;
    int actingCalls = 0, otherCalls = 0;
    acting.OnAllocate = other.OnAllocate = [](TGLVirtualHandle*, GLuint& H) { H = 1; };
    acting.OnDestroy = [&](TGLVirtualHandle* Sender, GLuint&) {
      // Bounded, so that a destruction that re-enters itself ends.
      if (++actingCalls > 8) return;
      if (does == DestroysTheContext) a->DestroyContext();
      else Sender->DestroyHandle();
    };
    other.OnDestroy = [&](TGLVirtualHandle*, GLuint&) { ++otherCalls; };
    a->Activate();
    other.AllocateHandle();
    acting.AllocateHandle();  // the last is walked first
    a->Deactivate();
    a->DestroyContext();
    EXPECT_EQ(actingCalls, 1);
    EXPECT_EQ(otherCalls, 1);
    EXPECT_FALSE(a->IsValid());
    EXPECT_TRUE(a->OwnedHandles().empty());
    EXPECT_EQ(GLContextManager->OSContextCount(), live - 1);
    for (TGLVirtualHandle* h : {&acting, &other}) {
      EXPECT_EQ(h->Handle(), 0u);
      EXPECT_EQ(h->RenderingContext(), nullptr);
    }
    EXPECT_EQ(CurrentGLContext(), nullptr);
    EXPECT_EQ(a->ActivationCount(), 0);
  }
}

// Connectivity built from a mesh reads the mesh objects' vertex lists; the mesh may go first.
TEST(MeshConnectivity, ForgetsAFreedMesh) {
  auto* mesh = new TGLFreeForm(nullptr);
  TMeshObject* m = TMeshObject::CreateOwned(mesh->MeshObjects());
  m->Mode = momFaceGroups;
  for (const TAffineVector& v : {Vec3Make(0, 0, 0), Vec3Make(1, 0, 0), Vec3Make(0, 1, 0)}) m->Vertices()->Add(v);
  auto* g = new TFGVertexIndexList(m->FaceGroups());
  for (int32_t i : {0, 1, 2}) g->Add(i);
  TGLBaseMeshConnectivity c(mesh);
  ASSERT_EQ(c.EdgeCount(), 3);
  delete mesh;
  EXPECT_EQ(c.EdgeCount(), 0);
  EXPECT_EQ(c.FaceCount(), 0);
  EXPECT_EQ(c.GetItem(0)->MeshObject(), nullptr);
  std::unique_ptr<TGLSilhouette> s;
  c.CreateSilhouette({Vec3Make(0, 0, 5), Vec3Make(0, 0, -5), skPoint, false}, s, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Indices().Count(), 0);
  EXPECT_EQ(c.GetItem(0)->Vertices().Count(), 0);
  c.Clear(true);
}

// Deleting an object's children first lifts the children of its cameras to it, one by one,
// each firing the added-to-parent event; the handler may free the object whose children go
// (or, in Assign, the source of the copy). The call stops there and the scene stays usable.
TEST(DeletingChildren, StopsWhenALiftedChildsHandlerFreesTheObject) {
  struct TCase {
    const char* What;
    bool Deeper;      // the camera sits under a plain child, not directly under the object
    bool FreeSource;  // the handler frees Assign's source rather than the object filled
    bool ByAssign;
  } cases[] = {
      {"DeleteChildren, the handler frees the object", false, false, false},
      {"DeleteChildren, a camera further down, the handler frees the object", true, false, false},
      {"Assign, the handler frees the object filled", false, false, true},
      {"Assign, the handler frees the source", false, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TGLScene scene(nullptr);
    auto* object = scene.Objects()->AddNewChild<TGLSceneObject>();
    auto* source = scene.Objects()->AddNewChild<TGLSceneObject>();
    source->AddNewChild<TGLSceneObject>();
    source->AddNewChild<TGLSceneObject>();
    TGLBaseSceneObject* holder = c.Deeper ? object->AddNewChild<TGLSceneObject>() : object;
    auto* camera = holder->AddNewChild<TGLCamera>();
    auto* lifted = camera->AddNewChild<TGLSceneObject>();
    TGLBaseSceneObject* freed = c.FreeSource ? static_cast<TGLBaseSceneObject*>(source) : object;
    int calls = 0;
    lifted->OnAddedToParent = [&](platform::TObject*) {
      if (calls++ == 0) delete freed;
    };
    if (c.ByAssign)
      object->Assign(source);
    else
      object->DeleteChildren();
    EXPECT_EQ(calls, 1);
    if (c.FreeSource) {
      // The copy stopped with its source gone: the object kept no child of the source.
      ASSERT_EQ(scene.Objects()->Count(), 1);
      EXPECT_EQ(scene.Objects()->GetChild(0), object);
      EXPECT_EQ(object->Count(), 0);
    } else {
      ASSERT_EQ(scene.Objects()->Count(), 1);
      EXPECT_EQ(scene.Objects()->GetChild(0), source);
      EXPECT_EQ(source->Count(), 2);
    }
    // The scene still takes and frees objects.
    delete scene.Objects()->AddNewChild<TGLSceneObject>();
    EXPECT_FALSE(scene.IsUpdating());
  }
}

// The child leaves its old parent before it joins the new one; the buffer's handler, told of
// the leaving, frees the scene and with it the new parent. The child, left out of the tree,
// forgets the scene: its later calls and its end do not reach it.
TEST(PlacingAChild, ChildLeftOutWhenTheSceneGoesForgetsTheScene) {
  for (bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "Insert" : "AddChild");
    auto* scene = new TGLScene(nullptr);
    TGLSceneBuffer buffer;
    scene->AddBuffer(&buffer);
    auto* parent = scene->Objects()->AddNewChild<TGLSceneObject>();
    // Objects of no owner: the scene frees only what is in its tree.
    auto* child = new TGLSceneObject(nullptr);
    scene->Objects()->AddChild(child);
    child->AddChild(new TGLSceneObject(nullptr));
    buffer.OnChange = [&](platform::TObject*) { delete std::exchange(scene, nullptr); };
    if (insert)
      parent->Insert(0, child);
    else
      parent->AddChild(child);
    buffer.OnChange = nullptr;
    ASSERT_EQ(scene, nullptr);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(child->Scene(), nullptr);
    EXPECT_EQ(child->GetChild(0)->Scene(), nullptr);
    child->Position()->SetPoint(1, 0, 0);
    child->DeleteChildren();
    EXPECT_EQ(child->Count(), 0);
    delete child;
  }
}

// An object owned by its scene leaves its old parent on its way to a new one; the buffer's
// handler, told of the leaving, frees the scene. The scene frees what it owns after its tree,
// and so the object, out of the tree, with its children: they no longer reach the scene, whose
// parts are gone by then.
TEST(PlacingAChild, ObjectOwnedBySceneFreedBetweenTwoPlaces) {
  for (bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "Insert" : "MoveTo");
    auto* scene = new TGLScene(nullptr);
    TGLSceneBuffer buffer;
    scene->AddBuffer(&buffer);
    auto* parent = scene->Objects()->AddNewChild<TGLSceneObject>();
    auto* object = new TGLSceneObject(scene);
    scene->Objects()->AddChild(object);
    auto* child = new TGLSceneObject(scene);
    object->AddChild(child);
    auto* light = new TGLLightSource(scene);
    child->AddChild(light);
    ASSERT_EQ(light->Scene(), scene);
    const TFreeWatch objectWatch(object), childWatch(child), lightWatch(light);
    buffer.OnChange = [&](platform::TObject*) { delete std::exchange(scene, nullptr); };
    if (insert)
      parent->Insert(0, object);
    else
      object->MoveTo(parent);
    buffer.OnChange = nullptr;
    ASSERT_EQ(scene, nullptr);
    EXPECT_TRUE(objectWatch.Freed());
    EXPECT_TRUE(childWatch.Freed());
    EXPECT_TRUE(lightWatch.Freed());
    EXPECT_EQ(buffer.RegisteredScene(), nullptr);
  }
}

// A scene tells each of its buffers of a change; the first handler frees the scene, and with
// it the registrations of the others: none of them hears of the change any more.
TEST(SceneNotices, StopWhenABuffersHandlerFreesTheScene) {
  auto* scene = new TGLScene(nullptr);
  TGLSceneBuffer buffers[3];
  int calls = 0;
  for (TGLSceneBuffer& b : buffers) {
    scene->AddBuffer(&b);
    b.OnChange = [&](platform::TObject*) {
      ++calls;
      delete std::exchange(scene, nullptr);
    };
  }
  scene->NotifyChange(nullptr);
  EXPECT_EQ(scene, nullptr);
  EXPECT_EQ(calls, 1);
  for (TGLSceneBuffer& b : buffers) EXPECT_EQ(b.RegisteredScene(), nullptr);
}

// A camera freed as its parent deletes its children tells the buffer that looks through it
// (a viewer's, not yet registered with the scene); the buffer's handler frees the scene, and
// the parent with it. The camera, out of the tree, ends without reaching the scene.
TEST(DeletingChildren, CameraWhoseBufferHandlerFreesTheScene) {
  auto* scene = new TGLScene(nullptr);
  // Objects of no owner: the scene frees only what is in its tree.
  auto* object = new TGLSceneObject(nullptr);
  scene->Objects()->AddChild(object);
  auto* camera = new TGLCamera(nullptr);
  object->AddChild(camera);
  camera->AddChild(new TGLSceneObject(nullptr));
  TGLSceneBuffer buffer;
  buffer.SetCamera(camera);
  ASSERT_EQ(buffer.Camera(), camera);
  const TFreeWatch objectWatch(object), cameraWatch(camera);
  buffer.OnChange = [&](platform::TObject*) { delete std::exchange(scene, nullptr); };
  object->DeleteChildren();
  buffer.OnChange = nullptr;
  EXPECT_EQ(scene, nullptr);
  EXPECT_TRUE(objectWatch.Freed());
  EXPECT_TRUE(cameraWatch.Freed());
  EXPECT_EQ(buffer.Camera(), nullptr);
}

// Objects whose end sends notices before their base goes: a camera (its target dropped, its
// buffers told) and a proxy (its master dropped). The buffer's handler those notices reach
// frees whatever it finds still alive, as a user's handler would: it must find the object
// going already, and not free it twice.
TEST(ObjectsGoing, HandlersTheirEndReachesFindThemGoing) {
  for (const bool camera : {true, false}) {
    SCOPED_TRACE(camera ? "a camera" : "a proxy");
    TGLScene scene(nullptr);
    auto* target = scene.Objects()->AddNewChild<TGLSceneObject>();
    TGLSceneBuffer buffer;
    scene.AddBuffer(&buffer);
    TGLBaseSceneObject* going = nullptr;
    if (camera) {
      auto* c = scene.Objects()->AddNewChild<TGLCamera>();
      c->SetTargetObject(target);
      buffer.SetCamera(c);
      scene.AddBuffer(&buffer);
      going = c;
    } else {
      auto* p = scene.Objects()->AddNewChild<TGLProxyObject>();
      p->SetMasterObject(target);
      going = p;
    }
    const auto watch = std::make_unique<TFreeWatch>(going);
    int notices = 0, seenAlive = 0;
    buffer.OnChange = [&](platform::TObject*) {
      ++notices;
      if (watch->Freed() || going->ComponentState().Contains(platform::TComponentStateItem::csDestroying)) return;
      ++seenAlive;
      delete going;
    };
    delete going;
    EXPECT_GT(notices, 0);
    EXPECT_EQ(seenAlive, 0);
    buffer.OnChange = nullptr;
    scene.RemoveBuffer(&buffer);
  }
}

// A smaller capacity or count cuts items off a list. A list that owns its items (colliders,
// frames, bones, morph targets, mesh objects, face groups) frees those it cuts off, as its
// Clear does: they had no other holder and leaked, still naming the list as their owner.
TEST(OwningLists, ItemsCutOffByCapacityOrCountAreFreed) {
  struct TCase {
    const char* What;
    TPersistentObjectList* (*Fill)(TGLFreeForm& Mesh);  // two items
  } cases[] = {
      {"colliders",
       [](TGLFreeForm& M) -> TPersistentObjectList* {
         TSkeletonBone* bone = TSkeletonBone::CreateOwned(M.Skeleton()->RootBones());
         TSkeletonColliderList* l = M.Skeleton()->Colliders();
         for (int i = 0; i < 2; ++i) {
           auto* c = new TSkeletonCollider();
           c->SetOwner(l);
           l->Add(c);
           c->SetBone(bone);
         }
         return l;
       }},
      {"frames",
       [](TGLFreeForm& M) -> TPersistentObjectList* {
         TSkeletonFrameList* l = M.Skeleton()->Frames();
         for (int i = 0; i < 2; ++i) {
           auto* f = new TSkeletonFrame();
           f->SetOwner(l);
           l->Add(f);
         }
         return l;
       }},
      {"bones",
       [](TGLFreeForm& M) -> TPersistentObjectList* {
         TSkeletonBone* root = TSkeletonBone::CreateOwned(M.Skeleton()->RootBones());
         TSkeletonBone::CreateOwned(root);
         TSkeletonBone::CreateOwned(TSkeletonBone::CreateOwned(root));
         return root;
       }},
      {"morph targets",
       [](TGLFreeForm& M) -> TPersistentObjectList* {
         TMorphableMeshObject* m = TMorphableMeshObject::CreateOwned(M.MeshObjects());
         for (int i = 0; i < 2; ++i) TMeshMorphTarget::CreateOwned(m->MorphTargets());
         return m->MorphTargets();
       }},
      {"mesh objects",
       [](TGLFreeForm& M) -> TPersistentObjectList* {
         for (int i = 0; i < 2; ++i) TMeshObject::CreateOwned(M.MeshObjects());
         return M.MeshObjects();
       }},
      {"face groups",
       [](TGLFreeForm& M) -> TPersistentObjectList* {
         TMeshObject* m = TMeshObject::CreateOwned(M.MeshObjects());
         for (int i = 0; i < 2; ++i) new TFGVertexIndexList(m->FaceGroups());
         return m->FaceGroups();
       }},
  };
  for (const TCase& c : cases) {
    for (bool byCount : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.What << (byCount ? ", SetCount" : ", SetCapacity"));
      auto mesh = std::make_unique<TGLFreeForm>(nullptr);
      TPersistentObjectList* list = c.Fill(*mesh);
      ASSERT_EQ(list->Count(), 2);
      platform::TObject* kept = list->GetItem(0);
      const TFreeWatch cut(dynamic_cast<TFreeWatchable*>(list->GetItem(1)));
      if (byCount)
        list->SetCount(1);
      else
        list->SetCapacity(1);
      EXPECT_TRUE(cut.Freed());
      ASSERT_EQ(list->Count(), 1);
      EXPECT_EQ(list->GetItem(0), kept);
      const TFreeWatch stays(dynamic_cast<TFreeWatchable*>(kept));
      list->SetCapacity(0);
      EXPECT_TRUE(stays.Freed());
      EXPECT_EQ(list->Count(), 0);
    }
  }
}

}  // namespace
