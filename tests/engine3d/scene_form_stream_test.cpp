// Scenes in form streams: objects with their placement, materials, behaviours and effects
// written and read back, the scene read with its owner as the reader's root, and hostile
// streams refused without anything left built.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/xcollection.h"
#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/gl_shader.h"
#include "engine3d/material/material_library.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/cube.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/objects/sphere.h"
#include "engine3d/scene/behaviours.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/stream.h"

using namespace engine3d;
using platform::TComponent;

namespace {

// A behaviour with data of its own after the base's.
class TSpinBehaviour : public TGLBehaviour {
  PLATFORM_CLASS(TSpinBehaviour, TGLBehaviour)
  XCOLLECTION_ITEM_CLASS(TSpinBehaviour)
public:
  explicit TSpinBehaviour(TXCollection* AOwner) : TGLBehaviour(AOwner) {}
  static std::string FriendlyName() { return "Spin"; }
  // The base's data goes first and Speed last, and ReadFromFiler takes them in the same order. The
  // values carry no names in the stream, so dropping or swapping one on one side only would shift
  // what is read after it.
  void WriteToFiler(platform::TWriter& W) const override {
    TGLBehaviour::WriteToFiler(W);
    W.WriteInteger(Speed);
  }
  void ReadFromFiler(platform::TReader& R) override {
    TGLBehaviour::ReadFromFiler(R);
    Speed = R.ReadInteger();
  }
  int32_t Speed = 0;
};

// Does nothing when applied. It gives the form a shader component, so that a library material's
// reference to one can be written and found again.
class TPlainShader : public TGLShader {
  PLATFORM_CLASS(TPlainShader, TGLShader)
public:
  using TGLShader::TGLShader;

protected:
  void DoApply(TRenderContextInfo&, TGLLibMaterial*) override {}
  bool DoUnApply(TRenderContextInfo&) override { return false; }
};

// Has no data beyond the base's, so an effect read back shows by its class and its name alone.
class TGlowEffect : public TGLObjectEffect {
  PLATFORM_CLASS(TGlowEffect, TGLObjectEffect)
  XCOLLECTION_ITEM_CLASS(TGlowEffect)
public:
  explicit TGlowEffect(TXCollection* AOwner) : TGLObjectEffect(AOwner) {}
  static std::string FriendlyName() { return "Glow"; }
};

}  // namespace

PLATFORM_CLASS_INFO(TSpinBehaviour, TGLBehaviour)
PLATFORM_CLASS_INFO(TGlowEffect, TGLObjectEffect)
PLATFORM_CLASS_INFO(TPlainShader, TGLShader)

namespace {

class SceneFormStream : public ::testing::Test {
protected:
  void SetUp() override {
    // The reader makes objects from the class names in the stream, so these classes must be
    // registered. One that is registered already is left alone and not noted, because TearDown
    // unregisters just what FRegistered holds and must not take away what was there before.
    for (platform::TClass c : {TGLScene::StaticClass(), TGLCamera::StaticClass(), TGLLightSource::StaticClass(),
                               TGLCube::StaticClass(), TGLDummyCube::StaticClass(), TGLSphere::StaticClass(),
                               TGLSceneRootObject::StaticClass(), TGLMemoryViewer::StaticClass(),
                               TGLMaterialLibrary::StaticClass(), TPlainShader::StaticClass()})
      if (!platform::GetClass(c->Name)) {
        platform::RegisterClass(c);
        FRegistered.push_back(c);
      }
    RegisterXCollectionItemClass(XCollectionItemClassOf<TSpinBehaviour>());
    RegisterXCollectionItemClass(XCollectionItemClassOf<TGlowEffect>());
    // ChangeTexture picks TGLBlankImage by name, so the texture image classes must be there.
    // TearDown leaves them in place, and the next test that finds the class skips this step.
    if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  }
  void TearDown() override {
    for (platform::TClass c : FRegistered) platform::UnRegisterClass(c);
    UnregisterXCollectionItemClass(XCollectionItemClassOf<TSpinBehaviour>());
    UnregisterXCollectionItemClass(XCollectionItemClassOf<TGlowEffect>());
  }

  static std::string Write(TComponent* Root) {
    // The result is binary and holds zero bytes, so it has to be handled as a std::string with its
    // length, not as a C string.
    platform::TStringStream s;
    platform::TWriter w(s);
    w.WriteRootComponent(Root);
    return s.DataString();
  }
  static void Read(const std::string& Bytes, TComponent* Root) {
    // Fills a component the caller has made and lets the reader's exceptions through, so a test
    // can look at what Root still holds after a failed read.
    platform::TStringStream s(Bytes);
    platform::TReader r(s);
    r.ReadRootComponent(Root);
  }

  // Form1 owns the scene and every object: camera (looking at the cube), cube (with a dummy
  // cube holding a sphere), light.
  static TGLScene* BuildForm(TComponent& Form) {
    // Find, the camera's target and the byte patterns of the hostile streams all go by the names
    // given here. Owner and parent are independent: Sphere1 is owned by Form but hangs under
    // Dummy1.
    Form.SetName("Form1");
    auto* scene = new TGLScene(&Form);
    scene->SetName("GLScene1");
    scene->SetObjectsSorting(osNone);
    auto* camera = new TGLCamera(&Form);
    camera->SetName("Camera1");
    scene->Objects()->AddChild(camera);
    auto* cube = new TGLCube(&Form);
    cube->SetName("Cube1");
    scene->Objects()->AddChild(cube);
    auto* dummy = new TGLDummyCube(&Form);
    dummy->SetName("Dummy1");
    cube->AddChild(dummy);
    auto* sphere = new TGLSphere(&Form);
    sphere->SetName("Sphere1");
    dummy->AddChild(sphere);
    auto* light = new TGLLightSource(&Form);
    light->SetName("Light1");
    scene->Objects()->AddChild(light);

    camera->SetFocalLength(80);
    camera->Position()->SetPoint(0, 2, 10);
    camera->SetTargetObject(cube);
    cube->Position()->SetPoint(1, 2, 3);
    cube->SetCubeWidth(2);
    cube->SetTurnAngle(30);
    cube->Material()->FrontProperties()->Diffuse()->SetColor({1, 0, 0, 1});
    cube->Material()->GetTexture()->SetMinFilter(miNearest);
    cube->Material()->GetTexture()->SetDisabled(false);
    // The first behaviour has Speed 300 and no name, the second the name "slow" and Speed 0, so
    // data that slipped from one item to the other would show.
    CreateXCollectionItem<TSpinBehaviour>(cube->GetBehaviours())->Speed = 300;
    CreateXCollectionItem<TSpinBehaviour>(cube->GetBehaviours())->SetName("slow");
    CreateXCollectionItem<TGlowEffect>(cube->GetEffects());
    dummy->SetVisible(false);
    dummy->Scale()->SetVector(2, 2, 2);
    sphere->SetShowAxes(true);
    sphere->Position()->SetPoint(0, -1, 0);
    CreateXCollectionItem<TGlowEffect>(sphere->GetEffects())->SetName("halo");
    light->Position()->SetPoint(5, 5, 5);
    light->SetConstAttenuation(0);  // a value away from its start value 1
    return scene;
  }

  std::vector<platform::TClass> FRegistered;
};

template <class T>
T* Find(TComponent& Owner, const char* Name) {
  // The cast gives null both for a missing name and for a component of another class. The failure
  // is recorded but the test goes on, so a caller that uses the pointer at once needs the
  // component to be there.
  auto* c = dynamic_cast<T*>(Owner.FindComponent(Name));
  EXPECT_NE(c, nullptr) << Name;
  return c;
}

TEST_F(SceneFormStream, SceneWithObjectsBehavioursAndEffectsReadsBackEqual) {
  TComponent form(nullptr);
  BuildForm(form);
  const std::string bytes = Write(&form);

  TComponent back(nullptr);
  Read(bytes, &back);
  EXPECT_EQ(back.Name(), "Form1");
  auto* scene = Find<TGLScene>(back, "GLScene1");
  auto* camera = Find<TGLCamera>(back, "Camera1");
  auto* cube = Find<TGLCube>(back, "Cube1");
  auto* dummy = Find<TGLDummyCube>(back, "Dummy1");
  auto* sphere = Find<TGLSphere>(back, "Sphere1");
  auto* light = Find<TGLLightSource>(back, "Light1");
  // Find does not stop the test, so this does: the lines below use all six pointers.
  ASSERT_TRUE(scene && camera && cube && dummy && sphere && light);
  // The objects belong to the form and hang in the scene as they did.
  EXPECT_EQ(back.ComponentCount(), 6);
  EXPECT_EQ(scene->ObjectsSorting(), osNone);
  ASSERT_EQ(scene->Objects()->Count(), 3);
  EXPECT_EQ(scene->Objects()->GetChild(0), camera);
  EXPECT_EQ(scene->Objects()->GetChild(1), cube);
  EXPECT_EQ(scene->Objects()->GetChild(2), light);
  EXPECT_EQ(dummy->Parent(), cube);
  EXPECT_EQ(sphere->Parent(), dummy);
  EXPECT_EQ(sphere->Scene(), scene);
  // The scene keeps its lights in slots apart from the tree, so the light has to be entered there
  // as well when it is read. Being the only one, it takes slot 0.
  EXPECT_EQ(scene->LightInSlot(0), light);
  // Placement, references and the objects' own data.
  EXPECT_EQ(camera->TargetObject(), cube);
  EXPECT_EQ(camera->GetFocalLength(), 80);
  // Positions are points and compare with W 1; the scale further down is a vector and compares
  // with W 0.
  EXPECT_TRUE(cube->Position()->Equals({1, 2, 3, 1}));
  EXPECT_FLOAT_EQ(cube->TurnAngle(), 30);
  // Compared with the cube that was written, because the angle alone is not enough: a read that
  // turned an already turned direction once more could still report 30.
  EXPECT_TRUE(cube->Direction()->Equals(Find<TGLCube>(form, "Cube1")->Direction()->AsVector()));
  EXPECT_EQ(cube->CubeWidth(), 2);
  const TColorVector diffuse = cube->Material()->FrontProperties()->Diffuse()->Color();
  EXPECT_EQ(diffuse.X, 1);
  EXPECT_EQ(diffuse.Y, 0);
  EXPECT_EQ(diffuse.W, 1);
  // Asked before GetTexture, which makes a texture on first use and would hide that none was read.
  ASSERT_TRUE(cube->Material()->HasTexture());
  EXPECT_EQ(cube->Material()->GetTexture()->MinFilter(), miNearest);
  EXPECT_FALSE(cube->Material()->GetTexture()->Disabled());
  EXPECT_FALSE(dummy->Visible());
  EXPECT_TRUE(dummy->Scale()->Equals({2, 2, 2, 0}));
  EXPECT_TRUE(sphere->ShowAxes());
  EXPECT_TRUE(sphere->Position()->Equals({0, -1, 0, 1}));
  EXPECT_TRUE(light->Position()->Equals({5, 5, 5, 1}));
  EXPECT_EQ(light->ConstAttenuation(), 0);
  // Behaviours and effects with their own data.
  ASSERT_TRUE(cube->HasBehaviours());
  ASSERT_EQ(cube->GetBehaviours()->Count(), 2);
  EXPECT_EQ(static_cast<TSpinBehaviour*>(cube->GetBehaviours()->GetItem(0))->Speed, 300);
  EXPECT_EQ(cube->GetBehaviours()->GetItem(1)->Name(), "slow");
  ASSERT_EQ(cube->GetEffects()->Count(), 1);
  EXPECT_NE(dynamic_cast<TGlowEffect*>(cube->GetEffects()->GetItem(0)), nullptr);
  // The sphere was given an effect but no behaviour; reading the one must not make a collection
  // for the other.
  EXPECT_FALSE(sphere->HasBehaviours());
  ASSERT_TRUE(sphere->HasEffects());
  EXPECT_EQ(sphere->GetEffects()->GetItem(0)->Name(), "halo");
  // Loading is over: a change reaches the scene again.
  EXPECT_FALSE(cube->ComponentState().Contains(platform::TComponentStateItem::csLoading));
  EXPECT_FALSE(cube->IsUpdating());
  // And the form read back writes the same bytes.
  EXPECT_EQ(Write(&back), bytes);
}

TEST_F(SceneFormStream, ObjectsWithoutBehavioursOrEffectsWriteNoDataForThem) {
  TComponent form(nullptr);
  BuildForm(form);
  const std::string bytes = Write(&form);
  // Two objects carry effects, one behaviours; the empty collections the others were asked
  // for are not written.
  auto count = [&bytes](const std::string& What) {
    // The search resumes one byte after each hit. An object that stores the property writes its
    // name once, so the number of hits is the number of such objects.
    size_t n = 0;
    for (size_t p = bytes.find(What); p != std::string::npos; p = bytes.find(What, p + 1)) ++n;
    return n;
  };
  // Merely asking leaves an empty collection on the camera. Writing the form again must still give
  // the same bytes.
  Find<TGLCamera>(form, "Camera1")->GetBehaviours();
  EXPECT_EQ(Write(&form), bytes);
  EXPECT_EQ(count("BehavioursData"), 1u);
  EXPECT_EQ(count("EffectsData"), 2u);
}

TEST_F(SceneFormStream, ASceneIsReadWithItsOwnerAsRoot) {
  TComponent form(nullptr);
  TGLScene* scene = BuildForm(form);
  Find<TGLCamera>(form, "Camera1")->SetTargetObject(nullptr);  // the scene's stream alone names no form
  platform::TStringStream s;
  {
    platform::TWriter w(s);
    w.WriteRootComponent(scene);
  }

  TComponent form2(nullptr);
  form2.SetName("Form2");
  auto* scene2 = new TGLScene(&form2);
  Read(s.DataString(), scene2);
  // The objects belong to the scene's owner, not to the scene the read started with.
  auto* cube = Find<TGLCube>(form2, "Cube1");
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->Scene(), scene2);
  EXPECT_EQ(Find<TGLSphere>(form2, "Sphere1")->Parent(), Find<TGLDummyCube>(form2, "Dummy1"));
  EXPECT_EQ(scene2->FindComponent("Cube1"), nullptr);

  // The reader's root is put back, also when the read fails.
  TComponent other(nullptr);
  const std::string& bytes = s.DataString();
  // One byte short makes the read fail at its very end, and the full length makes it succeed, so
  // both ways out of ReadState are covered.
  for (size_t cut : {bytes.size() - 1, bytes.size()}) {
    TComponent form3(nullptr);
    auto* scene3 = new TGLScene(&form3);
    platform::TStringStream part(bytes.substr(0, cut));
    platform::TReader r(part);
    // These calls take off by hand what comes before the scene's own data: signature, prefix,
    // class name and object name. The stream then stands where ReadState begins, and the test can
    // set a root of its own in between. The two strings are dropped, as scene3 exists already.
    r.ReadSignature();
    platform::TFilerFlags flags;
    int32_t pos;
    r.ReadPrefix(flags, pos);
    r.ReadStr();
    r.ReadStr();
    // This component is neither scene3 nor its owner form3, so the check at the end tells a
    // restored root from one that ReadState left behind.
    r.SetRoot(&other);
    if (cut < bytes.size()) {
      EXPECT_THROW(scene3->ReadState(r), platform::Exception);
      EXPECT_EQ(form3.ComponentCount(), 1);  // the scene alone
    } else {
      scene3->ReadState(r);
      EXPECT_NE(form3.FindComponent("Cube1"), nullptr);
    }
    EXPECT_EQ(r.Root(), &other);
  }
}

// A scene built in code owns the objects AddNewChild makes under its root; one owned by a
// form is read back with its objects owned by the form. References between them (a camera's
// target, a proxy's master) and to them from outside the scene (a viewer's camera) are found
// whoever owned the objects when they were written.
TEST_F(SceneFormStream, ReferencesToObjectsTheSceneOwnsReadBack) {
  // SetUp does not register this class. Noting it in FRegistered lets TearDown remove it with the
  // others.
  if (!platform::GetClass("TGLProxyObject")) {
    platform::RegisterClass(TGLProxyObject::StaticClass());
    FRegistered.push_back(TGLProxyObject::StaticClass());
  }
  for (bool sceneOwned : {true, false}) {
    SCOPED_TRACE(sceneOwned ? "objects owned by the scene" : "objects owned by the form");
    TComponent form(nullptr);
    form.SetName("Form1");
    auto* scene = new TGLScene(&form);
    scene->SetName("Scene1");
    // Decides who owns sphere, camera and proxy; their places in the tree are the same in both
    // rounds. The viewer belongs to the form either way, so in the first round its camera
    // reference leads from the form to an object the scene owns.
    TComponent* owner = sceneOwned ? static_cast<TComponent*>(scene) : &form;
    auto* sphere = new TGLSphere(owner);
    sphere->SetName("Sphere1");
    scene->Objects()->AddChild(sphere);
    auto* camera = new TGLCamera(owner);
    camera->SetName("Camera1");
    scene->Objects()->AddChild(camera);
    auto* proxy = new TGLProxyObject(owner);
    proxy->SetName("Proxy1");
    sphere->AddChild(proxy);
    camera->SetTargetObject(sphere);
    proxy->SetMasterObject(sphere);
    auto* viewer = new TGLMemoryViewer(&form);
    viewer->SetName("Viewer1");
    viewer->SetCamera(camera);
    const std::string bytes = Write(&form);

    TComponent back(nullptr);
    Read(bytes, &back);
    auto* sphere2 = Find<TGLSphere>(back, "Sphere1");
    auto* camera2 = Find<TGLCamera>(back, "Camera1");
    auto* proxy2 = Find<TGLProxyObject>(back, "Proxy1");
    ASSERT_TRUE(sphere2 && camera2 && proxy2);
    EXPECT_EQ(camera2->TargetObject(), sphere2);
    EXPECT_EQ(proxy2->MasterObject(), sphere2);
    EXPECT_EQ(proxy2->Parent(), sphere2);
    EXPECT_EQ(Find<TGLMemoryViewer>(back, "Viewer1")->Camera(), camera2);
    // Objects the scene owned come back owned by the form, so their second stream need not match
    // the first. Those the form owned return under the same owner and must give equal bytes.
    if (!sceneOwned) {
      EXPECT_EQ(Write(&back), bytes);
    }
  }
}

// A string as the stream holds it: one length byte, then the characters, so "Cube1" becomes a byte
// 5 and five letters. The length has to fit into that byte, which allows 255 at most.
std::string Str(const std::string& S) { return std::string(1, static_cast<char>(S.size())) + S; }
// Built by count, because a string made from a literal holding just a zero character would be
// empty.
std::string Nul() { return std::string(1, '\0'); }

// The form of BuildForm with one piece replaced.
std::string Replaced(std::string Bytes, const std::string& From, const std::string& To) {
  // Changes the first match only. Without a match the failure is recorded and the bytes come back
  // whole, so the case is then reported as accepted too. From and To may differ in length, since a
  // string in the stream carries its own.
  const size_t p = Bytes.find(From);
  EXPECT_NE(p, std::string::npos) << From;
  return p == std::string::npos ? Bytes : Bytes.replace(p, From.size(), To);
}

TEST_F(SceneFormStream, HostileScenesAreRefusedAndLeaveNothingBuilt) {
  TComponent form(nullptr);
  BuildForm(form);
  const std::string bytes = Write(&form);
  // The behaviours data of the cube: count 2, class name, item data...
  const std::string spin = "\x06" + Str("TSpinBehaviour");
  const std::string slow = "\x06" + Str("slow");
  std::string deep;
  // Grows from the inside out: each round wraps what is there as the child of a new cube, made of
  // class, name, a zero ending the properties, the children, and a zero ending those. Round 0
  // gives a childless D0, round 1 puts it into D1, and D299 ends up outermost, 300 levels deep.
  // The case using it first writes a zero after Light1, which ends the light's properties at once
  // and makes the cubes its children.
  for (int i = 0; i < 300; ++i) deep = Str("TGLDummyCube") + Str("D" + std::to_string(i)) + Nul() + deep + Nul();
  // Message is a fragment to be found in the exception's text. It pins the reason for the refusal
  // and, where a property is at fault, the object and property named with it.
  struct TCase {
    const char* What;
    std::string Bytes;
    std::string Message;
  } cases[] = {
      {"unknown behaviour class", Replaced(bytes, spin, "\x06" + Str("TSpinBehavioux")),
       "Error reading Cube1.BehavioursData: Class TSpinBehavioux unknown"},
      {"behaviour count beyond its data", Replaced(bytes, "\x02\x02" + spin, "\x02\x7f" + spin),
       "Error reading Cube1.BehavioursData: Stream read error"},
      {"bad class index",
       Replaced(bytes, std::string("\x02\x00\x02\x00", 4) + slow, std::string("\x02\x07\x02\x00", 4) + slow),
       "Inavlid classlistIndex: 7"},
      {"object nesting", Replaced(bytes, Str("Light1"), Str("Light1") + Nul() + deep), "Invalid stream format"},
      {"a root object from the stream", Replaced(bytes, Str("TGLCube"), Str("TGLSceneRootObject")), "Assertion failed"},
      {"camera target of another class", Replaced(bytes, "\x07" + Str("Cube1"), "\x07" + Str("GLScene1")),
       "Error reading Camera1.TargetObject: Invalid property value"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TComponent root(nullptr);
    // Caught by hand because the message is checked as well as the exception's type. The root is
    // new for each case, so a component found in it afterwards can only come from this read.
    try {
      Read(c.Bytes, &root);
      ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
    EXPECT_EQ(root.ComponentCount(), 0);
  }
  // Every truncation fails and frees the objects, lights and behaviours made so far.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TComponent root(nullptr);
    // The length n runs from 0, an empty stream, to one byte short of the whole, which would be
    // valid. The cuts fall inside names, values and lists alike, so a failure at each stage of
    // building has to clean up.
    platform::TStringStream s(bytes.substr(0, n));
    platform::TReader r(s);
    EXPECT_THROW(r.ReadRootComponent(&root), platform::Exception) << n;
    // An ASSERT, so that the first leftover ends the loop instead of being reported again for the
    // lengths after it.
    ASSERT_EQ(root.ComponentCount(), 0) << n;
  }
}

// Every published property of A and B, by name, the same: values equal, owned persistents and
// collection items alike, component references to components of the same name.
void ExpectSameProperties(const platform::TObject& A, const platform::TObject& B, const std::string& Path) {
  // The property list is taken from A and applied to B, so both must be of one class. A failed
  // ASSERT leaves this call only; an outer comparison goes on with its next property.
  ASSERT_EQ(A.ClassType(), B.ClassType()) << Path;
  for (const platform::TPropInfo* p : A.ClassType()->AllProperties()) {
    const std::string where = Path + "." + p->Name;
    const platform::TVariant va = p->Get(A), vb = p->Get(B);
    if (p->Kind != platform::TTypeKind::tkClass) {
      EXPECT_EQ(va, vb) << where;
      continue;
    }
    platform::TObject* oa = std::get<platform::TObject*>(va);
    platform::TObject* ob = std::get<platform::TObject*>(vb);
    // With a null on either side there is nothing to enter. Two nulls count as equal.
    if (!oa || !ob) {
      EXPECT_EQ(oa == nullptr, ob == nullptr) << where;
    } else if (p->PropClass()->InheritsFrom(TComponent::StaticClass())) {
      // References are not followed, since they lead to other components and could run in a
      // circle. Names are compared because the two sides live in different forms, where the
      // pointers differ even when all is well.
      EXPECT_EQ(static_cast<TComponent*>(oa)->Name(), static_cast<TComponent*>(ob)->Name()) << where;
    } else if (auto* ca = dynamic_cast<platform::ICollectionItems*>(oa)) {
      auto* cb = dynamic_cast<platform::ICollectionItems*>(ob);
      // The loop indexes both collections by A's count, so the counts must agree first. Items are
      // matched by position, and a changed order therefore shows as a difference.
      ASSERT_EQ(ca->CollectionCount(), cb->CollectionCount()) << where;
      for (int32_t i = 0; i < ca->CollectionCount(); ++i)
        ExpectSameProperties(*ca->CollectionItem(i), *cb->CollectionItem(i), where + "[" + std::to_string(i) + "]");
    } else {
      // An owned part is compared like the object itself, and the longer path names the exact
      // property in a failure.
      ExpectSameProperties(*oa, *ob, where);
    }
  }
}

// Every property of a texture away from its default.
void ChangeTexture(TGLTexture& T) {
  // The class name comes first because it decides which image the texture holds; Width is then set
  // on the image in place.
  T.SetImageClassName("TGLBlankImage");
  platform::SetPropValue(*T.Image(), "Width", int64_t(32));
  T.SetImageAlpha(tiaOpaque);
  T.SetImageBrightness(0.5f);
  T.SetImageGamma(2);
  T.SetMagFilter(maNearest);
  T.SetMinFilter(miNearestMipmapLinear);
  T.SetTextureMode(tmModulate);
  // The three directions get different modes, so two of them exchanged in the stream would show.
  // The four unequal channels of EnvColor below do the same for a colour.
  T.SetTextureWrap(twSeparate);
  T.SetTextureWrapS(twClamp);
  T.SetTextureWrapT(twClampToBorder);
  T.SetTextureWrapR(twMirrorRepeat);
  T.SetTextureFormatEx(tfLUMINANCE8_ALPHA8);  // reads as tfLuminanceAlpha
  T.SetCompression(tcHighQuality);
  T.SetFilteringQuality(tfAnisotropic);
  T.SetMappingMode(tmmObjectLinear);
  T.MappingSCoordinates()->SetVector4(0.5f, 0, 0, 1);
  T.MappingQCoordinates()->SetVector4(0, 0, 0.25f, 1);
  T.EnvColor()->SetColor({0.1f, 0.2f, 0.3f, 0.4f});
  T.BorderColor()->SetColor({1, 1, 0, 1});
  T.SetDisabled(false);
  T.SetNormalMapScale(0.5f);
  T.SetTextureCompareMode(tcmCompareRtoTexture);
  T.SetTextureCompareFunc(dcfGreater);
  T.SetDepthTextureMode(dtmIntensity);
}

TEST_F(SceneFormStream, ViewersTexturesAndMaterialsStreamByName) {
  TComponent form(nullptr);
  TGLScene* scene = BuildForm(form);
  auto* viewer = new TGLMemoryViewer(&form);
  viewer->SetName("Viewer1");
  viewer->SetCamera(Find<TGLCamera>(form, "Camera1"));
  viewer->SetWidth(100);
  viewer->SetHeight(50);
  viewer->SetBufferCount(3);
  viewer->Buffer()->SetBackgroundColor(platform::clRed);
  auto* shader = new TPlainShader(&form);
  shader->SetName("Shader1");
  auto* lib = new TGLMaterialLibrary(&form);
  lib->SetName("Lib1");
  lib->SetTexturePaths("maps;textures");
  TGLLibMaterial* gold = lib->Materials()->Add();
  gold->SetName("Gold");
  gold->Tag = 3;
  gold->TextureOffset()->SetVector(0.5f, 0, 0);
  gold->TextureScale()->SetVector(2, 2, 1);
  // Silver joins the library only further down, so this name is set before its material exists.
  // Gold also comes before Silver in the list that is written.
  gold->SetTexture2Name("Silver");
  gold->SetShader(shader);
  TGLMaterial& gm = *gold->Material();
  gm.GetBackProperties()->Emission()->SetColor({0, 0, 1, 1});
  gm.FrontProperties()->SetShininess(64);
  gm.FrontProperties()->SetPolygonMode(pmLines);
  gm.DepthProperties()->SetZFar(0.5f);
  gm.DepthProperties()->SetDepthWrite(false);
  gm.SetBlendingMode(bmCustom);
  gm.BlendingParams()->AlphaFuncRef = 0.5f;
  gm.BlendingParams()->BlendFuncDFactor = bff_GL_ONE;
  gm.SetMaterialOptions({moIgnoreFog});
  gm.SetFaceCulling(fcNoCull);
  ChangeTexture(*gm.GetTexture());
  TGLTextureExItem* extra = gm.GetTextureEx()->Add();
  extra->SetTextureIndex(2);
  extra->TextureScale()->SetVector(3, 3, 3);
  ChangeTexture(*extra->Texture());
  // A second item with little set, which must come back without values of the first.
  gm.GetTextureEx()->Add()->Texture()->SetDisabled(false);
  lib->Materials()->Add()->SetName("Silver");
  // The cube's material names a library material: none of its own settings are stored.
  auto* cube = Find<TGLCube>(form, "Cube1");
  // BuildForm gave this cube a red diffuse colour and a texture, so it does hold settings of its
  // own. With a library material in use they must stay out of the stream, which the searches below
  // check.
  cube->Material()->SetMaterialLibrary(lib);
  cube->Material()->SetLibMaterialName("Gold");
  ASSERT_EQ(cube->Material()->GetLibMaterial(), gold);
  {
    platform::TStringStream s;
    platform::TWriter w(s);
    // WriteProperties is called here without WriteRootComponent, so the root has to be set by
    // hand.
    w.SetRoot(&form);
    w.WriteProperties(cube);
    EXPECT_EQ(s.DataString().find("Material.FrontProperties"), std::string::npos);
    EXPECT_EQ(s.DataString().find("Material.Texture"), std::string::npos);
    EXPECT_NE(s.DataString().find("Material.LibMaterialName"), std::string::npos);
  }
  const std::string bytes = Write(&form);

  TComponent back(nullptr);
  Read(bytes, &back);
  // Has to stay ahead of the property comparison, which changes both forms by making parts in
  // them.
  EXPECT_EQ(Write(&back), bytes);
  // (Comparing makes the parts made on first use, on both sides.)
  for (const char* name : {"Viewer1", "Lib1", "Shader1", "Camera1"}) {
    SCOPED_TRACE(name);
    ExpectSameProperties(*form.FindComponent(name), *back.FindComponent(name), name);
  }
  // References between the read components resolve to the read ones.
  auto* lib2 = Find<TGLMaterialLibrary>(back, "Lib1");
  auto* gold2 = lib2->Materials()->GetLibMaterialByName("Gold");
  ASSERT_NE(gold2, nullptr);
  // The written form is still alive with a Shader1 and a Gold of its own, so comparing pointers
  // catches a reference that leads back to it.
  EXPECT_EQ(gold2->Shader(), back.FindComponent("Shader1"));
  EXPECT_EQ(Find<TGLCube>(back, "Cube1")->Material()->GetLibMaterial(), gold2);
  EXPECT_EQ(Find<TGLMemoryViewer>(back, "Viewer1")->Camera(), back.FindComponent("Camera1"));
  // Follows from the offset 0.5 and scale 2 set on Gold, as the 3 below follows from the extra
  // texture's scale. The matrices must take up values that came from the stream.
  EXPECT_FALSE(gold2->TextureMatrixIsIdentity());
  EXPECT_EQ(gold2->Material()->GetTextureEx()->GetItems(0)->TextureMatrix()[0][0], 3);
  (void)scene;
}

}  // namespace
