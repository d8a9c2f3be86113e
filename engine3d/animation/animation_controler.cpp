/*
 * Lets components add a pose of their own to an actor's skeleton animation. SetActor puts a
 * controller on the actor's list, and from then on the actor calls Apply while preparing a frame
 * and blends the term it fills in. Changes to a controller's settings go through DoChange, which
 * passes them on to the actor.
 */
#include "engine3d/animation/animation_controler.h"

#include <algorithm>
#include <cmath>

#include "engine3d/animation/actor.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLBaseAnimationControler, TGLComponent, {
  b.Property("Enabled", &TGLBaseAnimationControler::Enabled, &TGLBaseAnimationControler::SetEnabled);
  b.Property("Actor", &TGLBaseAnimationControler::Actor, &TGLBaseAnimationControler::SetActor);
})
PLATFORM_CLASS_INFO(TGLAnimationControler, TGLBaseAnimationControler, {
  b.Property("AnimationName", &TGLAnimationControler::AnimationName, &TGLAnimationControler::SetAnimationName);
  b.Property("Ratio", &TGLAnimationControler::Ratio, &TGLAnimationControler::SetRatio);
})

TGLBaseAnimationControler::TGLBaseAnimationControler(platform::TComponent* AOwner) : TGLComponent(AOwner) {}

// Goes through SetActor so that the actor's list loses this controller before its memory does.
TGLBaseAnimationControler::~TGLBaseAnimationControler() { SetActor(nullptr); }

void TGLBaseAnimationControler::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  // The actor is going away with its list, so the pointer is simply cleared; unregistering is left
  // out.
  if (Operation == platform::TOperation::opRemove && AComponent == FActor) FActor = nullptr;
  TGLComponent::Notification(AComponent, Operation);
}

void TGLBaseAnimationControler::DoChange() {
  if (FActor) FActor->NotifyChange(this);
}

bool TGLBaseAnimationControler::Apply(TBlendedLerpInfo& LerpInfo) {
  (void)LerpInfo;
  return false;
}

void TGLBaseAnimationControler::SetEnabled(bool V) {
  if (V == FEnabled) return;
  FEnabled = V;
  if (FActor) DoChange();
}

void TGLBaseAnimationControler::SetActor(TGLActor* V) {
  if (V == FActor) return;
  // The old actor is left before the new one is joined, so a controller is not on two lists at
  // once. With null, it ends up on none.
  if (FActor) FActor->UnRegisterControler(this);
  FActor = V;
  if (FActor) FActor->RegisterControler(this);
  DoChange();
}

void TGLAnimationControler::DoChange() {
  if (!FAnimationName.empty()) TGLBaseAnimationControler::DoChange();
}

void TGLAnimationControler::SetAnimationName(const std::string& V) {
  if (V == FAnimationName) return;
  FAnimationName = V;
  DoChange();
}

void TGLAnimationControler::SetRatio(float V) {
  if (V == FRatio) return;
  // NaN is refused as well: the frame it would pick is meaningless.
  FRatio = std::isnan(V) ? 0 : std::clamp(V, 0.0f, 1.0f);
  DoChange();
}

bool TGLAnimationControler::Apply(TBlendedLerpInfo& LerpInfo) {
  if (!Enabled() || !Actor()) return false;
  // Looked up by name on each call, so an animation deleted or renamed since the last frame leaves
  // no stale pointer; the controller then adds nothing.
  TActorAnimation* anim = Actor()->Animations()->FindName(FAnimationName);
  if (!anim) return false;
  const int32_t s = anim->StartFrame(), e = anim->EndFrame();
  if (FRatio == 0) {
    LerpInfo.frameIndex1 = LerpInfo.frameIndex2 = s;
    LerpInfo.lerpFactor = 0;
  } else if (FRatio == 1) {
    // The general case would name frame e + 1 as the second one here, past the animation's end.
    LerpInfo.frameIndex1 = LerpInfo.frameIndex2 = e;
    LerpInfo.lerpFactor = 0;
  } else {
    // The whole part picks the frame and the rest blends towards the following one. With frames 10
    // to 20 and a ratio of 0.25, f is 12.5, which gives frames 12 and 13 with a factor of 0.5.
    const float f = static_cast<float>(s + (e - s) * FRatio);
    const float t = std::trunc(f);
    LerpInfo.frameIndex1 = static_cast<int32_t>(t);
    LerpInfo.frameIndex2 = static_cast<int32_t>(t) + 1;
    LerpInfo.lerpFactor = f - t;
  }
  LerpInfo.weight = 1;
  LerpInfo.externalRotations = nullptr;
  LerpInfo.externalQuaternions = nullptr;
  return true;
}

}  // namespace engine3d
