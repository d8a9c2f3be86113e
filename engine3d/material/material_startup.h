// Start-up and shut-down of the material modules, called by the engine's start-up sequence.
#pragma once

namespace engine3d {

// Registers the material, library, shader and custom scene object classes by name.
void InitEngineMaterials();
void FinalEngineMaterials();

}  // namespace engine3d
