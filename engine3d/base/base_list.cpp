/*
 * Keeps items of one fixed size in a single malloc'd block, handles them purely as bytes and moves
 * them to and from archives and hexadecimal text. SetCount, AppendIndex, GrowForMore and AddNulls
 * bring new items in, and when room is short they go through SetCapacity, where the block is
 * allocated, resized or released. FCount stays within FCapacity, which the allocated room covers
 * while the buffer is the list's own. An address from ItemAddress or BaseList may be stale after a
 * capacity change, because the block can move.
 */
#include "engine3d/base/base_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine3d {

PLATFORM_CLASS_INFO(TBaseList, TPersistentObject)

TBaseList::TBaseList(int32_t AItemSize) : FItemSize(AItemSize) { PLATFORM_ASSERT(AItemSize > 0); }

// Virtual dispatch has ended at this class by now, so Clear runs TBaseList::SetCapacity even for a
// descendant that overrides it. An external buffer is not freed here.
TBaseList::~TBaseList() { Clear(); }

void TBaseList::SetCount(int32_t NewCount) {
  PLATFORM_ASSERT(NewCount >= 0);
  if (NewCount > FCapacity) SetCapacity(NewCount);
  // Just the items between the old and the new count are zeroed. Shrinking leaves the bytes in
  // place, so without this option a later growth brings the old values back into view.
  if (NewCount > FCount && FOptions.Contains(TBaseListOption::bloSetCountResetsMemory))
    std::memset(ItemAddress(FCount), 0, static_cast<size_t>(NewCount - FCount) * static_cast<size_t>(FItemSize));
  FCount = NewCount;
}

void TBaseList::SetCapacity(int32_t NewCapacity) {
  PLATFORM_ASSERT(NewCapacity >= 0);
  if (NewCapacity == FCapacity) return;
  // The items past a smaller capacity go with the buffer: the count follows, so that appends
  // and typed access stay inside it.
  if (FCount > NewCapacity) FCount = NewCapacity;
  if (FOptions.Contains(TBaseListOption::bloExternalMemory)) {
    // The adopted buffer is left to its owner; the list takes one of its own from here on.
    uint8_t* own = nullptr;
    if (NewCapacity > 0) {
      own = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(NewCapacity) * static_cast<size_t>(FItemSize)));
      if (!own) throw platform::EOutOfMemory("Out of memory");
      // At most the old capacity is copied, since the adopted buffer is not known to reach
      // further; when shrinking, the new block is the limit.
      const int32_t keep = NewCapacity < FCapacity ? NewCapacity : FCapacity;
      if (keep > 0 && FBaseList) std::memcpy(own, FBaseList, static_cast<size_t>(keep) * static_cast<size_t>(FItemSize));
    }
    FOptions.Exclude(TBaseListOption::bloExternalMemory);
    FBaseList = own;
    FCapacity = FAllocated = NewCapacity;
    return;
  }
  if (NewCapacity == 0) {
    std::free(FBaseList);
    FBaseList = nullptr;
    FAllocated = 0;
  } else if (NewCapacity > FAllocated || NewCapacity < FAllocated / 4) {
    // The capacity is the one asked for; the storage behind it grows by half again at least,
    // so growing by the delta item after item does not copy the whole buffer each time.
    int64_t room = NewCapacity;
    // With 64 items allocated, a request for 80 allocates max(80, 96) = 96, so a later request for
    // 96 needs no realloc. Shrinking reallocates only below a quarter: from 96, a capacity of 24
    // keeps the block and 23 cuts it to 23.
    if (NewCapacity > FAllocated && FAllocated > 0)
      room = std::min<int64_t>(INT32_MAX, std::max<int64_t>(room, int64_t(FAllocated) + FAllocated / 2));
    void* p = std::realloc(FBaseList, static_cast<size_t>(room) * static_cast<size_t>(FItemSize));
    if (!p) throw platform::EOutOfMemory("Out of memory");  // the old buffer is kept
    FBaseList = static_cast<uint8_t*>(p);
    FAllocated = static_cast<int32_t>(room);
  }
  FCapacity = NewCapacity;
}

int32_t TBaseList::AppendIndex() {
  // The index returned is the old count, and the slot behind it is not cleared: the caller has to
  // fill it.
  if (FCount == FCapacity) {
    const int64_t cap = static_cast<int64_t>(FCapacity) + FGrowthDelta;
    // Near the top the delta is cut short to reach INT32_MAX exactly; the exception comes only
    // when the capacity is already there and no further item can be counted.
    if (cap > INT32_MAX && FCapacity == INT32_MAX) throw platform::EOutOfMemory("Out of memory");
    SetCapacity(static_cast<int32_t>(cap > INT32_MAX ? INT32_MAX : cap));
  }
  return FCount++;
}

void TBaseList::GrowForMore(int32_t N) {
  const int64_t needed = static_cast<int64_t>(FCount) + N;
  int64_t cap = FCapacity;
  // Rounds the shortfall up to whole deltas: count 14, capacity 16, delta 16 and N = 20 need 34,
  // so 18 missing items become 32 and the capacity 48.
  if (needed > cap) cap += (needed - cap + FGrowthDelta - 1) / FGrowthDelta * FGrowthDelta;
  // If rounding up to a whole delta passes the 32-bit range, the exact count is tried before
  // giving up.
  if (cap > INT32_MAX) cap = needed;
  if (cap > INT32_MAX) throw platform::EOutOfMemory("Out of memory");
  if (cap != FCapacity) SetCapacity(static_cast<int32_t>(cap));
  FCount = static_cast<int32_t>(needed);
}

void TBaseList::AddNulls(int32_t N) {
  if (N <= 0) return;
  // The new count is checked in 64 bits: a sum past the 32-bit range would otherwise wrap
  // below the capacity and the zero fill would run past the buffer.
  const int64_t needed = static_cast<int64_t>(FCount) + N;
  if (needed > INT32_MAX) throw platform::EOutOfMemory("Out of memory");
  if (needed > FCapacity) SetCapacity(static_cast<int32_t>(needed));
  // Zeroes the new items whatever bloSetCountResetsMemory says, and the capacity above grows to
  // the exact need, not by the delta.
  std::memset(ItemAddress(FCount), 0, static_cast<size_t>(N) * static_cast<size_t>(FItemSize));
  FCount += N;
}

void TBaseList::EnsureCapacity(int32_t N) {
  if (FCapacity < N) SetCapacity(N);
}

void TBaseList::Flush() { SetCount(0); }

void TBaseList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

void TBaseList::Exchange(int32_t I, int32_t J) {
  // Besides saving work, this keeps memcpy from being called with the same source and destination,
  // which it does not allow.
  if (I == J) return;
  const size_t n = static_cast<size_t>(FItemSize);
  // Items up to 16 bytes, such as a vector of four floats, are swapped through the stack; only
  // larger ones cost a heap allocation on each call. The indices are not checked against the
  // count.
  uint8_t small[16];
  std::vector<uint8_t> large;
  uint8_t* scratch = small;
  if (n > sizeof small) {
    large.resize(n);
    scratch = large.data();
  }
  std::memcpy(scratch, ItemAddress(I), n);
  std::memcpy(ItemAddress(I), ItemAddress(J), n);
  std::memcpy(ItemAddress(J), scratch, n);
}

void TBaseList::Reverse() {
  // With an odd count the middle item stays: five items swap 0 with 4 and 1 with 3. An empty list
  // starts with j = -1 and does nothing.
  for (int32_t i = 0, j = FCount - 1; i < j; ++i, --j) Exchange(i, j);
}

void TBaseList::Assign(const platform::TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (const auto* src = dynamic_cast<const TBaseList*>(Source)) {
    if (src == this) return;
    SetCapacity(src->FCount);
    FGrowthDelta = src->FGrowthDelta;
    FCount = FCapacity;
    if (src->ClassType() == ClassType() && FCount > 0)
      std::memcpy(FBaseList, src->FBaseList, static_cast<size_t>(FCount) * static_cast<size_t>(FItemSize));
    return;
  }
  TPersistentObject::Assign(Source);
}

void TBaseList::WriteToArchive(TVirtualWriter& Writer) const {
  TPersistentObject::WriteToArchive(Writer);
  // ReadFromArchive expects this exact order: version 0, count, item size, then the items as they
  // lie in memory.
  Writer.WriteInteger(0);
  Writer.WriteInteger(FCount);
  Writer.WriteInteger(FItemSize);
  if (FCount > 0) Writer.Write(FBaseList, static_cast<int64_t>(FCount) * FItemSize);
}

void TBaseList::ReadFromArchive(TVirtualReader& Reader) {
  TPersistentObject::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
  const int32_t count = Reader.ReadInteger();
  const int32_t itemSize = Reader.ReadInteger();
  if (itemSize != FItemSize)
    throw EFilerException(ClassName() + " : archive item size " + std::to_string(itemSize) + " does not match " +
                          std::to_string(FItemSize));
  // The product is formed in 64 bits before anything is allocated, so a damaged count cannot ask
  // for a huge block: 10 items of 12 bytes need 120 bytes left in the reader.
  if (count < 0 || static_cast<int64_t>(count) * FItemSize > Reader.BytesLeft())
    throw EFilerException(ClassName() + " : invalid archive item count " + std::to_string(count));
  // The count stays 0 until the items are in, so a read that throws leaves an empty list and not a
  // half-filled one.
  FCount = 0;
  SetCapacity(count);
  if (count > 0) Reader.Read(FBaseList, static_cast<int64_t>(count) * FItemSize);
  FCount = count;
}

void TBaseList::ReadItemsProperty(const std::string& Value) { LoadFromString(HexToBytes(Value)); }

std::string TBaseList::WriteItemsProperty() const { return BytesToHex(SaveToString()); }

std::string BytesToHex(const std::string& Bytes) {
  static constexpr char cDigits[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(Bytes.size() * 2);
  for (unsigned char c : Bytes) {
    r += cDigits[c >> 4];
    r += cDigits[c & 15];
  }
  return r;
}

std::string HexToBytes(const std::string& Hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string r;
  r.reserve(Hex.size() / 2);
  // Takes two digits at a time, so a lone last digit is dropped: "4A7" gives the single byte 4 *
  // 16 + 10 = 74.
  for (size_t i = 0; i + 1 < Hex.size(); i += 2) {
    const int hi = digit(Hex[i]), lo = digit(Hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    r += static_cast<char>(hi * 16 + lo);
  }
  return r;
}

}  // namespace engine3d
