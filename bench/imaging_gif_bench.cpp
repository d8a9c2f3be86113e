// GIF decoding and encoding of a 1920 x 1080 picture of 256 colours against giflib doing the
// same, from and into memory. Decoding: ours reads the file into a palette image
// (NativePixelFormat), giflib slurps it into index rows. Encoding: ours writes the palette
// image, giflib puts the same index rows under the same colour table. Checksums show both
// decoded the same indices. The two run alternately and the medians and their ratio are printed
// before the benchmarks run.
#include <cstdlib>
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/metadata/ie_params.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

struct TPicture {
  std::unique_ptr<imaging::TIEBitmap> Image;  // ie8p
  std::vector<uint8_t> Indices;               // rows top first
  std::vector<uint8_t> File;                  // our GIF of it
};

// Built once, on the first call, and shared by all four tasks. That first call also encodes the
// file, so it must happen before any timing starts.
const TPicture& Picture() {
  static TPicture p = [] {
    TPicture r;
    r.Image = imaging_bench::BarkTexture(W, H, 4);
    r.Image->RemoveAlphaChannel();
    if (!r.Image->ConvertToPixelFormat(imaging::ie8p)) std::abort();
    r.Indices.resize(size_t(W) * H);
    // Rows are copied one at a time so that Indices is packed, W bytes a row with no padding: row
    // y starts at y * W, which EncodeGiflib relies on.
    for (int32_t y = 0; y < H; ++y)
      std::memcpy(&r.Indices[size_t(y) * W], r.Image->ScanLine(y), size_t(W));
    imaging::TIOParamsVals params(nullptr);
    std::atomic<bool> aborting{false};
    imaging::TIEProgressRec rec;
    rec.Aborting = &aborting;
    platform::TMemoryStream m;
    imaging::WriteGIFStream(m, *r.Image, params, rec);
    r.File.assign(m.Memory(), m.Memory() + m.Size());
    return r;
  }();
  return p;
}

// Passing the previous result as Sum continues the hash, so hashing row by row gives the same
// value as one call over the packed rows. DecodeOurs does the first and DecodeGiflib the second,
// and their results can still be compared.
uint64_t Checksum(const uint8_t* Data, size_t Count, uint64_t Sum = 1469598103934665603ull) {
  for (size_t i = 0; i < Count; ++i) Sum = (Sum ^ Data[i]) * 1099511628211ull;
  return Sum;
}

uint64_t DecodeOurs() {
  const TPicture& p = Picture();
  platform::TPointerStream s(p.File.data(), int64_t(p.File.size()));
  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals params(nullptr);
  // The checksum takes W bytes a row as palette indices, which needs one byte per pixel in the
  // decoded bitmap.
  params.NativePixelFormat = true;
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  imaging::TIEMask* mask = nullptr;
  int32_t frames = 0;
  imaging::ReadGIFStream(s, b, frames, params, rec, false, mask, false);
  // The reader may hand back a mask through the pointer, and it is this caller's to free; deleting
  // a null pointer does nothing.
  delete mask;
  uint64_t sum = 1469598103934665603ull;
  for (int32_t y = 0; y < b.Height(); ++y) sum = Checksum(static_cast<const uint8_t*>(b.ScanLine(y)), size_t(W), sum);
  return sum;
}

struct TMemoryIn {
  const std::vector<uint8_t>* Data;
  size_t Pos;
};
// Read callback for giflib. Near the end it returns fewer bytes than asked: with 10 left and Count
// 255 it copies 10, and the next call returns 0. Pos never passes the size, so the subtraction
// cannot wrap.
int ReadMemory(GifFileType* F, GifByteType* Out, int Count) {
  auto* in = static_cast<TMemoryIn*>(F->UserData);
  const size_t n = std::min(size_t(Count), in->Data->size() - in->Pos);
  std::memcpy(Out, in->Data->data() + in->Pos, n);
  in->Pos += n;
  return int(n);
}

uint64_t DecodeGiflib() {
  TMemoryIn in{&Picture().File, 0};
  int err = 0;
  GifFileType* f = DGifOpen(&in, ReadMemory, &err);
  uint64_t sum = 0;
  // The sum stays 0 unless the open and the slurp succeed and there is an image; main treats 0 as
  // a mismatch.
  if (f && DGifSlurp(f) == GIF_OK && f->ImageCount > 0)
    sum = Checksum(f->SavedImages[0].RasterBits, size_t(W) * H);
  DGifCloseFile(f, &err);
  return sum;
}

size_t EncodeOurs() {
  const TPicture& p = Picture();
  platform::TMemoryStream m;
  imaging::TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  imaging::WriteGIFStream(m, *p.Image, params, rec);
  return size_t(m.Size());
}

// Write callback for giflib: appends to the vector in UserData and returns Count to report that
// everything was written.
int WriteMemory(GifFileType* F, const GifByteType* Data, int Count) {
  static_cast<std::vector<uint8_t>*>(F->UserData)->insert(static_cast<std::vector<uint8_t>*>(F->UserData)->end(), Data,
                                                          Data + Count);
  return Count;
}

size_t EncodeGiflib() {
  const TPicture& p = Picture();
  // Must outlive the encoder, which keeps a pointer to it and writes through it until closed.
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* f = EGifOpen(&out, WriteMemory, &err);
  GifColorType colors[256];
  for (int32_t i = 0; i < 256; ++i) {
    const imaging::TRGB c = p.Image->GetPaletteColor(i);
    colors[i] = GifColorType{c.r, c.g, c.b};
  }
  ColorMapObject* map = GifMakeMapObject(256, colors);
  EGifPutScreenDesc(f, W, H, 8, 0, map);
  // No local colour table, so the indices refer to the screen's one; not interlaced, so rows are
  // put top to bottom.
  EGifPutImageDesc(f, 0, 0, W, H, false, nullptr);
  for (int32_t y = 0; y < H; ++y) EGifPutLine(f, const_cast<GifPixelType*>(&p.Indices[size_t(y) * W]), W);
  // Closing writes the GIF trailer, so the size is taken only afterwards.
  EGifCloseFile(f, &err);
  // giflib keeps its own copy of the table, so this one is freed here.
  GifFreeMapObject(map);
  return out.size();
}

void BM_DecodeOurs(benchmark::State& st) {
  // Handing the checksum to DoNotOptimize keeps the decode from being dropped as unused.
  for (auto _ : st) benchmark::DoNotOptimize(DecodeOurs());
}
void BM_DecodeGiflib(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(DecodeGiflib());
}
void BM_EncodeOurs(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(EncodeOurs());
}
void BM_EncodeGiflib(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(EncodeGiflib());
}
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGiflib)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  imaging::IEStaticInit();
  // Builds the picture now, so that its cost falls in no timed round.
  Picture();
  const uint64_t a = DecodeOurs(), b = DecodeGiflib();
  std::printf("GIF %dx%d: %zu bytes ours, %zu bytes giflib; decoded indices %s\n", W, H, EncodeOurs(), EncodeGiflib(),
              a == b && a != 0 ? "agree" : "DIFFER");
  const int rounds = peer_compare::Rounds(15);
  const peer_compare::TMedians dec = peer_compare::TimeAlternately(rounds, DecodeOurs, DecodeGiflib);
  // Medians are in seconds and printed in milliseconds: 0.012 becomes 12.
  peer_compare::PrintRow("GIF decode 1920x1080, 256 colours", dec.Ours * 1e3, dec.Peer * 1e3, "ms", 1.5);
  const peer_compare::TMedians enc = peer_compare::TimeAlternately(rounds, EncodeOurs, EncodeGiflib);
  peer_compare::PrintRow("GIF encode 1920x1080, 256 colours", enc.Ours * 1e3, enc.Peer * 1e3, "ms", 1.5);
  // The exit code is held so that the library's shutdown runs after the last benchmark has used
  // the codecs.
  const int rc = imaging_bench::RunImagingBenchmarks(argc, argv);
  imaging::IEStaticFinal();
  return rc;
}
