// The library's worker pool.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "imaging/core/ie_thread_pool.h"

namespace {

using namespace imaging;

TEST(IEThreadPool, RunsEveryTaskOnceAndReportsEachInOrderOnTheCaller) {
  TIEThreadPool pool(4);
  const int32_t count = 200;
  std::vector<std::atomic<int32_t>> runs(count);
  std::vector<std::atomic<bool>> done(count);
  std::vector<int32_t> finished;
  std::atomic<bool> taskOnCaller{false};
  const auto caller = std::this_thread::get_id();
  pool.Run(
      count,
      [&](int32_t i) {
        if (std::this_thread::get_id() == caller) taskOnCaller = true;
        ++runs[size_t(i)];
        done[size_t(i)] = true;
      },
      [&](int32_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        for (int32_t k = 0; k <= i; ++k) ASSERT_TRUE(done[size_t(k)]) << "task " << k << " before finishing " << i;
        finished.push_back(i);
      });
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(runs[size_t(i)], 1) << i;
  ASSERT_EQ(int32_t(finished.size()), count);
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(finished[size_t(i)], i);
  EXPECT_FALSE(taskOnCaller);
}

TEST(IEThreadPool, FailuresReachTheCallerAndLeaveThePoolUsable) {
  TIEThreadPool pool(3);
  struct Case {
    const char* Name;
    bool InTask;
  };
  for (const Case c : {Case{"task", true}, Case{"finished", false}}) {
    try {
      pool.Run(
          50,
          [&](int32_t i) {
            if (c.InTask && i == 7) throw std::runtime_error("task 7 failed");
          },
          [&](int32_t i) {
            if (!c.InTask && i == 3) throw std::runtime_error("report 3 failed");
          });
      ADD_FAILURE() << c.Name << ": no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.InTask ? "task 7 failed" : "report 3 failed");
    }
    std::atomic<int32_t> sum{0};
    pool.Run(10, [&](int32_t i) { sum += i; });
    EXPECT_EQ(sum, 45) << c.Name;
  }
}

// The failure of a task is raised even when every task has ended, and the failed one is seen
// as done, while the caller was away in a report: the reports stop before the failed task.
TEST(IEThreadPool, FailureThatEndsWhileAReportRunsIsRaised) {
  const int32_t workers = 3, count = 20, failing = 7;
  TIEThreadPool pool(workers);
  std::atomic<int32_t> started{0};
  std::vector<int32_t> reported;
  try {
    pool.Run(
        count,
        [&](int32_t i) {
          ++started;
          // The others all start before this one fails, so none is skipped.
          if (i != failing) return;
          while (started < count) std::this_thread::yield();
          throw std::runtime_error("task failed");
        },
        [&](int32_t i) {
          reported.push_back(i);
          if (i != 0) return;
          // Once every worker runs a task of another call, each has ended its task of this
          // one and recorded it, the failure too.
          std::thread other([&] {
            std::atomic<int32_t> together{0};
            pool.Run(workers, [&](int32_t) {
              ++together;
              while (together < workers) std::this_thread::yield();
            });
          });
          other.join();
        });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "task failed");
  }
  for (int32_t i : reported) EXPECT_LT(i, failing);
}

TEST(IEThreadPool, TaskThatRunsThePoolAgainDoesNotWaitForItself) {
  // One worker: were the inner call queued, it would wait for the worker that waits for it.
  TIEThreadPool pool(1);
  std::atomic<int32_t> inner{0};
  pool.Run(2, [&](int32_t) {
    EXPECT_TRUE(TIEThreadPool::OnWorker());
    pool.Run(3, [&](int32_t) { ++inner; });
  });
  EXPECT_EQ(inner, 6);
  EXPECT_FALSE(TIEThreadPool::OnWorker());
}

TEST(IEThreadPool, CallersOnSeveralThreadsShareIt) {
  TIEThreadPool pool(2);
  std::vector<int64_t> sums(4, 0);
  std::vector<std::thread> callers;
  for (size_t c = 0; c < sums.size(); ++c)
    callers.emplace_back([&, c] {
      std::vector<int64_t> parts(100, 0);
      for (int round = 0; round < 20; ++round)
        pool.Run(100, [&](int32_t i) { parts[size_t(i)] += i * int64_t(c + 1); });
      for (int64_t v : parts) sums[c] += v;
    });
  for (auto& t : callers) t.join();
  for (size_t c = 0; c < sums.size(); ++c) EXPECT_EQ(sums[c], 20 * 4950 * int64_t(c + 1)) << c;
}

TEST(IEThreadPool, TheLibraryPoolIsMadeOnceWithOneWorkerPerCore) {
  TIEThreadPool& pool = IEThreadPool();
  EXPECT_EQ(&IEThreadPool(), &pool);
  EXPECT_EQ(pool.WorkerCount(), IEGetCoreCount());
  // The shut-down step ends it; the next use makes it again.
  IEFreeThreadPool();
  std::atomic<int32_t> n{0};
  IEThreadPool().Run(5, [&](int32_t) { ++n; });
  EXPECT_EQ(n, 5);
}

}  // namespace
