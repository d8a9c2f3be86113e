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

// Carries one integer and one string through a form, so a form holding it tests an item's own data
// as well as the inherited part. Both filer methods handle the TGLBehaviour data first and then
// the two fields in the same order; a field added to one method must be added to the other at the
// same place, or later reads take the wrong bytes.
class TFuzzBehaviour : public engine3d::TGLBehaviour {
  PLATFORM_CLASS(TFuzzBehaviour, engine3d::TGLBehaviour)
  XCOLLECTION_ITEM_CLASS(TFuzzBehaviour)
public:
  explicit TFuzzBehaviour(engine3d::TXCollection* AOwner) : engine3d::TGLBehaviour(AOwner) {}
  static std::string FriendlyName() { return "Fuzz behaviour"; }
  // The order here is the stored format: inherited data, Value, Text. There is no field name or
  // version number of its own to help a reader that expects another order.
  void WriteToFiler(platform::TWriter& W) const override {
    TGLBehaviour::WriteToFiler(W);
    W.WriteInteger(Value);
    W.WriteString(Text);
  }
  // Mirrors WriteToFiler step by step. Value is assigned before Text is read, so an exception in
  // ReadString leaves the new Value beside the old Text.
  void ReadFromFiler(platform::TReader& R) override {
    TGLBehaviour::ReadFromFiler(R);
    Value = R.ReadInteger();
    Text = R.ReadString();
  }
  int32_t Value = 0;
  std::string Text;
};

// Adds no fields and no filer overrides, so what is streamed for an effect of this class is
// whatever TGLObjectEffect handles.
class TFuzzEffect : public engine3d::TGLObjectEffect {
  PLATFORM_CLASS(TFuzzEffect, engine3d::TGLObjectEffect)
  XCOLLECTION_ITEM_CLASS(TFuzzEffect)
public:
  explicit TFuzzEffect(engine3d::TXCollection* AOwner) : engine3d::TGLObjectEffect(AOwner) {}
  static std::string FriendlyName() { return "Fuzz effect"; }
  // TFuzzBehaviour declares no such answer of its own; the two classes differ here as well as in
  // their data.
  static bool UniqueItem() { return true; }
};

// The class information is defined in a header, so it is inline: several source files of one
// program can include it without duplicate definitions.
inline PLATFORM_CLASS_INFO(TFuzzBehaviour, engine3d::TGLBehaviour)
inline PLATFORM_CLASS_INFO(TFuzzEffect, engine3d::TGLObjectEffect)

inline void InitFormClasses() {
  // Call this before building or reading forms. SeedForms chooses image classes by their name as
  // text, and the two classes declared above join the collection item classes through the last two
  // calls.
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

// The result is returned by value, so it outlives both the local stream and Root; SeedForms relies
// on this, since its forms end with their blocks.
inline std::string WriteForm(platform::TComponent& Root) {
  platform::TStringStream s;
  platform::TWriter w(s);
  w.WriteRootComponent(&Root);
  return s.DataString();
}

// Loads into a Root that the caller supplies and keeps. Nothing is caught here, so a reader's
// exception reaches the caller, whose Root may by then be partly filled.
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
  // Each block below builds a form under a local root, stores its bytes and lets the root go
  // before the next block. Names such as GLScene1 can therefore repeat between forms, while within
  // one form they stay distinct.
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
    // Names the object and hangs it in the scene tree, which is a link apart from the form given
    // to its constructor. It returns the base type, so callers cast back to the class they have
    // just created when they need its own setters.
    const auto add = [&](TGLBaseSceneObject* O, TGLBaseSceneObject* Parent, const char* Name) {
      O->SetName(Name);
      Parent->AddChild(O);
      return O;
    };
    auto* camera = static_cast<TGLCamera*>(add(new TGLCamera(&form), scene->Objects(), "Camera1"));
    auto* cube = static_cast<TGLCube*>(add(new TGLCube(&form), scene->Objects(), "Cube1"));
    cube->SetCubeWidth(2);
    cube->Position()->SetPoint(1, 2, 3);
    // The cube refers to its material by library and name; the text must match the name given to
    // the library entry above.
    cube->Material()->SetMaterialLibrary(lib);
    cube->Material()->SetLibMaterialName("Gold");
    // The new item belongs to the cube's behaviour collection. Its 7 and "spin" are what
    // WriteToFiler puts after the inherited data.
    auto* b = CreateXCollectionItem<TFuzzBehaviour>(cube->GetBehaviours());
    b->Value = 7;
    b->Text = "spin";
    CreateXCollectionItem<TFuzzEffect>(cube->GetEffects());
    // Set only now because the cube did not exist when the camera was made; the link runs from an
    // earlier object to a later one.
    camera->SetTargetObject(cube);
    auto* dummy = add(new TGLDummyCube(&form), cube, "Dummy1");
    add(new TGLSphere(&form), dummy, "Sphere1")->SetPitchAngle(30);
    add(new TGLLightSource(&form), scene->Objects(), "Light1");
    add(new TGLLines(&form), scene->Objects(), "Lines1");
    add(new TGLPoints(&form), scene->Objects(), "Points1");
    add(new TGLSprite(&form), scene->Objects(), "Sprite1")->SetVisible(false);
    auto* plane = static_cast<TGLPlane*>(add(new TGLPlane(&form), scene->Objects(), "Plane1"));
    plane->Material()->FrontProperties()->SetShininess(20);
    // No master is set, so this seed also covers a proxy without one.
    add(new TGLProxyObject(&form), scene->Objects(), "Proxy1");
    add(new TGLDirectOpenGL(&form), scene->Objects(), "DirectOpenGL1");
    // The viewer gets the form but no place in the scene tree; its tie to the scene is the camera.
    auto* viewer = new TGLMemoryViewer(&form);
    viewer->SetName("Viewer1");
    viewer->SetCamera(camera);
    viewer->SetBufferCount(2);
    seeds.emplace_back("scene", WriteForm(form));
  }
  {
    platform::TComponent form(nullptr);
    form.SetName("Form2");
    // There is no TGLScene in this form, so the cube has no parent in a scene tree.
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
    // Level 1 refers to the leaf ten times, and each later level refers ten times to the holder
    // before it. Paths to the leaf thus grow 10, 100, 1000 over the three levels.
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
      // Moves on only after the inner loop. Done earlier, the remaining proxies of this level
      // would refer to their own holder and close a cycle.
      master = holder;
    }
    auto* top = new TGLProxyObject(&form);
    top->SetName("Top");
    scene->Objects()->AddChild(top);
    // Here master is Level3, so this single proxy leads to the leaf by 1000 paths.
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
    // A grid of 4096 by 4096 is 16,777,216 cells; the sphere and its 20 proxies together ask for
    // 21 times that, about 352 million.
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
    // The cast holds because the class name set just above selects this image class; change the
    // two together.
    auto* blank = static_cast<TGLBlankImage*>(t->Image());
    // 99999 times 99999 is 9,999,800,001 pixels, more than an unsigned 32-bit count can hold.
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
    // The animation names a frame range although no mesh or frames are loaded into the actor here.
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
  {
    // Many proxies of a group of dummy cubes and cubes, some hidden; hidden spheres of a high
    // detail beside shown ones; proxies of a hidden master, one of them inside its master's
    // tree, one drawing none of its objects.
    platform::TComponent form(nullptr);
    form.SetName("Form6");
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    // One counter serves every object of this form, giving O0, O1 and so on without a clash,
    // whichever loop makes them.
    int32_t names = 0;
    const auto add = [&](TGLBaseSceneObject* O, TGLBaseSceneObject* Parent) {
      O->SetName("O" + std::to_string(names++));
      Parent->AddChild(O);
      return O;
    };
    auto* group = add(new TGLDummyCube(&form), scene->Objects());
    for (int i = 0; i < 16; ++i) {
      // One arm is cast to the base class because pointers to the two sibling classes have no
      // common type by themselves. Cubes fall at 0, 4, 8 and 12, dummy cubes at the other twelve
      // places.
      TGLBaseSceneObject* member =
          i % 4 ? static_cast<TGLBaseSceneObject*>(new TGLDummyCube(&form)) : new TGLCube(&form);
      // Hides members 0, 5, 10 and 15. Of the four cubes only number 0 is among them, so three
      // stay shown.
      add(member, group)->SetVisible(i % 5 != 0);
    }
    // With three shown cubes in the group, these proxies stand for 300 cube drawings.
    for (int i = 0; i < 100; ++i)
      static_cast<TGLProxyObject*>(add(new TGLProxyObject(&form), scene->Objects()))->SetMasterObject(group);
    auto* hidden = add(new TGLDummyCube(&form), scene->Objects());
    hidden->SetVisible(false);
    for (int i = 0; i < 20; ++i) {
      // The first 14 spheres go under the hidden parent and keep their own visible flag untouched;
      // the last six go directly under the scene root.
      auto* sphere = static_cast<TGLSphere*>(add(new TGLSphere(&form), i < 14 ? hidden : scene->Objects()));
      sphere->SetSlices(128);
      sphere->SetStacks(64);
      // Among the six, 14, 16 and 18 are shown and 15, 17 and 19 hidden by their own flag.
      if (i >= 14) sphere->SetVisible(i % 2 == 0);
    }
    auto* master = add(new TGLDummyCube(&form), scene->Objects());
    master->SetVisible(false);
    static_cast<TGLSphere*>(add(new TGLSphere(&form), master))->SetSlices(512);
    // This proxy is a child of the object it refers to. A walk that follows both children and
    // masters comes back to the same master and needs a stop of its own.
    auto* inner = static_cast<TGLProxyObject*>(add(new TGLProxyObject(&form), master));
    inner->SetMasterObject(master);
    for (int i = 0; i < 20; ++i) {
      auto* p = static_cast<TGLProxyObject*>(add(new TGLProxyObject(&form), scene->Objects()));
      p->SetMasterObject(master);
      // Only the first proxy has its option set replaced; the other 19 keep what they were
      // constructed with.
      if (i == 0) p->SetProxyOptions({pooEffects, pooTransformation});
    }
    seeds.emplace_back("proxies-of-groups-and-hidden-objects", WriteForm(form));
  }
  {
    // Ten proxies a level for eight levels, in hidden holders: what the proxies multiply is
    // 10^8 drawings of the leaf.
    platform::TComponent form(nullptr);
    form.SetName("Form7");
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    auto* leaf = new TGLSphere(&form);
    leaf->SetName("Leaf");
    scene->Objects()->AddChild(leaf);
    TGLBaseSceneObject* master = leaf;
    for (int level = 1; level <= 8; ++level) {
      auto* holder = new TGLDummyCube(&form);
      holder->SetName("Level" + std::to_string(level));
      // Only Level8 is shown. The seven lower holders are reached through proxies, so 80 proxy
      // objects are enough for the whole product.
      holder->SetVisible(level == 8);
      scene->Objects()->AddChild(holder);
      for (int i = 0; i < 10; ++i) {
        auto* p = new TGLProxyObject(&form);
        p->SetName("P" + std::to_string(level) + "_" + std::to_string(i));
        holder->AddChild(p);
        p->SetMasterObject(master);
      }
      master = holder;
    }
    seeds.emplace_back("proxies-of-proxies-eight-levels", WriteForm(form));
  }
  {
    // Blank textures of every kind at large sizes: a cube map, a float render target, a 3D
    // image and an array, on a library's materials and an object.
    platform::TComponent form(nullptr);
    form.SetName("Form8");
    auto* lib = new TGLMaterialLibrary(&form);
    lib->SetName("Lib1");
    // Selects the image class first, because the cast of Image() to TGLBlankImage depends on it,
    // and then sets size and kind.
    const auto blank = [](TGLTexture* T, int32_t W, int32_t H, int32_t D, bool Cube, bool Array) {
      T->SetDisabled(false);
      T->SetImageClassName("TGLBlankImage");
      auto* b = static_cast<TGLBlankImage*>(T->Image());
      b->SetWidth(W);
      b->SetHeight(H);
      b->SetDepth(D);
      b->SetCubeMap(Cube);
      b->SetTextureArray(Array);
    };
    // Six faces of 4096 by 4096 make 100,663,296 texels. The next two ask for 16,777,216 in 64
    // slices and 8,388,608 in 8 layers.
    blank(lib->Materials()->Add()->Material()->GetTexture(), 4096, 4096, 0, true, false);
    blank(lib->Materials()->Add()->Material()->GetTexture(), 512, 512, 64, false, false);
    blank(lib->Materials()->Add()->Material()->GetTexture(), 1024, 1024, 8, false, true);
    TGLTexture* target = lib->Materials()->Add()->Material()->GetTexture();
    // The entries were added without keeping pointers to them, so they are named by index, M0 to
    // M3. This must come before the cubes below copy those names.
    for (int32_t i = 0; i < lib->Materials()->Count(); ++i)
      lib->Materials()->GetItems(i)->SetName("M" + std::to_string(i));
    target->SetDisabled(false);
    target->SetTextureFormat(tfRGBAFloat32);
    target->SetImageClassName("TGLFloatDataImage");
    // Valid only after the class name is set to the float-data image, as with the blank images.
    static_cast<TGLFloatDataImage*>(target->Image())->SetWidth(4096);
    static_cast<TGLFloatDataImage*>(target->Image())->SetHeight(4096);
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    auto* cube = new TGLCube(&form);
    cube->SetName("Cube1");
    scene->Objects()->AddChild(cube);
    blank(cube->Material()->GetTexture(), 8192, 8192, 0, true, false);
    // The bound matches the four library entries, one cube for each: i = 3 makes Cube5 with M3,
    // the float target. Removing a library entry means lowering this bound too, or GetItems is
    // asked for an index past the end.
    for (int i = 0; i < 4; ++i) {
      auto* c = new TGLCube(&form);
      c->SetName("Cube" + std::to_string(i + 2));
      scene->Objects()->AddChild(c);
      c->Material()->SetMaterialLibrary(lib);
      c->Material()->SetLibMaterialName(lib->Materials()->GetItems(i)->Name());
    }
    seeds.emplace_back("blank-textures-of-every-kind", WriteForm(form));
  }
  return seeds;
}

}  // namespace formfuzz
