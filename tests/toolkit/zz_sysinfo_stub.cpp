// Stand-in for the machine facts until the platform's implementation is available to
// this branch; weak, so a real definition always wins. Removed once it lands.
#include <cpuid.h>
#include <time.h>
#include <unistd.h>

#include "platform/system/sysinfo.h"

namespace platform {
namespace {
std::optional<TCpuidSnapshot> StubOverride;
}
__attribute__((weak)) const TCpuidSnapshot& CpuidSnapshot() {
  static const TCpuidSnapshot real = [] {
    TCpuidSnapshot s;
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    s.MaxStandardLeaf = a;
    __cpuid(1, a, b, c, d);
    s.Leaf1Eax = a;
    s.Leaf1Ecx = c;
    s.Leaf1Edx = d;
    __cpuid(0x80000000, a, b, c, d);
    s.MaxExtendedLeaf = a;
    if (a >= 0x80000001) {
      __cpuid(0x80000001, a, b, c, d);
      s.Ext1Ecx = c;
      s.Ext1Edx = d;
    }
    return s;
  }();
  return StubOverride ? *StubOverride : real;
}
__attribute__((weak)) void SetCpuidSnapshotOverride(std::optional<TCpuidSnapshot> S) { StubOverride = S; }
__attribute__((weak)) uint32_t GetTickCount() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}
__attribute__((weak)) int64_t QueryPerformanceCounter() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
__attribute__((weak)) int64_t QueryPerformanceFrequency() { return 1000000000; }
__attribute__((weak)) int32_t ProcessorCount() { return int32_t(sysconf(_SC_NPROCESSORS_ONLN)); }
}  // namespace platform
