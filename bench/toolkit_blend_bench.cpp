// Blend and merge routines of the bitmap toolkit over a 1920 x 1080 surface, per
// variant, in Mpixels/s. Inputs are seeded: a quarter transparent, a quarter opaque,
// the rest translucent, as drawn layers tend to be.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "toolkit/blend.h"
#include "toolkit/blend_variants.h"
#include "toolkit/function_registry.h"
#include "toolkit/perf_timer.h"

namespace {

using namespace toolkit;

// Times blend and merge routines, given as template arguments, over one shared pair of pixel
// buffers. Three templates cover the three call shapes: a row, a row with an extra scale argument,
// and a single pixel. Each starts the toolkit, loops over the whole surface and reports
// throughput. Results are written back into Dst, so every pass blends onto what earlier passes and
// benchmarks left there.
constexpr int32_t W = 1920, H = 1080, N = W * H;

struct Surfaces {
  std::vector<TColor32> Src, Dst;
  Surfaces() : Src(N), Dst(N) {
    std::mt19937 rng(20261212);
    for (int32_t i = 0; i < N; ++i) {
      TColor32 c = rng();
      // A second draw picks the kind of pixel: 0 clears alpha, 1 makes it 255, and 2 or 3 keep the
      // random alpha.
      switch (rng() & 3) {
        case 0: c &= 0x00FFFFFF; break;
        case 1: c |= 0xFF000000; break;
        default: break;
      }
      Src[i] = c;
      // Setting this bit keeps the destination alpha at 64 or more, so it is never fully
      // transparent.
      Dst[i] = rng() | 0x40000000;
    }
  }
};

Surfaces& Data() {
  static Surfaces s;
  return s;
}

void StartToolkit() {
  // The static initialiser runs on the first call only, so every benchmark can call this without
  // repeating the startup.
  static const bool started = [] {
    BT32SystemStartup();
    BT32BindingsStartup();
    BT32BlendStartup();
    return true;
  }();
  (void)started;
}

void Report(benchmark::State& State) {
  // A pass handles 2073600 pixels, so 100 passes in a second read as 207.36.
  State.counters["Mpixels"] =
      benchmark::Counter(double(N) * double(State.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

template <TBlendLine Row>
void RowBench(benchmark::State& State) {
  StartToolkit();
  Surfaces& s = Data();
  for (auto _ : State) {
    for (int32_t y = 0; y < H; ++y) Row(s.Src.data() + y * W, s.Dst.data() + y * W, W);
    // Makes the buffer count as used, so the compiler cannot drop the writes.
    benchmark::DoNotOptimize(s.Dst.data());
  }
  // Comes after the timed loop, so it adds nothing to the measured time, and before Report's
  // floating-point arithmetic.
  EndMMX();
  Report(State);
}

template <TBlendLineEx Row>
void RowScaledBench(benchmark::State& State) {
  StartToolkit();
  Surfaces& s = Data();
  for (auto _ : State) {
    // The fixed 200 gives all scaled variants the same setting, so their times can be compared.
    for (int32_t y = 0; y < H; ++y) Row(s.Src.data() + y * W, s.Dst.data() + y * W, W, 200);
    benchmark::DoNotOptimize(s.Dst.data());
  }
  EndMMX();
  Report(State);
}

template <TBlendReg Value>
void ValueBench(benchmark::State& State) {
  StartToolkit();
  Surfaces& s = Data();
  for (auto _ : State) {
    // One call per pixel, so call overhead counts here unless the compiler inlines the routine.
    for (int32_t i = 0; i < N; ++i) s.Dst[i] = Value(s.Src[i], s.Dst[i]);
    benchmark::DoNotOptimize(s.Dst.data());
  }
  EndMMX();
  Report(State);
}

BENCHMARK_TEMPLATE(RowBench, BlendRowPlain)->Name("BlendRow/plain")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RowBench, BlendRowPacked)->Name("BlendRow/packed")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RowBench, BlendRowMMX)->Name("BlendRow/mmx")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RowScaledBench, BlendRowScaledPlain)->Name("BlendRowScaled/plain")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RowScaledBench, BlendRowScaledMMX)->Name("BlendRowScaled/mmx")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ValueBench, BlendValuePlain)->Name("BlendValue/plain")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ValueBench, BlendValuePacked)->Name("BlendValue/packed")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ValueBench, BlendValueMMX)->Name("BlendValue/mmx")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ValueBench, MergeValuePlain)->Name("MergeValue/plain")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ValueBench, MergeValuePacked)->Name("MergeValue/packed")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RowBench, MergeRowPlain)->Name("MergeRow/plain")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RowScaledBench, MergeRowScaledPlain)->Name("MergeRowScaled/plain")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
