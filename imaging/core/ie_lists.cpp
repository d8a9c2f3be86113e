#include "imaging/core/ie_lists.h"

#include <algorithm>
#include <cstring>

namespace imaging {

// ---------------------------------------------------------------------------
// TIEByteArray

TIEByteArray::TIEByteArray(int32_t BlockSize)
    : FCapacity(BlockSize), FBlockSize(BlockSize), FData(new uint8_t[size_t(std::max(BlockSize, 1))]) {}

void TIEByteArray::Reallocate(int32_t NewCapacity, int32_t Keep) {
  std::unique_ptr<uint8_t[]> n(new uint8_t[size_t(std::max(NewCapacity, 1))]);
  if (Keep > 0) std::memcpy(n.get(), FData.get(), size_t(Keep));
  FData = std::move(n);
  FCapacity = NewCapacity;
}

void TIEByteArray::SetSize(int32_t NewCount) {
  if (NewCount < 0) NewCount = 0;
  if (NewCount > FCount) {
    if (NewCount > FCapacity) Reallocate(NewCount + FBlockSize, FCount);
  } else if (NewCount < FCapacity - FBlockSize) {
    Reallocate(NewCount + FBlockSize, NewCount);
  }
  FCount = NewCount;
}

void TIEByteArray::AppendByte(uint8_t b) {
  SetSize(FCount + 1);
  FData[size_t(FCount - 1)] = b;
}

int32_t TIEByteArray::AppendFromStream(platform::TStream& Stream, int32_t n) {
  const int32_t old = FCount;
  SetSize(old + n);
  const int32_t got = int32_t(Stream.Read(FData.get() + old, n));
  if (got < n) SetSize(old + std::max(got, 0));
  return got;
}

// ---------------------------------------------------------------------------
// TIEList

TIEList::~TIEList() = default;

void TIEList::SetCount(int32_t n) {
  if (n > FCapacity) {
    const int32_t cap = std::max(2 * FCapacity, n);
    std::unique_ptr<uint8_t[]> d(new uint8_t[size_t(int64_t(cap) * FItemSize)]);
    const int32_t keep = std::min(FCount, n);
    if (keep > 0) std::memcpy(d.get(), FData.get(), size_t(int64_t(keep) * FItemSize));
    FData = std::move(d);
    FCapacity = cap;
  }
  FCount = n;
  FChanged = true;
}

int32_t TIEList::Add(const void* item) {
  const int32_t index = FCount;
  SetCount(FCount + 1);
  std::memcpy(GetItem(index), item, size_t(FItemSize));
  FChanged = true;
  return index;
}

void TIEList::Delete(int32_t index) {
  if (index < 0 || index >= FCount) return;
  const int32_t n = FCount - 1;
  std::unique_ptr<uint8_t[]> d(new uint8_t[size_t(std::max<int64_t>(int64_t(n) * FItemSize, 1))]);
  const size_t is = size_t(FItemSize);
  std::memcpy(d.get(), FData.get(), size_t(index) * is);
  std::memcpy(d.get() + size_t(index) * is, FData.get() + size_t(index + 1) * is, size_t(n - index) * is);
  FData = std::move(d);
  FCount = n;
  FCapacity = n;
  FChanged = true;
}

void TIEList::Clear() {
  FCapacity = 0;
  FCount = 0;
  FData.reset();
  FChanged = false;
}

void TIEList::Assign(const TIEList* Source) {
  if (!Source) return;
  FCount = Source->FCount;
  FItemSize = Source->FItemSize;
  FChanged = Source->FChanged;
  const size_t bytes = size_t(int64_t(FCount) * FItemSize);
  FData.reset(bytes ? new uint8_t[bytes] : nullptr);
  if (bytes) std::memcpy(FData.get(), Source->FData.get(), bytes);
  FCapacity = FCount;
}

void TIEDoubleList::Clear() {
  TIEList::Clear();
  FItemSize = 8;
  std::fill(std::begin(Values), std::end(Values), 0.0);
}

void TIEDoubleList::Assign(const TIEList* Source) {
  TIEList::Assign(Source);
  if (auto* s = dynamic_cast<const TIEDoubleList*>(Source)) std::copy(std::begin(s->Values), std::end(s->Values), Values);
}

void TIEIntegerList::Clear() {
  TIEList::Clear();
  FItemSize = 4;
  std::fill(std::begin(Values), std::end(Values), 0);
}

void TIEIntegerList::Assign(const TIEList* Source) {
  TIEList::Assign(Source);
  if (auto* s = dynamic_cast<const TIEIntegerList*>(Source))
    std::copy(std::begin(s->Values), std::end(s->Values), Values);
}

}  // namespace imaging
