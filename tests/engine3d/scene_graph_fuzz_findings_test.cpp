// Faults the scene-graph fuzz target found or led to, each as the smallest program that showed
// it: index errors of the material lists, contexts freed by handle code while another context
// is made current for it, mesh connectivity outliving its mesh, and children deleted while a
// handler frees the object that deletes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine3d/base/vector_geometry.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/material/material_library.h"
#include "engine3d/material/texture_ex.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/mesh/mesh_connectivity.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/camera.h"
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

}  // namespace
