/*
 * Manages the raw storage behind the byte array and the item lists. Sizes are worked out in 64
 * bits and checked, and a new block is obtained before the old one is replaced, so a failed
 * allocation leaves the contents intact. TIEByteArray keeps up to a block of slack; TIEList grows
 * by doubling, and Delete and Assign cut it to an exact fit.
 */
#include "imaging/core/ie_lists.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "imaging/core/ie_memory.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace {
// A block of Size bytes, or the class library's out-of-memory error: counts and capacities are
// worked out in 64 bits, and a block the image allocator would refuse is refused here too.
std::unique_ptr<uint8_t[]> NewBlock(int64_t Size) {
  if (!IEAllocationAllowed(Size)) throw platform::EOutOfMemory("Out of memory");
  try {
    // At least one byte is requested, so a size of 0 still gives a non-null block.
    return std::unique_ptr<uint8_t[]>(new uint8_t[size_t(std::max<int64_t>(Size, 1))]);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory("Out of memory");
  }
}

// A count the 32-bit fields hold, or out of memory.
int32_t CheckedCount(int64_t n) {
  if (n > INT32_MAX) throw platform::EOutOfMemory("Out of memory");
  return int32_t(n);
}
}  // namespace

// ---------------------------------------------------------------------------
// TIEByteArray

TIEByteArray::TIEByteArray(int32_t BlockSize)
    : FCapacity(std::max(BlockSize, 0)), FBlockSize(std::max(BlockSize, 0)), FData(NewBlock(FCapacity)) {}

void TIEByteArray::Reallocate(int64_t NewCapacity, int32_t Keep) {
  const int32_t capacity = CheckedCount(NewCapacity);
  std::unique_ptr<uint8_t[]> n = NewBlock(capacity);
  // Keep must not exceed the old count or the new capacity, as neither is checked here.
  if (Keep > 0) std::memcpy(n.get(), FData.get(), size_t(Keep));
  FData = std::move(n);
  FCapacity = capacity;
}

void TIEByteArray::SetSize(int32_t NewCount) {
  if (NewCount < 0) NewCount = 0;
  // In 64 bits: a count near 2^31 plus the block size must not wrap to a small block.
  if (NewCount > FCount) {
    if (NewCount > FCapacity) Reallocate(int64_t(NewCount) + FBlockSize, FCount);
  } else if (int64_t(NewCount) < int64_t(FCapacity) - FBlockSize) {
    // Shrinks only when the slack exceeds one block. With a block size of 100 and a capacity of
    // 350, a count of 250 keeps the block, while 200 moves to one of 300.
    Reallocate(int64_t(NewCount) + FBlockSize, NewCount);
  }
  FCount = NewCount;
}

void TIEByteArray::AppendByte(uint8_t b) {
  SetSize(CheckedCount(int64_t(FCount) + 1));
  FData[size_t(FCount - 1)] = b;
}

int32_t TIEByteArray::AppendFromStream(platform::TStream& Stream, int32_t n) {
  if (n <= 0) return 0;
  const int32_t old = FCount;
  // Room for all n bytes comes first because the stream reads straight into the array; a short
  // read gives the excess back below.
  SetSize(CheckedCount(int64_t(old) + n));
  int64_t got = 0;
  try {
    got = std::clamp<int64_t>(Stream.Read(FData.get() + old, n), 0, n);
  } catch (...) {
    // Only the count goes back; the enlarged block may stay as spare capacity.
    FCount = old;
    throw;
  }
  if (got < n) SetSize(old + int32_t(got));
  return int32_t(got);
}

// ---------------------------------------------------------------------------
// TIEList

TIEList::~TIEList() = default;

// From a capacity of 10, a count of 11 gives 20 and a count of 50 gives 50. Lowering the count
// keeps the block. Items gained by growth are uninitialised until written, as Add does for its
// own.
void TIEList::SetCount(int32_t n) {
  // A negative count holds nothing.
  n = std::max(n, 0);
  if (n > FCapacity) {
    // Doubling stops where a 32-bit capacity does; the block's size is a 64-bit product.
    int64_t cap = std::max<int64_t>(2 * int64_t(FCapacity), n);
    if (cap > INT32_MAX) cap = n;
    std::unique_ptr<uint8_t[]> d = NewBlock(cap * FItemSize);
    const int32_t keep = std::min(FCount, n);
    if (keep > 0) std::memcpy(d.get(), FData.get(), size_t(int64_t(keep) * FItemSize));
    FData = std::move(d);
    FCapacity = int32_t(cap);
  }
  FCount = n;
  FChanged = true;
}

int32_t TIEList::Add(const void* item) {
  const int32_t index = FCount;
  SetCount(CheckedCount(int64_t(FCount) + 1));
  if (FItemSize > 0) std::memcpy(GetItem(index), item, size_t(FItemSize));
  FChanged = true;
  return index;
}

void TIEList::Delete(int32_t index) {
  if (index < 0 || index >= FCount) return;
  const int32_t n = FCount - 1;
  // Each deletion moves to a new block, so pointers from GetItem go stale even for items before
  // the index.
  std::unique_ptr<uint8_t[]> d = NewBlock(int64_t(n) * FItemSize);
  const size_t is = size_t(FItemSize);
  std::memcpy(d.get(), FData.get(), size_t(index) * is);
  // Deleting index 1 of 5 copies one item above, then the three from index 2 on to position 1.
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
  if (!Source || Source == this) return;
  const int64_t bytes = int64_t(Source->FCount) * Source->FItemSize;
  // The block is obtained before any field changes; an empty source leaves no block at all.
  std::unique_ptr<uint8_t[]> d = bytes ? NewBlock(bytes) : nullptr;
  if (bytes) std::memcpy(d.get(), Source->FData.get(), size_t(bytes));
  FData = std::move(d);
  FCount = Source->FCount;
  FItemSize = Source->FItemSize;
  FChanged = Source->FChanged;
  FCapacity = FCount;
}

void TIEDoubleList::Clear() {
  TIEList::Clear();
  // Base Assign takes over the source's item size, which may be another kind's, so Clear sets it
  // again.
  FItemSize = 8;
  std::fill(std::begin(Values), std::end(Values), 0.0);
}

void TIEDoubleList::Assign(const TIEList* Source) {
  TIEList::Assign(Source);
  // The cast is null for a null source or another kind of list, and Values then stay as they were.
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
