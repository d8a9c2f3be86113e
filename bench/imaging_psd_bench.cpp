// PSD load and save of a 4000 x 3000 texture-like picture (RGB with alpha), PackBits on
// its own, and memcpy of the same bytes for scale.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/psd_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging_bench_support.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

// Times saving and loading one picture through memory streams, beside a one-row PackBits round
// trip and a plain copy. The texture and the saved file are built on first use and kept, so the
// load loop reads what the PSD writer produced without timing that save. Save, load and copy all
// count four bytes a pixel, which makes their rates comparable.
constexpr int32_t W = 4000, H = 3000;

// Bands in steps of 8 so that PackBits finds runs in places.
TIEBitmap& Texture() {
  static std::unique_ptr<TIEBitmap> b = imaging_bench::BarkTexture(W, H, 8);
  return *b;
}

platform::TMemoryStream& Saved() {
  static std::unique_ptr<platform::TMemoryStream> s = [] {
    auto m = std::make_unique<platform::TMemoryStream>();
    TIOParamsVals p(nullptr);
    std::atomic<bool> ab{false};
    TIEProgressRec r = imaging_bench::Rec(ab);
    WritePSDStream(*m, Texture(), p, r);
    return m;
  }();
  return *s;
}

void BM_PsdSave(benchmark::State& state) {
  platform::TMemoryStream out;
  for (auto _ : state) {
    // Each pass writes from an empty stream, so file_bytes is the size of one save, not a sum.
    out.SetSize(0);
    TIOParamsVals p(nullptr);
    std::atomic<bool> ab{false};
    TIEProgressRec r = imaging_bench::Rec(ab);
    WritePSDStream(out, Texture(), p, r);
    benchmark::DoNotOptimize(out.Memory());
  }
  // Pixel bytes, not file bytes: 4000 x 3000 x 4 is 48,000,000 a pass. The 64-bit count comes
  // first, so the whole product is 64-bit.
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
    TIEProgressRec r = imaging_bench::Rec(ab);
    ReadPSDStream(in, b, p, false, r);
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}

void BM_PackBitsRows(benchmark::State& state) {
  std::vector<uint8_t> row(W), packed, back(W);
  const auto* src = static_cast<const uint8_t*>(Texture().ScanLine(H / 2));
  // Takes one channel out of the interleaved pixels.
  for (int32_t x = 0; x < W; ++x) row[size_t(x)] = src[3 * x + 1];
  for (auto _ : state) {
    packed.clear();
    IEPackBitsEncode(row.data(), W, packed);
    IEPackBitsDecode(packed.data(), int32_t(packed.size()), back.data(), W);
    benchmark::DoNotOptimize(back.data());
  }
  // Each byte is packed and unpacked but counted once, 4000 a pass.
  state.SetBytesProcessed(int64_t(state.iterations()) * W);
}

void BM_MemcpySameBytes(benchmark::State& state) {
  // Filling both vectors here touches their pages before the copy is timed.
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

int main(int argc, char** argv) { return imaging_bench::RunImagingBenchmarks(argc, argv); }
