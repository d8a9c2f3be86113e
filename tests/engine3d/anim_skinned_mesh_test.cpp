// Morphable and skinned mesh objects: morph targets taken whole or blended, skinning by
// bone weights against the bind pose, and the weight table's archive and its checks.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <string>

#include "engine3d/animation/skeleton.h"
#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/persistent_archive.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/mesh_startup.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"
#include "scene_test_support.h"

using namespace engine3d;

namespace {

void ExpectVec3(const TAffineVector& Got, const TAffineVector& Want, float Tol = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Got[i], Want[i], Tol) << "component " << i;
}

class AnimMorph : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGLVectorFileObjects(); }
  static void TearDownTestSuite() { FinalGLVectorFileObjects(); }

  TMorphableMeshObject* Object() {
    TMorphableMeshObject* m = TMorphableMeshObject::CreateOwned(&List);
    m->Vertices()->Add({0, 0, 0});
    m->Normals()->Add({0, 0, 1});
    return m;
  }
  TMeshMorphTarget* Target(TMorphableMeshObject* M, TAffineVector V, bool WithNormal, TAffineVector N = {0, 0, 0}) {
    TMeshMorphTarget* t = TMeshMorphTarget::CreateOwned(M->MorphTargets());
    t->Vertices()->Add(V);
    if (WithNormal) t->Normals()->Add(N);
    return t;
  }
  TMeshObjectList List;
};

class AnimSkinned : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGLVectorFileObjects(); }
  static void TearDownTestSuite() { FinalGLVectorFileObjects(); }
  void SetUp() override {
    Mesh = Scene.Objects()->AddNewChild<TGLFreeForm>();
    TSkeleton* s = Mesh->Skeleton();
    for (int32_t id : {0, 1}) {
      TSkeletonBone* b = TSkeletonBone::CreateOwned(s->RootBones());
      b->BoneID = id;
    }
  }
  // Sets the current pose from per-bone positions and Euler angles.
  void Pose(std::initializer_list<TAffineVector> Positions, std::initializer_list<TAffineVector> Rotations) {
    TSkeletonFrame f;
    for (const auto& p : Positions) f.Position.Add(p);
    for (const auto& r : Rotations) f.Rotation.Add(r);
    Mesh->Skeleton()->SetCurrentFrame(&f);
    Mesh->Skeleton()->RootBones()->PrepareGlobalMatrices();
  }
  TSkeletonMeshObject* Skinned(int32_t BonesPerVertex, std::initializer_list<TAffineVector> Vertices) {
    TSkeletonMeshObject* m = TSkeletonMeshObject::CreateOwned(Mesh->MeshObjects());
    for (const auto& v : Vertices) {
      m->Vertices()->Add(v);
      m->Normals()->Add(Vec3Normalized(v));
    }
    m->BonesPerVertex = BonesPerVertex;
    m->VerticeBoneWeightCount = static_cast<int32_t>(Vertices.size());
    m->VerticeBoneWeightCapacity = m->VerticeBoneWeightCount;
    m->ResizeVerticesBonesWeights();
    return m;
  }
  scenetest::TCountingScene Scene;
  TGLFreeForm* Mesh = nullptr;
};

}  // namespace

TEST_F(AnimMorph, MorphToTakesWhatTheTargetHas) {
  TMorphableMeshObject* m = Object();
  m->MorphTo(0);  // no targets: nothing happens
  ExpectVec3(m->Vertices()->GetItem(0), {0, 0, 0});
  Target(m, {1, 2, 3}, false);
  Target(m, {4, 5, 6}, true, {1, 0, 0});
  m->MorphTo(0);
  ExpectVec3(m->Vertices()->GetItem(0), {1, 2, 3});
  ExpectVec3(m->Normals()->GetItem(0), {0, 0, 1});  // target without normals
  m->MorphTo(1);
  ExpectVec3(m->Normals()->GetItem(0), {1, 0, 0});
  EXPECT_THROW(m->MorphTo(2), platform::EAssertionFailed);
  EXPECT_THROW(m->MorphTo(-1), platform::EAssertionFailed);
}

TEST_F(AnimMorph, LerpIsLinearAndItsEndsAreTheTargetsAsTheyAre) {
  TMorphableMeshObject* m = Object();
  Target(m, {0, 0, 0}, true, {2, 0, 0});  // normals deliberately not unit length
  Target(m, {4, 8, -2}, true, {0, 2, 0});
  struct Case {
    float T;
    TAffineVector Vertex, Normal;
  };
  const float h = std::sqrt(0.5f);
  for (const Case& c : {Case{0, {0, 0, 0}, {2, 0, 0}}, Case{1, {4, 8, -2}, {0, 2, 0}},
                        Case{0.25f, {1, 2, -0.5f}, {0.9486833f, 0.3162278f, 0}}, Case{0.5f, {2, 4, -1}, {h, h, 0}}}) {
    m->Lerp(0, 1, c.T);
    ExpectVec3(m->Vertices()->GetItem(0), c.Vertex);
    ExpectVec3(m->Normals()->GetItem(0), c.Normal);
  }
  EXPECT_THROW(m->Lerp(0, 2, 0.5f), platform::EAssertionFailed);
}

TEST_F(AnimMorph, TheListForwardsToMorphableObjectsAndCountsTheFewestTargets) {
  TMeshObject::CreateOwned(&List);
  EXPECT_EQ(List.MorphTargetCount(), 0);
  TMorphableMeshObject* a = Object();
  TMorphableMeshObject* b = Object();
  Target(a, {1, 0, 0}, false), Target(a, {3, 0, 0}, false), Target(a, {5, 0, 0}, false);
  Target(b, {0, 1, 0}, false), Target(b, {0, 3, 0}, false);
  EXPECT_EQ(List.MorphTargetCount(), 2);
  List.Lerp(0, 1, 0.5f);
  ExpectVec3(a->Vertices()->GetItem(0), {2, 0, 0});
  ExpectVec3(b->Vertices()->GetItem(0), {0, 2, 0});
  List.Translate({0, 0, 1});
  ExpectVec3(a->MorphTargets()->GetItem(2)->Vertices()->GetItem(0), {5, 0, 1});
}

// A morph target is in one list: taken out it forgets the list, so that it may be freed
// after the object that held it, and a second list refuses it.
TEST_F(AnimMorph, ATargetTakenOutOutlivesItsList) {
  TMorphableMeshObject* m = Object();
  TMeshMorphTarget* t = Target(m, {1, 0, 0}, false);
  TMeshMorphTarget* kept = Target(m, {2, 0, 0}, false);
  m->MorphTargets()->Remove(t);
  EXPECT_EQ(t->Owner(), nullptr);
  TMorphableMeshObject* n = Object();
  EXPECT_THROW(n->MorphTargets()->Add(kept), platform::EInvalidOperation);
  EXPECT_EQ(n->MorphTargets()->Count(), 0);
  n->MorphTargets()->Add(t);
  EXPECT_EQ(t->Owner(), n->MorphTargets());
  n->MorphTargets()->Pop();
  List.CleanFree();
  delete t;
}

TEST_F(AnimMorph, ArchiveRoundTripsAndCopiesKeepTheTargets) {
  TMorphableMeshObject* m = Object();
  m->Name = "face";
  Target(m, {1, 2, 3}, true, {0, 1, 0})->Name = "smile";
  const std::string a = List.SaveToString();
  TMeshObjectList read;
  read.LoadFromString(a);
  EXPECT_EQ(read.SaveToString(), a);
  auto* r = dynamic_cast<TMorphableMeshObject*>(read.GetItem(0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->MorphTargets()->GetItem(0)->Owner(), r->MorphTargets());
  TMeshObjectList copy;
  copy.Assign(&List);
  EXPECT_EQ(copy.SaveToString(), a);
}

TEST_F(AnimSkinned, TheBindPoseGivesBackTheBoundVertices) {
  Pose({{1, 2, 3}, {-1, 0.5f, 2}}, {{0.3f, -0.2f, 1.1f}, {0, 0.7f, 0}});
  TSkeletonMeshObject* m = Skinned(2, {{1, 0, 0}, {0, 2, 1}, {-3, 1, 0.5f}});
  const float w[3][2] = {{1, 0}, {0.4f, 0.6f}, {0, 1}};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t k = 0; k < 2; ++k) m->SetVerticeBoneWeight(i, k, {k, w[i][k]});
  TAffineVectorList bound, boundNormals;
  bound.Assign(m->Vertices());
  boundNormals.Assign(m->Normals());
  m->PrepareBoneMatrixInvertedMeshes();
  ASSERT_EQ(m->BoneMatrixInvertedMeshCount(), 2);
  m->Vertices()->Clear();
  for (int32_t i = 0; i < 3; ++i) m->Vertices()->Add({0, 0, 0});
  Mesh->Skeleton()->MorphMesh(true);
  for (int32_t i = 0; i < 3; ++i) {
    ExpectVec3(m->Vertices()->GetItem(i), bound.GetItem(i));
    ExpectVec3(m->Normals()->GetItem(i), boundNormals.GetItem(i));
  }
}

TEST_F(AnimSkinned, WeightsGiveTheWeightedSumOfEachBonesPlacement) {
  Pose({{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  TSkeletonMeshObject* m = Skinned(2, {{1, 0, 0}});
  m->SetVerticeBoneWeight(0, 0, {0, 0.25f});
  m->SetVerticeBoneWeight(0, 1, {1, 0.75f});
  m->PrepareBoneMatrixInvertedMeshes();
  Pose({{0, 4, 0}, {8, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  Mesh->Skeleton()->MorphMesh(false);
  // 0.25 × (1, 4, 0) + 0.75 × (9, 0, 0)
  ExpectVec3(m->Vertices()->GetItem(0), {7, 1, 0});

  // One bone per vertex: the bone's placement alone, whatever the weight.
  TSkeletonMeshObject* one = Skinned(1, {{0, 0, 1}});
  one->SetVerticeBoneWeight(0, 0, {1, 0.1f});
  Pose({{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  one->PrepareBoneMatrixInvertedMeshes();
  Pose({{0, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {static_cast<float>(M_PI / 2), 0, 0}});
  Mesh->Skeleton()->MorphMesh(false);
  ExpectVec3(one->Vertices()->GetItem(0), {2, -1, 0});
}

TEST_F(AnimSkinned, UnknownBonesAndMissingBindMeshesLeaveVerticesInPlace) {
  Pose({{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  TSkeletonMeshObject* m = Skinned(1, {{1, 2, 3}, {4, 5, 6}});
  m->SetVerticeBoneWeight(0, 0, {99, 1});
  m->SetVerticeBoneWeight(1, 0, {-7, 1});
  Mesh->Skeleton()->MorphMesh(false);  // not bound yet: nothing to do
  ExpectVec3(m->Vertices()->GetItem(1), {4, 5, 6});
  m->PrepareBoneMatrixInvertedMeshes();
  Pose({{9, 9, 9}, {9, 9, 9}}, {{0, 0, 0}, {0, 0, 0}});
  Mesh->Skeleton()->MorphMesh(false);
  ExpectVec3(m->Vertices()->GetItem(0), {1, 2, 3});
  ExpectVec3(m->Vertices()->GetItem(1), {4, 5, 6});
  // A vertex added after binding has no bind position and is left alone.
  m->Vertices()->Add({7, 7, 7});
  Mesh->Skeleton()->MorphMesh(false);
  ExpectVec3(m->Vertices()->GetItem(2), {7, 7, 7});
  EXPECT_THROW(m->SetVerticeBoneWeight(2, 0, {0, 1}), platform::EListError);
}

// A weighted bone freed after a pose is no longer found: its vertices go back to where they
// were bound, as for any bone ID no bone carries.
TEST_F(AnimSkinned, AFreedBoneNoLongerMovesItsVertices) {
  Pose({{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  TSkeletonMeshObject* m = Skinned(1, {{1, 0, 0}, {0, 1, 0}});
  m->SetVerticeBoneWeight(0, 0, {0, 1});
  m->SetVerticeBoneWeight(1, 0, {1, 1});
  m->PrepareBoneMatrixInvertedMeshes();
  Pose({{0, 5, 0}, {7, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  Mesh->Skeleton()->MorphMesh(false);
  ExpectVec3(m->Vertices()->GetItem(1), {7, 1, 0});
  delete Mesh->Skeleton()->RootBones()->GetItem(1);
  Pose({{0, 6, 0}, {9, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  Mesh->Skeleton()->MorphMesh(false);
  ExpectVec3(m->Vertices()->GetItem(0), {1, 6, 0});
  ExpectVec3(m->Vertices()->GetItem(1), {0, 1, 0});
}

TEST_F(AnimSkinned, ReadingTheMeshListRoundTripsAndBindsToTheSkeleton) {
  Pose({{0, 0, 0}, {5, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  TSkeletonMeshObject* m = Skinned(2, {{1, 0, 0}, {6, 0, 0}});
  m->VerticeBoneWeightCapacity = 4;
  m->ResizeVerticesBonesWeights();
  m->SetVerticeBoneWeight(0, 0, {0, 1});
  m->SetVerticeBoneWeight(1, 0, {1, 0.5f});
  m->SetVerticeBoneWeight(1, 1, {0, 0.5f});
  const std::string a = Mesh->MeshObjects()->SaveToString();
  Mesh->MeshObjects()->LoadFromString(a);
  EXPECT_EQ(Mesh->MeshObjects()->SaveToString(), a);
  auto* r = dynamic_cast<TSkeletonMeshObject*>(Mesh->MeshObjects()->GetItem(0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->VerticeBoneWeightCapacity, 4);
  EXPECT_FLOAT_EQ(r->VerticeBoneWeight(1, 0).Weight, 0.5f);
  ASSERT_EQ(r->BoneMatrixInvertedMeshCount(), 2);
  // Slot 0 of vertex 1 is bone 1, at x = 5: the bind position is relative to it.
  ExpectVec3(r->BoneMatrixInvertedMesh(0)->Vertices()->GetItem(1), {1, 0, 0});
  ExpectVec3(r->BoneMatrixInvertedMesh(1)->Vertices()->GetItem(1), {6, 0, 0});
}

// The bind meshes of several weight slots hold the vertices the weight table has rows for:
// vertices past them weigh nothing in any slot. What reading a mesh binds follows the rows its
// file holds, not one copy of every vertex per slot; the pose is as it was (a vertex without
// weights in any slot goes to the origin, as before).
TEST_F(AnimSkinned, BindMeshesHoldTheWeightedRowsOnly) {
  Pose({{0, 0, 0}, {5, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  TSkeletonMeshObject* m = Skinned(3, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  m->VerticeBoneWeightCount = 2;
  m->VerticeBoneWeightCapacity = 2;
  m->ResizeVerticesBonesWeights();
  m->SetVerticeBoneWeight(0, 0, {0, 1});
  m->SetVerticeBoneWeight(1, 1, {1, 0.5f});
  m->SetVerticeBoneWeight(1, 2, {0, 0.5f});
  Mesh->MeshObjects()->LoadFromString(Mesh->MeshObjects()->SaveToString());
  auto* r = dynamic_cast<TSkeletonMeshObject*>(Mesh->MeshObjects()->GetItem(0));
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->BoneMatrixInvertedMeshCount(), 3);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(r->BoneMatrixInvertedMesh(k)->Vertices()->Count(), 2) << k;
  Pose({{0, 1, 0}, {5, 2, 0}}, {{0, 0, 0}, {0, 0, 0}});
  Mesh->Skeleton()->MorphMesh(false);
  ExpectVec3(r->Vertices()->GetItem(0), {1, 1, 0});
  ExpectVec3(r->Vertices()->GetItem(1), {2, 1.5f, 0});
  ExpectVec3(r->Vertices()->GetItem(2), {0, 0, 0});
  ExpectVec3(r->Vertices()->GetItem(3), {0, 0, 0});

  TSkeletonMeshObject* none = Skinned(cMaxBonesPerVertex, {});
  none->Vertices()->AddNulls(1000);
  none->Normals()->AddNulls(1000);
  none->VerticeBoneWeightCount = none->VerticeBoneWeightCapacity = 0;
  none->ResizeVerticesBonesWeights();
  Mesh->MeshObjects()->LoadFromString(Mesh->MeshObjects()->SaveToString());
  auto* read = dynamic_cast<TSkeletonMeshObject*>(Mesh->MeshObjects()->GetItem(1));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->BoneMatrixInvertedMeshCount(), cMaxBonesPerVertex);
  for (int32_t k = 0; k < cMaxBonesPerVertex; ++k)
    EXPECT_EQ(read->BoneMatrixInvertedMesh(k)->Vertices()->Count() + read->BoneMatrixInvertedMesh(k)->Normals()->Count(),
              0)
        << k;
}

namespace {
// A bone that counts the searches that pass through it.
class TCountingBone : public TSkeletonBone {
public:
  explicit TCountingBone(int64_t& Calls) : FCalls(Calls) {}
  TSkeletonBone* BoneByID(int32_t ID) override {
    ++FCalls;
    return TSkeletonBone::BoneByID(ID);
  }

private:
  int64_t& FCalls;
};
}  // namespace

// Binding finds each weight's bone as the depth-first search would (the first bone with the
// ID), but walks the tree once, not once per bone ID the weights name.
TEST_F(AnimSkinned, BindingWalksTheBoneTreeOnce) {
  TSkeleton* s = Mesh->Skeleton();
  s->Clear();
  int64_t calls = 0;
  constexpr int32_t cBones = 300;
  for (int32_t id = 0; id < cBones; ++id) {
    auto* b = new TCountingBone(calls);
    b->BoneID = id;
    b->SetOwner(s->RootBones());
    b->SetSkeleton(s);
    s->RootBones()->Add(b);
  }
  // A second bone 5, under bone 2: depth first it is met before the root's bone 5.
  TSkeletonBone* inner = TSkeletonBone::CreateOwned(s->RootBones()->GetItem(2));
  inner->BoneID = 5;
  TSkeletonFrame f;
  for (int32_t id = 0; id < cBones; ++id) {
    f.Position.Add({static_cast<float>(id), 0, 0});
    f.Rotation.Add({0, 0, 0});
  }
  s->SetCurrentFrame(&f);
  s->RootBones()->PrepareGlobalMatrices();
  TSkeletonMeshObject* m = TSkeletonMeshObject::CreateOwned(Mesh->MeshObjects());
  m->BonesPerVertex = 1;
  m->VerticeBoneWeightCount = m->VerticeBoneWeightCapacity = cBones;
  m->ResizeVerticesBonesWeights();
  for (int32_t i = 0; i < cBones; ++i) {
    m->Vertices()->Add({1000, 0, 0});
    m->SetVerticeBoneWeight(i, 0, {cBones - 1 - i, 1});
  }
  calls = 0;
  m->PrepareBoneMatrixInvertedMeshes();
  EXPECT_LT(calls, 4 * cBones);
  const TBaseMeshObject* bind = m->BoneMatrixInvertedMesh(0);
  // Vertex i is bound to bone (299 - i), placed at x = its ID; the inner bone 5 sits at
  // bone 2's place plus its own position (5).
  ExpectVec3(bind->Vertices()->GetItem(0), {1000 - 299.f, 0, 0});
  ExpectVec3(bind->Vertices()->GetItem(cBones - 1 - 5), {1000 - 7.f, 0, 0});
  ExpectVec3(bind->Vertices()->GetItem(cBones - 1 - 6), {1000 - 6.f, 0, 0});
}

TEST_F(AnimSkinned, WeightTablesThatCannotFitAreRefused) {
  // Writes a skinned object's archive with the given table header and rows.
  const auto archive = [](int32_t Count, int32_t Bones, int32_t Capacity, int32_t Rows) {
    TSkeletonMeshObject src;
    std::string head = src.SaveToString();
    head.resize(head.size() - 3 * 2);  // drop the three small integers of an empty table
    platform::TStringStream st;
    {
      TBinaryWriter w(st);
      w.WriteInteger(Count);
      w.WriteInteger(Bones);
      w.WriteInteger(Capacity);
      const uint8_t zero[8] = {};
      for (int32_t i = 0; i < Rows * Bones; ++i) w.Write(zero, 8);
    }
    return head + st.DataString();
  };
  struct Case {
    int32_t Count, Bones, Capacity, Rows;
    const char* Message;
  };
  const Case cases[] = {
      {3, 2, 2, 3, "TSkeletonMeshObject : 3 weighted vertices exceed the capacity of 2"},
      {-1, 2, 2, 0, "TSkeletonMeshObject : negative bone weight table size"},
      {1, 100000, 1, 1, "TSkeletonMeshObject : bone weight table too large"},
      {1000, 4, 1000, 2, "TSkeletonMeshObject : bone weight table truncated"},
  };
  for (const Case& c : cases) {
    TSkeletonMeshObject m;
    try {
      m.LoadFromString(archive(c.Count, c.Bones, c.Capacity, c.Rows));
      ADD_FAILURE() << c.Message;
    } catch (const EFilerException& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  TSkeletonMeshObject ok;
  ok.LoadFromString(archive(2, 3, 5, 2));
  EXPECT_EQ(ok.VerticeBoneWeightCapacity, 5);
  // Rows past the weighted vertices exist and read as zero.
  EXPECT_FLOAT_EQ(ok.VerticeBoneWeight(4, 2).Weight, 0);
  const std::string good = ok.SaveToString();
  for (size_t n = 0; n < good.size(); ++n) {
    TSkeletonMeshObject t;
    EXPECT_THROW(t.LoadFromString(good.substr(0, n)), platform::Exception) << n;
  }
}

// A declared capacity is not taken on trust: a small archive asking for the largest table
// holds only the rows it carries, and rows up to the capacity appear when written.
TEST_F(AnimSkinned, DeclaredCapacityCostsNothingUntilUsed) {
  TSkeletonMeshObject src;
  src.BonesPerVertex = 4;
  src.VerticeBoneWeightCapacity = int32_t{1} << 22;
  src.VerticeBoneWeightCount = 1;
  src.ResizeVerticesBonesWeights();
  src.SetVerticeBoneWeight(0, 3, {7, 0.25f});
  const std::string bytes = src.SaveToString();
  src.Clear();
  EXPECT_LT(bytes.size(), 200u);
  const size_t before = mallinfo2().hblkhd;
  TSkeletonMeshObject m;
  m.LoadFromString(bytes);
  // The table asked for is 128 MB; what the archive holds is one row.
  EXPECT_LT(mallinfo2().hblkhd - std::min(before, mallinfo2().hblkhd), size_t(1) << 20);
  EXPECT_EQ(m.VerticeBoneWeightCapacity, int32_t{1} << 22);
  EXPECT_EQ(m.VerticeBoneWeight(0, 3).BoneID, 7);
  EXPECT_EQ(m.VerticeBoneWeight(5, 0).BoneID, 0);
  m.SetVerticeBoneWeight(5, 1, {2, 1});
  EXPECT_EQ(m.VerticeBoneWeight(5, 1).BoneID, 2);
  EXPECT_EQ(m.VerticeBoneWeight(0, 3).BoneID, 7);
  EXPECT_THROW(m.SetVerticeBoneWeight(m.VerticeBoneWeightCapacity, 0, {1, 1}), platform::EListError);
  EXPECT_THROW(m.SetVerticeBoneWeight(1, 4, {1, 1}), platform::EListError);
  EXPECT_EQ(m.SaveToString().size(), bytes.size());
}

// Whatever table the engine writes, it reads back: the declared capacity costs nothing, so
// no product of capacity and bones per vertex is refused. A table the reader could not take
// (more bones per vertex than it accepts, more weighted vertices than the capacity, negative
// sizes) is refused by the writer before it writes anything of the object.
TEST_F(AnimSkinned, WhatTheEngineWritesItReadsBack) {
  struct TCase {
    int32_t Count, Bones, Capacity;
  } cases[] = {{3, 8, 2100000},
               {2, 16, 1100000},
               {10, 4, 5000000},
               {1, 4, INT32_MAX},
               {2, cMaxBonesPerVertex, 1 << 24}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << " x " << c.Bones << ", capacity " << c.Capacity);
    TSkeletonMeshObject src;
    src.BonesPerVertex = c.Bones;
    src.VerticeBoneWeightCount = src.VerticeBoneWeightCapacity = c.Count;
    src.ResizeVerticesBonesWeights();
    for (int32_t i = 0; i < c.Count; ++i) {
      src.Vertices()->Add({float(i), 0, 0});
      for (int32_t k = 0; k < c.Bones; ++k) src.SetVerticeBoneWeight(i, k, {i + k, 0.5f + k});
    }
    src.VerticeBoneWeightCapacity = c.Capacity;  // declared, not made
    const std::string bytes = src.SaveToString();
    TSkeletonMeshObject back;
    back.LoadFromString(bytes);
    EXPECT_EQ(back.VerticeBoneWeightCapacity, c.Capacity);
    EXPECT_EQ(back.VerticeBoneWeightCount, c.Count);
    EXPECT_EQ(back.BonesPerVertex, c.Bones);
    for (int32_t i = 0; i < c.Count; ++i)
      for (int32_t k = 0; k < c.Bones; ++k) {
        EXPECT_EQ(back.VerticeBoneWeight(i, k).BoneID, i + k);
        EXPECT_EQ(back.VerticeBoneWeight(i, k).Weight, 0.5f + k);
      }
    EXPECT_EQ(back.SaveToString(), bytes);
  }

  struct TRefused {
    int32_t Count, Bones, Capacity;
  } refused[] = {{1, cMaxBonesPerVertex + 1, 1}, {3, 2, 2}, {-1, 2, 2}, {0, -1, 0}, {0, 2, -1}};
  for (const TRefused& r : refused) {
    SCOPED_TRACE(testing::Message() << r.Count << " x " << r.Bones << ", capacity " << r.Capacity);
    TSkeletonMeshObject src;
    src.Vertices()->Add({1, 2, 3});
    src.BonesPerVertex = r.Bones;
    src.VerticeBoneWeightCount = r.Count;
    src.VerticeBoneWeightCapacity = r.Capacity;
    platform::TMemoryStream out;
    EXPECT_THROW(src.SaveToStream(out), EFilerException);
    EXPECT_EQ(out.Size(), 0);
  }
}

TEST_F(AnimSkinned, MorphMeshPlacesBoneCollidersInTheMeshsSpace) {
  Mesh->Position()->SetPoint(0, 0, 10);
  TSkeleton* s = Mesh->Skeleton();
  auto* c = new TSkeletonCollider();
  c->LocalMatrix[3] = {1, 0, 0, 1};
  c->SetBone(s->BoneByID(1));
  c->SetOwner(s->Colliders());
  s->Colliders()->Add(c);
  auto* fixed = new TSkeletonCollider();
  fixed->AutoUpdate = false;
  fixed->SetBone(s->BoneByID(1));
  fixed->SetOwner(s->Colliders());
  s->Colliders()->Add(fixed);
  Skinned(1, {{0, 0, 0}});  // MorphMesh does nothing for a mesh without mesh objects
  Pose({{0, 0, 0}, {0, 5, 0}}, {{0, 0, 0}, {0, 0, 0}});
  s->MorphMesh(false);
  EXPECT_FLOAT_EQ(c->GlobalMatrix()[3].X, 1);
  EXPECT_FLOAT_EQ(c->GlobalMatrix()[3].Y, 5);
  EXPECT_FLOAT_EQ(c->GlobalMatrix()[3].Z, 10);
  EXPECT_FLOAT_EQ(fixed->GlobalMatrix()[3].Y, 0);  // not updated automatically
}
