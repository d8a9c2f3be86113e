// The whole engine's start-up and shut-down: every module's named step in the engine's
// order, and the shut-downs in reverse.
#pragma once

#include <string>
#include <vector>

namespace engine3d {

struct TEngineStartupStep {
  const char* Module;
  void (*Init)();
  void (*Final)();  // may be null
};

// The steps in the order they run at start-up.
const std::vector<TEngineStartupStep>& EngineStartupSteps();

// Runs every start-up step once; nested calls only count.
void InitEngine3D();
// The shut-down steps in reverse order, when the last InitEngine3D is paired.
void FinalEngine3D();

// Told of each step as it runs (Starting false at shut-down); for tests.
using TEngineStepHook = void (*)(const char* Module, bool Starting);
extern TEngineStepHook OnEngineStep;

}  // namespace engine3d
