// Worker threads in the class library's shape, and the synchronize queue that runs
// calls on the main (GUI) thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

#include <pthread.h>

#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"

namespace platform {

using TThreadID = uint32_t;
// A call handed to the main thread.
using TThreadMethod = TEvent<void()>;

// The main thread is the one that last called InitMainThread(); the program calls it first
// thing in main(). Until someone does, the first thread that asks (any function below or a
// TThread constructor) becomes the main thread.
void InitMainThread();
TThreadID MainThreadID();
TThreadID CurrentThreadID();
bool IsMainThread();

// Runs the synchronize calls queued by worker threads. Waits up to TimeoutMs for the first
// one when the queue is empty. Returns true when at least one call ran. Only the main
// thread may call it (EThread otherwise).
bool CheckSynchronize(uint32_t TimeoutMs = 0);

// Called (from the worker) whenever a synchronize call is queued, so that the GUI layer can
// wake its event loop, which then calls CheckSynchronize. An empty function removes it.
void SetWakeMainThread(std::function<void()> Hook);

// Base of a worker thread: derive, override Execute, and poll Terminated().
//
// The system thread exists from construction on and waits at a start gate, so ThreadID is
// known at once. A thread created running opens the gate in AfterConstruction(), because a
// base constructor cannot run the derived Execute safely; create such threads with
// TThread::Create<T>(...) (or call AfterConstruction() right after new). A suspended thread
// starts with Start().
//
// A derived class whose Execute uses its own members must stop the thread (Terminate();
// WaitFor();) in its destructor: the base destructor runs after those members are gone.
class TThread : public TObject {
  PLATFORM_CLASS(TThread, TObject)

public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;

  template <class T, class... A>
  static T* Create(A&&... Args) {
    T* t = new T(std::forward<A>(Args)...);
    t->AfterConstruction();
    return t;
  }
  // Starts a thread created running; does nothing for a suspended one.
  void AfterConstruction();

  // Lets a suspended thread run; EThread "Cannot call Start on a running or terminated thread" otherwise.
  void Start();
  // Same as Start for a thread that has not run yet; no effect on a running one.
  void Resume();
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  bool Finished() const;
  bool Suspended() const;

  // Waits until Execute has returned and OnTerminate has run, and gives the return value.
  // On the main thread it keeps running synchronize calls while it waits, so a worker
  // blocked in Synchronize cannot deadlock it. EThread when the thread frees itself or
  // when a thread waits for itself.
  int32_t WaitFor();

  TThreadID ThreadID() const { return FThreadID; }
  int32_t ReturnValue() const { return FReturnValue; }
  // The exception that escaped Execute, or null. It never ends the process.
  std::exception_ptr FatalException() const { return FFatalException; }

  // The thread object deletes itself after Execute and OnTerminate. Set it before the
  // thread can finish.
  bool FreeOnTerminate = false;
  // Runs on the main thread (through the synchronize queue) after Execute returns.
  TNotifyEvent OnTerminate;

  // Runs Method on the main thread and waits for it; runs it directly when called on the
  // main thread. An exception raised by Method is raised again in the caller.
  static void Synchronize(TThread* Thread, const TThreadMethod& Method);

protected:
  virtual void Execute() = 0;
  void Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }
  // Calls OnTerminate through Synchronize when it is assigned.
  virtual void DoTerminate();
  void SetReturnValue(int32_t Value) { FReturnValue = Value; }

private:
  static void* ThreadProc(void* Self);
  void Run();
  // Waits for the end of the thread; the main thread runs synchronize calls meanwhile.
  void WaitUntilFinished();
  void Join();

  pthread_t FHandle{};
  bool FHandleValid = false;
  TThreadID FThreadID = 0;
  std::atomic<bool> FTerminated{false};
  std::atomic<int32_t> FReturnValue{0};
  std::exception_ptr FFatalException;
  bool FCreateSuspended;

  mutable std::mutex FMutex;
  std::condition_variable FCond;
  bool FGateOpen = false;
  bool FStarted = false;  // the gate was opened by Start, Resume or AfterConstruction
  bool FJoined = false;
  std::atomic<bool> FFinished{false};
};

}  // namespace platform
