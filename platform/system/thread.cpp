#include "platform/system/thread.h"

#include <unistd.h>

#include <deque>

#include "platform/rtl/stream.h"

namespace platform {

PLATFORM_CLASS_INFO(TThread, TObject)

namespace {

std::atomic<TThreadID> GMainThreadID{0};

struct TSyncRequest {
  TThreadMethod Method;
  bool Done = false;
  std::exception_ptr Error;
};

// One lock and one condition for the synchronize queue and for thread ends, so that a
// waiting main thread wakes for either.
struct TSyncState {
  std::mutex Mutex;
  std::condition_variable Cond;
  std::deque<TSyncRequest*> Queue;
  std::mutex WakeMutex;
  std::function<void()> WakeMainThread;
};

// Made on first use and never destroyed: threads may still finish during process exit.
TSyncState& Sync() {
  static TSyncState* state = new TSyncState;
  return *state;
}

}  // namespace

TThreadID CurrentThreadID() { return static_cast<TThreadID>(::gettid()); }

void InitMainThread() { GMainThreadID.store(CurrentThreadID()); }

TThreadID MainThreadID() {
  TThreadID id = GMainThreadID.load();
  if (id == 0) {
    const TThreadID me = CurrentThreadID();
    if (GMainThreadID.compare_exchange_strong(id, me)) return me;
  }
  return id;
}

bool IsMainThread() { return CurrentThreadID() == MainThreadID(); }

void SetWakeMainThread(std::function<void()> Hook) {
  std::lock_guard<std::mutex> lock(Sync().WakeMutex);
  Sync().WakeMainThread = std::move(Hook);
}

bool CheckSynchronize(uint32_t TimeoutMs) {
  if (!IsMainThread())
    throw EThread("CheckSynchronize called from thread " + std::to_string(CurrentThreadID()) +
                  ", which is NOT the main thread");
  std::deque<TSyncRequest*> batch;
  {
    std::unique_lock<std::mutex> lock(Sync().Mutex);
    if (Sync().Queue.empty() && TimeoutMs > 0)
      Sync().Cond.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [] { return !Sync().Queue.empty(); });
    batch.swap(Sync().Queue);
  }
  for (TSyncRequest* r : batch) {
    try {
      r->Method();
    } catch (...) {
      r->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(Sync().Mutex);
      r->Done = true;
    }
    Sync().Cond.notify_all();
  }
  return !batch.empty();
}

void TThread::Synchronize(TThread* /*Thread*/, const TThreadMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  TSyncRequest request;
  request.Method = Method;
  {
    std::lock_guard<std::mutex> lock(Sync().Mutex);
    Sync().Queue.push_back(&request);
  }
  Sync().Cond.notify_all();
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(Sync().WakeMutex);
    wake = Sync().WakeMainThread;
  }
  if (wake) wake();
  {
    std::unique_lock<std::mutex> lock(Sync().Mutex);
    Sync().Cond.wait(lock, [&] { return request.Done; });
  }
  if (request.Error) std::rethrow_exception(request.Error);
}

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {
  MainThreadID();  // the creator of the first thread is the main thread unless one was named
  const int err = pthread_create(&FHandle, nullptr, &TThread::ThreadProc, this);
  if (err != 0) throw EThread("Thread creation error: " + SysErrorMessage(err));
  FHandleValid = true;
  std::unique_lock<std::mutex> lock(FMutex);
  FCond.wait(lock, [this] { return FThreadID != 0; });
}

TThread::~TThread() {
  if (!FHandleValid) return;
  if (pthread_equal(pthread_self(), FHandle)) return;  // FreeOnTerminate: already detached
  if (!FFinished) {
    // A thread that never ran is let through the gate with Terminated set, so it skips
    // Execute and ends.
    Terminate();
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FreeOnTerminate = false;  // this destructor frees it; the thread must not as well
      FGateOpen = true;
    }
    FCond.notify_all();
    WaitUntilFinished();
  }
  Join();
}

void* TThread::ThreadProc(void* Self) {
  static_cast<TThread*>(Self)->Run();
  return nullptr;
}

void TThread::Run() {
  {
    std::unique_lock<std::mutex> lock(FMutex);
    FThreadID = CurrentThreadID();
    FCond.notify_all();
    FCond.wait(lock, [this] { return FGateOpen; });
  }
  if (!FTerminated) {
    try {
      Execute();
    } catch (...) {
      FFatalException = std::current_exception();
    }
  }
  bool freeThread;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    freeThread = FreeOnTerminate;
  }
  try {
    DoTerminate();
  } catch (...) {
    // An OnTerminate handler that raises must not end the process either.
    if (!FFatalException) FFatalException = std::current_exception();
  }
  if (freeThread) pthread_detach(pthread_self());
  {
    std::lock_guard<std::mutex> lock(Sync().Mutex);
    FFinished = true;
  }
  Sync().Cond.notify_all();
  if (freeThread) delete this;
}

void TThread::DoTerminate() {
  if (OnTerminate.Assigned()) Synchronize([this] { OnTerminate(this); });
}

void TThread::AfterConstruction() {
  if (FCreateSuspended) return;
  Resume();
}

void TThread::Start() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStarted || FFinished) throw EThread("Cannot call Start on a running or terminated thread");
    FStarted = true;
    FGateOpen = true;
    // Under the lock: a self-freeing thread may end and free this object once it is released.
    FCond.notify_all();
  }
}

void TThread::Resume() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStarted || FFinished) return;
    FStarted = true;
    FGateOpen = true;
    FCond.notify_all();  // under the lock, as in Start
  }
}

bool TThread::Finished() const { return FFinished; }

bool TThread::Suspended() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return !FStarted;
}

void TThread::WaitUntilFinished() {
  const bool onMain = IsMainThread();
  std::unique_lock<std::mutex> lock(Sync().Mutex);
  while (!FFinished) {
    if (onMain && !Sync().Queue.empty()) {
      lock.unlock();
      CheckSynchronize(0);
      lock.lock();
      continue;
    }
    Sync().Cond.wait(lock);
  }
}

void TThread::Join() {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FJoined) return;
  pthread_join(FHandle, nullptr);
  FJoined = true;
}

int32_t TThread::WaitFor() {
  if (FreeOnTerminate) throw EThread("Cannot call WaitFor on a thread that frees itself");
  if (CurrentThreadID() == FThreadID) throw EThread("A thread cannot wait for itself");
  {
    // Waiting for a thread nobody will start would never return.
    std::lock_guard<std::mutex> lock(FMutex);
    if (!FStarted && !FFinished) throw EThread("Cannot wait for a thread that was never started");
  }
  WaitUntilFinished();
  Join();
  return FReturnValue;
}

}  // namespace platform
