// Lanczos3 resampling of a seeded photo-like 24-bit image. The Google Benchmark cases time
// ours alone: 4000 x 3000 down to 1000 x 750 and 1000 x 750 up to 4000 x 3000, on one
// thread and on one per physical core. The peer rows then time ours and each peer
// alternately on the same pixels, in this process, with the same thread count: libvips'
// kernel reduction (vips_reduce with its lanczos3 kernel, its operation cache off, the
// result written to memory) and ImageMagick's ResizeImage with its Lanczos filter. Our
// output's checksum is printed for both thread counts so that a fast but wrong build shows. A last
// row holds ours against ours: a resize that widens and shortens at once, held in rows (as it runs
// by default) against the whole intermediate image.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/processing/resample/ie_resample_kernel.h"
#include "peer_compare.h"

// After ours: ImageMagick's headers define macros with names our headers use.
#ifdef RAVELT_BENCH_VIPS
#include <vips/vips.h>
#endif
#ifdef RAVELT_BENCH_MAGICK
#include <magick/MagickCore.h>
#endif

namespace {

using namespace imaging;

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

TIEBitmap& SourceImage(int32_t w, int32_t h) {
  static std::map<int64_t, std::unique_ptr<TIEBitmap>> images;
  auto& slot = images[int64_t(w) << 32 | h];
  if (!slot) {
    slot = std::make_unique<TIEBitmap>();
    slot->FileThreshold = INT64_MAX;
    if (!slot->Allocate(w, h, ie24RGB)) std::abort();
    FillPhotoLike(*slot);
  }
  return *slot;
}

std::unique_ptr<TIEBitmap> Target(int32_t w, int32_t h) {
  auto b = std::make_unique<TIEBitmap>();
  b->FileThreshold = INT64_MAX;
  if (!b->Allocate(w, h, ie24RGB)) std::abort();
  return b;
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
  TIEBitmap& src = SourceImage(sw, sh);
  auto dst = Target(tw, th);
  for (auto _ : State)
    IEResampleKernel24(&src, dst.get(), rfLanczos3, nullptr, TIEProgressEvent(), int32_t(State.range(4)));
  State.counters["checksum"] = double(Checksum(*dst));
  State.counters["bands"] = double(State.range(4) ? State.range(4) : IEGetCoreCount());
}

void Register() {
  struct Case {
    const char* Name;
    int64_t sw, sh, tw, th;
  };
  for (const Case c : {Case{"down", 4000, 3000, 1000, 750}, Case{"up", 1000, 750, 4000, 3000}})
    for (int64_t bands : {1, 0})
      benchmark::RegisterBenchmark(
          ("Ours/" + std::string(c.Name) + "/" + (bands == 1 ? "1thread" : "allcores")).c_str(), BM_Ours)
          ->Args({c.sw, c.sh, c.tw, c.th, bands})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(1.0);
}

// Widening and shortening at once (300 x 4000 to 4000 x 300): the road that holds only the
// target rows under way against the whole intermediate image (4000 x 4000 x 3 bytes), the same
// bytes either way, on one thread and on one per physical core.
void WorkRows() {
  const int32_t W = 300, H = 4000, W2 = 4000, H2 = 300;
  TIEBitmap& src = SourceImage(W, H);
  auto rows = Target(W2, H2), whole = Target(W2, H2);
  auto run = [&src](TIEBitmap* Into, TIEResampleWork Work, int32_t Bands) {
    return [&src, Into, Work, Bands] {
      IEResampleKernel24(&src, Into, rfLanczos3, nullptr, TIEProgressEvent(), Bands, Work);
    };
  };
  run(rows.get(), TIEResampleWork::Rows, 0)();
  run(whole.get(), TIEResampleWork::Whole, 0)();
  if (Checksum(*rows) != Checksum(*whole)) {
    std::printf("the rows road changed the pixels: no rows against the whole image\n");
    return;
  }
  const int rounds = peer_compare::Rounds(11);
  for (const int32_t bands : {1, 0}) {
    const auto m = peer_compare::TimeAlternately(rounds, run(rows.get(), TIEResampleWork::Rows, bands),
                                                 run(whole.get(), TIEResampleWork::Whole, bands));
    peer_compare::PrintRow(std::string("Lanczos3 300 x 4000 -> 4000 x 300 in rows, ") +
                               (bands == 1 ? "1 thread" : std::to_string(IEGetCoreCount()) + " threads") +
                               ", vs the whole intermediate image",
                           m.Ours * 1e3, m.Peer * 1e3, "ms", 1.5);
  }
}

// The source pixels top-down and without row padding, as the peers take them.
std::vector<uint8_t> Packed(TIEBitmap& b) {
  std::vector<uint8_t> out(size_t(b.Width()) * 3 * size_t(b.Height()));
  for (int32_t y = 0; y < b.Height(); ++y)
    std::memcpy(out.data() + size_t(y) * b.Width() * 3, b.ScanLine(y), size_t(b.Width()) * 3);
  return out;
}

#ifdef RAVELT_BENCH_VIPS
void VipsReduce(const std::vector<uint8_t>& Pixels, int32_t W, int32_t H, int32_t W2, int32_t H2) {
  VipsImage* in = vips_image_new_from_memory(Pixels.data(), Pixels.size(), W, H, 3, VIPS_FORMAT_UCHAR);
  VipsImage* out = nullptr;
  if (!in || vips_reduce(in, &out, double(W) / W2, double(H) / H2, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
    std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
    std::exit(1);
  }
  size_t size = 0;
  void* mem = vips_image_write_to_memory(out, &size);
  if (!mem) {
    std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
    std::exit(1);
  }
  g_free(mem);
  g_object_unref(out);
  g_object_unref(in);
}
#endif

void PeerRows(const char* Argv0) {
  const int32_t W = 4000, H = 3000, W2 = 1000, H2 = 750;
  const int32_t cores = IEGetCoreCount();
  TIEBitmap& src = SourceImage(W, H);
  auto dst = Target(W2, H2);
  const std::string task = "Lanczos3 down 4000 x 3000 -> 1000 x 750, ";
  auto ours = [&](int32_t Bands) {
    return [&src, &dst, Bands] { IEResampleKernel24(&src, dst.get(), rfLanczos3, nullptr, TIEProgressEvent(), Bands); };
  };
  ours(1)();
  const uint32_t one = Checksum(*dst);
  ours(0)();
  const uint32_t all = Checksum(*dst);
  std::printf("checksum of ours: 1 thread %08x, %d threads %08x\n", one, cores, all);
  if (one != all) {
    std::printf("the thread count changed the pixels: no peer rows\n");
    return;
  }
  const std::vector<uint8_t> pixels = Packed(src);
  const int rounds = peer_compare::Rounds(21);
  const std::string threads = std::to_string(cores) + " threads";
#ifdef RAVELT_BENCH_VIPS
  if (VIPS_INIT(Argv0) == 0) {
    vips_cache_set_max(0);
    for (const int32_t n : {1, cores}) {
      const auto m = peer_compare::TimeAlternately(rounds, ours(n == 1 ? 1 : 0), [&] {
        vips_concurrency_set(n);
        VipsReduce(pixels, W, H, W2, H2);
      });
      peer_compare::PrintRow(task + (n == 1 ? "1 thread, vs libvips" : threads + ", vs libvips " + threads),
                             m.Ours * 1e3, m.Peer * 1e3, "ms", n == 1 ? 1.0 : 0.7);
    }
  }
#else
  (void)Argv0;
  std::printf("libvips not found at build time: no libvips rows (scripts/bench.sh installs it)\n");
#endif
#ifdef RAVELT_BENCH_MAGICK
  MagickCoreGenesis(Argv0, MagickFalse);
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image = ConstituteImage(size_t(W), size_t(H), "BGR", CharPixel, pixels.data(), exception);
  if (image) {
    for (const int32_t n : {1, cores}) {
      const auto m = peer_compare::TimeAlternately(rounds, ours(n == 1 ? 1 : 0), [&] {
        SetMagickResourceLimit(ThreadResource, MagickSizeType(n));
        Image* resized = ResizeImage(image, size_t(W2), size_t(H2), LanczosFilter, 1.0, exception);
        if (resized) DestroyImage(resized);
      });
      peer_compare::PrintRow(task + (n == 1 ? "1 thread, vs ImageMagick" : threads + ", vs ImageMagick " + threads),
                             m.Ours * 1e3, m.Peer * 1e3, "ms", n == 1 ? 1.0 : 0.7);
    }
    DestroyImage(image);
  }
  DestroyExceptionInfo(exception);
  MagickCoreTerminus();
#else
  std::printf("ImageMagick not found at build time: no ImageMagick rows (scripts/bench.sh installs it)\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  IEStaticInit();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PeerRows(argv[0]);
  WorkRows();
  IEStaticFinal();
  return 0;
}
