// Start-up and shut-down of the mesh model: the mesh file format and the classes that mesh
// archives and forms name.
#pragma once

namespace engine3d {

// Registers the format "glsm" ("Scene Mesh") and the mesh classes by name.
void InitGLVectorFileObjects();
// Unregisters them, empties the format registry and releases the helpers' tables.
void FinalGLVectorFileObjects();

}  // namespace engine3d
