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

#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/gl_shader.h"
#include "engine3d/material/material_library.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/texture/gl_bitmap32.h"
#include "engine3d/texture/gl_texture.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "platform/rtl/sysutils.h"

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

}  // namespace
