// The mesh node without drawing: extents, auto-scaling and centring, library changes,
// silhouettes through the mesh connectivity, and the dummy cube's simple answers.
#include <gtest/gtest.h>

#include <cstring>

#include "engine3d/animation/actor.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/material/material_library.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/mesh_connectivity.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/objects/sphere.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/scene/scene.h"
#include "platform/rtl/stream.h"
#include "scene_test_support.h"

using namespace engine3d;
using scenetest::ExpectVec;
using scenetest::TCountingScene;

namespace {

class MeshNode : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGLVectorFileObjects(); }
  static void TearDownTestSuite() { FinalGLVectorFileObjects(); }
  void SetUp() override { Mesh = Scene.Objects()->AddNewChild<TGLFreeForm>(); }
  // One mesh object with one indexed group over the given vertices.
  TMeshObject* AddObject(std::initializer_list<TAffineVector> Vertices, std::initializer_list<int32_t> Indices,
                         TFaceGroupMeshMode Mode = fgmmTriangles, TGLBaseMesh* Target = nullptr) {
    TMeshObject* m = TMeshObject::CreateOwned((Target ? Target : Mesh)->MeshObjects());
    m->Mode = momFaceGroups;
    for (const auto& v : Vertices) m->Vertices()->Add(v);
    auto* g = new TFGVertexIndexList(m->FaceGroups());
    g->Mode = Mode;
    for (int32_t i : Indices) g->Add(i);
    return m;
  }
  TCountingScene Scene;
  TGLFreeForm* Mesh = nullptr;
};

TEST_F(MeshNode, HalfExtentsFollowTheMeshAndStayStaleWhileEmpty) {
  // An empty list gives the 1e30 start values, which are not cached as a valid answer.
  const TVector4f empty = Mesh->HalfExtents();
  EXPECT_LT(empty.X, 0);
  AddObject({Vec3Make(-1, 0, 2), Vec3Make(3, 4, 2), Vec3Make(1, 1, 6)}, {0, 1, 2});
  ExpectVec(Mesh->HalfExtents(), Vec4Make(2, 2, 2, 0));
}

TEST_F(MeshNode, AutoScalingAndCentring) {
  TMeshObject* m = AddObject({Vec3Make(0.1f, 2, 3), Vec3Make(4, 5, 6.7f), Vec3Make(1, 1, 1)}, {0, 1, 2});
  const std::string before = m->Vertices()->SaveToString();
  Mesh->PerformAutoScaling();
  EXPECT_EQ(m->Vertices()->SaveToString(), before);
  Mesh->AutoScaling()->SetPoint(2, 1, 1);
  Mesh->PerformAutoScaling();
  EXPECT_FLOAT_EQ(m->Vertices()->List()[1].X, 8);
  EXPECT_FLOAT_EQ(m->Vertices()->List()[1].Y, 5);
  Mesh->AutoCentering = {macCenterX, macCenterZ};
  Mesh->PerformAutoCentering();
  TAffineVector mn, mx;
  Mesh->GetExtents(mn, mx);
  EXPECT_NEAR(mn.X + mx.X, 0, 1e-5);
  EXPECT_FLOAT_EQ(mn.Y, 1);
  EXPECT_NEAR(mn.Z + mx.Z, 0, 1e-5);
}

// Adding a file's objects to a mesh that fails (a cut file) keeps the objects the mesh
// held, themselves, in their order; a whole file adds its objects behind them.
TEST_F(MeshNode, AddingACutFileKeepsTheObjectsHeld) {
  TGLFreeForm source(nullptr);
  AddObject({Vec3Make(0, 0, 0), Vec3Make(1, 0, 0), Vec3Make(0, 1, 0)}, {0, 1, 2}, fgmmTriangles, &source)->Name =
      "read";
  platform::TStringStream saved;
  source.SaveToStream("a.glsm", saved);
  const std::string bytes = saved.DataString();
  TMeshObject* held[2] = {AddObject({Vec3Make(5, 5, 5)}, {}), AddObject({Vec3Make(6, 6, 6)}, {})};
  held[0]->Name = "first";
  held[1]->Name = "second";
  const auto expectHeld = [&] {
    ASSERT_GE(Mesh->MeshObjects()->Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(Mesh->MeshObjects()->GetItem(i), held[i]);
      EXPECT_EQ(held[i]->Owner(), Mesh->MeshObjects());
    }
    EXPECT_EQ(held[1]->Vertices()->Count(), 1);
  };
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    platform::TStringStream part(bytes.substr(0, cut));
    EXPECT_THROW(Mesh->AddDataFromStream("a.glsm", part), platform::Exception);
    EXPECT_EQ(Mesh->MeshObjects()->Count(), 2);
    expectHeld();
  }
  platform::TStringStream whole(bytes);
  Mesh->AddDataFromStream("a.glsm", whole);
  ASSERT_EQ(Mesh->MeshObjects()->Count(), 3);
  expectHeld();
  EXPECT_EQ(Mesh->MeshObjects()->GetItem(2)->Name, "read");
  EXPECT_EQ(Mesh->MeshObjects()->GetItem(2)->Owner(), Mesh->MeshObjects());
}

TEST_F(MeshNode, MaterialLibraryChangesAreStructureChangesOnlyWhenTheyChange) {
  TGLMaterialLibrary lib(nullptr);
  Mesh->SetMaterialLibrary(&lib);
  Mesh->ClearStructureChanged();
  Mesh->SetMaterialLibrary(&lib);
  EXPECT_EQ(Mesh->Changes() & ocStructure, 0);
  Mesh->SetMaterialLibrary(nullptr);
  EXPECT_NE(Mesh->Changes() & ocStructure, 0);
}

TEST_F(MeshNode, ConnectivityOfAStripReversesEveryOtherFace) {
  AddObject({Vec3Make(0, 0, 0), Vec3Make(1, 0, 0), Vec3Make(0, 1, 0), Vec3Make(1, 1, 0)}, {0, 1, 2, 3},
            fgmmTriangleStrip);
  TGLBaseMeshConnectivity c(Mesh);
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c.FaceCount(), 2);
  EXPECT_EQ(c.EdgeCount(), 5);
  // Every other strip face is turned back to the strip's winding, so both faces of the flat
  // strip face the same side: from the front no edge divides them, from the back the four
  // outline edges do (the diagonal between the faces never).
  struct Side {
    float Z;
    int32_t Indices;
  };
  for (const Side side : {Side{5, 0}, Side{-5, 8}}) {
    TGLSilhouetteRequest req{Vec3Make(0.5f, 0.5f, side.Z), Vec3Make(0, 0, -side.Z), skPoint, false};
    const std::unique_ptr<TGLSilhouette> s = Mesh->BuildSilhouette(req);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Indices().Count(), side.Indices) << "seen from z " << side.Z;
  }
  // Building and clearing the connectivity leaves the mesh's vertices alone.
  EXPECT_EQ(Mesh->MeshObjects()->GetItem(0)->Vertices()->Count(), 4);
}

TEST_F(MeshNode, ConnectivityFollowsTheMeshVerticesAndKeepsActorNormalsLive) {
  // One triangle facing +Z. After it is built, the triangle is flipped to face -Z and moved:
  // the silhouette's points follow every mesh; only an actor's visibility follows the flip,
  // since other meshes keep the face normals of the build.
  struct Case {
    bool Actor;
    int32_t EdgesSeenFromFrontAfterFlip;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 3}}) {
    SCOPED_TRACE(c.Actor ? "actor" : "free form");
    TGLBaseMesh* mesh = c.Actor ? static_cast<TGLBaseMesh*>(Scene.Objects()->AddNewChild<TGLActor>())
                                : Scene.Objects()->AddNewChild<TGLFreeForm>();
    TMeshObject* m = AddObject({Vec3Make(0, 0, 0), Vec3Make(1, 0, 0), Vec3Make(0, 1, 0)}, {0, 1, 2}, fgmmTriangles,
                               mesh);
    TGLBaseMeshConnectivity connectivity(mesh);
    EXPECT_EQ(connectivity.PrecomputeFaceNormal(), !c.Actor);

    m->Vertices()->List()[2] = Vec3Make(0, -1, 0);
    m->Vertices()->Translate(Vec3Make(0, 0, 2));
    // Seen from the front and from the back: the face is an outline from exactly one side.
    std::unique_ptr<TGLSilhouette> s;
    int32_t points = 0;
    for (float z : {5.0f, -5.0f}) {
      connectivity.CreateSilhouette({Vec3Make(0.2f, -0.2f, z), Vec3Make(0, 0, -z), skPoint, false}, s, false);
      if (z > 0) {
        EXPECT_EQ(s->Indices().Count() / 2, c.EdgesSeenFromFrontAfterFlip);
      }
      for (int32_t i = 0; i < s->Vertices().Count(); ++i) EXPECT_EQ(s->Vertices().List()[i].Z, 2);
      points += s->Vertices().Count();
    }
    EXPECT_EQ(points, 3);

    // Vertices taken away under it are refused instead of read past the list.
    m->Vertices()->Clear();
    EXPECT_THROW(connectivity.CreateSilhouette({}, s, false), platform::EAssertionFailed);
  }
}

TEST_F(MeshNode, ConnectivityRefusesQuads) {
  AddObject({Vec3Make(0, 0, 0), Vec3Make(1, 0, 0), Vec3Make(1, 1, 0), Vec3Make(0, 1, 0)}, {0, 1, 2, 3}, fgmmQuads);
  EXPECT_THROW(TGLBaseMeshConnectivity c(Mesh), platform::EAssertionFailed);
}

TEST_F(MeshNode, DummyCubeAndProxyAnswers) {
  auto* cube = Scene.Objects()->AddNewChild<TGLDummyCube>();
  cube->SetCubeSize(-3);
  ExpectVec(cube->HalfExtents(), Vec4Make(1.5f, 1.5f, 1.5f, 0));
  EXPECT_FALSE(cube->RayIntersect(Vec4Make(0, 0, 5, 1), Vec4Make(0, 0, -1, 0)));
  EXPECT_TRUE(cube->ObjectStyle.Contains(TGLObjectStyle::RenderWithoutList));
  cube->SetAmalgamate(true);
  EXPECT_TRUE(cube->ObjectStyle.Contains(TGLObjectStyle::ResetsStateAfterRender));
  cube->SetAmalgamate(false);
  EXPECT_FALSE(cube->ObjectStyle.Contains(TGLObjectStyle::ResetsStateAfterRender));
  cube->Position()->SetPoint(1, 2, 3);
  ExpectVec(cube->BarycenterPosition(), Vec4Make(1, 2, 3, 1));

  auto* proxy = Scene.Objects()->AddNewChild<TGLProxyObject>();
  proxy->SetMasterObject(cube);
  ExpectVec(proxy->HalfExtents(), cube->HalfExtents());
  delete cube;  // the proxy hears the removal and forgets its master
  EXPECT_EQ(proxy->MasterObject(), nullptr);
}

// A proxy answers with its master's own shape, moved to the proxy's place.
TEST_F(MeshNode, ProxyHitsAndCentresLikeItsMasterAtItsOwnPlace) {
  auto* sphere = Scene.Objects()->AddNewChild<TGLSphere>();
  sphere->Position()->SetPoint(10, 0, 0);
  auto* proxy = Scene.Objects()->AddNewChild<TGLProxyObject>();
  proxy->Position()->SetPoint(0, 3, 0);
  TVector4f point, normal;
  EXPECT_FALSE(proxy->RayIntersect(Vec4Make(0, 3, 5, 1), Vec4Make(0, 0, -1, 0)));  // no master
  proxy->SetMasterObject(sphere);
  ASSERT_TRUE(proxy->RayIntersect(Vec4Make(0, 3, 5, 1), Vec4Make(0, 0, -2, 0), &point, &normal));
  ExpectVec(point, Vec4Make(0, 3, 0.5f, 1));  // the sphere's radius, not its box's sphere
  ExpectVec(normal, Vec4Make(0, 0, 0.5f, 0));  // the sphere's normal is the hit point as a direction
  EXPECT_FALSE(proxy->RayIntersect(Vec4Make(0, 3.6f, 5, 1), Vec4Make(0, 0, -1, 0)));

  // The master's centre lies off its origin: the proxy's lies off its own by as much.
  auto* group = Scene.Objects()->AddNewChild<TGLDummyCube>();
  group->Position()->SetPoint(-5, 0, 0);
  group->AddNewChild<TGLBaseSceneObject>()->Position()->SetPoint(2, 0, 0);
  proxy->SetMasterObject(group);
  ExpectVec(proxy->BarycenterPosition(), Vec4Make(2, 3, 0, 1));
  ExpectVec(proxy->Position()->AsVector(), Vec4Make(0, 3, 0, 1));
}

// A proxy the traversal culled passes that on: its master does not draw itself either.
TEST_F(MeshNode, CulledProxyDoesNotDrawItsMaster) {
  class TCounted : public TGLBaseSceneObject {
  public:
    TCounted(platform::TComponent* AOwner, int& Calls) : TGLBaseSceneObject(AOwner), FCalls(Calls) {
      ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
    }
    void BuildGeometry(TRenderContextInfo&) override { ++FCalls; }

  private:
    int& FCalls;
  };
  int masterCalls = 0;
  auto* master = new TCounted(nullptr, masterCalls);
  Scene.Objects()->AddChild(master);
  auto* proxy = Scene.Objects()->AddNewChild<TGLProxyObject>();
  proxy->SetMasterObject(master);
  proxy->SetProxyOptions({pooObjects});  // no matrix to multiply: no context needed
  TRenderContextInfo rci;
  ClearRenderContextInfo(rci);
  proxy->RenderSelf(rci, false, false);
  EXPECT_EQ(masterCalls, 0);
  proxy->RenderSelf(rci, true, false);
  EXPECT_EQ(masterCalls, 1);
}

}  // namespace
