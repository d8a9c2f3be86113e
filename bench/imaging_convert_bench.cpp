// Pixel-format conversion of a 4000 x 3000 photo-like picture: ie24RGB to ie8p with each
// quantizer, and the conversions between 24-bit, 32-bit and gray. Bytes processed are the
// source bytes (GB/s in the output); a checksum of the result shows a fast but wrong build.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging_bench_support.h"

using namespace imaging;

namespace {

constexpr int32_t W = 4000, H = 3000;

// Smooth gradients, a few shapes and a little deterministic noise: many distinct colours.
std::unique_ptr<TIEBitmap> Photo() {
  auto b = std::make_unique<TIEBitmap>();
  b->FileThreshold = INT64_MAX;
  if (!b->Allocate(W, H, ie24RGB)) std::abort();
  uint32_t s = 7;
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) {
      s = s * 1664525u + 1013904223u;
      const int32_t n = int32_t(s >> 28) - 8;
      const double fx = x / double(W), fy = y / double(H);
      const bool disc = (x - 2600) * (x - 2600) + (y - 1200) * (y - 1200) < 600 * 600;
      int32_t r = int32_t(200 * fy + 40 * std::sin(fx * 9)), g = int32_t(120 + 90 * std::sin(fx * 5 + fy * 3)),
              bl = int32_t(230 - 150 * fy);
      if (disc) {
        r = 230 - int32_t(60 * fx);
        g = 180;
        bl = 40 + int32_t(50 * fy);
      }
      row[3 * x] = uint8_t(std::clamp(bl + n, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(g + n, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(r + n, 0, 255));
    }
  }
  return b;
}

TIEBitmap& Source() {
  static std::unique_ptr<TIEBitmap> photo = Photo();
  return *photo;
}

uint64_t Checksum(TIEBitmap& b) {
  uint64_t sum = 0;
  for (int32_t y = 0; y < b.Height(); y += 97) {
    const uint8_t* row = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int32_t i = 0; i < b.RowLen(); i += 13) sum = sum * 31 + row[i];
  }
  return sum;
}

void BM_QuantizeTo8p(benchmark::State& state) {
  const int32_t algorithm = int32_t(state.range(0));
  IEQuantizerAlgorithm = algorithm;
  TIEBitmap& src = Source();
  TIEBitmap dst;
  dst.FileThreshold = INT64_MAX;
  if (!dst.Allocate(W, H, ie8p)) std::abort();
  for (auto _ : state)
    if (!dst.ConvertPixelsFrom(src)) std::abort();
  IEQuantizerAlgorithm = -1;
  state.SetLabel(algorithm == 0 ? "neural" : "median cut");
  state.counters["checksum"] = double(Checksum(dst) % 1000000007);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(W) * H * 3);
}
BENCHMARK(BM_QuantizeTo8p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The exact colour list of a picture of random colours with room for every colour (2^24): each
// pixel's colour is looked for in the list made so far. Arg: the side of the square picture.
void BM_ExactColours(benchmark::State& state) {
  const auto side = int32_t(state.range(0));
  TIEBitmap src;
  src.FileThreshold = INT64_MAX;
  if (!src.Allocate(side, side, ie24RGB)) std::abort();
  uint32_t s = 11;
  for (int32_t y = 0; y < side; ++y) {
    uint8_t* row = static_cast<uint8_t*>(src.ScanLine(y));
    for (int32_t i = 0; i < side * 3; ++i) {
      s = s * 1664525u + 1013904223u;
      row[i] = uint8_t(s >> 24);
    }
  }
  std::vector<TRGB> palette(size_t(1) << 24);
  size_t colours = 0;
  for (auto _ : state) colours = IEExactColorsCreate(src, 1 << 24, palette.data())->Colors.size();
  state.counters["colours"] = double(colours);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side) * side * 3);
}
BENCHMARK(BM_ExactColours)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Convert(benchmark::State& state) {
  const auto from = TIEPixelFormat(state.range(0)), to = TIEPixelFormat(state.range(1));
  TIEBitmap src;
  src.FileThreshold = INT64_MAX;
  if (!src.Assign(&Source())) std::abort();
  if (from != ie24RGB && !src.ConvertToPixelFormat(from)) std::abort();
  TIEBitmap dst;
  dst.FileThreshold = INT64_MAX;
  if (!dst.Allocate(W, H, to)) std::abort();
  for (auto _ : state)
    if (!dst.ConvertPixelsFrom(src)) std::abort();
  state.counters["checksum"] = double(Checksum(dst) % 1000000007);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.RowLen()) * H);
}
BENCHMARK(BM_Convert)
    ->Args({ie24RGB, ie32RGB})
    ->Args({ie32RGB, ie24RGB})
    ->Args({ie24RGB, ie8g})
    ->Args({ie8g, ie24RGB})
    ->Args({ie8g, ie32RGB})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return imaging_bench::RunImagingBenchmarks(argc, argv); }
