// Writing a 4000 x 3000 RGB TIFF (uncompressed, LZW with the predictor, deflate) from an
// image into a file in memory-backed /dev/shm (or TMPDIR), against libtiff writing the same
// picture from a buffer into a file there. Both sinks are files: a growing memory stream
// would add the page faults of its buffer (on this machine more than the whole uncompressed
// write takes). Our strips are about 512 KB; libtiff is given the same
// rows per strip. The two run alternately and the medians and their ratio are printed before
// the benchmarks run. First each coding is written once by both and decoded by libtiff: both
// must give the picture back, and the CRC-32 of our file shows whether a change of the writer
// changed its bytes.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/ie_params.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "platform/rtl/stream.h"

namespace {

constexpr int32_t W = 4000, H = 3000;
// Our writer's strips: about 512 KB of rows.
constexpr int32_t KRowsPerStrip = int32_t(int64_t(H) / std::max<int64_t>(int64_t(H) * W * 3 / 524288, 1));

struct TCoding {
  const char* Name;
  uint8_t Ours;
  uint16_t Compression;
  uint16_t Predictor;
  double Target;  // the ratio ours / libtiff aimed at
};
const TCoding KCodings[] = {{"none", 0, COMPRESSION_NONE, 1, 1.1},
                            {"lzw", 5, COMPRESSION_LZW, 2, 1.1},
                            {"deflate", 9, COMPRESSION_ADOBE_DEFLATE, 1, 1.2}};

struct TPicture {
  std::unique_ptr<imaging::TIEBitmap> Bitmap;
  std::vector<uint8_t> Rgb;
};

TPicture& Picture() {
  static TPicture p;
  if (!p.Bitmap) {
    p.Bitmap = imaging_bench::BarkTexture(W, H, 4);
    // An RGB picture, as libtiff is given: the texture's alpha channel would turn our
    // predictor off.
    p.Bitmap->RemoveAlphaChannel();
    p.Rgb.resize(size_t(W) * H * 3);
    for (int32_t y = 0; y < H; ++y) {
      const auto* row = static_cast<const uint8_t*>(p.Bitmap->ScanLine(y));
      for (int32_t x = 0; x < W; ++x) {
        uint8_t* d = &p.Rgb[(size_t(y) * W + x) * 3];
        d[0] = row[3 * x + 2], d[1] = row[3 * x + 1], d[2] = row[3 * x];
      }
    }
  }
  return p;
}

std::string BenchPath(const char* Name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/dev/shm") + "/ravelt-write-bench-" + Name + ".tif";
}
std::string PeerPath() { return BenchPath("peer"); }
std::string OursPath() { return BenchPath("ours"); }

int64_t Ours(const TCoding& C) {
  imaging::TIOParamsVals params(nullptr);
  params.TIFFCompression = C.Ours;
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  imaging::TIEWideFileStream out(OursPath(), platform::fmCreate);
  imaging::WriteTIFFStream(out, false, Picture().Bitmap.get(), params, rec);
  if (aborting) std::printf("ours aborted on %s\n", C.Name);
  return out.Size();
}

int64_t Libtiff(const TCoding& C) {
  const std::string path = PeerPath();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(W));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(H));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, C.Compression);
  if (C.Predictor != 1) TIFFSetField(t, TIFFTAG_PREDICTOR, C.Predictor);
  const uint32_t rowsPerStrip = C.Compression == COMPRESSION_ADOBE_DEFLATE ? uint32_t(H) : uint32_t(KRowsPerStrip);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  const tmsize_t rowBytes = tmsize_t(W) * 3;
  std::vector<uint8_t>& rgb = Picture().Rgb;
  for (uint32_t s = 0; s * rowsPerStrip < uint32_t(H); ++s) {
    const uint32_t rows = std::min(rowsPerStrip, uint32_t(H) - s * rowsPerStrip);
    TIFFWriteEncodedStrip(t, s, rgb.data() + size_t(s) * rowsPerStrip * rowBytes, tmsize_t(rows) * rowBytes);
  }
  TIFFClose(t);
  return 0;
}

// The file's pixels as libtiff decodes them, RGB rows top down; empty when it cannot.
std::vector<uint8_t> DecodeWithLibtiff(const std::string& Path) {
  TIFF* t = TIFFOpen(Path.c_str(), "r");
  if (!t) return {};
  uint32_t w = 0, h = 0;
  uint16_t samples = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  std::vector<uint8_t> rgb(size_t(W) * H * 3);
  bool ok = w == uint32_t(W) && h == uint32_t(H) && samples == 3;
  for (uint32_t y = 0; ok && y < h; ++y) ok = TIFFReadScanline(t, rgb.data() + size_t(y) * W * 3, y) >= 0;
  TIFFClose(t);
  return ok ? rgb : std::vector<uint8_t>{};
}

// Writes each coding once with both, and prints the sizes, our file's CRC-32 and whether
// libtiff decodes both files to the picture.
bool Verify() {
  bool all = true;
  for (const TCoding& c : KCodings) {
    Ours(c);
    Libtiff(c);
    std::ifstream f(OursPath(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    const bool same = DecodeWithLibtiff(OursPath()) == Picture().Rgb && DecodeWithLibtiff(PeerPath()) == Picture().Rgb;
    all = all && same;
    std::printf("verify %s: ours %zu bytes (crc32 %08lx), libtiff %ju bytes, both decode to the picture: %s\n", c.Name,
                bytes.size(), crc, uintmax_t(std::filesystem::file_size(PeerPath())), same ? "yes" : "NO");
  }
  std::fflush(stdout);
  return all;
}

void BM_WriteOurs(benchmark::State& St) {
  for (auto _ : St) benchmark::DoNotOptimize(Ours(KCodings[St.range(0)]));
}
void BM_WriteLibtiff(benchmark::State& St) {
  for (auto _ : St) benchmark::DoNotOptimize(Libtiff(KCodings[St.range(0)]));
}
BENCHMARK(BM_WriteOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLibtiff)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  imaging::IEStaticInit();
  if (!Verify()) return 1;
  for (const TCoding& c : KCodings) {
    const peer_compare::TMedians m =
        peer_compare::TimeAlternately(peer_compare::Rounds(9), [&] { Ours(c); }, [&] { Libtiff(c); });
    peer_compare::PrintRow(std::string("TIFF write 4000x3000 RGB, ") + c.Name, m.Ours * 1e3, m.Peer * 1e3, "ms",
                           c.Target);
  }
  const int rc = imaging_bench::RunImagingBenchmarks(argc, argv);
  imaging::IEStaticFinal();
  std::remove(PeerPath().c_str());
  std::remove(OursPath().c_str());
  return rc;
}
