// Start-up and shut-down of the engine's foundation modules, in the engine's order.
// The engine's full start-up sequence calls these among its other steps.
#pragma once

namespace engine3d {

void InitEngineBase();
void FinalEngineBase();

}  // namespace engine3d
