// The library's worker threads: one pool, sized to the physical cores, made on first use and
// kept until the library stops. Parallel operations hand it a number of tasks and wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {

// Number of physical processor cores, at least 1; looked up once per process.
int32_t IEGetCoreCount();

class TIEThreadPool {
public:
  using TTask = std::function<void(int32_t Index)>;
  using TFinished = std::function<void(int32_t Index)>;

  explicit TIEThreadPool(int32_t Workers);
  // Waits for the running tasks, then for the workers to end.
  ~TIEThreadPool();
  TIEThreadPool(const TIEThreadPool&) = delete;
  TIEThreadPool& operator=(const TIEThreadPool&) = delete;

  int32_t WorkerCount() const { return int32_t(FWorkers.size()); }

  // Runs Task(0) .. Task(Count - 1) on the workers, started in index order, and returns when
  // all have ended. Finished(i), when given, runs on the calling thread once tasks 0 .. i have
  // all ended, for each i in order. Several callers may run at once; their tasks queue. A
  // call from one of the pool's own workers runs its tasks in order on that worker, so a
  // task never waits for the pool it runs on. The first exception that escapes a task is
  // raised again here; the tasks not yet started are then skipped.
  void Run(int32_t Count, const TTask& Task, const TFinished& Finished = nullptr);

  // True on a thread of any TIEThreadPool.
  static bool OnWorker();

private:
  struct TJob;
  void WorkerLoop();

  std::vector<std::thread> FWorkers;
  std::mutex FMutex;
  std::condition_variable FWake;  // workers: a job was queued or the pool stops
  std::deque<std::shared_ptr<TJob>> FQueue;
  bool FStopping = false;
};

// The library's pool: made on first use with IEGetCoreCount() workers.
TIEThreadPool& IEThreadPool();
// Ends the pool's workers (the "ieutils" shut-down step); the next use makes a new pool.
void IEFreeThreadPool();

}  // namespace imaging
