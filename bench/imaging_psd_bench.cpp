// PSD load and save of a 4000 x 3000 texture-like picture (RGB with alpha), PackBits on
// its own, and memcpy of the same bytes for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_params.h"
#include "imaging/core/ie_startup.h"
#include "imaging/core/psd_codec.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

constexpr int32_t W = 4000, H = 3000;

// Smooth bands with some grain and a soft alpha edge: PackBits finds runs in places.
TIEBitmap& Texture() {
  static std::unique_ptr<TIEBitmap> b = [] {
    auto t = std::make_unique<TIEBitmap>();
    t->FileThreshold = INT64_MAX;
    t->Allocate(W, H, ie24RGB);
    TIEBitmap* a = t->GetAlphaChannel();
    uint32_t s = 11;
    for (int32_t y = 0; y < H; ++y) {
      auto* row = static_cast<uint8_t*>(t->ScanLine(y));
      auto* ar = static_cast<uint8_t*>(a->ScanLine(y));
      for (int32_t x = 0; x < W; ++x) {
        s = s * 1664525u + 1013904223u;
        const int32_t band = int32_t(60 * std::sin(x * 0.01 + std::sin(y * 0.003) * 4)) / 8 * 8;
        const int32_t grain = (x / 4 + y / 16) % 7 == 0 ? int32_t(s >> 29) : 0;
        row[3 * x] = uint8_t(std::clamp(40 + band / 2 + grain, 0, 255));
        row[3 * x + 1] = uint8_t(std::clamp(80 + band + grain, 0, 255));
        row[3 * x + 2] = uint8_t(std::clamp(120 + band + grain, 0, 255));
        ar[x] = x < 200 ? uint8_t(x * 255 / 200) : 255;
      }
    }
    return t;
  }();
  return *b;
}

platform::TMemoryStream& Saved() {
  static std::unique_ptr<platform::TMemoryStream> s = [] {
    auto m = std::make_unique<platform::TMemoryStream>();
    TIOParamsVals p(nullptr);
    std::atomic<bool> ab{false};
    TIEProgressRec r;
    r.Aborting = &ab;
    WritePSDStream(*m, Texture(), p, r);
    return m;
  }();
  return *s;
}

void BM_PsdSave(benchmark::State& state) {
  platform::TMemoryStream out;
  for (auto _ : state) {
    out.SetSize(0);
    TIOParamsVals p(nullptr);
    std::atomic<bool> ab{false};
    TIEProgressRec r;
    r.Aborting = &ab;
    WritePSDStream(out, Texture(), p, r);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
  state.counters["file_bytes"] = double(out.Size());
}

void BM_PsdLoad(benchmark::State& state) {
  platform::TMemoryStream& in = Saved();
  for (auto _ : state) {
    in.SetPosition(0);
    TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    TIOParamsVals p(nullptr);
    p.NativePixelFormat = true;
    std::atomic<bool> ab{false};
    TIEProgressRec r;
    r.Aborting = &ab;
    ReadPSDStream(in, b, p, false, r);
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}

void BM_PackBitsRows(benchmark::State& state) {
  std::vector<uint8_t> row(W), packed, back(W);
  const auto* src = static_cast<const uint8_t*>(Texture().ScanLine(H / 2));
  for (int32_t x = 0; x < W; ++x) row[size_t(x)] = src[3 * x + 1];
  for (auto _ : state) {
    packed.clear();
    IEPackBitsEncode(row.data(), W, packed);
    IEPackBitsDecode(packed.data(), int32_t(packed.size()), back.data(), W);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W);
}

void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<uint8_t> a(size_t(W) * H * 4, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}

BENCHMARK(BM_PsdSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsdLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBitsRows);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  IEStaticInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  IEStaticFinal();
  return 0;
}
