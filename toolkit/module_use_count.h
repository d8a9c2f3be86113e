// Start-up counts of the toolkit modules: each module's start-up and shut-down steps
// may be called several times; their bodies run once, in matching pairs.
#pragma once

#include <cstdint>

namespace toolkit {

class TModuleUseCount {
public:
  // Start-up: true when the body should run (the count was 0 before this call).
  bool Enter() { return FCount-- == 0; }
  // Shut-down: true when the body should run (the count returned to 0).
  bool Leave() { return ++FCount == 0; }
  int32_t Value() const { return FCount; }

private:
  int32_t FCount = 0;
};

}  // namespace toolkit
