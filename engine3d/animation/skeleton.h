// The skeleton of a mesh: its bone tree, its frames (poses), the current pose built from
// them (a copy, an interpolation or a blend), the bone-by-ID table and the colliders.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine3d/animation/skeleton_bones.h"
#include "engine3d/animation/skeleton_frame.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_lists.h"

namespace engine3d {

class TGLBaseMesh;
class TSkeleton;
class TSkeletonColliderList;

// Owns its frames.
class TSkeletonFrameList : public TPersistentObjectList {
  PLATFORM_CLASS(TSkeletonFrameList, TPersistentObjectList)
public:
  explicit TSkeletonFrameList(TSkeleton* AOwner = nullptr) : FOwner(AOwner) {}
  ~TSkeletonFrameList() override;

  TSkeletonFrame* GetItem(int32_t Index) const {
    return static_cast<TSkeletonFrame*>(TPersistentObjectList::GetItem(Index));
  }
  // Checked access: the list's index error for a bad index.
  TSkeletonFrame* Frame(int32_t Index) const;
  TSkeleton* Owner() const { return FOwner; }

  // Detaches and frees every frame, then empties the list.
  void Clear() override;
  void CleanFree() override { Clear(); }
  void ReadFromArchive(TVirtualReader& Reader) override;

protected:
  // A frame is in one list, which owns it; taken out, it forgets the list.
  void BeforeItemAdded(platform::TObject* Item) override;
  void ItemRemoved(platform::TObject* Item) override;
  bool OwnsItem(const platform::TObject* Item) const override;
  platform::TClass ArchiveItemBaseClass() const override { return TSkeletonFrame::StaticClass(); }
  const char* EmptySlotName() const override { return "frame"; }

private:
  TSkeleton* FOwner;
};

class TSkeletonCollider : public TPersistentObject {
  PLATFORM_CLASS(TSkeletonCollider, TPersistentObject)
public:
  TSkeletonCollider() = default;
  // Leaves its owner list.
  ~TSkeletonCollider() override;

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  // Global := local × the bone's global matrix (and the mesh's absolute matrix).
  virtual void AlignCollider();

  TSkeletonColliderList* Owner() const { return FOwner; }
  void SetOwner(TSkeletonColliderList* V) { FOwner = V; }
  // Null once the bone is freed.
  TSkeletonBone* Bone() const { return FBone.Single(); }
  void SetBone(TSkeletonBone* V) { FBone.Set(V ? &V->FColliders : nullptr); }
  // The bone ID as read from an archive (-1 without a bone).
  int32_t FileBoneID() const { return FBoneID; }
  const TMatrix4f& GlobalMatrix() const { return FGlobalMatrix; }

  TMatrix4f LocalMatrix = IdentityHmgMatrix;
  bool AutoUpdate = true;

private:
  TSkeletonColliderList* FOwner = nullptr;
  TLinks<TSkeletonCollider, TSkeletonBone> FBone{this};
  int32_t FBoneID = -1;
  TMatrix4f FGlobalMatrix = IdentityHmgMatrix;
};

// Owns its colliders.
class TSkeletonColliderList : public TPersistentObjectList {
  PLATFORM_CLASS(TSkeletonColliderList, TPersistentObjectList)
public:
  explicit TSkeletonColliderList(TSkeleton* AOwner = nullptr) : FOwner(AOwner) {}
  ~TSkeletonColliderList() override;

  TSkeletonCollider* GetItem(int32_t Index) const {
    return static_cast<TSkeletonCollider*>(TPersistentObjectList::GetItem(Index));
  }
  TSkeleton* Owner() const { return FOwner; }

  void Clear() override;
  void CleanFree() override { Clear(); }
  // Resolves each collider's bone through the owner skeleton.
  void ReadFromArchive(TVirtualReader& Reader) override;
  void AlignColliders();

protected:
  // A collider is in one list, which owns it; taken out, it forgets the list.
  void BeforeItemAdded(platform::TObject* Item) override;
  void ItemRemoved(platform::TObject* Item) override;
  bool OwnsItem(const platform::TObject* Item) const override;
  platform::TClass ArchiveItemBaseClass() const override { return TSkeletonCollider::StaticClass(); }
  const char* EmptySlotName() const override { return "collider"; }

private:
  TSkeleton* FOwner;
};

// One term of a blended pose. External lists, when given, replace the interpolation of
// their kind for this term; they are not owned.
struct TBlendedLerpInfo {
  int32_t frameIndex1 = 0;
  int32_t frameIndex2 = 0;
  float lerpFactor = 0;
  float weight = 1;
  TAffineVectorList* externalPositions = nullptr;
  TAffineVectorList* externalRotations = nullptr;
  TQuaternionList* externalQuaternions = nullptr;
};

class TSkeleton : public TPersistentObject {
  PLATFORM_CLASS(TSkeleton, TPersistentObject)
public:
  explicit TSkeleton(TGLBaseMesh* AOwner = nullptr);
  ~TSkeleton() override;

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;

  TGLBaseMesh* Owner() const { return FOwner; }
  TSkeletonRootBoneList* RootBones() const { return FRootBones.get(); }
  TSkeletonFrameList* Frames() const { return FFrames.get(); }
  TSkeletonColliderList* Colliders() const { return FColliders.get(); }

  // Created on first use as a copy of frame 0 (an empty frame when there are none).
  TSkeletonFrame* CurrentFrame();
  void SetCurrentFrame(const TSkeletonFrame* Frame);

  // The table reaches the largest bone ID + 1: the list's index error for an ID beyond it,
  // null for a gap.
  TSkeletonBone* BoneByID(int32_t ID);
  TSkeletonBone* BoneByName(const std::string& Name);
  // As BoneByID, but null for any ID the table does not hold.
  TSkeletonBone* FindBoneByID(int32_t ID);
  // Also run when a bone of the table is freed or leaves the skeleton.
  void FlushBoneByIDCache();

  void Lerp(int32_t FrameIndex1, int32_t FrameIndex2, float LerpFactor);
  void BlendedLerps(const std::vector<TBlendedLerpInfo>& LerpInfos);
  // Poses the bones from the current frame, aligns the colliders and deforms the owner
  // mesh's visible skinned mesh objects.
  void MorphMesh(bool NormalizeNormals);
  void Synchronize(TSkeleton* Reference);
  void Clear();

private:
  // Bone IDs come from files: a table indexed by ID up to the largest would let one bone
  // make megabytes. Low IDs are indexed directly, up to a few per bone held; the rest,
  // sparse, are looked up by hash. Either way it costs what the bones do.
  struct TBoneIDTable {
    std::vector<TSkeletonBone*> Dense;
    std::unordered_map<int32_t, TSkeletonBone*> Sparse;
    int64_t Size = 0;  // largest ID + 1
  };
  void BuildBoneByIDTable();
  // Null when ID is outside the table or in a gap; Held tells which.
  TSkeletonBone* LookUpBoneID(int32_t ID, bool& Held);
  void TableBoneGone(TSkeletonBone* Bone);

  TGLBaseMesh* FOwner;
  std::unique_ptr<TSkeletonRootBoneList> FRootBones;
  std::unique_ptr<TSkeletonFrameList> FFrames;
  std::unique_ptr<TSkeletonFrame> FCurrentFrame;
  std::unique_ptr<TBoneIDTable> FBonesByIDCache;
  std::unique_ptr<TSkeletonColliderList> FColliders;
  // The bones the table holds; one of them going drops the table.
  TLinks<TSkeleton, TSkeletonBone> FTableBones{this, &TSkeleton::TableBoneGone};
};

}  // namespace engine3d
