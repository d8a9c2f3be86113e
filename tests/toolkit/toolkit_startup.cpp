/*
 * Starts the bitmap toolkit before the test program's suites and shuts it down after them, and
 * lets a single test run as if on another processor. ForcedProcessor sets the snapshot, detects
 * the features and then rebinds, in that order, since each step builds on the one before. Its
 * destructor repeats this without the override.
 */
#include "toolkit_startup.h"

#include "toolkit/function_registry.h"
#include "toolkit/toolkit_startup.h"

namespace toolkit_test {

using namespace toolkit;

void ToolkitEnvironment::SetUp() { InitBitmapToolkit(); }

void ToolkitEnvironment::TearDown() { FinalBitmapToolkit(); }

void RebindAllRegistries() {
  // The list is null while the toolkit is shut down, and then there is nothing to rebind.
  if (TFunctionRegistryList* list = FunctionRegistryList())
    for (auto& r : *list) r->Rebind();
}

ForcedProcessor::ForcedProcessor(const platform::TCpuidSnapshot& Snapshot) {
  platform::SetCpuidSnapshotOverride(Snapshot);
  CPUFeaturesKnown = false;
  DetectCPUFeatures();
  RebindAllRegistries();
}

ForcedProcessor::~ForcedProcessor() {
  platform::SetCpuidSnapshotOverride(std::nullopt);
  CPUFeaturesKnown = false;
  DetectCPUFeatures();
  RebindAllRegistries();
}

platform::TCpuidSnapshot SnapshotWith(TCPUFeatures Features) {
  platform::TCpuidSnapshot s;
  s.HasCpuid = true;
  s.MaxStandardLeaf = 1;
  s.Leaf1Eax = 0x000006F1;  // family 6
  s.MaxExtendedLeaf = 0x80000001;
  // These are bits 23, 25 and 26 of EDX in CPUID leaf 1.
  if (Features.Contains(TCPUFeature::cfMMX)) s.Leaf1Edx |= 0x00800000;
  if (Features.Contains(TCPUFeature::cfSSE)) s.Leaf1Edx |= 0x02000000;
  if (Features.Contains(TCPUFeature::cfSSE2)) s.Leaf1Edx |= 0x04000000;
  // Extended MMX without SSE is announced by the extended leaf.
  if (Features.Contains(TCPUFeature::cfExtMMX) && !Features.Contains(TCPUFeature::cfSSE)) s.Ext1Edx |= 0x00400000;
  if (Features.Contains(TCPUFeature::cf3DNow)) s.Ext1Edx |= 0x80000000;
  if (Features.Contains(TCPUFeature::cf3DNowExt)) s.Ext1Edx |= 0x40000000;
  return s;
}

}  // namespace toolkit_test
