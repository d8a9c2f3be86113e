// Collections whose items may be of any registered item class, streamed by class name.
// Scene objects keep their behaviours and effects in such collections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/base/persistent_object.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/filer.h"

namespace engine3d {

class TXCollection;
class TXCollectionItem;

// What the engine knows of an item class before any instance exists: its class, its
// virtual constructor and its class-level answers.
struct TXCollectionItemClassInfo {
  platform::TClass Class;
  TXCollectionItem* (*Construct)(TXCollection* Owner);
  std::string (*FriendlyName)();
  std::string (*FriendlyDescription)();
  std::string (*ItemCategory)();
  bool (*UniqueItem)();
  bool (*CanAddTo)(TXCollection* Collection);
  std::string Name() const { return Class->Name; }
  bool InheritsFrom(const TXCollectionItemClassInfo* Other) const { return Class->InheritsFrom(Other->Class); }
};
using TXCollectionItemClass = const TXCollectionItemClassInfo*;

// The class information of item class T. T provides a static FriendlyName() and may hide
// FriendlyDescription, ItemCategory, UniqueItem and CanAddTo with its own statics.
template <class T>
TXCollectionItemClass XCollectionItemClassOf() {
  static const TXCollectionItemClassInfo info{
      T::StaticClass(),
      [](TXCollection* Owner) -> TXCollectionItem* { return new T(Owner); },
      &T::FriendlyName,
      [] {
        const std::string d = T::FriendlyDescription();
        return d.empty() ? T::FriendlyName() : d;
      },
      &T::ItemCategory,
      &T::UniqueItem,
      &T::CanAddTo};
  return &info;
}

// Put in the body of every item class after PLATFORM_CLASS.
#define XCOLLECTION_ITEM_CLASS(T) \
public:                           \
  ::engine3d::TXCollectionItemClass ItemClass() const override { return ::engine3d::XCollectionItemClassOf<T>(); } \
private:

class TXCollectionItem : public TGLInterfacedPersistent {
  PLATFORM_CLASS(TXCollectionItem, TGLInterfacedPersistent)
public:
  // Removes itself from its owner's list.
  ~TXCollectionItem() override;

  virtual TXCollectionItemClass ItemClass() const = 0;
  // Class-level defaults; item classes hide them with their own statics.
  static std::string FriendlyDescription() { return {}; }  // empty: the friendly name
  static std::string ItemCategory() { return {}; }
  static bool UniqueItem() { return false; }
  static bool CanAddTo(TXCollection*) { return true; }

  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& Value) { FName = Value; }
  TXCollection* Owner() const { return FOwner; }
  int32_t Index() const;

  // Another item: its Name.
  void Assign(const platform::TPersistent* Source) override;
  std::string GetNamePath() const override;
  // Version 0 and the name, through the form writer and reader; item classes call these
  // first and add their own data.
  virtual void WriteToFiler(platform::TWriter& Writer) const;
  virtual void ReadFromFiler(platform::TReader& Reader);
  virtual void Loaded() {}

protected:
  explicit TXCollectionItem(TXCollection* AOwner) : FOwner(AOwner) {}
  platform::TPersistent* GetOwner() const override;

private:
  friend class TXCollection;
  friend TXCollectionItem* CreateXCollectionItem(TXCollectionItemClass, TXCollection*);
  TXCollection* FOwner;
  TXCollectionItemClass FAddedAs = nullptr;  // the class its owner counts it under
  std::string FName;
};

// Makes an item of class C. With an owner, the owner must accept the class (assertion
// "Addition of <item class> to <collection class> rejected." otherwise) and the item is
// appended to it. The name becomes the class's friendly name. Without an owner the caller
// owns the item.
TXCollectionItem* CreateXCollectionItem(TXCollectionItemClass C, TXCollection* Owner);
template <class T>
T* CreateXCollectionItem(TXCollection* Owner) {
  return static_cast<T*>(CreateXCollectionItem(XCollectionItemClassOf<T>(), Owner));
}

class TXCollection : public platform::TPersistent {
  PLATFORM_CLASS(TXCollection, platform::TPersistent)
public:
  explicit TXCollection(platform::TPersistent* AOwner = nullptr) : FOwner(AOwner) {}
  // Calls the destroy hook when assigned, then frees the items.
  ~TXCollection() override;

  virtual platform::TClass ItemsClass() const { return TXCollectionItem::StaticClass(); }
  virtual bool CanAdd(TXCollectionItemClass C) const;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // EListError "List index out of bounds (<i>)" outside the list.
  TXCollectionItem* GetItem(int32_t Index) const;
  TXCollectionItem* operator[](int32_t Index) const { return GetItem(Index); }
  int32_t IndexOf(const TXCollectionItem* Item) const;
  platform::TPersistent* Owner() const { return FOwner; }

  void Clear();
  void Loaded();
  // Same class: a copy of every item through its class; null clears.
  void Assign(const platform::TPersistent* Source) override;
  std::string GetNamePath() const override;

  // The form data of the collection: the count, then per item its class name the first
  // time the class appears (its table position afterwards) and the item's own data. A read
  // that fails leaves the collection empty.
  void WriteToFiler(platform::TWriter& Writer) const;
  void ReadFromFiler(platform::TReader& Reader);

protected:
  platform::TPersistent* GetOwner() const override { return FOwner; }

private:
  friend class TXCollectionItem;
  friend TXCollectionItem* CreateXCollectionItem(TXCollectionItemClass, TXCollection*);
  void CountClass(TXCollectionItemClass C, int32_t Delta);
  platform::TPersistent* FOwner;
  std::vector<TXCollectionItem*> FList;
  // Items per class, so that CanAdd looks at each class once rather than at every item.
  std::vector<std::pair<TXCollectionItemClass, int32_t>> FClassCounts;
};

// Item-class registry, searched by exact class name.
void RegisterXCollectionItemClass(TXCollectionItemClass C);
void UnregisterXCollectionItemClass(TXCollectionItemClass C);
TXCollectionItemClass FindXCollectionItemClass(const std::string& ClassName);

// Called when any collection is destroyed, before its items are freed.
void SetXCollectionDestroyEvent(platform::TEvent<void(TXCollection*)> Event);

void InitXCollection();
// Frees the item-class registry.
void FinalXCollection();

}  // namespace engine3d
