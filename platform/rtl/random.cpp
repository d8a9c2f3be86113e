#include "platform/rtl/random.h"

#include <time.h>

#include <atomic>

namespace platform {

namespace {

// Constant-initialised, so no start-up step is needed.
std::atomic<uint32_t> GRandSeed{0};

// One step of the sequence, atomically, so that concurrent callers each get their own value.
uint32_t NextSeed() {
  uint32_t cur = GRandSeed.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = cur * 0x08088405u + 1u;
  } while (!GRandSeed.compare_exchange_weak(cur, next, std::memory_order_relaxed));
  return next;
}

}  // namespace

uint32_t RandSeed() { return GRandSeed.load(std::memory_order_relaxed); }

void SetRandSeed(uint32_t Seed) { GRandSeed.store(Seed, std::memory_order_relaxed); }

void Randomize() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  timespec mono{};
  clock_gettime(CLOCK_MONOTONIC, &mono);
  SetRandSeed(static_cast<uint32_t>(ts.tv_sec) * 1000003u ^ static_cast<uint32_t>(ts.tv_nsec) ^
              static_cast<uint32_t>(mono.tv_nsec) * 2654435761u);
}

int32_t Random(int32_t Range) {
  const uint32_t seed = NextSeed();
  if (Range <= 0) return 0;
  return static_cast<int32_t>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(Range)) >> 32);
}

double Random() { return static_cast<double>(NextSeed()) * (1.0 / 4294967296.0); }

}  // namespace platform
