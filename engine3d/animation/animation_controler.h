// Animation controllers: components that blend a further pose into an actor's skeleton
// animation, one blend term each.
#pragma once

#include <string>

#include "engine3d/animation/skeleton.h"
#include "engine3d/base/notification_bases.h"

namespace engine3d {

class TGLActor;

class TGLBaseAnimationControler : public TGLComponent {
  PLATFORM_CLASS(TGLBaseAnimationControler, TGLComponent)
public:
  explicit TGLBaseAnimationControler(platform::TComponent* AOwner);
  // Unregisters from its actor first.
  ~TGLBaseAnimationControler() override;

  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;
  // Asks the actor to pass on a change notice.
  virtual void DoChange();
  // Fills one blend term; false when it has nothing to add.
  virtual bool Apply(TBlendedLerpInfo& LerpInfo);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V);
  TGLActor* Actor() const { return FActor; }
  void SetActor(TGLActor* V);

private:
  bool FEnabled = true;
  TGLActor* FActor = nullptr;
};

// Holds the actor at a point of one of its animations, chosen by ratio.
class TGLAnimationControler : public TGLBaseAnimationControler {
  PLATFORM_CLASS(TGLAnimationControler, TGLBaseAnimationControler)
public:
  explicit TGLAnimationControler(platform::TComponent* AOwner) : TGLBaseAnimationControler(AOwner) {}

  void DoChange() override;
  bool Apply(TBlendedLerpInfo& LerpInfo) override;

  const std::string& AnimationName() const { return FAnimationName; }
  void SetAnimationName(const std::string& V);
  float Ratio() const { return FRatio; }
  // Kept in 0..1.
  void SetRatio(float V);

private:
  std::string FAnimationName;
  float FRatio = 0;
};

}  // namespace engine3d
