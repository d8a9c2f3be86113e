/*
 * Reports memory, processor counts, CPUID registers and time from /proc, sysfs, sysconf, the
 * processor and the monotonic clock. The memory, processor and CPUID queries look first for an
 * override under one shared mutex, then ask the system with the lock released. The physical core
 * count and the CPUID registers are read once and cached in local statics; the other answers are
 * fetched anew on each call. Overrides are checked ahead of those caches, so setting or clearing
 * one works even after the real value was cached.
 */
#include "platform/system/sysinfo.h"

#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

// Guards the four overrides below; an empty one means the system is asked.
std::mutex GOverrideMutex;
std::optional<TMemoryStatus> GMemoryOverride;
std::optional<int32_t> GLogicalOverride;
std::optional<int32_t> GPhysicalOverride;
std::optional<TCpuidSnapshot> GCpuidOverride;

// Value of a "/proc/meminfo" line in bytes, or 0 when the line is missing.
uint64_t MemInfoValue(const std::string& Text, const char* Key) {
  // The newline put before both key and text ties the match to the start of a line and still finds
  // the first line.
  const std::string key = std::string("\n") + Key + ":";
  const std::string text = "\n" + Text;
  const size_t at = text.find(key);
  if (at == std::string::npos) return 0;
  std::istringstream in(text.substr(at + key.size()));
  uint64_t kib = 0;
  in >> kib;
  // The file counts in units of 1024 bytes: "MemTotal: 16384 kB" gives 16777216.
  return in ? kib * 1024 : 0;
}

bool ReadSmallFile(const std::string& Path, std::string& Text) {
  std::ifstream f(Path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  // Streams to the end instead of asking for a size, since files under /proc and sysfs do not
  // report their true length.
  s << f.rdbuf();
  Text = s.str();
  return true;
}

// Parses a sysfs cpu list such as "0-3,6,8-9".
std::vector<int32_t> ParseCpuList(const std::string& Text) {
  // One malformed part empties the whole result, so a caller never gets half a list. "0-3,6" gives
  // 0, 1, 2, 3, 6.
  std::vector<int32_t> cpus;
  std::istringstream in(Text);
  std::string part;
  while (std::getline(in, part, ',')) {
    int32_t lo = 0, hi = 0;
    char dash = 0;
    std::istringstream p(part);
    if (!(p >> lo)) return {};
    hi = lo;
    // Reading a char skips white space, so the newline ending the file is not taken for a dash.
    if (p >> dash) {
      if (dash != '-' || !(p >> hi) || hi < lo) return {};
    }
    // A list this long is not a real machine; refuse rather than loop for ages.
    if (hi - lo > 65536) return {};
    for (int32_t c = lo; c <= hi; ++c) cpus.push_back(c);
  }
  return cpus;
}

TCpuidSnapshot ReadCpuid() {
  TCpuidSnapshot s;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid_max checks the identification flag on 32-bit processors that may lack it.
  if (__get_cpuid_max(0, nullptr) == 0) {
    s.HasCpuid = false;
    return s;
  }
  __cpuid(0, a, b, c, d);
  s.MaxStandardLeaf = a;
  // Leaf 0 returns the vendor text in the order EBX, EDX, ECX, hence b, d, c.
  std::memcpy(s.Vendor + 0, &b, 4);
  std::memcpy(s.Vendor + 4, &d, 4);
  std::memcpy(s.Vendor + 8, &c, 4);
  s.Vendor[12] = 0;
  // A leaf above the reported maximum has no meaningful contents, so it is not read and its fields
  // stay zero.
  if (s.MaxStandardLeaf >= 1) {
    __cpuid(1, a, b, c, d);
    s.Leaf1Eax = a;
    s.Leaf1Ecx = c;
    s.Leaf1Edx = d;
  }
  __cpuid(0x80000000u, a, b, c, d);
  s.MaxExtendedLeaf = a;
  if (s.MaxExtendedLeaf >= 0x80000001u) {
    __cpuid(0x80000001u, a, b, c, d);
    s.Ext1Ecx = c;
    s.Ext1Edx = d;
  }
#else
  s.HasCpuid = false;
#endif
  return s;
}

int64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before the multiplication, which would overflow a 32-bit time_t after two seconds.
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

// Rounds the start up and the end down to 2 MiB, so memory outside the block is not advised. A
// block at 0x300000 of size 0x500000 gives 0x400000 to 0x800000, two huge pages; a block holding
// no whole one is left alone.
void AdviseHugePages(void* Block, size_t Size) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(Block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(Block) + Size) & ~(kHuge - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

TMemoryStatus GlobalMemoryStatus() {
  {
    std::lock_guard<std::mutex> lock(GOverrideMutex);
    if (GMemoryOverride) return *GMemoryOverride;
  }
  TMemoryStatus s;
  std::string text;
  if (ReadSmallFile("/proc/meminfo", text)) {
    s.TotalPhys = MemInfoValue(text, "MemTotal");
    s.AvailPhys = MemInfoValue(text, "MemAvailable");
  }
  const long page = sysconf(_SC_PAGESIZE);
  // Zero means the file or its line could not be read, so sysconf is tried; if that fails too, the
  // field stays 0.
  if (s.TotalPhys == 0) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages > 0 && page > 0) s.TotalPhys = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
  }
  // This fallback counts free pages only, so it can be well below MemAvailable, which includes
  // memory the kernel can reclaim.
  if (s.AvailPhys == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    if (pages > 0 && page > 0) s.AvailPhys = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
  }
  return s;
}

void SetMemoryStatusOverride(std::optional<TMemoryStatus> Status) {
  std::lock_guard<std::mutex> lock(GOverrideMutex);
  GMemoryOverride = Status;
}

int32_t ProcessorCount() {
  {
    std::lock_guard<std::mutex> lock(GOverrideMutex);
    if (GLogicalOverride) return *GLogicalOverride;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, which is reported as one processor.
  return n > 0 ? static_cast<int32_t>(n) : 1;
}

int32_t CountPhysicalCores(const std::string& SysCpuDir) {
  std::string online;
  if (!ReadSmallFile(SysCpuDir + "/online", online)) return 1;
  // Core ids may repeat between packages, so the package is part of the key. Hardware threads of
  // one core share both ids and collapse: (0,0), (0,1), (0,0), (0,1) counts as 2.
  std::set<std::pair<int64_t, int64_t>> cores;
  for (int32_t cpu : ParseCpuList(online)) {
    const std::string topo = SysCpuDir + "/cpu" + std::to_string(cpu) + "/topology/";
    std::string pkg, core;
    // A processor without readable topology is left out of the count; the others still contribute.
    if (!ReadSmallFile(topo + "physical_package_id", pkg) || !ReadSmallFile(topo + "core_id", core)) continue;
    int64_t p = 0, c = 0;
    std::istringstream ps(pkg), cs(core);
    if (!(ps >> p) || !(cs >> c)) continue;
    cores.emplace(p, c);
  }
  return cores.empty() ? 1 : static_cast<int32_t>(cores.size());
}

int32_t PhysicalCoreCount() {
  {
    std::lock_guard<std::mutex> lock(GOverrideMutex);
    if (GPhysicalOverride) return *GPhysicalOverride;
  }
  // Counted on the first call without an override, so processors brought online later do not
  // change it.
  static const int32_t count = CountPhysicalCores("/sys/devices/system/cpu");
  return count;
}

// Sets both at once: passing nullopt for one clears that override.
void SetProcessorCountOverride(std::optional<int32_t> Logical, std::optional<int32_t> Physical) {
  std::lock_guard<std::mutex> lock(GOverrideMutex);
  GLogicalOverride = Logical;
  GPhysicalOverride = Physical;
}

const TCpuidSnapshot& CpuidSnapshot() {
  {
    // The override is installed by tests before the code under test runs; the reference
    // stays valid until the next override.
    std::lock_guard<std::mutex> lock(GOverrideMutex);
    if (GCpuidOverride) return *GCpuidOverride;
  }
  static const TCpuidSnapshot snapshot = ReadCpuid();
  return snapshot;
}

void SetCpuidSnapshotOverride(std::optional<TCpuidSnapshot> Snapshot) {
  std::lock_guard<std::mutex> lock(GOverrideMutex);
  GCpuidOverride = Snapshot;
}

// Unsigned subtraction of two ticks stays right across one wrap: 5 - 0xFFFFFFFB is 10.
uint32_t GetTickCount() {
  // Truncation to 32 bits is the wrap the callers expect after about 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNanoseconds() / 1000000));
}

int64_t QueryPerformanceCounter() { return MonotonicNanoseconds(); }

// Matches the nanosecond unit of QueryPerformanceCounter; the two must change together.
int64_t QueryPerformanceFrequency() { return 1000000000; }

void Sleep(uint32_t Milliseconds) {
  // Zero gives up the processor to other ready threads without a timed wait.
  if (Milliseconds == 0) {
    sched_yield();
    return;
  }
  // Split because tv_nsec must stay below one second: 1500 becomes 1 s and 500000000 ns.
  timespec req{static_cast<time_t>(Milliseconds / 1000), static_cast<long>(Milliseconds % 1000) * 1000000L};
  // Receives the time left when a signal interrupts the sleep, so the loop sleeps only the
  // remainder.
  timespec rem{};
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

}  // namespace platform
