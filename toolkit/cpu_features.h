// Processor feature detection for the variant selection of the routine registries.
#pragma once

#include <cstdint>

#include "platform/rtl/classes.h"

namespace toolkit {

// Order is the bit order of TCPUFeatures (cfMMX = 0x01 ... cf3DNowExt = 0x20).
enum class TCPUFeature : uint8_t { cfMMX, cfExtMMX, cfSSE, cfSSE2, cf3DNow, cf3DNowExt };
using TCPUFeatures = platform::TSet<TCPUFeature>;

// The detected set and whether detection has run. Detection runs once; tests that
// force another processor clear CPUFeaturesKnown and detect again.
extern TCPUFeatures CPUFeatureSet;
extern bool CPUFeaturesKnown;

bool HasCPUID();
uint32_t CPUSignature();           // EAX of leaf 1
uint32_t CPUFeatureBits();         // EDX of leaf 1
bool HasExtendedCPUID();
uint32_t CPUExtendedFeatureBits();  // EDX of leaf 0x80000001
bool CPUHasFeature(TCPUFeature Feature);
void DetectCPUFeatures();
TCPUFeatures CurrentCPUFeatures();

}  // namespace toolkit
