/*
 * Turns the processor's identification data into a feature set that is worked out once and cached.
 * The first CurrentCPUFeatures call runs DetectCPUFeatures, which puts each feature to
 * CPUHasFeature; later calls return the stored set, even if the snapshot has been replaced since.
 */
#include "toolkit/cpu_features.h"

#include "platform/system/sysinfo.h"

namespace toolkit {

TCPUFeatures CPUFeatureSet;
bool CPUFeaturesKnown = false;

// The platform captures the identification registers once (and lets tests replace
// them), so every query below reads the same snapshot.
bool HasCPUID() { return platform::CpuidSnapshot().HasCpuid; }

uint32_t CPUSignature() { return platform::CpuidSnapshot().Leaf1Eax; }

uint32_t CPUFeatureBits() { return platform::CpuidSnapshot().Leaf1Edx; }

// The extended feature bits come from leaf 0x80000001, so the highest extended leaf must lie above
// 0x80000000.
bool HasExtendedCPUID() { return platform::CpuidSnapshot().MaxExtendedLeaf > 0x80000000u; }

uint32_t CPUExtendedFeatureBits() { return platform::CpuidSnapshot().Ext1Edx; }

bool CPUHasFeature(TCPUFeature Feature) {
  if (!HasCPUID()) return false;
  // Bits 8 to 11 hold the processor family, 5 for a signature of 0x543; lower families report no
  // features.
  if (((CPUSignature() >> 8) & 0xF) < 5) return false;
  const uint32_t std = CPUFeatureBits();
  switch (Feature) {
    case TCPUFeature::cfMMX:
      return (std & 0x00800000u) != 0;
    case TCPUFeature::cfExtMMX:
      // SSE includes the extended MMX instructions, so its bit is enough; otherwise the extended
      // leaf decides.
      if (std & 0x02000000u) return true;
      return HasExtendedCPUID() && (CPUExtendedFeatureBits() & 0x00400000u) != 0;
    case TCPUFeature::cfSSE:
      return (std & 0x02000000u) != 0;
    case TCPUFeature::cfSSE2:
      return (std & 0x04000000u) != 0;
    case TCPUFeature::cf3DNow:
      return HasExtendedCPUID() && (CPUExtendedFeatureBits() & 0x80000000u) != 0;
    case TCPUFeature::cf3DNowExt:
      return HasExtendedCPUID() && (CPUExtendedFeatureBits() & 0x40000000u) != 0;
  }
  return false;
}

void DetectCPUFeatures() {
  if (CPUFeaturesKnown) return;
  TCPUFeatures set;
  for (TCPUFeature f : {TCPUFeature::cfMMX, TCPUFeature::cfExtMMX, TCPUFeature::cfSSE, TCPUFeature::cfSSE2,
                        TCPUFeature::cf3DNow, TCPUFeature::cf3DNowExt})
    if (CPUHasFeature(f)) set.Include(f);
  CPUFeatureSet = set;
  CPUFeaturesKnown = true;
}

TCPUFeatures CurrentCPUFeatures() {
  if (!CPUFeaturesKnown) DetectCPUFeatures();
  return CPUFeatureSet;
}

}  // namespace toolkit
