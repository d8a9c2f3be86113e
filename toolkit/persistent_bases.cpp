/*
 * Implements reference counting that stays dormant until FRefCounted is set, change notification
 * that can be suspended, and links that go null when their target dies. A target and its links
 * point at each other, so both sides must be updated together.
 */
#include "toolkit/persistent_bases.h"

#include "platform/rtl/sysutils.h"

namespace toolkit {

PLATFORM_CLASS_INFO(TPlainInterfacedPersistent, platform::TPersistent)
PLATFORM_CLASS_INFO(TNotifiablePersistent, TPlainInterfacedPersistent)
PLATFORM_CLASS_INFO(TThreadPersistent, TNotifiablePersistent)

int32_t TPlainInterfacedPersistent::QueryInterface(const TGUID& IID, void*& Obj) {
  if (IID == IID_IInterface) {
    Obj = this;
    return 0;
  }
  Obj = nullptr;
  return E_NOINTERFACE;
}

int32_t TPlainInterfacedPersistent::AddRef() {
  if (!FRefCounted) return -1;
  return ++FRefCount;
}

int32_t TPlainInterfacedPersistent::Release() {
  if (!FRefCounted) return -1;
  // The new count is kept in a local because the object, and FRefCount with it, is gone after the
  // delete.
  const int32_t r = --FRefCount;
  if (r == 0) delete this;
  return r;
}

// Drops the creation count of 1 directly, since Release could delete the new object.
void TPlainInterfacedPersistent::AfterConstruction() { --FRefCount; }

void TPlainInterfacedPersistent::BeforeDestruction() {
  if (FRefCounted && FRefCount != 0) throw platform::Exception("Unmatched reference counting.");
}

void TNotifiablePersistent::Changed() {
  // A handler may free this object (its delegate with it): nothing of it is touched afterwards.
  if (FUpdateCount == 0) OnChange(this);
}

void TNotifiablePersistent::BeginUpdate() { ++FUpdateCount; }

TNotifiablePersistent::~TNotifiablePersistent() {
  // Writes FTarget directly: Set would erase from FLinks while this loop walks it.
  for (TNotifiableLink* link : FLinks) link->FTarget = nullptr;
}

void TNotifiableLink::Set(TNotifiablePersistent* Target) {
  if (Target == FTarget) return;
  if (FTarget) std::erase(FTarget->FLinks, this);
  FTarget = Target;
  if (FTarget) FTarget->FLinks.push_back(this);
}

void TNotifiablePersistent::EndUpdate() {
  PLATFORM_ASSERT_MSG(FUpdateCount > 0, "Unpaired TThreadPersistent.EndUpdate");
  --FUpdateCount;
}

}  // namespace toolkit
