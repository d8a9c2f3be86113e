// Scene objects written to a form stream and read back: every property their class
// publishes, the nodes of lines and the binary size data, found by name and unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine3d/base/vector_geometry.h"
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
#include "platform/rtl/filer.h"
#include "platform/rtl/stream.h"

using namespace engine3d;
using platform::TComponent;
using platform::TObject;

namespace {

// The result is binary data held in a string, zero bytes included, so two forms can be compared
// with == and searched by name.
std::string WriteForm(TComponent* Root) {
  platform::TStringStream s;
  platform::TWriter w(s);
  w.WriteRootComponent(Root);
  return s.DataString();
}

// Root is an empty component that receives the children. They are created from the class names in
// the stream, so their classes have to be registered before this is called.
void ReadForm(const std::string& Bytes, TComponent* Root) {
  platform::TStringStream s(Bytes);
  platform::TReader r(s);
  r.ReadRootComponent(Root);
}

// Every published property of A reads the same on B; owned persistents and collection items
// are compared through their own properties, components by name.
void ExpectSameProperties(const TObject& A, const TObject& B, const std::string& Path, int Depth = 0) {
  // A failed ASSERT leaves only this call; the caller goes on with its next property. Equal
  // classes matter because the property records of A are used below to read B as well.
  ASSERT_EQ(A.ClassType(), B.ClassType()) << Path;
  const platform::TClass cls = A.ClassType();
  for (const platform::TPropInfo* p : cls->AllProperties()) {
    // A class may publish a property again that its ancestor already published, so one name can
    // have several records. Only the record that FindProperty resolves the name to is compared.
    if (cls->FindProperty(p->Name) != p) continue;
    const std::string path = Path + "." + p->Name;
    if (p->Kind != platform::TTypeKind::tkClass) {
      EXPECT_EQ(p->Get(A), p->Get(B)) << path;
      continue;
    }
    TObject* a = platform::VariantToObject(p->Get(A), p->Name);
    TObject* b = platform::VariantToObject(p->Get(B), p->Name);
    if (!a || !b) {
      // With at least one side null there is nothing to descend into; the check passes only if
      // both are null.
      EXPECT_EQ(a == nullptr, b == nullptr) << path;
    } else if (auto* ca = dynamic_cast<TComponent*>(a)) {
      // The two components live in different forms, so their addresses differ by design and the
      // name is what ties them together. Not descending here also keeps the comparison from
      // following references through the whole form.
      EXPECT_EQ(ca->Name(), static_cast<TComponent*>(b)->Name()) << path;
    } else if (auto* ia = dynamic_cast<platform::ICollectionItems*>(a)) {
      auto* ib = dynamic_cast<platform::ICollectionItems*>(b);
      // The loop below uses one index for both collections, so a shorter second one has to end the
      // comparison here.
      ASSERT_EQ(ia->CollectionCount(), ib->CollectionCount()) << path;
      for (int32_t i = 0; i < ia->CollectionCount(); ++i)
        ExpectSameProperties(*ia->CollectionItem(i), *ib->CollectionItem(i), path + "[" + std::to_string(i) + "]",
                             Depth + 1);
    } else if (Depth < 4) {
      // Plain persistents are followed only while Depth is below 4, so two of them that publish
      // each other do not recurse without end. Deeper differences are not reported here, though
      // the byte comparison in the round trip test still covers what is written.
      ExpectSameProperties(*a, *b, path, Depth + 1);
    }
  }
}

// One row describes one class and serves two tests: one gives each object a form of its own, the
// other puts all of them into a single form. Change should move values away from their defaults,
// since a default that comes back proves nothing about the stream.
struct TObjectCase {
  const char* ClassName;
  // The properties the class's Part lists as published (its own and those it publishes
  // again), each to be found by name.
  std::vector<const char*> Published;
  // Changes every property the class itself publishes; Form holds the other objects a
  // reference may name.
  std::function<void(TObject& Obj, TComponent& Form)> Change;
};

// The table is built on the first call and shared afterwards. Each Change casts its object without
// a check, so ClassName and the type in the cast have to name the same class. Names given to
// helper objects must differ between rows, because one test runs every row on the same form.
const std::vector<TObjectCase>& ObjectCases() {
  static const std::vector<TObjectCase> cases = {
      {"TGLCube",
       {"CubeWidth", "CubeHeight", "CubeDepth", "Parts", "NormalDirection", "Material", "Position", "Visible"},
       [](TObject& O, TComponent&) {
         auto& c = static_cast<TGLCube&>(O);
         c.SetCubeWidth(2);
         c.SetCubeHeight(3);
         c.SetCubeDepth(0.5f);
         c.SetParts(TCubeParts{cpTop, cpLeft});
         c.SetNormalDirection(ndInside);
       }},
      {"TGLSphere",
       {"Normals", "NormalDirection", "Radius", "Slices", "Stacks", "Top", "Bottom", "Start", "Stop", "TopCap",
        "BottomCap"},
       [](TObject& O, TComponent&) {
         auto& s = static_cast<TGLSphere&>(O);
         s.SetNormals(nsFlat);
         s.SetNormalDirection(ndInside);
         s.SetRadius(2);
         s.SetSlices(5);
         s.SetStacks(7);
         s.SetTop(60);
         s.SetBottom(-30);
         s.SetStop(300);
         s.SetStart(10);
         s.SetTopCap(ctFlat);
         s.SetBottomCap(ctCenter);
       }},
      {"TGLDummyCube",
       {"CubeSize", "EdgeColor", "VisibleAtRunTime", "Amalgamate", "CamInvarianceMode", "Position", "Visible"},
       [](TObject& O, TComponent&) {
         auto& d = static_cast<TGLDummyCube&>(O);
         d.SetCubeSize(3);
         d.EdgeColor()->SetColor({0.5f, 0.25f, 0, 1});
         d.SetVisibleAtRunTime(true);
         d.SetAmalgamate(true);
         d.SetCamInvarianceMode(cimPosition);
       }},
      {"TGLLines",
       {"LineColor", "LinePattern", "LineWidth", "AntiAliased", "Visible", "Nodes", "NodesAspect", "NodeColor",
        "NodeSize", "Division", "SplineMode", "Options"},
       [](TObject& O, TComponent&) {
         auto& l = static_cast<TGLLines&>(O);
         l.LineColor()->SetColor({1, 0, 0, 1});
         l.SetLinePattern(0xF0F0);
         l.SetLineWidth(3);
         l.SetAntiAliased(true);
         l.AddNode(1, 2, 3);
         l.AddNode(0, -1, 0);
         l.AddNode(4, 0, 5);
         // This node gets its own colour before the line's node colour changes, so that the change
         // has a node to leave alone. The result is yellow for nodes 0 and 1 and green for node 2,
         // which the read-back test checks.
         static_cast<TGLLinesNode*>(l.Nodes()->Items(2))->Color()->SetColor({0, 1, 0, 1});
         // Nodes still blue turn yellow with the node colour; the green one stays.
         l.NodeColor()->SetColor({1, 1, 0, 1});
         l.SetNodesAspect(lnaCube);
         l.SetNodeSize(2);
         l.SetDivision(4);
         l.SetSplineMode(lsmCubicSpline);
         l.SetOptions(TLinesOptions{loUseNodeColorForLines});
       }},
      {"TGLPlane",
       {"XOffset", "YOffset", "XScope", "YScope", "Width", "Height", "XTiles", "YTiles", "Style", "Material"},
       [](TObject& O, TComponent&) {
         auto& p = static_cast<TGLPlane&>(O);
         p.SetXOffset(0.5f);
         p.SetYOffset(0.25f);
         // Scopes are capped at 1 by their setters, so values below 1 are used; anything larger
         // would be stored as 1.
         p.SetXScope(0.5f);
         p.SetYScope(0.75f);
         p.SetWidth(7);
         p.SetHeight(3);
         p.SetXTiles(2);
         p.SetYTiles(3);
         p.SetStyle(TPlaneStyles{TPlaneStyle::psTileTexture});
       }},
      {"TGLSprite",
       {"Width", "Height", "Rotation", "AlphaChannel", "MirrorU", "MirrorV", "Material"},
       [](TObject& O, TComponent&) {
         auto& s = static_cast<TGLSprite&>(O);
         s.SetWidth(2);
         s.SetHeight(3);
         s.SetRotation(45);
         // Inside the 0 to 1 range that the setter enforces, so it is kept as given.
         s.SetAlphaChannel(0.5f);
         s.SetMirrorU(true);
         s.SetMirrorV(true);
       }},
      {"TGLPoints",
       {"Size", "Style", "PointParameters", "Static", "NoZWrite", "Position"},
       [](TObject& O, TComponent&) {
         auto& p = static_cast<TGLPoints&>(O);
         p.SetSize(4);
         p.SetStyle(psSmooth);
         p.PointParameters()->SetEnabled(true);
         // These sizes are what the binary "PointParams" entry carries. Three different values, 1,
         // 64 and 2, would reveal a mix-up in their order.
         p.PointParameters()->SetMinSize(1);
         p.PointParameters()->SetMaxSize(64);
         p.PointParameters()->SetFadeTresholdSize(2);
         p.PointParameters()->DistanceAttenuation()->SetVector(0, 1, 0);
         p.SetStatic(true);
         p.SetNoZWrite(true);
       }},
      {"TGLMesh",
       {"Mode", "VertexMode", "Material"},
       [](TObject& O, TComponent&) {
         auto& m = static_cast<TGLMesh&>(O);
         m.SetMode(mmTriangles);
         m.SetVertexMode(vmVN);
       }},
      {"TGLDirectOpenGL",
       {"UseBuildList", "Blend", "Position"},
       [](TObject& O, TComponent&) {
         auto& d = static_cast<TGLDirectOpenGL&>(O);
         d.SetUseBuildList(true);
         d.SetBlend(true);
       }},
      {"TGLProxyObject",
       {"MasterObject", "ProxyOptions", "Position", "Direction", "Up", "Scale", "Visible", "Behaviours"},
       [](TObject& O, TComponent& Form) {
         auto& p = static_cast<TGLProxyObject&>(O);
         // The form owns the master and frees it. It also has to be in the form and have a name,
         // since the proxy's reference is written as a name and looked up again on reading.
         auto* master = new TGLCube(&Form);
         master->SetName("Master1");
         p.SetMasterObject(master);
         p.SetProxyOptions(TGLProxyObjectOptions{pooObjects});
         p.Position()->SetPoint(1, 2, 3);
         p.SetVisible(false);
       }},
      {"TGLFreeForm",
       {"AutoCentering", "AutoScaling", "MaterialLibrary", "LightmapLibrary", "UseMeshMaterials",
        "NormalsOrientation", "Material"},
       [](TObject& O, TComponent& Form) {
         auto& f = static_cast<TGLFreeForm&>(O);
         auto* lib = new TGLMaterialLibrary(&Form);
         lib->SetName("Library1");
         // A second library with its own name shows whether the two references get swapped: both
         // properties have the same type, so one pointing at the other's library would otherwise
         // look correct.
         auto* lightmaps = new TGLMaterialLibrary(&Form);
         lightmaps->SetName("Library2");
         f.AutoCentering = TMeshAutoCenterings{macCenterX, macUseBarycenter};
         // A point has w = 1, hence the {2, 2, 2, 1} expected after reading.
         f.AutoScaling()->SetPoint(2, 2, 2);
         f.SetMaterialLibrary(lib);
         f.SetLightmapLibrary(lightmaps);
         f.SetUseMeshMaterials(false);
         f.SetNormalsOrientation(mnoInvert);
       }},
  };
  return cases;
}

// Reading a form finds classes in a registry that the whole process shares. The fixture adds the
// classes it needs and takes out again only those it added, so other tests find the registry as
// they left it.
class ObjectsStreaming : public ::testing::Test {
protected:
  void SetUp() override {
    for (platform::TClass c :
         {TGLCube::StaticClass(), TGLSphere::StaticClass(), TGLDummyCube::StaticClass(), TGLLines::StaticClass(),
          TGLPlane::StaticClass(), TGLSprite::StaticClass(), TGLPoints::StaticClass(), TGLMesh::StaticClass(),
          TGLDirectOpenGL::StaticClass(), TGLProxyObject::StaticClass(), TGLFreeForm::StaticClass(),
          TGLMaterialLibrary::StaticClass()})
      if (!platform::GetClass(c->Name)) {
        platform::RegisterClass(c);
        // Only classes that were absent are remembered; one registered elsewhere before this test
        // must stay registered after it.
        FRegistered.push_back(c);
      }
  }
  void TearDown() override {
    for (platform::TClass c : FRegistered) platform::UnRegisterClass(c);
  }
  std::vector<platform::TClass> FRegistered;
};

// Each object class, with every property it publishes changed, reads back equal from a form;
// the form read back writes the same bytes.
TEST_F(ObjectsStreaming, EveryPublishedPropertySurvivesAFormRoundTrip) {
  for (const TObjectCase& c : ObjectCases()) {
    SCOPED_TRACE(c.ClassName);
    const platform::TClass cls = platform::GetClass(c.ClassName);
    ASSERT_NE(cls, nullptr);
    // Checked by name because the comparison further down walks the properties that exist; one
    // that was never published would simply be missing from it without a failure.
    for (const char* name : c.Published) EXPECT_NE(cls->FindProperty(name), nullptr) << name;

    TComponent form(nullptr);
    form.SetName("Form1");
    // The form owns the new object and frees it at the end of each pass, so the raw pointer needs
    // no delete.
    auto* obj = static_cast<TComponent*>(platform::CreateInstance(cls, &form));
    obj->SetName("Object1");
    // The form with default values is the baseline. If Change had no effect on what is written,
    // the bytes would match and the EXPECT_NE below would fail.
    const std::string untouched = WriteForm(&form);
    c.Change(*obj, form);
    const std::string bytes = WriteForm(&form);
    EXPECT_NE(bytes, untouched);

    TComponent back(nullptr);
    ReadForm(bytes, &back);
    // Writing the copy again covers everything the stream holds, binary data included, but it
    // cannot show a property that the writer leaves out both times.
    EXPECT_EQ(WriteForm(&back), bytes);
    auto* read = back.FindComponent("Object1");
    ASSERT_NE(read, nullptr);
    // That gap is closed here: a property never written keeps its default in the copy and differs
    // from the changed original.
    ExpectSameProperties(*obj, *read, c.ClassName);
  }
}

// What the published properties alone do not show: the sizes in binary data, the nodes with
// their own colours, the references.
TEST_F(ObjectsStreaming, BinaryDataNodesAndReferencesReadBack) {
  TComponent form(nullptr);
  form.SetName("Form1");
  std::vector<TComponent*> made;
  for (const TObjectCase& c : ObjectCases()) {
    auto* obj = static_cast<TComponent*>(platform::CreateInstance(platform::GetClass(c.ClassName), &form));
    // The prefix makes a unique name such as "OTGLCube", by which the copy is found again below.
    obj->SetName(std::string("O") + c.ClassName);
    c.Change(*obj, form);
  }
  TComponent back(nullptr);
  // All objects pass through one stream, so references are resolved among many components rather
  // than in a form with a single one.
  ReadForm(WriteForm(&form), &back);

  auto* cube = dynamic_cast<TGLCube*>(back.FindComponent("OTGLCube"));
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->CubeHeight(), 3);
  EXPECT_EQ(cube->CubeDepth(), 0.5f);
  EXPECT_EQ(cube->NormalDirection(), ndInside);
  auto* sphere = dynamic_cast<TGLSphere*>(back.FindComponent("OTGLSphere"));
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->Radius(), 2);
  EXPECT_EQ(sphere->Slices(), 5);
  auto* lines = dynamic_cast<TGLLines*>(back.FindComponent("OTGLLines"));
  ASSERT_NE(lines, nullptr);
  // The count is asserted because the nodes are then fetched by index.
  ASSERT_EQ(lines->Nodes()->Count(), 3);
  EXPECT_EQ(lines->Division(), 4);
  // A node's position has w = 0, unlike the w = 1 of a point set on coordinates. The comparison is
  // by bits, so nearly equal values do not pass.
  EXPECT_TRUE(Vec4SameBits(lines->Nodes()->Items(0)->AsVector(), {1, 2, 3, 0}));
  EXPECT_TRUE(Vec4SameBits(static_cast<TGLLinesNode*>(lines->Nodes()->Items(1))->Color()->Color(), {1, 1, 0, 1}));
  EXPECT_TRUE(Vec4SameBits(static_cast<TGLLinesNode*>(lines->Nodes()->Items(2))->Color()->Color(), {0, 1, 0, 1}));
  EXPECT_TRUE(Vec4SameBits(lines->NodeColor()->Color(), {1, 1, 0, 1}));
  auto* plane = dynamic_cast<TGLPlane*>(back.FindComponent("OTGLPlane"));
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->Width(), 7);
  auto* points = dynamic_cast<TGLPoints*>(back.FindComponent("OTGLPoints"));
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->PointParameters()->MinSize(), 1);
  EXPECT_EQ(points->PointParameters()->MaxSize(), 64);
  EXPECT_EQ(points->PointParameters()->FadeTresholdSize(), 2);
  // The attenuation was set as a vector, so its fourth component is 0.
  EXPECT_TRUE(points->PointParameters()->DistanceAttenuation()->Equals({0, 1, 0, 0}));
  auto* dummy = dynamic_cast<TGLDummyCube*>(back.FindComponent("OTGLDummyCube"));
  ASSERT_NE(dummy, nullptr);
  EXPECT_TRUE(Vec4SameBits(dummy->EdgeColor()->Color(), {0.5f, 0.25f, 0, 1}));
  auto* proxy = dynamic_cast<TGLProxyObject*>(back.FindComponent("OTGLProxyObject"));
  ASSERT_NE(proxy, nullptr);
  // The reference has to lead to the Master1 of the form that was read. A pointer to the original
  // master in the first form would have the right name and still fail here.
  EXPECT_EQ(proxy->MasterObject(), back.FindComponent("Master1"));
  auto* freeForm = dynamic_cast<TGLFreeForm*>(back.FindComponent("OTGLFreeForm"));
  ASSERT_NE(freeForm, nullptr);
  EXPECT_EQ(freeForm->MaterialLibrary(), back.FindComponent("Library1"));
  EXPECT_EQ(freeForm->LightmapLibrary(), back.FindComponent("Library2"));
  EXPECT_TRUE(freeForm->AutoScaling()->Equals({2, 2, 2, 1}));
  // Untouched objects write none of the binary data.
  TComponent plain(nullptr);
  // Names are kept to one letter so that none of them can contain the text searched for below.
  plain.SetName("Form2");
  (new TGLCube(&plain))->SetName("C");
  (new TGLPoints(&plain))->SetName("P");
  const std::string bytes = WriteForm(&plain);
  // Property names stand as plain text in the stream, so a name that is absent means an entry that
  // was not written. The dummy cube publishes a CubeSize of its own and therefore must not be
  // added to this form.
  EXPECT_EQ(bytes.find("CubeSize"), std::string::npos);
  EXPECT_EQ(bytes.find("PointParams"), std::string::npos);
}

}  // namespace

namespace {

// A form may carry any slice, stack, tile or division count: the setters hold them to the
// bound, so a hostile scene cannot make one object's drawing run for hours.
TEST_F(ObjectsStreaming, DivisionCountsAreHeldToTheirBound) {
  TComponent form(nullptr);
  form.SetName("Form1");
  auto* sphere = new TGLSphere(&form);
  sphere->SetName("S");
  auto* plane = new TGLPlane(&form);
  plane->SetName("P");
  auto* lines = new TGLLines(&form);
  lines->SetName("L");
  std::string bytes = WriteForm(&form);
  // The same form with the counts written as 32-bit integers: Slices, Stacks, XTiles, YTiles and
  // Division of 2^31 - 1 (2^32 - 1 tiles, read as -1 and kept as a Cardinal).
  const auto put = [&bytes](const std::string& Object, const std::string& Prop, uint32_t V) {
    const size_t found = bytes.find(Object);
    // A failed ASSERT inside the lambda leaves the lambda only: the test goes on with the bytes
    // unpatched and then fails on the counts as well.
    ASSERT_NE(found, std::string::npos) << Object;
    const size_t at = found + Object.size();
    std::string value(1, '\x04');
    // Lowest byte first: 0x7FFFFFFF becomes FF FF FF 7F.
    for (int i = 0; i < 4; ++i) value += static_cast<char>(V >> (8 * i));
    // Each insertion goes to the front of the property list, so Stacks ends up ahead of Slices;
    // the entries are independent and the order does not matter. The single length byte limits
    // Prop to 255 characters.
    bytes.insert(at, std::string(1, static_cast<char>(Prop.size())) + Prop + value);
  };
  // The escape \x01 takes in every hex digit that follows it, so S, P and L work as component
  // names here, while a name starting with A to F or a digit would be swallowed by the escape.
  put("TGLSphere\x01S", "Slices", 0x7FFFFFFF);
  put("TGLSphere\x01S", "Stacks", 0x7FFFFFFF);
  // All bits set is 4294967295 as an unsigned count, so it has to end at the upper bound and not
  // be taken for a negative number and raised to the lower one.
  put("TGLPlane\x01P", "XTiles", 0xFFFFFFFF);
  put("TGLPlane\x01P", "YTiles", 0x7FFFFFFF);
  put("TGLLines\x01L", "Division", 0x7FFFFFFF);
  TComponent back(nullptr);
  ReadForm(bytes, &back);
  auto* s = dynamic_cast<TGLSphere*>(back.FindComponent("S"));
  auto* p = dynamic_cast<TGLPlane*>(back.FindComponent("P"));
  auto* l = dynamic_cast<TGLLines*>(back.FindComponent("L"));
  // The pointers are used without further checks below, so a component that was not read or has
  // another class stops the test here.
  ASSERT_TRUE(s && p && l);
  EXPECT_EQ(s->Slices(), cMaxObjectDivisions);
  EXPECT_EQ(s->Stacks(), cMaxObjectDivisions);
  EXPECT_EQ(p->XTiles(), static_cast<uint32_t>(cMaxObjectDivisions));
  EXPECT_EQ(p->YTiles(), static_cast<uint32_t>(cMaxObjectDivisions));
  EXPECT_EQ(l->Division(), cMaxObjectDivisions);
  // Within the bound a value is kept as given.
  s->SetSlices(4096);
  s->SetStacks(3);
  // This holds only as long as cMaxObjectDivisions is at least 4096; lowering the bound means
  // changing this number too.
  EXPECT_EQ(s->Slices(), 4096);
  EXPECT_EQ(s->Stacks(), 3);
}

}  // namespace
