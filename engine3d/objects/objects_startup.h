// Start-up and shut-down of the grouping and auxiliary scene objects.
#pragma once

namespace engine3d {

void InitGLObjects();
void FinalGLObjects();
// The interleaved vertex mesh's own module step.
void InitGLMesh();
void FinalGLMesh();

}  // namespace engine3d
