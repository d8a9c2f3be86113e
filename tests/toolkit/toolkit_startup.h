// The toolkit start-up steps the suites rely on, run by the global environment in
// the program's order, and a guard that forces another processor for one test.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/system/sysinfo.h"
#include "toolkit/cpu_features.h"

namespace toolkit_test {

class ToolkitEnvironment : public ::testing::Environment {
public:
  void SetUp() override;
  void TearDown() override;
};

// Pretends the processor reports Snapshot, re-detects the features and rebinds every
// registry; the destructor restores the machine's own answer and bindings.
class ForcedProcessor {
public:
  explicit ForcedProcessor(const platform::TCpuidSnapshot& Snapshot);
  ~ForcedProcessor();
};

// A family-6 processor whose leaves announce exactly Features.
platform::TCpuidSnapshot SnapshotWith(toolkit::TCPUFeatures Features);

void RebindAllRegistries();

}  // namespace toolkit_test
