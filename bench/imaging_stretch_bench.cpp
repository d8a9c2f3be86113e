// Stretch drawing of a seeded 24-bit 1600 x 1200 image into a 1920 x 1080 display image:
// the same-size row copy, a nearest-neighbour zoom with and without row reuse and with
// caches kept between repaints, half opacity, a combine operation, and the filtered paths
// (bilinear and Lanczos3) that resample only the visible rectangle. A checksum of the
// destination is reported so that a fast but wrong build shows.
//
// Medians in ms on a shared 8-core machine before and after the plain drawing loop (no
// per-pixel format switch, palette and adjustment tables, table-driven channel combines):
//   BM_Stretch     copy 4.7 -> 1.2, zoom 5.9 -> 1.2, zoom reuse 2.4 -> 0.8, zoom cached 8.4 -> 1.1,
//                  opacity 19 -> 4.6, combine 43 -> 10, bilinear 62 -> 56, Lanczos 21 -> 21
//   BM_StretchFit  RGB 9.3 -> 1.5, opacity 17 -> 5.7, alpha 18 -> 6.7, alpha + opacity 19 -> 9.0,
//                  bilinear 263 -> 262 (the resampler), 1g 3.6 -> 1.8, 8p 6.5 -> 1.4, 8g 5.8 -> 1.0,
//                  1g zoom 1.6 -> 0.9, 8p zoom 8.2 -> 1.6
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging_bench_support.h"

namespace {

using namespace imaging;

std::unique_ptr<TIEBitmap> Image(int32_t w, int32_t h) {
  auto b = std::make_unique<TIEBitmap>();
  if (!b->Allocate(w, h, ie24RGB)) std::abort();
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

// A view repaint of a large photo: a 6000 x 4000 source fitted into a 1600 x 1066 part of the
// display image, from several source formats and with opacity, alpha or a filter.
enum FitMode { FitRGB, FitOpacity, FitAlpha, FitAlphaOpacity, FitBilinear, Fit1g, Fit8p, Fit8g, Fit1gZoom, Fit8pZoom };

std::unique_ptr<TIEBitmap> FitSource(FitMode mode) {
  const TIEPixelFormat pf = mode == Fit1g || mode == Fit1gZoom   ? ie1g
                            : mode == Fit8p || mode == Fit8pZoom ? ie8p
                            : mode == Fit8g                      ? ie8g
                                                                 : ie24RGB;
  if (pf == ie24RGB && mode != FitAlpha && mode != FitAlphaOpacity) return Image(6000, 4000);
  auto b = pf == ie24RGB ? Image(6000, 4000) : std::make_unique<TIEBitmap>();
  if (pf != ie24RGB) {
    if (!b->Allocate(6000, 4000, pf)) std::abort();
    std::mt19937 rng(77);
    for (int32_t y = 0; y < b->Height(); ++y) {
      auto* p = static_cast<uint8_t*>(b->ScanLine(y));
      const int32_t n = pf == ie1g ? (b->Width() + 7) / 8 : b->Width();
      for (int32_t i = 0; i < n; ++i) p[i] = uint8_t(rng());
    }
    if (pf == ie8p)
      for (int32_t i = 0; i < 256; ++i) b->SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    return b;
  }
  TIEBitmap* a = b->GetAlphaChannel();
  for (int32_t y = 0; y < a->Height(); ++y) {
    auto* p = static_cast<uint8_t*>(a->ScanLine(y));
    for (int32_t x = 0; x < a->Width(); ++x) p[x] = uint8_t(x * 7 + y);
  }
  a->Full = false;
  return b;
}

void BM_StretchFit(benchmark::State& state) {
  const FitMode mode = FitMode(state.range(0));
  auto src = FitSource(mode);
  auto dst = Image(1920, 1080);
  const bool zoom = mode == Fit1gZoom || mode == Fit8pZoom;
  // The zoom cases show a 640 x 360 part 3x enlarged instead.
  const int32_t sx = zoom ? 100 : 0, sy = zoom ? 100 : 0, sw = zoom ? 640 : 6000, sh = zoom ? 360 : 4000;
  const int32_t dw = zoom ? 1920 : 1600, dh = zoom ? 1080 : 1066;
  const int32_t opacity = mode == FitOpacity || mode == FitAlphaOpacity ? 160 : 255;
  const TResampleFilter filter = mode == FitBilinear ? rfBilinear : rfNone;
  for (auto _ : state) {
    src->StretchRectTo(dst.get(), nullptr, nullptr, nullptr, nullptr, 0, 0, dw, dh, sx, sy, sw, sh, true, true,
                       opacity, filter, true, 0);
    benchmark::ClobberMemory();
  }
  state.counters["checksum"] = double(Checksum(*dst) % 1000000007);
  state.SetItemsProcessed(state.iterations() * int64_t(dw) * dh);
}
BENCHMARK(BM_StretchFit)
    ->ArgName("mode")
    ->DenseRange(FitRGB, Fit8pZoom)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return imaging_bench::RunImagingBenchmarks(argc, argv); }
