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
#include <memory>
#include <vector>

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
  b->Allocate(W, H, ie24RGB);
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
size_t EncodeOurs(TIEBitmap& b) {
  platform::TMemoryStream s;
  return EncodeOursInto(b, s);
}

// The plain program into a fresh block (libjpeg's memory destination grows it), or into a
// kept block large enough for the file.
size_t EncodePlain(TIEBitmap& b, std::vector<uint8_t>* kept = nullptr) {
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
    JSAMPROW row = static_cast<JSAMPROW>(b.ScanLine(y));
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

void PrintEncodeRow() {
  auto photo = Photo();
  const auto m = peer_compare::TimeAlternately(
      peer_compare::Rounds(21), [&] { benchmark::DoNotOptimize(EncodeOurs(*photo)); },
      [&] { benchmark::DoNotOptimize(EncodePlain(*photo)); });
  peer_compare::PrintRow("JPEG encode 4000 x 3000 q80 vs plain libjpeg-turbo", m.Ours * 1e3, m.Peer * 1e3, "ms",
                         1.05);
  // Both into what the previous encode left: no growth, no first touch of the output.
  platform::TMemoryStream keptOurs;
  std::vector<uint8_t> keptPeer(size_t(W) * H * 3);
  const auto k = peer_compare::TimeAlternately(
      peer_compare::Rounds(21), [&] { benchmark::DoNotOptimize(EncodeOursInto(*photo, keptOurs)); },
      [&] { benchmark::DoNotOptimize(EncodePlain(*photo, &keptPeer)); });
  peer_compare::PrintRow("JPEG encode 4000 x 3000 q80 into a kept memory stream vs libjpeg-turbo into a kept block",
                         k.Ours * 1e3, k.Peer * 1e3, "ms", 1.05);
  // The I/O component's save into a stream a user keeps: its position set back to 0, its
  // block (and size) left as the previous save made them.
  imaging::TVoradIrIO io(nullptr);
  io.SetAttachedIEBitmap(photo.get());
  io.Params().JPEGQuality = 80;
  platform::TMemoryStream reused;
  const auto r = peer_compare::TimeAlternately(
      peer_compare::Rounds(21),
      [&] {
        reused.SetPosition(0);
        io.SaveToStreamJPEG(reused);
        benchmark::DoNotOptimize(reused.Memory());
      },
      [&] { benchmark::DoNotOptimize(EncodePlain(*photo, &keptPeer)); });
  peer_compare::PrintRow("JPEG SaveToStreamJPEG 4000 x 3000 q80 into a reused memory stream (position 0) vs "
                         "libjpeg-turbo into a kept block",
                         r.Ours * 1e3, r.Peer * 1e3, "ms", 1.05);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  imaging::IEStaticInit();
  benchmark::RunSpecifiedBenchmarks();
  PrintEncodeRow();
  benchmark::Shutdown();
  imaging::IEStaticFinal();
  return 0;
}
