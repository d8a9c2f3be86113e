/*
 * Implements the bone tree, in which every bone is itself a list of child bones below one root
 * list. Adding a bone sets its owner and skeleton, and removing it clears both, which also
 * withdraws it from the skeleton's ID table. Posing runs from the roots down, each bone combining
 * its entry in the current frame with its parent's finished matrix. The tree can also be searched,
 * archived, and drawn as points and lines with OpenGL.
 */
#include "engine3d/animation/skeleton_bones.h"

#include <string>
#include <utility>
#include <vector>

#include "engine3d/animation/skeleton.h"
#include "engine3d/base/matrix_geometry.h"
#include "engine3d/base/owned_list_items.h"
#include "engine3d/opengl/gl_entry_points.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TSkeletonBoneList, TPersistentObjectList)
PLATFORM_CLASS_INFO(TSkeletonRootBoneList, TSkeletonBoneList)
PLATFORM_CLASS_INFO(TSkeletonBone, TSkeletonBoneList)

void CheckFileBoneID(int32_t ID) {
  // Applied on writing as well as on reading, so an ID the reader would refuse does not get into a
  // file.
  if (ID < 0 || ID > cMaxSkeletonBoneID) throw EFilerException("TSkeletonBone : invalid bone ID " + std::to_string(ID));
}

// --- TSkeletonBoneList --------------------------------------------------------------------

TSkeletonBoneList::TSkeletonBoneList(TSkeleton* AOwner) : FSkeleton(AOwner) {}

TSkeletonBoneList::~TSkeletonBoneList() { TSkeletonBoneList::Clear(); }

void TSkeletonBoneList::Clear() {
  // The list owns its bones: they forget it, then go (with their subtrees), so that neither
  // their end nor a later one reaches the list.
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonBone* b = GetItem(i); b && b->Owner() == this) b->SetOwner(nullptr);
  FreeItems();
  TPersistentObjectList::Clear();
}

void TSkeletonBoneList::CheckArchivable(int32_t Nesting) const {
  // Without recursion: the tree may be deeper than the archive takes.
  std::vector<std::pair<const TSkeletonBoneList*, int32_t>> pending{{this, Nesting + 1}};
  while (!pending.empty()) {
    // Copied out before the pop, as the entry is gone afterwards. Levels count the nested lists:
    // starting from nesting 0, the outer list is level 1, its bones 2 and their children 3.
    const auto [list, level] = pending.back();
    pending.pop_back();
    if (level > cMaxArchiveNesting) RaiseArchiveNestingError();
    for (int32_t i = 0; i < list->Count(); ++i) {
      const TSkeletonBone* b = list->GetItem(i);
      if (!b) throw EFilerException(list->ClassName() + " : empty bone");
      CheckFileBoneID(b->BoneID);
      pending.emplace_back(b, level + 1);
    }
  }
}

TSkeletonBone* TSkeletonBoneList::GetItem(int32_t Index) const {
  return static_cast<TSkeletonBone*>(TPersistentObjectList::GetItem(Index));
}

platform::TClass TSkeletonBoneList::ArchiveItemBaseClass() const { return TSkeletonBone::StaticClass(); }

void TSkeletonBoneList::SetSkeleton(TSkeleton* V) {
  FSkeleton = V;
  // Passes through each bone's own SetSkeleton, so the change reaches the whole subtree and takes
  // every bone out of the old ID table.
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonBone* b = GetItem(i)) b->SetSkeleton(V);
}

void TSkeletonBoneList::AfterObjectCreated(platform::TObject* Obj) {
  // The owner is set when the read bone is added.
  static_cast<TSkeletonBone*>(Obj)->SetSkeleton(FSkeleton);
}

void TSkeletonBoneList::BeforeItemAdded(platform::TObject* Item) {
  if (!Item) return;  // an archive's empty slot, refused once the list is read
  auto* bone = dynamic_cast<TSkeletonBone*>(Item);
  if (!bone) throw platform::EInvalidOperation("Only bones can be added to a bone list");
  // The owner pointer alone does not count as membership; the bone is refused only if that list
  // really contains it.
  if (bone->Owner() && bone->Owner()->IndexOf(bone) >= 0)
    throw platform::EInvalidOperation("A bone can be in one bone list only");
  // Climbs from this list to the root, where the cast to a bone fails and ends the loop. If A
  // holds B, adding A to B is caught on the second step, when B's owner turns out to be A.
  for (TSkeletonBoneList* l = this; l;) {
    if (l == bone) throw platform::EInvalidOperation("A bone cannot be placed under itself or its descendants");
    auto* b = dynamic_cast<TSkeletonBone*>(l);
    l = b ? b->Owner() : nullptr;
  }
  // Changed only after all checks have passed, so a refused bone keeps its owner and skeleton.
  bone->SetOwner(this);
  bone->SetSkeleton(FSkeleton);
}

bool TSkeletonBoneList::OwnsItem(const platform::TObject* Item) const {
  return HoldsOwnedItem<TSkeletonBone>(*this, Item);
}

void TSkeletonBoneList::ItemRemoved(platform::TObject* Item) {
  auto* bone = dynamic_cast<TSkeletonBone*>(Item);
  if (bone && bone->Owner() == this) {
    bone->SetOwner(nullptr);
    // Also unlinks the bone from the ID table, which makes the skeleton drop it.
    bone->SetSkeleton(nullptr);
  }
}

void TSkeletonBoneList::WriteToArchive(TVirtualWriter& Writer) const {
  // Saved by itself, the tree is checked whole before anything is written.
  if (Writer.NestingLevel == 0) CheckArchivable(0);
  TPersistentObjectList::WriteToArchive(Writer);
  Writer.WriteInteger(0);
}

void TSkeletonBoneList::ReadFromArchive(TVirtualReader& Reader) {
  TPersistentObjectList::ReadFromArchive(Reader);
  for (int32_t i = 0; i < Count(); ++i) {
    GetItem(i)->SetOwner(this);
  }
  // The version number follows the bones, as WriteToArchive puts it after them.
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
}

// The walks pass over empty slots, which a larger count leaves.
TSkeletonBone* TSkeletonBoneList::BoneByID(int32_t ID) {
  // Each child tests itself and then its own children, so the first match in depth-first order
  // wins. The skeleton's table keeps the last one when IDs repeat.
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonBone* child = GetItem(i))
      if (TSkeletonBone* b = child->BoneByID(ID)) return b;
  return nullptr;
}

TSkeletonBone* TSkeletonBoneList::BoneByName(const std::string& Name) {
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonBone* child = GetItem(i))
      if (TSkeletonBone* b = child->BoneByName(Name)) return b;
  return nullptr;
}

void TSkeletonBoneList::PrepareGlobalMatrices() {
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonBone* child = GetItem(i)) child->PrepareGlobalMatrices();
}

// --- TSkeletonRootBoneList ----------------------------------------------------------------

void TSkeletonRootBoneList::WriteToArchive(TVirtualWriter& Writer) const {
  TSkeletonBoneList::WriteToArchive(Writer);
  // A second version number, for the root list itself, after the one the base class wrote.
  Writer.WriteInteger(0);
}

void TSkeletonRootBoneList::ReadFromArchive(TVirtualReader& Reader) {
  TSkeletonBoneList::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
}

void TSkeletonRootBoneList::BuildList(TRenderContextInfo& rci) {
  // Saves the enable flags, so that glPopAttrib brings lighting and color material back to the
  // state they had before.
  GL.glPushAttrib(GL_ENABLE_BIT);
  GL.glDisable(GL_COLOR_MATERIAL);
  // With lighting on, the colors set by glColor would not be shown as given.
  GL.glDisable(GL_LIGHTING);
  GL.glColor3f(1, 1, 1);
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonBone* b = GetItem(i)) b->BuildList(rci);
  GL.glPopAttrib();
}

// --- TSkeletonBone ------------------------------------------------------------------------

TSkeletonBone::TSkeletonBone() = default;

TSkeletonBone* TSkeletonBone::CreateOwned(TSkeletonBoneList* AOwner) {
  auto* b = new TSkeletonBone();
  if (AOwner) {
    try {
      AOwner->Add(b);  // sets its owner and skeleton
    } catch (...) {
      // Add raises when the list refuses the bone, which then has no owner to free it.
      delete b;
      throw;
    }
  }
  return b;
}

TSkeletonBone::~TSkeletonBone() {
  // The children are freed first, while this bone is still a complete list.
  CleanFree();
  if (FOwner) FOwner->Remove(this);
}

void TSkeletonBone::CleanFree() {
  BoneID = 0;
  Name.clear();
  TSkeletonBoneList::Clear();
}

void TSkeletonBone::WriteToArchive(TVirtualWriter& Writer) const {
  CheckFileBoneID(BoneID);
  TSkeletonBoneList::WriteToArchive(Writer);
  Writer.WriteInteger(0);
  Writer.WriteString(Name);
  Writer.WriteInteger(BoneID);
  // The cast to signed and the one back in ReadFromArchive keep all 32 bits, even when the top bit
  // is set.
  Writer.WriteInteger(static_cast<int32_t>(Color));
}

void TSkeletonBone::ReadFromArchive(TVirtualReader& Reader) {
  TSkeletonBoneList::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
  Name = Reader.ReadString();
  // Kept in a local until checked, so that a refused value does not reach BoneID.
  const int32_t id = Reader.ReadInteger();
  CheckFileBoneID(id);
  BoneID = id;
  Color = static_cast<uint32_t>(Reader.ReadInteger());
}

TSkeletonBone* TSkeletonBone::BoneByID(int32_t ID) {
  if (BoneID == ID) return this;
  return TSkeletonBoneList::BoneByID(ID);
}

TSkeletonBone* TSkeletonBone::BoneByName(const std::string& AName) {
  if (Name == AName) return this;
  return TSkeletonBoneList::BoneByName(AName);
}

void TSkeletonBone::SetSkeleton(TSkeleton* V) {
  // Unlinking tells the old skeleton to drop its ID table. When the skeleton stays the same, the
  // table remains valid and is kept.
  if (V != Skeleton()) FIDTable.UnlinkAll();
  TSkeletonBoneList::SetSkeleton(V);
}

void TSkeletonBone::PrepareGlobalMatrices() {
  // The parent's matrix must already be up to date. A bone without an owner starts from the
  // identity.
  const TMatrix4f& parent = FOwner ? FOwner->GlobalMatrix : IdentityHmgMatrix;
  TSkeleton* skeleton = Skeleton();
  const std::vector<TMatrix4f>* local = skeleton ? &skeleton->CurrentFrame()->LocalMatrixList() : nullptr;
  // A bone the current frame has no entry for keeps its parent's placement.
  if (local && BoneID >= 0 && BoneID < static_cast<int32_t>(local->size()))
    GlobalMatrix = Mat4Mul((*local)[static_cast<size_t>(BoneID)], parent);
  else
    GlobalMatrix = parent;
  // Only now may the children run, since they read the matrix just set. With translations, a
  // parent at x 10 and a local offset of 2 place this bone at 12, and its children build on that.
  TSkeletonBoneList::PrepareGlobalMatrices();
}

void TSkeletonBone::BuildList(TRenderContextInfo& rci) {
  // Row 3 holds the translation, and glVertex3fv reads three floats starting at its X.
  const auto joint = [](const TMatrix4f& m) { return &m[3].X; };
  GL.glPointSize(5);
  GL.glBegin(GL_POINTS);
  // Red is the lowest byte and alpha the highest: 0xFF0000FF is opaque red.
  GL.glColor4f((Color & 0xFF) / 255.0f, ((Color >> 8) & 0xFF) / 255.0f, ((Color >> 16) & 0xFF) / 255.0f,
               ((Color >> 24) & 0xFF) / 255.0f);
  GL.glVertex3fv(joint(GlobalMatrix));
  GL.glEnd();
  GL.glPointSize(1);
  // A root bone's owner is a plain list, so the cast gives null and no line is drawn.
  if (auto* parent = dynamic_cast<TSkeletonBone*>(FOwner)) {
    GL.glBegin(GL_LINES);
    GL.glVertex3fv(joint(parent->GlobalMatrix));
    GL.glVertex3fv(joint(GlobalMatrix));
    GL.glEnd();
  }
  for (int32_t i = 0; i < Count(); ++i)
    if (TSkeletonBone* b = GetItem(i)) b->BuildList(rci);
}

}  // namespace engine3d
