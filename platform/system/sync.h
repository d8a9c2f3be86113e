// Synchronisation objects: recursive critical sections, events, atomic counters.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// A recursive lock, as the kernel's critical section: the owning thread may enter again.
class TCriticalSection {
public:
  void Enter() { FMutex.lock(); }
  bool TryEnter() { return FMutex.try_lock(); }
  void Leave() { FMutex.unlock(); }
  // Aliases used by the class library's wrapper.
  void Acquire() { Enter(); }
  void Release() { Leave(); }

private:
  std::recursive_mutex FMutex;
};

// Scope guard for a critical section.
class TCriticalSectionGuard {
public:
  explicit TCriticalSectionGuard(TCriticalSection& cs) : FCS(cs) { FCS.Enter(); }
  ~TCriticalSectionGuard() { FCS.Leave(); }
  TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
  TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

private:
  TCriticalSection& FCS;
};

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };
constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// An event object: manual-reset events stay signalled until reset; auto-reset events
// release one waiter and reset themselves.
class TEventObject {
public:
  TEventObject(bool ManualReset, bool InitialState);
  void SetEvent();
  void ResetEvent();
  // Waits up to Timeout milliseconds (INFINITE waits forever).
  TWaitResult WaitFor(uint32_t Timeout);
  bool IsSignaled();

private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FManualReset;
  bool FSignaled;
};

inline int32_t InterlockedIncrement(std::atomic<int32_t>& v) { return ++v; }
inline int32_t InterlockedDecrement(std::atomic<int32_t>& v) { return --v; }

}  // namespace platform
