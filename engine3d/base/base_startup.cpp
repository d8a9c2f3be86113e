#include "engine3d/base/base_startup.h"

#include "engine3d/base/scalar_math.h"

namespace engine3d {

void InitEngineBase() { InitVectorGeometry(); }

void FinalEngineBase() { FinalVectorGeometry(); }

}  // namespace engine3d
