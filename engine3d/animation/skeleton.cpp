/*
 * Holds a mesh's bone tree, stored poses and colliders, and turns a chosen pose into deformed
 * geometry. SetCurrentFrame, Lerp and BlendedLerps build a separate frame and install it as the
 * current one; MorphMesh then derives the bone matrices from it, moves the colliders and has the
 * skinned meshes deform. The lists own their items, and clear each item's back pointer before
 * freeing it. Lookup by bone ID goes through a table built on demand and dropped when one of its
 * bones goes away.
 */
#include "engine3d/animation/skeleton.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/owned_list_items.h"
#include "engine3d/mesh/base_mesh.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TSkeletonFrameList, TPersistentObjectList)
PLATFORM_CLASS_INFO(TSkeletonCollider, TPersistentObject)
PLATFORM_CLASS_INFO(TSkeletonColliderList, TPersistentObjectList)
PLATFORM_CLASS_INFO(TSkeleton, TPersistentObject)

// --- TSkeletonFrameList -------------------------------------------------------------------

TSkeletonFrameList::~TSkeletonFrameList() { TSkeletonFrameList::Clear(); }

// Lerp and BlendedLerps fetch their frames through here, so a bad index raises before the current
// pose is replaced.
TSkeletonFrame* TSkeletonFrameList::Frame(int32_t Index) const {
  // An empty slot (a larger count leaves them) holds no frame to pose from.
  if (Index < 0 || Index >= Count() || !GetItem(Index)) RaiseIndexError();
  return GetItem(Index);
}

void TSkeletonFrameList::Clear() {
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonFrame* f = GetItem(i)) f->SetOwner(nullptr);
  // With the owners already cleared, a dying frame has no list to call back into while the list is
  // being emptied.
  FreeItems();
  TPersistentObjectList::Clear();
}

void TSkeletonFrameList::BeforeItemAdded(platform::TObject* Item) {
  AdmitOwnedItem<TSkeletonFrame>(*this, Item, "skeleton frame", "skeleton frame list");
}

bool TSkeletonFrameList::OwnsItem(const platform::TObject* Item) const {
  return HoldsOwnedItem<TSkeletonFrame>(*this, Item);
}

void TSkeletonFrameList::ItemRemoved(platform::TObject* Item) { ReleaseOwnedItem<TSkeletonFrame>(*this, Item); }

void TSkeletonFrameList::ReadFromArchive(TVirtualReader& Reader) {
  Clear();
  TPersistentObjectList::ReadFromArchive(Reader);
  for (int32_t i = 0; i < Count(); ++i) {
    GetItem(i)->SetOwner(this);
  }
}

// --- TSkeletonCollider --------------------------------------------------------------------

TSkeletonCollider::~TSkeletonCollider() {
  if (FOwner) FOwner->Remove(this);
}

void TSkeletonCollider::WriteToArchive(TVirtualWriter& Writer) const {
  TPersistentObject::WriteToArchive(Writer);
  Writer.WriteInteger(0);
  // The bone is stored by ID, since a pointer means nothing in a file; -1 stands for no bone.
  Writer.WriteInteger(Bone() ? Bone()->BoneID : -1);
  uint8_t raw[64];
  // Row by row, little-endian on any host: element [2][1] goes to byte (2*4+1)*4 = 36.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) platform::PutLEFloat(raw + (r * 4 + c) * 4, LocalMatrix[r][c]);
  Writer.Write(raw, sizeof(raw));
}

void TSkeletonCollider::ReadFromArchive(TVirtualReader& Reader) {
  TPersistentObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
  // The ID is only remembered here. The collider list turns it into a bone link once the collider
  // has its owner, through which the skeleton is reached.
  FBoneID = Reader.ReadInteger();
  uint8_t raw[64];
  Reader.Read(raw, sizeof(raw));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) LocalMatrix[r][c] = platform::GetLEFloat(raw + (r * 4 + c) * 4);
}

// Reads the bone's GlobalMatrix as it stands, so PrepareGlobalMatrices must have run for the
// current pose. Without a bone the local matrix alone gives the placement.
void TSkeletonCollider::AlignCollider() {
  TSkeletonBone* bone = Bone();
  if (!bone) {
    FGlobalMatrix = LocalMatrix;
    return;
  }
  TMatrix4f m = bone->GlobalMatrix;
  TSkeleton* skeleton = FOwner ? FOwner->Owner() : nullptr;
  // The product runs local, then bone, then mesh. With pure translations along x of 1, 10 and 100,
  // the collider ends at 111.
  if (skeleton && skeleton->Owner()) m = Mat4Mul(bone->GlobalMatrix, skeleton->Owner()->CopyAbsoluteMatrix());
  Mat4MulSafe(LocalMatrix, m, FGlobalMatrix);
}

// --- TSkeletonColliderList ----------------------------------------------------------------

TSkeletonColliderList::~TSkeletonColliderList() { TSkeletonColliderList::Clear(); }

void TSkeletonColliderList::Clear() {
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonCollider* c = GetItem(i)) c->SetOwner(nullptr);
  FreeItems();
  TPersistentObjectList::Clear();
}

void TSkeletonColliderList::BeforeItemAdded(platform::TObject* Item) {
  AdmitOwnedItem<TSkeletonCollider>(*this, Item, "skeleton collider", "skeleton collider list");
}

bool TSkeletonColliderList::OwnsItem(const platform::TObject* Item) const {
  return HoldsOwnedItem<TSkeletonCollider>(*this, Item);
}

void TSkeletonColliderList::ItemRemoved(platform::TObject* Item) {
  ReleaseOwnedItem<TSkeletonCollider>(*this, Item);
}

void TSkeletonColliderList::ReadFromArchive(TVirtualReader& Reader) {
  Clear();
  TPersistentObjectList::ReadFromArchive(Reader);
  for (int32_t i = 0; i < Count(); ++i) {
    TSkeletonCollider* c = GetItem(i);
    c->SetOwner(this);
    // Needs the bones to be in place already. An ID past the skeleton's table raises the index
    // error, while one that falls in a gap leaves the collider without a bone.
    if (c->FileBoneID() != -1 && FOwner) c->SetBone(FOwner->BoneByID(c->FileBoneID()));
  }
}

void TSkeletonColliderList::AlignColliders() {
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonCollider* c = GetItem(i); c && c->AutoUpdate) c->AlignCollider();
}

// --- TSkeleton ----------------------------------------------------------------------------

TSkeleton::TSkeleton(TGLBaseMesh* AOwner)
    : FOwner(AOwner),
      FRootBones(std::make_unique<TSkeletonRootBoneList>(this)),
      FFrames(std::make_unique<TSkeletonFrameList>(this)),
      FColliders(std::make_unique<TSkeletonColliderList>(this)) {}

TSkeleton::~TSkeleton() {
  // Dropped first, which unlinks the table from the bones, so that freeing them below does not
  // call back into this skeleton.
  FlushBoneByIDCache();
  FCurrentFrame.reset();
  FFrames.reset();
  FRootBones.reset();
  FColliders.reset();
}

void TSkeleton::WriteToArchive(TVirtualWriter& Writer) const {
  // What the reader would refuse is refused before anything is written: a bone tree nested
  // too deeply or with IDs outside the file range, empty slots in any list.
  FRootBones->CheckArchivable(Writer.NestingLevel);
  FFrames->CheckArchivableSlots();
  FColliders->CheckArchivableSlots();
  TPersistentObject::WriteToArchive(Writer);
  // Version 1 means that a collider list follows the frames. A skeleton without colliders is
  // written as version 0, with no list at all, and the reader uses the number to decide whether to
  // expect one.
  const bool colliders = FColliders->Count() > 0;
  Writer.WriteInteger(colliders ? 1 : 0);
  FRootBones->WriteToArchive(Writer);
  FFrames->WriteToArchive(Writer);
  if (colliders) FColliders->WriteToArchive(Writer);
}

void TSkeleton::ReadFromArchive(TVirtualReader& Reader) {
  TPersistentObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0 && version != 1) RaiseArchiveVersionError(version);
  // Comes after the version check, so an unsupported version is refused while the present bones
  // and frames are still there.
  Clear();
  // The order matches the writer's, and bones must precede colliders, whose IDs are looked up in
  // this tree.
  FRootBones->ReadFromArchive(Reader);
  FFrames->ReadFromArchive(Reader);
  if (version == 1) FColliders->ReadFromArchive(Reader);
}

TSkeletonFrame* TSkeleton::CurrentFrame() {
  if (!FCurrentFrame) {
    if (FFrames->Count() > 0 && FFrames->GetItem(0)) {
      // A clone, so that changes to the current pose do not alter the stored frame 0.
      std::unique_ptr<TPersistentObject> clone = FFrames->GetItem(0)->CreateClone();
      FCurrentFrame.reset(static_cast<TSkeletonFrame*>(clone.release()));
    } else {
      // Nothing to copy: an empty pose, so bones keep their parents' placement.
      FCurrentFrame = std::make_unique<TSkeletonFrame>();
    }
  }
  return FCurrentFrame.get();
}

void TSkeleton::SetCurrentFrame(const TSkeletonFrame* Frame) {
  PLATFORM_ASSERT(Frame != nullptr);
  // The clone is made before the old frame is released, so passing the current frame itself works.
  std::unique_ptr<TPersistentObject> clone = Frame->CreateClone();
  FCurrentFrame.reset(static_cast<TSkeletonFrame*>(clone.release()));
}

// Collects the bones of the whole tree first, then links each to this skeleton and sorts them into
// a directly indexed part and a hashed part. Run by the first lookup after a flush.
void TSkeleton::BuildBoneByIDTable() {
  std::vector<std::pair<int32_t, TSkeletonBone*>> bones;
  // The lambda receives itself as a parameter in order to recurse. A bone is also the list of its
  // children, so it can be passed on as the next list.
  const auto walk = [&bones](auto& self, TSkeletonBoneList* list) -> void {
    for (int32_t i = 0; i < list->Count(); ++i) {
      TSkeletonBone* b = list->GetItem(i);
      if (!b) continue;  // an empty slot a larger count left
      // Bones built in code may carry any ID; a negative one has no place in the table.
      if (b->BoneID >= 0) bones.emplace_back(b->BoneID, b);
      self(self, b);
    }
  };
  walk(walk, FRootBones.get());
  FlushBoneByIDCache();
  // Through these links a bone that is freed or leaves the skeleton reports to TableBoneGone, so
  // the table does not keep a dead pointer.
  for (const auto& e : bones) FTableBones.Link(e.second->FIDTable);
  auto table = std::make_unique<TBoneIDTable>();
  // Computed in 64 bits, since adding 1 to the largest int32_t ID would overflow.
  for (const auto& e : bones) table->Size = std::max<int64_t>(table->Size, int64_t(e.first) + 1);
  // Ten bones with a largest ID of 5000 get 64 direct slots, and IDs from 64 up are hashed. A
  // hundred bones with a largest ID of 119 get 120 slots, below the limit of 400, and hash
  // nothing.
  const int64_t dense = std::min<int64_t>(table->Size, std::max<int64_t>(64, int64_t(bones.size()) * 4));
  table->Dense.assign(static_cast<size_t>(dense), nullptr);
  // Depth-first order: a later bone with the same ID takes the place.
  for (const auto& [id, b] : bones) {
    if (id < dense)
      table->Dense[static_cast<size_t>(id)] = b;
    else
      table->Sparse[id] = b;
  }
  FBonesByIDCache = std::move(table);
}

TSkeletonBone* TSkeleton::LookUpBoneID(int32_t ID, bool& Held) {
  if (!FBonesByIDCache) BuildBoneByIDTable();
  const TBoneIDTable& t = *FBonesByIDCache;
  // Held separates a gap from an ID out of range. With bones 0, 1 and 5 the size is 6: ID 3 gives
  // null with Held true, ID 6 gives null with Held false.
  Held = ID >= 0 && ID < t.Size;
  if (!Held) return nullptr;
  if (static_cast<size_t>(ID) < t.Dense.size()) return t.Dense[static_cast<size_t>(ID)];
  const auto it = t.Sparse.find(ID);
  return it == t.Sparse.end() ? nullptr : it->second;
}

TSkeletonBone* TSkeleton::BoneByID(int32_t ID) {
  bool held = false;
  TSkeletonBone* b = LookUpBoneID(ID, held);
  if (!held) FRootBones->RaiseIndexError();
  return b;
}

TSkeletonBone* TSkeleton::FindBoneByID(int32_t ID) {
  bool held = false;
  return LookUpBoneID(ID, held);
}

void TSkeleton::FlushBoneByIDCache() {
  FBonesByIDCache.reset();
  FTableBones.UnlinkAll();
}

void TSkeleton::TableBoneGone(TSkeletonBone* Bone) {
  (void)Bone;
  // The whole table goes, not one entry: the lost bone may have hidden another with the same ID,
  // which the next build will find.
  FlushBoneByIDCache();
}

TSkeletonBone* TSkeleton::BoneByName(const std::string& Name) { return FRootBones->BoneByName(Name); }

void TSkeleton::Lerp(int32_t FrameIndex1, int32_t FrameIndex2, float LerpFactor) {
  TSkeletonFrame* f1 = FFrames->Frame(FrameIndex1);
  TSkeletonFrame* f2 = FFrames->Frame(FrameIndex2);
  // Built apart and moved in at the end, so the old pose stays until the new one is complete.
  auto frame = std::make_unique<TSkeletonFrame>();
  frame->TransformMode = f1->TransformMode;
  frame->Position.Lerp(&f1->Position, &f2->Position, LerpFactor);
  // The first frame's mode decides which rotation list is blended; the second frame needs its data
  // in the same form.
  if (frame->TransformMode == sftRotation)
    frame->Rotation.AngleLerp(&f1->Rotation, &f2->Rotation, LerpFactor);
  else
    frame->Quaternion.Lerp(&f1->Quaternion, &f2->Quaternion, LerpFactor);
  FCurrentFrame = std::move(frame);
}

void TSkeleton::BlendedLerps(const std::vector<TBlendedLerpInfo>& LerpInfos) {
  PLATFORM_ASSERT(!LerpInfos.empty());
  const TBlendedLerpInfo& first = LerpInfos[0];
  if (LerpInfos.size() == 1) {
    Lerp(first.frameIndex1, first.frameIndex2, first.lerpFactor);
    return;
  }
  TSkeletonFrame* f1 = FFrames->Frame(first.frameIndex1);
  TSkeletonFrame* f2 = FFrames->Frame(first.frameIndex2);
  auto frame = std::make_unique<TSkeletonFrame>();
  frame->TransformMode = f1->TransformMode;

  frame->Position.Lerp(&f1->Position, &f2->Position, first.lerpFactor);
  // Scales the first term's positions before the other terms are combined with them: an x of 4
  // with weight 0.5 enters the blend as 2.
  if (first.weight != 1) frame->Position.Scale(first.weight);
  for (size_t i = 1; i < LerpInfos.size(); ++i) {
    const TBlendedLerpInfo& info = LerpInfos[i];
    if (info.externalPositions) {
      frame->Position.Combine(info.externalPositions, 1);
    } else {
      // The term is interpolated into a temporary list, then combined with the result so far.
      TAffineVectorList scratch;
      scratch.Lerp(&FFrames->Frame(info.frameIndex1)->Position, &FFrames->Frame(info.frameIndex2)->Position,
                   info.lerpFactor);
      frame->Position.AngleCombine(&scratch, 1);
    }
  }

  // The mode comes from the first term's first frame, so the later terms must supply rotations of
  // that kind, in their frames or in external lists.
  switch (frame->TransformMode) {
    case sftRotation:
      frame->Rotation.AngleLerp(&f1->Rotation, &f2->Rotation, first.lerpFactor);
      for (size_t i = 1; i < LerpInfos.size(); ++i) {
        const TBlendedLerpInfo& info = LerpInfos[i];
        if (info.externalRotations) {
          frame->Rotation.AngleCombine(info.externalRotations, 1);
        } else {
          TAffineVectorList scratch;
          scratch.AngleLerp(&FFrames->Frame(info.frameIndex1)->Rotation, &FFrames->Frame(info.frameIndex2)->Rotation,
                            info.lerpFactor);
          frame->Rotation.AngleCombine(&scratch, 1);
        }
      }
      break;
    case sftQuaternion:
      frame->Quaternion.Lerp(&f1->Quaternion, &f2->Quaternion, first.lerpFactor);
      for (size_t i = 1; i < LerpInfos.size(); ++i) {
        const TBlendedLerpInfo& info = LerpInfos[i];
        if (info.externalQuaternions) {
          frame->Quaternion.Combine(info.externalQuaternions, 1);
        } else {
          TQuaternionList scratch;
          scratch.Lerp(&FFrames->Frame(info.frameIndex1)->Quaternion, &FFrames->Frame(info.frameIndex2)->Quaternion,
                       info.lerpFactor);
          frame->Quaternion.Combine(&scratch, 1);
        }
      }
      break;
  }
  FCurrentFrame = std::move(frame);
}

void TSkeleton::MorphMesh(bool NormalizeNormals) {
  if (!FOwner) return;
  TMeshObjectList* meshes = FOwner->MeshObjects();
  if (meshes->Count() == 0) return;
  // Must come first: the colliders read the bones' global matrices, which until now still describe
  // the previous pose.
  FRootBones->PrepareGlobalMatrices();
  if (FColliders->Count() > 0) FColliders->AlignColliders();
  for (int32_t i = 0; i < meshes->Count(); ++i) {
    auto* m = dynamic_cast<TSkeletonMeshObject*>(meshes->GetItem(i));
    if (m && m->Visible) m->ApplyCurrentSkeletonFrame(NormalizeNormals);
  }
}

void TSkeleton::Synchronize(TSkeleton* Reference) {
  // Copies the reference's pose, not its bones. Local matrices are picked by bone ID, so equal IDs
  // should mean corresponding bones in both skeletons.
  CurrentFrame()->Assign(Reference->CurrentFrame());
  MorphMesh(true);
}

void TSkeleton::Clear() {
  // Flushed before the bones go, so they are freed without each one reporting to the table.
  FlushBoneByIDCache();
  FRootBones->CleanFree();
  FFrames->Clear();
  // Dropped along with the frames, so the next CurrentFrame call starts from the frames present
  // then.
  FCurrentFrame.reset();
  FColliders->Clear();
}

}  // namespace engine3d
