// Morphable mesh objects: alternative vertex and normal sets of one topology (morph
// targets); the object takes one target's shape or a linear blend of two.
#pragma once

#include <cstdint>

#include "engine3d/mesh/mesh_object.h"

namespace engine3d {

class TMeshMorphTargetList;
class TMorphableMeshObject;

class TMeshMorphTarget : public TBaseMeshObject {
  PLATFORM_CLASS(TMeshMorphTarget, TBaseMeshObject)
public:
  TMeshMorphTarget() = default;
  // A new target appended to AOwner, which then owns it.
  static TMeshMorphTarget* CreateOwned(TMeshMorphTargetList* AOwner);
  // Leaves its owner list.
  ~TMeshMorphTarget() override;

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;

  TMeshMorphTargetList* Owner() const { return FOwner; }
  void SetOwner(TMeshMorphTargetList* V) { FOwner = V; }

private:
  TMeshMorphTargetList* FOwner = nullptr;
};

// Owns its targets.
class TMeshMorphTargetList : public TPersistentObjectList {
  PLATFORM_CLASS(TMeshMorphTargetList, TPersistentObjectList)
public:
  explicit TMeshMorphTargetList(TMorphableMeshObject* AOwner = nullptr) : FOwner(AOwner) {}
  ~TMeshMorphTargetList() override;

  TMeshMorphTarget* GetItem(int32_t Index) const {
    return static_cast<TMeshMorphTarget*>(TPersistentObjectList::GetItem(Index));
  }
  TMeshMorphTarget* operator[](int32_t Index) const { return GetItem(Index); }
  TMorphableMeshObject* Owner() const { return FOwner; }

  void Translate(const TAffineVector& Delta);
  void Clear() override;
  void CleanFree() override { Clear(); }
  void ReadFromArchive(TVirtualReader& Reader) override;
  void Assign(const platform::TPersistent* Source) override;

protected:
  // A target is in one list, which owns it; taken out, it forgets the list.
  void BeforeItemAdded(platform::TObject* Item) override;
  void ItemRemoved(platform::TObject* Item) override;
  bool OwnsItem(const platform::TObject* Item) const override;
  platform::TClass ArchiveItemBaseClass() const override { return TMeshMorphTarget::StaticClass(); }
  const char* EmptySlotName() const override { return "morph target"; }

private:
  TMorphableMeshObject* FOwner;
};

class TMorphableMeshObject : public TMeshObject {
  PLATFORM_CLASS(TMorphableMeshObject, TMeshObject)
public:
  TMorphableMeshObject();
  static TMorphableMeshObject* CreateOwned(TMeshObjectList* AOwner);
  ~TMorphableMeshObject() override;

  void Assign(const platform::TPersistent* Source) override;
  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  void Clear() override;
  void Translate(const TAffineVector& Delta) override;

  // Takes target I's vertices and normals (those it has). An index outside the list is an
  // assertion error, except 0 on an object without targets, which changes nothing.
  virtual void MorphTo(int32_t MorphTargetIndex);
  // Linear blend of two targets; normals re-normalised except at the ends (0 and 1).
  virtual void Lerp(int32_t MorphTargetIndex1, int32_t MorphTargetIndex2, float LerpFactor);

  TMeshMorphTargetList* MorphTargets() const { return FMorphTargets.get(); }

private:
  std::unique_ptr<TMeshMorphTargetList> FMorphTargets;
};

}  // namespace engine3d
