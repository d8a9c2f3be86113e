/*
 * Registers the animation classes by name with the platform and unregisters them again, both
 * passes walking one indexed table until it yields null.
 */
#include "engine3d/animation/animation_startup.h"

#include "engine3d/animation/actor.h"
#include "engine3d/animation/animation_controler.h"
#include "engine3d/animation/skeleton.h"
#include "engine3d/animation/skinned_mesh.h"

namespace engine3d {

namespace {
// The animation classes that archives and forms may name, in registration order.
platform::TClass AnimationClasses(int I) {
  // Indices run without gaps from 0: the first null ends both loops, so a missing number would
  // hide the classes after it.
  switch (I) {
    case 0: return TGLActor::StaticClass();
    case 1: return TSkeleton::StaticClass();
    case 2: return TSkeletonFrame::StaticClass();
    case 3: return TSkeletonBone::StaticClass();
    case 4: return TSkeletonMeshObject::StaticClass();
    case 5: return TSkeletonFrameList::StaticClass();
    case 6: return TMeshMorphTarget::StaticClass();
    case 7: return TMorphableMeshObject::StaticClass();
    case 8: return TGLAnimationControler::StaticClass();
    case 9: return TSkeletonCollider::StaticClass();
    case 10: return TSkeletonColliderList::StaticClass();
    default: return nullptr;
  }
}
}  // namespace

void InitAnimationClasses() {
  // A class whose name is already registered is passed over, so a repeated call adds nothing.
  for (int i = 0; platform::TClass c = AnimationClasses(i); ++i)
    if (!platform::GetClass(c->Name)) platform::RegisterClass(c);
}

void FinalAnimationClasses() {
  for (int i = 0; platform::TClass c = AnimationClasses(i); ++i) platform::UnRegisterClass(c);
}

}  // namespace engine3d
