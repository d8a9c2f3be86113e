#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/bmp_codec.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_alpha_sample.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

std::string Bmp(const std::string& n) { return FixturePath("imaging/bmp/" + n); }

using TCodecRun = testing_support::TCodecRun<ReadBMPStream>;

void Put32(std::vector<uint8_t>& F, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) F[At + size_t(i)] = uint8_t(V >> (8 * i));
}

// File and 40-byte info header, then Palette entries of 4 bytes; the pixel data follows them.
std::vector<uint8_t> InfoHeaderFile(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression, uint32_t Palette = 0) {
  std::vector<uint8_t> f(54 + 4 * size_t(Palette), 0);
  f[0] = 'B', f[1] = 'M';
  Put32(f, 10, uint32_t(f.size()));
  Put32(f, 14, 40);
  Put32(f, 18, uint32_t(W));
  Put32(f, 22, uint32_t(H));
  f[26] = 1, f[28] = uint8_t(Bits);
  Put32(f, 30, Compression);
  Put32(f, 46, Palette);
  return f;
}

TEST(BmpRead, ToolFilesLoadPixelEqual) {
  for (const char* name : {"im_alpha", "im_bmp2", "im_bmp3", "im_bmp4", "im_bw", "im_rle8", "nb_4",
                           "nb_os2_24", "nb_os2_4", "rle4", "top_down", "shared_colormap", "shared_video-001"}) {
    for (bool native : {false, true}) {
      TCodecRun r;
      r.Params.NativePixelFormat = native;
      r.Params.BMPHandleTransparency = true;
      r.LoadFile(Bmp(std::string(name) + ".bmp"));
      ASSERT_FALSE(r.Aborting) << name;
      EXPECT_EQ(codec_test::DiffCount(r.Bitmap, codec_test::ReadPNM(Bmp(std::string(name) + ".ppm"))), 0)
          << name << " native " << native;
    }
  }
}

// The bits of netpbm's decode of a 16-bit file that its fields hold: five of red and blue,
// GreenMask of green.
codec_test::TRef FieldBitsOf(const std::string& Ppm, uint8_t GreenMask) {
  codec_test::TRef ref = codec_test::ReadPNM(Ppm);
  for (size_t i = 0; i < ref.RGB.size(); ++i) ref.RGB[i] &= i % 3 == 1 ? GreenMask : 0xF8;  // r, g, b
  return ref;
}

// 16-bit pixels widen each field by shifting it to the top of the byte (five bits give 0..248,
// six bits 0..252), as stored files are read. netpbm scales a full field to 255 instead, so
// only the field's own bits of its decode are compared.
TEST(BmpRead, SixteenBitFieldsWidenByShifting) {
  const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
  const struct {
    const char* What;
    const uint32_t* Masks;  // nullptr: compression 0, 5-5-5
    uint16_t Pixel;
    TRGB Want;  // blue, green, red
  } cases[] = {
      {"5-5-5 full", nullptr, 0x7FFF, TRGB{248, 248, 248}},
      {"5-5-5 halves", nullptr, 0x4210, TRGB{128, 128, 128}},
      {"5-5-5 red, top bit ignored", nullptr, 0xFC00, TRGB{0, 0, 248}},
      {"5-6-5 full", masks565, 0xFFFF, TRGB{248, 252, 248}},
      {"5-6-5 lowest bits", masks565, 0x0821, TRGB{8, 4, 8}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> f = InfoHeaderFile(1, 1, 16, c.Masks ? 3 : 0);
    if (c.Masks) {
      f.resize(f.size() + 12);
      for (int i = 0; i < 3; ++i) Put32(f, 54 + size_t(i) * 4, c.Masks[i]);
      Put32(f, 10, uint32_t(f.size()));
    }
    f.insert(f.end(), {uint8_t(c.Pixel), uint8_t(c.Pixel >> 8), 0, 0});
    TCodecRun r;
    r.LoadBytes(f);
    ASSERT_FALSE(r.Aborting) << c.What;
    EXPECT_EQ(r.Bitmap.GetPixel24(0, 0), c.Want) << c.What;
  }
  TCodecRun r;
  r.LoadFile(Bmp("im_565.bmp"));
  EXPECT_EQ(codec_test::DiffCount(r.Bitmap, FieldBitsOf(Bmp("im_565.ppm"), 0xFC)), 0);
}

// The header declares an alpha mask (32-bit BGRA, 16-bit 1-5-5-5): its alpha loads whatever
// BMPHandleTransparency says.
TEST(BmpRead, ThirtyTwoBitAlphaUsesTheHeaderMasks) {
  for (const char* name : {"im_alpha", "im_argb1555"}) {
    codec_test::TRef alphaRef = codec_test::ReadPNM(Bmp(std::string(name) + ".alpha.pgm"));
    // ImageMagick reads a set one-bit alpha field as 128; a full field is opaque.
    if (std::string(name) == "im_argb1555")
      for (uint8_t& v : alphaRef.RGB) v = v ? 255 : 0;
    for (bool handle : {true, false}) {
      TCodecRun r;
      r.Params.BMPHandleTransparency = handle;
      r.LoadFile(Bmp(std::string(name) + ".bmp"));
      ASSERT_TRUE(r.Bitmap.HasAlphaChannel()) << name << " " << handle;
      EXPECT_EQ(codec_test::AlphaDiffCount(r.Bitmap, alphaRef), 0) << name << " " << handle;
      const std::string ppm = Bmp(std::string(name) + ".ppm");
      EXPECT_EQ(codec_test::DiffCount(r.Bitmap, std::string(name) == "im_argb1555" ? FieldBitsOf(ppm, 0xF8)
                                                                                   : codec_test::ReadPNM(ppm)),
                0)
          << name << " " << handle;
    }
  }
}

// A plain 32-bit file declares nothing about its fourth byte: only the option makes it alpha.
TEST(BmpRead, UndeclaredFourthByteIsAlphaOnlyWithTheOption) {
  std::vector<uint8_t> f = InfoHeaderFile(2, 1, 32, 0);
  f.resize(54 + 8, 0);
  f[54 + 7] = 200;  // two pixels: fourth bytes 0 and 200
  for (bool handle : {false, true}) {
    TCodecRun r;
    r.Params.BMPHandleTransparency = handle;
    r.LoadBytes(f);
    ASSERT_FALSE(r.Aborting);
    ASSERT_EQ(r.Bitmap.HasAlphaChannel(), handle);
    if (handle) {
      EXPECT_EQ(r.Bitmap.GetAlphaValue(1, 0), 200);
    }
  }
}

// Headers the reader cannot decode are damage, even after an earlier load into the same image:
// never a silent "preview" that leaves the previous picture in place.
// A 32-bit file with alpha cut in its second row, read in memory and through a stream that is
// not: the rows read keep their alpha, the bytes missing from the cut row read as 0, and the
// rows never reached are opaque, as in a new alpha channel.
TEST(BmpRead, ThirtyTwoBitAlphaCutShortLeavesUnreadRowsOpaque) {
  constexpr int32_t W = 6, H = 4;
  std::vector<uint8_t> f = InfoHeaderFile(W, H, 32, 0);
  for (int32_t i = 0; i < W * H; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), uint8_t(i * 9)});
  f.resize(54 + size_t(W + W / 2) * 4);
  for (const bool inMemory : {true, false}) {
    TCodecRun r;
    r.Params.BMPHandleTransparency = true;
    if (inMemory) {
      r.LoadBytes(f);
    } else {
      platform::TStringStream s(std::string(f.begin(), f.end()));
      r.Load(s);
    }
    ASSERT_TRUE(r.Aborting) << inMemory;
    ASSERT_TRUE(r.Bitmap.HasAlphaChannel()) << inMemory;
    for (int32_t k = 0; k < H; ++k) {
      // Bottom-up: the file's first row is the picture's last.
      auto* a = static_cast<const uint8_t*>(r.Bitmap.GetAlphaChannel()->ScanLine(H - 1 - k));
      for (int32_t x = 0; x < W; ++x) {
        const int32_t i = k * W + x;
        const int32_t want = k >= 2 ? 255 : i < W + W / 2 ? uint8_t(i * 9) : 0;
        EXPECT_EQ(a[x], want) << inMemory << " row " << k << " pixel " << x;
      }
    }
  }
}

TEST(BmpRead, UndecodableHeadersAbortAfterAGoodLoad) {
  auto header = [](int32_t w, int32_t h, uint16_t bits, uint32_t compression) {
    std::vector<uint8_t> f = InfoHeaderFile(w, h, bits, compression);
    f.resize(f.size() + 4096, 0);
    return f;
  };
  const struct {
    const char* What;
    std::vector<uint8_t> Data;
  } cases[] = {
      {"wider than 2^20", header((1 << 20) + 1, 1, 24, 0)},
      {"taller than 2^20", header(1, (1 << 20) + 1, 24, 0)},
      {"width 0", header(0, 4, 24, 0)},
      {"height 0", header(4, 0, 24, 0)},
      {"8-bit bit fields", header(4, 4, 8, 3)},
      {"4-bit run-length 8", header(4, 4, 4, 1)},
      {"1-bit run-length", header(4, 4, 1, 1)},
      {"bit count 7", header(4, 4, 7, 0)},
  };
  for (const auto& c : cases) {
    TCodecRun r;
    r.LoadFile(Bmp("im_bmp3.bmp"));
    ASSERT_FALSE(r.Aborting);
    r.LoadBytes(c.Data);
    EXPECT_TRUE(r.Aborting) << c.What;
  }
}

// Run-length codes reach 255 pixels in two bytes: a valid 5000 x 5000 8-bit file of 210 KB
// loads, while the same header over a few bytes, or a larger picture over the same data,
// is still refused before any pixel memory is taken.
TEST(BmpRead, RunLengthDataIsWeighedByWhatRunsCanReach) {
  auto file = [](int32_t side, size_t rowsCoded) {
    std::vector<uint8_t> f = InfoHeaderFile(side, side, 8, 1, 2);
    f[54 + 4] = 0xFF, f[54 + 5] = 0xFF, f[54 + 6] = 0xFF;  // entry 1 white
    for (size_t k = 0; k < rowsCoded; ++k) {
      for (int32_t x = 0; x < 5000; x += 255) {
        f.push_back(uint8_t(std::min(255, 5000 - x)));
        f.push_back(1);
      }
      f.push_back(0), f.push_back(0);
    }
    f.push_back(0), f.push_back(1);
    return f;
  };
  {
    TCodecRun r;
    r.LoadBytes(file(5000, 5000));
    ASSERT_FALSE(r.Aborting);
    ASSERT_EQ(r.Bitmap.Width(), 5000);
    const auto* last = static_cast<const uint8_t*>(r.Bitmap.ScanLine(0));
    EXPECT_EQ(last[4999 * 3], 255);
  }
  for (int32_t side : {5000, 20000}) {
    TCodecRun r;
    r.LoadBytes(file(side, side == 5000 ? 10 : 5000));
    EXPECT_TRUE(r.Aborting) << side;
    EXPECT_TRUE(r.Bitmap.IsEmpty()) << side;
  }
}

TEST(BmpRead, ForgedSizesAndTruncationNeverCrash) {
  std::vector<uint8_t> rle = codec_test::ReadAll(Bmp("im_rle8.bmp"));
  std::vector<uint8_t> forged = rle;
  forged[34] = 0xFF, forged[35] = 0xFF, forged[36] = 0xFF, forged[37] = 0x7F;  // image size 2 GB
  std::vector<uint8_t> bigPal = codec_test::ReadAll(Bmp("nb_4.bmp"));
  bigPal[46] = 0xFF, bigPal[47] = 0xFF;  // colours used 65535
  // Every cut in the headers, the palette or the pixels is reported as damage; the last
  // four bytes of the run-length files are the codes after the last pixel, which writers
  // may leave out.
  for (auto* src : {&rle, &forged, &bigPal}) {
    for (size_t len = 0; len + 4 <= src->size(); len += 17) {
      platform::TMemoryStream s;
      s.Write(src->data(), int64_t(len));
      s.SetPosition(0);
      TCodecRun r;
      r.Load(s);
      EXPECT_TRUE(r.Aborting) << len << " of " << src->size();
    }
  }
  platform::TMemoryStream s;
  s.Write(forged.data(), int64_t(forged.size()));
  s.SetPosition(0);
  TCodecRun r;
  r.Load(s);
  EXPECT_EQ(codec_test::DiffCount(r.Bitmap, codec_test::ReadPNM(Bmp("im_rle8.ppm"))), 0);
}

// A bare header whose width and height are both at the reader's bound asks for 3 TB:
// the reader stops with the abort flag and an empty image, quickly, touching no rows.
TEST(BmpRead, HeaderAskingForMoreThanTheMachineHasAborts) {
  for (uint16_t bits : {uint16_t(24), uint16_t(8)}) {
    const std::vector<uint8_t> f = InfoHeaderFile(1 << 20, 1 << 20, bits, 0);
    platform::TMemoryStream s;
    s.Write(f.data(), int64_t(f.size()));
    s.SetPosition(0);
    TCodecRun r;
    r.Load(s);
    EXPECT_TRUE(r.Aborting) << bits;
    EXPECT_TRUE(r.Bitmap.IsEmpty()) << bits;
  }
}

TEST(BmpWrite, RleRowCodes) {
  const uint8_t seven[] = {1, 2, 3, 4, 5, 6, 7};
  uint8_t out[64];
  int32_t n = EncodeRLE4Row(seven, 7, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0}));
  std::vector<uint8_t> same(300, 9), big(700);
  n = EncodeRLE8Row(same.data(), 300, big.data());
  EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + n), (std::vector<uint8_t>{255, 9, 45, 9, 0, 0}));
}

// Every bit depth the writer produces reads back in an independent decoder, and in ours.
TEST(BmpWrite, EveryDepthReadsBackInBmptopnm) {
  if (!std::filesystem::exists("/usr/bin/bmptopnm")) GTEST_SKIP() << "netpbm missing";
  TCodecRun src;
  src.LoadFile(Bmp("im_bmp3.bmp"));
  TCodecRun few;
  few.LoadFile(Bmp("nb_4.bmp"));
  TCodecRun bw;
  bw.LoadFile(Bmp("im_bw.bmp"));
  const struct {
    TCodecRun* Src;
    int32_t Bits, Samples, Version;
  } cases[] = {{&src, 8, 3, 1}, {&src, 8, 3, 2}, {&src, 8, 3, 3}, {&few, 4, 1, 1}, {&few, 8, 1, 1}, {&bw, 1, 1, 1}};
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    TIOParamsVals p(nullptr);
    p.BitsPerSample = c.Bits, p.SamplesPerPixel = c.Samples, p.BMPVersion = uint8_t(c.Version);
    platform::TMemoryStream out;
    std::atomic<bool> ab{false};
    TIEProgressRec rec;
    rec.Aborting = &ab;
    WriteBMPStream(out, c.Src->Bitmap, p, rec);
    ASSERT_FALSE(ab);
    out.SaveToFile(dir.File("o.bmp"));
    // This netpbm misreads 64-byte headers: ImageMagick checks those.
    const std::string tool = c.Version == 3 ? "/usr/bin/convert " + dir.File("o.bmp") + " -depth 8 ppm:"
                                            : "/usr/bin/bmptopnm " + dir.File("o.bmp") + " > ";
    ASSERT_EQ(std::system((tool + dir.File("o.ppm")).c_str()), 0)
        << c.Bits << "/" << c.Samples << " v" << c.Version;
    EXPECT_EQ(codec_test::DiffCount(c.Src->Bitmap, codec_test::ReadPNM(dir.File("o.ppm"))), 0)
        << c.Bits << "/" << c.Samples << " v" << c.Version;
    out.SetPosition(0);
    TCodecRun back;
    back.Load(out);
    EXPECT_EQ(codec_test::DiffCount(back.Bitmap, codec_test::ReadPNM(dir.File("o.ppm"))), 0);
  }
}

// 24- and 32-bit rows from a bitmap in memory and from one backed by a file, with and
// without row padding: every pixel and alpha value reads back, and the padding is zero.
TEST(BmpWrite, TrueColourRowsWithAndWithoutPaddingReadBack) {
  for (const bool withAlpha : {false, true}) {
    for (const int32_t w : {4, 5}) {
      for (const int64_t threshold : {INT64_MAX, int64_t(0)}) {
        TIEBitmap src;
        src.FileThreshold = threshold;
        ASSERT_TRUE(src.Allocate(w, 3, ie24RGB));
        ASSERT_EQ(src.Location(), threshold ? ieMemory : ieFile);
        uint8_t v = 1;
        for (int32_t y = 0; y < 3; ++y) {
          auto* row = static_cast<uint8_t*>(src.ScanLine(y));
          for (int32_t i = 0; i < w * 3; ++i) row[i] = v += 37;
          if (withAlpha) {
            auto* a = static_cast<uint8_t*>(src.GetAlphaChannel()->ScanLine(y));
            for (int32_t x = 0; x < w; ++x) a[x] = uint8_t(x * 60 + y);
          }
        }
        if (withAlpha) src.GetAlphaChannel()->Full = false;
        TIOParamsVals p(nullptr);
        p.BMPHandleTransparency = true;
        platform::TMemoryStream out;
        std::atomic<bool> ab{false};
        TIEProgressRec rec;
        rec.Aborting = &ab;
        WriteBMPStream(out, src, p, rec);
        ASSERT_FALSE(ab);
        const int32_t n = withAlpha ? 4 : 3, rowBytes = (w * n + 3) / 4 * 4;
        const uint8_t* data = out.Memory() + 54;
        ASSERT_EQ(out.Size(), 54 + rowBytes * 3);
        TCodecRun back;
        back.Params.BMPHandleTransparency = true;
        out.SetPosition(0);
        back.Load(out);
        ASSERT_FALSE(back.Aborting);
        ASSERT_EQ(back.Bitmap.HasAlphaChannel(), withAlpha);
        for (int32_t y = 0; y < 3; ++y) {
          const uint8_t* stored = data + (2 - y) * rowBytes;
          for (int32_t i = w * n; i < rowBytes; ++i) EXPECT_EQ(stored[i], 0) << w << " " << y;
          EXPECT_EQ(std::memcmp(back.Bitmap.ScanLine(y), src.ScanLine(y), size_t(w) * 3), 0) << w << n << threshold;
          if (withAlpha) {
            EXPECT_EQ(std::memcmp(back.Bitmap.GetAlphaChannel()->ScanLine(y), src.GetAlphaChannel()->ScanLine(y),
                                  size_t(w)),
                      0);
          }
        }
      }
    }
  }
}

// A picture of exactly two colours saved at one bit keeps its colours as the palette (the
// darker first), as netpbm reads them; any other picture goes to black and white.
TEST(BmpWriteInterop, TwoColoursKeepTheirPaletteAtOneBit) {
  if (!std::filesystem::exists("/usr/bin/bmptopnm")) GTEST_SKIP() << "netpbm missing";
  TIEBitmap two(13, 5, ie24RGB);
  const TRGB red{0, 0, 255}, blue{255, 0, 0};  // blue, green, red bytes
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 13; ++x) two.SetPixel24(x, y, (x + y) % 3 ? red : blue);
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 1, p.SamplesPerPixel = 1;
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  platform::TMemoryStream out;
  WriteBMPStream(out, two, p, rec);
  ASSERT_FALSE(aborting);
  const uint8_t* pal = out.Memory() + 14 + 40;
  EXPECT_EQ((TRGB{pal[0], pal[1], pal[2]}), blue);
  EXPECT_EQ((TRGB{pal[4], pal[5], pal[6]}), red);
  testing_support::TempDir dir;
  out.SaveToFile(dir.File("o.bmp"));
  ASSERT_EQ(std::system(("/usr/bin/bmptopnm " + dir.File("o.bmp") + " > " + dir.File("o.ppm") + " 2>/dev/null").c_str()),
            0);
  EXPECT_EQ(codec_test::DiffCount(two, codec_test::ReadPNM(dir.File("o.ppm"))), 0);
}

// With BMPHandleTransparency an image with alpha is written at 32 bits whatever depth the
// params ask for (the depth of the file it came from), in any pixel format; without it, the
// asked depth stays and the alpha is not stored.
TEST(BmpWrite, AlphaIsKeptWhateverDepthIsAsked) {
  const struct {
    TIEPixelFormat Format;
    int32_t Bits, Samples;
  } cases[] = {{ie24RGB, 1, 1}, {ie1g, 1, 1}, {ie24RGB, 4, 1}, {ie8p, 8, 1}, {ie24RGB, 8, 3}};
  for (const auto& c : cases) {
    auto src = codec_test::AlphaSample(c.Format);
    ASSERT_TRUE(src);
    for (const bool handle : {true, false}) {
      TIOParamsVals p(nullptr);
      p.BitsPerSample = c.Bits, p.SamplesPerPixel = c.Samples, p.BMPHandleTransparency = handle;
      platform::TMemoryStream out;
      codec_test::TWriteRec w;
      WriteBMPStream(out, *src, p, w.Rec);
      ASSERT_FALSE(w.Aborting);
      const std::string what = std::string(IEPixelFormatName(c.Format)) + " " + std::to_string(c.Bits) + " " +
                               std::to_string(handle);
      EXPECT_EQ(out.Memory()[28], handle ? 32 : c.Samples == 3 ? 32 : c.Bits) << what;
      if (!handle) continue;
      out.SetPosition(0);
      TCodecRun back;
      back.Params.BMPHandleTransparency = true;
      back.Load(out);
      EXPECT_EQ(codec_test::AlphaSampleDiff(back.Bitmap), 0) << what;
    }
  }
}

TEST(BmpWrite, RleAndAlphaReadBackInOurReader) {
  TCodecRun few;
  few.LoadFile(Bmp("nb_4.bmp"));
  for (int32_t bits : {4, 8}) {
    TIOParamsVals p(nullptr);
    p.BitsPerSample = bits, p.SamplesPerPixel = 1, p.BMPCompression = 1;
    platform::TMemoryStream out;
    WriteBMPStream(out, few.Bitmap, p, few.Rec);
    out.SetPosition(0);
    TCodecRun back;
    back.Load(out);
    ASSERT_FALSE(back.Aborting);
    EXPECT_EQ(back.Params.BMPCompression, 1);
    EXPECT_EQ(codec_test::DiffCount(back.Bitmap, codec_test::ReadPNM(Bmp("nb_4.ppm"))), 0) << bits;
  }
  TCodecRun a;
  a.Params.BMPHandleTransparency = true;
  a.LoadFile(Bmp("im_alpha.bmp"));
  TIOParamsVals p(nullptr);
  p.BMPHandleTransparency = true;
  platform::TMemoryStream out;
  WriteBMPStream(out, a.Bitmap, p, a.Rec);
  out.SetPosition(0);
  TCodecRun back;
  back.Params.BMPHandleTransparency = true;
  back.Load(out);
  EXPECT_EQ(codec_test::DiffCount(back.Bitmap, codec_test::ReadPNM(Bmp("im_alpha.ppm"))), 0);
  EXPECT_EQ(codec_test::AlphaDiffCount(back.Bitmap, codec_test::ReadPNM(Bmp("im_alpha.alpha.pgm"))), 0);
}

}  // namespace
