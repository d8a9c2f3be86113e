// LZW and Group 4 strip decoding against libtiff's own decoding of the same file: a 4000 x 3000
// colour texture coded LZW and a 4000 x 3000 bilevel page coded Group 4, both written by
// libtiff in strips of 64 rows. Ours decodes the raw strips row by row as the TIFF reader will;
// libtiff reads the encoded strips of the memory-mapped file. The two run alternately and the
// medians and their ratio are printed before the benchmarks run.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "imaging/codecs/tiff/tif_ccitt.h"
#include "imaging/codecs/tiff/tif_lzw.h"
#include "imaging_bench_support.h"

namespace {

// Times two strip decoders against libtiff on generated pictures and checks that the rows agree. A
// picture is written through libtiff, its coded strips are read back raw into memory, and from
// then on our decoders work on those strips while libtiff opens the file by its path. Both sides
// feed the decoded rows into the same running hash, so equal sums mean equal rows in equal order.
// The files are made on first use and kept in function statics; main asks for them before the
// timing starts and removes them after the last benchmark.
constexpr int32_t W = 4000, H = 3000, KRowsPerStrip = 64;

// Path serves the libtiff side and Strips ours. RowBytes is the length of a decoded row, the unit
// in which both sides hash.
struct TFile {
  std::string Path;
  int32_t RowBytes = 0;
  std::vector<std::vector<uint8_t>> Strips;  // raw, as coded
  uint64_t Checksum = 0;                     // of the decoded rows, ours and libtiff's alike
};

// A document-like page: text-sized blocks, rules and a few large areas. 1 = black.
std::vector<uint8_t> Page() {
  const int32_t rb = (W + 7) / 8;
  std::vector<uint8_t> p(size_t(rb) * H, 0);
  // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Setting bits by OR lets shapes
  // overlap freely.
  auto black = [&](int32_t x, int32_t y) { p[size_t(y) * rb + x / 8] |= uint8_t(0x80 >> (x % 8)); };
  uint32_t s = 5;
  for (int32_t line = 0; line < H / 40; ++line)
    for (int32_t word = 0; word < 60; ++word) {
      // A fixed seed and unsigned wrap-around give the same page on every run. The top four bits
      // shift a word by 0 to 15 pixels, five others make it 20 to 51 wide.
      s = s * 1664525u + 1013904223u;
      const int32_t x0 = 200 + word * 60 + int32_t(s >> 28), len = 20 + int32_t((s >> 20) & 31);
      for (int32_t y = line * 40 + 10; y < line * 40 + 30; ++y)
        for (int32_t x = x0; x < std::min(x0 + len, W); ++x)
          if (((x * 7 + y * 3) ^ (x >> 2)) % 5 != 0) black(x, y);
    }
  // A filled ellipse for long runs: dividing the x term by 9 makes it three times as wide as high,
  // 449 pixels to either side of x = 2000 and 149 rows above and below y = 1650.
  for (int32_t y = 1500; y < 1800; ++y)
    for (int32_t x = 500; x < 3500; ++x)
      if ((x - 2000) * (x - 2000) / 9 + (y - 1650) * (y - 1650) < 150 * 150) black(x, y);
  return p;
}

// The scan line bytes are copied in their stored order. Which channel comes first does not matter
// here, as both decoders are compared on the same file.
std::vector<uint8_t> ColourTexture() {
  auto t = imaging_bench::BarkTexture(W, H, 4);
  std::vector<uint8_t> rgb(size_t(W) * H * 3);
  for (int32_t y = 0; y < H; ++y) {
    const auto* row = static_cast<const uint8_t*>(t->ScanLine(y));
    std::copy(row, row + size_t(W) * 3, rgb.begin() + std::ptrdiff_t(size_t(y) * W * 3));
  }
  return rgb;
}

// The hash depends on byte order and carries on from h, so feeding rows one by one equals feeding
// them joined. Its cost lies inside both timings and draws their ratio towards 1.
uint64_t Mix(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

TFile Write(const char* Name, uint16_t Compression, int32_t Samples, int32_t Bits, const std::vector<uint8_t>& Data) {
  TFile f;
  f.Path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/ravelt-bench-" + Name + ".tif";
  // Rounded up to whole bytes: 12000 for the colour texture, 500 for the bilevel page.
  f.RowBytes = (W * Samples * Bits + 7) / 8;
  TIFF* t = TIFFOpen(f.Path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(W));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(H));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(Samples));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(Bits));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, Samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, Compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(KRowsPerStrip));
  // 3000 rows make 47 strips; the last holds 3000 - 46 * 64 = 56 rows, which is why the decoders
  // below work out the row count per strip too.
  for (int32_t s = 0; s * KRowsPerStrip < H; ++s) {
    const int32_t rows = std::min(KRowsPerStrip, H - s * KRowsPerStrip);
    TIFFWriteEncodedStrip(t, uint32_t(s), const_cast<uint8_t*>(Data.data()) + size_t(s) * KRowsPerStrip * f.RowBytes,
                          tmsize_t(rows) * f.RowBytes);
  }
  TIFFClose(t);
  // Closing wrote out the directory with the strip offsets and sizes, so the file has to be opened
  // anew to fetch the coded bytes.
  t = TIFFOpen(f.Path.c_str(), "r");
  for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    std::vector<uint8_t> raw(size_t(TIFFRawStripSize(t, s)));
    TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size()));
    f.Strips.push_back(std::move(raw));
  }
  TIFFClose(t);
  return f;
}

// The first call writes the file, later ones return the same object. Compare receives it as an
// argument, so the writing stays out of the measured time.
const TFile& LZWFile() {
  static const TFile f = Write("lzw", COMPRESSION_LZW, 3, 8, ColourTexture());
  return f;
}
const TFile& G4File() {
  static const TFile f = Write("g4", COMPRESSION_CCITTFAX4, 1, 1, Page());
  return f;
}

uint64_t OursLZW(const TFile& F) {
  uint64_t h = 1469598103934665603ull;
  for (size_t s = 0; s < F.Strips.size(); ++s) {
    // Strips are coded independently, so the decoder starts each one with a null state.
    void* state = nullptr;
    const int32_t rows = std::min(KRowsPerStrip, H - int32_t(s) * KRowsPerStrip);
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* row = imaging::TIFFLZWDecompress(F.Strips[s].data(), int32_t(F.Strips[s].size()), F.RowBytes, 1,
                                                      state);
      // A null row ends the strip early. Its missing rows stay out of the hash, which then shows
      // up as a difference from libtiff.
      if (!row) break;
      h = Mix(h, row, size_t(F.RowBytes));
    }
    // Reached after an early break as well, so the state is handed back before the pointer goes
    // out of scope.
    imaging::TIFFLZWDecompress(nullptr, 0, 0, 0, state);
  }
  return h;
}

// Our rows are 1 = white; the file's samples (min-is-white) are 1 = black.
uint64_t OursG4(const TFile& F) {
  uint64_t h = 1469598103934665603ull;
  std::vector<uint8_t> row(size_t(F.RowBytes)), ref(size_t(F.RowBytes));
  for (size_t s = 0; s < F.Strips.size(); ++s) {
    // Group 4 codes a strip's first row against an imaginary white line, and white is 1 in our
    // rows. The loop never copies row into ref; it relies on the decoder to keep the reference
    // line up to date.
    std::fill(ref.begin(), ref.end(), 0xFF);
    int64_t pos = 0;
    const int32_t rows = std::min(KRowsPerStrip, H - int32_t(s) * KRowsPerStrip);
    for (int32_t r = 0; r < rows; ++r) {
      pos = imaging::CCITTDecodeRow2D(row.data(), F.Strips[s].data(), int32_t(F.Strips[s].size()), W, ref.data(),
                                      pos, 1, false);
      // Inverting in place leaves ref alone, as it is a separate buffer. The width of 4000 fills
      // 500 bytes exactly, so no padding bits enter the hash.
      for (uint8_t& b : row) b = uint8_t(~b);
      h = Mix(h, row.data(), row.size());
    }
  }
  return h;
}

uint64_t Libtiff(const TFile& F) {
  uint64_t h = 1469598103934665603ull;
  TIFF* t = TIFFOpen(F.Path.c_str(), "rm");
  std::vector<uint8_t> buf(size_t(TIFFStripSize(t)));
  for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
    const tmsize_t n = TIFFReadEncodedStrip(t, s, buf.data(), tmsize_t(buf.size()));
    // The last strip yields fewer bytes than buf holds, so n bounds the loop. A failed read
    // returns -1 and adds no rows.
    for (tmsize_t r = 0; r + F.RowBytes <= n; r += F.RowBytes) h = Mix(h, buf.data() + r, size_t(F.RowBytes));
  }
  TIFFClose(t);
  return h;
}

// The sum goes out by reference, which leaves the return value for the time and gives the decoded
// data a use.
double Seconds(const std::function<uint64_t()>& f, uint64_t& Sum) {
  const auto t0 = std::chrono::steady_clock::now();
  Sum = f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Ours and libtiff alternately; medians; the checksums show both decoded the same rows.
void Compare(const char* Name, const TFile& F, uint64_t (*Ours)(const TFile&)) {
  std::vector<double> ours, peer;
  uint64_t a = 0, b = 0;
  for (int i = 0; i < 9; ++i) {
    ours.push_back(Seconds([&] { return Ours(F); }, a));
    peer.push_back(Seconds([&] { return Libtiff(F); }, b));
  }
  std::sort(ours.begin(), ours.end());
  std::sort(peer.begin(), peer.end());
  // With nine rounds this is the fifth smallest time, so a few disturbed rounds do not move it.
  const double mo = ours[ours.size() / 2], mp = peer[peer.size() / 2];
  std::printf("%s decode %dx%d: ours %.1f ms, libtiff %.1f ms, ratio %.2f%s\n", Name, W, H, mo * 1e3, mp * 1e3,
              mo / mp, a == b ? "" : "  (ROWS DIFFER)");
}

void BM_LZWDecodeOurs(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(OursLZW(LZWFile()));
}
void BM_LZWDecodeLibtiff(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(Libtiff(LZWFile()));
}
void BM_G4DecodeOurs(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(OursG4(G4File()));
}
void BM_G4DecodeLibtiff(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(Libtiff(G4File()));
}
BENCHMARK(BM_LZWDecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZWDecodeLibtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4DecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4DecodeLibtiff)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  imaging::IEStaticInit();
  Compare("LZW", LZWFile(), OursLZW);
  Compare("G4", G4File(), OursG4);
  const int rc = imaging_bench::RunImagingBenchmarks(argc, argv);
  imaging::IEStaticFinal();
  // The paths can go only now, because the libtiff benchmarks open the files anew in each
  // iteration.
  std::remove(LZWFile().Path.c_str());
  std::remove(G4File().Path.c_str());
  return rc;
}
