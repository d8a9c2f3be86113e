// PNG, TGA and BMP load and save of a 4000 x 3000 texture-like picture (RGB with alpha).
// PNG is compared with a plain program calling libpng with the same settings (the
// overhead is printed before the benchmarks run); TGA and BMP throughput sits beside memcpy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/png/png_reader.h"
#include "imaging/codecs/png/png_writer.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/metadata/ie_params.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

// Shared by the textures, the plain libpng writer and the memcpy peers, which take these as the
// picture's size without asking the bitmap. 12 million pixels make 36,000,000 bytes of colour and
// 12,000,000 of alpha.
constexpr int32_t W = 4000, H = 3000;

// Bark-like texture: smooth bands, grain and a soft alpha edge; RLE finds some runs.
TIEBitmap& Texture() {
  // Built on the first call and then shared by the save benchmarks, the printed rows and Opaque(),
  // so callers must leave its pixels as they are.
  static std::unique_ptr<TIEBitmap> b = [] {
    auto t = imaging_bench::BarkTexture(W, H, 1);
    // BarkTexture writes the alpha rows directly through ScanLine. Clearing Full records that they
    // are not all 255, which holds because the columns left of 200 ramp up from 0.
    t->GetAlphaChannel()->Full = false;
    return t;
  }();
  return *b;
}

void SaveOurs(platform::TMemoryStream& out, int32_t level) {
  TIOParamsVals p(nullptr);
  p.PNGCompression = level;
  // Rec stores the address of this flag, so it has to outlive the write below. It stays false, so
  // the save is never asked to stop.
  std::atomic<bool> ab{false};
  TIEProgressRec r = imaging_bench::Rec(ab);
  // The benchmarks and BestOf save into the same stream again and again; emptying it makes each
  // save start from nothing.
  out.SetSize(0);
  WritePNGStream(out, Texture(), p, r);
}

// The plain program: RGBA rows built from the same bitmap, the same libpng settings.
void WriteCb(png_structp png, png_bytep data, size_t len) {
  // The io pointer is the stream that SaveDirect registered with png_set_write_fn, so libpng's
  // output lands in the same kind of stream as ours.
  static_cast<platform::TStream*>(png_get_io_ptr(png))->Write(data, int64_t(len));
}
void SaveDirect(platform::TMemoryStream& out, int32_t level) {
  out.SetSize(0);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here. The second return is nonzero, so the structs are
  // released and the save ends early.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return;
  }
  png_set_write_fn(png, &out, WriteCb, nullptr);
  png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, 0, 0);
  // With no filter the rows reach deflate as they are, so the time is spent on compression and on
  // building the rows.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, level);
  // The bitmap's colour bytes are copied unchanged below, blue first. This makes libpng swap them
  // to the red-first order PNG stores; without it red and blue would trade places in the file.
  png_set_bgr(png);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(W) * 4);
  TIEBitmap* a = Texture().GetAlphaChannel();
  for (int32_t y = 0; y < H; ++y) {
    auto* s = static_cast<const uint8_t*>(Texture().ScanLine(y));
    auto* al = static_cast<const uint8_t*>(a->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) {
      // Interleaves the two planes. Pixel 2 takes colour bytes 6 to 8 into row bytes 8 to 10, and
      // its alpha goes to byte 11.
      std::memcpy(&row[x * 4], s + x * 3, 3);
      row[x * 4 + 3] = al[x];
    }
    png_write_row(png, row.data());
  }
  // Finishes the compressed data and writes the closing chunk, so it must come after the last row
  // and before the structs are destroyed.
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

void LoadOursInto(platform::TMemoryStream& in, TIEBitmap& b) {
  TIOParamsVals p(nullptr);
  std::atomic<bool> ab{false};
  TIEProgressRec r = imaging_bench::Rec(ab);
  // The same stream is decoded many times, and the previous save or load leaves its position past
  // the data.
  in.SetPosition(0);
  ReadPNGStream(in, b, p, false, r);
}

void LoadOurs(platform::TMemoryStream& in) {
  // A new picture for each call, so the time includes allocating its planes. LoadOursInto with a
  // kept bitmap leaves that out.
  TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  LoadOursInto(in, b);
}

void ReadCb(png_structp png, png_bytep data, size_t len) {
  static_cast<platform::TStream*>(png_get_io_ptr(png))->Read(data, int64_t(len));
}
// Into the two planes the picture holds, each a fresh zeroed block as the picture's are.
void LoadDirect(platform::TMemoryStream& in) {
  in.SetPosition(0);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> rgb, alpha, row;
  // A read error in libpng comes back here through longjmp; the structs are released and no pixels
  // are delivered.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_read_fn(png, &in, ReadCb);
  png_read_info(png, info);
  png_set_bgr(png);
  // Has to follow png_set_bgr and precede the first row, because it makes the requested
  // transformations take effect.
  png_read_update_info(png, info);
  const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  rgb.resize(w * h * 3);
  alpha.resize(w * h);
  // Four bytes per pixel is right only for 8-bit RGBA files, which is what the saves here produce.
  // No expansion is requested from libpng, so another pixel format would not fit the split below.
  row.resize(w * 4);
  for (size_t y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (size_t x = 0; x < w; ++x) {
      // Undoes the interleaving of SaveDirect: three colour bytes go to one plane and the fourth
      // to the other. In a picture 1024 wide, pixel (1, 2) is index 2049, so its colour starts at
      // byte 6147.
      std::memcpy(&rgb[(y * w + x) * 3], &row[x * 4], 3);
      alpha[y * w + x] = row[x * 4 + 3];
    }
  }
  // Nothing reads the planes afterwards; this keeps the compiler from dropping the stores that
  // fill them.
  benchmark::DoNotOptimize(rgb.data());
  benchmark::DoNotOptimize(alpha.data());
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
}

// What a program that only wants the pixels would write: the file read from where it lies in
// memory, png_read_image into one fresh block of red, green, blue and alpha rows.
struct TMemorySource {
  const uint8_t* Data;
  // At is the offset of the next unread byte. It never passes Size, so Size - At cannot wrap
  // around.
  size_t Size, At;
};
void MemoryReadCb(png_structp png, png_bytep data, size_t len) {
  auto* m = static_cast<TMemorySource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy runs only when the whole request fits. With Size 100
  // and At 90, a request for 20 bytes fails because 10 remain.
  if (len > m->Size - m->At) png_error(png, "short read");
  std::memcpy(data, m->Data + m->At, len);
  m->At += len;
}
// Into Kept when given (sized on first use), else a fresh block.
void LoadDirectRGBA(platform::TMemoryStream& in, std::vector<uint8_t>* Kept = nullptr) {
  // Views the stream's own memory without copying it and starts at offset 0 whatever the stream's
  // position, so no rewind is needed. The stream must stay unchanged until the read ends.
  TMemorySource src{static_cast<const uint8_t*>(in.Memory()), size_t(in.Size()), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::unique_ptr<uint8_t[]> fresh;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_read_fn(png, &src, MemoryReadCb);
  png_read_info(png, info);
  // No colour swap is requested, so the pixels keep the file's red, green, blue, alpha order,
  // unlike in LoadDirect.
  png_read_update_info(png, info);
  const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  uint8_t* pixels;
  if (Kept) {
    // Allocates on the first call; with a picture of the same size, later calls leave the block as
    // it is.
    Kept->resize(w * h * 4);
    pixels = Kept->data();
  } else {
    // Plain new leaves the bytes uninitialized, so this peer does not pay for the zero fill that
    // the vectors in LoadDirect get.
    fresh.reset(new uint8_t[w * h * 4]);
    pixels = fresh.get();
  }
  rows.resize(h);
  // png_read_image wants one pointer per row. At a width of 1024, row 2 starts 8192 bytes into the
  // block.
  for (size_t y = 0; y < h; ++y) rows[y] = pixels + y * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, info);
  benchmark::DoNotOptimize(pixels);
  png_destroy_read_struct(&png, &info, nullptr);
}

// Keeps the shortest of n runs, since interruptions only ever make a run longer. With n at 0 the
// starting value of 1e9 seconds comes back.
double BestOf(int n, const std::function<void()>& f) {
  double best = 1e9;
  for (int i = 0; i < n; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void PrintPNGOverhead() {
  for (int32_t level : {9, 1}) {
    platform::TMemoryStream a, b;
    // Stream a keeps the bytes of our last save, and both loaders below decode them, so the load
    // figures compare the decoders on identical input.
    const double ours = BestOf(3, [&] { SaveOurs(a, level); });
    const double direct = BestOf(3, [&] { SaveDirect(b, level); });
    // The overhead is relative to libpng: 1.10 s against 1.00 s prints as +10.0%.
    std::printf("PNG save level %d: ours %.3f s, libpng alone %.3f s, overhead %+.1f%%\n", level, ours, direct,
                (ours / direct - 1) * 100);
    const double lo = BestOf(3, [&] { LoadOurs(a); });
    const double ld = BestOf(3, [&] { LoadDirect(a); });
    std::printf("PNG load level %d: ours %.3f s, libpng alone %.3f s, overhead %+.1f%%\n", level, lo, ld,
                (lo / ld - 1) * 100);
  }
}

// A 1024 x 1024 texture with alpha saved by ours (default settings), decoded by ours and by
// the plain program alternately.
void PrintPNGDecodeRow() {
  auto t = imaging_bench::BarkTexture(1024, 1024, 1);
  t->GetAlphaChannel()->Full = false;
  platform::TMemoryStream data;
  TIOParamsVals p(nullptr);
  std::atomic<bool> ab{false};
  TIEProgressRec r = imaging_bench::Rec(ab);
  WritePNGStream(data, *t, p, r);
  const auto m = peer_compare::TimeAlternately(peer_compare::Rounds(41), [&] { LoadOurs(data); },
                                               [&] { LoadDirect(data); });
  peer_compare::PrintRow("PNG decode 1024 x 1024 RGBA vs plain libpng", m.Ours * 1e3, m.Peer * 1e3, "ms", 1.05);
  // The same decode of ours against a lighter peer, which leaves the pixels interleaved and so
  // skips splitting them into two planes.
  const auto one = peer_compare::TimeAlternately(peer_compare::Rounds(41), [&] { LoadOurs(data); },
                                                 [&] { LoadDirectRGBA(data); });
  peer_compare::PrintRow("PNG decode 1024 x 1024 RGBA vs libpng into one RGBA buffer", one.Ours * 1e3,
                         one.Peer * 1e3, "ms", 1.05);
  // Both into what the previous decode left: no allocation, no first touch.
  TIEBitmap kept;
  kept.FileThreshold = INT64_MAX;
  std::vector<uint8_t> keptRGBA;
  // Both targets start out empty, so the first decode on each side still has to size them; the
  // later ones find them at the right size.
  const auto reuse = peer_compare::TimeAlternately(peer_compare::Rounds(41), [&] { LoadOursInto(data, kept); },
                                                   [&] { LoadDirectRGBA(data, &keptRGBA); });
  peer_compare::PrintRow("PNG decode 1024 x 1024 RGBA into a kept picture vs libpng into a kept RGBA buffer",
                         reuse.Ours * 1e3, reuse.Peer * 1e3, "ms", 1.05);
}

// Counts decoded pixels with alpha, 48,000,000 bytes, not the encoded file. The PNG, BMP and
// memcpy rates are therefore directly comparable.
const int64_t kBytes = int64_t(W) * H * 4;

void BM_PNGSave(benchmark::State& st) {
  platform::TMemoryStream out;
  for (auto _ : st) SaveOurs(out, int32_t(st.range(0)));
  st.SetBytesProcessed(st.iterations() * kBytes);
}
BENCHMARK(BM_PNGSave)->Arg(9)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PNGSaveLibpngAlone(benchmark::State& st) {
  platform::TMemoryStream out;
  for (auto _ : st) SaveDirect(out, int32_t(st.range(0)));
  st.SetBytesProcessed(st.iterations() * kBytes);
}
BENCHMARK(BM_PNGSaveLibpngAlone)->Arg(9)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PNGLoad(benchmark::State& st) {
  platform::TMemoryStream data;
  // Encoded once outside the timed loop, so the level changes what is decoded while only the
  // decoding is measured.
  SaveOurs(data, int32_t(st.range(0)));
  for (auto _ : st) LoadOurs(data);
  st.SetBytesProcessed(st.iterations() * kBytes);
}
BENCHMARK(BM_PNGLoad)->Arg(9)->Arg(1)->Unit(benchmark::kMillisecond);

// TGA (RLE, so without alpha: the 24-bit texture) and BMP (32-bit with alpha).
void SaveTGA(platform::TMemoryStream& out, TIEBitmap& b) {
  TIOParamsVals p(nullptr);
  p.TGACompressed = true;
  std::atomic<bool> ab{false};
  TIEProgressRec r = imaging_bench::Rec(ab);
  out.SetSize(0);
  WriteTGAStream(out, b, p, r);
}
TIEBitmap& Opaque() {
  static std::unique_ptr<TIEBitmap> b = [] {
    auto t = std::make_unique<TIEBitmap>();
    t->FileThreshold = INT64_MAX;
    if (!t->Allocate(W, H, ie24RGB)) std::abort();
    // Copies the colour rows alone and never asks for an alpha channel, so the picture matches
    // Texture() in colour but counts as 24-bit. HasAlphaChannel tells the two apart in
    // PrintRawFormatRows.
    for (int32_t y = 0; y < H; ++y) std::memcpy(t->ScanLine(y), Texture().ScanLine(y), size_t(W) * 3);
    return t;
  }();
  return *b;
}

void BM_TGASaveRLE(benchmark::State& st) {
  platform::TMemoryStream out;
  for (auto _ : st) SaveTGA(out, Opaque());
  st.SetBytesProcessed(st.iterations() * int64_t(W) * H * 3);
}
BENCHMARK(BM_TGASaveRLE)->Unit(benchmark::kMillisecond);

void BM_TGALoadRLE(benchmark::State& st) {
  platform::TMemoryStream data;
  SaveTGA(data, Opaque());
  for (auto _ : st) {
    // Built inside the loop, so each iteration includes allocating the picture, as a program
    // opening a file would.
    TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    TIOParamsVals p(nullptr);
    std::atomic<bool> ab{false};
    TIEProgressRec r = imaging_bench::Rec(ab);
    data.SetPosition(0);
    ReadTGAStream(data, b, p, false, r);
  }
  st.SetBytesProcessed(st.iterations() * int64_t(W) * H * 3);
}
BENCHMARK(BM_TGALoadRLE)->Unit(benchmark::kMillisecond);

void SaveBMP(platform::TMemoryStream& out) {
  TIOParamsVals p(nullptr);
  // Makes the alpha channel part of the saved file; BM_BMPLoad sets the same option for reading it
  // back.
  p.BMPHandleTransparency = true;
  std::atomic<bool> ab{false};
  TIEProgressRec r = imaging_bench::Rec(ab);
  out.SetSize(0);
  WriteBMPStream(out, Texture(), p, r);
}

void BM_BMPSave(benchmark::State& st) {
  platform::TMemoryStream out;
  for (auto _ : st) SaveBMP(out);
  st.SetBytesProcessed(st.iterations() * kBytes);
}
BENCHMARK(BM_BMPSave)->Unit(benchmark::kMillisecond);

void BM_BMPLoad(benchmark::State& st) {
  platform::TMemoryStream data;
  SaveBMP(data);
  for (auto _ : st) {
    TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    TIOParamsVals p(nullptr);
    p.BMPHandleTransparency = true;
    std::atomic<bool> ab{false};
    TIEProgressRec r = imaging_bench::Rec(ab);
    data.SetPosition(0);
    ReadBMPStream(data, b, p, false, r);
  }
  st.SetBytesProcessed(st.iterations() * kBytes);
}
BENCHMARK(BM_BMPLoad)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& st) {
  // Filling both blocks here touches their pages before timing starts, so the loop measures the
  // copy alone.
  std::vector<uint8_t> a(static_cast<size_t>(kBytes), 1);
  std::vector<uint8_t> b(static_cast<size_t>(kBytes));
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  st.SetBytesProcessed(st.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The raw formats against the memory traffic they cannot beat: a load against memcpy of
// the pixels into a block already touched, a save to a file against one write(2) of the
// bytes ours wrote.
// Into Into when given (a picture kept across loads), else into a fresh one.
void LoadInto(platform::TMemoryStream& in,
              void (*Read)(platform::TStream&, TIEBitmap&, TIOParamsVals&, bool, TIEProgressRec&),
              TIEBitmap* Into = nullptr) {
  // Constructed in either case, but it gets no pixel storage here. When Into is given it stays
  // unused.
  TIEBitmap fresh;
  fresh.FileThreshold = INT64_MAX;
  TIOParamsVals p(nullptr);
  p.BMPHandleTransparency = true;
  std::atomic<bool> ab{false};
  TIEProgressRec r = imaging_bench::Rec(ab);
  in.SetPosition(0);
  Read(in, Into ? *Into : fresh, p, false, r);
}

void SaveTo(platform::TStream& out, TIEBitmap& b, bool TGA, bool RLE) {
  TIOParamsVals p(nullptr);
  // The options of both formats are set whichever writer is picked below, so one function serves
  // all cases in the table.
  p.TGACompressed = RLE;
  p.BMPHandleTransparency = true;
  std::atomic<bool> ab{false};
  TIEProgressRec r = imaging_bench::Rec(ab);
  (TGA ? WriteTGAStream : WriteBMPStream)(out, b, p, r);
}

void PrintRawFormatRows() {
  const int rounds = peer_compare::Rounds(15);
  // The process id keeps runs going on at the same time out of each other's files.
  const std::string dir = std::filesystem::temp_directory_path() / ("ravelt-codec-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct TCase {
    const char* Name;
    TIEBitmap* Bitmap;
    bool TGA, RLE;
    // Limits handed to PrintRow, one for each kind of comparison. LoadTarget serves both load
    // rows, and a SaveMemTarget of 0 leaves out the save to memory.
    double LoadTarget, SaveMemTarget, SaveFileTarget;
  };
  const TCase cases[] = {
      {"TGA raw 24-bit", &Opaque(), true, false, 3, 0, 1.3},
      {"TGA RLE 24-bit", &Opaque(), true, true, 4, 5, 3},
      {"BMP 24-bit", &Opaque(), false, false, 1.5, 0, 1.3},
      {"BMP 32-bit with alpha", &Texture(), false, false, 1.5, 0, 1.3},
  };
  for (const TCase& c : cases) {
    platform::TMemoryStream file;
    // This one encoding serves three purposes: the input of both load rows, the size reserved for
    // the save to memory, and the bytes the write(2) peer puts on disk.
    SaveTo(file, *c.Bitmap, c.TGA, c.RLE);
    const bool withAlpha = c.Bitmap->HasAlphaChannel();
    // Bytes of bare pixel data, 48,000,000 with alpha and 36,000,000 without. The peers move this
    // much even when RLE makes the file smaller.
    const size_t pixels = size_t(W) * H * (withAlpha ? 4 : 3);
    std::vector<uint8_t> from(pixels, 1), to(pixels, 0);
    auto copy = [&] {
      std::memcpy(to.data(), from.data(), pixels);
      benchmark::DoNotOptimize(to.data());
    };
    // The pixels copied into a picture's planes (and its alpha), row by row.
    auto copyInto = [&](TIEBitmap& b) {
      const uint8_t* s = from.data();
      // s runs on into the alpha loop: the colour rows use the first 36,000,000 bytes of the block
      // and the alpha rows the remaining 12,000,000, which ends exactly at its size.
      for (int32_t y = 0; y < H; ++y, s += size_t(W) * 3) std::memcpy(b.ScanLine(y), s, size_t(W) * 3);
      if (withAlpha)
        for (int32_t y = 0; y < H; ++y, s += W) std::memcpy(b.GetAlphaChannel()->ScanLine(y), s, size_t(W));
      benchmark::DoNotOptimize(b.ScanLine(0));
    };
    auto allocate = [&](TIEBitmap& b) {
      b.FileThreshold = INT64_MAX;
      if (!b.Allocate(W, H, ie24RGB)) std::abort();
      // Called for its effect: asking for the alpha channel is what gives the new picture one, as
      // in BarkTexture.
      if (withAlpha) b.GetAlphaChannel();
    };
    const auto read = c.TGA ? ReadTGAStream : ReadBMPStream;
    const std::string task = std::string(c.Name) + " 4000 x 3000";
    // A load makes a fresh picture: the peer makes the same picture and copies the pixels in,
    // so that both pay the same allocation and first touch of its pages.
    const auto load = peer_compare::TimeAlternately(
        rounds, [&] { LoadInto(file, read); },
        [&] {
          // The picture is built and destroyed inside the timed call, matching the fresh bitmap in
          // LoadInto.
          TIEBitmap b;
          allocate(b);
          copyInto(b);
        });
    peer_compare::PrintRow(task + " load vs a fresh picture of the same size and memcpy", load.Ours * 1e3,
                           load.Peer * 1e3, "ms", c.LoadTarget);
    // Into a picture kept across loads against memcpy into a block already touched: the coder's
    // own work, without the allocation.
    TIEBitmap keptOurs, keptPeer;
    keptOurs.FileThreshold = INT64_MAX;
    allocate(keptPeer);
    // One untimed pass on each side sizes the pictures and touches their pages, so that this cost
    // stays out of the first timed round.
    LoadInto(file, read, &keptOurs);
    copyInto(keptPeer);
    const auto reload = peer_compare::TimeAlternately(
        rounds, [&] { LoadInto(file, read, &keptOurs); }, [&] { copyInto(keptPeer); });
    peer_compare::PrintRow(task + " load into a kept picture vs memcpy into it", reload.Ours * 1e3,
                           reload.Peer * 1e3, "ms", c.LoadTarget);
    if (c.SaveMemTarget > 0) {
      platform::TMemoryStream mem;
      // The same picture with the same options has already been encoded into file, so its size is
      // known in advance.
      mem.SetCapacity(file.Size());
      const auto save = peer_compare::TimeAlternately(
          rounds,
          [&] {
            mem.SetSize(0);
            SaveTo(mem, *c.Bitmap, c.TGA, c.RLE);
          },
          copy);
      peer_compare::PrintRow(task + " save to memory vs memcpy of the pixels", save.Ours * 1e3, save.Peer * 1e3,
                             "ms", c.SaveMemTarget);
    }
    const std::string ours = dir + "/ours", peer = dir + "/peer";
    const auto save = peer_compare::TimeAlternately(
        rounds,
        [&] {
          // The stream lives inside the timed call, so opening and closing the file count for ours
          // as they do for the peer.
          platform::TFileStream f(ours, platform::fmCreate);
          SaveTo(f, *c.Bitmap, c.TGA, c.RLE);
        },
        [&] {
          // O_TRUNC empties the file that the previous round left, so each round writes it from
          // the start.
          const int fd = ::open(peer.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
          if (fd < 0) return;
          benchmark::DoNotOptimize(::write(fd, file.Memory(), size_t(file.Size())));
          ::close(fd);
        });
    peer_compare::PrintRow(task + " save to a file vs one write(2)", save.Ours * 1e3, save.Peer * 1e3, "ms",
                           c.SaveFileTarget);
  }
  // Every case reuses the same two file names, so the folder is removed once, after the last case.
  std::filesystem::remove_all(dir);
}

}  // namespace

// Does the start and end itself rather than through RunImagingBenchmarks, because the comparison
// rows need the imaging start-up and have to print before the registered benchmarks run.
int main(int argc, char** argv) {
  IEStaticInit();
  benchmark::Initialize(&argc, argv);
  // RAVELT_BENCH_ROWS=png-decode (or png-overhead, raw) prints only those rows.
  const char* only = std::getenv("RAVELT_BENCH_ROWS");
  // Looks for the row name anywhere in the variable's value, so "png-decode,raw" selects two
  // groups. When the variable is not set, every group prints. The registered benchmarks below run
  // in either case.
  auto Rows = [&](const char* name) { return !only || std::strstr(only, name) != nullptr; };
  if (Rows("png-overhead")) PrintPNGOverhead();
  if (Rows("png-decode")) PrintPNGDecodeRow();
  if (Rows("raw")) PrintRawFormatRows();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  IEStaticFinal();
  return 0;
}
