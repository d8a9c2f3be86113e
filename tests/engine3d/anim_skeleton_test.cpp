// Skeletons: the bone tree and its look-ups, global matrices from the current frame,
// interpolated and blended poses, colliders, and the archives of every class.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine3d/animation/skeleton.h"
#include "engine3d/base/free_watch.h"
#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/persistent_archive.h"
#include "engine3d/base/rotations.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/mesh/mesh_startup.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

class AnimSkeleton : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGLVectorFileObjects(); }
  static void TearDownTestSuite() { FinalGLVectorFileObjects(); }
};

void ExpectMatrixNear(const TMatrix4f& A, const TMatrix4f& B, float Tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(A[r][c], B[r][c], Tol) << r << "," << c;
}

TMatrix4f Translation(float X, float Y, float Z) {
  TMatrix4f m = IdentityHmgMatrix;
  m[3] = {X, Y, Z, 1};
  return m;
}

TSkeletonBone* AddBone(TSkeletonBoneList* Parent, const char* Name, int32_t ID) {
  TSkeletonBone* b = TSkeletonBone::CreateOwned(Parent);
  b->Name = Name;
  b->BoneID = ID;
  return b;
}

TSkeletonFrame* AddFrame(TSkeleton& S, std::initializer_list<TAffineVector> Positions,
                         std::initializer_list<TAffineVector> Rotations) {
  auto* f = new TSkeletonFrame();
  for (const auto& p : Positions) f->Position.Add(p);
  for (const auto& r : Rotations) f->Rotation.Add(r);
  f->SetOwner(S.Frames());
  S.Frames()->Add(f);
  return f;
}

// The archive of a skeleton whose bones form one chain Depth deep, every bone named "b" with
// the given ID, written value by value as the engine's writer would.
std::string ChainArchive(int32_t Depth, int32_t ID) {
  platform::TStringStream s;
  {
    TBinaryWriter w(s);
    w.WriteInteger(0);  // skeleton, without colliders
    w.WriteInteger(0);  // the root list's items
    w.WriteListBegin();
    for (int32_t i = 0; i < Depth; ++i) {
      w.WriteString("TSkeletonBone");  // every list has a class table of its own
      w.WriteInteger(0);               // the bone's children
      w.WriteListBegin();
    }
    for (int32_t i = 0; i < Depth; ++i) {
      w.WriteListEnd();
      w.WriteInteger(0);  // bone list
      w.WriteInteger(0);  // bone
      w.WriteString("b");
      w.WriteInteger(ID);
      w.WriteInteger(-1);  // opaque white
    }
    w.WriteListEnd();
    w.WriteInteger(0);  // bone list
    w.WriteInteger(0);  // root list
    w.WriteInteger(0);  // frames
    w.WriteListBegin();
    w.WriteListEnd();
  }
  return s.DataString();
}

// A chain of Depth bones under the skeleton's root list, each the only child of the last.
TSkeletonBone* BuildChain(TSkeleton& S, int32_t Depth, int32_t ID) {
  TSkeletonBoneList* parent = S.RootBones();
  TSkeletonBone* b = nullptr;
  for (int32_t i = 0; i < Depth; ++i) parent = b = AddBone(parent, "b", ID);
  return b;
}

int32_t ChainDepth(TSkeleton& S) {
  int32_t depth = 0;
  for (TSkeletonBoneList* l = S.RootBones(); l->Count() == 1; l = l->GetItem(0)) ++depth;
  return depth;
}

// root(0) -> { arm(1) -> hand(3), leg(2) }
void BuildTree(TSkeleton& S) {
  TSkeletonBone* root = AddBone(S.RootBones(), "root", 0);
  TSkeletonBone* arm = AddBone(root, "arm", 1);
  AddBone(arm, "hand", 3);
  AddBone(root, "leg", 2);
}

}  // namespace

TEST_F(AnimSkeleton, BoneLookupsSearchDepthFirstAndTheTableKeepsGaps) {
  TSkeleton s;
  BuildTree(s);
  AddBone(s.RootBones(), "far", 6);
  EXPECT_EQ(s.RootBones()->BoneByName("hand")->BoneID, 3);
  EXPECT_EQ(s.RootBones()->BoneByName("Hand"), nullptr);  // names compare exactly
  EXPECT_EQ(s.RootBones()->BoneByID(2)->Name, "leg");
  EXPECT_EQ(s.RootBones()->BoneByID(5), nullptr);
  EXPECT_EQ(s.BoneByID(3)->Name, "hand");
  EXPECT_EQ(s.BoneByID(4), nullptr);
  EXPECT_THROW(s.BoneByID(7), platform::EListError);
  EXPECT_THROW(s.BoneByID(-1), platform::EListError);
  // The table is built once; a new bone is seen only after a flush.
  AddBone(s.RootBones(), "late", 5);
  EXPECT_EQ(s.BoneByID(5), nullptr);
  s.FlushBoneByIDCache();
  EXPECT_EQ(s.BoneByID(5)->Name, "late");
}

namespace {
// Bytes the heap hands out now (main arena and mapped blocks).
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
}  // namespace

// One bone with the largest ID a file may carry, found by a collider as the archive is
// read: the lookup costs what the bones do, not a slot for every ID below it.
TEST_F(AnimSkeleton, BoneByIDCostsWhatTheBonesDoNotTheLargestID) {
  TSkeleton src;
  AddBone(src.RootBones(), "far", cMaxSkeletonBoneID);
  AddBone(src.RootBones()->GetItem(0), "near", 2);
  auto* c = new TSkeletonCollider();
  c->SetBone(src.BoneByID(cMaxSkeletonBoneID));
  c->SetOwner(src.Colliders());
  src.Colliders()->Add(c);
  const std::string bytes = src.SaveToString();
  EXPECT_LT(bytes.size(), 400u);

  const size_t before = HeapInUse();
  auto s = std::make_unique<TSkeleton>();
  s->LoadFromString(bytes);
  const size_t after = HeapInUse();
  EXPECT_LT(after - std::min(before, after), size_t(64) << 10);
  ASSERT_EQ(s->Colliders()->Count(), 1);
  EXPECT_EQ(s->Colliders()->GetItem(0)->Bone()->Name, "far");
  // The same answers as a table up to the largest ID.
  EXPECT_EQ(s->BoneByID(cMaxSkeletonBoneID)->Name, "far");
  EXPECT_EQ(s->BoneByID(2)->Name, "near");
  for (int32_t gap : {0, 1, 3, 64, 1000, cMaxSkeletonBoneID - 1}) EXPECT_EQ(s->BoneByID(gap), nullptr) << gap;
  EXPECT_THROW(s->BoneByID(cMaxSkeletonBoneID + 1), platform::EListError);
  EXPECT_THROW(s->BoneByID(-1), platform::EListError);
  EXPECT_EQ(s->FindBoneByID(cMaxSkeletonBoneID + 1), nullptr);

  // Bones built in code may carry any ID; a later bone with an ID takes its place.
  TSkeleton t;
  AddBone(t.RootBones(), "first", 70000);
  AddBone(t.RootBones(), "huge", INT32_MAX - 1);
  AddBone(t.RootBones(), "second", 70000);
  AddBone(t.RootBones(), "negative", -5);
  EXPECT_EQ(t.BoneByID(70000)->Name, "second");
  EXPECT_EQ(t.BoneByID(INT32_MAX - 1)->Name, "huge");
  EXPECT_EQ(t.BoneByID(69999), nullptr);
  EXPECT_THROW(t.BoneByID(INT32_MAX), platform::EListError);
  EXPECT_THROW(t.BoneByID(-5), platform::EListError);
}

TEST_F(AnimSkeleton, FreeingABoneFreesItsSubtreeAndLeavesItsParent) {
  TSkeleton s;
  BuildTree(s);
  TSkeletonBone* root = s.RootBones()->GetItem(0);
  delete root->GetItem(0);  // the arm, with its hand
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ(root->GetItem(0)->Name, "leg");
  EXPECT_EQ(root->BoneByID(3), nullptr);
  s.Clear();
  EXPECT_EQ(s.RootBones()->Count(), 0);
}

// A bone is in one list: the list's own Add and Insert refuse a second owner and a loop,
// and a bone taken out may join another list, which then owns it.
TEST_F(AnimSkeleton, BoneListsRefuseASecondOwnerAndLoops) {
  TSkeleton s;
  BuildTree(s);
  TSkeletonBone* root = s.RootBones()->GetItem(0);
  TSkeletonBone* arm = root->GetItem(0);
  TSkeletonBone* hand = arm->GetItem(0);
  TSkeletonBone* leg = root->GetItem(1);
  struct Case {
    const char* what;
    TSkeletonBoneList* list;
    TSkeletonBone* bone;
  } cases[] = {
      {"itself", arm, arm},
      {"under its child (two-step loop)", hand, arm},
      {"under a grandchild", hand, root},
      {"a second owner", leg, hand},
      {"twice in its own list", arm, hand},
      {"a root into a second skeleton list", s.RootBones(), root},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSkeletonBoneList* owner = c.bone->Owner();
    const int32_t count = c.list->Count();
    EXPECT_THROW(c.list->Add(c.bone), platform::EInvalidOperation);
    EXPECT_THROW(c.list->Insert(0, c.bone), platform::EInvalidOperation);
    EXPECT_EQ(c.list->Count(), count);
    EXPECT_EQ(c.bone->Owner(), owner);
  }
  platform::TObject stranger;
  EXPECT_THROW(leg->Add(&stranger), platform::EInvalidOperation);
  EXPECT_EQ(leg->Count(), 0);

  // Taken out, the hand joins the leg, which owns it from then on.
  arm->Remove(hand);
  EXPECT_EQ(hand->Owner(), nullptr);
  leg->Add(hand);
  EXPECT_EQ(hand->Owner(), leg);
  EXPECT_EQ(arm->Count(), 0);
  delete hand;  // leaves the leg
  EXPECT_EQ(leg->Count(), 0);
  delete root;  // frees the arm and the leg, leaves the root list
  EXPECT_EQ(s.RootBones()->Count(), 0);
}

TEST_F(AnimSkeleton, GlobalMatricesChainLocalMatricesFromTheRoot) {
  TSkeleton s;
  BuildTree(s);
  const float a = static_cast<float>(M_PI / 2);
  // Bone 1 turns a quarter round Z; its child 3 sits one unit along its X axis.
  AddFrame(s, {{1, 0, 0}, {0, 2, 0}, {0, 0, 5}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, a}, {0, 0, 0}, {0, 0, 0}});
  s.RootBones()->PrepareGlobalMatrices();
  ExpectMatrixNear(s.BoneByID(0)->GlobalMatrix, Translation(1, 0, 0));
  const TMatrix4f arm = s.BoneByID(1)->GlobalMatrix;
  EXPECT_NEAR(arm[3].X, 1, 1e-6f);
  EXPECT_NEAR(arm[3].Y, 2, 1e-6f);
  const TMatrix4f hand = s.BoneByID(3)->GlobalMatrix;
  // (1, 0, 0) turned a quarter round Z is (0, 1, 0); plus the arm's joint.
  EXPECT_NEAR(hand[3].X, 1, 1e-6f);
  EXPECT_NEAR(hand[3].Y, 3, 1e-6f);
  ExpectMatrixNear(s.BoneByID(2)->GlobalMatrix, Translation(1, 0, 5));
}

TEST_F(AnimSkeleton, ABoneWithoutAnEntryInTheFrameFollowsItsParent) {
  TSkeleton s;
  BuildTree(s);
  AddFrame(s, {{1, 2, 3}}, {{0, 0, 0}});
  s.RootBones()->PrepareGlobalMatrices();
  ExpectMatrixNear(s.BoneByID(3)->GlobalMatrix, Translation(1, 2, 3));
}

TEST_F(AnimSkeleton, LerpInterpolatesPositionsAndTheFramesRotationKind) {
  TSkeleton s;
  AddFrame(s, {{0, 0, 0}, {2, 4, 6}}, {{0, 0, 0}, {0, 0, 0}});
  AddFrame(s, {{10, 0, 0}, {4, 4, 4}}, {{0.5f, 0, 0}, {0, 1, 0}});
  s.Lerp(0, 1, 0.25f);
  TSkeletonFrame* f = s.CurrentFrame();
  EXPECT_EQ(f->TransformMode, sftRotation);
  EXPECT_FLOAT_EQ(f->Position.GetItem(0).X, 2.5f);
  EXPECT_FLOAT_EQ(f->Position.GetItem(1).Z, 5.5f);
  EXPECT_NEAR(f->Rotation.GetItem(0).X, 0.125f, 1e-6f);
  EXPECT_EQ(f->Quaternion.Count(), 0);

  TSkeleton q;
  for (float deg : {0.f, 90.f}) {
    TSkeletonFrame* fr = AddFrame(q, {{0, 0, 0}}, {});
    fr->TransformMode = sftQuaternion;
    fr->Quaternion.Add(QuatFromAxisAngle(ZVector, deg));
  }
  q.Lerp(0, 1, 0.5f);
  EXPECT_EQ(q.CurrentFrame()->Rotation.Count(), 0);
  const TQuaternion half = QuatFromAxisAngle(ZVector, 45);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q.CurrentFrame()->Quaternion.GetItem(0)[i], half[i], 1e-5f);
  EXPECT_THROW(q.Lerp(0, 2, 0.5f), platform::EListError);
}

TEST_F(AnimSkeleton, BlendingScalesOnlyTheFirstTermAndAddsTheOthers) {
  TSkeleton s;
  AddFrame(s, {{2, 0, 0}}, {{0.1f, 0, 0}});
  AddFrame(s, {{4, 0, 0}}, {{0.3f, 0, 0}});
  AddFrame(s, {{0, 6, 0}}, {{0, 0.2f, 0}});
  EXPECT_THROW(s.BlendedLerps({}), platform::EAssertionFailed);
  TBlendedLerpInfo a{0, 1, 0.5f, 0.5f};
  TBlendedLerpInfo b{2, 2, 0, 0.5f};
  s.BlendedLerps({a, b});
  const TSkeletonFrame* f = s.CurrentFrame();
  EXPECT_FLOAT_EQ(f->Position.GetItem(0).X, 1.5f);  // (2 + 4) / 2 × 0.5
  EXPECT_FLOAT_EQ(f->Position.GetItem(0).Y, 6);     // second term in full
  EXPECT_NEAR(f->Rotation.GetItem(0).X, 0.2f, 1e-6f);
  EXPECT_NEAR(f->Rotation.GetItem(0).Y, 0.2f, 1e-6f);

  // External positions replace the second term's interpolation.
  TAffineVectorList ext;
  ext.Add({0, 0, 9});
  b.externalPositions = &ext;
  s.BlendedLerps({a, b});
  EXPECT_FLOAT_EQ(s.CurrentFrame()->Position.GetItem(0).Z, 9);
  EXPECT_FLOAT_EQ(s.CurrentFrame()->Position.GetItem(0).Y, 0);
}

TEST_F(AnimSkeleton, CollidersFollowTheirBoneOrKeepTheirLocalMatrix) {
  TSkeleton s;
  BuildTree(s);
  AddFrame(s, {{0, 0, 0}, {0, 3, 0}}, {{0, 0, 0}, {0, 0, 0}});
  s.RootBones()->PrepareGlobalMatrices();
  auto* free = new TSkeletonCollider();
  free->LocalMatrix = Translation(7, 0, 0);
  free->SetOwner(s.Colliders());
  s.Colliders()->Add(free);
  auto* bound = new TSkeletonCollider();
  bound->LocalMatrix = Translation(1, 0, 0);
  bound->SetBone(s.BoneByID(1));
  bound->SetOwner(s.Colliders());
  s.Colliders()->Add(bound);
  s.Colliders()->AlignColliders();
  ExpectMatrixNear(free->GlobalMatrix(), Translation(7, 0, 0));
  ExpectMatrixNear(bound->GlobalMatrix(), Translation(1, 3, 0));
}

// A bone that goes takes its links with it: colliders placed on it forget it (they align and
// save as colliders without a bone), and the bone-by-ID table no longer answers with it. A
// bone taken out of the tree is no longer found by ID either.
TEST_F(AnimSkeleton, AFreedBoneLeavesItsCollidersAndTheIDTable) {
  TSkeleton s;
  BuildTree(s);
  AddFrame(s, {{0, 0, 0}, {0, 3, 0}, {0, 0, 0}, {5, 0, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  s.RootBones()->PrepareGlobalMatrices();
  TSkeletonBone* arm = s.BoneByID(1);
  TSkeletonBone* hand = s.BoneByID(3);
  auto* c = new TSkeletonCollider();
  c->LocalMatrix = Translation(1, 0, 0);
  c->SetBone(hand);
  c->SetOwner(s.Colliders());
  s.Colliders()->Add(c);
  s.Colliders()->AlignColliders();
  ExpectMatrixNear(c->GlobalMatrix(), Translation(6, 3, 0));

  delete hand;
  EXPECT_EQ(c->Bone(), nullptr);
  EXPECT_EQ(s.FindBoneByID(3), nullptr);
  s.Colliders()->AlignColliders();
  ExpectMatrixNear(c->GlobalMatrix(), Translation(1, 0, 0));
  TSkeleton back;
  back.LoadFromString(s.SaveToString());
  ASSERT_EQ(back.Colliders()->Count(), 1);
  EXPECT_EQ(back.Colliders()->GetItem(0)->FileBoneID(), -1);

  // Taken out of the tree, the arm is not found by ID; a collider keeps it while it lives.
  c->SetBone(arm);
  EXPECT_EQ(s.BoneByID(1), arm);
  s.RootBones()->GetItem(0)->Remove(arm);
  EXPECT_EQ(s.FindBoneByID(1), nullptr);
  EXPECT_EQ(c->Bone(), arm);
  delete arm;
  EXPECT_EQ(c->Bone(), nullptr);
  // A collider freed first leaves its bone.
  TSkeletonBone* leg = s.BoneByID(2);
  c->SetBone(leg);
  delete c;
  EXPECT_EQ(s.Colliders()->Count(), 0);
  delete leg;
}

// A subtree moved to another skeleton poses with that skeleton's frame, also once the
// skeleton it came from is gone; a bone taken out belongs to no skeleton.
TEST_F(AnimSkeleton, AMovedSubtreeBelongsToItsNewSkeleton) {
  auto from = std::make_unique<TSkeleton>();
  BuildTree(*from);
  TSkeletonBone* arm = from->BoneByID(1);
  TSkeletonBone* hand = arm->GetItem(0);
  from->RootBones()->GetItem(0)->Remove(arm);
  EXPECT_EQ(arm->Skeleton(), nullptr);
  EXPECT_EQ(hand->Skeleton(), nullptr);
  TSkeleton to;
  to.RootBones()->Add(arm);
  EXPECT_EQ(arm->Skeleton(), &to);
  EXPECT_EQ(hand->Skeleton(), &to);
  from.reset();
  AddFrame(to, {{0, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0, 4}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  to.RootBones()->PrepareGlobalMatrices();
  ExpectMatrixNear(hand->GlobalMatrix, Translation(0, 2, 4));
  EXPECT_EQ(to.BoneByID(3), hand);
}

// Frames and colliders are in one list, which owns them: a freed one leaves its list, one
// taken out forgets it (and may be freed once the skeleton is gone), and none joins a second.
TEST_F(AnimSkeleton, FramesAndCollidersBelongToOneList) {
  auto s = std::make_unique<TSkeleton>();
  TSkeletonFrame* first = AddFrame(*s, {{1, 0, 0}}, {{0, 0, 0}});
  TSkeletonFrame* second = AddFrame(*s, {{2, 0, 0}}, {{0, 0, 0}});
  delete first;
  ASSERT_EQ(s->Frames()->Count(), 1);
  EXPECT_EQ(s->Frames()->GetItem(0), second);
  s->Frames()->Delete(0);
  EXPECT_EQ(second->Owner(), nullptr);
  auto* c = new TSkeletonCollider();
  s->Colliders()->Add(c);
  EXPECT_EQ(c->Owner(), s->Colliders());
  s->Colliders()->Remove(c);
  EXPECT_EQ(c->Owner(), nullptr);
  TSkeleton other;
  other.Frames()->Add(second);
  other.Colliders()->Add(c);
  for (TPersistentObjectList* list : {static_cast<TPersistentObjectList*>(s->Frames()),
                                      static_cast<TPersistentObjectList*>(s->Colliders())}) {
    EXPECT_THROW(list->Add(second), platform::EInvalidOperation);
    EXPECT_THROW(list->Add(c), platform::EInvalidOperation);
    EXPECT_EQ(list->Count(), 0);
  }
  EXPECT_THROW(other.Frames()->Add(second), platform::EInvalidOperation);
  EXPECT_EQ(other.Frames()->Count(), 1);
  other.Frames()->Pop();
  other.Colliders()->Pop();
  s.reset();
  delete second;
  delete c;
  EXPECT_EQ(other.Frames()->Count(), 0);
}

TEST_F(AnimSkeleton, ArchivesRoundTripByteForByteWithAndWithoutColliders) {
  for (bool colliders : {false, true}) {
    TSkeleton s;
    BuildTree(s);
    s.BoneByID(3)->Color = 0x80FF0010u;
    AddFrame(s, {{1, 2, 3}, {4, 5, 6}}, {{0.1f, 0.2f, 0.3f}, {0, 0, 1}})->Name = "pose";
    TSkeletonFrame* qf = AddFrame(s, {{0, 0, 0}}, {});
    qf->TransformMode = sftQuaternion;
    qf->Quaternion.Add(QuatFromAxisAngle(XVector, 30));
    if (colliders) {
      for (int32_t id : {-1, 2}) {
        auto* c = new TSkeletonCollider();
        c->LocalMatrix = Translation(0.5f, id, 2);
        c->SetBone(id < 0 ? nullptr : s.BoneByID(id));
        c->SetOwner(s.Colliders());
        s.Colliders()->Add(c);
      }
    }
    const std::string a = s.SaveToString();
    ASSERT_GT(a.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(a[1]), colliders ? 1 : 0) << "version";

    TSkeleton t;
    t.LoadFromString(a);
    EXPECT_EQ(t.SaveToString(), a);
    EXPECT_EQ(t.BoneByName("hand")->Color, 0x80FF0010u);
    EXPECT_EQ(t.BoneByID(3)->Owner(), t.BoneByID(1));
    EXPECT_EQ(t.BoneByID(3)->Skeleton(), &t);
    EXPECT_EQ(t.Frames()->GetItem(1)->Owner(), t.Frames());
    if (colliders) {
      ASSERT_EQ(t.Colliders()->Count(), 2);
      EXPECT_EQ(t.Colliders()->GetItem(0)->Bone(), nullptr);
      EXPECT_EQ(t.Colliders()->GetItem(1)->Bone(), t.BoneByID(2));
    }
    // Reading again replaces everything.
    t.LoadFromString(a);
    EXPECT_EQ(t.RootBones()->Count(), 1);
    EXPECT_EQ(t.Frames()->Count(), 2);
  }
}

TEST_F(AnimSkeleton, UnknownVersionsAndHostileArchivesFailCleanly) {
  struct Case {
    const char* What;
    std::string Bytes;
    const char* Message;  // null: any platform exception
  };
  TSkeleton s;
  BuildTree(s);
  AddFrame(s, {{1, 2, 3}}, {{0, 0, 0}});
  const std::string good = s.SaveToString();

  platform::TStringStream badVersion;
  {
    TBinaryWriter w(badVersion);
    w.WriteInteger(2);
  }
  const Case cases[] = {
      {"skeleton version", badVersion.DataString(), "TSkeleton : unknown archive version 2"},
      {"bone id", ChainArchive(1, 0x12345678), "TSkeletonBone : invalid bone ID 305419896"},
      {"negative bone id", ChainArchive(2, -1), "TSkeletonBone : invalid bone ID -1"},
      {"bones nested past the limit", ChainArchive(cMaxArchiveNesting, 1), "ObjectList archive nested too deeply"},
  };
  for (const Case& c : cases) {
    TSkeleton t;
    try {
      t.LoadFromString(c.Bytes);
      ADD_FAILURE() << c.What;
    } catch (const platform::Exception& e) {
      if (c.Message) {
        EXPECT_EQ(e.Message(), c.Message) << c.What;
      }
    }
  }
  for (size_t n = 0; n < good.size(); ++n) {
    TSkeleton t;
    EXPECT_THROW(t.LoadFromString(good.substr(0, n)), platform::Exception) << n;
  }
}

// A bone is the list of its children, so a chain of bones nests lists as deep as it is long.
// The engine reads back every chain it writes, up to the nesting its reader takes (the root
// list is one level), and refuses to write a deeper one, or a bone ID no reader takes, before
// it writes anything.
TEST_F(AnimSkeleton, BoneChainsReadBackAsDeepAsTheyAreWritten) {
  {
    TSkeleton s;
    BuildChain(s, 3, 7);
    ASSERT_EQ(s.SaveToString(), ChainArchive(3, 7)) << "the hand-written archive is the engine's";
  }
  for (const int32_t depth : {64, 200, cMaxArchiveNesting - 1}) {
    SCOPED_TRACE(depth);
    TSkeleton s;
    BuildChain(s, depth, 1);
    const std::string bytes = s.SaveToString();
    TSkeleton back;
    back.LoadFromString(bytes);
    EXPECT_EQ(ChainDepth(back), depth);
    EXPECT_EQ(back.SaveToString(), bytes);
  }
  struct TCase {
    const char* What;
    int32_t Depth, ID;
    const char* Message;
  } cases[] = {
      {"too deep", cMaxArchiveNesting, 1, "ObjectList archive nested too deeply"},
      {"an ID past the file range", 2, cMaxSkeletonBoneID + 1, "TSkeletonBone : invalid bone ID 1048576"},
      {"a negative ID", 3, -5, "TSkeletonBone : invalid bone ID -5"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TSkeleton s;
    TSkeletonBone* last = BuildChain(s, c.Depth, c.ID);
    TPersistentObject* const saves[] = {&s, s.RootBones()};
    for (TPersistentObject* saved : saves) {
      platform::TMemoryStream out;
      try {
        saved->SaveToStream(out);
        ADD_FAILURE() << "written";
      } catch (const EFilerException& e) {
        EXPECT_EQ(e.Message(), c.Message);
      }
      EXPECT_EQ(out.Size(), 0);
    }
    // One bone fewer, and IDs a reader takes, are written and read back.
    if (c.Depth == cMaxArchiveNesting) delete last;
    for (TSkeletonBoneList* l = s.RootBones(); l->Count() == 1; l = l->GetItem(0)) l->GetItem(0)->BoneID = 2;
    TSkeleton back;
    back.LoadFromString(s.SaveToString());
    EXPECT_EQ(ChainDepth(back), ChainDepth(s));
  }
}

// A bone list owns its bones: clearing it (or cutting it with a smaller count or capacity)
// frees them, and taking one out (Delete, Pop) gives it up. Either way the bone no longer
// names the list, nor is it found by ID.
TEST_F(AnimSkeleton, EveryWayOutOfABoneListLetsTheBoneGo) {
  struct TCase {
    const char* What;
    bool FromRoot;  // the root list, else the arm
    bool Frees;
    std::function<TSkeletonBone*(TSkeletonBoneList&)> Go;  // the bone given up, if any
  } cases[] = {
      {"Clear", false, true, [](TSkeletonBoneList& L) { L.Clear(); return nullptr; }},
      {"Clear of the root list", true, true, [](TSkeletonBoneList& L) { L.Clear(); return nullptr; }},
      {"CleanFree", false, true, [](TSkeletonBoneList& L) { L.CleanFree(); return nullptr; }},
      {"SetCount(0)", false, true, [](TSkeletonBoneList& L) { L.SetCount(0); return nullptr; }},
      {"SetCapacity(0)", true, true, [](TSkeletonBoneList& L) { L.SetCapacity(0); return nullptr; }},
      {"Delete", false, false,
       [](TSkeletonBoneList& L) {
         TSkeletonBone* b = L.GetItem(0);
         L.Delete(0);
         return b;
       }},
      {"Pop", true, false, [](TSkeletonBoneList& L) { return static_cast<TSkeletonBone*>(L.Pop()); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TSkeleton s;
    BuildTree(s);
    TSkeletonBone* root = s.RootBones()->GetItem(0);
    TSkeletonBone* arm = root->GetItem(0);
    TSkeletonBone* hand = arm->GetItem(0);
    ASSERT_EQ(s.BoneByID(3), hand);
    const TFreeWatch handWatch(hand), armWatch(arm);
    TSkeletonBoneList& list = c.FromRoot ? static_cast<TSkeletonBoneList&>(*s.RootBones()) : *arm;
    TSkeletonBone* given = c.Go(list);
    EXPECT_EQ(handWatch.Freed(), c.Frees);
    EXPECT_EQ(s.FindBoneByID(3), nullptr);
    if (given) {
      EXPECT_EQ(given->Owner(), nullptr);
      EXPECT_EQ(given->Skeleton(), nullptr);
    }
    if (!c.FromRoot) {
      EXPECT_EQ(arm->Count(), 0);
      delete arm;  // leaves the root, touching no bone that went
      EXPECT_EQ(root->Count(), 1);
    } else {
      EXPECT_TRUE(armWatch.Freed() || given);
      EXPECT_EQ(s.RootBones()->Count(), 0);
    }
    delete given;
    EXPECT_FALSE(s.SaveToString().empty());
  }
}
