// Row access, fills and rectangle copies of the image container, in memory and in a
// temporary file. Prints a checksum of the pixels so that a fast but wrong build shows.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <cstring>

#include "imaging/core/ie_bitmap.h"
#include "imaging_bench_support.h"

using namespace imaging;

namespace {
// FileThreshold is set before Allocate and picks the storage: 0 for the file-backed runs,
// INT64_MAX for the in-memory ones. The benchmarks pass their argument here, so Arg(0) is memory
// and Arg(1) is file. A failed allocation ends the program.
std::unique_ptr<TIEBitmap> Image(bool file, int32_t w, int32_t h) {
  auto b = std::make_unique<TIEBitmap>();
  b->FileThreshold = file ? 0 : INT64_MAX;
  if (!b->Allocate(w, h, ie24RGB)) std::abort();
  return b;
}

void BM_ScanLineWriteRead(benchmark::State& state) {
  auto b = Image(state.range(0) != 0, 1024, 1024);
  uint64_t sum = 0;
  for (auto _ : state) {
    // Starting again in each iteration keeps the checksum independent of how many iterations ran.
    sum = 0;
    for (int32_t y = 0; y < b->Height(); ++y) std::memset(b->ScanLine(y), y & 0xFF, size_t(b->RowLen()));
    // Runs after all rows are written and takes one byte from each. Row y holds y & 0xFF, so 1024
    // rows give 4 * (0 + ... + 255) = 130560.
    for (int32_t y = 0; y < b->Height(); ++y) sum += static_cast<const uint8_t*>(b->ScanLine(y))[5];
    benchmark::DoNotOptimize(sum);
  }
  state.counters["checksum"] = double(sum);
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * b->RowLen() * b->Height());
}
BENCHMARK(BM_ScanLineWriteRead)->Arg(0)->Arg(1);

void BM_Fill(benchmark::State& state) {
  auto b = Image(state.range(0) != 0, 1024, 1024);
  for (auto _ : state) b->Fill(0x123456);
  state.SetBytesProcessed(int64_t(state.iterations()) * b->RowLen() * b->Height());
}
BENCHMARK(BM_Fill)->Arg(0)->Arg(1);

void BM_CopyRectTo(benchmark::State& state) {
  auto a = Image(state.range(0) != 0, 1024, 1024);
  auto b = Image(state.range(0) != 0, 1024, 1024);
  a->Fill(0x808080);
  for (auto _ : state) a->CopyRectTo(b.get(), 10, 10, 1000, 1000, -5, 3);
}
BENCHMARK(BM_CopyRectTo)->Arg(0)->Arg(1);

void BM_AssignFileToFile(benchmark::State& state) {
  auto a = Image(true, 1024, 1024);
  // Starts at 1 x 1, so the first Assign has to bring it to the source's size.
  auto b = Image(true, 1, 1);
  a->Fill(0x808080);
  for (auto _ : state)
    if (!b->Assign(a.get())) std::abort();
}
BENCHMARK(BM_AssignFileToFile);
}  // namespace

int main(int argc, char** argv) { return imaging_bench::RunImagingBenchmarks(argc, argv); }
