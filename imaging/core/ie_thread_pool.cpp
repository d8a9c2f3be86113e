// The library's worker pool.
#include "imaging/core/ie_thread_pool.h"

#include "imaging/core/ie_utils_values.h"
#include "platform/system/sysinfo.h"

namespace imaging {

int32_t IEGetCoreCount() {
  const int32_t cached = IECoreCountCache.load();
  if (cached != -1) return cached;
  const int32_t n = platform::PhysicalCoreCount();
  // Every thread that gets here stores the same value.
  IECoreCountCache = n > 0 ? n : 1;
  return IECoreCountCache;
}

namespace {
thread_local bool GOnWorker = false;
}  // namespace

struct TIEThreadPool::TJob {
  int32_t Count = 0;
  const TTask* Task = nullptr;
  int32_t Next = 0;     // next index to start
  int32_t Running = 0;  // started and not yet ended
  std::vector<bool> Done;
  std::exception_ptr Error;
  std::condition_variable Changed;  // the caller: a task ended
};

TIEThreadPool::TIEThreadPool(int32_t Workers) {
  FWorkers.reserve(size_t(Workers > 0 ? Workers : 1));
  for (int32_t i = 0; i < (Workers > 0 ? Workers : 1); ++i) FWorkers.emplace_back([this] { WorkerLoop(); });
}

TIEThreadPool::~TIEThreadPool() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
  }
  FWake.notify_all();
  for (std::thread& t : FWorkers) t.join();
}

bool TIEThreadPool::OnWorker() { return GOnWorker; }

void TIEThreadPool::WorkerLoop() {
  GOnWorker = true;
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
    if (FQueue.empty()) return;  // stopping, and no work left
    const std::shared_ptr<TJob> job = FQueue.front();
    const int32_t index = job->Next++;
    if (job->Next >= job->Count) FQueue.pop_front();
    ++job->Running;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*job->Task)(index);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    --job->Running;
    job->Done[size_t(index)] = true;
    if (error && !job->Error) {
      job->Error = error;
      // What has not started is skipped.
      if (job->Next < job->Count) {
        job->Next = job->Count;
        std::erase(FQueue, job);
      }
    }
    job->Changed.notify_all();
  }
}

void TIEThreadPool::Run(int32_t Count, const TTask& Task, const TFinished& Finished) {
  if (Count <= 0) return;
  if (OnWorker()) {
    for (int32_t i = 0; i < Count; ++i) {
      Task(i);
      if (Finished) Finished(i);
    }
    return;
  }
  auto job = std::make_shared<TJob>();
  job->Count = Count;
  job->Task = &Task;
  job->Done.assign(size_t(Count), false);
  std::unique_lock<std::mutex> lock(FMutex);
  FQueue.push_back(job);
  FWake.notify_all();
  // Leaves only once no worker runs a task of this call: the tasks read the caller's data.
  auto fail = [&](std::exception_ptr Error) {
    if (!job->Error) job->Error = Error;
    if (job->Next < job->Count) {
      job->Next = job->Count;
      std::erase(FQueue, job);
    }
    job->Changed.wait(lock, [&] { return job->Running == 0; });
    std::rethrow_exception(job->Error);
  };
  for (int32_t reported = 0; reported < Count;) {
    job->Changed.wait(lock, [&] { return job->Error || job->Done[size_t(reported)]; });
    // A task may fail while a report runs, with every task ended meanwhile: the reports stop
    // at the failure, which is raised, and the task that failed is never reported.
    for (; !job->Error && reported < Count && job->Done[size_t(reported)]; ++reported) {
      if (!Finished) continue;
      lock.unlock();
      std::exception_ptr error;
      try {
        Finished(reported);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error) fail(error);
    }
    if (job->Error) fail(job->Error);
  }
}

namespace {
std::mutex GPoolLock;
std::unique_ptr<TIEThreadPool> GPool;
}  // namespace

TIEThreadPool& IEThreadPool() {
  std::lock_guard<std::mutex> lock(GPoolLock);
  if (!GPool) GPool = std::make_unique<TIEThreadPool>(IEGetCoreCount());
  return *GPool;
}

void IEFreeThreadPool() {
  std::unique_ptr<TIEThreadPool> pool;
  {
    std::lock_guard<std::mutex> lock(GPoolLock);
    pool = std::move(GPool);
  }
}

}  // namespace imaging
