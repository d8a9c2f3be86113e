/*
 * Allocates blocks with a 16-byte header in front, holding the requested size and a lock count,
 * and hands out the address just past it. The other calls step back from that address to the
 * header, so a pointer into the middle of a block does not work as a handle. Locking only counts.
 */
#include "platform/system/global_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>

namespace platform {

namespace {

// Lies in front of every block; 16 bytes keep the caller's address 16-byte aligned.
struct TBlockHeader {
  uint64_t Size;
  std::atomic<int32_t> Locks;
  uint32_t Unused;
};
static_assert(sizeof(TBlockHeader) == 16);
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

std::atomic<uint64_t> GLimit{kNoLimit};

TBlockHeader* HeaderOf(HGLOBAL Mem) {
  if (!Mem) return nullptr;
  return reinterpret_cast<TBlockHeader*>(static_cast<uint8_t*>(Mem) - sizeof(TBlockHeader));
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t Flags, uint64_t Bytes) {
  // The second test keeps the addition below from wrapping. A request for 100 bytes takes 116 and
  // returns the raw address plus 16; zero bytes still give a non-null handle.
  if (Bytes > GLimit.load() || Bytes > std::numeric_limits<size_t>::max() - sizeof(TBlockHeader)) return nullptr;
  const size_t total = static_cast<size_t>(Bytes) + sizeof(TBlockHeader);
  // calloc gets large zeroed blocks as fresh pages, without touching them.
  void* raw = (Flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
  if (!raw) return nullptr;
  auto* h = new (raw) TBlockHeader{Bytes, {0}, 0};
  return reinterpret_cast<uint8_t*>(h) + sizeof(TBlockHeader);
}

HGLOBAL GlobalFree(HGLOBAL Mem) {
  if (!Mem) return nullptr;
  TBlockHeader* h = HeaderOf(Mem);
  h->~TBlockHeader();
  std::free(h);
  return nullptr;
}

void* GlobalLock(HGLOBAL Mem) {
  TBlockHeader* h = HeaderOf(Mem);
  if (!h) return nullptr;
  ++h->Locks;
  return Mem;
}

bool GlobalUnlock(HGLOBAL Mem) {
  TBlockHeader* h = HeaderOf(Mem);
  if (!h) return false;
  int32_t cur = h->Locks.load();
  while (cur > 0 && !h->Locks.compare_exchange_weak(cur, cur - 1)) {
  }
  // cur is the count before the decrement: 2 returns true, 1 returns false with the count now
  // zero, and 0 returns false unchanged.
  return cur > 1;
}

uint64_t GlobalSize(HGLOBAL Mem) {
  const TBlockHeader* h = HeaderOf(Mem);
  return h ? h->Size : 0;
}

void SetGlobalAllocLimitForTesting(std::optional<uint64_t> Bytes) { GLimit = Bytes.value_or(kNoLimit); }

}  // namespace platform
