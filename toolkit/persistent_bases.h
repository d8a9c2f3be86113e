// Persistent bases of the toolkit: dormant reference counting, change notification
// with nested update suspension, and the same with a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/system/sync.h"

namespace toolkit {

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0, D3 = 0;
  uint8_t D4[8] = {};
  constexpr bool operator==(const TGUID&) const = default;
};

// The platform's reference-counting interface and its "no such interface" code.
constexpr TGUID IID_IInterface{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

class TPlainInterfacedPersistent : public platform::TPersistent {
  PLATFORM_CLASS(TPlainInterfacedPersistent, platform::TPersistent)
public:
  // Creation leaves a count of 1 until AfterConstruction, so references taken and
  // dropped inside a constructor never free the object.
  TPlainInterfacedPersistent() = default;

  virtual int32_t QueryInterface(const TGUID& IID, void*& Obj);
  // -1 unless RefCounted.
  int32_t AddRef();
  int32_t Release();

  void AfterConstruction();
  // Exception "Unmatched reference counting." when counted references remain.
  void BeforeDestruction();

  bool RefCounted() const { return FRefCounted; }
  int32_t RefCount() const { return FRefCount; }

protected:
  bool FRefCounted = false;
  std::atomic<int32_t> FRefCount{1};
};

class TNotifiableLink;

class TNotifiablePersistent : public TPlainInterfacedPersistent {
  PLATFORM_CLASS(TNotifiablePersistent, TPlainInterfacedPersistent)
public:
  TNotifiablePersistent() = default;
  // Clears every link that still points here.
  ~TNotifiablePersistent() override;
  // Calls OnChange with this object unless updates are suspended.
  virtual void Changed();
  virtual void BeginUpdate();
  // Ends one BeginUpdate; does not call Changed. Fails an assertion when unpaired.
  virtual void EndUpdate();

  int32_t UpdateCount() const { return FUpdateCount; }
  platform::TNotifyEvent OnChange;

protected:
  int32_t FUpdateCount = 0;

private:
  friend class TNotifiableLink;
  std::vector<TNotifiableLink*> FLinks;
};

// A pointer to a notifiable object that becomes null when that object is freed, so that an
// object told about changes through it never calls a freed one. Not copyable.
class TNotifiableLink {
public:
  TNotifiableLink() = default;
  ~TNotifiableLink() { Set(nullptr); }
  TNotifiableLink(const TNotifiableLink&) = delete;
  TNotifiableLink& operator=(const TNotifiableLink&) = delete;
  TNotifiablePersistent* Get() const { return FTarget; }
  void Set(TNotifiablePersistent* Target);

private:
  friend class TNotifiablePersistent;
  TNotifiablePersistent* FTarget = nullptr;
};

// A TNotifiableLink read as a pointer to T, a notifiable class.
template <class T>
class TNotifiableRef : public TNotifiableLink {
public:
  TNotifiableRef() = default;
  TNotifiableRef& operator=(T* Target) {
    Set(Target);
    return *this;
  }
  T* Get() const { return static_cast<T*>(TNotifiableLink::Get()); }
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }
};

// A lock for owners that share the object between threads; no operation takes it.
class TThreadPersistent : public TNotifiablePersistent {
  PLATFORM_CLASS(TThreadPersistent, TNotifiablePersistent)
public:
  TThreadPersistent() = default;
  platform::TCriticalSection& Lock() { return FLock; }

private:
  platform::TCriticalSection FLock;
};

}  // namespace toolkit
