/*
 * Tests the life of a worker thread: creation, start, termination, self-freeing, and the calls it
 * hands to the main thread. Worker bodies are lambdas run by TLambdaThread, and the test's own
 * thread plays the main thread. A synchronized call or an OnTerminate handler runs when the main
 * thread drains the queue, either in CheckSynchronize or inside WaitFor, so a test that uses them
 * must do one of the two.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/system/sync.h"
#include "platform/system/sysinfo.h"
#include "platform/system/thread.h"

using namespace platform;

namespace {

// A worker whose body is a test's lambda.
class TLambdaThread : public TThread {
public:
  // Destroyed is optional and not owned. The event must outlive the thread object, because the
  // destructor signals it.
  TLambdaThread(bool Suspended, std::function<void(TLambdaThread&)> Body, TEventObject* Destroyed = nullptr)
      : TThread(Suspended), FBody(std::move(Body)), FDestroyed(Destroyed) {}
  // The wait has to happen here and not in the base destructor: FBody would be gone by then while
  // Execute might still be using it.
  ~TLambdaThread() override {
    Terminate();
    // WaitFor raises EThread for a suspended or self-freeing thread, so both cases are skipped.
    if (!FreeOnTerminate && !Suspended()) WaitFor();
    // Signaled last, after a worker that had to be waited for has ended.
    if (FDestroyed) FDestroyed->SetEvent();
  }
  using TThread::SetReturnValue;
  using TThread::Synchronize;

protected:
  void Execute() override { FBody(*this); }

private:
  std::function<void(TLambdaThread&)> FBody;
  TEventObject* FDestroyed;
};

class SystemThread : public ::testing::Test {
protected:
  // MainThreadID is compared with the thread running the test, so that thread is registered before
  // each test.
  void SetUp() override { InitMainThread(); }
};

// Runs synchronize calls until Done holds; bounded so a fault fails instead of hanging.
void PumpUntil(const std::function<bool()>& Done) {
  // Gives up silently after 500 rounds, so the caller must check the outcome itself.
  for (int i = 0; i < 500 && !Done(); ++i) CheckSynchronize(10);
}

}  // namespace

TEST_F(SystemThread, SuspendedThreadRunsOnlyAfterStart) {
  std::atomic<bool> ran{false};
  TLambdaThread t(true, [&](TLambdaThread& self) {
    ran = true;
    self.SetReturnValue(42);
  });
  EXPECT_TRUE(t.Suspended());
  EXPECT_NE(t.ThreadID(), 0u);
  EXPECT_NE(t.ThreadID(), MainThreadID());
  EXPECT_FALSE(ran);
  EXPECT_THROW(t.WaitFor(), EThread);  // nobody would ever start it
  t.Start();
  EXPECT_FALSE(t.Suspended());
  EXPECT_EQ(t.WaitFor(), 42);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.ReturnValue(), 42);
  // A thread runs once: after it has finished, a second start raises.
  EXPECT_THROW(t.Start(), EThread);
}

TEST_F(SystemThread, CreatedRunningThreadStartsAfterConstruction) {
  std::atomic<TThreadID> seen{0};
  // A thread created running must not enter Execute before the derived constructor has filled
  // FBody. Going through Create lets the start wait until the whole object exists.
  std::unique_ptr<TLambdaThread> t(TThread::Create<TLambdaThread>(
      false, std::function<void(TLambdaThread&)>([&](TLambdaThread&) { seen = CurrentThreadID(); })));
  t->WaitFor();
  EXPECT_EQ(seen.load(), t->ThreadID());
}

TEST_F(SystemThread, NeverStartedThreadIsFreedWithoutRunning) {
  std::atomic<bool> ran{false};
  { TLambdaThread t(true, [&](TLambdaThread&) { ran = true; }); }
  // Also when it was to free itself: it is freed once, by its owner.
  TEventObject destroyed(true, false);
  auto* t = new TLambdaThread(true, [&](TLambdaThread&) { ran = true; }, &destroyed);
  t->FreeOnTerminate = true;
  delete t;
  EXPECT_TRUE(destroyed.IsSignaled());
  EXPECT_FALSE(ran);
}

TEST_F(SystemThread, TerminateIsSeenByTheWorker) {
  TEventObject running(true, false);
  TLambdaThread t(true, [&](TLambdaThread& self) {
    running.SetEvent();
    while (!self.Terminated()) Sleep(1);
    self.SetReturnValue(7);
  });
  t.Start();
  // Proves the worker is inside its loop, so it is Terminate that makes the loop end.
  ASSERT_EQ(running.WaitFor(10000), TWaitResult::wrSignaled);
  t.Terminate();
  EXPECT_EQ(t.WaitFor(), 7);
}

TEST_F(SystemThread, FreeOnTerminateDeletesTheObjectAfterOnTerminateRanOnTheMainThread) {
  TEventObject destroyed(true, false);
  std::atomic<TThreadID> terminateRanOn{0};
  // Made with new because the object deletes itself. After Start the test follows it through the
  // event and no longer through the pointer.
  auto* t = new TLambdaThread(true, [](TLambdaThread&) {}, &destroyed);
  t->FreeOnTerminate = true;
  t->OnTerminate = TNotifyEvent([&](TObject* Sender) {
    EXPECT_EQ(Sender, t);
    terminateRanOn = CurrentThreadID();
  });
  // Waiting on an object that may delete itself in the meantime is refused.
  EXPECT_THROW(t->WaitFor(), EThread);
  t->Start();
  // OnTerminate waits for the main thread, so the object lives until the queue is drained.
  PumpUntil([&] { return destroyed.IsSignaled(); });
  EXPECT_EQ(destroyed.WaitFor(10000), TWaitResult::wrSignaled);
  EXPECT_EQ(terminateRanOn.load(), MainThreadID());
}

// A self-freeing worker with nothing to do ends and frees itself as soon as it is let through
// the gate: Start and Resume must be done with it by then (ThreadSanitizer saw their wake-up
// signal reach the freed object).
TEST_F(SystemThread, SelfFreeingWorkersThatEndAtOnceAreStartedSafely) {
  for (const bool resume : {false, true}) {
    for (int i = 0; i < 20; ++i) {
      TEventObject destroyed(true, false);
      auto* t = new TLambdaThread(true, [](TLambdaThread&) {}, &destroyed);
      t->FreeOnTerminate = true;
      if (resume)
        t->Resume();
      else
        t->Start();
      // No OnTerminate is set, so nothing waits for the main thread and a plain wait on the event
      // is enough.
      ASSERT_EQ(destroyed.WaitFor(10000), TWaitResult::wrSignaled) << (resume ? "Resume" : "Start") << " " << i;
    }
  }
}

TEST_F(SystemThread, ExceptionEscapingExecuteIsKept) {
  TLambdaThread t(true, [](TLambdaThread&) { throw EConvertError("'x' is not a valid integer value"); });
  t.Start();
  // Returns normally although the body threw. The exception is found in FatalException and not
  // raised here.
  t.WaitFor();
  ASSERT_TRUE(t.FatalException());
  try {
    std::rethrow_exception(t.FatalException());
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
  }
  // Anything thrown is kept, not only the class library's exceptions.
  TLambdaThread u(true, [](TLambdaThread&) { throw 5; });
  u.Start();
  u.WaitFor();
  EXPECT_TRUE(u.FatalException());
}

TEST_F(SystemThread, SynchronizeRunsOnTheMainThreadWhenItDrainsTheQueue) {
  std::atomic<TThreadID> ranOn{0};
  std::atomic<bool> back{false};
  std::atomic<int> wakes{0};
  SetWakeMainThread([&] { ++wakes; });
  TLambdaThread t(true, [&](TLambdaThread& self) {
    self.Synchronize(TThreadMethod([&] { ranOn = CurrentThreadID(); }));
    back = true;
  });
  t.Start();
  // The id starts at 0, so any other value shows that the synchronized method has run.
  PumpUntil([&] { return ranOn != 0; });
  t.WaitFor();
  // Cleared before wakes goes out of scope, as the hook refers to it.
  SetWakeMainThread(nullptr);
  EXPECT_EQ(ranOn.load(), MainThreadID());
  EXPECT_TRUE(back);
  // One Synchronize call asks for one wake-up.
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_FALSE(CheckSynchronize(0));
}

TEST_F(SystemThread, ExceptionInSynchronizedMethodIsRaisedInTheWorker) {
  std::string caught;
  TLambdaThread t(true, [&](TLambdaThread& self) {
    try {
      self.Synchronize(TThreadMethod([] { throw EInvalidOperation("no"); }));
    } catch (const EInvalidOperation& e) {
      caught = e.Message();
    }
  });
  t.Start();
  // WaitFor runs the queued method on this thread. What it throws is carried back to the worker,
  // which catches it, so FatalException stays empty.
  t.WaitFor();
  EXPECT_EQ(caught, "no");
  EXPECT_FALSE(t.FatalException());
}

TEST_F(SystemThread, WaitForOnTheMainThreadServesAWorkerBlockedInSynchronize) {
  int calls = 0;  // touched only on the main thread
  std::atomic<TThreadID> terminateRanOn{0};
  TLambdaThread t(true, [&](TLambdaThread& self) {
    for (int i = 0; i < 3; ++i) self.Synchronize(TThreadMethod([&] { ++calls; }));
    // Synchronize returns after the method has run, so the three increments are done and none is
    // under way when the worker reads the counter.
    self.SetReturnValue(calls);
  });
  t.OnTerminate = TNotifyEvent([&](TObject*) { terminateRanOn = CurrentThreadID(); });
  t.Start();
  // A wait that did not serve the queue would deadlock, with the worker waiting for this thread
  // and this thread for the worker.
  EXPECT_EQ(t.WaitFor(), 3);
  EXPECT_EQ(terminateRanOn.load(), MainThreadID());
}

TEST_F(SystemThread, SynchronizeOnTheMainThreadRunsDirectlyAndCheckSynchronizeIsMainOnly) {
  bool ran = false;
  // No worker is involved and nothing drains a queue, so the method must have run by the time the
  // call returns.
  TThread::Synchronize(nullptr, TThreadMethod([&] { ran = true; }));
  EXPECT_TRUE(ran);
  bool raised = false;
  TLambdaThread t(true, [&](TLambdaThread&) {
    try {
      CheckSynchronize(0);
    } catch (const EThread&) {
      raised = true;
    }
  });
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(raised);
}
