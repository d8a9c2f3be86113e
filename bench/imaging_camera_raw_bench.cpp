// Development of a synthetic 24-megapixel Bayer frame (6000 x 4000, 14-bit values over a
// black level, a colour matrix): white balance and scaling, interpolation, colour conversion
// and the gamma output into a 24-bit bitmap. Ours on one thread and on one band per physical
// core, held against a plain single-threaded rendering of the same stages
// (plain_raw_develop.h), which must give the same bytes; the interpolation step alone is
// reported in megapixels per second on one core (target: at least 100).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/raw/raw_bands.h"
#include "imaging/codecs/raw/raw_develop.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/processing/resample/ie_resample_kernel.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "plain_raw_develop.h"

using namespace imaging;

namespace {

constexpr int32_t W = 6000, H = 4000;
constexpr double MegaPixels = double(W) * H / 1e6;

// A photo-like frame: smooth gradients with some grain, a few clipped highlights.
void FillFrame(TIERAWState& S) {
  uint32_t seed = 20261212;
  for (int32_t row = 0; row < H; ++row)
    for (int32_t col = 0; col < W; ++col) {
      seed = seed * 1664525u + 1013904223u;
      const int32_t c = RAWFC(S, row, col);
      const int32_t base = 600 + (row * 7 + col * 3) % 9000 + c * 1200;
      const int32_t value = (row / 97 + col / 131) % 29 == 0 ? 16383 : base + int32_t(seed >> 26);
      uint16_t* pix = S.Image[int64_t(row) * W + col];
      pix[0] = pix[1] = pix[2] = pix[3] = 0;
      pix[c] = uint16_t(std::min(value, 16383));
    }
}

// The state as identification and loading leave it for such a camera.
std::unique_ptr<TIERAWState> Frame() {
  static const std::vector<uint8_t> header(16);
  static platform::TPointerStream stream(header.data(), int64_t(header.size()));
  auto s = std::make_unique<TIERAWState>();
  InitRAWState(*s, stream);
  s->Width = s->IWidth = s->RawWidth = W;
  s->Height = s->IHeight = s->RawHeight = H;
  s->Filters = 0x94949494;
  s->Colors = 3;
  s->Image = static_cast<uint16_t(*)[4]>(std::malloc(size_t(W) * H * 8));
  return s;
}

struct TSetup {
  TSetup() : S(Frame()) {}
  ~TSetup() {
    std::free(S->Image);
    S->Image = nullptr;
  }
  // Fresh sensor values and levels before every development (it works in place).
  void Reset() {
    TIERAWState& s = *S;
    FillFrame(s);
    s.Black = 256;
    s.RgbMax = 16383;
    const float pre[4] = {1.9f, 1.0f, 1.4f, 1.0f};
    std::memcpy(s.PreMul, pre, sizeof pre);
    s.UseCoeff = true;
    const float m[3][4] = {{1.62f, -0.45f, -0.17f, 0}, {-0.21f, 1.41f, -0.2f, 0}, {0.02f, -0.38f, 1.36f, 0}};
    std::memcpy(s.Coeff, m, sizeof m);
    s.Trim = 0;
  }
  std::unique_ptr<TIERAWState> S;
};

TSetup& Setup() {
  static TSetup setup;
  return setup;
}

TIEBitmap& Output() {
  static TIEBitmap* b = [] {
    auto* k = new TIEBitmap;
    k->FileThreshold = INT64_MAX;
    return k;
  }();
  return *b;
}

void DevelopOurs(TIERAWState& S, int32_t Bands, TIEBitmap& Out) {
  S.Bands = Bands;
  RAWScaleColors(S);
  RAWInterpolate(S);
  RAWConvertToRGB(S);
  RAWWriteBitmap(S, RAWGammaTable(S, RAWWhitePoint(S), false), false, Out);
}

void DevelopPlain(TIERAWState& S, TIEBitmap& Out) {
  plain_raw::Scale(S);
  plain_raw::Interpolate(S);
  plain_raw::Convert(S);
  plain_raw::Output(S, Out);
}

// Seconds of one run of Fn after a fresh frame (the fill is not timed).
template <class F>
double Timed(F Fn) {
  Setup().Reset();
  const auto t0 = std::chrono::steady_clock::now();
  Fn(*Setup().S);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<uint8_t> Bytes(TIEBitmap& B) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    out.insert(out.end(), row, row + size_t(B.Width()) * 3);
  }
  return out;
}

void Compare() {
  TIEBitmap ours, plain;
  ours.FileThreshold = plain.FileThreshold = INT64_MAX;
  Timed([&](TIERAWState& s) { DevelopOurs(s, 1, ours); });
  Timed([&](TIERAWState& s) { DevelopPlain(s, plain); });
  const bool same = Bytes(ours) == Bytes(plain);
  std::printf("camera RAW development %d x %d: ours and the plain stages give %s bytes\n", W, H,
              same ? "the same" : "DIFFERENT");

  const int rounds = peer_compare::Rounds(5);
  std::vector<double> one, all, plainT, interpOurs, interpPlain;
  for (int r = 0; r < rounds; ++r) {
    one.push_back(Timed([&](TIERAWState& s) { DevelopOurs(s, 1, ours); }));
    plainT.push_back(Timed([&](TIERAWState& s) { DevelopPlain(s, plain); }));
    all.push_back(Timed([&](TIERAWState& s) { DevelopOurs(s, 0, ours); }));
    // The interpolation alone, after the stage before it.
    Setup().Reset();
    Setup().S->Bands = 1;
    RAWScaleColors(*Setup().S);
    auto t0 = std::chrono::steady_clock::now();
    RAWInterpolate(*Setup().S);
    interpOurs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    Setup().Reset();
    plain_raw::Scale(*Setup().S);
    t0 = std::chrono::steady_clock::now();
    plain_raw::Interpolate(*Setup().S);
    interpPlain.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double o = peer_compare::Median(one) * 1e3, p = peer_compare::Median(plainT) * 1e3,
               a = peer_compare::Median(all) * 1e3, io = peer_compare::Median(interpOurs) * 1e3,
               ip = peer_compare::Median(interpPlain) * 1e3;
  std::printf("medians of %d rounds: development one thread %.0f ms, %d bands %.0f ms (x%.2f), plain %.0f ms; "
              "interpolation one thread %.0f ms = %.0f megapixels/s (target 100: %s), plain %.0f ms\n",
              rounds, o, RAWBandCount(0, H, int64_t(W) * H), a, o / a, p, io, MegaPixels / (io / 1e3),
              MegaPixels / (io / 1e3) >= 100 ? "met" : "NOT met", ip);
  peer_compare::PrintRow("camera RAW development 24 MP, one thread vs plain stages", o, p, "ms", 1.0);
  peer_compare::PrintRow("camera RAW interpolation 24 MP, one thread vs plain", io, ip, "ms", 1.0);
  peer_compare::PrintRow("camera RAW development 24 MP, all cores vs plain stages", a, p, "ms", 1.0);
}

void BM_RAWDevelop(benchmark::State& st) {
  const int32_t bands = int32_t(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    Setup().Reset();
    st.ResumeTiming();
    DevelopOurs(*Setup().S, bands, Output());
    benchmark::DoNotOptimize(Output().ScanLine(0));
  }
  st.counters["MP/s"] = benchmark::Counter(MegaPixels * double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RAWDevelop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RAWInterpolateOneThread(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    Setup().Reset();
    Setup().S->Bands = 1;
    RAWScaleColors(*Setup().S);
    st.ResumeTiming();
    RAWInterpolate(*Setup().S);
  }
  st.counters["MP/s"] = benchmark::Counter(MegaPixels * double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RAWInterpolateOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  imaging::IEStaticInit();
  Compare();
  imaging::IEStaticFinal();
  return imaging_bench::RunImagingBenchmarks(argc, argv);
}
