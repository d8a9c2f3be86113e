// Behaviours and effects: items a scene object carries in two extensible collections and
// advances with its progress ticks.
#pragma once

#include "engine3d/base/notification_bases.h"
#include "engine3d/base/xcollection.h"

namespace engine3d {

class TGLBaseSceneObject;
struct TRenderContextInfo;

class TGLBaseBehaviour : public TXCollectionItem {
  PLATFORM_CLASS(TGLBaseBehaviour, TXCollectionItem)
public:
  // After the item's own data: the Integer 0 (version). Reading another version is an assertion.
  void WriteToFiler(platform::TWriter& Writer) const override;
  void ReadFromFiler(platform::TReader& Reader) override;
  virtual void DoProgress(const TProgressTimes& ProgressTimes) { (void)ProgressTimes; }
  // The scene object the collection belongs to.
  TGLBaseSceneObject* OwnerBaseSceneObject() const;

protected:
  using TXCollectionItem::TXCollectionItem;
};

class TGLBehaviour : public TGLBaseBehaviour {
  PLATFORM_CLASS(TGLBehaviour, TGLBaseBehaviour)
protected:
  using TGLBaseBehaviour::TGLBaseBehaviour;
};

class TGLObjectEffect : public TGLBaseBehaviour {
  PLATFORM_CLASS(TGLObjectEffect, TGLBaseBehaviour)
public:
  virtual void Render(TRenderContextInfo& rci) { (void)rci; }

protected:
  using TGLBaseBehaviour::TGLBaseBehaviour;
};

class TGLBehaviours : public TXCollection {
  PLATFORM_CLASS(TGLBehaviours, TXCollection)
public:
  // The owner must be a scene object (assertion).
  explicit TGLBehaviours(platform::TPersistent* AOwner);
  platform::TClass ItemsClass() const override { return TGLBehaviour::StaticClass(); }
  // Effects go to the effects collection, never here.
  bool CanAdd(TXCollectionItemClass C) const override;
  std::string GetNamePath() const override;
  void DoProgress(const TProgressTimes& ProgressTimes);
};

class TGLObjectEffects : public TXCollection {
  PLATFORM_CLASS(TGLObjectEffects, TXCollection)
public:
  explicit TGLObjectEffects(platform::TPersistent* AOwner);
  platform::TClass ItemsClass() const override { return TGLObjectEffect::StaticClass(); }
  bool CanAdd(TXCollectionItemClass C) const override;
  std::string GetNamePath() const override;
  void DoProgress(const TProgressTimes& ProgressTimes);
  // Only effect kinds this program does not have draw in these passes, so both draw nothing.
  void RenderPreEffects(TRenderContextInfo& rci) { (void)rci; }
  void RenderPostEffects(TRenderContextInfo& rci) { (void)rci; }
};

}  // namespace engine3d
