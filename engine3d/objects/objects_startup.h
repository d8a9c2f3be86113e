// Start-up and shut-down of the grouping and auxiliary scene objects.
#pragma once

namespace engine3d {

void InitGLObjects();
void FinalGLObjects();

}  // namespace engine3d
