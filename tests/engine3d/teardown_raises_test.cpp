// Objects freed while every handler their end reaches raises: a render buffer's change and
// structural-change events, the added-to-parent event of children a freed camera lifts, a
// render point's release callbacks, colours' change events, a shader's clean-up code, a
// virtual handle's deletion code and the collections' end. A raise cannot leave a destructor:
// each object goes whole, the process goes on, and the scene left behind draws.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/animation/actor.h"
#include "engine3d/animation/animation_controler.h"
#include "engine3d/base/free_watch.h"
#include "engine3d/base/xcollection.h"
#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/material/gl_shader.h"
#include "engine3d/material/material_library.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/cube.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/objects/nodes_lines.h"
#include "engine3d/objects/points.h"
#include "engine3d/objects/sphere.h"
#include "engine3d/objects/sprite_plane.h"
#include "engine3d/objects/vertex_mesh.h"
#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/texture/texture_startup.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "gl_test_support.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

// The handlers' common switch: once armed, each call counts and raises.
struct TRaising {
  bool Armed = false;
  int Raised = 0;
  void Raise() {
    if (!Armed) return;
    ++Raised;
    throw platform::Exception("raised by a handler");
  }
};
TRaising* gRaising = nullptr;

class TRaisingShader : public TGLShader {
public:
  using TGLShader::TGLShader;

protected:
  void DoApply(TRenderContextInfo&, TGLLibMaterial*) override {}
  bool DoUnApply(TRenderContextInfo&) override { return false; }
  void DoFinalize() override { gRaising->Raise(); }
};

// A scene drawn in a memory viewer (and watched by a second buffer), holding one object of each
// class under its root, a proxy and its master, a camera aiming at a target, a group holding a
// camera and a render point, an actor with a controller, and a library whose materials (one of
// them with a shader initialised in the viewer's context) are used by objects of the scene.
// Everything belongs to one owner, which frees what a case leaves.
class TStage {
public:
  explicit TStage(TRaising& R) : FRaising(R) {
    Scene = new TGLScene(Owner.get());
    Library = new TGLMaterialLibrary(Owner.get());
    Shader = new TRaisingShader(Owner.get());
    for (int i = 0; i < 3; ++i) Library->Materials()->Add()->SetName("M" + std::to_string(i));
    Library->Materials()->GetItems(1)->SetShader(Shader);
    Library->Materials()->GetItems(2)->SetTexture2Name("M0");

    TGLBaseSceneObject* root = Scene->Objects();
    Camera = root->AddNewChild<TGLCamera>();
    Camera->Position()->SetPoint(0, 0, 10);
    auto add = [&](const std::string& Name, TGLBaseSceneObject* O) {
      Objects.push_back({Name, O});
      return O;
    };
    add("TGLSceneObject", root->AddNewChild<TGLSceneObject>());
    add("TGLSphere", root->AddNewChild<TGLSphere>());
    auto* cube = static_cast<TGLCube*>(add("TGLCube", root->AddNewChild<TGLCube>()));
    add("TGLPlane", root->AddNewChild<TGLPlane>());
    add("TGLSprite", root->AddNewChild<TGLSprite>());
    auto* lines = static_cast<TGLLines*>(add("TGLLines", root->AddNewChild<TGLLines>()));
    for (int i = 0; i < 3; ++i) lines->AddNode(float(i), 0, 0);
    add("TGLDummyCube", root->AddNewChild<TGLDummyCube>());
    add("TGLMesh", root->AddNewChild<TGLMesh>());
    auto* freeForm = static_cast<TGLFreeForm*>(add("TGLFreeForm", root->AddNewChild<TGLFreeForm>()));
    add("TGLActor", root->AddNewChild<TGLActor>());
    add("TGLDirectOpenGL", root->AddNewChild<TGLDirectOpenGL>());
    add("TGLPoints", root->AddNewChild<TGLPoints>());
    add("TGLLightSource", root->AddNewChild<TGLLightSource>());
    add("TGLCamera", root->AddNewChild<TGLCamera>());
    add("TGLProxyObject", root->AddNewChild<TGLProxyObject>());
    add("TGLRenderPoint", root->AddNewChild<TGLRenderPoint>());
    add("TGLCameraInvariantObject", root->AddNewChild<TGLCameraInvariantObject>());

    // The cube draws with the shaded material, the other material objects with the one that
    // takes its second texture from the first.
    cube->Material()->SetMaterialLibrary(Library);
    cube->Material()->SetLibMaterialName("M1");
    freeForm->SetMaterialLibrary(Library);
    for (const auto& [name, o] : Objects)
      if (auto* c = dynamic_cast<TGLCustomSceneObject*>(o); c && c != cube) {
        c->Material()->SetMaterialLibrary(Library);
        c->Material()->SetLibMaterialName("M2");
      }

    Master = root->AddNewChild<TGLCube>();
    Proxy = root->AddNewChild<TGLProxyObject>();
    Proxy->SetMasterObject(Master);
    Target = root->AddNewChild<TGLSphere>();
    Camera->SetTargetObject(Target);
    Group = root->AddNewChild<TGLDummyCube>();
    Group->AddNewChild<TGLCube>();
    Group->AddNewChild<TGLCamera>()->AddNewChild<TGLSphere>();
    Group->AddNewChild<TGLRenderPoint>();
    Actor = root->AddNewChild<TGLActor>();
    (new TGLAnimationControler(Owner.get()))->SetActor(Actor);

    Viewer = new TGLMemoryViewer(Owner.get());
    Viewer->SetWidth(8);
    Viewer->SetHeight(8);
    Viewer->SetCamera(Camera);
    Viewer->Render();
    Buffer = new TGLSceneBuffer(nullptr);
    Buffer->SetCamera(Camera);
    Scene->AddBuffer(Buffer);
    BufferWatch = std::make_unique<TFreeWatch>(Buffer);
    SceneWatch = std::make_unique<TFreeWatch>(Scene);
    Viewer->FreeNotification(&ViewerGone);

    // A name of the test's own in the viewer's context, whose deletion code raises.
    Handle.OnAllocate = [](TGLVirtualHandle*, GLuint& Name) { Name = 1; };
    Handle.OnDestroy = [this](TGLVirtualHandle*, GLuint&) { FRaising.Raise(); };
    TGLContext* context = Viewer->Buffer()->RenderingContext();
    context->Activate();
    Handle.AllocateHandle();
    context->Deactivate();

    // Every handler the objects' end can reach raises once armed.
    const platform::TNotifyEvent raise = [this](platform::TObject*) { FRaising.Raise(); };
    for (TGLSceneBuffer* b : {Viewer->Buffer(), Buffer}) {
      b->OnChange = raise;
      b->OnStructuralChange = raise;
    }
    Hook(root);
    SetXCollectionDestroyEvent([this](TXCollection*) { FRaising.Raise(); });
  }

  ~TStage() {
    FRaising.Armed = false;
    SetXCollectionDestroyEvent(nullptr);
    if (!BufferWatch->Freed()) delete Buffer;
    Owner.reset();
  }

  // The case's object is gone; the scene left (when there is one) draws in the viewer.
  void ExpectSceneStillDraws() {
    FRaising.Armed = false;
    if (!ViewerGone.Gone && !SceneWatch->Freed()) {
      EXPECT_NO_THROW(Viewer->Render());
    }
  }

  TGLBaseSceneObject* Object(const std::string& Name) const {
    for (const auto& [name, o] : Objects)
      if (name == Name) return o;
    return nullptr;
  }

  std::unique_ptr<platform::TComponent> Owner = std::make_unique<platform::TComponent>(nullptr);
  TGLScene* Scene;
  TGLMaterialLibrary* Library;
  TRaisingShader* Shader;
  TGLCamera* Camera;
  std::vector<std::pair<std::string, TGLBaseSceneObject*>> Objects;
  TGLCube* Master;
  TGLProxyObject* Proxy;
  TGLSphere* Target;
  TGLDummyCube* Group;
  TGLActor* Actor;
  TGLMemoryViewer* Viewer;
  TGLSceneBuffer* Buffer;
  std::unique_ptr<TFreeWatch> BufferWatch, SceneWatch;
  TGLVirtualHandle Handle;

private:
  // Hears of the viewer's end.
  class TGoneNotice : public platform::TComponent {
  public:
    TGoneNotice() : platform::TComponent(nullptr) {}
    bool Gone = false;

  protected:
    void Notification(platform::TComponent*, platform::TOperation Operation) override {
      Gone = Gone || Operation == platform::TOperation::opRemove;
    }
  };
  TGoneNotice ViewerGone;

  void Hook(TGLBaseSceneObject* O) {
    const platform::TNotifyEvent raise = [this](platform::TObject*) { FRaising.Raise(); };
    O->OnAddedToParent = raise;
    O->GetBehaviours();
    if (auto* p = dynamic_cast<TGLRenderPoint*>(O)) p->RegisterCallBack(TDirectRenderEvent(), raise);
    if (auto* c = dynamic_cast<TGLCustomSceneObject*>(O)) c->Material()->FrontProperties()->OnNotifyChange = raise;
    for (int32_t i = 0; i < O->Count(); ++i) Hook(O->GetChild(i));
  }
  TRaising& FRaising;
};

struct TTeardownCase {
  const char* Name;
  std::function<void(TStage&)> Free;
};

class TeardownRaises : public ::testing::TestWithParam<TTeardownCase> {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitEngineOpenGL();
    if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  }
  void SetUp() override { gRaising = &Raising; }
  void TearDown() override { gRaising = nullptr; }
  TRaising Raising;
};

void Free(TGLBaseSceneObject* O) { delete O; }

std::vector<TTeardownCase> Cases() {
  std::vector<TTeardownCase> cases;
  for (const char* name :
       {"TGLSceneObject", "TGLSphere", "TGLCube", "TGLPlane", "TGLSprite", "TGLLines", "TGLDummyCube", "TGLMesh",
        "TGLFreeForm", "TGLActor", "TGLDirectOpenGL", "TGLPoints", "TGLLightSource", "TGLCamera", "TGLProxyObject",
        "TGLRenderPoint", "TGLCameraInvariantObject"})
    cases.push_back({name, [name](TStage& S) { Free(S.Object(name)); }});
  const std::vector<TTeardownCase> more = {
      {"ProxysMaster", [](TStage& S) { Free(S.Master); }},
      {"BuffersCamera",
       [](TStage& S) {
         Free(S.Camera);
         EXPECT_EQ(S.Viewer->Camera(), nullptr);
       }},
      {"CamerasTarget", [](TStage& S) { Free(S.Target); }},
      {"ParentWithChildren", [](TStage& S) { Free(S.Group); }},
      {"ActorWithControler", [](TStage& S) { Free(S.Actor); }},
      {"Shader", [](TStage& S) { delete S.Shader; }},
      {"LibMaterialDeleted",
       [](TStage& S) {
         S.Library->Materials()->Delete(1);
         EXPECT_EQ(S.Library->Materials()->Count(), 2);
       }},
      {"LibMaterialsCleared",
       [](TStage& S) {
         S.Library->Materials()->Clear();
         EXPECT_EQ(S.Library->Materials()->Count(), 0);
       }},
      {"Library", [](TStage& S) { delete S.Library; }},
      {"LibraryReadFromAStream",
       [](TStage& S) {
         platform::TMemoryStream stream;
         {
           TGLMaterialLibrary other(nullptr);
           other.Materials()->Add()->SetName("Read");
           other.SaveToStream(stream);
         }
         stream.SetPosition(0);
         S.Library->LoadFromStream(stream);
         EXPECT_EQ(S.Library->Materials()->Count(), 1);
       }},
      {"Viewer", [](TStage& S) { delete S.Viewer; }},
      {"Scene", [](TStage& S) { delete S.Scene; }},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// The case frees its object while every handler raises; each raise reached ends that handler
// alone. What is freed is freed whole: the scene draws afterwards and the stage's owner frees
// the rest.
TEST_P(TeardownRaises, ObjectGoesWholeAndTheSceneDraws) {
  TStage stage(Raising);
  Raising.Armed = true;
  GetParam().Free(stage);
  EXPECT_GT(Raising.Raised, 0) << "no handler was reached";
  stage.ExpectSceneStillDraws();
}

INSTANTIATE_TEST_SUITE_P(EveryClass, TeardownRaises, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TTeardownCase>& I) { return std::string(I.param.Name); });

}  // namespace
