// Stretch drawing of a seeded 24-bit 1600 x 1200 image into a 1920 x 1080 display image:
// the same-size row copy, a nearest-neighbour zoom with and without row reuse and with
// caches kept between repaints, half opacity, a combine operation, and the filtered paths
// (bilinear and Lanczos3) that resample only the visible rectangle. A checksum of the
// destination is reported so that a fast but wrong build shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_startup.h"

namespace {

using namespace imaging;

struct Startup {
  Startup() { IEStaticInit(); }
};

std::unique_ptr<TIEBitmap> Image(int32_t w, int32_t h) {
  static Startup startup;
  auto b = std::make_unique<TIEBitmap>();
  b->Allocate(w, h, ie24RGB);
  std::mt19937 rng(1212);
  for (int32_t y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t i = 0; i < w * 3; ++i) p[i] = uint8_t((i / 3 + y) ^ (rng() & 15));
  }
  return b;
}

uint64_t Checksum(TIEBitmap& b) {
  uint64_t s = 0;
  for (int32_t y = 0; y < b.Height(); y += 7) {
    auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int32_t i = 0; i < b.Width() * 3; i += 5) s = s * 31 + p[i];
  }
  return s;
}

enum Mode { Copy, Zoom, ZoomReuse, ZoomCached, Opacity, Combine, Bilinear, Lanczos };

void BM_Stretch(benchmark::State& state) {
  const Mode mode = Mode(state.range(0));
  auto src = Image(1600, 1200);
  auto dst = Image(1920, 1080);
  std::vector<uint8_t*> rows;
  std::vector<int32_t> cmap, rmap;
  // Copy draws 1:1; the others show a 640 x 360 part zoomed 3x.
  const int32_t sw = mode == Copy ? 1600 : 640, sh = mode == Copy ? 1080 : 360;
  const int32_t dw = mode == Copy ? 1600 : 1920, dh = mode == Copy ? 1080 : 1080;
  const TResampleFilter filter = mode == Bilinear ? rfBilinear : mode == Lanczos ? rfLanczos3 : rfNone;
  for (auto _ : state) {
    const bool cached = mode == ZoomCached;
    src->StretchRectTo(dst.get(), cached ? &rows : nullptr, cached ? &cmap : nullptr, cached ? &rmap : nullptr,
                       nullptr, 0, 0, dw, dh, 100, 100, sw, sh, true, mode == ZoomReuse, mode == Opacity ? 128 : 255,
                       filter, !cached, mode == Combine ? 11 : 0);
    benchmark::ClobberMemory();
  }
  state.counters["checksum"] = double(Checksum(*dst) % 1000000007);
  state.SetItemsProcessed(state.iterations() * int64_t(dw) * dh);
}
BENCHMARK(BM_Stretch)
    ->ArgName("mode")
    ->DenseRange(Copy, Lanczos)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
