// THash1: a chained hash set of 32-bit values, used to count the distinct colours of an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

class THash1Item {
public:
  uint32_t value = 0;
  THash1Item* next = nullptr;
  intptr_t data = 0;  // the caller's data word
};

class THash1 {
public:
  // 2^bits buckets, bits held to 0 .. MaxBits: more buckets than a 16-bit table would only
  // take memory (each costs 24 bytes) from chains already short.
  static constexpr int32_t MaxBits = 16;
  explicit THash1(int32_t bits);
  ~THash1();
  THash1(const THash1&) = delete;
  THash1& operator=(const THash1&) = delete;

  // 1 when the value was new, 0 when it was present.
  int32_t Insert(uint32_t value);
  // As Insert; also the bucket and the item made for the value (nil when the value went
  // directly into an empty bucket or was present), so that the caller can attach data.
  int32_t InsertItem(uint32_t value, int32_t& bucket, THash1Item*& newItem);
  int32_t BucketOf(uint32_t value) const { return int32_t(value & uint32_t(FBucketCount - 1)); }

  int32_t Count() const { return FCount; }
  int32_t BucketCount() const { return FBucketCount; }
  int32_t Bits() const { return FBits; }
  // Per bucket: 0 empty, 1 one value held directly, 2 chain of items.
  int32_t State(int32_t bucket) const { return FStates[bucket]; }
  uint32_t DirectValue(int32_t bucket) const { return FValues[bucket]; }
  THash1Item* Chain(int32_t bucket) const { return FChains[bucket]; }
  intptr_t& Data(int32_t bucket) { return FData[bucket]; }

private:
  int32_t FBits;
  int32_t FBucketCount;
  int32_t FCount = 0;
  std::vector<uint32_t> FValues;
  std::vector<THash1Item*> FChains;
  std::vector<int32_t> FStates;
  std::vector<intptr_t> FData;
};

}  // namespace imaging
