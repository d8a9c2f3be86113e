#include "engine3d/animation/animation_startup.h"

#include "engine3d/animation/skeleton_frame.h"

namespace engine3d {

void InitAnimationClasses() {
  if (!platform::GetClass(TSkeletonFrame::StaticClass()->Name)) platform::RegisterClass(TSkeletonFrame::StaticClass());
}

void FinalAnimationClasses() { platform::UnRegisterClass(TSkeletonFrame::StaticClass()); }

}  // namespace engine3d
