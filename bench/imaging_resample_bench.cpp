// Lanczos3 resampling of a seeded photo-like 24-bit image: 4000 x 3000 down to 1000 x 750
// and 1000 x 750 up to 4000 x 3000, one band and one band per physical core, against
// ImageMagick's `convert -filter Lanczos -resize` on the same pixels (single-threaded with
// `-limit thread 1`, and on all cores). The peer's time includes reading and writing a PPM
// file; the same command with a nearest-neighbour -sample measures that share, and the ratios are printed against the
// peer's resize alone. A checksum of our output is reported so that a fast but wrong build shows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/processing/resample/ie_resample_kernel.h"

namespace {

using namespace imaging;

const char* const KPeer = "/usr/bin/convert-im6.q16";

struct Startup {
  Startup() { IEStaticInit(); }
};

void FillPhotoLike(TIEBitmap& b) {
  std::mt19937 rng(20261212);
  const int32_t w = b.Width(), h = b.Height();
  for (int32_t y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      const int32_t noise = int32_t(rng() % 17) - 8;
      const bool edge = ((x / 211) + (y / 157)) % 2 == 0;
      p[3 * x + 0] = uint8_t(std::clamp(x * 255 / w + noise, 0, 255));
      p[3 * x + 1] = uint8_t(std::clamp(y * 255 / h - noise, 0, 255));
      p[3 * x + 2] = uint8_t(edge ? 230 + noise : 20 + noise);
    }
  }
}

TIEBitmap& Image(int32_t w, int32_t h) {
  static Startup started;
  static std::map<int64_t, std::unique_ptr<TIEBitmap>> images;
  auto& slot = images[int64_t(w) << 32 | h];
  if (!slot) {
    slot = std::make_unique<TIEBitmap>();
    slot->FileThreshold = INT64_MAX;
    slot->Allocate(w, h, ie24RGB);
    FillPhotoLike(*slot);
  }
  return *slot;
}

std::string PpmOf(int32_t w, int32_t h) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("ravelt_resample_" + std::to_string(getpid()) + "_" +
                                                 std::to_string(w) + ".ppm"))
          .string();
  if (std::filesystem::exists(path)) return path;
  TIEBitmap& b = Image(w, h);
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  std::string row(size_t(w) * 3, '\0');
  for (int32_t y = 0; y < h; ++y) {
    const auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < w; ++x) {  // blue, green, red in memory; the file wants red first
      row[size_t(3 * x)] = char(p[3 * x + 2]);
      row[size_t(3 * x + 1)] = char(p[3 * x + 1]);
      row[size_t(3 * x + 2)] = char(p[3 * x]);
    }
    f.write(row.data(), std::streamsize(row.size()));
  }
  return path;
}

uint32_t Checksum(TIEBitmap& b) {
  uint32_t h = 2166136261u;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int32_t i = 0; i < b.Width() * 3; ++i) h = (h ^ p[i]) * 16777619u;
  }
  return h;
}

// Args: source width, height, target width, height, bands (0: one per physical core).
void BM_Ours(benchmark::State& State) {
  const auto sw = int32_t(State.range(0)), sh = int32_t(State.range(1));
  const auto tw = int32_t(State.range(2)), th = int32_t(State.range(3));
  TIEBitmap& src = Image(sw, sh);
  TIEBitmap dst;
  dst.FileThreshold = INT64_MAX;
  dst.Allocate(tw, th, ie24RGB);
  for (auto _ : State) IEResampleKernel24(&src, &dst, rfLanczos3, nullptr, TIEProgressEvent(), int32_t(State.range(4)));
  State.counters["checksum"] = double(Checksum(dst));
  State.counters["bands"] = double(State.range(4) ? State.range(4) : IEGetCoreCount());
}

// Args: as above; bands 1 runs the peer with -limit thread 1; resize 0 samples instead.
void BM_Peer(benchmark::State& State) {
  if (access(KPeer, X_OK) != 0) {
    State.SkipWithError("ImageMagick not installed");
    return;
  }
  const auto sw = int32_t(State.range(0)), sh = int32_t(State.range(1));
  const auto tw = int32_t(State.range(2)), th = int32_t(State.range(3));
  const std::string in = PpmOf(sw, sh);
  const std::string out = in + ".out.ppm";
  std::string cmd = std::string(KPeer) + (State.range(4) == 1 ? " -limit thread 1" : "") + " " + in;
  const std::string size = std::to_string(tw) + "x" + std::to_string(th) + "!";
  cmd += State.range(5) ? " -filter Lanczos -resize " + size : " -sample " + size;
  cmd += " " + out;
  for (auto _ : State)
    if (std::system(cmd.c_str()) != 0) {
      State.SkipWithError("peer failed");
      break;
    }
  std::filesystem::remove(out);
}

// Our times and the peer's by case, for the ratio lines printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& r : Runs)
      if (!r.error_occurred) Times[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> Times;
};

void Register() {
  struct Case {
    const char* Name;
    int64_t sw, sh, tw, th;
  };
  for (const Case c : {Case{"down", 4000, 3000, 1000, 750}, Case{"up", 1000, 750, 4000, 3000}}) {
    for (int64_t bands : {1, 0}) {
      const std::string threads = bands == 1 ? "1thread" : "allcores";
      benchmark::RegisterBenchmark(("Ours/" + std::string(c.Name) + "/" + threads).c_str(), BM_Ours)
          ->Args({c.sw, c.sh, c.tw, c.th, bands})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(1.0);
      for (int64_t resize : {1, 0})
        benchmark::RegisterBenchmark(
            ((resize ? "Peer/" : "PeerCopy/") + std::string(c.Name) + "/" + threads).c_str(), BM_Peer)
            ->Args({c.sw, c.sh, c.tw, c.th, bands, resize})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* c : {"down", "up"})
    for (const char* t : {"1thread", "allcores"}) {
      const std::string k = std::string(c) + "/" + t;
      const auto ours = reporter.Times.find("Ours/" + k), peer = reporter.Times.find("Peer/" + k),
                 copy = reporter.Times.find("PeerCopy/" + k);
      if (ours == reporter.Times.end() || peer == reporter.Times.end() || copy == reporter.Times.end()) continue;
      const double resizeOnly = peer->second - copy->second;
      std::printf("ratio %-14s peer total / ours = %.2f, peer resize alone / ours = %.2f\n", k.c_str(),
                  peer->second / ours->second, resizeOnly / ours->second);
    }
  benchmark::Shutdown();
  return 0;
}
