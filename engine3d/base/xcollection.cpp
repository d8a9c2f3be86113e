/*
 * Keeps a process-wide table of item classes and uses it to build, copy and stream collections of
 * mixed items. Items enter a collection through CreateXCollectionItem, which asks CanAdd,
 * constructs the item, appends it to FList and raises the count of its class; the item's
 * destructor undoes both. FList and FClassCounts therefore have to change together, since CanAdd
 * trusts the counts alone. ReadFromFiler finds classes by name, so a class must be registered
 * before a stream that mentions it is read.
 */
#include "engine3d/base/xcollection.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "platform/rtl/scopes.h"

namespace engine3d {

namespace {

// Null until the first registration and again after FinalXCollection, which is why the functions
// below test it before use.
std::unique_ptr<std::vector<TXCollectionItemClass>> GItemClasses;
platform::TEvent<void(TXCollection*)> GDestroyEvent;

}  // namespace

// Registering a class twice has no effect. Comparing pointers is enough because
// XCollectionItemClassOf returns the address of one static record per item class.
void RegisterXCollectionItemClass(TXCollectionItemClass C) {
  if (!GItemClasses) GItemClasses = std::make_unique<std::vector<TXCollectionItemClass>>();
  if (std::find(GItemClasses->begin(), GItemClasses->end(), C) == GItemClasses->end()) GItemClasses->push_back(C);
}

void UnregisterXCollectionItemClass(TXCollectionItemClass C) {
  if (GItemClasses) GItemClasses->erase(std::remove(GItemClasses->begin(), GItemClasses->end(), C), GItemClasses->end());
}

// Searches in registration order, so of two classes with the same name the one registered first is
// found. Returns null when none matches.
TXCollectionItemClass FindXCollectionItemClass(const std::string& ClassName) {
  if (!GItemClasses) return nullptr;
  for (TXCollectionItemClass c : *GItemClasses)
    if (c->Name() == ClassName) return c;
  return nullptr;
}

void SetXCollectionDestroyEvent(platform::TEvent<void(TXCollection*)> Event) { GDestroyEvent = std::move(Event); }

void InitXCollection() {}

void FinalXCollection() {
  GItemClasses.reset();
  GDestroyEvent = nullptr;
}

// ---------------------------------------------------------------------------

PLATFORM_CLASS_INFO(TXCollectionItem, TGLInterfacedPersistent, {
  b.Property("Name", &TXCollectionItem::Name, &TXCollectionItem::SetName);
})

TXCollectionItem* CreateXCollectionItem(TXCollectionItemClass C, TXCollection* Owner) {
  PLATFORM_ASSERT(C != nullptr);
  // Asked before Construct runs, so the check sees the collection without the new item.
  if (Owner)
    PLATFORM_ASSERT_MSG(Owner->CanAdd(C), "Addition of " + C->Name() + " to " + Owner->ClassName() + " rejected.");
  // The constructor stores the owner but does not enter the item in its list; that happens below.
  // FAddedAs remembers the class that was counted, so that the destructor lowers the same entry.
  TXCollectionItem* item = C->Construct(Owner);
  if (Owner) {
    Owner->FList.push_back(item);
    Owner->CountClass(C, 1);
    item->FAddedAs = C;
  }
  item->FName = C->FriendlyName();
  return item;
}

TXCollectionItem::~TXCollectionItem() {
  // The owner is null for a free-standing item and for one that Clear has already detached;
  // neither has a list entry to remove.
  if (FOwner) {
    auto& l = FOwner->FList;
    // Items are mostly freed last first.
    const auto it = std::find(l.rbegin(), l.rend(), this);
    if (it != l.rend()) {
      // The base of a reverse iterator lies one past its element, so it is advanced first. For the
      // last of three items, it.base() is end() and std::next(it).base() is position 2, the item
      // itself.
      l.erase(std::next(it).base());
      if (FAddedAs) FOwner->CountClass(FAddedAs, -1);
    }
  }
}

platform::TPersistent* TXCollectionItem::GetOwner() const { return FOwner; }

int32_t TXCollectionItem::Index() const { return FOwner ? FOwner->IndexOf(this) : -1; }

// Copies the name and leaves the owner and the place in the list alone. Any other kind of source
// goes to the inherited Assign.
void TXCollectionItem::Assign(const platform::TPersistent* Source) {
  if (const auto* item = dynamic_cast<const TXCollectionItem*>(Source)) {
    FName = item->FName;
    return;
  }
  TGLInterfacedPersistent::Assign(Source);
}

// The third item of a collection whose path is "Obj.XCollection" gives "Obj.XCollection[2]".
std::string TXCollectionItem::GetNamePath() const {
  if (FOwner) return FOwner->GetNamePath() + "[" + std::to_string(Index()) + "]";
  return TGLInterfacedPersistent::GetNamePath();
}

void TXCollectionItem::WriteToFiler(platform::TWriter& Writer) const {
  Writer.WriteInteger(0);
  Writer.WriteString(FName);
}

void TXCollectionItem::ReadFromFiler(platform::TReader& Reader) {
  const int32_t version = Reader.ReadInteger();
  PLATFORM_ASSERT(version == 0);
  FName = Reader.ReadString();
}

// ---------------------------------------------------------------------------

PLATFORM_CLASS_INFO(TXCollection, platform::TPersistent)

TXCollection::~TXCollection() {
  // The handler may set another.
  const platform::TDestructorScope ending;
  GDestroyEvent(this);
  Clear();
}

// An entry is dropped once its count reaches zero, so a listed class has at least one item and
// CanAdd need not look at the numbers. The return after the erase matters: the iterator is no
// longer valid. Lowering a class that is not listed does nothing.
void TXCollection::CountClass(TXCollectionItemClass C, int32_t Delta) {
  for (auto it = FClassCounts.begin(); it != FClassCounts.end(); ++it)
    if (it->first == C) {
      it->second += Delta;
      if (it->second <= 0) FClassCounts.erase(it);
      return;
    }
  if (Delta > 0) FClassCounts.emplace_back(C, Delta);
}

// Uniqueness is tested in both directions, so the order of adding makes no difference. With a
// unique class A and a class B derived from it, B is refused while an A is present, and A is
// refused while a B is present.
bool TXCollection::CanAdd(TXCollectionItemClass C) const {
  if (!C->CanAddTo(const_cast<TXCollection*>(this))) return false;
  for (const auto& [existing, n] : FClassCounts) {
    if (C->UniqueItem() && existing->InheritsFrom(C)) return false;
    if (existing->UniqueItem() && C->InheritsFrom(existing)) return false;
  }
  return true;
}

TXCollectionItem* TXCollection::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FList[static_cast<size_t>(Index)];
}

int32_t TXCollection::IndexOf(const TXCollectionItem* Item) const {
  const auto it = std::find(FList.begin(), FList.end(), Item);
  return it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
}

// The items are moved to a local list first, so code run by their destructors finds the collection
// already empty. Clearing FOwner makes each destructor skip its search and its count update, which
// is why the counts can be dropped in one go.
void TXCollection::Clear() {
  std::vector<TXCollectionItem*> items;
  items.swap(FList);
  FClassCounts.clear();
  for (TXCollectionItem* item : items) {
    item->FOwner = nullptr;
    delete item;
  }
}

void TXCollection::Loaded() {
  for (TXCollectionItem* item : FList) item->Loaded();
}

void TXCollection::Assign(const platform::TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (Source->ClassType() == ClassType()) {
    const auto* src = static_cast<const TXCollection*>(Source);
    // Must come before Clear, or assigning a collection to itself would free the items about to be
    // copied.
    if (src == this) return;
    Clear();
    FList.reserve(src->FList.size());
    for (const TXCollectionItem* s : src->FList) CreateXCollectionItem(s->ItemClass(), this)->Assign(s);
    return;
  }
  platform::TPersistent::Assign(Source);
}

std::string TXCollection::GetNamePath() const {
  if (FOwner) {
    const std::string p = FOwner->GetNamePath();
    if (!p.empty()) return p + ".XCollection";
  }
  return ClassName();
}

// Items of classes A, B, A are written as 3, "A", data, "B", data, 0, data: the third item refers
// to position 0 of the table of names already written.
void TXCollection::WriteToFiler(platform::TWriter& Writer) const {
  Writer.WriteInteger(Count());
  std::vector<TXCollectionItemClass> classes;
  for (const TXCollectionItem* item : FList) {
    const TXCollectionItemClass c = item->ItemClass();
    const auto it = std::find(classes.begin(), classes.end(), c);
    if (it == classes.end()) {
      Writer.WriteString(c->Name());
      classes.push_back(c);
    } else {
      Writer.WriteInteger(static_cast<int32_t>(it - classes.begin()));
    }
    item->WriteToFiler(Writer);
  }
}

void TXCollection::ReadFromFiler(platform::TReader& Reader) {
  using platform::TValueType;
  Clear();
  try {
    std::vector<TXCollectionItemClass> classes;
    const int32_t n = Reader.ReadInteger();
    for (int32_t i = 0; i < n; ++i) {
      TXCollectionItemClass c = nullptr;
      // The kind of the next value tells the two forms apart: a string introduces a new class,
      // anything else is read as a table position. The table must grow in the same order as in
      // WriteToFiler, or later positions would name the wrong classes.
      const TValueType tag = Reader.NextValue();
      if (tag == TValueType::vaString || tag == TValueType::vaLString || tag == TValueType::vaWString ||
          tag == TValueType::vaUTF8String) {
        const std::string name = Reader.ReadString();
        c = FindXCollectionItemClass(name);
        PLATFORM_ASSERT_MSG(c != nullptr, "Class " + name + " unknown. Add the relevant unit to your \"uses\".");
        classes.push_back(c);
      } else {
        const int32_t index = Reader.ReadInteger();
        PLATFORM_ASSERT_MSG(index >= 0 && index < static_cast<int32_t>(classes.size()),
                            "Inavlid classlistIndex: " + std::to_string(index));
        c = classes[static_cast<size_t>(index)];
      }
      // Goes through the ordinary creation path, so CanAdd applies to streamed items as well. The
      // friendly name set there is replaced when the item reads its own.
      CreateXCollectionItem(c, this)->ReadFromFiler(Reader);
    }
  } catch (...) {
    Clear();
    throw;
  }
}

}  // namespace engine3d
