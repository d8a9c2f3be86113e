// The bone tree of a skeleton: a bone list is a list of bones with a global matrix, the
// root list is the skeleton's top level and a bone is the list of its own children.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/base/links.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_types.h"

namespace engine3d {

class TSkeleton;
class TSkeletonBone;
class TSkeletonCollider;
struct TRenderContextInfo;

// Bone IDs index the frames' lists of positions and rotations; archives naming bones outside
// this range are refused. (The skeleton's bone-by-ID table costs what the bones do, whatever
// their IDs.)
inline constexpr int32_t cMaxSkeletonBoneID = (1 << 20) - 1;
// EFilerException "TSkeletonBone : invalid bone ID <n>" for an ID outside 0..cMaxSkeletonBoneID:
// the reader refuses it, and so the writer does.
void CheckFileBoneID(int32_t ID);

// Owns its bones: freeing the list frees every bone, and a freed bone leaves its list.
class TSkeletonBoneList : public TPersistentObjectList {
  PLATFORM_CLASS(TSkeletonBoneList, TPersistentObjectList)
public:
  explicit TSkeletonBoneList(TSkeleton* AOwner = nullptr);
  ~TSkeletonBoneList() override;

  // The list owns its bones: Clear (and so CleanFree) frees them, as a smaller count or
  // capacity frees those it cuts off.
  void Clear() override;
  void CleanFree() override { Clear(); }
  // Raises what reading this list's archive back would refuse, walking the tree without
  // recursion: bones nested deeper than the reader takes (Nesting levels already open around
  // the list), bone IDs outside the file range, empty slots.
  void CheckArchivable(int32_t Nesting) const;

  TSkeletonBone* GetItem(int32_t Index) const;
  TSkeletonBone* operator[](int32_t Index) const { return GetItem(Index); }
  TSkeleton* Skeleton() const { return FSkeleton; }
  // The whole subtree follows: bones belong to the skeleton of the list they are in.
  virtual void SetSkeleton(TSkeleton* V);

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;

  // Depth first: a bone tests itself, then its children in order; null when absent.
  virtual TSkeletonBone* BoneByID(int32_t ID);
  virtual TSkeletonBone* BoneByName(const std::string& Name);
  virtual void BuildList(TRenderContextInfo& rci) = 0;
  virtual void PrepareGlobalMatrices();

  TMatrix4f GlobalMatrix = IdentityHmgMatrix;

protected:
  // A bone joins one list: refused (EInvalidOperation) when it is still listed elsewhere or
  // here, when it is this list or holds it, or when it is no bone; else the list owns it.
  void BeforeItemAdded(platform::TObject* Item) override;
  // A bone taken out with Delete, Remove or Pop forgets this list and, with its subtree, the
  // skeleton.
  void ItemRemoved(platform::TObject* Item) override;
  bool OwnsItem(const platform::TObject* Item) const override;
  void AfterObjectCreated(platform::TObject* Obj) override;
  platform::TClass ArchiveItemBaseClass() const override;
  const char* EmptySlotName() const override { return "bone"; }

private:
  TSkeleton* FSkeleton;
};

// The skeleton's top level; its global matrix stays the identity, the parent of the roots.
class TSkeletonRootBoneList : public TSkeletonBoneList {
  PLATFORM_CLASS(TSkeletonRootBoneList, TSkeletonBoneList)
public:
  explicit TSkeletonRootBoneList(TSkeleton* AOwner = nullptr) : TSkeletonBoneList(AOwner) {}

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  void BuildList(TRenderContextInfo& rci) override;
};

class TSkeletonBone : public TSkeletonBoneList {
  PLATFORM_CLASS(TSkeletonBone, TSkeletonBoneList)
public:
  TSkeletonBone();
  // A new bone appended to AOwner (a bone or the root list), which then owns it.
  static TSkeletonBone* CreateOwned(TSkeletonBoneList* AOwner);
  // Frees the subtree, then leaves the owner list.
  ~TSkeletonBone() override;

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  void CleanFree() override;

  TSkeletonBone* BoneByID(int32_t ID) override;
  TSkeletonBone* BoneByName(const std::string& Name) override;
  void BuildList(TRenderContextInfo& rci) override;
  void PrepareGlobalMatrices() override;
  // Leaving a skeleton leaves its bone-by-ID table too.
  void SetSkeleton(TSkeleton* V) override;

  TSkeletonBoneList* Owner() const { return FOwner; }
  void SetOwner(TSkeletonBoneList* V) { FOwner = V; }

  std::string Name;
  int32_t BoneID = 0;
  // RGBA with red in the low byte.
  uint32_t Color = 0xFFFFFFFFu;

private:
  friend class TSkeleton;
  friend class TSkeletonCollider;
  TSkeletonBoneList* FOwner = nullptr;
  // The colliders placed on this bone, and the skeleton's table while it holds this bone:
  // both forget the bone when it goes.
  TLinks<TSkeletonBone, TSkeletonCollider> FColliders{this};
  TLinks<TSkeletonBone, TSkeleton> FIDTable{this};
};

}  // namespace engine3d
