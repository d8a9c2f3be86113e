// The whole program's start-up and shut-down order: runtime and platform, the 3D engine's
// geometry base, the bitmap toolkit, the 3D engine's core, the imaging library, then the
// application's own modules; shut-down in reverse.
#pragma once

#include <string>
#include <vector>

namespace app {

struct TProgramStep {
  std::string Name;
  void (*Init)();
  void (*Final)();  // may be null
};

// The steps in start-up order.
std::vector<TProgramStep> ProgramSteps();

// Runs every start-up step once; a second call does nothing.
void ProgramStartup();
// Runs the shut-down steps of what started, in reverse order.
void ProgramShutdown();

// Told of each step as it runs (Starting false at shut-down); for tests.
using TProgramStepHook = void (*)(const std::string& Name, bool Starting);
extern TProgramStepHook OnProgramStep;

// True when a desktop can be reached: QT_QPA_PLATFORM chosen, or DISPLAY / WAYLAND_DISPLAY
// set. The program checks before it creates the windowing layer.
bool DesktopAvailable();

}  // namespace app
