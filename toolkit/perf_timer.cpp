/*
 * Measures elapsed time with the platform's performance counter and holds the start-up steps for a
 * shared timer and the processor count. A timer keeps raw counts and converts their difference
 * only when asked for the elapsed time. Each module has its own use count, so repeated start-ups
 * do their work once.
 */
#include "toolkit/perf_timer.h"

#include <cmath>
#include <memory>

#include "platform/system/sysinfo.h"
#include "toolkit/cpu_features.h"
#include "toolkit/module_use_count.h"

namespace toolkit {

TPerfTimer* SharedPerfTimer = nullptr;
int32_t ProcessorCount = 1;

namespace {
TModuleUseCount SystemUseCount;
TModuleUseCount ProcessorCountUseCount;
}  // namespace

void TPerfTimer::Start() { FStartCount = platform::QueryPerformanceCounter(); }

int64_t TPerfTimer::ElapsedMicroseconds() {
  FStopCount = platform::QueryPerformanceCounter();
  FFrequency = platform::QueryPerformanceFrequency();
  return CountsToMicroseconds(FStopCount - FStartCount, FFrequency);
}

int64_t CountsToMicroseconds(int64_t Counts, int64_t Frequency) {
  // At a frequency of 10,000,000, 25 counts are 2.5 microseconds and give 2, while 35 counts are
  // 3.5 and give 4.
  const __int128 product = static_cast<__int128>(Counts) * 1000000;
  // Dividing in floating point turns a zero frequency into an infinity or NaN, which the check
  // below can catch; an integer division would be undefined.
  const long double q = static_cast<long double>(product) / static_cast<long double>(Frequency);
  // A zero frequency has no meaningful answer; keep the conversion defined.
  if (!std::isfinite(q)) return 0;
  return static_cast<int64_t>(std::nearbyintl(q));
}

uint32_t TickCountMilliseconds() { return platform::GetTickCount(); }

int32_t QueryProcessorCount() { return platform::ProcessorCount(); }

void BT32SystemStartup() {
  if (!SystemUseCount.Enter()) return;
  DetectCPUFeatures();
  SharedPerfTimer = new TPerfTimer();
}

void BT32SystemShutdown() {
  if (!SystemUseCount.Leave()) return;
  delete SharedPerfTimer;
  SharedPerfTimer = nullptr;
}

void ProcessorCountStartup() {
  if (!ProcessorCountUseCount.Enter()) return;
  ProcessorCount = QueryProcessorCount();
}

// ProcessorCount keeps the value that was queried.
void ProcessorCountShutdown() { ProcessorCountUseCount.Leave(); }

}  // namespace toolkit
