/*
 * Keeps alternative shapes for a mesh object and copies one of them, or a blend of two, into the
 * object's own vertex and normal lists. The object holds a list of targets, and the list owns them
 * through a back pointer in each target. MorphTo, Lerp and Translate change the object's geometry
 * and then call ClearBuffersCurrent for the kind of data they touched. In an archive the targets
 * follow the inherited mesh data and a version number.
 */
#include "engine3d/animation/morph_mesh.h"

#include "engine3d/base/owned_list_items.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TMeshMorphTarget, TBaseMeshObject)
PLATFORM_CLASS_INFO(TMeshMorphTargetList, TPersistentObjectList)
PLATFORM_CLASS_INFO(TMorphableMeshObject, TMeshObject)

// --- TMeshMorphTarget ---------------------------------------------------------------------

TMeshMorphTarget* TMeshMorphTarget::CreateOwned(TMeshMorphTargetList* AOwner) {
  auto* t = new TMeshMorphTarget();
  if (AOwner) AOwner->Add(t);  // sets its owner
  return t;
}

TMeshMorphTarget::~TMeshMorphTarget() {
  // A target deleted on its own must leave the list, which would otherwise keep a dangling
  // pointer.
  if (FOwner) FOwner->Remove(this);
}

void TMeshMorphTarget::WriteToArchive(TVirtualWriter& Writer) const {
  TBaseMeshObject::WriteToArchive(Writer);
  Writer.WriteInteger(0);
}

void TMeshMorphTarget::ReadFromArchive(TVirtualReader& Reader) {
  TBaseMeshObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
}

// --- TMeshMorphTargetList -----------------------------------------------------------------

TMeshMorphTargetList::~TMeshMorphTargetList() { TMeshMorphTargetList::Clear(); }

void TMeshMorphTargetList::Translate(const TAffineVector& Delta) {
  for (int32_t i = 0; i < Count(); ++i)
    if (TMeshMorphTarget* t = GetItem(i)) t->Translate(Delta);
}

void TMeshMorphTargetList::Clear() {
  for (int32_t i = 0; i < Count(); ++i)
    if (TMeshMorphTarget* t = GetItem(i)) t->SetOwner(nullptr);
  // The owners are cleared by now, so a target's destructor does not call Remove on the list that
  // is freeing it.
  FreeItems();
  TPersistentObjectList::Clear();
}

void TMeshMorphTargetList::BeforeItemAdded(platform::TObject* Item) {
  AdmitOwnedItem<TMeshMorphTarget>(*this, Item, "morph target", "morph target list");
}

bool TMeshMorphTargetList::OwnsItem(const platform::TObject* Item) const {
  return HoldsOwnedItem<TMeshMorphTarget>(*this, Item);
}

void TMeshMorphTargetList::ItemRemoved(platform::TObject* Item) { ReleaseOwnedItem<TMeshMorphTarget>(*this, Item); }

void TMeshMorphTargetList::ReadFromArchive(TVirtualReader& Reader) {
  Clear();
  TPersistentObjectList::ReadFromArchive(Reader);
  for (int32_t i = 0; i < Count(); ++i) {
    GetItem(i)->SetOwner(this);
  }
}

void TMeshMorphTargetList::Assign(const platform::TPersistent* Source) {
  auto* src = dynamic_cast<const TMeshMorphTargetList*>(Source);
  if (!src) {
    TPersistentObjectList::Assign(Source);
    return;
  }
  // Must come before Clear, which would free the very targets about to be copied.
  if (src == this) return;
  Clear();
  // Empty slots are not copied, so later targets move down: a source of A, empty, B gives A, B,
  // and B goes from index 2 to 1.
  for (int32_t i = 0; i < src->Count(); ++i)
    if (const TMeshMorphTarget* t = src->GetItem(i)) TMeshMorphTarget::CreateOwned(this)->Assign(t);
}

// --- TMorphableMeshObject -----------------------------------------------------------------

TMorphableMeshObject::TMorphableMeshObject() : FMorphTargets(std::make_unique<TMeshMorphTargetList>(this)) {}

TMorphableMeshObject* TMorphableMeshObject::CreateOwned(TMeshObjectList* AOwner) {
  auto* m = new TMorphableMeshObject();
  AddOwned(AOwner, m);
  return m;
}

TMorphableMeshObject::~TMorphableMeshObject() = default;

void TMorphableMeshObject::Assign(const platform::TPersistent* Source) {
  TMeshObject::Assign(Source);
  if (auto* src = dynamic_cast<const TMorphableMeshObject*>(Source)) FMorphTargets->Assign(src->FMorphTargets.get());
}

void TMorphableMeshObject::WriteToArchive(TVirtualWriter& Writer) const {
  TMeshObject::WriteToArchive(Writer);
  Writer.WriteInteger(0);
  FMorphTargets->WriteToArchive(Writer);
}

void TMorphableMeshObject::ReadFromArchive(TVirtualReader& Reader) {
  TMeshObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
  FMorphTargets->ReadFromArchive(Reader);
}

void TMorphableMeshObject::Clear() {
  TMeshObject::Clear();
  FMorphTargets->Clear();
}

void TMorphableMeshObject::Translate(const TAffineVector& Delta) {
  TMeshObject::Translate(Delta);
  // The targets move along with the object; otherwise the next MorphTo would put it back at its
  // old place.
  FMorphTargets->Translate(Delta);
  ClearBuffersCurrent(cbVertices);
}

void TMorphableMeshObject::MorphTo(int32_t MorphTargetIndex) {
  if (MorphTargetIndex == 0 && FMorphTargets->Count() == 0) return;
  PLATFORM_ASSERT(MorphTargetIndex >= 0 && MorphTargetIndex < FMorphTargets->Count());
  TMeshMorphTarget* t = FMorphTargets->GetItem(MorphTargetIndex);
  if (!t) return;  // an empty slot a larger count left: no shape to take
  // Vertices and normals are taken independently: a target that has only normals leaves the
  // object's vertices as they are.
  if (t->Vertices()->Count() > 0) {
    Vertices()->Assign(t->Vertices());
    ClearBuffersCurrent(cbVertices);
  }
  if (t->Normals()->Count() > 0) {
    Normals()->Assign(t->Normals());
    ClearBuffersCurrent(cbNormals);
  }
}

void TMorphableMeshObject::Lerp(int32_t MorphTargetIndex1, int32_t MorphTargetIndex2, float LerpFactor) {
  PLATFORM_ASSERT(MorphTargetIndex1 >= 0 && MorphTargetIndex1 < FMorphTargets->Count() && MorphTargetIndex2 >= 0 &&
                  MorphTargetIndex2 < FMorphTargets->Count());
  // The exact ends copy one target's data unblended. In between, a factor of 0.25 takes an x of 2
  // in the first target and 6 in the second to 3.
  if (LerpFactor == 0) {
    MorphTo(MorphTargetIndex1);
    return;
  }
  if (LerpFactor == 1) {
    MorphTo(MorphTargetIndex2);
    return;
  }
  TMeshMorphTarget* t1 = FMorphTargets->GetItem(MorphTargetIndex1);
  TMeshMorphTarget* t2 = FMorphTargets->GetItem(MorphTargetIndex2);
  if (!t1 || !t2) return;
  if (t1->Vertices()->Count() > 0) {
    Vertices()->Lerp(t1->Vertices(), t2->Vertices(), LerpFactor);
    ClearBuffersCurrent(cbVertices);
  }
  if (t1->Normals()->Count() > 0) {
    Normals()->Lerp(t1->Normals(), t2->Normals(), LerpFactor);
    // Blending shortens unit normals: halfway between (1,0,0) and (0,1,0) lies (0.5,0.5,0), whose
    // length is about 0.71.
    Normals()->Normalize();
    ClearBuffersCurrent(cbNormals);
  }
}

}  // namespace engine3d
