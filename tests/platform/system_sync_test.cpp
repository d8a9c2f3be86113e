/*
 * Exercises events, the critical section and the interlocked counters, with real threads where a
 * second party matters. Zero timeouts poll an event without blocking, and a successful wait on an
 * auto-reset event also consumes its signal, so the order of the checks matters.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/system/sync.h"

using namespace platform;

TEST(SystemSync, AutoResetEventLetsOneWaitThroughThenResets) {
  TEventObject e(false, false);
  EXPECT_EQ(e.WaitFor(0), TWaitResult::wrTimeout);
  e.SetEvent();
  EXPECT_TRUE(e.IsSignaled());
  EXPECT_EQ(e.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_FALSE(e.IsSignaled());
  EXPECT_EQ(e.WaitFor(1), TWaitResult::wrTimeout);
}

TEST(SystemSync, ManualResetEventStaysSignaledUntilReset) {
  TEventObject e(true, true);
  EXPECT_EQ(e.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(e.WaitFor(INFINITE), TWaitResult::wrSignaled);
  e.ResetEvent();
  EXPECT_EQ(e.WaitFor(0), TWaitResult::wrTimeout);
}

TEST(SystemSync, SetEventReleasesThreadsWaitingForever) {
  for (bool manual : {false, true}) {
    TEventObject e(manual, false);
    TWaitResult got = TWaitResult::wrError;
    std::thread t([&] { got = e.WaitFor(INFINITE); });
    // The thread may not be waiting yet. Either order works, because the event stays set until a
    // wait takes it.
    e.SetEvent();
    t.join();
    EXPECT_EQ(got, TWaitResult::wrSignaled);
    // Only the manual event is still set for the next waiter.
    EXPECT_EQ(e.IsSignaled(), manual);
  }
}

TEST(SystemSync, CriticalSectionIsRecursiveForItsOwnerOnly) {
  TCriticalSection cs;
  TCriticalSectionGuard outer(cs);
  {
    TCriticalSectionGuard inner(cs);
    bool other = true;
    // The try must come from another thread, since the owner would simply enter again.
    std::thread([&] { other = cs.TryEnter(); }).join();
    EXPECT_FALSE(other);
  }
  // This adds a level of its own, so it needs a Leave besides the outer guard's.
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
}

TEST(SystemSync, InterlockedCountersReturnTheNewValue) {
  std::atomic<int32_t> n{0};
  std::thread a([&] { for (int i = 0; i < 10000; ++i) InterlockedIncrement(n); });
  std::thread b([&] { for (int i = 0; i < 10000; ++i) InterlockedIncrement(n); });
  a.join();
  b.join();
  EXPECT_EQ(n.load(), 20000);
  EXPECT_EQ(InterlockedDecrement(n), 19999);
}
