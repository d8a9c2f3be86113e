#include "engine3d/animation/animation_startup.h"

#include "engine3d/animation/skeleton.h"
#include "engine3d/animation/skinned_mesh.h"

namespace engine3d {

namespace {
// The animation classes archives may name, in registration order.
platform::TClass AnimationClasses(int I) {
  switch (I) {
    case 0: return TSkeleton::StaticClass();
    case 1: return TSkeletonFrame::StaticClass();
    case 2: return TSkeletonBone::StaticClass();
    case 3: return TSkeletonMeshObject::StaticClass();
    case 4: return TSkeletonFrameList::StaticClass();
    case 5: return TMeshMorphTarget::StaticClass();
    case 6: return TMorphableMeshObject::StaticClass();
    case 7: return TSkeletonCollider::StaticClass();
    case 8: return TSkeletonColliderList::StaticClass();
    default: return nullptr;
  }
}
}  // namespace

void InitAnimationClasses() {
  for (int i = 0; platform::TClass c = AnimationClasses(i); ++i)
    if (!platform::GetClass(c->Name)) platform::RegisterClass(c);
}

void FinalAnimationClasses() {
  for (int i = 0; platform::TClass c = AnimationClasses(i); ++i) platform::UnRegisterClass(c);
}

}  // namespace engine3d
