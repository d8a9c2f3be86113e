/*
 * Plays an actor's frame animation and poses its mesh for drawing. DoProgress turns elapsed time
 * into whole frame steps plus a fraction; NextFrame takes the steps through SetCurrentFrame, and
 * the fraction stays in CurrentFrameDelta. On drawing, BuildGeometry calls PrepareAnimationFrame,
 * which mixes the current frame with the one from NextFrameIndex by that fraction and adds the
 * terms of registered controllers. Named animations hold frame ranges that SwitchToAnimation loads
 * at once or leaves pending for DoProgress. Handlers and controllers may free the actor midway, so
 * code that goes on after them asks a TFreeWatch first.
 */
#include "engine3d/animation/actor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine3d/animation/animation_controler.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "platform/rtl/string_utils.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TActorAnimation, platform::TPersistent, {
  b.Property("Name", &TActorAnimation::Name, &TActorAnimation::SetName);
  b.Property("StartFrame", &TActorAnimation::StartFrame, &TActorAnimation::SetStartFrame);
  b.Property("EndFrame", &TActorAnimation::EndFrame, &TActorAnimation::SetEndFrame);
  b.Property("Reference", &TActorAnimation::Reference, &TActorAnimation::SetReference);
})
PLATFORM_CLASS_INFO(TActorAnimations, platform::TPersistent)
PLATFORM_CLASS_INFO(TGLActor, TGLBaseMesh, {
  b.Property("StartFrame", &TGLActor::StartFrame, &TGLActor::SetStartFrame);
  b.Property("EndFrame", &TGLActor::EndFrame, &TGLActor::SetEndFrame);
  b.Field("Reference", &TGLActor::Reference);
  b.Property("CurrentFrame", &TGLActor::CurrentFrame, &TGLActor::SetCurrentFrame);
  b.Field("CurrentFrameDelta", &TGLActor::CurrentFrameDelta);
  b.Field("FrameInterpolation", &TGLActor::FrameInterpolation);
  b.Field("AnimationMode", &TGLActor::AnimationMode);
  b.Field("Interval", &TGLActor::Interval);
  b.Property("Options", &TGLActor::Options, &TGLActor::SetOptions);
  b.Property("OverlaySkeleton", &TGLActor::OverlaySkeleton, &TGLActor::SetOverlaySkeleton);
  b.Property("Animations", &TGLActor::Animations, &TGLActor::SetAnimations);
})

namespace {
// Both the actor and its animations check frame numbers against this count. It depends on the
// reference, so a frame number means something only together with the reference it was set for.
int32_t ActorFrameCount(const TGLActor* Actor, TActorAnimationReference Reference) {
  switch (Reference) {
    case aarMorph: return Actor->MeshObjects()->MorphTargetCount();
    case aarSkeleton: return Actor->Skeleton()->Frames()->Count();
    case aarNone: return 0;
  }
  PLATFORM_ASSERT(false);
  return 0;
}

}  // namespace

// --- TActorAnimation ----------------------------------------------------------------------

TActorAnimation::~TActorAnimation() {
  // SwitchToAnimation keeps a bare pointer to a pending animation. Unless it is dropped here,
  // DoProgress would later read freed memory.
  TGLActor* actor = FCollection ? FCollection->Owner() : nullptr;
  if (actor && actor->FPendingAnimation == this) actor->FPendingAnimation = nullptr;
}

void TActorAnimation::Assign(const platform::TPersistent* Source) {
  auto* src = dynamic_cast<const TActorAnimation*>(Source);
  if (!src) {
    platform::TPersistent::Assign(Source);
    return;
  }
  // The fields bypass the setters' clamping, so the range stays as it was in the source even if
  // this owner has fewer frames. FCollection is left alone: the copy keeps its own owner.
  FName = src->FName;
  FStartFrame = src->FStartFrame;
  FEndFrame = src->FEndFrame;
  FReference = src->FReference;
}

std::string TActorAnimation::DisplayName() const {
  return std::to_string(Index()) + " - " + FName + " [" + std::to_string(FStartFrame) + " - " +
         std::to_string(FEndFrame) + "]";
}

int32_t TActorAnimation::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

int32_t TActorAnimation::FrameCount() const {
  PLATFORM_ASSERT(FReference == aarMorph || FReference == aarSkeleton);
  TGLActor* actor = FCollection ? FCollection->Owner() : nullptr;
  return actor ? ActorFrameCount(actor, FReference) : 0;
}

// The end gives way when the start passes it. With 30 frames and a range of 5 to 20, a V of 40 is
// cut to 29 and the range becomes 29 to 29.
void TActorAnimation::SetStartFrame(int32_t V) {
  const int32_t n = FrameCount();
  if (V < 0)
    V = 0;
  else if (V >= n)
    V = n - 1;
  FStartFrame = V;
  FEndFrame = std::max(FEndFrame, V);
}

// Here the start gives way: with a range of 5 to 20, a V of 3 gives 3 to 3.
void TActorAnimation::SetEndFrame(int32_t V) {
  const int32_t n = FrameCount();
  if (V < 0)
    V = 0;
  else if (V >= n)
    V = n - 1;
  FEndFrame = V;
  if (FStartFrame > V) FStartFrame = V;
}

void TActorAnimation::SetReference(TActorAnimationReference V) {
  if (V == FReference) return;
  // The new value must be in place before the setters run, because they clamp against FrameCount,
  // which reads it. A range of 10 to 40 becomes 10 to 19 if the new kind has 20 frames.
  FReference = V;
  SetStartFrame(FStartFrame);
  SetEndFrame(FEndFrame);
}

// --- TActorAnimations ---------------------------------------------------------------------

TActorAnimations::~TActorAnimations() { Clear(); }

TActorAnimation* TActorAnimations::Add() {
  FItems.push_back(std::make_unique<TActorAnimation>(this));
  return FItems.back().get();
}

TActorAnimation* TActorAnimations::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<size_t>(Index)].get();
}

int32_t TActorAnimations::IndexOf(const TActorAnimation* Item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<int32_t>(i);
  return -1;
}

TActorAnimation* TActorAnimations::FindName(const std::string& Name) const {
  for (const auto& a : FItems)
    if (platform::SameText(a->Name(), Name)) return a.get();
  return nullptr;
}

void TActorAnimations::Delete(int32_t Index) {
  // Called only for its range check; erasing at a bad index would be undefined behaviour.
  GetItem(Index);
  FItems.erase(FItems.begin() + Index);
}

void TActorAnimations::Clear() {
  // Newest first, each still reachable from the list while it goes.
  while (!FItems.empty()) FItems.pop_back();
}

void TActorAnimations::Assign(const platform::TPersistent* Source) {
  auto* src = dynamic_cast<const TActorAnimations*>(Source);
  if (!src) {
    platform::TPersistent::Assign(Source);
    return;
  }
  // Without this test, Clear would empty the source before the copy began.
  if (src == this) return;
  // Destroying the old items also withdraws a pending animation that was among them.
  Clear();
  for (const auto& a : src->FItems) Add()->Assign(a.get());
}

// --- TGLActor -----------------------------------------------------------------------------

TGLActor::TGLActor(platform::TComponent* AOwner)
    : TGLBaseMesh(AOwner), FAnimations(std::make_unique<TActorAnimations>(this)) {
  // BuildGeometry poses the mesh as it draws, so it has to run for each draw; a stored display
  // list would replay an old pose.
  ObjectStyle.Include(TGLObjectStyle::RenderWithoutList);
}

TGLActor::~TGLActor() {
  // The animations go while the actor's members are still alive, since their destructors look at
  // FPendingAnimation through the collection's owner.
  FPendingAnimation = nullptr;
  FAnimations.reset();
  // The controllers hear of our end through their free notification.
  FControlers.reset();
}

int32_t TGLActor::FrameCount() const { return ActorFrameCount(this, Reference); }

void TGLActor::SetCurrentFrame(int32_t V) {
  // Setting the frame already shown leaves the fraction, the mode and the handlers untouched.
  if (V == FCurrentFrame) return;
  const int32_t n = FrameCount();
  // With no frames, n - 1 is -1, the value for which PrepareAnimationFrame poses nothing.
  if (V > n - 1)
    V = n - 1;
  else if (V < 0)
    V = 0;
  FCurrentFrame = V;
  CurrentFrameDelta = 0;
  switch (AnimationMode) {
    case aamPlayOnce:
      // DoProgress does nothing in aamNone, so while an animation is pending the mode has to stay
      // on for the switch to happen.
      if (FCurrentFrame == FEndFrame && !FPendingAnimation) AnimationMode = aamNone;
      break;
    case aamBounceForward:
      // The direction turns on arrival, so the next step already leads back: with a range of 2 to
      // 5 the frames run 4, 5, 4.
      if (FCurrentFrame == FEndFrame) AnimationMode = aamBounceBackward;
      break;
    case aamBounceBackward:
      if (FCurrentFrame == FStartFrame) AnimationMode = aamBounceForward;
      break;
    default: break;
  }
  const TFreeWatch self(this);  // the change notice may free the actor
  StructureChanged();
  if (!self.Freed()) OnFrameChanged(this);
}

// A V out of range is ignored rather than clamped, but the end and the current frame are still
// brought into line. With 20 frames, a range of 0 to 5 and current frame 3, a V of 8 moves all
// three to 8.
void TGLActor::SetStartFrame(int32_t V) {
  if (V >= 0 && V < FrameCount()) FStartFrame = V;
  FEndFrame = std::max(FEndFrame, FStartFrame);
  if (FCurrentFrame < FStartFrame) SetCurrentFrame(FStartFrame);
}

void TGLActor::SetEndFrame(int32_t V) {
  if (V >= 0 && V < FrameCount()) FEndFrame = V;
  if (FCurrentFrame > FEndFrame) SetCurrentFrame(FEndFrame);
}

void TGLActor::SetOptions(TGLActorOptions V) {
  if (V == FOptions) return;
  FOptions = V;
  StructureChanged();
}

int32_t TGLActor::NextFrameIndex() const {
  const int32_t k = FCurrentFrame, s = FStartFrame, e = FEndFrame;
  // The new animation's first frame counts as the next one, so linear interpolation blends towards
  // it before the switch takes place.
  if (FPendingAnimation && AnimationMode != aamExternal) return FPendingAnimation->StartFrame();
  switch (AnimationMode) {
    case aamNone:
    case aamPlayOnce: return std::min(e, k + 1);
    case aamLoop:
    // Past the end the index wraps to the start: with a range of 2 to 5, frame 5 gives 5 + 2 - 5 =
    // 2. The min keeps a current frame lying beyond the range from leading past its end.
    case aamBounceForward: return k + 1 <= e ? k + 1 : std::min(e, k + s - e);
    case aamBounceBackward:
    // The same wrap downwards: with a range of 2 to 5, frame 2 gives 5 + 2 - 2 = 5.
    case aamLoopBackward: return k - 1 >= s ? k - 1 : std::max(s, e + k - s);
    case aamExternal: return k;
  }
  return k;
}

void TGLActor::NextFrame(int32_t N) {
  // Each handler may free the actor: the loop ends there.
  TFreeWatch watch(this);
  // Frames are taken singly rather than by a jump of N, so that turns, wraps and the handlers at
  // both ends happen on the way. In aamLoop with a range of 0 to 3, three steps from frame 2 visit
  // 3, 0 and 1. An N of zero or less does nothing.
  for (int32_t i = 0; i < N; ++i) {
    SetCurrentFrame(NextFrameIndex());
    if (watch.Freed()) return;
    if (FCurrentFrame == FEndFrame && OnEndFrameReached.Assigned()) {
      OnEndFrameReached(this);
      if (watch.Freed()) return;
    }
    if (FCurrentFrame == FStartFrame && OnStartFrameReached.Assigned()) {
      OnStartFrameReached(this);
      if (watch.Freed()) return;
    }
  }
}

void TGLActor::DoProgress(const TProgressTimes& ProgressTimes) {
  TFreeWatch watch(this);
  TGLBaseMesh::DoProgress(ProgressTimes);
  if (watch.Freed()) return;
  // The Interval test also protects the division below.
  if (AnimationMode == aamNone || Interval <= 0 || FStartFrame == FEndFrame || FrameCount() <= 1) return;
  const long double step = static_cast<long double>(ProgressTimes.deltaTime) * 1000 / Interval;
  // A broken clock must not turn into a frame count.
  if (!std::isfinite(step)) return;
  // With an Interval of 100, a tick of 0.25 seconds adds 2.5. A fraction of 0.3 thus grows to 2.8,
  // which makes two steps and leaves 0.8.
  CurrentFrameDelta = static_cast<float>(CurrentFrameDelta + step);
  if (CurrentFrameDelta > 1) {
    if (FPendingAnimation) {
      TActorAnimation* pending = FPendingAnimation;
      // If the switch moves the current frame, SetCurrentFrame zeroes CurrentFrameDelta. No steps
      // are then left to take below, and the new animation begins on its start frame.
      SwitchToAnimation(pending, false);
      if (watch.Freed()) return;
      // A handler during the switch may have freed it or asked for another one.
      if (FPendingAnimation == pending) FPendingAnimation = nullptr;
    }
    const float whole = std::trunc(CurrentFrameDelta);
    const float f = CurrentFrameDelta - whole;
    // The cap keeps a very large delta within the range of N.
    NextFrame(static_cast<int32_t>(std::min<int64_t>(platform::SafeTrunc(whole), INT32_MAX)));
    if (watch.Freed()) return;
    // Restored only now, because SetCurrentFrame clears the fraction on each change of frame.
    CurrentFrameDelta = f;
    StructureChanged();
  } else if (FrameInterpolation != afpNone) {
    // No whole step was due, but the blend between the two frames has moved on.
    StructureChanged();
  }
}

void TGLActor::SwitchToAnimation(TActorAnimation* Animation, bool Smooth) {
  if (!Animation) return;
  if (Smooth) {
    FPendingAnimation = Animation;
    // Gives the blend towards the pending animation's first frame a full interval.
    CurrentFrameDelta = 0;
    return;
  }
  // Each setter below may fire OnFrameChanged, whose handler may free the animation.
  const TActorAnimationReference reference = Animation->Reference();
  const int32_t start = Animation->StartFrame(), end = Animation->EndFrame();
  TFreeWatch watch(this);
  // The reference comes first because both range setters check against FrameCount. Handlers may
  // see a half-changed range in between: going from 0 to 5 over to 10 to 20, SetStartFrame first
  // makes it 10 to 10.
  Reference = reference;
  SetStartFrame(start);
  if (watch.Freed()) return;
  SetEndFrame(end);
  if (watch.Freed()) return;
  SetCurrentFrame(FStartFrame);
}

void TGLActor::PrepareAnimationFrame() {
  const int32_t n = NextFrameIndex();
  switch (Reference) {
    case aarMorph:
      // A current frame of -1 means there is nothing to show yet.
      if (n >= 0 && FCurrentFrame >= 0) {
        if (FrameInterpolation == afpLinear)
          MeshObjects()->Lerp(FCurrentFrame, n, CurrentFrameDelta);
        else
          MeshObjects()->MorphTo(FCurrentFrame);
      }
      break;
    case aarSkeleton: {
      TSkeleton* skeleton = Skeleton();
      if (skeleton->Frames()->Count() == 0 || FCurrentFrame < 0) break;
      // In aamExternal neither branch touches the bones: the pose set from outside stands, and
      // only MorphMesh runs.
      if (FControlers && AnimationMode != aamExternal) {
        std::vector<TBlendedLerpInfo> infos;
        infos.reserve(FControlers->size() + 1);
        // The actor's own pose is the first blend term. Without interpolation it names the current
        // frame twice, so the factor has no effect.
        if (n < 0 || FrameInterpolation == afpNone)
          infos.push_back({FCurrentFrame, FCurrentFrame, 0, 1});
        else
          infos.push_back({FCurrentFrame, n, CurrentFrameDelta, 1});
        // A controller's Apply is user code: it may free itself, another controller or the
        // actor, or unregister. The walk goes over the controllers registered when it began,
        // asks each one still registered when its turn comes, and blends the terms of those
        // still there when it ends: a term whose controller a later one freed (or whose own
        // lists went) would be read from freed memory.
        const std::vector<TGLBaseAnimationControler*> controlers = *FControlers;
        // The watches are set before the first Apply, while the controllers are still alive to be
        // watched. They are declared before the terms, which point to them, and so outlive them.
        std::vector<std::unique_ptr<TFreeWatch>> watches;
        watches.reserve(controlers.size());
        for (TGLBaseAnimationControler* c : controlers) watches.push_back(std::make_unique<TFreeWatch>(c));
        struct TTerm {
          TBlendedLerpInfo Info;
          const TFreeWatch* Controler;
          std::unique_ptr<TFreeWatch> Positions, Rotations, Quaternions;  // its lists, when given
          bool Gone() const {
            const auto freed = [](const std::unique_ptr<TFreeWatch>& W) { return W && W->Freed(); };
            return Controler->Freed() || freed(Positions) || freed(Rotations) || freed(Quaternions);
          }
        };
        std::vector<TTerm> terms;
        const auto watchOf = [](const TFreeWatchable* List) {
          return List ? std::make_unique<TFreeWatch>(List) : nullptr;
        };
        const TFreeWatch self(this);
        for (size_t i = 0; i < controlers.size(); ++i) {
          // Freed has to be asked first: a new controller may have taken the old one's address,
          // and would then pass the registration check in its place.
          if (watches[i]->Freed() || !IsControlerRegistered(controlers[i])) continue;
          TBlendedLerpInfo info;
          const bool used = controlers[i]->Apply(info);
          if (self.Freed()) return;
          if (!used || watches[i]->Freed()) continue;
          terms.push_back({info, watches[i].get(), watchOf(info.externalPositions), watchOf(info.externalRotations),
                           watchOf(info.externalQuaternions)});
        }
        for (const TTerm& t : terms)
          if (!t.Gone()) infos.push_back(t.Info);
        // Asked again because an Apply may have removed the frames found above.
        if (skeleton->Frames()->Count() == 0) break;
        skeleton->BlendedLerps(infos);
      } else if (n >= 0 && AnimationMode != aamExternal) {
        if (FrameInterpolation == afpLinear)
          skeleton->Lerp(FCurrentFrame, n, CurrentFrameDelta);
        else
          skeleton->SetCurrentFrame(skeleton->Frames()->Frame(FCurrentFrame));
      }
      // Carries the bones' pose over to the mesh, whichever way it was set.
      skeleton->MorphMesh(FOptions.Contains(aoSkeletonNormalizeNormals));
      break;
    }
    case aarNone: break;
  }
}

void TGLActor::BuildGeometry(TRenderContextInfo& rci) {
  // The controllers' code may free the actor.
  const TFreeWatch self(this);
  PrepareAnimationFrame();
  if (self.Freed()) return;
  TGLBaseMesh::BuildGeometry(rci);
  if (OverlaySkeleton()) {
    // The bones are drawn without a depth test so that the mesh does not hide them; the saved
    // enable bits bring the caller's setting back.
    GL.glPushAttrib(GL_ENABLE_BIT);
    GL.glDisable(GL_DEPTH_TEST);
    Skeleton()->RootBones()->BuildList(rci);
    GL.glPopAttrib();
  }
}

// Resets playback to the full frame range. The fields are written directly, so OnFrameChanged
// fires once here, after all three agree, even if the current frame was already 0.
void TGLActor::PrepareMesh() {
  FStartFrame = 0;
  FEndFrame = FrameCount() - 1;
  FCurrentFrame = 0;
  if (OnFrameChanged.Assigned()) {
    TFreeWatch watch(this);
    OnFrameChanged(this);
    if (watch.Freed()) return;
  }
  TGLBaseMesh::PrepareMesh();
}

void TGLActor::LoadFromStream(const std::string& FileName, platform::TStream& Stream) {
  // A load under a file name drops the existing animations, and a pending one with them; a load
  // without a name keeps them.
  if (!FileName.empty()) FAnimations->Clear();
  TGLBaseMesh::LoadFromStream(FileName, Stream);
}

void TGLActor::Assign(const platform::TPersistent* Source) {
  TGLBaseMesh::Assign(Source);
  auto* src = dynamic_cast<TGLActor*>(const_cast<platform::TPersistent*>(Source));
  if (!src) return;
  // The animations must be copied before SynchronizeFrom, which looks up the pending one by name
  // in this actor's list.
  FAnimations->Assign(src->FAnimations.get());
  AnimationMode = src->AnimationMode;
  SynchronizeFrom(src);
}

void TGLActor::SynchronizeFrom(TGLActor* R) {
  if (!R) return;
  // Each of the three frame values is taken over only if it lies below this actor's own count;
  // otherwise the old one stays. No setter is used, so no handler fires.
  const int32_t n = FrameCount();
  if (R->FStartFrame < n) FStartFrame = R->FStartFrame;
  if (R->FEndFrame < n) FEndFrame = R->FEndFrame;
  if (R->FCurrentFrame < n) FCurrentFrame = R->FCurrentFrame;
  Reference = R->Reference;
  CurrentFrameDelta = R->CurrentFrameDelta;
  AnimationMode = R->AnimationMode;
  FrameInterpolation = R->FrameInterpolation;
  // The other actor's pointer belongs to its own list, so the animation of the same name here
  // takes its place, or none if there is no match.
  FPendingAnimation = R->FPendingAnimation ? FAnimations->FindName(R->FPendingAnimation->Name()) : nullptr;
  if (Skeleton()->Frames()->Count() > 0 && R->Skeleton()->Frames()->Count() > 0)
    Skeleton()->Synchronize(R->Skeleton());
}

void TGLActor::RegisterControler(TGLBaseAnimationControler* Controler) {
  if (!FControlers) FControlers = std::make_unique<std::vector<TGLBaseAnimationControler*>>();
  FControlers->push_back(Controler);
  // Makes the controller's destruction reach Notification, which takes it off the list.
  FreeNotification(Controler);
}

bool TGLActor::IsControlerRegistered(const TGLBaseAnimationControler* Controler) const {
  return FControlers && std::find(FControlers->begin(), FControlers->end(), Controler) != FControlers->end();
}

void TGLActor::UnRegisterControler(TGLBaseAnimationControler* Controler) {
  PLATFORM_ASSERT(FControlers != nullptr);
  auto& list = *FControlers;
  auto it = std::find(list.begin(), list.end(), Controler);
  if (it != list.end()) list.erase(it);
  RemoveFreeNotification(Controler);
  // PrepareAnimationFrame takes an existing list to mean that there are controllers to blend, so
  // an empty one is dropped.
  if (list.empty()) FControlers.reset();
}

void TGLActor::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  // A controller freed without unregistering must not stay in the list.
  if (Operation == platform::TOperation::opRemove && FControlers) {
    auto& list = *FControlers;
    // Only addresses are compared, as the component is already on its way out.
    list.erase(std::remove(list.begin(), list.end(), AComponent), list.end());
    if (list.empty()) FControlers.reset();
  }
  TGLBaseMesh::Notification(AComponent, Operation);
}

}  // namespace engine3d
