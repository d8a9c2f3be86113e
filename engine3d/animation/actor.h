// The animated mesh node: plays frame animations by morph targets or skeleton frames as
// the scene's progress ticks arrive, keeps named animations and blends in the poses its
// animation controllers supply.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/animation/skeleton.h"
#include "engine3d/mesh/base_mesh.h"

namespace engine3d {

class TGLActor;
class TActorAnimations;
class TGLBaseAnimationControler;

enum class TActorAnimationReference : uint8_t { aarMorph, aarSkeleton, aarNone };
using enum TActorAnimationReference;
enum class TActorFrameInterpolation : uint8_t { afpNone, afpLinear };
using enum TActorFrameInterpolation;
enum class TActorAnimationMode : uint8_t {
  aamNone,
  aamPlayOnce,
  aamLoop,
  aamBounceForward,
  aamBounceBackward,
  aamLoopBackward,
  aamExternal
};
using enum TActorAnimationMode;
enum class TGLActorOption : uint8_t { aoSkeletonNormalizeNormals };
using enum TGLActorOption;
using TGLActorOptions = platform::TSet<TGLActorOption>;

// A named range of frames of one kind.
class TActorAnimation : public platform::TPersistent {
  PLATFORM_CLASS(TActorAnimation, platform::TPersistent)
public:
  explicit TActorAnimation(TActorAnimations* ACollection = nullptr) : FCollection(ACollection) {}
  // Stops being the actor's pending animation.
  ~TActorAnimation() override;

  void Assign(const platform::TPersistent* Source) override;
  // "<index> - <name> [<start> - <end>]"
  std::string DisplayName() const;
  int32_t Index() const;
  // The owning actor's frame count for this animation's reference (0 without an actor);
  // "aarNone" is an assertion error.
  int32_t FrameCount() const;
  TActorAnimations* Collection() const { return FCollection; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& V) { FName = V; }
  int32_t StartFrame() const { return FStartFrame; }
  void SetStartFrame(int32_t V);
  int32_t EndFrame() const { return FEndFrame; }
  void SetEndFrame(int32_t V);
  TActorAnimationReference Reference() const { return FReference; }
  void SetReference(TActorAnimationReference V);

private:
  TActorAnimations* FCollection;
  std::string FName;
  int32_t FStartFrame = 0;
  int32_t FEndFrame = 0;
  TActorAnimationReference FReference = aarMorph;
};

// The actor's animations; owns them.
class TActorAnimations : public platform::TPersistent {
  PLATFORM_CLASS(TActorAnimations, platform::TPersistent)
public:
  explicit TActorAnimations(TGLActor* AOwner = nullptr) : FOwner(AOwner) {}
  ~TActorAnimations() override;

  TActorAnimation* Add();
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // EListError for a bad index.
  TActorAnimation* GetItem(int32_t Index) const;
  TActorAnimation* operator[](int32_t Index) const { return GetItem(Index); }
  int32_t IndexOf(const TActorAnimation* Item) const;
  // The first animation so named, ASCII letters compared without case; null if none.
  TActorAnimation* FindName(const std::string& Name) const;
  void Delete(int32_t Index);
  void Clear();
  void Assign(const platform::TPersistent* Source) override;
  TGLActor* Owner() const { return FOwner; }

private:
  TGLActor* FOwner;
  std::vector<std::unique_ptr<TActorAnimation>> FItems;
};

class TGLActor : public TGLBaseMesh {
  PLATFORM_CLASS(TGLActor, TGLBaseMesh)
public:
  explicit TGLActor(platform::TComponent* AOwner);
  ~TGLActor() override;

  void Assign(const platform::TPersistent* Source) override;
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;
  void DoProgress(const TProgressTimes& ProgressTimes) override;
  void BuildGeometry(TRenderContextInfo& rci) override;
  // Poses the mesh for the current frame and delta before it is drawn.
  virtual void PrepareAnimationFrame();
  void PrepareMesh() override;
  void PrepareMaterials(TRenderContextInfo& rci) override { (void)rci; }
  void LoadFromStream(const std::string& FileName, platform::TStream& Stream) override;

  // Morph targets, skeleton frames or none, by Reference.
  int32_t FrameCount() const;
  int32_t NextFrameIndex() const;
  void NextFrame(int32_t N = 1);
  // Smooth: switch at the next whole frame step; otherwise at once.
  void SwitchToAnimation(TActorAnimation* Animation, bool Smooth = false);
  void SynchronizeFrom(TGLActor* Reference);
  void RegisterControler(TGLBaseAnimationControler* Controler);
  // Assertion error when no controller was ever registered.
  void UnRegisterControler(TGLBaseAnimationControler* Controler);
  int32_t ControlerCount() const { return FControlers ? static_cast<int32_t>(FControlers->size()) : 0; }
  bool IsControlerRegistered(const TGLBaseAnimationControler* Controler) const;

  int32_t StartFrame() const { return FStartFrame; }
  void SetStartFrame(int32_t V);
  int32_t EndFrame() const { return FEndFrame; }
  void SetEndFrame(int32_t V);
  int32_t CurrentFrame() const { return FCurrentFrame; }
  void SetCurrentFrame(int32_t V);
  TGLActorOptions Options() const { return FOptions; }
  void SetOptions(TGLActorOptions V);
  TActorAnimations* Animations() const { return FAnimations.get(); }
  void SetAnimations(const TActorAnimations* V) { FAnimations->Assign(V); }
  TActorAnimation* PendingAnimation() const { return FPendingAnimation; }

  TActorAnimationReference Reference = aarMorph;
  // Position between the current and the next frame, 0..1.
  float CurrentFrameDelta = 0;
  TActorFrameInterpolation FrameInterpolation = afpLinear;
  TActorAnimationMode AnimationMode = aamNone;
  // Milliseconds per frame.
  int32_t Interval = 100;
  platform::TNotifyEvent OnFrameChanged;
  platform::TNotifyEvent OnEndFrameReached;
  platform::TNotifyEvent OnStartFrameReached;

private:
  friend class TActorAnimation;

  int32_t FStartFrame = 0;
  int32_t FEndFrame = 0;
  int32_t FCurrentFrame = 0;
  TGLActorOptions FOptions{aoSkeletonNormalizeNormals};
  TActorAnimation* FPendingAnimation = nullptr;
  std::unique_ptr<std::vector<TGLBaseAnimationControler*>> FControlers;
  std::unique_ptr<TActorAnimations> FAnimations;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TActorAnimationReference, "aarMorph", "aarSkeleton", "aarNone")
PLATFORM_ENUM_INFO(engine3d::TActorFrameInterpolation, "afpNone", "afpLinear")
PLATFORM_ENUM_INFO(engine3d::TActorAnimationMode, "aamNone", "aamPlayOnce", "aamLoop", "aamBounceForward",
                   "aamBounceBackward", "aamLoopBackward", "aamExternal")
PLATFORM_ENUM_INFO(engine3d::TGLActorOption, "aoSkeletonNormalizeNormals")
