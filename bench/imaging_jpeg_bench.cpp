// JPEG decode and encode of a 4000 x 3000 photo-like picture at quality 80, 2x2 chroma:
// the codec against a plain libjpeg program with the same settings (the overhead of the
// stream managers, the setjmp frames and the row copies is the difference). The encode is
// also held against the plain program in alternate rounds, its ratio printed as a table row,
// and so is a save through the I/O component into a memory stream kept from the save before.
#include <benchmark/benchmark.h>

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

extern "C" {
#include <jpeglib.h>
}

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "peer_compare.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

constexpr int32_t W = 4000, H = 3000;

std::unique_ptr<TIEBitmap> Photo() {
  auto b = std::make_unique<TIEBitmap>();
  b->FileThreshold = INT64_MAX;
  if (!b->Allocate(W, H, ie24RGB)) std::abort();
  uint32_t s = 7;
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) {
      s = s * 1664525u + 1013904223u;
      const int32_t n = int32_t(s >> 28) - 8;
      row[3 * x] = uint8_t(std::clamp(x * 255 / W + n, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(y * 255 / H + n, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(((x ^ y) & 255) + n, 0, 255));
    }
  }
  return b;
}

std::vector<uint8_t> Encode(TIEBitmap& b) {
  platform::TMemoryStream s;
  TIOParamsVals p(nullptr);
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  WriteJPEGStream(s, b, p, rec);
  std::vector<uint8_t> out(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  s.Read(out.data(), int64_t(out.size()));
  return out;
}

void BM_DecodeCodec(benchmark::State& st) {
  auto photo = Photo();
  const std::vector<uint8_t> jpg = Encode(*photo);
  platform::TMemoryStream s;
  s.Write(jpg.data(), int64_t(jpg.size()));
  for (auto _ : st) {
    TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    TIOParamsVals p(nullptr);
    std::atomic<bool> abort{false};
    TIEProgressRec rec;
    rec.Aborting = &abort;
    s.SetPosition(0);
    ReadJPEGStream(s, b, p, false, rec);
    benchmark::DoNotOptimize(b.ScanLine(H / 2));
  }
}
BENCHMARK(BM_DecodeCodec)->Unit(benchmark::kMillisecond);

// The same decode into one bitmap kept across iterations: the allocation's share.
void BM_DecodeCodecReuse(benchmark::State& st) {
  auto photo = Photo();
  const std::vector<uint8_t> jpg = Encode(*photo);
  platform::TMemoryStream s;
  s.Write(jpg.data(), int64_t(jpg.size()));
  TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  for (auto _ : st) {
    TIOParamsVals p(nullptr);
    std::atomic<bool> abort{false};
    TIEProgressRec rec;
    rec.Aborting = &abort;
    s.SetPosition(0);
    ReadJPEGStream(s, b, p, false, rec);
    benchmark::DoNotOptimize(b.ScanLine(H / 2));
  }
  st.counters["file"] = b.Location() == ieFile ? 1 : 0;
}
BENCHMARK(BM_DecodeCodecReuse)->Unit(benchmark::kMillisecond);

void BM_DecodePlain(benchmark::State& st) {
  auto photo = Photo();
  const std::vector<uint8_t> jpg = Encode(*photo);
  std::vector<uint8_t> pixels(size_t(W) * H * 3);
  for (auto _ : st) {
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, jpg.data(), static_cast<unsigned long>(jpg.size()));
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = pixels.data() + size_t(c.output_scanline) * W * 3;
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DecodePlain)->Unit(benchmark::kMillisecond);

// Ours into a stream kept from the previous encode (emptied, its capacity kept).
size_t EncodeOursInto(TIEBitmap& b, platform::TMemoryStream& s) {
  s.SetSize(0);
  TIOParamsVals p(nullptr);
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  WriteJPEGStream(s, b, p, rec);
  return size_t(s.Size());
}

// Ours into a fresh memory stream, as the plain program writes into a fresh memory block.
[[gnu::noinline]] size_t EncodeOurs(TIEBitmap& b) {
  platform::TMemoryStream s;
  return EncodeOursInto(b, s);
}

// The plain program into a fresh block (libjpeg's memory destination grows it), or into a
// kept block large enough for the file.
[[gnu::noinline]] size_t EncodePlain(TIEBitmap& b, std::vector<uint8_t>* kept = nullptr,
                                     const uint8_t* topDown = nullptr) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = kept ? kept->data() : nullptr;
  unsigned long size = kept ? static_cast<unsigned long>(kept->size()) : 0;
  unsigned char* given = out;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = W;
  c.image_height = H;
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  c.density_unit = 1;
  jpeg_set_quality(&c, 80, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int32_t y = 0; y < H; ++y) {
    JSAMPROW row = topDown ? const_cast<JSAMPROW>(topDown + size_t(y) * W * 3) : static_cast<JSAMPROW>(b.ScanLine(y));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  if (out != given) std::free(out);
  return size;
}

void BM_EncodeCodec(benchmark::State& st) {
  auto photo = Photo();
  for (auto _ : st) benchmark::DoNotOptimize(EncodeOurs(*photo));
}
BENCHMARK(BM_EncodeCodec)->Unit(benchmark::kMillisecond);

void BM_EncodePlain(benchmark::State& st) {
  auto photo = Photo();
  for (auto _ : st) benchmark::DoNotOptimize(EncodePlain(*photo));
}
BENCHMARK(BM_EncodePlain)->Unit(benchmark::kMillisecond);

void PrintFreshAndKeptRows(TIEBitmap& Photo, std::vector<uint8_t>& KeptPeer) {
  const auto m = peer_compare::TimeAlternately(
      peer_compare::Rounds(21), [&] { benchmark::DoNotOptimize(EncodeOurs(Photo)); },
      [&] { benchmark::DoNotOptimize(EncodePlain(Photo)); });
  peer_compare::PrintRow("JPEG encode 4000 x 3000 q80 vs plain libjpeg-turbo", m.Ours * 1e3, m.Peer * 1e3, "ms",
                         1.05);
  // Both into what the previous encode left: no growth, no first touch of the output.
  platform::TMemoryStream keptOurs;
  const auto k = peer_compare::TimeAlternately(
      peer_compare::Rounds(21), [&] { benchmark::DoNotOptimize(EncodeOursInto(Photo, keptOurs)); },
      [&] { benchmark::DoNotOptimize(EncodePlain(Photo, &KeptPeer)); });
  peer_compare::PrintRow("JPEG encode 4000 x 3000 q80 into a kept memory stream vs libjpeg-turbo into a kept block",
                         k.Ours * 1e3, k.Peer * 1e3, "ms", 1.05);
}

// The I/O component's save into a stream a user keeps: its position set back to 0, its block
// (and size) left as the previous save made them.
void PrintReusedRow(TIEBitmap& Photo, std::vector<uint8_t>& KeptPeer) {
  imaging::TVoradIrIO io(nullptr);
  io.SetAttachedIEBitmap(&Photo);
  io.Params().JPEGQuality = 80;
  platform::TMemoryStream reused;
  const auto r = peer_compare::TimeAlternately(
      peer_compare::Rounds(21),
      [&] {
        reused.SetPosition(0);
        io.SaveToStreamJPEG(reused);
        benchmark::DoNotOptimize(reused.Memory());
      },
      [&] { benchmark::DoNotOptimize(EncodePlain(Photo, &KeptPeer)); });
  peer_compare::PrintRow("JPEG SaveToStreamJPEG 4000 x 3000 q80 into a reused memory stream (position 0) vs "
                         "libjpeg-turbo into a kept block",
                         r.Ours * 1e3, r.Peer * 1e3, "ms", 1.05);
}

// One side of the reused-stream row alone, for counting tools (perf stat, cachegrind):
// RAVELT_BENCH_SIDE=ours or peer (or peer-topdown: the peer reading the same rows from a block
// laid out top row first), RAVELT_BENCH_REPEATS saves (default 20). fresh-ours and fresh-peer
// are the sides of the first row: each encode into a fresh stream or block (fresh-alternate
// both, one after the other, as the row times them).
int RunOneSide(const std::string& Side) {
  auto photo = Photo();
  const char* r = std::getenv("RAVELT_BENCH_REPEATS");
  const int repeats = r && std::atoi(r) > 0 ? std::atoi(r) : 20;
  size_t bytes = 0;
  if (Side == "fresh-ours") {
    for (int i = 0; i < repeats; ++i) bytes += EncodeOurs(*photo);
  } else if (Side == "fresh-peer") {
    for (int i = 0; i < repeats; ++i) bytes += EncodePlain(*photo);
  } else if (Side == "fresh-alternate") {
    // Also the page faults each side takes, which no instruction count shows.
    long faults[2] = {0, 0};
    auto minor = [] {
      rusage u{};
      getrusage(RUSAGE_SELF, &u);
      return u.ru_minflt;
    };
    for (int i = 0; i < repeats; ++i) {
      long f0 = minor();
      bytes += EncodeOurs(*photo);
      long f1 = minor();
      bytes += EncodePlain(*photo);
      faults[0] += f1 - f0;
      faults[1] += minor() - f1;
    }
    std::printf("page faults a save: ours %.1f, peer %.1f\n", double(faults[0]) / repeats, double(faults[1]) / repeats);
  } else if (Side == "ours") {
    imaging::TVoradIrIO io(nullptr);
    io.SetAttachedIEBitmap(photo.get());
    io.Params().JPEGQuality = 80;
    platform::TMemoryStream reused;
    for (int i = 0; i < repeats; ++i) {
      reused.SetPosition(0);
      io.SaveToStreamJPEG(reused);
      bytes += size_t(reused.Position());
    }
  } else if (Side == "peer-topdown") {
    std::vector<uint8_t> kept(size_t(W) * H * 3), rows(size_t(W) * H * 3);
    for (int32_t y = 0; y < H; ++y) std::memcpy(rows.data() + size_t(y) * W * 3, photo->ScanLine(y), size_t(W) * 3);
    for (int i = 0; i < repeats; ++i) bytes += EncodePlain(*photo, &kept, rows.data());
  } else {
    std::vector<uint8_t> kept(size_t(W) * H * 3);
    for (int i = 0; i < repeats; ++i) bytes += EncodePlain(*photo, &kept);
  }
  std::printf("%s: %d saves, %zu bytes\n", Side.c_str(), repeats, bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  imaging::IEStaticInit();
  if (const char* side = std::getenv("RAVELT_BENCH_SIDE")) {
    const int status = RunOneSide(side);
    imaging::IEStaticFinal();
    return status;
  }
  // RAVELT_BENCH_ROWS=reused prints only the row of the save into a reused stream.
  const char* only = std::getenv("RAVELT_BENCH_ROWS");
  const bool reusedOnly = only && std::strstr(only, "reused");
  if (!reusedOnly) benchmark::RunSpecifiedBenchmarks();
  {
    auto photo = Photo();
    std::vector<uint8_t> keptPeer(size_t(W) * H * 3);
    if (!reusedOnly) PrintFreshAndKeptRows(*photo, keptPeer);
    PrintReusedRow(*photo, keptPeer);
  }
  benchmark::Shutdown();
  imaging::IEStaticFinal();
  return 0;
}
