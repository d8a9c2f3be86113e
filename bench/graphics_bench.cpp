// FillRect, BitBlt and StretchBlt HALFTONE on 1920 x 1080 32-bit surfaces, with the
// memcpy bandwidth of the same machine measured first and printed beside them: a straight
// SRCCOPY blit should reach at least half of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/fill.h"

using namespace platform;

namespace {

// Times fills, copies and stretches between in-memory bitmaps and sets each beside a plain memory
// copy. MeasureMemcpy must run before the benchmarks, because Report attaches the bandwidth it
// stored to their results. Surface supplies the bitmaps, made and filled outside the timed loops.
constexpr int32_t kW = 1920, kH = 1080;
// 1920 x 1080 x 4 = 8,294,400 bytes, the size of one full surface.
constexpr int64_t kBytes = int64_t(kW) * kH * 4;
// Stays 0 until MeasureMemcpy sets it; read by Report.
double gMemcpyBytesPerSecond = 0;

std::unique_ptr<TBitmap> Surface(int32_t w, int32_t h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf32bit);
  b->SetSize(w, h);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* r = b->ScanLine(y);
    // A varying pattern that wraps at 256: byte 2 of row 1 holds 2 * 7 + 13 = 27. Writing every
    // pixel also means the memory has been touched before timing starts.
    for (int32_t i = 0; i < w * 4; ++i) r[i] = static_cast<uint8_t>(i * 7 + y * 13);
  }
  return b;
}

// The argument is the bytes written by one iteration, not the total.
void Report(benchmark::State& state, int64_t bytes) {
  state.SetBytesProcessed(state.iterations() * bytes);
  // The memcpy figure of this machine beside ours.
  state.counters["memcpy_GBps"] = gMemcpyBytesPerSecond / 1e9;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_FillRect(benchmark::State& state) {
  auto dst = Surface(kW, kH);
  TCanvas& c = *dst->Canvas();
  // Set before the handle is taken, as the loop fills with the brush it reads from dc.
  c.Brush()->SetColor(RGB(10, 20, 30));
  HDC dc = c.Handle();
  for (auto _ : state) {
    FillRect(dc, Rect(0, 0, kW, kH), dc->Brush());
    benchmark::ClobberMemory();
  }
  Report(state, kBytes);
}
BENCHMARK(BM_FillRect)->Unit(benchmark::kMillisecond);

void BM_BitBltSrcCopy(benchmark::State& state) {
  auto src = Surface(kW, kH), dst = Surface(kW, kH);
  HDC s = src->Canvas()->Handle(), d = dst->Canvas()->Handle();
  for (auto _ : state) {
    BitBlt(d, 0, 0, kW, kH, s, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  Report(state, kBytes);
}
BENCHMARK(BM_BitBltSrcCopy)->Unit(benchmark::kMillisecond);

// SRCINVERT XORs the source into the destination, so unlike a straight copy it must also read the
// destination. Every second pass restores the original pixels.
void BM_BitBltSrcInvert(benchmark::State& state) {
  auto src = Surface(kW, kH), dst = Surface(kW, kH);
  HDC s = src->Canvas()->Handle(), d = dst->Canvas()->Handle();
  for (auto _ : state) {
    BitBlt(d, 0, 0, kW, kH, s, 0, 0, SRCINVERT);
    benchmark::ClobberMemory();
  }
  Report(state, kBytes);
}
BENCHMARK(BM_BitBltSrcInvert)->Unit(benchmark::kMillisecond);

// Arg 0: shrink 1920 x 1080 to half; arg 1: enlarge a half-size picture to 1920 x 1080.
void BM_StretchBltHalftone(benchmark::State& state) {
  const bool enlarge = state.range(0) == 1;
  auto src = enlarge ? Surface(kW / 2, kH / 2) : Surface(kW, kH);
  auto dst = enlarge ? Surface(kW, kH) : Surface(kW / 2, kH / 2);
  HDC s = src->Canvas()->Handle(), d = dst->Canvas()->Handle();
  // The mode belongs to the destination context, and StretchBlt reads it from there.
  SetStretchBltMode(d, HALFTONE);
  for (auto _ : state) {
    StretchBlt(d, 0, 0, dst->Width(), dst->Height(), s, 0, 0, src->Width(), src->Height(), SRCCOPY);
    benchmark::ClobberMemory();
  }
  // Counts destination bytes only: shrinking reports 960 x 540 x 4 = 2,073,600 a pass, though its
  // source is four times as large.
  Report(state, int64_t(dst->Width()) * dst->Height() * 4);
}
BENCHMARK(BM_StretchBltHalftone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Uses the same sizes as the enlarging halftone run, so the two results show what the stretch mode
// costs.
void BM_StretchBltColorOnColor(benchmark::State& state) {
  auto src = Surface(kW / 2, kH / 2), dst = Surface(kW, kH);
  HDC s = src->Canvas()->Handle(), d = dst->Canvas()->Handle();
  SetStretchBltMode(d, COLORONCOLOR);
  for (auto _ : state) {
    StretchBlt(d, 0, 0, kW, kH, s, 0, 0, kW / 2, kH / 2, SRCCOPY);
    benchmark::ClobberMemory();
  }
  Report(state, kBytes);
}
BENCHMARK(BM_StretchBltColorOnColor)->Unit(benchmark::kMillisecond);

void MeasureMemcpy() {
  std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
  // Starts far above any real copy time, so the first round replaces it. The fastest of 20 is kept
  // because it is the one least disturbed by other work.
  double best = 1e9;
  for (int i = 0; i < 20; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  // A best time of 0.001 s would give about 8.29 GB/s.
  gMemcpyBytesPerSecond = double(kBytes) / best;
  std::printf("memcpy bandwidth of this machine: %.2f GB/s (%.1f MB per 1920x1080 32-bit copy)\n",
              gMemcpyBytesPerSecond / 1e9, double(kBytes) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  // Runs ahead of option parsing, so the bandwidth line is printed even when a filter leaves out
  // BM_Memcpy.
  MeasureMemcpy();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
