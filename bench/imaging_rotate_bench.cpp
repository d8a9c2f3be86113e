// Rotation of a 4000 x 3000 scanned 1-bit page (quarter and half turns, and a small skew
// angle as a scanner deskew would use), quarter turns of 8 and 24-bit images, and the image
// operation turning by right angles. A checksum of the result is reported so that a fast but
// wrong build shows.
//
// Medians in ms on a shared 8-core machine before and after the 8x8 bit transposes, the
// row-to-row turns of memory images and the byte-wise gathering of rotated bits:
//   1-bit 90 114 -> 3.6, -90 111 -> 3.3, 180 89 -> 1.7, 2.5 degrees 96 -> 17, 30 degrees 96 -> 28
//   quarter turns 8-bit 70 -> 13, 24-bit 190 -> 48
// and of the image operation's right angles once they went through the same turns:
//   1-bit 90 76 -> 3.4, -90 92 -> 3.4, 180 75 -> 1.6; 24-bit 90 212 -> 73
// The load of the machine moves single figures by up to half; compare runs made side by side.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "imaging/core/ie_bitmap.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_rotate.h"
#include "imaging_bench_support.h"

namespace {

using namespace imaging;

std::unique_ptr<TIEBitmap> Page(int32_t w, int32_t h, TIEPixelFormat pf) {
  auto b = std::make_unique<TIEBitmap>();
  if (!b->Allocate(w, h, pf)) std::abort();
  std::mt19937 rng(4242);
  const int32_t n = pf == ie1g ? (w + 7) / 8 : w * b->BitCount() / 8;
  for (int32_t y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t i = 0; i < n; ++i) p[i] = uint8_t(rng());
  }
  return b;
}

uint64_t Checksum(TIEBitmap& b) {
  uint64_t s = uint64_t(b.Width()) * 7919 + uint64_t(b.Height());
  const int32_t n = b.PixelFormat() == ie1g ? (b.Width() + 7) / 8 : b.Width() * b.BitCount() / 8;
  for (int32_t y = 0; y < b.Height(); y += 3) {
    auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int32_t i = 0; i < n; i += 3) s = s * 31 + p[i];
  }
  return s;
}

// Angle in tenths of a degree.
void BM_Rotate1Bit(benchmark::State& state) {
  const double angle = double(state.range(0)) / 10;
  auto src = Page(4000, 3000, ie1g);
  TIEBitmap work;
  uint64_t sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!work.Assign(src.get())) std::abort();
    state.ResumeTiming();
    IERotate1Bit(&work, 0, TIEProgressRec(), angle);
    benchmark::ClobberMemory();
  }
  sum = Checksum(work);
  state.counters["checksum"] = double(sum % 1000000007);
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_Rotate1Bit)->ArgName("angle10")->Arg(900)->Arg(-900)->Arg(1800)->Arg(25)->Arg(300)->Unit(
    benchmark::kMillisecond);

// Quarter turns into a second image: 8 (ie8g) or 24 bits per pixel.
void BM_QuarterTurn(benchmark::State& state) {
  const bool rgb = state.range(0) == 24;
  auto src = Page(4000, 3000, rgb ? ie24RGB : ie8g);
  TIEBitmap dst;
  for (auto _ : state) {
    if (!(rgb ? IERotate90CW24(src.get(), &dst) : IERotate90CW8(src.get(), &dst))) std::abort();
    benchmark::ClobberMemory();
  }
  state.counters["checksum"] = double(Checksum(dst) % 1000000007);
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_QuarterTurn)->ArgName("bits")->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

// The image operation without antialiasing by right angles (tenths of a degree), on the
// 1-bit page and on a 24-bit photo of its size.
void BM_ProcRotate(benchmark::State& state) {
  const double angle = double(state.range(1)) / 10;
  auto src = Page(4000, 3000, state.range(0) == 24 ? ie24RGB : ie1g);
  TIEBitmap work;
  TVoradIrProc proc(nullptr);
  proc.AutoUndo = false;
  proc.SetAttachedIEBitmap(&work);
  for (auto _ : state) {
    state.PauseTiming();
    if (!work.Assign(src.get())) std::abort();
    state.ResumeTiming();
    proc.Rotate(angle, false, 0, 0);
    benchmark::ClobberMemory();
  }
  state.counters["checksum"] = double(Checksum(work) % 1000000007);
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_ProcRotate)
    ->ArgNames({"bits", "angle10"})
    ->Args({1, 900})
    ->Args({1, -900})
    ->Args({1, 1800})
    ->Args({24, 900})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return imaging_bench::RunImagingBenchmarks(argc, argv); }
