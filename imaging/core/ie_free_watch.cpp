/*
 * Links each watch into a list headed in its object, so the object's end can null the watches
 * still alive.
 */
#include "imaging/core/ie_free_watch.h"

namespace imaging {

TIEFreeWatchable::TWatch::TWatch(const TIEFreeWatchable* O) : FObject(O) {
  if (!O) return;
  FNext = O->FWatches;
  O->FWatches = this;
}

TIEFreeWatchable::TWatch::~TWatch() {
  if (!FObject) return;
  // Walks the links themselves, so removing the head needs no special case.
  for (TWatch** p = &FObject->FWatches; *p; p = &(*p)->FNext)
    if (*p == this) {
      *p = FNext;
      return;
    }
}

TIEFreeWatchable::~TIEFreeWatchable() {
  for (TWatch* w = FWatches; w; w = w->FNext) w->FObject = nullptr;
}

}  // namespace imaging
