// The PostScript and PDF writers on a 2000 x 1500 colour picture, and their text encoders
// (ASCII85, RunLength) on 8 MiB blocks; each run's output size is the checksum printed.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "imaging/codecs/pdf/pdf_writer.h"
#include "imaging/codecs/ps_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging_bench_support.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

// Builds two seeded inputs, a picture for the document writers and a byte block for the encoders,
// and times each consumer in its own loop. Fixed seeds repeat the same bytes, so a changed output
// counter points to a changed writer or encoder. The picture is made once and shared; each encoder
// benchmark makes its own block before timing starts.
constexpr int32_t W = 2000, H = 1500;

TIEBitmap& Picture() {
  static std::unique_ptr<TIEBitmap> b = [] {
    auto t = std::make_unique<TIEBitmap>();
    t->FileThreshold = INT64_MAX;
    if (!t->Allocate(W, H, ie24RGB)) std::abort();
    uint32_t s = 7;
    for (int32_t y = 0; y < H; ++y) {
      auto* row = static_cast<uint8_t*>(t->ScanLine(y));
      for (int32_t x = 0; x < W; ++x) {
        s = s * 1664525u + 1013904223u;
        // band stays within -60 to 60, so the first byte runs from 70 to 130 and the third from 60
        // to 180 without clamping.
        const int32_t band = int32_t(60 * std::sin(x * 0.01));
        row[3 * x] = uint8_t(100 + band / 2);
        // Stripes eight pixels wide: x 0 to 7 get 90 to 93 from the top two bits of s, x 8 to 15 a
        // flat 90.
        row[3 * x + 1] = uint8_t((x / 8) % 2 ? 90 : 90 + (s >> 30));
        row[3 * x + 2] = uint8_t(120 + band);
      }
    }
    return t;
  }();
  return *b;
}

std::vector<uint8_t> Block() {
  std::vector<uint8_t> v(8u << 20);
  uint32_t s = 3;
  for (size_t i = 0; i < v.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    // Noise and runs alternate every 64 bytes: 0 to 63 are noise, 64 to 127 all 1, 192 to 255 all
    // 3. Run values are odd, so no run consists of zeros, which ASCII85 can shorten.
    v[i] = (i / 64) % 2 ? uint8_t(i / 64) : uint8_t(s >> 24);
  }
  return v;
}

void BM_Ascii85(benchmark::State& state) {
  std::vector<uint8_t> in = Block();
  std::vector<char> out(size_t(IEAscii85MaxSize(int64_t(in.size()))));
  int64_t n = 0;
  for (auto _ : state) {
    const uint8_t* s = in.data();
    char* d = out.data();
    int64_t groups = 0;
    n = IEAscii85Encode(s, int64_t(in.size()), d, groups);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["out"] = double(n);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Ascii85)->Unit(benchmark::kMillisecond);

void BM_RunLength(benchmark::State& state) {
  std::vector<uint8_t> in = Block();
  std::vector<uint8_t> out(size_t(IERunLengthMaxSize(int64_t(in.size()))));
  int64_t n = 0;
  for (auto _ : state) {
    n = IERunLengthEncode(in.data(), int64_t(in.size()), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["out"] = double(n);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_RunLength)->Unit(benchmark::kMillisecond);

void BM_WriteDocument(benchmark::State& state) {
  TIEBitmap& b = Picture();
  const bool pdf = state.range(0) != 0;
  int64_t size = 0;
  for (auto _ : state) {
    // A new stream for each document, so the time includes growing its memory.
    platform::TMemoryStream s;
    TIOParamsVals p(nullptr);
    p.PSCompression = 0;
    p.PDFCompression = 0;
    std::atomic<bool> abort{false};
    TIEProgressRec rec = imaging_bench::Rec(abort);
    if (pdf)
      WritePDFStream(s, b, p, rec);
    else
      WritePSStream(s, b, p, rec);
    size = s.Size();
  }
  state.counters["bytes"] = double(size);
  state.SetLabel(pdf ? "PDF raw" : "PostScript run-length");
}
BENCHMARK(BM_WriteDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return imaging_bench::RunImagingBenchmarks(argc, argv); }
