// Start-up and shut-down of the texture modules, called by the engine's start-up sequence.
#pragma once

namespace engine3d {

// Registers the image and texture classes, the five texture image classes and ".bmp".
void InitEngineTextures();
void FinalEngineTextures();

}  // namespace engine3d
