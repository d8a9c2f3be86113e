// Start-up and shut-down of the scene graph: the classes that can be made by name.
#pragma once

namespace engine3d {

void InitSceneGraph();
void DoneSceneGraph();

}  // namespace engine3d
