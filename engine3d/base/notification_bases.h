// The change-notice chain: property objects and engine components pass each change to
// their owner, naming themselves as the sender, until something that acts on it is reached.
#pragma once

#include <cstdint>

#include "engine3d/base/free_watch.h"
#include "engine3d/base/persistent_object.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"

namespace engine3d {

class TGLCustomCoordinates;

// Something that wants to hear of a change; owners are asked for it by interface query.
class INotifiable {
public:
  virtual void NotifyChange(platform::TObject* Sender) = 0;

protected:
  ~INotifiable() = default;
};

// An owner of coordinate properties that handles their changes itself.
class ICoordinatesNotifiable {
public:
  virtual void CoordinateChanged(TGLCustomCoordinates* Sender) = 0;

protected:
  ~ICoordinatesNotifiable() = default;
};

// Root of all engine components.
class TGLComponent : public platform::TComponent, public TFreeWatchable {
  PLATFORM_CLASS(TGLComponent, platform::TComponent)
public:
  explicit TGLComponent(platform::TComponent* AOwner) : platform::TComponent(AOwner) {}
};

// A property object owned by a persistent fixed at construction.
class TGLUpdateAbleObject : public TGLInterfacedPersistent, public INotifiable {
  PLATFORM_CLASS(TGLUpdateAbleObject, TGLInterfacedPersistent)
public:
  explicit TGLUpdateAbleObject(platform::TPersistent* AOwner = nullptr) : FOwner(AOwner) {}

  // Passes the change to an update-able owner (object or component) as coming from this
  // object, then fires OnNotifyChange. Nothing happens without an owner or while updating.
  void NotifyChange(platform::TObject* Sender) override;
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate() { --FUpdating; }
  int32_t UpdateCounter() const { return FUpdating; }
  platform::TPersistent* Owner() const { return FOwner; }

  platform::TNotifyEvent OnNotifyChange;

protected:
  platform::TPersistent* GetOwner() const override { return FOwner; }
  // For an object that outlives its owner for a moment (a material its freed scene object
  // handed over to be unapplied): its notices end here from now on.
  void ForgetOwner() { FOwner = nullptr; }

private:
  platform::TPersistent* FOwner;
  int32_t FUpdating = 0;
};

struct TProgressTimes {
  double deltaTime;
  double newTime;
};
using TGLProgressEvent = platform::TEvent<void(platform::TObject* Sender, double deltaTime, double newTime)>;

// Something time-driven: a cadencer hands it every step.
class IGLProgressable {
public:
  virtual void DoProgress(const TProgressTimes& ProgressTimes) = 0;

protected:
  ~IGLProgressable() = default;
};

// A component that time-driven subclasses advance; its progress interface reaches the
// virtual DoProgress, so a subclass's override answers either way.
class TGLCadenceAbleComponent : public TGLComponent, public IGLProgressable {
  PLATFORM_CLASS(TGLCadenceAbleComponent, TGLComponent)
public:
  explicit TGLCadenceAbleComponent(platform::TComponent* AOwner) : TGLComponent(AOwner) {}
  void DoProgress(const TProgressTimes& ProgressTimes) override { (void)ProgressTimes; }
};

class TGLUpdateAbleComponent : public TGLCadenceAbleComponent, public INotifiable {
  PLATFORM_CLASS(TGLUpdateAbleComponent, TGLCadenceAbleComponent)
public:
  explicit TGLUpdateAbleComponent(platform::TComponent* AOwner) : TGLCadenceAbleComponent(AOwner) {}
  // Passes the change to an update-able owning component as coming from this component.
  void NotifyChange(platform::TObject* Sender) override;
};

// Base of scene objects: also receives changes of the coordinate properties it owns.
class TGLCoordinatesUpdateAbleComponent : public TGLUpdateAbleComponent, public ICoordinatesNotifiable {
  PLATFORM_CLASS(TGLCoordinatesUpdateAbleComponent, TGLUpdateAbleComponent)
public:
  explicit TGLCoordinatesUpdateAbleComponent(platform::TComponent* AOwner) : TGLUpdateAbleComponent(AOwner) {}
};

}  // namespace engine3d
