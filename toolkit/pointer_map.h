// A hash map from pointers to pointers: 256 buckets chosen by bits 8..15 of the key.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/classes.h"

namespace toolkit {

struct TPointerBucketItem {
  void* Item = nullptr;
  void* Data = nullptr;
};
using TPointerBucketItemArray = std::vector<TPointerBucketItem>;

// Items.size() is the capacity; only the first Count entries are used.
struct TPointerBucket {
  int32_t Count = 0;
  TPointerBucketItemArray Items;
};
using TPointerBucketArray = TPointerBucket[256];

class TPointerMap : public platform::TObject {
public:
  TPointerMap() = default;
  ~TPointerMap() override;

  // Address of Item's Data slot; valid until its bucket grows or loses an entry.
  void** Add(void* Item, void* Data, bool& NewItem);
  void** Add(void* Item, bool& NewItem) { return Add(Item, nullptr, NewItem); }
  // BucketIndex is always set, ItemIndex only when found.
  bool Exists(void* Item, int32_t& BucketIndex, int32_t& ItemIndex) const;
  // EListError "Item not found ($0<hex>)" when absent.
  void* Data(void* Item) const;
  // Data of the removed entry, nullptr when absent.
  void* Remove(void* Item);
  void Clear();

  int32_t Count() const { return FCount; }
  const TPointerBucket& Buckets(int32_t Index) const { return FBuckets[Index]; }

protected:
  // Removes one entry and returns its Data; descendants dispose of the Data here
  // (and call Clear in their own destructor, where the override is still reached).
  virtual void* Delete(int32_t BucketIndex, int32_t ItemIndex);

private:
  friend class TPointerMapIterator;
  TPointerBucketArray FBuckets;
  int32_t FCount = 0;
};

// Walks buckets in ascending order and each bucket from its last entry to its first.
// The map must not change during a walk.
class TPointerMapIterator : public platform::TObject {
public:
  explicit TPointerMapIterator(TPointerMap* Map) : FSrcPointerMap(Map) {}
  bool Next();
  void* Item() const { return FItem; }
  void* Data() const { return FData; }

private:
  TPointerMap* FSrcPointerMap;
  void* FItem = nullptr;
  void* FData = nullptr;
  int32_t FCurBucketIndex = -1;
  int32_t FCurItemIndex = -1;
};

}  // namespace toolkit
