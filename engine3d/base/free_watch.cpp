#include "engine3d/base/free_watch.h"

namespace engine3d {

TFreeWatchable::TWatch::TWatch(const TFreeWatchable* O) : FObject(O) {
  if (!O) return;
  FNext = O->FWatches;
  O->FWatches = this;
}

TFreeWatchable::TWatch::~TWatch() {
  if (!FObject) return;
  for (TWatch** p = &FObject->FWatches; *p; p = &(*p)->FNext)
    if (*p == this) {
      *p = FNext;
      return;
    }
}

TFreeWatchable::~TFreeWatchable() {
  for (TWatch* w = FWatches; w; w = w->FNext) w->FObject = nullptr;
}

}  // namespace engine3d
