#include "engine3d/base/base_startup.h"

#include "engine3d/base/color.h"
#include "engine3d/base/coordinates.h"
#include "engine3d/base/file_io.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_lists.h"
#include "engine3d/base/xcollection.h"

namespace engine3d {

// The engine's order: geometry, archives, collections, lists, colours, coordinates.
// The floating-point step (SetEngineFPUMode) belongs to the OpenGL binding's start-up.
void InitEngineBase() {
  InitApplicationFileIO();
  InitVectorGeometry();
  InitPersistentClasses();
  InitXCollection();
  InitVectorLists();
  InitGLColor();
  InitGLCoordinates();
}

void FinalEngineBase() {
  FinalGLCoordinates();
  FinalGLColor();
  FinalVectorLists();
  FinalXCollection();
  FinalPersistentClasses();
  FinalVectorGeometry();
  FinalApplicationFileIO();
}

}  // namespace engine3d
