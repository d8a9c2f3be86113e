#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/codec_run.h"
#include "common/pipe_stream.h"
#include "common/test_paths.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/core/ie_defaults.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_alpha_sample.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

std::string Tga(const std::string& n) { return FixturePath("imaging/tga/" + n); }

using TCodecRun = testing_support::TCodecRun<ReadTGAStream>;

TEST(TgaRead, ToolFilesLoadPixelEqual) {
  const struct {
    const char* File;
    const char* Ref;
  } cases[] = {{"im_rle.tga", "im_rle.ppm"},    {"im_none.tga", "im_none.ppm"},  {"nb_rgb.tga", "rgb.ppm"},
               {"nb_rgb_norle.tga", "rgb.ppm"}, {"nb_gray.tga", "gray.pgm"}, {"nb_cmap.tga", "cmap.ppm"},
               {"nb_mono.tga", "mono.pbm"},     {"im_alpha.tga", "im_alpha.ppm"}};
  for (const auto& c : cases) {
    TCodecRun r;
    r.LoadFile(Tga(c.File));
    ASSERT_FALSE(r.Aborting) << c.File;
    EXPECT_EQ(codec_test::DiffCount(r.Bitmap, codec_test::ReadPNM(Tga(c.Ref))), 0) << c.File;
  }
  TCodecRun a;
  a.LoadFile(Tga("im_alpha.tga"));
  ASSERT_TRUE(a.Bitmap.HasAlphaChannel());
  EXPECT_EQ(codec_test::AlphaDiffCount(a.Bitmap, codec_test::ReadPNM(Tga("im_alpha.alpha.pgm"))), 0);
}

TEST(TgaRead, HostileHeadersAbortWithoutCrash) {
  std::vector<uint8_t> data = codec_test::ReadAll(Tga("nb_cmap.tga"));
  // Colour map of 1000 entries starting at 200: far past the 256-entry palette.
  std::vector<uint8_t> big = data;
  big[3] = 200, big[4] = 0, big[5] = 0xE8, big[6] = 0x03;
  // Only the intact file loads: every cut, and the map that runs past the end of the file,
  // abort.
  for (size_t len : {size_t(0), size_t(10), size_t(18), size_t(100), data.size() / 2, data.size()}) {
    for (auto* src : {&data, &big}) {
      platform::TMemoryStream s;
      s.Write(src->data(), int64_t(std::min(len, src->size())));
      s.SetPosition(0);
      TCodecRun r;
      r.Load(s);
      EXPECT_EQ(bool(r.Aborting), src == &big || len < data.size()) << len << (src == &big ? " big map" : "");
    }
  }
}

// A 2x3 24-bit file cut short, read into the image that held the same file complete:
// what is missing reads as zero bytes (black), in the cut row and in the rows below it, and
// the cut file is reported as damaged.
TEST(TgaRead, DataCutShortReadsAsZeroBytesInAReusedImage) {
  auto file = [](uint8_t type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f(18, 0);
    f[2] = type, f[12] = 2, f[14] = 3, f[16] = 24;
    f.insert(f.end(), data.begin(), data.end());
    return f;
  };
  const std::vector<uint8_t> white(18, 0xFF);
  struct Case {
    const char* Name;
    std::vector<uint8_t> Full, Cut;
    uint8_t CutRowFirstBlue;
  };
  const Case cases[] = {
      {"plain", file(2, white), file(2, std::vector<uint8_t>(7, 0xFF)), 0xFF},
      {"runs", file(10, {0x85, 0xFF, 0xFF, 0xFF}), file(10, {0x81, 0xFF, 0xFF, 0xFF, 0x01, 0xFF}), 0xFF},
  };
  for (const Case& c : cases) {
    TCodecRun r;
    for (const auto* bytes : {&c.Full, &c.Cut}) {
      platform::TMemoryStream s;
      s.Write(bytes->data(), int64_t(bytes->size()));
      s.SetPosition(0);
      r.Load(s);
      ASSERT_EQ(bool(r.Aborting), bytes == &c.Cut) << c.Name;
    }
    // Bottom-up: the first row of data is the image's last row.
    auto px = [&](int32_t x, int32_t y) { return static_cast<uint8_t*>(r.Bitmap.ScanLine(y)) + x * 3; };
    EXPECT_EQ(px(1, 2)[0], 0xFF) << c.Name;
    EXPECT_EQ(px(0, 1)[0], c.CutRowFirstBlue) << c.Name;
    EXPECT_EQ(px(0, 1)[1], 0) << c.Name;
    for (int32_t x = 0; x < 2; ++x) {
      EXPECT_EQ(px(1, 1)[x], 0) << c.Name;
      for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(px(x, 0)[k], 0) << c.Name << x << k;
    }
  }
}

// Rows wider than the reader's read-ahead, in every depth it decodes, stored right to left or
// not, whole or cut in the middle of the second row: each pixel as the format defines it,
// zero bytes where the file ends.
TEST(TgaRead, WideRowsOfEveryDepthDecodePixelByPixel) {
  constexpr int32_t W = 3001, H = 2;
  struct Case {
    uint8_t Type, Depth;
  };
  for (const Case c : {Case{3, 8}, Case{2, 16}, Case{2, 24}, Case{2, 32}, Case{10, 24}, Case{10, 32}}) {
    const int32_t n = c.Depth / 8;
    std::vector<uint8_t> pixels(size_t(W) * H * n);
    uint32_t seed = 5;
    for (auto& b : pixels) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    // Some runs for the run-length files: the second half of each row repeats one pixel.
    for (int32_t k = 0; k < H; ++k)
      for (int32_t x = W / 2; x < W; ++x)
        std::memcpy(&pixels[(size_t(k) * W + x) * n], &pixels[(size_t(k) * W + W / 2) * n], size_t(n));
    for (const bool mirrored : {false, true}) {
      for (const bool cut : {false, true}) {
        if (mirrored && c.Depth == 16) continue;
        std::vector<uint8_t> f(18, 0);
        f[2] = c.Type, f[12] = W & 255, f[13] = W >> 8, f[14] = H, f[16] = c.Depth, f[17] = mirrored ? 0x10 : 0;
        // Cut where the second row is half read.
        size_t cutAt = 18 + size_t(W + W / 2) * n;
        if (c.Type == 10) {
          std::vector<uint8_t> packed(pixels.size() * 2);
          for (int32_t k = 0; k < H; ++k) {
            f.insert(f.end(), packed.begin(),
                     packed.begin() + TGAEncodeRow(&pixels[size_t(k) * W * n], W, n, packed.data()));
            if (k == 0) cutAt = f.size() + 100;
          }
        } else {
          f.insert(f.end(), pixels.begin(), pixels.end());
        }
        if (cut) f.resize(cutAt);
        TCodecRun r;
        r.LoadBytes(f);
        ASSERT_EQ(bool(r.Aborting), cut) << int(c.Depth);
        ASSERT_EQ(r.Bitmap.HasAlphaChannel(), c.Depth == 32) << int(c.Depth);
        // Which file pixels the file holds: up to the cut for raw files; for run-length
        // files the first row is enough to check.
        const int32_t whole = cut ? (c.Type == 10 ? W : W + W / 2) : W * H;
        for (int32_t k = 0; k < H; ++k) {
          // Bottom-up: the first row of data is the image's last row.
          auto* row = static_cast<const uint8_t*>(r.Bitmap.ScanLine(H - 1 - k));
          auto* a = c.Depth == 32 ? static_cast<const uint8_t*>(r.Bitmap.GetAlphaChannel()->ScanLine(H - 1 - k))
                                  : nullptr;
          for (int32_t i = 0; i < W; ++i) {
            if (c.Type == 10 && cut && k == 1) break;
            const int32_t x = mirrored && c.Depth != 16 ? W - 1 - i : i;
            uint8_t v[4] = {};
            if (k * W + i < whole) std::memcpy(v, &pixels[(size_t(k) * W + i) * n], size_t(n));
            uint8_t want[4] = {v[0], v[1], v[2], v[3]};
            if (c.Depth == 8) want[1] = want[2] = v[0];
            if (c.Depth == 16) {
              const uint32_t p16 = v[0] | v[1] << 8;
              want[0] = uint8_t((p16 & 31) << 3), want[1] = uint8_t((p16 >> 5 & 31) << 3),
              want[2] = uint8_t((p16 >> 10 & 31) << 3);
            }
            ASSERT_EQ(std::memcmp(row + x * 3, want, 3), 0) << int(c.Depth) << mirrored << cut << " " << k << " " << i;
            if (a) {
              ASSERT_EQ(a[x], want[3]) << k << " " << i;
            }
          }
        }
      }
    }
  }
}

// One bit per pixel is written as 8-bit indices into a two-entry colour map, which netpbm and
// ImageMagick read (neither takes a 1-bit TGA): a bilevel image in black and white, a picture
// of two colours in its own two, the darker first.
// Run-length packets of every length that run on over row ends (as other writers make
// them), in files long enough for whole packets to be decoded from the read-ahead.
TEST(TgaRead, RunLengthPacketsAcrossRowEndsDecodeInOrder) {
  constexpr int32_t W = 100, H = 40;
  for (const int32_t depth : {24, 32}) {
    const int32_t n = depth / 8;
    std::vector<uint8_t> f(18, 0), want;
    f[2] = 10, f[12] = W, f[14] = H, f[16] = uint8_t(depth), f[17] = uint8_t(0x20 | (depth == 32 ? 8 : 0));
    uint32_t seed = 9;
    auto next = [&] { return uint8_t((seed = seed * 1664525u + 1013904223u) >> 24); };
    for (int32_t len = 1, k = 0; want.size() < size_t(W) * H * n; len = (len + 36) % 128 + 1, ++k) {
      const bool run = k % 2 == 0;
      f.push_back(uint8_t((run ? 128 : 0) + len - 1));
      std::vector<uint8_t> px(size_t(run ? 1 : len) * n);
      for (auto& b : px) b = next();
      f.insert(f.end(), px.begin(), px.end());
      for (int32_t i = 0; i < len; ++i) {
        const int32_t at = run ? 0 : i * n;
        want.insert(want.end(), px.begin() + at, px.begin() + at + n);
      }
    }
    TCodecRun r;
    r.LoadBytes(f);
    ASSERT_FALSE(r.Aborting) << depth;
    for (int32_t y = 0; y < H; ++y) {
      auto* row = static_cast<const uint8_t*>(r.Bitmap.ScanLine(y));
      for (int32_t x = 0; x < W; ++x) {
        const uint8_t* w = &want[(size_t(y) * W + x) * n];
        ASSERT_EQ(std::memcmp(row + x * 3, w, 3), 0) << depth << " at " << x << ", " << y;
        if (depth == 32) {
          ASSERT_EQ(static_cast<const uint8_t*>(r.Bitmap.GetAlphaChannel()->ScanLine(y))[x], w[3]) << x << ", " << y;
        }
      }
    }
  }
}

TEST(TgaWriteInterop, OneBitImagesAreWrittenColourMapped) {
  if (!std::filesystem::exists("/usr/bin/tgatoppm") || !std::filesystem::exists("/usr/bin/convert"))
    GTEST_SKIP() << "netpbm or ImageMagick missing";
  TIEBitmap bits(13, 5, ie1g), two(13, 5, ie24RGB);
  const TRGB red{0, 0, 255}, blue{255, 0, 0};  // blue, green, red bytes
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      const bool on = (x * 3 + y) % 4 == 0;
      auto* row = static_cast<uint8_t*>(bits.ScanLine(y));
      row[x >> 3] = on ? uint8_t(row[x >> 3] | (0x80 >> (x & 7))) : uint8_t(row[x >> 3] & ~(0x80 >> (x & 7)));
      two.SetPixel24(x, y, on ? red : blue);
    }
  testing_support::TempDir dir;
  for (TIEBitmap* src : {&bits, &two}) {
    const bool colours = src == &two;
    TIOParamsVals p(nullptr);
    p.SamplesPerPixel = 1, p.BitsPerSample = 1;
    p.TGACompressed = true;
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    platform::TMemoryStream out;
    WriteTGAStream(out, *src, p, rec);
    ASSERT_FALSE(aborting);
    const uint8_t* h = out.Memory();
    EXPECT_EQ(h[1], 1) << colours;   // colour map present
    EXPECT_EQ(h[2], 1) << colours;   // colour-mapped, uncompressed
    EXPECT_EQ(h[5] | h[6] << 8, 2) << colours;
    EXPECT_EQ(h[16], 8) << colours;
    const uint8_t* map = h + 18 + h[0];
    const TRGB entry0{map[0], map[1], map[2]};
    EXPECT_EQ(entry0, (colours ? blue : TRGB{0, 0, 0})) << colours;
    out.SaveToFile(dir.File("o.tga"));
    for (const std::string& tool : {"/usr/bin/tgatoppm " + dir.File("o.tga") + " > ",
                                   "/usr/bin/convert " + dir.File("o.tga") + " -depth 8 ppm:"}) {
      ASSERT_EQ(std::system((tool + dir.File("o.ppm") + " 2>/dev/null").c_str()), 0) << tool;
      EXPECT_EQ(codec_test::DiffCount(*src, codec_test::ReadPNM(dir.File("o.ppm"))), 0) << tool << colours;
    }
    out.SetPosition(0);
    TCodecRun back;
    back.Load(out);
    ASSERT_FALSE(back.Aborting);
    EXPECT_EQ(codec_test::DiffCount(back.Bitmap, codec_test::ReadPNM(dir.File("o.ppm"))), 0) << colours;
  }
}

// Mostly short run-length packets of 24-bit pixels, runs and literals at random, running on
// over row ends, as a grainy picture makes them: each pixel in place whether the file is read
// where it lies in memory or through a stream that is not; cut short, both give the same
// picture and the abort flag.
TEST(TgaRead, ShortPacketsDecodeAlikeFromMemoryAndFromOtherStreams) {
  constexpr int32_t W = 203, H = 30;
  std::vector<uint8_t> f(18, 0), want;
  f[2] = 10, f[12] = W, f[14] = H, f[16] = 24, f[17] = 0x20;
  uint32_t seed = 3;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  const int32_t lengths[] = {1, 1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 19, 128};
  while (want.size() < size_t(W) * H * 3) {
    const bool run = next() % 5 != 0;
    const int32_t len = lengths[next() % std::size(lengths)];
    f.push_back(uint8_t((run ? 128 : 0) + len - 1));
    for (int32_t i = 0; i < len; ++i) {
      if (!run || i == 0)
        for (int k = 0; k < 3; ++k) f.push_back(uint8_t(next()));
      want.insert(want.end(), f.end() - 3, f.end());
    }
  }
  // The last packet may run past the picture; what it holds beyond is not read.
  want.resize(size_t(W) * H * 3);
  auto pixels = [](TCodecRun& r) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < H; ++y) {
      auto* row = static_cast<const uint8_t*>(r.Bitmap.ScanLine(y));
      v.insert(v.end(), row, row + W * 3);
    }
    return v;
  };
  for (const size_t size : {f.size(), f.size() / 2, size_t(18 + 1000)}) {
    const std::vector<uint8_t> data(f.begin(), f.begin() + int64_t(size));
    TCodecRun inMemory, streamed;
    inMemory.LoadBytes(data);
    platform::TStringStream s(std::string(data.begin(), data.end()));
    streamed.Load(s);
    const bool whole = size == f.size();
    EXPECT_EQ(bool(inMemory.Aborting), !whole) << size;
    EXPECT_EQ(bool(streamed.Aborting), !whole) << size;
    const auto got = pixels(inMemory);
    ASSERT_EQ(got, pixels(streamed)) << size;
    if (whole) {
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "pixel " << i / 3;
    }
  }
}

TEST(TgaWrite, RleRunsNeverExceed128Pixels) {
  std::vector<uint8_t> row(300 * 3, 7), out(300 * 4 + 8);
  int32_t n = TGAEncodeRow(row.data(), 300, 3, out.data());
  EXPECT_EQ(n, 3 * 4);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[4], 0xFF);
  EXPECT_EQ(out[8], 0x80 + 43);
}

namespace {

// Packets as the format's rules read, one pixel at a time: a run of 2 to 128 equal pixels, or
// up to 128 literal pixels ended before a pair of equal ones.
std::vector<uint8_t> PlainPackets(const uint8_t* Row, int32_t Count, int32_t N) {
  auto same = [&](int32_t a, int32_t b) { return std::memcmp(Row + a * N, Row + b * N, size_t(N)) == 0; };
  std::vector<uint8_t> out;
  for (int32_t p = 0; p < Count;) {
    int32_t run = 1;
    while (p + run < Count && run < 128 && same(p, p + run)) ++run;
    const bool repeat = run >= 2;
    int32_t n = run;
    if (!repeat)
      while (p + n < Count && n < 128 && !(p + n + 1 < Count && same(p + n, p + n + 1))) ++n;
    out.push_back(uint8_t((repeat ? 128 : 0) + n - 1));
    out.insert(out.end(), Row + p * N, Row + (p + (repeat ? 1 : n)) * N);
    p += n;
  }
  return out;
}

}  // namespace

// Equal pairs at every offset within and across the encoder's groups of pixels, literal
// stretches longer than a packet, and rows that end on a pair or a single pixel.
TEST(TgaWrite, RlePacketsMatchPlainEncoding) {
  for (const int32_t n : {1, 2, 3, 4}) {
    for (const int32_t w : {1, 2, 3, 6, 7, 8, 11, 12, 13, 130, 300, 1000}) {
      for (const int32_t spacing : {2, 3, 5, 6, 7, 200}) {
        std::vector<uint8_t> row(size_t(w) * n);
        uint32_t seed = uint32_t(w * 31 + spacing);
        for (auto& b : row) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        for (int32_t x = 1; x < w; ++x)
          if (x % spacing == 0) std::memcpy(&row[size_t(x) * n], &row[size_t(x - 1) * n], size_t(n));
        std::vector<uint8_t> out(size_t(w) * (n + 1) + 8);
        out.resize(size_t(TGAEncodeRow(row.data(), w, n, out.data())));
        EXPECT_EQ(out, PlainPackets(row.data(), w, n)) << n << " bytes, width " << w << ", spacing " << spacing;
      }
    }
  }
}

// Rows made of groups of equal pixels of the listed lengths (1: a pixel unlike both
// neighbours): runs that split at 128 pixels and leave one pixel over, which starts a literal,
// literals longer than a packet, groups at the row's ends; then random mixes of such lengths.
TEST(TgaWrite, RlePacketsOfGroupedPixelsMatchPlainEncoding) {
  const std::vector<std::vector<int32_t>> tables = {
      {129, 1, 1, 2},     {129, 2},       {129, 1},      {257, 3, 1},   {130, 128, 1, 1, 1},
      {1, 1, 129, 1, 1},  {2, 1, 1, 1, 2}, {1, 2, 1, 2, 1}, {3, 4, 5, 6, 7, 8, 1, 1, 1, 1, 1, 1, 1, 1, 2},
      {1},                {2},            {40, 1},       {1, 40},       {300}};
  std::vector<std::vector<int32_t>> groups = tables;
  uint32_t seed = 17;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  const int32_t lengths[] = {1, 1, 1, 1, 2, 2, 3, 4, 5, 6, 7, 19, 20, 127, 128, 129, 130};
  for (int32_t r = 0; r < 200; ++r) {
    std::vector<int32_t> g(size_t(1 + next() % 40));
    for (auto& l : g) l = lengths[next() % std::size(lengths)];
    groups.push_back(g);
  }
  for (const auto& g : groups) {
    std::vector<uint8_t> row;
    uint8_t last[3] = {0, 0, 0};
    for (const int32_t len : g) {
      // A colour unlike the previous group's in one byte or another.
      uint8_t c[3];
      do c[0] = uint8_t(next()), c[1] = uint8_t(next() % 3), c[2] = uint8_t(next() % 2);
      while (std::memcmp(c, last, 3) == 0);
      std::memcpy(last, c, 3);
      for (int32_t i = 0; i < len; ++i) row.insert(row.end(), c, c + 3);
    }
    const auto w = int32_t(row.size() / 3);
    std::vector<uint8_t> out(size_t(w) * 4 + 8);
    out.resize(size_t(TGAEncodeRow(row.data(), w, 3, out.data())));
    ASSERT_EQ(out, PlainPackets(row.data(), w, 3)) << "width " << w << ", groups " << g.size() << " from " << g[0];
  }
}

TEST(TgaWrite, TextureRoundTripsWithExtensionArea) {
  TCodecRun src;
  src.LoadFile(Tga("nb_rgb.tga"));
  ASSERT_FALSE(src.Aborting);
  TIOParamsVals p(nullptr);
  p.TGAAuthor = "VENDRIL PROJECT";
  p.TGAImageName = "bark";
  p.TGADescriptor = "tex";
  p.TGACompressed = true;
  p.TGADate = platform::EncodeDate(2026, 12, 12) + platform::EncodeTime(10, 11, 12, 0);
  platform::TMemoryStream out;
  std::atomic<bool> ab{false};
  TIEProgressRec rec;
  rec.Aborting = &ab;
  WriteTGAStream(out, src.Bitmap, p, rec);
  ASSERT_FALSE(ab);
  const uint8_t* m = out.Memory();
  const int64_t size = out.Size();
  EXPECT_EQ(m[2], 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m + size - 18)), "TRUEVISION-XFILE.");
  EXPECT_EQ(m[size - 1], 0);
  const uint32_t ext = m[size - 26] | m[size - 25] << 8;
  EXPECT_EQ(m[ext] | m[ext + 1] << 8, 495);

  for (int round = 0; round < 2; ++round) {
    out.SetPosition(0);
    TCodecRun back;
    back.Load(out);
    ASSERT_FALSE(back.Aborting);
    EXPECT_EQ(codec_test::DiffCount(back.Bitmap, codec_test::ReadPNM(Tga("rgb.ppm"))), 0);
    EXPECT_EQ(back.Params.TGAAuthor, "VENDRIL PROJECT");
    EXPECT_EQ(back.Params.TGAImageName, "bark");
    EXPECT_EQ(back.Params.TGADescriptor, "tex");
    EXPECT_EQ(std::llround(back.Params.TGADate * 86400), std::llround(p.TGADate * 86400));
    // Saving what was read must not grow the image ID.
    out.SetSize(0);
    WriteTGAStream(out, back.Bitmap, back.Params, rec);
  }

  if (std::filesystem::exists("/usr/bin/convert")) {
    testing_support::TempDir dir;
    out.SaveToFile(dir.File("t.tga"));
    ASSERT_EQ(std::system(("/usr/bin/convert " + dir.File("t.tga") + " " + dir.File("t.ppm")).c_str()), 0);
    EXPECT_EQ(codec_test::DiffCount(src.Bitmap, codec_test::ReadPNM(dir.File("t.ppm"))), 0);
  }
}

// The program's textures, as its writer laid them out before it gave the extension area's size:
// the area right before the footer, its size field 0. Every field of the area loads, by every
// route: the file alone, with another file after it in one stream (each load stops at its own
// file's end), from a pipe, and the header of run-length data alone (whose pixels' end is not
// known, so the footer is found at the stream's end).
TEST(TgaRead, ExtensionAreaOfSizeZeroBeforeItsFooterLoadsWhole) {
  TCodecRun src;
  src.LoadFile(Tga("nb_rgb.tga"));
  ASSERT_FALSE(src.Aborting);
  TIOParamsVals p(nullptr);
  p.TGAAuthor = "VENDRIL PROJECT";
  p.TGAImageName = "bark";
  p.TGACompressed = true;
  p.TGADate = platform::EncodeDate(2019, 3, 4) + platform::EncodeTime(5, 6, 7, 0);
  p.TGABackground = TRGB{30, 20, 10};
  p.TGAAspectRatio = 1.25;
  p.TGAGamma = 1.8;
  platform::TMemoryStream out;
  std::atomic<bool> ab{false};
  TIEProgressRec rec;
  rec.Aborting = &ab;
  WriteTGAStream(out, src.Bitmap, p, rec);
  ASSERT_FALSE(ab);
  std::vector<uint8_t> stored(out.Memory(), out.Memory() + out.Size());
  const size_t ext = stored[stored.size() - 26] | stored[stored.size() - 25] << 8;
  ASSERT_EQ(ext + 495 + 26, stored.size());
  stored[ext] = stored[ext + 1] = 0;
  auto expectFields = [&](const TIOParamsVals& b) {
    EXPECT_EQ(b.TGAAuthor, "VENDRIL PROJECT");
    EXPECT_EQ(b.TGAImageName, "bark");
    EXPECT_EQ(std::llround(b.TGADate * 86400), std::llround(p.TGADate * 86400));
    EXPECT_EQ(b.TGABackground, p.TGABackground);
    EXPECT_DOUBLE_EQ(b.TGAAspectRatio, 1.25);
    EXPECT_DOUBLE_EQ(b.TGAGamma, 1.8);
  };
  const codec_test::TRef ref = codec_test::ReadPNM(Tga("rgb.ppm"));
  {
    SCOPED_TRACE("alone, and followed by another file");
    platform::TMemoryStream m;
    m.WriteBuffer(stored.data(), int64_t(stored.size()));
    m.WriteBuffer(out.Memory(), out.Size());
    m.SetPosition(0);
    TCodecRun first;
    first.Load(m);
    ASSERT_FALSE(first.Aborting);
    EXPECT_EQ(codec_test::DiffCount(first.Bitmap, ref), 0);
    expectFields(first.Params);
    EXPECT_EQ(m.Position(), int64_t(stored.size()));
    TCodecRun second;
    second.Load(m);
    ASSERT_FALSE(second.Aborting);
    expectFields(second.Params);
    EXPECT_EQ(m.Position(), m.Size());
  }
  {
    SCOPED_TRACE("from a pipe, followed by another file");
    std::vector<uint8_t> both = stored;
    both.insert(both.end(), out.Memory(), out.Memory() + out.Size());
    testing_support::TPipeStream pipe(both);
    TVoradIrIO io(nullptr);
    for (int32_t k = 0; k < 2; ++k) {
      io.LoadFromStreamFormat(pipe, ioTGA);
      ASSERT_FALSE(io.Aborting);
      EXPECT_EQ(codec_test::DiffCount(*io.IEBitmap(), ref), 0);
      expectFields(io.Params());
    }
  }
  {
    SCOPED_TRACE("the header alone");
    TCodecRun head;
    head.LoadBytes(stored, true);
    ASSERT_FALSE(head.Aborting);
    expectFields(head.Params);
  }
}

TEST(TgaWrite, AlphaImageWritesUncompressed32Bit) {
  TCodecRun src;
  src.LoadFile(Tga("im_alpha.tga"));
  ASSERT_TRUE(src.Bitmap.HasAlphaChannel());
  TIOParamsVals p(nullptr);
  platform::TMemoryStream out;
  WriteTGAStream(out, src.Bitmap, p, src.Rec);
  EXPECT_FALSE(p.TGACompressed);
  EXPECT_EQ(out.Memory()[16], 32);
  out.SetPosition(0);
  TCodecRun back;
  back.Load(out);
  EXPECT_EQ(codec_test::DiffCount(back.Bitmap, codec_test::ReadPNM(Tga("im_alpha.ppm"))), 0);
  EXPECT_EQ(codec_test::AlphaDiffCount(back.Bitmap, codec_test::ReadPNM(Tga("im_alpha.alpha.pgm"))), 0);
}

// The depth the params ask for (that of the file the image came from) does not drop the
// alpha: one and four bits, a palette, grey levels, compressed or not, ie1g or ie8p pixels.
TEST(TgaWrite, AlphaIsKeptWhateverDepthIsAsked) {
  const struct {
    TIEPixelFormat Format;
    int32_t Bits;
    bool Grey, Compressed;
  } cases[] = {{ie24RGB, 1, false, false}, {ie24RGB, 1, false, true}, {ie1g, 1, false, true},
               {ie24RGB, 4, false, false}, {ie8p, 8, false, true},    {ie24RGB, 8, true, false}};
  for (const auto& c : cases) {
    auto src = codec_test::AlphaSample(c.Format);
    ASSERT_TRUE(src);
    TIOParamsVals p(nullptr);
    p.SamplesPerPixel = 1, p.BitsPerSample = c.Bits, p.TGAGrayLevel = c.Grey, p.TGACompressed = c.Compressed;
    codec_test::TWriteRec w;
    platform::TMemoryStream out;
    WriteTGAStream(out, *src, p, w.Rec);
    ASSERT_FALSE(w.Aborting);
    const std::string what = std::to_string(int(c.Format)) + " " + std::to_string(c.Bits);
    EXPECT_EQ(out.Memory()[16], 32) << what;
    out.SetPosition(0);
    TCodecRun back;
    back.Load(out);
    EXPECT_EQ(codec_test::AlphaSampleDiff(back.Bitmap), 0) << what;
  }
}

// Grey levels of TGAGrayLevel output follow the library's grey weights, which a caller may
// change.
TEST(TgaWrite, GreyLevelsFollowTheLibraryWeights) {
  TIEBitmap src(3, 1, ie24RGB);
  src.SetPixel24(0, 0, TRGB{10, 20, 200});  // blue, green, red
  src.SetPixel24(1, 0, TRGB{200, 20, 10});
  src.SetPixel24(2, 0, TRGB{0, 250, 0});
  const int32_t saved[3] = {IEGrayWeightR, IEGrayWeightG, IEGrayWeightB};
  IEGrayWeightR = 50, IEGrayWeightG = 0, IEGrayWeightB = 50;
  TIOParamsVals p(nullptr);
  p.SamplesPerPixel = 1, p.BitsPerSample = 8, p.TGAGrayLevel = true, p.TGACompressed = false;
  codec_test::TWriteRec w;
  platform::TMemoryStream out;
  WriteTGAStream(out, src, p, w.Rec);
  IEGrayWeightR = saved[0], IEGrayWeightG = saved[1], IEGrayWeightB = saved[2];
  ASSERT_FALSE(w.Aborting);
  const uint8_t* h = out.Memory();
  ASSERT_EQ(h[2], 3);  // grey, uncompressed
  const uint8_t* px = h + 18 + h[0];
  EXPECT_EQ(std::vector<uint8_t>(px, px + 3), (std::vector<uint8_t>{105, 105, 0}));
}

// Four bits are written as 8-bit indices into a 16-entry colour map, which other readers take
// (none reads 4-bit TGA pixels); the params hold the 16 colours written.
TEST(TgaWriteInterop, FourBitsGiveASixteenEntryColourMap) {
  if (!std::filesystem::exists("/usr/bin/tgatoppm") || !std::filesystem::exists("/usr/bin/convert"))
    GTEST_SKIP() << "netpbm or ImageMagick missing";
  TIEBitmap src(20, 4, ie24RGB);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 20; ++x) src.SetPixel24(x, y, TRGB{uint8_t((x % 4) * 80), uint8_t(y * 80), 40});
  TIOParamsVals p(nullptr);
  p.SamplesPerPixel = 1, p.BitsPerSample = 4, p.TGACompressed = true;
  codec_test::TWriteRec w;
  platform::TMemoryStream out;
  WriteTGAStream(out, src, p, w.Rec);
  ASSERT_FALSE(w.Aborting);
  EXPECT_EQ(p.ColorMapCount, 16);
  EXPECT_FALSE(p.TGACompressed);
  const uint8_t* h = out.Memory();
  EXPECT_EQ(h[1], 1);  // colour map present
  EXPECT_EQ(h[2], 1);  // colour-mapped, uncompressed
  EXPECT_EQ(h[5] | h[6] << 8, 16);
  EXPECT_EQ(h[16], 8);
  testing_support::TempDir dir;
  out.SaveToFile(dir.File("o.tga"));
  for (const std::string& tool : {"/usr/bin/tgatoppm " + dir.File("o.tga") + " > ",
                                 "/usr/bin/convert " + dir.File("o.tga") + " -depth 8 ppm:"}) {
    ASSERT_EQ(std::system((tool + dir.File("o.ppm") + " 2>/dev/null").c_str()), 0) << tool;
    EXPECT_EQ(codec_test::DiffCount(src, codec_test::ReadPNM(dir.File("o.ppm"))), 0) << tool;
  }
  out.SetPosition(0);
  TCodecRun back;
  back.Load(out);
  ASSERT_FALSE(back.Aborting);
  EXPECT_EQ(codec_test::DiffCount(back.Bitmap, codec_test::ReadPNM(dir.File("o.ppm"))), 0);
}

TEST(TgaWrite, RawRowsSavedToAFileMatchTheBytesSavedToMemory) {
  // More rows than one gathered write takes, in memory and in a backing file.
  for (const TIELocation where : {ieMemory, ieFile}) {
    TIEBitmap pic(5, 1500, ie24RGB);
    ASSERT_TRUE(pic.SetLocation(where));
    for (int32_t y = 0; y < pic.Height(); ++y) {
      auto* row = static_cast<uint8_t*>(pic.ScanLine(y));
      for (int32_t i = 0; i < 15; ++i) row[i] = uint8_t(y * 31 + i);
    }
    TIOParamsVals p(nullptr);
    p.TGACompressed = false;
    std::atomic<bool> ab{false};
    TIEProgressRec rec;
    rec.Aborting = &ab;
    platform::TMemoryStream mem;
    mem.WriteBuffer("lead", 4);  // the image need not start the stream
    WriteTGAStream(mem, pic, p, rec);
    ASSERT_FALSE(ab);
    testing_support::TempDir dir;
    {
      platform::TFileStream f(dir.File("raw.tga"), platform::fmCreate);
      f.WriteBuffer("lead", 4);
      WriteTGAStream(f, pic, p, rec);
      ASSERT_FALSE(ab);
    }
    platform::TMemoryStream file;
    file.LoadFromFile(dir.File("raw.tga"));
    ASSERT_EQ(file.Size(), mem.Size()) << int(where);
    EXPECT_EQ(std::memcmp(file.Memory(), mem.Memory(), size_t(mem.Size())), 0) << int(where);
    // The footer's extension offset counts from the image's start.
    EXPECT_EQ(mem.Memory()[mem.Size() - 26] | mem.Memory()[mem.Size() - 25] << 8, 18 + 1500 * 15);

    // A device with no room: the save reports it through the abort flag.
    if (access("/dev/full", W_OK) == 0) {
      platform::TFileStream full("/dev/full", platform::fmOpenWrite);
      WriteTGAStream(full, pic, p, rec);
      EXPECT_TRUE(ab) << int(where);
    }
  }
}

}  // namespace

// A stream in memory is read where it lies, but not past a progress event that emptied it: the
// read stops there with the abort flag. A handler that leaves the stream alone changes nothing.
TEST(TgaRead, ProgressHandlerThatEmptiesTheMemoryStreamStopsTheRead) {
  constexpr int32_t W = 1200, H = 900;
  uint32_t seed = 9;
  auto next = [&] { return uint8_t((seed = seed * 1664525u + 1013904223u) >> 24); };
  std::vector<uint8_t> pixels(size_t(W) * H * 3);
  for (uint8_t& p : pixels) p = next();
  for (const bool rle : {false, true}) {
    std::vector<uint8_t> file(18, 0);
    file[2] = rle ? 10 : 2, file[12] = W & 255, file[13] = W >> 8, file[14] = H & 255, file[15] = H >> 8;
    file[16] = 24, file[17] = 0x20;
    for (size_t at = 0; at < pixels.size(); at += 128 * 3) {
      const size_t n = std::min<size_t>(128 * 3, pixels.size() - at);
      if (rle) file.push_back(uint8_t(n / 3 - 1));
      file.insert(file.end(), pixels.begin() + int64_t(at), pixels.begin() + int64_t(at + n));
    }
    for (const bool empty : {true, false}) {
      SCOPED_TRACE(std::string(rle ? "run-length" : "plain") + (empty ? ", emptied" : ", left alone"));
      platform::TMemoryStream s;
      s.WriteBuffer(file.data(), int64_t(file.size()));
      s.SetPosition(0);
      TCodecRun r;
      int32_t events = 0;
      r.Rec.fOnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
        if (++events == 2 && empty) s.Clear();
      });
      r.Load(s);
      EXPECT_EQ(bool(r.Aborting), empty);
      if (empty) {
        EXPECT_EQ(events, 2);
        continue;
      }
      ASSERT_EQ(r.Bitmap.Width(), W);
      const auto* last = static_cast<const uint8_t*>(r.Bitmap.ScanLine(H - 1));
      const uint8_t* want = pixels.data() + size_t(H - 1) * W * 3;
      EXPECT_EQ(std::memcmp(last, want, size_t(W) * 3), 0);
    }
  }
}
