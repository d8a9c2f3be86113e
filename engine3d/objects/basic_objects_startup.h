// Start-up and shut-down of the basic geometric scene objects (cube, sphere...).
#pragma once

namespace engine3d {

void InitGLBasicObjects();
void FinalGLBasicObjects();

}  // namespace engine3d
