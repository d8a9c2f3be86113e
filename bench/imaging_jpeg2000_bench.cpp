// Decoding a 4000 x 3000 lossless JP2 through our reader (library adapter, one conversion
// pass into the bitmap) against OpenJPEG called directly on the same bytes; the two run
// alternately and the ratio of their medians is printed as a table row.
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/jpeg2000/jpeg2000_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

constexpr int32_t W = 4000, H = 3000;

platform::TMemoryStream& File() {
  static std::unique_ptr<platform::TMemoryStream> s = [] {
    auto m = std::make_unique<platform::TMemoryStream>();
    std::unique_ptr<TIEBitmap> t = imaging_bench::BarkTexture(W, H, 1);
    t->RemoveAlphaChannel();
    TIOParamsVals p(nullptr);
    std::atomic<bool> ab{false};
    TIEProgressRec r = imaging_bench::Rec(ab);
    WriteJPEG2000Stream(*m, *t, p, r, 0);
    return m;
  }();
  return *s;
}

void DecodeInto(TIEBitmap& B) {
  platform::TMemoryStream& f = File();
  platform::TPointerStream in(f.Memory(), f.Size());
  TIOParamsVals p(nullptr);
  std::atomic<bool> ab{false};
  TIEProgressRec r = imaging_bench::Rec(ab);
  ReadJPEG2000Stream(in, B, p, r, false);
  benchmark::DoNotOptimize(B.ScanLine(H - 1));
}

// A new bitmap each time: its first touch of every page is part of the cost.
void DecodeOurs() {
  TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  DecodeInto(b);
}

// Into a bitmap kept from the previous decode (the allocation is reused): the conversion alone.
void DecodeOursKept() {
  static TIEBitmap* b = [] {
    auto* k = new TIEBitmap;
    k->FileThreshold = INT64_MAX;
    return k;
  }();
  DecodeInto(*b);
}

// The peer: OpenJPEG's decoder on a memory stream, the image left in its planes.
struct TMem {
  const uint8_t* Data;
  OPJ_SIZE_T Size, Pos;
};
OPJ_SIZE_T MemRead(void* Buf, OPJ_SIZE_T N, void* U) {
  auto* m = static_cast<TMem*>(U);
  if (m->Pos >= m->Size) return OPJ_SIZE_T(-1);
  N = std::min(N, m->Size - m->Pos);
  std::memcpy(Buf, m->Data + m->Pos, N);
  m->Pos += N;
  return N;
}
OPJ_OFF_T MemSkip(OPJ_OFF_T N, void* U) {
  auto* m = static_cast<TMem*>(U);
  m->Pos = std::min<OPJ_SIZE_T>(m->Size, m->Pos + OPJ_SIZE_T(N));
  return N;
}
OPJ_BOOL MemSeek(OPJ_OFF_T P, void* U) {
  static_cast<TMem*>(U)->Pos = OPJ_SIZE_T(P);
  return OPJ_TRUE;
}

void DecodeDirect() {
  platform::TMemoryStream& f = File();
  TMem m{static_cast<const uint8_t*>(f.Memory()), OPJ_SIZE_T(f.Size()), 0};
  opj_stream_t* st = opj_stream_create(1 << 16, OPJ_TRUE);
  opj_stream_set_user_data(st, &m, nullptr);
  opj_stream_set_user_data_length(st, m.Size);
  opj_stream_set_read_function(st, MemRead);
  opj_stream_set_skip_function(st, MemSkip);
  opj_stream_set_seek_function(st, MemSeek);
  opj_codec_t* c = opj_create_decompress(OPJ_CODEC_JP2);
  opj_dparameters_t p;
  opj_set_default_decoder_parameters(&p);
  opj_setup_decoder(c, &p);
  opj_image_t* img = nullptr;
  if (opj_read_header(st, c, &img) && opj_decode(c, st, img)) opj_end_decompress(c, st);
  benchmark::DoNotOptimize(img->comps[0].data);
  opj_image_destroy(img);
  opj_destroy_codec(c);
  opj_stream_destroy(st);
}

// Ours and OpenJPEG alone alternately, medians compared: into a new bitmap (the load a
// user makes, allocation included) and into one kept across rounds.
void PrintRatio() {
  DecodeOurs();
  DecodeOursKept();
  DecodeDirect();
  const int rounds = peer_compare::Rounds(7);
  const std::string task = "JPEG 2000 lossless decode 4000 x 3000 ";
  const auto fresh = peer_compare::TimeAlternately(rounds, DecodeOurs, DecodeDirect);
  peer_compare::PrintRow(task + "into a new bitmap vs OpenJPEG alone", fresh.Ours * 1e3, fresh.Peer * 1e3, "ms", 1.1);
  const auto kept = peer_compare::TimeAlternately(rounds, DecodeOursKept, DecodeDirect);
  peer_compare::PrintRow(task + "into a kept bitmap vs OpenJPEG alone", kept.Ours * 1e3, kept.Peer * 1e3, "ms", 1.1);
}

void BM_JP2DecodeOurs(benchmark::State& st) {
  for (auto _ : st) DecodeOurs();
  st.SetBytesProcessed(st.iterations() * int64_t(W) * H * 3);
}
BENCHMARK(BM_JP2DecodeOurs)->Unit(benchmark::kMillisecond);

void BM_JP2DecodeOursKeptBitmap(benchmark::State& st) {
  for (auto _ : st) DecodeOursKept();
  st.SetBytesProcessed(st.iterations() * int64_t(W) * H * 3);
}
BENCHMARK(BM_JP2DecodeOursKeptBitmap)->Unit(benchmark::kMillisecond);

void BM_JP2DecodeOpenJPEGAlone(benchmark::State& st) {
  for (auto _ : st) DecodeDirect();
  st.SetBytesProcessed(st.iterations() * int64_t(W) * H * 3);
}
BENCHMARK(BM_JP2DecodeOpenJPEGAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  imaging::IEStaticInit();
  PrintRatio();
  imaging::IEStaticFinal();
  return imaging_bench::RunImagingBenchmarks(argc, argv);
}
