// Machine facts: memory, processors, CPUID, ticks and the performance counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct TMemoryStatus {
  uint64_t TotalPhys = 0;      // 0 when unknown
  uint64_t AvailPhys = 0;
};
// Physical memory of the machine; tests may override the answer.
TMemoryStatus GlobalMemoryStatus();
void SetMemoryStatusOverride(std::optional<TMemoryStatus> Status);
// Asks the system to back the whole huge pages inside a block not yet touched with huge
// pages, where it offers them: the first touch of a large block then takes a few faults
// instead of one per page. A hint only; the block's contents and use do not change.
void AdviseHugePages(void* Block, size_t Size);

// Logical processors, and physical cores read from sysfs (1 when unknown). Overridable for tests.
int32_t ProcessorCount();
int32_t PhysicalCoreCount();
void SetProcessorCountOverride(std::optional<int32_t> Logical, std::optional<int32_t> Physical);
// Distinct (package, core) pairs among the online processors listed under a sysfs cpu
// folder ("/sys/devices/system/cpu"); 1 when the folder cannot be read.
int32_t CountPhysicalCores(const std::string& SysCpuDir);

// CPUID registers of the leaves the system reads. Captured once; tests install their own.
struct TCpuidSnapshot {
  bool HasCpuid = true;                       // the identification flag could be toggled
  uint32_t MaxStandardLeaf = 0;               // leaf 0 EAX
  uint32_t MaxExtendedLeaf = 0;               // leaf 0x80000000 EAX
  uint32_t Leaf1Ecx = 0, Leaf1Edx = 0;        // standard leaf 1
  uint32_t Leaf1Eax = 0;                      // standard leaf 1: the processor signature
  uint32_t Ext1Ecx = 0, Ext1Edx = 0;          // extended leaf 0x80000001
  char Vendor[13] = {};
};
const TCpuidSnapshot& CpuidSnapshot();
// Replaces the snapshot (nullopt restores the real one).
void SetCpuidSnapshotOverride(std::optional<TCpuidSnapshot> Snapshot);

// Milliseconds since an arbitrary start, 32-bit, wrapping as the kernel's tick count.
uint32_t GetTickCount();
// High-resolution counter and its frequency in counts per second.
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();

void Sleep(uint32_t Milliseconds);

}  // namespace platform
