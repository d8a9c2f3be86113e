// Stretch transfers of the bitmap toolkit: a seeded 1024 x 768 source reduced to
// 640 x 480 and enlarged to 1600 x 1200, per routine and kernel, in destination
// Mpixels/s; the kernel resampler's per-sample cost; micro-tile conversion. A
// checksum of each output is reported so that a fast but wrong build shows.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "toolkit/bt32_bitmap.h"
#include "toolkit/kernels.h"
#include "toolkit/micro_tiles.h"
#include "toolkit/resamplers.h"
#include "toolkit/toolkit_startup.h"
#include "toolkit/transfers.h"

namespace {

using namespace toolkit;

// Measures stretch transfers, single kernel samples and the conversion of a tile grid into
// rectangles. The transfer and sample benchmarks read one shared random bitmap from Source, whose
// first call also initialises the toolkit. Transfers write into a bitmap of their own and report a
// checksum of it after timing. The grid benchmark builds its own input and does not touch Source.
struct Startup {
  Startup() { InitBitmapToolkit(); }
};

TBT32Bitmap& Source() {
  // Local statics are initialised in the order they are written, so the toolkit is started before
  // the bitmap is made.
  static Startup started;
  // The bitmap is never deleted, so it stays valid for every benchmark until the process ends.
  static TBT32Bitmap* src = [] {
    auto* b = new TBT32Bitmap(1024, 768);
    std::mt19937 rng(20261212);
    for (int32_t i = 0; i < b->Width() * b->Height(); ++i) b->Bits()[i] = rng();
    return b;
  }();
  return *src;
}

uint32_t Checksum(const TBT32Bitmap& B) {
  uint32_t h = 2166136261u;
  // The FNV-1a constants are used, but a whole 32-bit pixel is mixed in per step, so the result
  // differs from the bytewise hash. Pixel order matters.
  for (int32_t i = 0; i < B.Width() * B.Height(); ++i) h = (h ^ B.Bits()[i]) * 16777619u;
  return h;
}

// The values travel as integer benchmark arguments and appear as 0 to 5 in the report, so
// reordering them changes what a reported number means.
enum Routine { kNearest, kBilinear, kDraft, kKernelLinear, kKernelLanczos, kKernelMitchell };

void BM_Transfer(benchmark::State& State) {
  TBT32Bitmap& src = Source();
  const auto routine = static_cast<Routine>(State.range(0));
  const int32_t w = static_cast<int32_t>(State.range(1)), h = static_cast<int32_t>(State.range(2));
  TBT32Bitmap dst(w, h);
  const TRect d = MakeRect(0, 0, w, h), s = MakeRect(0, 0, src.Width(), src.Height());
  const TTransferCallback none;
  TLinearKernel linear;
  TLanczosKernel lanczos;
  TMitchellKernel mitchell;
  for (auto _ : State) {
    switch (routine) {
      case kNearest: TransferNearest(&dst, d, d, &src, s, TTransferOp::toOpaque, none); break;
      case kBilinear: TransferBilinear(&dst, d, d, &src, s, TTransferOp::toOpaque, none); break;
      case kDraft: TransferDraft(&dst, d, d, &src, s, &linear, TTransferOp::toOpaque, none); break;
      case kKernelLinear: TransferKernel(&dst, d, d, &src, s, &linear, TTransferOp::toOpaque, none); break;
      case kKernelLanczos: TransferKernel(&dst, d, d, &src, s, &lanczos, TTransferOp::toOpaque, none); break;
      case kKernelMitchell: TransferKernel(&dst, d, d, &src, s, &mitchell, TTransferOp::toOpaque, none); break;
    }
    // Forces pending writes to memory each pass, so no transfer can be optimised away as
    // overwritten.
    benchmark::ClobberMemory();
  }
  // Counts destination pixels, not source ones: 640 x 480 is 307200, so 1000 passes a second give
  // 307.2.
  State.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(w) * h * State.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
  // Taken after the loop, so it is not timed. A counter is a double, which holds every 32-bit
  // value exactly.
  State.counters["checksum"] = Checksum(dst);
}
BENCHMARK(BM_Transfer)
    ->ArgNames({"routine", "w", "h"})
    ->Args({kNearest, 640, 480})->Args({kNearest, 1600, 1200})
    ->Args({kBilinear, 1600, 1200})
    ->Args({kDraft, 640, 480})
    ->Args({kKernelLinear, 640, 480})->Args({kKernelLinear, 1600, 1200})
    ->Args({kKernelLanczos, 640, 480})->Args({kKernelLanczos, 1600, 1200})
    ->Args({kKernelMitchell, 1600, 1200})
    ->Unit(benchmark::kMillisecond);

// The same routines combining every produced colour through a custom callback, the path on which
// the transfers watch both bitmaps across each call.
void BM_TransferCustom(benchmark::State& State) {
  TBT32Bitmap& src = Source();
  const auto routine = static_cast<Routine>(State.range(0));
  const int32_t w = static_cast<int32_t>(State.range(1)), h = static_cast<int32_t>(State.range(2));
  TBT32Bitmap dst(w, h);
  const TRect d = MakeRect(0, 0, w, h), s = MakeRect(0, 0, src.Width(), src.Height());
  // Halves both colours in all four bytes at once; the mask removes the bit each byte would pass
  // to the one below. Bytes 0xFF and 0x01 give 0x7F + 0x00. M is added to the whole word, so the
  // result also depends on the mask value passed in.
  const TTransferCallback combine(
      [](TColor32 F, TColor32& B, uint32_t M) { B = ((B >> 1) & 0x7F7F7F7F) + ((F >> 1) & 0x7F7F7F7F) + M; });
  TLanczosKernel lanczos;
  TLinearKernel linear;
  for (auto _ : State) {
    switch (routine) {
      case kNearest: TransferNearest(&dst, d, d, &src, s, TTransferOp::toCustom, combine); break;
      case kBilinear: TransferBilinear(&dst, d, d, &src, s, TTransferOp::toCustom, combine); break;
      case kDraft: TransferDraft(&dst, d, d, &src, s, &linear, TTransferOp::toCustom, combine); break;
      // Any routine not named above uses the Lanczos kernel; of those, only kKernelLanczos is
      // registered.
      default: TransferKernel(&dst, d, d, &src, s, &lanczos, TTransferOp::toCustom, combine); break;
    }
    benchmark::ClobberMemory();
  }
  State.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(w) * h * State.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
  State.counters["checksum"] = Checksum(dst);
}
// The 1024 x 768 case equals the source size, so it shows the callback path without any scaling.
BENCHMARK(BM_TransferCustom)
    ->ArgNames({"routine", "w", "h"})
    ->Args({kNearest, 1600, 1200})
    ->Args({kNearest, 1024, 768})
    ->Args({kBilinear, 1600, 1200})
    ->Args({kDraft, 640, 480})
    ->Args({kKernelLanczos, 640, 480})
    ->Unit(benchmark::kMillisecond);

void BM_KernelSample(benchmark::State& State) {
  TBT32Bitmap& src = Source();
  auto* r = new TKernelResampler();
  r->Bitmap = &src;
  r->SetKernelClassName("TLanczosKernel");
  r->SetKernelMode(static_cast<TKernelMode>(State.range(0)));
  // Bitmap, kernel and mode are set first, then sampling is prepared once outside the timed loop,
  // with FinalizeSampling as its counterpart before the delete.
  r->PrepareSampling();
  uint32_t acc = 0;
  float x = 10.3f;
  for (auto _ : State) {
    // Adding up the samples and using acc at the end keeps the calls from being removed.
    acc += r->GetSampleFloat(x, 200.7f);
    // The fractional step varies the position between pixels. x goes back to 10.3 once past 1000,
    // so it stays inside the 1024 wide source.
    x = x > 1000 ? 10.3f : x + 0.37f;
  }
  r->FinalizeSampling();
  delete r;
  benchmark::DoNotOptimize(acc);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_KernelSample)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2);

void BM_GridToRects(benchmark::State& State) {
  TMicroTileGrid g;
  GridSetBounds(g, MakeRect(0, 0, 1920, 1080));
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    // Corners start inside the grid, but sizes run from 1 to 60, so a rectangle can reach x = 1959
    // and y = 1119, past the bounds set above.
    const int32_t x = rng() % 1900, y = rng() % 1060;
    GridAddRect(g, MakeRect(x, y, x + 1 + rng() % 60, y + 1 + rng() % 60), false);
  }
  TRectArrayList list;
  for (auto _ : State) {
    // Without this each pass would add to the rectangles of the one before, and the list would
    // keep growing.
    list.Clear();
    benchmark::DoNotOptimize(GridToRects(g, list, false, false));
  }
  // The tiles are released by hand, once no pass needs the grid any more.
  GridFreeTiles(g);
}
BENCHMARK(BM_GridToRects);

}  // namespace

BENCHMARK_MAIN();
