#include "imaging/core/ie_memory.h"

#include <algorithm>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/system/sysinfo.h"

namespace imaging {

namespace {
std::atomic<int64_t> GAllocationLimit{-1};

bool Allowed(int64_t size) {
  const int64_t lim = GAllocationLimit.load();
  if (size < 0 || (lim >= 0 && size > lim)) return false;
  // A block larger than the machine's memory is refused here rather than left to the
  // kernel's overcommit policy, which may grant it and kill the process once it is filled.
  if (size > (int64_t(1) << 30)) {
    const int64_t phys = IEGetPhysicalMemory(false);
    if (phys > 0 && size > phys) return false;
  }
  return true;
}

// Large blocks (whole pictures) ask for huge pages: on a machine where a page fault is dear,
// touching a fresh 36 MB picture costs more than filling it.
constexpr int64_t kHugePageBlock = int64_t(8) << 20;

void* Advised(void* p, int64_t size) {
  if (p && size >= kHugePageBlock) platform::AdviseHugePages(p, size_t(size));
  return p;
}
}  // namespace

bool IEAllocationAllowed(int64_t Size) { return Allowed(Size); }

void IESetAllocationLimit(int64_t Limit) { GAllocationLimit = Limit; }

namespace {
std::atomic<int64_t> GFailImageAllocation{0};
std::atomic<int64_t> GImageAllocations{0};
}  // namespace

void IEFailImageAllocation(int64_t Nth) {
  GImageAllocations = 0;
  GFailImageAllocation = Nth;
}

int64_t IEImageAllocationsAsked() { return GImageAllocations.load(); }

bool IEImageAllocationGranted() {
  const int64_t n = ++GImageAllocations;
  const int64_t refused = GFailImageAllocation.load();
  return refused <= 0 || n != refused;
}

int64_t IEGetPhysicalMemory(bool available) {
  const platform::TMemoryStatus s = platform::GlobalMemoryStatus();
  return int64_t(available ? s.AvailPhys : s.TotalPhys);
}

void* IEGlobalAlloc(int64_t size, bool Clear) {
  if (!Allowed(size)) return nullptr;
  const size_t n = size_t(size > 0 ? size : 1);
  return Advised(Clear ? std::calloc(n, 1) : std::malloc(n), size);
}

void IEGlobalFree(void*& p) {
  std::free(p);
  p = nullptr;
}

void* IEHeapAlloc(int64_t size) {
  if (!Allowed(size)) return nullptr;
  return Advised(std::malloc(size_t(size > 0 ? size : 1)), size);
}

void IEHeapFree(void*& p) {
  std::free(p);
  p = nullptr;
}

void* IEHybridAlloc(int64_t size, bool Clear) {
  uint8_t* p = nullptr;
  uint8_t tag = 0;
  if (size < 1048576) {
    p = static_cast<uint8_t*>(IEHeapAlloc(size + 4));
    if (p && Clear) std::memset(p, 0, size_t(size) + 4);
  }
  if (!p) {
    p = static_cast<uint8_t*>(IEGlobalAlloc(size + 4, Clear));
    tag = 1;
  }
  if (!p) return nullptr;
  p[0] = tag;
  return p + 1;
}

void IEHybridFree(void*& p) {
  if (!p) return;
  void* base = static_cast<uint8_t*>(p) - 1;
  // Both sources are the C heap here; the tag is kept for the block layout's sake.
  std::free(base);
  p = nullptr;
}

bool IEDataCanFill(int64_t Present, int64_t PixelBytes, int64_t MaxRatio) {
  constexpr int64_t AlwaysAllowed = int64_t(64) << 20;
  return PixelBytes <= AlwaysAllowed || Present >= PixelBytes / std::max<int64_t>(MaxRatio, 1);
}

}  // namespace imaging
