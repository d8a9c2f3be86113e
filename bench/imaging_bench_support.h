// Pieces the imaging benchmarks share: a texture-like test picture, a progress record that
// never aborts, and the program's start and end around the benchmark run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench_runtime_dir.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "imaging/display/ie_startup.h"
#include "platform/gui/application.h"

namespace imaging_bench {

// Bark-like RGB picture with an alpha channel: smooth bands, some grain and a soft alpha
// edge, so run-length coders find runs in places. BandStep rounds the bands down to its
// multiples (1 leaves them smooth; larger steps give longer runs).
inline std::unique_ptr<imaging::TIEBitmap> BarkTexture(int32_t W, int32_t H, int32_t BandStep) {
  auto t = std::make_unique<imaging::TIEBitmap>();
  t->FileThreshold = INT64_MAX;
  if (!t->Allocate(W, H, imaging::ie24RGB)) std::abort();
  imaging::TIEBitmap* a = t->GetAlphaChannel();
  uint32_t s = 11;
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(t->ScanLine(y));
    auto* ar = static_cast<uint8_t*>(a->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) {
      s = s * 1664525u + 1013904223u;
      const int32_t band = int32_t(60 * std::sin(x * 0.01 + std::sin(y * 0.003) * 4)) / BandStep * BandStep;
      const int32_t grain = (x / 4 + y / 16) % 7 == 0 ? int32_t(s >> 29) : 0;
      row[3 * x] = uint8_t(std::clamp(40 + band / 2 + grain, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(80 + band + grain, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(120 + band + grain, 0, 255));
      ar[x] = x < 200 ? uint8_t(x * 255 / 200) : 255;
    }
  }
  return t;
}

// A progress record whose abort flag is the given one.
inline imaging::TIEProgressRec Rec(std::atomic<bool>& Aborting) {
  imaging::TIEProgressRec r;
  r.Aborting = &Aborting;
  return r;
}

// main() of an imaging benchmark program: the imaging start-up around the run.
inline int RunImagingBenchmarks(int argc, char** argv) {
  imaging::IEStaticInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  imaging::IEStaticFinal();
  return 0;
}

// main() of a benchmark program with display controls: the windowing layer offscreen with a
// private runtime folder and the imaging start-up around the run. Start runs before the
// benchmarks, Finish after them (the comparisons with the peer print there).
inline int RunViewBenchmarks(int argc, char** argv, const std::function<void()>& Start,
                             const std::function<void()>& Finish) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  UsePrivateRuntimeDir();
  platform::InitGuiUnit();
  imaging::IEStaticInit();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Start();
  benchmark::RunSpecifiedBenchmarks();
  Finish();
  benchmark::Shutdown();
  imaging::IEStaticFinal();
  platform::FinalizeGuiUnit();
  return 0;
}

}  // namespace imaging_bench
