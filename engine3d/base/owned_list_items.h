// The admission rule of object lists that own their items, for item classes that know their
// list (Owner, SetOwner): an item joins one list, which owns it from then on, and forgets the
// list when taken out (Delete, Remove, Pop), so that freeing it later does not reach a list
// that may be gone. Two lists holding one item would free it twice.
#pragma once

#include <string>

#include "platform/rtl/sysutils.h"

namespace engine3d {

// For BeforeItemAdded: refuses (EInvalidOperation, the list unchanged) an object of another
// class, or an item another list holds or this one holds already.
template <class TItem, class TList>
void AdmitOwnedItem(TList& List, platform::TObject* Item, const char* ItemName, const char* ListName) {
  if (!Item) return;  // an archive's empty slot, refused once the list is read
  auto* item = dynamic_cast<TItem*>(Item);
  if (!item) throw platform::EInvalidOperation(std::string("Only ") + ItemName + "s can be added to a " + ListName);
  if ((item->Owner() && item->Owner() != &List) || (item->Owner() == &List && List.IndexOf(item) >= 0))
    throw platform::EInvalidOperation(std::string("A ") + ItemName + " can be in one " + ListName + " only");
  item->SetOwner(&List);
}

// For OwnsItem.
template <class TItem, class TList>
bool HoldsOwnedItem(const TList& List, const platform::TObject* Item) {
  const auto* item = dynamic_cast<const TItem*>(Item);
  return item && item->Owner() == &List;
}

// For ItemRemoved.
template <class TItem, class TList>
void ReleaseOwnedItem(TList& List, platform::TObject* Item) {
  auto* item = dynamic_cast<TItem*>(Item);
  if (item && item->Owner() == &List) item->SetOwner(nullptr);
}

}  // namespace engine3d
