#include "engine3d/base/base_startup.h"

#include "engine3d/base/file_io.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_lists.h"

namespace engine3d {

void InitEngineBase() {
  InitApplicationFileIO();
  InitVectorGeometry();
  InitPersistentClasses();
  InitVectorLists();
}

void FinalEngineBase() {
  FinalVectorLists();
  FinalPersistentClasses();
  FinalVectorGeometry();
  FinalApplicationFileIO();
}

}  // namespace engine3d
