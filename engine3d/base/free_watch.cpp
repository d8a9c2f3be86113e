/*
 * Links the watches on an object into a list, newest first, which the object's end clears and from
 * which a watch that ends sooner removes itself.
 */
#include "engine3d/base/free_watch.h"

namespace engine3d {

TFreeWatch::TFreeWatch(const TFreeWatchable* O) : FObject(O) {
  if (!O) return;
  FNext = O->FWatches;
  O->FWatches = this;
}

TFreeWatch::~TFreeWatch() {
  if (!FObject) return;
  for (TFreeWatch** p = &FObject->FWatches; *p; p = &(*p)->FNext)
    if (*p == this) {
      *p = FNext;
      return;
    }
}

void TFreeWatchable::EndFreeWatches() const {
  for (TFreeWatch* w = FWatches; w; w = w->FNext) w->FObject = nullptr;
  FWatches = nullptr;
}

}  // namespace engine3d
