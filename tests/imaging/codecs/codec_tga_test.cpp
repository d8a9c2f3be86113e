#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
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

// One bit per pixel is written as 8-bit indices into a two-entry colour map, which netpbm and
// ImageMagick read (neither takes a 1-bit TGA): a bilevel image in black and white, a picture
// of two colours in its own two, the darker first.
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

TEST(TgaWrite, RleRunsNeverExceed128Pixels) {
  std::vector<uint8_t> row(300 * 3, 7), out(300 * 4 + 8);
  int32_t n = TGAEncodeRow(row.data(), 300, 3, out.data());
  EXPECT_EQ(n, 3 * 4);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[4], 0xFF);
  EXPECT_EQ(out[8], 0x80 + 43);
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

}  // namespace
