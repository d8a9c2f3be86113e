// Shared by the form-stream fuzz target and the seed writer: the engine classes a form may
// name (registered as the program's start-up does, the windowed viewer left out), one
// behaviour and one effect class with data of their own, reading and writing of forms, and
// the seed forms.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine3d/base/base_startup.h"
#include "engine3d/base/xcollection.h"
#include "engine3d/material/material_library.h"
#include "engine3d/material/material_startup.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/animation/actor.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/cube.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/objects/nodes_lines.h"
#include "engine3d/objects/objects_startup.h"
#include "engine3d/objects/points.h"
#include "engine3d/objects/sphere.h"
#include "engine3d/objects/sprite_plane.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/behaviours.h"
#include "engine3d/scene/scene_startup.h"
#include "engine3d/texture/texture_startup.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/stream.h"

namespace formfuzz {

class TFuzzBehaviour : public engine3d::TGLBehaviour {
  PLATFORM_CLASS(TFuzzBehaviour, engine3d::TGLBehaviour)
  XCOLLECTION_ITEM_CLASS(TFuzzBehaviour)
public:
  explicit TFuzzBehaviour(engine3d::TXCollection* AOwner) : engine3d::TGLBehaviour(AOwner) {}
  static std::string FriendlyName() { return "Fuzz behaviour"; }
  void WriteToFiler(platform::TWriter& W) const override {
    TGLBehaviour::WriteToFiler(W);
    W.WriteInteger(Value);
    W.WriteString(Text);
  }
  void ReadFromFiler(platform::TReader& R) override {
    TGLBehaviour::ReadFromFiler(R);
    Value = R.ReadInteger();
    Text = R.ReadString();
  }
  int32_t Value = 0;
  std::string Text;
};

class TFuzzEffect : public engine3d::TGLObjectEffect {
  PLATFORM_CLASS(TFuzzEffect, engine3d::TGLObjectEffect)
  XCOLLECTION_ITEM_CLASS(TFuzzEffect)
public:
  explicit TFuzzEffect(engine3d::TXCollection* AOwner) : engine3d::TGLObjectEffect(AOwner) {}
  static std::string FriendlyName() { return "Fuzz effect"; }
  static bool UniqueItem() { return true; }
};

inline PLATFORM_CLASS_INFO(TFuzzBehaviour, engine3d::TGLBehaviour)
inline PLATFORM_CLASS_INFO(TFuzzEffect, engine3d::TGLObjectEffect)

inline void InitFormClasses() {
  engine3d::InitEngineBase();
  engine3d::InitEngineTextures();
  engine3d::InitEngineMaterials();
  engine3d::InitSceneGraph();
  engine3d::InitGLOffscreenViewers();
  engine3d::InitGLObjects();
  engine3d::InitGLMesh();
  engine3d::InitGLVectorFileObjects();
  engine3d::RegisterXCollectionItemClass(engine3d::XCollectionItemClassOf<TFuzzBehaviour>());
  engine3d::RegisterXCollectionItemClass(engine3d::XCollectionItemClassOf<TFuzzEffect>());
}

inline std::string WriteForm(platform::TComponent& Root) {
  platform::TStringStream s;
  platform::TWriter w(s);
  w.WriteRootComponent(&Root);
  return s.DataString();
}

inline void ReadForm(const std::string& Bytes, platform::TComponent& Root) {
  platform::TStringStream s(Bytes);
  platform::TReader r(s);
  r.ReadRootComponent(&Root);
}

// Forms as the engine writes them, by seed name: a scene of every object class with behaviours,
// effects, a linked library material and an off-screen viewer; a lone cube; proxies whose
// masters hold proxies, level by level, and many proxies of one detailed sphere; meshes with
// skeletons (a free form, an actor with animations); a texture's blank image of a large size.
inline std::vector<std::pair<std::string, std::string>> SeedForms() {
  using namespace engine3d;
  std::vector<std::pair<std::string, std::string>> seeds;
  {
    platform::TComponent form(nullptr);
    form.SetName("Form1");
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    auto* lib = new TGLMaterialLibrary(&form);
    lib->SetName("Lib1");
    TGLLibMaterial* gold = lib->Materials()->Add();
    gold->SetName("Gold");
    gold->TextureScale()->SetVector(2, 2, 1);
    gold->Material()->GetTexture()->SetDisabled(false);
    gold->Material()->GetTexture()->SetImageClassName("TGLBlankImage");
    gold->Material()->GetTextureEx()->Add()->SetTextureIndex(1);
    gold->Material()->SetBlendingMode(bmCustom);
    const auto add = [&](TGLBaseSceneObject* O, TGLBaseSceneObject* Parent, const char* Name) {
      O->SetName(Name);
      Parent->AddChild(O);
      return O;
    };
    auto* camera = static_cast<TGLCamera*>(add(new TGLCamera(&form), scene->Objects(), "Camera1"));
    auto* cube = static_cast<TGLCube*>(add(new TGLCube(&form), scene->Objects(), "Cube1"));
    cube->SetCubeWidth(2);
    cube->Position()->SetPoint(1, 2, 3);
    cube->Material()->SetMaterialLibrary(lib);
    cube->Material()->SetLibMaterialName("Gold");
    auto* b = CreateXCollectionItem<TFuzzBehaviour>(cube->GetBehaviours());
    b->Value = 7;
    b->Text = "spin";
    CreateXCollectionItem<TFuzzEffect>(cube->GetEffects());
    camera->SetTargetObject(cube);
    auto* dummy = add(new TGLDummyCube(&form), cube, "Dummy1");
    add(new TGLSphere(&form), dummy, "Sphere1")->SetPitchAngle(30);
    add(new TGLLightSource(&form), scene->Objects(), "Light1");
    add(new TGLLines(&form), scene->Objects(), "Lines1");
    add(new TGLPoints(&form), scene->Objects(), "Points1");
    add(new TGLSprite(&form), scene->Objects(), "Sprite1")->SetVisible(false);
    auto* plane = static_cast<TGLPlane*>(add(new TGLPlane(&form), scene->Objects(), "Plane1"));
    plane->Material()->FrontProperties()->SetShininess(20);
    add(new TGLProxyObject(&form), scene->Objects(), "Proxy1");
    add(new TGLDirectOpenGL(&form), scene->Objects(), "DirectOpenGL1");
    auto* viewer = new TGLMemoryViewer(&form);
    viewer->SetName("Viewer1");
    viewer->SetCamera(camera);
    viewer->SetBufferCount(2);
    seeds.emplace_back("scene", WriteForm(form));
  }
  {
    platform::TComponent form(nullptr);
    form.SetName("Form2");
    auto* cube = new TGLCube(&form);
    cube->SetName("Cube1");
    cube->SetCubeDepth(3);
    seeds.emplace_back("cube", WriteForm(form));
  }
  {
    platform::TComponent form(nullptr);
    form.SetName("Form3");
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    auto* leaf = new TGLSphere(&form);
    leaf->SetName("Leaf");
    leaf->SetSlices(64);
    scene->Objects()->AddChild(leaf);
    TGLBaseSceneObject* master = leaf;
    for (int level = 1; level <= 3; ++level) {
      auto* holder = new TGLDummyCube(&form);
      holder->SetName("Level" + std::to_string(level));
      scene->Objects()->AddChild(holder);
      for (int i = 0; i < 10; ++i) {
        auto* p = new TGLProxyObject(&form);
        p->SetName("P" + std::to_string(level) + "_" + std::to_string(i));
        holder->AddChild(p);
        p->SetMasterObject(master);
      }
      master = holder;
    }
    auto* top = new TGLProxyObject(&form);
    top->SetName("Top");
    scene->Objects()->AddChild(top);
    top->SetMasterObject(master);
    seeds.emplace_back("proxy-chain", WriteForm(form));
  }
  {
    platform::TComponent form(nullptr);
    form.SetName("Form4");
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    auto* sphere = new TGLSphere(&form);
    sphere->SetName("Sphere1");
    sphere->SetSlices(4096);
    sphere->SetStacks(4096);
    scene->Objects()->AddChild(sphere);
    for (int i = 0; i < 20; ++i) {
      auto* p = new TGLProxyObject(&form);
      p->SetName("Proxy" + std::to_string(i));
      scene->Objects()->AddChild(p);
      p->SetMasterObject(sphere);
    }
    auto* cube = new TGLCube(&form);
    cube->SetName("Cube1");
    scene->Objects()->AddChild(cube);
    TGLTexture* t = cube->Material()->GetTexture();
    t->SetDisabled(false);
    t->SetImageClassName("TGLBlankImage");
    auto* blank = static_cast<TGLBlankImage*>(t->Image());
    blank->SetWidth(99999);
    blank->SetHeight(99999);
    seeds.emplace_back("proxy-sphere-blank-image", WriteForm(form));
  }
  {
    platform::TComponent form(nullptr);
    form.SetName("Form5");
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    auto* actor = new TGLActor(&form);
    actor->SetName("Actor1");
    scene->Objects()->AddChild(actor);
    TActorAnimation* walk = actor->Animations()->Add();
    walk->SetName("walk");
    walk->SetEndFrame(3);
    auto* freeForm = new TGLFreeForm(&form);
    freeForm->SetName("FreeForm1");
    scene->Objects()->AddChild(freeForm);
    auto* proxy = new TGLProxyObject(&form);
    proxy->SetName("Proxy1");
    scene->Objects()->AddChild(proxy);
    proxy->SetMasterObject(actor);
    seeds.emplace_back("mesh-actor-proxy", WriteForm(form));
  }
  return seeds;
}

}  // namespace formfuzz
