// Reading a 4000 x 3000 RGB TIFF (uncompressed, LZW with the predictor, deflate; strips of
// 64 rows, written by libtiff) into an image, against libtiff decoding the same file into a
// buffer of the same size. Both read the file from memory: ours a memory stream, libtiff the
// memory-mapped file. The two run alternately and the medians and their ratio are printed
// before the benchmarks run.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/metadata/ie_params.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "platform/rtl/stream.h"

namespace {

// Compares our TIFF reader with libtiff on one picture stored in three codings. The picture is
// generated once, written by libtiff and loaded back into a memory stream; our side reads that
// stream into a new bitmap, libtiff opens the file by path and fills a new buffer. Files makes the
// set on its first call, which main triggers before any timing. The files on disk must stay until
// the benchmarks have run.
constexpr int32_t W = 4000, H = 3000, KRowsPerStrip = 64;

// The first three fields describe the coding and are set in the table in Files; Write fills in
// Path and Bytes. Predictor 1 means none, 2 horizontal differencing.
struct TFile {
  const char* Name;
  uint16_t Compression;
  uint16_t Predictor;
  std::string Path;
  platform::TMemoryStream Bytes;
};

std::vector<uint8_t> ColourTexture() {
  auto t = imaging_bench::BarkTexture(W, H, 4);
  std::vector<uint8_t> rgb(size_t(W) * H * 3);
  for (int32_t y = 0; y < H; ++y) {
    const auto* row = static_cast<const uint8_t*>(t->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* d = &rgb[(size_t(y) * W + x) * 3];
      // Scan lines hold red last, while the file is declared RGB, so the outer two bytes of a
      // pixel change places.
      d[0] = row[3 * x + 2], d[1] = row[3 * x + 1], d[2] = row[3 * x];
    }
  }
  return rgb;
}

void Write(TFile& F, const std::vector<uint8_t>& Rgb) {
  F.Path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/ravelt-read-bench-" + F.Name + ".tif";
  TIFF* t = TIFFOpen(F.Path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(W));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(H));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, F.Compression);
  // The predictor tag belongs to the codec and is known to libtiff only once the compression is
  // set, so it must follow that call. Uncompressed files have no such tag.
  if (F.Predictor != 1) TIFFSetField(t, TIFFTAG_PREDICTOR, F.Predictor);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(KRowsPerStrip));
  const tmsize_t rowBytes = tmsize_t(W) * 3;
  for (int32_t s = 0; s * KRowsPerStrip < H; ++s) {
    const int32_t rows = std::min(KRowsPerStrip, H - s * KRowsPerStrip);
    TIFFWriteEncodedStrip(t, uint32_t(s), const_cast<uint8_t*>(Rgb.data()) + size_t(s) * KRowsPerStrip * rowBytes,
                          tmsize_t(rows) * rowBytes);
  }
  TIFFClose(t);
  // Loaded after the close, when the directory has been written and the file is complete.
  F.Bytes.LoadFromFile(F.Path);
}

TFile* Files() {
  static TFile files[] = {{"none", COMPRESSION_NONE, 1, {}, {}},
                          {"lzw", COMPRESSION_LZW, 2, {}, {}},
                          {"deflate", COMPRESSION_ADOBE_DEFLATE, 1, {}, {}}};
  // A plain flag without locking: the first call has to come from a single thread, as it does in
  // main.
  static bool made = false;
  if (!made) {
    const std::vector<uint8_t> rgb = ColourTexture();
    for (TFile& f : files) Write(f, rgb);
    made = true;
  }
  return files;
}

// Gives the decoded data a use at little cost and proves nothing about it: of a 12000-byte row it
// takes bytes 0, 4099 and 8198. The two sides' sums are not compared, and their channel orders
// differ.
uint64_t Sum(const uint8_t* P, size_t N) {
  uint64_t h = 0;
  for (size_t i = 0; i < N; i += 4099) h = h * 31 + P[i];
  return h;
}

uint64_t Ours(TFile& F) {
  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  imaging::TIEMask* mask = nullptr;
  int32_t pages = 0;
  // The stream is shared by all rounds and stands wherever the last read left it.
  F.Bytes.SetPosition(0);
  imaging::ReadTIFFStream(&b, F.Bytes, pages, false, mask, rec, params, false, false, false);
  delete mask;
  // An aborted read is reported, but its time still counts in the medians.
  if (aborting) std::printf("ours aborted on %s\n", F.Name);
  return Sum(static_cast<const uint8_t*>(b.ScanLine(H / 2)), size_t(W) * 3);
}

uint64_t Libtiff(TFile& F) {
  TIFF* t = TIFFOpen(F.Path.c_str(), "rm");
  // Allocated anew per call, as the bitmap is on our side, so both timings include getting the
  // memory for the picture.
  std::vector<uint8_t> image(size_t(W) * H * 3);
  const tmsize_t strip = TIFFStripSize(t);
  for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s)
    TIFFReadEncodedStrip(t, s, image.data() + size_t(s) * size_t(strip), tmsize_t(-1));
  TIFFClose(t);
  return Sum(image.data() + size_t(H / 2) * W * 3, size_t(W) * 3);
}

void BM_ReadOurs(benchmark::State& St) {
  for (auto _ : St) benchmark::DoNotOptimize(Ours(Files()[St.range(0)]));
}
void BM_ReadLibtiff(benchmark::State& St) {
  for (auto _ : St) benchmark::DoNotOptimize(Libtiff(Files()[St.range(0)]));
}
// The range is the index into Files and has to match the length of its table, as do the loops in
// main.
BENCHMARK(BM_ReadOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLibtiff)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  imaging::IEStaticInit();
  for (int32_t i = 0; i < 3; ++i) {
    TFile& f = Files()[i];
    const peer_compare::TMedians m =
        peer_compare::TimeAlternately(peer_compare::Rounds(9), [&] { Ours(f); }, [&] { Libtiff(f); });
    // The medians are in seconds and are printed in ms. 1.2 is the ratio of ours to libtiff aimed
    // at, the same for the three codings.
    peer_compare::PrintRow(std::string("TIFF read 4000x3000 RGB, ") + f.Name, m.Ours * 1e3, m.Peer * 1e3, "ms", 1.2);
  }
  const int rc = imaging_bench::RunImagingBenchmarks(argc, argv);
  imaging::IEStaticFinal();
  for (int32_t i = 0; i < 3; ++i) std::remove(Files()[i].Path.c_str());
  return rc;
}
