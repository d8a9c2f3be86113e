#include "toolkit_startup.h"

#include "toolkit/blend.h"
#include "toolkit/function_registry.h"
#include "toolkit/gamma_table.h"
#include "toolkit/interpolate_quad.h"
#include "toolkit/low_level.h"
#include "toolkit/perf_timer.h"
#include "toolkit/row_filters.h"

namespace toolkit_test {

using namespace toolkit;

void ToolkitEnvironment::SetUp() {
  BT32SystemStartup();
  BT32BindingsStartup();
  BT32LowLevelStartup();
  BT32BlendStartup();
  BT32FiltersStartup();
  ProcessorCountStartup();
  SetGammaTable(0.7f);
  // The resampler module, which registers the bilinear routine's variants, is not
  // part of this suite: bind its portable variant for the bitmap reads.
  if (!InterpolateQuad) InterpolateQuad = InterpolateQuadPortable;
}

void ToolkitEnvironment::TearDown() {
  ProcessorCountShutdown();
  BT32FiltersShutdown();
  BT32BlendShutdown();
  BT32LowLevelShutdown();
  BT32BindingsShutdown();
  BT32SystemShutdown();
}

void RebindAllRegistries() {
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
