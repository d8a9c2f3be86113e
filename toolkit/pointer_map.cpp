/*
 * Stores pointer pairs in 256 small arrays that are searched linearly. Adding, looking up and
 * removing all start with Exists, which yields the bucket and the position that the rest of the
 * operation uses. Removal and clearing both hand entries to the virtual Delete, and the total
 * count tells it which of the two is under way.
 */
#include "toolkit/pointer_map.h"

#include <cstdio>

namespace toolkit {

namespace {
// Key 0x12345678 goes to bucket 0x56. Keys within the same aligned 256-byte block share a bucket.
inline int32_t BucketOf(const void* Item) {
  return static_cast<int32_t>((reinterpret_cast<uintptr_t>(Item) >> 8) & 0xFF);
}
}  // namespace

TPointerMap::~TPointerMap() { Clear(); }

void** TPointerMap::Add(void* Item, void* Data, bool& NewItem) {
  int32_t b, i;
  // An existing entry keeps its old Data and the argument is ignored; the caller can write through
  // the returned address. When the key is absent, b is still set and is used below.
  if (Exists(Item, b, i)) {
    NewItem = false;
    return &FBuckets[b].Items[i].Data;
  }
  TPointerBucket& bucket = FBuckets[b];
  const int32_t len = static_cast<int32_t>(bucket.Items.size());
  // Capacity runs 0, 4, 8, 12, 28, 44, 60, 76, 95: steps of 4, then 16, then a quarter.
  if (len == bucket.Count) {
    int32_t delta;
    if (len > 64)
      delta = len / 4;
    else if (len > 8)
      delta = 16;
    else
      delta = 4;
    bucket.Items.resize(len + delta);
  }
  const int32_t n = bucket.Count;
  bucket.Items[n].Item = Item;
  bucket.Items[n].Data = Data;
  ++bucket.Count;
  ++FCount;
  NewItem = true;
  return &bucket.Items[n].Data;
}

bool TPointerMap::Exists(void* Item, int32_t& BucketIndex, int32_t& ItemIndex) const {
  BucketIndex = BucketOf(Item);
  const TPointerBucket& bucket = FBuckets[BucketIndex];
  for (int32_t i = 0; i < bucket.Count; ++i)
    if (bucket.Items[i].Item == Item) {
      ItemIndex = i;
      return true;
    }
  return false;
}

void* TPointerMap::Data(void* Item) const {
  int32_t b, i;
  if (!Exists(Item, b, i)) {
    char text[64];
    std::snprintf(text, sizeof text, "Item not found ($0%llX)",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Item)));
    throw platform::EListError(text);
  }
  return FBuckets[b].Items[i].Data;
}

void* TPointerMap::Delete(int32_t BucketIndex, int32_t ItemIndex) {
  TPointerBucket& bucket = FBuckets[BucketIndex];
  void* result = bucket.Items[ItemIndex].Data;
  // Clear sets the map's Count to 0 first, so its calls only hand the Data over.
  if (FCount == 0) return result;
  if (bucket.Count == 1) {
    TPointerBucketItemArray().swap(bucket.Items);
  } else {
    // Closing the gap keeps the used entries contiguous, but shifts later ones down, so positions
    // found earlier no longer hold.
    for (int32_t i = ItemIndex; i < bucket.Count - 1; ++i) bucket.Items[i] = bucket.Items[i + 1];
  }
  --bucket.Count;
  --FCount;
  return result;
}

void* TPointerMap::Remove(void* Item) {
  int32_t b, i;
  if (!Exists(Item, b, i)) return nullptr;
  return Delete(b, i);
}

void TPointerMap::Clear() {
  FCount = 0;
  for (int32_t b = 0; b < 256; ++b) {
    TPointerBucket& bucket = FBuckets[b];
    for (int32_t i = bucket.Count - 1; i >= 0; --i) Delete(b, i);
    bucket.Count = 0;
    TPointerBucketItemArray().swap(bucket.Items);
  }
}

// Position 0 or -1 means the current bucket is done, so the search moves to the next bucket with
// entries and starts at its last one. After the final entry, further calls keep returning false.
bool TPointerMapIterator::Next() {
  if (FCurItemIndex > 0) {
    --FCurItemIndex;
  } else {
    FCurItemIndex = -1;
    while (FCurBucketIndex < 255) {
      ++FCurBucketIndex;
      const int32_t n = FSrcPointerMap->FBuckets[FCurBucketIndex].Count;
      if (n > 0) {
        FCurItemIndex = n - 1;
        break;
      }
    }
    if (FCurItemIndex < 0) return false;
  }
  const TPointerBucketItem& e = FSrcPointerMap->FBuckets[FCurBucketIndex].Items[FCurItemIndex];
  FItem = e.Item;
  FData = e.Data;
  return true;
}

}  // namespace toolkit
