/*
 * Compares the reported processor, memory, CPUID and clock values with what the system says, and
 * checks that overrides replace them. Overrides are process-wide state, so each test that sets one
 * clears it with std::nullopt before it ends. Core counting is tested on a made-up folder tree
 * instead of the real machine.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/test_paths.h"
#include "platform/system/sysinfo.h"

using namespace platform;

TEST(SystemSysinfo, ProcessorCountIsTheOnlineCount) {
  EXPECT_EQ(ProcessorCount(), sysconf(_SC_NPROCESSORS_ONLN));
  const int32_t cores = PhysicalCoreCount();
  EXPECT_GE(cores, 1);
  // Hardware threads can share a core, so there may be fewer cores than processors but not more.
  EXPECT_LE(cores, ProcessorCount());
}

TEST(SystemSysinfo, ProcessorOverridesReplaceAndRestore) {
  const int32_t real = ProcessorCount();
  SetProcessorCountOverride(12, 6);
  EXPECT_EQ(ProcessorCount(), 12);
  EXPECT_EQ(PhysicalCoreCount(), 6);
  SetProcessorCountOverride(std::nullopt, std::nullopt);
  EXPECT_EQ(ProcessorCount(), real);
}

namespace {
void WriteText(const std::string& path, const std::string& text) {
  // An ofstream does not create folders, so the missing parents are made first. Folders that
  // already exist are no error.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}
}  // namespace

TEST(SystemSysinfo, PhysicalCoresCountDistinctPackageCorePairs) {
  testing_support::TempDir dir;
  // Two packages, two cores each, two threads per core; cpu7 is offline.
  WriteText(dir.File("online"), "0-6\n");
  for (int cpu = 0; cpu < 8; ++cpu) {
    WriteText(dir.File("cpu" + std::to_string(cpu) + "/topology/physical_package_id"), std::to_string(cpu / 4) + "\n");
    WriteText(dir.File("cpu" + std::to_string(cpu) + "/topology/core_id"), std::to_string(cpu % 2) + "\n");
  }
  // cpu0 to cpu3 give the pairs (0,0) and (0,1) twice over. cpu4 to cpu6 give (1,0), (1,1) and
  // (1,0), which makes four distinct pairs even without cpu7.
  EXPECT_EQ(CountPhysicalCores(dir.Path()), 4);
  WriteText(dir.File("online"), "0,4\n");
  // Now just cpu0 and cpu4 count. Both have core id 0, but their packages differ, so they are two
  // cores.
  EXPECT_EQ(CountPhysicalCores(dir.Path()), 2);
  // Unreadable or nonsensical folders fall back to one core.
  WriteText(dir.File("online"), "garbage\n");
  EXPECT_EQ(CountPhysicalCores(dir.Path()), 1);
  EXPECT_EQ(CountPhysicalCores(dir.File("missing")), 1);
}

TEST(SystemSysinfo, MemoryStatusIsRealOrOverridden) {
  const TMemoryStatus real = GlobalMemoryStatus();
  EXPECT_GT(real.TotalPhys, 0u);
  EXPECT_LE(real.AvailPhys, real.TotalPhys);
  SetMemoryStatusOverride(TMemoryStatus{64ull << 20, 3ull << 20});
  EXPECT_EQ(GlobalMemoryStatus().TotalPhys, 64ull << 20);
  EXPECT_EQ(GlobalMemoryStatus().AvailPhys, 3ull << 20);
  SetMemoryStatusOverride(std::nullopt);
  // The total is compared and not the available amount, which can change between two calls.
  EXPECT_EQ(GlobalMemoryStatus().TotalPhys, real.TotalPhys);
}

TEST(SystemSysinfo, CpuidSnapshotCanBeReplaced) {
  const TCpuidSnapshot real = CpuidSnapshot();
#if defined(__x86_64__)
  EXPECT_TRUE(real.HasCpuid);
  EXPECT_GE(real.MaxStandardLeaf, 1u);
  EXPECT_NE(real.Leaf1Edx & (1u << 26), 0u);  // SSE2 is part of x86-64
  EXPECT_EQ(std::string(real.Vendor).size(), 12u);
#endif
  TCpuidSnapshot fake;
  fake.MaxExtendedLeaf = 0x80000001u;
  fake.Ext1Edx = 1u << 31;
  SetCpuidSnapshotOverride(fake);
  EXPECT_EQ(CpuidSnapshot().Ext1Edx, 1u << 31);
  // The override replaces the snapshot as a whole: a field the fake left alone reads zero, not the
  // real processor's value.
  EXPECT_EQ(CpuidSnapshot().Leaf1Edx, 0u);
  SetCpuidSnapshotOverride(std::nullopt);
  EXPECT_EQ(CpuidSnapshot().Leaf1Edx, real.Leaf1Edx);
}

TEST(SystemSysinfo, CountersMoveForwardAtTheirStatedRate) {
  EXPECT_EQ(QueryPerformanceFrequency(), 1000000000);
  const int64_t c0 = QueryPerformanceCounter();
  const uint32_t t0 = GetTickCount();
  Sleep(20);
  const int64_t c1 = QueryPerformanceCounter();
  // Elapsed ticks are taken modulo 2^32, so a wrap in between still gives the right answer.
  const uint32_t elapsed = GetTickCount() - t0;
  // At 1000000000 ticks a second, 20 ms is 20000000 ticks.
  EXPECT_GE(c1 - c0, 20 * QueryPerformanceFrequency() / 1000);
  EXPECT_GE(elapsed, 19u);  // the tick count truncates to whole milliseconds
}
