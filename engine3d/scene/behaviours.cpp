/*
 * Implements the items that can be attached to a scene object and the two collections holding
 * them, which divide the item classes between them: one refuses object effects, the other takes
 * nothing else. Each collection belongs to a scene object, and an item finds that object through
 * its collection. Both pass progress to their items through ProgressItems, which allows for items
 * that destroy things while it runs.
 */
#include "engine3d/scene/behaviours.h"

#include <memory>
#include <vector>

#include "engine3d/scene/scene_object.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLBaseBehaviour, TXCollectionItem)
PLATFORM_CLASS_INFO(TGLBehaviour, TGLBaseBehaviour)
PLATFORM_CLASS_INFO(TGLObjectEffect, TGLBaseBehaviour)
PLATFORM_CLASS_INFO(TGLBehaviours, TXCollection)
PLATFORM_CLASS_INFO(TGLObjectEffects, TXCollection)

void TGLBaseBehaviour::WriteToFiler(platform::TWriter& Writer) const {
  TXCollectionItem::WriteToFiler(Writer);
  // A version number follows the inherited data; ReadFromFiler must read both in this same order.
  Writer.WriteInteger(0);
}

void TGLBaseBehaviour::ReadFromFiler(platform::TReader& Reader) {
  TXCollectionItem::ReadFromFiler(Reader);
  const int32_t version = Reader.ReadInteger();
  PLATFORM_ASSERT(version == 0);
}

TGLBaseSceneObject* TGLBaseBehaviour::OwnerBaseSceneObject() const {
  // Two steps up, item to collection to scene object; null if the item is in no collection or the
  // collection's owner is of another kind.
  return Owner() ? dynamic_cast<TGLBaseSceneObject*>(Owner()->Owner()) : nullptr;
}

namespace {

std::string CollectionNamePath(const TXCollection& C, const char* Suffix) {
  if (const platform::TPersistent* o = C.Owner()) {
    const std::string p = o->GetNamePath();
    // An owner with path "Cube1" gives "Cube1.Behaviours"; without an owner or a path, the class
    // name stands in.
    if (!p.empty()) return p + Suffix;
  }
  return C.ClassName();
}

}  // namespace

TGLBehaviours::TGLBehaviours(platform::TPersistent* AOwner) : TXCollection(AOwner) {
  PLATFORM_ASSERT(dynamic_cast<TGLBaseSceneObject*>(AOwner) != nullptr);
}

bool TGLBehaviours::CanAdd(TXCollectionItemClass C) const {
  return !C->Class->InheritsFrom(TGLObjectEffect::StaticClass()) && TXCollection::CanAdd(C);
}

std::string TGLBehaviours::GetNamePath() const { return CollectionNamePath(*this, ".Behaviours"); }

namespace {

// Progress to every item of a behaviour or effect collection; an item may free itself, other
// items or the object that owns the collection, which ends the walk. The walk goes over the
// items there were at its start and asks each one still there once.
void ProgressItems(TXCollection& Items, const TProgressTimes& ProgressTimes) {
  auto* owner = dynamic_cast<TGLBaseSceneObject*>(Items.Owner());
  if (!owner) return;
  TFreeWatch watch(owner);
  std::vector<TGLBaseBehaviour*> items;
  std::vector<std::unique_ptr<TFreeWatch>> itemWatches;
  // Items added during the walk are not in this copy and wait for the next progress.
  for (int32_t i = 0; i < Items.Count(); ++i) {
    items.push_back(static_cast<TGLBaseBehaviour*>(Items.GetItem(i)));
    itemWatches.push_back(std::make_unique<TFreeWatch>(items.back()));
  }
  for (size_t i = 0; i < items.size(); ++i) {
    // The watch is asked first, since a new item could have the address of a freed one; IndexOf
    // then skips items taken out but still alive.
    if (itemWatches[i]->Freed() || Items.IndexOf(items[i]) < 0) continue;
    items[i]->DoProgress(ProgressTimes);
    // Tested before the loop touches Items again, because the collection may have gone with its
    // owner.
    if (watch.Freed()) return;
  }
}

}  // namespace

void TGLBehaviours::DoProgress(const TProgressTimes& ProgressTimes) { ProgressItems(*this, ProgressTimes); }

TGLObjectEffects::TGLObjectEffects(platform::TPersistent* AOwner) : TXCollection(AOwner) {
  PLATFORM_ASSERT(dynamic_cast<TGLBaseSceneObject*>(AOwner) != nullptr);
}

bool TGLObjectEffects::CanAdd(TXCollectionItemClass C) const {
  // The mirror image of the test in TGLBehaviours, so no class is accepted by both collections.
  return C->Class->InheritsFrom(TGLObjectEffect::StaticClass()) && TXCollection::CanAdd(C);
}

std::string TGLObjectEffects::GetNamePath() const { return CollectionNamePath(*this, ".Effects"); }

void TGLObjectEffects::DoProgress(const TProgressTimes& ProgressTimes) { ProgressItems(*this, ProgressTimes); }

}  // namespace engine3d
