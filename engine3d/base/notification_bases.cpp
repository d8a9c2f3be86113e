/*
 * Passes change notices up the ownership chain: a property object tells its owner first and fires
 * its own event afterwards, while a component only tells its owning component.
 */
#include "engine3d/base/notification_bases.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLComponent, platform::TComponent)
PLATFORM_CLASS_INFO(TGLUpdateAbleObject, TGLInterfacedPersistent)
PLATFORM_CLASS_INFO(TGLCadenceAbleComponent, TGLComponent)
PLATFORM_CLASS_INFO(TGLUpdateAbleComponent, TGLCadenceAbleComponent)
PLATFORM_CLASS_INFO(TGLCoordinatesUpdateAbleComponent, TGLUpdateAbleComponent)

void TGLUpdateAbleObject::NotifyChange(platform::TObject*) {
  // FUpdating counts nested BeginUpdate calls; a change dropped here is not sent later by
  // EndUpdate.
  if (FUpdating != 0 || !FOwner) return;
  // The owner's notice may reach a handler that frees this object along with its owner.
  const TFreeWatch watch(this);
  if (auto* o = dynamic_cast<TGLUpdateAbleObject*>(FOwner))
    o->NotifyChange(this);
  else if (auto* c = dynamic_cast<TGLUpdateAbleComponent*>(FOwner))
    c->NotifyChange(this);
  if (!watch.Freed()) OnNotifyChange(this);
}

void TGLUpdateAbleComponent::NotifyChange(platform::TObject*) {
  if (auto* o = dynamic_cast<TGLUpdateAbleComponent*>(Owner())) o->NotifyChange(this);
}

}  // namespace engine3d
