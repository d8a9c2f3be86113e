/*
 * Keeps distinct 32-bit values in buckets picked by their low bits. A bucket holds its first value
 * directly in the flat arrays and becomes a heap-allocated chain once a second, different value
 * arrives; it never changes back.
 */
#include "imaging/core/ie_hash.h"

#include <algorithm>

namespace imaging {

THash1::THash1(int32_t bits)
    : FBits(std::clamp(bits, 0, MaxBits)),
      FBucketCount(int32_t(1u << FBits)),
      FValues(size_t(FBucketCount), 0),
      FChains(size_t(FBucketCount), nullptr),
      FStates(size_t(FBucketCount), 0),
      FData(size_t(FBucketCount), 0) {}

THash1::~THash1() {
  // Items handed out by InsertItem belong to the set and end here.
  for (int32_t b = 0; b < FBucketCount; ++b) {
    if (FStates[b] != 2) continue;
    THash1Item* it = FChains[b];
    while (it) {
      THash1Item* n = it->next;
      delete it;
      it = n;
    }
  }
}

int32_t THash1::Insert(uint32_t value) {
  int32_t bucket;
  THash1Item* item;
  return InsertItem(value, bucket, item);
}

int32_t THash1::InsertItem(uint32_t value, int32_t& bucket, THash1Item*& newItem) {
  newItem = nullptr;
  bucket = BucketOf(value);
  switch (FStates[bucket]) {
    case 0:
      FValues[bucket] = value;
      FStates[bucket] = 1;
      break;
    case 1: {
      if (FValues[bucket] == value) return 0;
      newItem = new THash1Item{value, nullptr, 0};
      // The direct value moves to the chain's head with its data word. With 4 bits, 0x13 then 0x23
      // share bucket 3 and chain in that order.
      FChains[bucket] = new THash1Item{FValues[bucket], newItem, FData[bucket]};
      FStates[bucket] = 2;
      break;
    }
    default: {
      THash1Item* it = FChains[bucket];
      for (;;) {
        if (it->value == value) return 0;
        if (!it->next) break;
        it = it->next;
      }
      newItem = new THash1Item{value, nullptr, 0};
      it->next = newItem;
      break;
    }
  }
  ++FCount;
  return 1;
}

}  // namespace imaging
