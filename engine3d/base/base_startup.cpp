#include "engine3d/base/base_startup.h"

#include "engine3d/base/file_io.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/scalar_math.h"

namespace engine3d {

void InitEngineBase() {
  InitApplicationFileIO();
  InitVectorGeometry();
  InitPersistentClasses();
}

void FinalEngineBase() {
  FinalPersistentClasses();
  FinalVectorGeometry();
  FinalApplicationFileIO();
}

}  // namespace engine3d
