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
// effects, a linked library material and an off-screen viewer; a lone cube.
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
  return seeds;
}

}  // namespace formfuzz
