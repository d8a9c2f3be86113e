// Handlers that free what the running call still uses: a render buffer's change event (it
// fires on every scene change outside a frame) and the added-to-parent event, freeing the
// object whose change is being told, its owner, a shader, library materials or a parent.
// The call ends without touching what went, and the scene goes on working.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/animation/actor.h"
#include "engine3d/animation/morph_mesh.h"
#include "engine3d/base/file_utils.h"
#include "engine3d/base/free_watch.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/gl_shader.h"
#include "engine3d/material/material_library.h"
#include "engine3d/material/texture_ex.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/objects/nodes_lines.h"
#include "engine3d/objects/points.h"
#include "engine3d/objects/vertex_mesh.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/texture/gl_bitmap32.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"
#include "tests/common/test_paths.h"

using namespace engine3d;

namespace {

class TPlainShader : public TGLShader {
public:
  using TGLShader::TGLShader;

protected:
  void DoApply(TRenderContextInfo&, TGLLibMaterial*) override {}
  bool DoUnApply(TRenderContextInfo&) override { return false; }
};

// A scene object that counts the changes it hears.
class TListeningObject : public TGLSceneObject {
public:
  using TGLSceneObject::TGLSceneObject;
  void NotifyChange(platform::TObject* Sender) override {
    ++Heard;
    TGLSceneObject::NotifyChange(Sender);
  }
  int Heard = 0;
};

class ChangeHandlers : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  }
  void SetUp() override {
    Scene.AddBuffer(&Buffer);
    Buffer.OnChange = [this](platform::TObject*) {
      ++Notices;
      if (Action) std::exchange(Action, nullptr)();
    };
  }
  void TearDown() override { Scene.RemoveBuffer(&Buffer); }

  TGLSceneObject* NewObject(TGLBaseSceneObject* Parent = nullptr) {
    return (Parent ? Parent : Scene.Objects())->AddNewChild<TGLSceneObject>();
  }
  // The scene still tells its buffer of a change.
  void ExpectSceneStillNotifies() {
    TGLSceneObject* o = NewObject();
    const int before = Notices;
    o->SetVisible(false);
    EXPECT_EQ(Notices, before + 1);
    delete o;
  }

  TGLScene Scene{nullptr};
  TGLSceneBuffer Buffer;
  std::function<void()> Action;  // run once, by the buffer's next change event
  int Notices = 0;
};

// A property object's change travels up to its scene object, whose scene tells the buffer;
// the buffer's handler frees the scene object, and with it the property object that sent
// the change.
TEST_F(ChangeHandlers, TheChangedObjectFreedWithItsSceneObject) {
  const auto newPixels = [](TGLSceneObject* O) {
    TGLTextureImage* image = O->Material()->GetTexture()->Image();
    TGLBitmap32 b;
    b.SetWidth(4);
    b.SetHeight(4);
    b.SetBlank(false);
    image->GetBitmap32(GL_TEXTURE_2D)->Assign(&b);
    image->NotifyChange(image);
  };
  struct TCase {
    const char* What;
    std::function<void(TGLSceneObject*)> Change;
  } cases[] = {
      {"a face property", [](TGLSceneObject* O) { O->Material()->FrontProperties()->SetShininess(7); }},
      {"a colour", [](TGLSceneObject* O) { O->Material()->FrontProperties()->Diffuse()->SetColor({1, 0, 0, 1}); }},
      {"new pixels in the texture's image", newPixels},
      {"the texture's image class", [](TGLSceneObject* O) { O->Material()->GetTexture()->SetImageClassName("TGLBlankImage"); }},
      {"a texture setting", [](TGLSceneObject* O) { O->Material()->GetTexture()->SetMinFilter(miNearest); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TGLSceneObject* o = NewObject();
    o->Material()->GetTexture();
    // Events of the property objects on the way must not fire once they are gone.
    int late = 0;
    o->Material()->FrontProperties()->OnNotifyChange = [&late](platform::TObject*) { ++late; };
    o->Material()->FrontProperties()->Diffuse()->OnNotifyChange = [&late](platform::TObject*) { ++late; };
    Action = [&] { delete o; };
    c.Change(o);
    EXPECT_FALSE(Action);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(Scene.Objects()->Count(), 0);
    ExpectSceneStillNotifies();
  }
}

// A shader's change walks the library materials that use it; a buffer handler reached on
// the way frees the shader, a user further on, or the library material being told.
TEST_F(ChangeHandlers, ShaderAndLibraryMaterialNoticesFreeingWhatTheyWalk) {
  enum class TFree { Shader, LaterUser, CurrentUser, LibraryMaterial };
  enum class TBy { ShaderSwitchedOff, TextureOffset, SecondTextureName };
  struct TCase {
    const char* What;
    TBy By;
    TFree Free;
    int LaterUserHears;  // how often the later user hears of the change, when it is left
  } cases[] = {
      {"shader switched off, the shader freed", TBy::ShaderSwitchedOff, TFree::Shader, 1},
      {"shader switched off, a later user freed", TBy::ShaderSwitchedOff, TFree::LaterUser, 0},
      {"texture offset, a later user freed", TBy::TextureOffset, TFree::LaterUser, 0},
      {"texture offset, the user told freed", TBy::TextureOffset, TFree::CurrentUser, 1},
      {"texture offset, the library material freed", TBy::TextureOffset, TFree::LibraryMaterial, 0},
      {"second texture name, the library material freed", TBy::SecondTextureName, TFree::LibraryMaterial, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto lib = std::make_unique<TGLMaterialLibrary>(nullptr);
    auto shader = std::make_unique<TPlainShader>(nullptr);
    TGLLibMaterial* libMat = lib->Materials()->Add();
    libMat->SetShader(shader.get());
    TListeningObject* users[2] = {Scene.Objects()->AddNewChild<TListeningObject>(),
                                  Scene.Objects()->AddNewChild<TListeningObject>()};
    for (TListeningObject* u : users) {
      u->Material()->SetMaterialLibrary(lib.get());
      u->Material()->SetLibMaterialName(libMat->Name());
      ASSERT_EQ(u->Material()->GetLibMaterial(), libMat);
      u->Heard = 0;
    }
    switch (c.Free) {
      case TFree::Shader: Action = [&] { shader.reset(); }; break;
      case TFree::LaterUser: Action = [&] { delete users[1]; }; break;
      case TFree::CurrentUser: Action = [&] { delete users[0]; }; break;
      case TFree::LibraryMaterial: Action = [&] { lib->Materials()->Delete(0); }; break;
    }
    switch (c.By) {
      case TBy::ShaderSwitchedOff: shader->SetEnabled(false); break;
      case TBy::TextureOffset: libMat->TextureOffset()->SetX(0.5f); break;
      case TBy::SecondTextureName: libMat->SetTexture2Name("other"); break;
    }
    EXPECT_FALSE(Action);
    if (c.Free != TFree::LaterUser) {
      EXPECT_EQ(users[1]->Heard, c.LaterUserHears);
    }
    // Whatever is left still hears of changes.
    if (lib->Materials()->Count() > 0) {
      const int before = Notices;
      libMat->TextureOffset()->SetX(0.25f);
      EXPECT_GT(Notices, before);
    }
    if (shader) shader->SetEnabled(true);
    while (Scene.Objects()->Count() > 0) delete Scene.Objects()->GetChild(0);
    ExpectSceneStillNotifies();
  }
}

// A library material that goes takes its shader off, which tells its users: a handler reached
// that way frees the whole library while the list is deleting or clearing its materials, also
// while the library reads a stream (which clears the list first).
TEST_F(ChangeHandlers, LibraryFreedWhileItsListDeletesOrClears) {
  struct TCase {
    const char* What;
    int32_t Told;  // the library material whose user hears of its end
    std::function<void(TGLLibMaterials&)> Go;
  } cases[] = {
      {"Delete of the first", 0, [](TGLLibMaterials& L) { L.Delete(0); }},
      {"Delete of a middle one", 1, [](TGLLibMaterials& L) { L.Delete(1); }},
      {"Clear, the last going first", 2, [](TGLLibMaterials& L) { L.Clear(); }},
      {"Clear, the first going last", 0, [](TGLLibMaterials& L) { L.Clear(); }},
      {"a stream read, which clears the list first", 0,
       [](TGLLibMaterials& L) {
         TGLMaterialLibrary written(nullptr);
         written.Materials()->Add()->SetName("read");
         written.Materials()->Add()->SetName("read too");
         platform::TMemoryStream stream;
         written.SaveToStream(stream);
         stream.SetPosition(0);
         L.Library()->LoadFromStream(stream);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto* lib = new TGLMaterialLibrary(nullptr);
    TPlainShader shader(nullptr);
    for (int i = 0; i < 3; ++i) lib->Materials()->Add()->SetShader(&shader);
    TListeningObject* user = Scene.Objects()->AddNewChild<TListeningObject>();
    user->Material()->SetMaterialLibrary(lib);
    user->Material()->SetLibMaterialName(lib->Materials()->GetItems(c.Told)->Name());
    const TFreeWatch libWatch(lib);
    Action = [&] { delete lib; };
    c.Go(*lib->Materials());
    EXPECT_FALSE(Action);
    EXPECT_TRUE(libWatch.Freed());
    EXPECT_EQ(user->Material()->MaterialLibrary(), nullptr);
    EXPECT_EQ(user->Material()->GetLibMaterial(), nullptr);
    delete user;
    ExpectSceneStillNotifies();
  }
}

// A proxy whose master is freed loses it, a structure change the buffer hears of; the
// handler frees the proxy, which hears no more of the master's end. (The master is out of
// the tree: its own end tells the scene nothing.)
TEST_F(ChangeHandlers, AProxyFreedAsItLosesItsFreedMaster) {
  auto* master = new TGLSceneObject(nullptr);
  auto* proxy = Scene.Objects()->AddNewChild<TGLProxyObject>();
  // Drawn without a list, the proxy tells its scene of every structure change.
  proxy->ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
  proxy->SetMasterObject(master);
  const TFreeWatch proxyWatch(proxy);
  Action = [&] { delete proxy; };
  delete master;
  EXPECT_FALSE(Action);
  EXPECT_TRUE(proxyWatch.Freed());
  ExpectSceneStillNotifies();
}

// A shader being freed takes itself off the library materials that use it, whose users tell
// the buffer. Its handler finds the shader going (its component state, and the watch on it a
// running call would ask), so it does not free it a second time.
TEST_F(ChangeHandlers, AShaderBeingFreedIsGoingForTheHandlersOfItsNotices) {
  auto lib = std::make_unique<TGLMaterialLibrary>(nullptr);
  auto* shader = new TPlainShader(nullptr);
  TGLLibMaterial* libMat = lib->Materials()->Add();
  libMat->SetShader(shader);
  TListeningObject* user = Scene.Objects()->AddNewChild<TListeningObject>();
  user->Material()->SetMaterialLibrary(lib.get());
  user->Material()->SetLibMaterialName(libMat->Name());
  const TFreeWatch watch(shader);
  bool destroying = false, watchEnded = false;
  Action = [&] {
    destroying = shader->ComponentState().Contains(platform::TComponentStateItem::csDestroying);
    watchEnded = watch.Freed();
    if (!destroying && !watchEnded) delete shader;
  };
  delete shader;
  EXPECT_FALSE(Action) << "the users were not told";
  EXPECT_TRUE(destroying);
  EXPECT_TRUE(watchEnded);
  EXPECT_EQ(libMat->Shader(), nullptr);
  ExpectSceneStillNotifies();
}

// The added-to-parent event and the buffer's change event fire while a child is placed: a
// handler that frees the parent, the child or a child still to be lifted ends the placing.
TEST_F(ChangeHandlers, PlacingAChildWhileHandlersFreeTheParent) {
  struct TTree {
    TGLSceneObject *Parent, *Child, *Other;
  };
  struct TCase {
    const char* What;
    std::function<void(TTree&)> Run;
    int Left;  // objects left under the scene's root
  } cases[] = {
      {"AddChild, the added-to-parent handler frees the parent",
       [](TTree& T) {
         T.Child->OnAddedToParent = [&T](platform::TObject*) { delete T.Parent; };
         T.Parent->AddChild(T.Child);
       },
       1},
      {"Insert, the added-to-parent handler frees the parent",
       [](TTree& T) {
         T.Child->OnAddedToParent = [&T](platform::TObject*) { delete T.Parent; };
         T.Parent->Insert(0, T.Child);
       },
       1},
      {"AddChild, the buffer's handler frees the parent as the child leaves its old one",
       [this](TTree& T) {
         Action = [&T] { delete T.Parent; };
         T.Parent->AddChild(T.Child);
       },
       1},
      {"AddChild, the buffer's handler frees the child as it leaves its old parent",
       [this](TTree& T) {
         Action = [&T] { delete T.Child; };
         T.Parent->AddChild(T.Child);
       },
       2},
      {"MoveTo, the buffer's handler frees the new parent",
       [this](TTree& T) {
         Action = [&T] { delete T.Parent; };
         T.Child->MoveTo(T.Parent);
       },
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTree t{NewObject(), nullptr, NewObject()};
    t.Child = NewObject(t.Other);
    c.Run(t);
    EXPECT_FALSE(Action);
    Action = nullptr;
    EXPECT_EQ(Scene.Objects()->Count(), c.Left);
    while (Scene.Objects()->Count() > 0) delete Scene.Objects()->GetChild(0);
    ExpectSceneStillNotifies();
  }
}

// A placing call that raises once the child has left its old parent (a handler placed the new
// parent under the child, or raised itself) leaves the child and its subtree out of the tree
// and out of the scene: they no longer name a scene that may go before them.
TEST_F(ChangeHandlers, AChildLeftOutOfTheTreeByARaisingPlaceForgetsItsScene) {
  enum class TPlace { AddChild, Insert, MoveTo };
  struct TCase {
    const char* What;
    TPlace Place;
    bool Raise;  // the handler raises; otherwise it moves the new parent under the child
  } cases[] = {
      {"AddChild, the new parent moved under the child", TPlace::AddChild, false},
      {"Insert, the new parent moved under the child", TPlace::Insert, false},
      {"MoveTo, the new parent moved under the child", TPlace::MoveTo, false},
      {"AddChild, the handler raises", TPlace::AddChild, true},
      {"Insert, the handler raises", TPlace::Insert, true},
      {"MoveTo, the handler raises", TPlace::MoveTo, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto scene = std::make_unique<TGLScene>(nullptr);
    TGLSceneBuffer buffer;
    scene->AddBuffer(&buffer);
    TGLSceneObject* old = scene->Objects()->AddNewChild<TGLSceneObject>();
    auto* child = new TGLSceneObject(nullptr);
    old->AddChild(child);
    TGLSceneObject* grandChild = child->AddNewChild<TGLSceneObject>();
    auto* target = new TGLSceneObject(nullptr);
    scene->Objects()->AddChild(target);
    bool once = true;
    buffer.OnChange = [&](platform::TObject*) {
      if (!std::exchange(once, false)) return;
      if (c.Raise) throw platform::Exception("refused by the handler");
      target->MoveTo(child);
    };
    switch (c.Place) {
      case TPlace::AddChild: EXPECT_THROW(target->AddChild(child), platform::Exception); break;
      case TPlace::Insert: EXPECT_THROW(target->Insert(0, child), platform::Exception); break;
      case TPlace::MoveTo: EXPECT_THROW(child->MoveTo(target), platform::Exception); break;
    }
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(child->Scene(), nullptr);
    EXPECT_EQ(grandChild->Scene(), nullptr);
    EXPECT_EQ(target->Parent() == child, !c.Raise);
    if (target->Parent() == child) {
      EXPECT_EQ(target->Scene(), nullptr);
    }
    buffer.OnChange = nullptr;
    scene->RemoveBuffer(&buffer);
    scene.reset();  // frees the new parent too when it stayed in the tree
    child->SetVisible(false);  // a notice that no freed scene may hear
    child->Position()->SetX(2);
    delete child;
  }
}

// Removing a child with keepChildren lifts its children one by one, each firing the
// added-to-parent event: a handler that frees the parent stops the lifting, one that frees
// or places a child still to be lifted leaves that child to it.
TEST_F(ChangeHandlers, LiftingChildrenWhileHandlersFreeThem) {
  enum class TFree { Parent, NextChild, MoveNextChild };
  for (TFree f : {TFree::Parent, TFree::NextChild, TFree::MoveNextChild}) {
    SCOPED_TRACE(static_cast<int>(f));
    TGLSceneObject* parent = NewObject();
    TGLSceneObject* removed = NewObject(parent);
    TGLSceneObject* lifted[3] = {NewObject(removed), NewObject(removed), NewObject(removed)};
    TGLSceneObject* elsewhere = NewObject();
    lifted[0]->OnAddedToParent = [&](platform::TObject*) {
      switch (f) {
        case TFree::Parent: delete parent; break;
        case TFree::NextChild: delete lifted[1]; break;
        case TFree::MoveNextChild: elsewhere->AddChild(lifted[1]); break;
      }
    };
    parent->Remove(removed, true);
    switch (f) {
      case TFree::Parent:
        // The lifting stopped with the parent: the children not yet lifted stay.
        ASSERT_EQ(removed->Count(), 2);
        EXPECT_EQ(removed->GetChild(0), lifted[1]);
        break;
      case TFree::NextChild:
        EXPECT_EQ(removed->Count(), 0);
        ASSERT_EQ(parent->Count(), 2);
        EXPECT_EQ(parent->GetChild(0), lifted[0]);
        EXPECT_EQ(parent->GetChild(1), lifted[2]);
        EXPECT_FALSE(parent->IsUpdating());
        break;
      case TFree::MoveNextChild:
        EXPECT_EQ(lifted[1]->Parent(), elsewhere);
        ASSERT_EQ(parent->Count(), 2);
        EXPECT_EQ(parent->GetChild(1), lifted[2]);
        break;
    }
    delete removed;
    while (Scene.Objects()->Count() > 0) delete Scene.Objects()->GetChild(0);
    ExpectSceneStillNotifies();
  }
}

// A picture of one opaque texel.
void OneTexel(TGLBitmap32& B) {
  B.SetWidth(1);
  B.SetHeight(1);
  B.SetBlank(false);
  B.GetData()[3] = 255;
}

// Calls that go on after a notice or a handler they fire: in each case the buffer's change
// event (or the handler the call fires) frees the object the call runs on, or the one it was
// given, and the call returns without touching it.
TEST_F(ChangeHandlers, CallsThatGoOnAfterTheirNotices) {
  testing_support::TempDir dir;
  const auto freeing = [this](TGLBaseSceneObject* O) { Action = [O] { delete O; }; };
  // An object whose material has a texture.
  const auto textured = [this](const char* ImageClass = nullptr) {
    TGLSceneObject* o = NewObject();
    if (ImageClass) o->Material()->GetTexture()->SetImageClassName(ImageClass);
    return o;
  };
  TGLBitmap32 texel;
  OneTexel(texel);
  platform::TBitmap face;
  face.SetWidth(1);
  face.SetHeight(1);
  // A light whose coordinates change: its own reaction to the change goes on after the base's.
  const auto lightChanged = [this, freeing](std::function<void(TGLLightSource*)> Change) {
    return [this, freeing, Change] {
      auto* light = Scene.Objects()->AddNewChild<TGLLightSource>();
      light->LocalMatrix();  // a stale matrix would hold the notice back
      freeing(light);
      Change(light);
    };
  };
  TGLCoordinates3 spot(nullptr, TVector4f{1, 0, 0, 0}, coordVector);
  struct TCase {
    const char* What;
    std::function<void()> Run;
  } cases[] = {
      {"a light moved", lightChanged([](TGLLightSource* L) { L->Position()->SetPoint(1, 2, 3); })},
      {"a light's spot direction changed", lightChanged([](TGLLightSource* L) { L->SpotDirection()->SetVector(1, 0, 0); })},
      {"a light's up vector changed", lightChanged([](TGLLightSource* L) { L->Up()->SetVector(1, 0, 0); })},
      {"a light given a spot direction", lightChanged([&spot](TGLLightSource* L) { L->SetSpotDirection(&spot); })},
      {"a texture assigned another texture",
       [&] {
         TGLSceneObject* o = textured();
         TGLTexture source(nullptr);
         source.SetImageClassName("TGLBlankImage");
         freeing(o);
         o->Material()->GetTexture()->Assign(&source);
       }},
      {"a texture assigned nothing",
       [&] {
         TGLSceneObject* o = textured();
         TGLTexture* t = o->Material()->GetTexture();
         t->SetDisabled(false);
         freeing(o);
         t->Assign(nullptr);
       }},
      {"a blank image assigned another",
       [&] {
         TGLSceneObject* o = textured("TGLBlankImage");
         TGLBlankImage other(nullptr);
         freeing(o);
         o->Material()->GetTexture()->Image()->Assign(&other);
       }},
      {"a picture image given a bitmap",
       [&] {
         TGLSceneObject* o = textured();
         freeing(o);
         o->Material()->GetTexture()->Image()->Assign(&texel);
       }},
      {"a picture-file image reading a name file",
       [&] {
         TGLSceneObject* o = textured("TGLPicFileImage");
         WriteBytesToFile(dir.File("name.txt"), "other.bmp");
         freeing(o);
         o->Material()->GetTexture()->Image()->LoadFromFile(dir.File("name.txt"));
       }},
      {"a cube-map image assigned another",
       [&] {
         TGLSceneObject* o = textured("TGLCubeMapImage");
         TGLCubeMapImage other(nullptr);
         for (int32_t i = 0; i < 6; ++i) other.Picture(i)->SetGraphic(&face);
         freeing(o);
         o->Material()->GetTexture()->Image()->Assign(&other);
       }},
      {"a cube-map image reading its file",
       [&] {
         TGLSceneObject* o = textured("TGLCubeMapImage");
         TGLCubeMapImage other(nullptr);
         for (int32_t i = 0; i < 6; ++i) other.Picture(i)->SetGraphic(&face);
         other.SaveToFile(dir.File("cube.map"));
         freeing(o);
         o->Material()->GetTexture()->Image()->LoadFromFile(dir.File("cube.map"));
       }},
      {"a material given front properties",
       [&] {
         TGLSceneObject* o = NewObject();
         TGLFaceProperties front;
         freeing(o);
         o->Material()->SetFrontProperties(&front);
       }},
      {"a material assigned another",
       [&] {
         TGLSceneObject* o = NewObject();
         TGLMaterial other(nullptr);
         other.GetBackProperties();
         other.GetTexture();
         freeing(o);
         o->Material()->Assign(&other);
       }},
      {"a library material assigned another",
       [&] {
         TGLMaterialLibrary lib(nullptr);
         TGLLibMaterial* a = lib.Materials()->Add();
         TGLLibMaterial* b = lib.Materials()->Add();
         TGLSceneObject* o = NewObject();
         o->Material()->SetMaterialLibrary(&lib);
         o->Material()->SetLibMaterialName(a->Name());
         Action = [&lib] { lib.Materials()->Delete(0); };
         a->Assign(b);
         EXPECT_EQ(lib.Materials()->Count(), 1);
         delete o;
       }},
      {"a library told it is loaded",
       [&] {
         auto lib = std::make_unique<TGLMaterialLibrary>(nullptr);
         TGLSceneObject* o = NewObject();
         o->Material()->SetMaterialLibrary(lib.get());
         o->Material()->SetLibMaterialName(lib->Materials()->Add()->Name());
         lib->Materials()->Add();
         Action = [&lib] { lib.reset(); };
         TGLMaterialLibrary* l = lib.get();
         l->Loaded();
         EXPECT_EQ(lib, nullptr);
         delete o;
       }},
      {"a library reading into a material that has users",
       [&] {
         TGLMaterialLibrary written(nullptr);
         written.Materials()->Add()->SetName("used");
         written.Materials()->Add()->SetName("added");
         platform::TMemoryStream stream;
         written.SaveToStream(stream);
         auto lib = std::make_unique<TGLMaterialLibrary>(nullptr);
         lib->Materials()->Add()->SetName("used");
         lib->DoNotClearMaterialsOnLoad = true;
         TGLSceneObject* o = NewObject();
         o->Material()->SetMaterialLibrary(lib.get());
         o->Material()->SetLibMaterialName("used");
         Action = [&lib] { lib.reset(); };
         stream.SetPosition(0);
         TGLMaterialLibrary* l = lib.get();
         l->LoadFromStream(stream);
         EXPECT_EQ(lib, nullptr);
         delete o;
       }},
      {"an extra texture given a texture",
       [&] {
         TGLSceneObject* o = NewObject();
         TGLTextureExItem* item = o->Material()->GetTextureEx()->Add();
         TGLTexture source(nullptr);
         source.SetImageClassName("TGLBlankImage");
         freeing(o);
         item->SetTexture(&source);
       }},
      {"extra textures assigned others",
       [&] {
         TGLSceneObject* o = NewObject();
         TGLMaterial other(nullptr);
         other.GetTextureEx()->Add();
         other.GetTextureEx()->Add();
         freeing(o);
         o->Material()->GetTextureEx()->Assign(other.GetTextureEx());
       }},
      {"extra textures told they are loaded",
       [&] {
         TGLSceneObject* o = NewObject();
         o->Material()->GetTextureEx()->Add();
         o->Material()->GetTextureEx()->Add();
         freeing(o);
         o->Material()->GetTextureEx()->Loaded();
       }},
      {"an object turned",
       [&] {
         TGLSceneObject* o = NewObject();
         o->LocalMatrix();  // a stale matrix would hold the notice back
         freeing(o);
         o->SetTurnAngle(30);
       }},
      {"an object given a direction",
       [&] {
         TGLSceneObject* o = NewObject();
         o->LocalMatrix();  // a stale matrix would hold the notice back
         freeing(o);
         o->Direction()->SetVector(1, 0, 0);
       }},
      {"an object given a matrix",
       [&] {
         TGLSceneObject* o = NewObject();
         o->LocalMatrix();  // a stale matrix would hold the notice back
         TMatrix4f m = IdentityHmgMatrix;
         m[0].X = 2;
         m[3] = {1, 2, 3, 1};
         freeing(o);
         o->SetMatrix(m);
       }},
      {"an object assigned another",
       [&] {
         TGLSceneObject* o = NewObject();
         TGLSceneObject* source = NewObject();
         source->SetTurnAngle(10);
         NewObject(source);
         freeing(o);
         o->Assign(source);
         delete source;
       }},
      {"lines assigned others",
       [&] {
         auto* lines = Scene.Objects()->AddNewChild<TGLLines>();
         TGLLines source(nullptr);
         source.AddNode(1, 0, 0);
         source.AddNode(0, 1, 0);
         source.LineColor()->SetColor(TColorVector{1, 0, 0, 1});
         source.SetLineWidth(3);
         source.SetDivision(4);
         freeing(lines);
         lines->Assign(&source);
       }},
      {"points assigned others",
       [&] {
         auto* points = Scene.Objects()->AddNewChild<TGLPoints>();
         TGLPoints source(nullptr);
         source.Positions()->Add(Vec3Make(1, 2, 3));
         source.Colors()->Add(TVector4f{1, 0, 0, 1});
         freeing(points);
         points->Assign(&source);
       }},
      {"a vertex mesh assigned another",
       [&] {
         auto* mesh = Scene.Objects()->AddNewChild<TGLMesh>();
         TGLMesh source(nullptr);
         source.Vertices()->AddVertex(Vec3Make(1, 0, 0), Vec3Make(0, 0, 1), TVector4f{1, 1, 1, 1}, {0, 0});
         freeing(mesh);
         mesh->Assign(&source);
       }},
      {"an object given a material",
       [&] {
         TGLSceneObject* o = NewObject();
         TGLMaterial m(nullptr);
         freeing(o);
         o->SetMaterial(&m);
       }},
      {"an object told it is loaded",
       [&] {
         TGLSceneObject* o = NewObject();
         o->GetBehaviours();
         o->LocalMatrix();
         freeing(o);
         o->Loaded();
       }},
      {"children deleted while lifting a camera's child frees the camera",
       [&] {
         TGLSceneObject* parent = NewObject();
         auto* camera = parent->AddNewChild<TGLCamera>();
         TGLSceneObject* lifted = NewObject(camera);
         lifted->OnAddedToParent = [camera](platform::TObject*) { delete camera; };
         parent->DeleteChildren();
         EXPECT_EQ(parent->Count(), 0);
         delete parent;
       }},
      {"a mesh assigned another",
       [&] {
         TGLMaterialLibrary lib(nullptr);
         TGLFreeForm other(nullptr);
         other.SetMaterialLibrary(&lib);
         auto* mesh = Scene.Objects()->AddNewChild<TGLFreeForm>();
         freeing(mesh);
         mesh->Assign(&other);
       }},
      {"a mesh told that both its libraries go",
       [&] {
         auto* lib = new TGLMaterialLibrary(nullptr);
         auto* mesh = Scene.Objects()->AddNewChild<TGLFreeForm>();
         mesh->SetMaterialLibrary(lib);
         mesh->SetLightmapLibrary(lib);
         mesh->ClearStructureChanged();  // a pending structure change would hold the notice back
         freeing(mesh);
         delete lib;
       }},
      {"an actor's frame set",
       [&] {
         auto* actor = Scene.Objects()->AddNewChild<TGLActor>();
         TMorphableMeshObject* m = TMorphableMeshObject::CreateOwned(actor->MeshObjects());
         m->Vertices()->Add({0, 0, 0});
         for (int i = 0; i < 3; ++i) TMeshMorphTarget::CreateOwned(m->MorphTargets())->Vertices()->Add({1, 0, 0});
         actor->PrepareMesh();
         int frames = 0;
         actor->OnFrameChanged = [&frames](platform::TObject*) { ++frames; };
         freeing(actor);
         actor->SetCurrentFrame(2);
         EXPECT_EQ(frames, 0);
       }},
      {"a dummy cube assigned another",
       [&] {
         auto* cube = Scene.Objects()->AddNewChild<TGLDummyCube>();
         TGLDummyCube source(nullptr);
         freeing(cube);
         cube->Assign(&source);
       }},
      {"a proxy assigned another",
       [&] {
         auto* proxy = Scene.Objects()->AddNewChild<TGLProxyObject>();
         TGLSceneObject* master = NewObject();
         TGLProxyObject source(nullptr);
         source.SetMasterObject(master);
         freeing(proxy);
         proxy->Assign(&source);
         source.SetMasterObject(nullptr);
         delete master;
       }},
      {"a render point's callback frees it",
       [&] {
         auto* point = Scene.Objects()->AddNewChild<TGLRenderPoint>();
         int later = 0;
         point->RegisterCallBack([point](platform::TObject*, TRenderContextInfo&) { delete point; }, {});
         point->RegisterCallBack([&later](platform::TObject*, TRenderContextInfo&) { ++later; }, {});
         TRenderContextInfo rci;
         point->BuildGeometry(rci);
         EXPECT_EQ(later, 0);
       }},
      {"a render point's release callback frees it",
       [&] {
         auto* point = Scene.Objects()->AddNewChild<TGLRenderPoint>();
         int released = 0;
         point->RegisterCallBack([](platform::TObject*, TRenderContextInfo&) {},
                                 [point, &released](platform::TObject*) {
                                   ++released;
                                   delete point;
                                 });
         point->RegisterCallBack([](platform::TObject*, TRenderContextInfo&) {}, {});
         point->Clear();
         EXPECT_EQ(released, 1);
       }},
      {"a drawing handler frees its object and goes on",
       [&] {
         auto* direct = Scene.Objects()->AddNewChild<TGLDirectOpenGL>();
         int after = 0;
         direct->OnRender = [direct, &after](platform::TObject*, TRenderContextInfo&) {
           delete direct;
           ++after;
         };
         TRenderContextInfo rci;
         direct->BuildGeometry(rci);
         EXPECT_EQ(after, 1);
       }},
      {"a buffer's change handler frees the buffer and goes on",
       [&] {
         auto* buffer = new TGLSceneBuffer();
         Scene.AddBuffer(buffer);
         int after = 0;
         buffer->OnChange = [this, buffer, &after](platform::TObject*) {
           Scene.RemoveBuffer(buffer);
           delete buffer;
           ++after;
         };
         NewObject()->SetVisible(false);
         EXPECT_EQ(after, 1);
       }},
      {"a buffer's change handler frees the next buffer",
       [&] {
         auto* first = new TGLSceneBuffer();
         auto* second = new TGLSceneBuffer();
         Scene.AddBuffer(first);
         Scene.AddBuffer(second);
         int told = 0;
         second->OnChange = [&told](platform::TObject*) { ++told; };
         first->OnChange = [this, second](platform::TObject*) {
           Scene.RemoveBuffer(second);
           delete second;
         };
         NewObject()->SetVisible(false);
         EXPECT_EQ(told, 0);
         Scene.RemoveBuffer(first);
         delete first;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    c.Run();
    EXPECT_FALSE(Action);
    Action = nullptr;
    while (Scene.Objects()->Count() > 0) delete Scene.Objects()->GetChild(0);
    ExpectSceneStillNotifies();
  }
}

}  // namespace
