#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/psd_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/io/ie_format_detect_probes.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_alpha_sample.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;
using testing_support::TempDir;

namespace {

std::string Psd(const std::string& n) { return FixturePath("imaging/psd/" + n); }

using TPsdRun = testing_support::TCodecRun<ReadPSDStream>;

int32_t MaxErr(TIEBitmap& b, const codec_test::TRef& ref) { return codec_test::CompareToReference(b, ref).MaxErr; }

struct TPsdCase {
  const char* File;
  const char* Ref;
  int32_t Tolerance;
};

TEST(PsdRead, ToolFilesLoadPixelEqual) {
  // CMYK goes through a colour conversion whose rounding may differ by one.
  // The indexed reference is a quantisation of the source, whose palette rounding may differ.
  const TPsdCase cases[] = {{"rgb", "rgb.ppm", 0},       {"rgb_raw", "rgb_raw.ppm", 0}, {"rgba", "rgba.ppm", 0},
                            {"gray", "gray.pgm", 0},     {"cmyk", "cmyk.ppm", 1},       {"indexed", "indexed.ppm", 1},
                            {"rgb16", "rgb16.ppm", 0},   {"gray16", "gray16.pgm", 0},   {"mono", "mono.pgm", 0},
                            {"runs", "runs.ppm", 0},     {"rgba16", "rgba16.ppm", 0}};
  for (const TPsdCase& c : cases) {
    TPsdRun r;
    r.Params.SetImageCount(5);  // left from an earlier load
    r.LoadFile(Psd(std::string(c.File) + ".psd"));
    ASSERT_FALSE(r.Aborting) << c.File;
    EXPECT_EQ(r.Params.ImageCount, 1) << c.File;
    EXPECT_EQ(r.Bitmap.PixelFormat(), std::string(c.File) == "mono" ? ie1g : ie24RGB) << c.File;
    codec_test::TRef ref = codec_test::ReadPNM(Psd(c.Ref));
    ASSERT_TRUE(ref.Ok) << c.Ref;
    EXPECT_LE(MaxErr(r.Bitmap, ref), c.Tolerance) << c.File;
    EXPECT_EQ(r.Params.DpiX, 96) << c.File;  // ImageMagick writes a resolution of 0: ignored
  }
}

TEST(PsdRead, AlphaChannelFromTheFourthChannel) {
  for (const char* name : {"rgba", "rgba16"}) {
    TPsdRun r;
    r.LoadFile(Psd(std::string(name) + ".psd"));
    ASSERT_TRUE(r.Bitmap.HasAlphaChannel()) << name;
    // 16-bit alpha keeps its high byte; the tool's 8-bit reference rounds.
    codec_test::TRef alpha = codec_test::ReadPNM(Psd(std::string(name) + "_alpha.pgm"));
    int32_t worst = 0;
    for (int32_t y = 0; y < alpha.Height; ++y)
      for (int32_t x = 0; x < alpha.Width; ++x)
        worst = std::max(worst, std::abs(r.Bitmap.GetAlphaValue(x, y) - alpha.RGB[(size_t(y) * alpha.Width + x) * 3]));
    EXPECT_LE(worst, std::string(name) == "rgba" ? 0 : 1) << name;
  }
  TPsdRun opaque;
  opaque.LoadFile(Psd("rgb.psd"));
  EXPECT_FALSE(opaque.Bitmap.HasAlphaChannel());
}

TEST(PsdRead, NativePixelFormats) {
  const std::pair<const char*, TIEPixelFormat> cases[] = {{"rgb16", ieRGB48}, {"gray16", ie16g}, {"cmyk", ieCMYK},
                                                          {"indexed", ie8p},  {"gray", ie8g},    {"mono", ie1g}};
  for (const auto& [file, pf] : cases) {
    TPsdRun r;
    r.Params.NativePixelFormat = true;
    r.LoadFile(Psd(std::string(file) + ".psd"));
    EXPECT_EQ(r.Bitmap.PixelFormat(), pf) << file;
  }
  // Native 16-bit samples keep the high byte the 8-bit reference holds.
  TPsdRun r;
  r.Params.NativePixelFormat = true;
  r.LoadFile(Psd("rgb16.psd"));
  codec_test::TRef ref = codec_test::ReadPNM(Psd("rgb16.ppm"));
  int64_t diff = 0;
  for (int32_t y = 0; y < ref.Height; ++y)
    for (int32_t x = 0; x < ref.Width; ++x) {
      TRGB48 p = r.Bitmap.GetPixel48(x, y);
      const uint8_t* e = &ref.RGB[(size_t(y) * ref.Width + x) * 3];
      diff += (p.r >> 8) != e[0] || (p.g >> 8) != e[1] || (p.b >> 8) != e[2];
    }
  EXPECT_EQ(diff, 0);
  EXPECT_EQ(r.Params.BitsPerSample, 16);
  EXPECT_EQ(r.Params.SamplesPerPixel, 3);
}

// A minimal file: header, empty sections, then the merged image as given.
std::vector<uint8_t> MinimalPsd(uint16_t Channels, uint32_t W, uint32_t H, uint16_t Depth, uint16_t Mode,
                                const std::vector<uint8_t>& ColourData, const std::vector<uint8_t>& Resources,
                                const std::vector<uint8_t>& Image) {
  std::vector<uint8_t> d = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  auto be16 = [&](uint32_t v) {
    d.push_back(uint8_t(v >> 8));
    d.push_back(uint8_t(v));
  };
  auto be32 = [&](uint32_t v) {
    be16(v >> 16);
    be16(v & 0xFFFF);
  };
  be16(Channels);
  be32(H);
  be32(W);
  be16(Depth);
  be16(Mode);
  be32(uint32_t(ColourData.size()));
  d.insert(d.end(), ColourData.begin(), ColourData.end());
  be32(uint32_t(Resources.size()));
  d.insert(d.end(), Resources.begin(), Resources.end());
  be32(0);
  d.insert(d.end(), Image.begin(), Image.end());
  return d;
}

// Only the last of the thumbnail resources, the one that counts, is decoded: a file of a
// thousand of them whose JPEG streams each declared a 4600 x 4600 picture once cost a decode
// of 63 MB apiece. The decodes are counted through the reader the codec calls.
int32_t gThumbnailDecodes = 0;

void CountingThumbnailReader(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                             TIEProgressRec& Progress) {
  if (!Preview) ++gThumbnailDecodes;
  ReadJPEGStream(Stream, Bitmap, Params, Preview, Progress);
}

TEST(PsdRead, OnlyTheLastThumbnailIsDecoded) {
  auto resource = [](const std::vector<uint8_t>& Jpeg) {
    std::vector<uint8_t> r = {'8', 'B', 'I', 'M', 0x04, 0x0C, 0, 0};
    const uint32_t size = uint32_t(28 + Jpeg.size());
    for (int32_t k = 3; k >= 0; --k) r.push_back(uint8_t(size >> (8 * k)));
    r.resize(r.size() + 28, 0);
    r.insert(r.end(), Jpeg.begin(), Jpeg.end());
    if (r.size() & 1) r.push_back(0);
    return r;
  };
  std::vector<uint8_t> resources;
  const std::vector<uint8_t> earlier = resource(testing_support::UniformJPEG(8, 8, 0x00FF00)),
                             last = resource(testing_support::UniformJPEG(4, 3, 0xFF0000));
  for (int32_t i = 0; i < 20; ++i) resources.insert(resources.end(), earlier.begin(), earlier.end());
  resources.insert(resources.end(), last.begin(), last.end());
  const std::vector<uint8_t> file = MinimalPsd(3, 1, 1, 8, 3, {}, resources, {0, 0, 10, 20, 30});
  gThumbnailDecodes = 0;
  const TIEPSDThumbnailReader was = IEPSDThumbnailReader;
  IEPSDThumbnailReader = CountingThumbnailReader;
  TPsdRun r;
  r.LoadBytes(file);
  IEPSDThumbnailReader = was;
  ASSERT_FALSE(r.Aborting);
  EXPECT_EQ(gThumbnailDecodes, 1);
  ASSERT_TRUE(r.Params.EXIFBitmap());
  EXPECT_EQ(r.Params.EXIFBitmap()->Width(), 4);
  EXPECT_EQ(r.Params.EXIFBitmap()->Height(), 3);
}

TEST(PsdRead, NoResourcesGives96DpiAndTransparentIndexMakesAlpha) {
  // 3 x 1 indexed, raw, pixels 5, 1, 5; then the same with resource 1047 naming index 5.
  std::vector<uint8_t> pal(768, 0);
  pal[5] = 200;  // red of index 5
  const std::vector<uint8_t> img = {0, 0, 5, 1, 5};
  TPsdRun plain;
  plain.Params.NativePixelFormat = true;
  plain.LoadBytes(MinimalPsd(1, 3, 1, 8, 2, pal, {}, img));
  ASSERT_FALSE(plain.Aborting);
  EXPECT_EQ(plain.Params.DpiX, 96);
  EXPECT_EQ(plain.Params.DpiY, 96);
  EXPECT_FALSE(plain.Bitmap.HasAlphaChannel());
  EXPECT_EQ(plain.Bitmap.GetPaletteColor(5).r, 200);

  const std::vector<uint8_t> res = {'8', 'B', 'I', 'M', 0x04, 0x17, 0, 0, 0, 0, 0, 2, 0, 5};
  TPsdRun r;
  r.Params.NativePixelFormat = true;
  r.LoadBytes(MinimalPsd(1, 3, 1, 8, 2, pal, res, img));
  ASSERT_FALSE(r.Aborting);
  EXPECT_EQ(r.Bitmap.PixelFormat(), ie8p);
  ASSERT_TRUE(r.Bitmap.HasAlphaChannel());
  EXPECT_EQ(r.Bitmap.GetAlphaValue(0, 0), 0);
  EXPECT_EQ(r.Bitmap.GetAlphaValue(1, 0), 255);
  EXPECT_EQ(r.Bitmap.GetAlphaValue(2, 0), 0);
}

TEST(PsdRead, HostileFilesAbortOrStayInBounds) {
  const std::vector<uint8_t> img = {0, 1, 2, 0, 0xFF, 1, 2, 3};  // RLE, a row count far beyond the data
  struct TBad {
    const char* What;
    std::vector<uint8_t> Data;
    bool Aborts;
  };
  // A run longer than the row, a -128 header, then bytes beyond the row's count.
  std::vector<uint8_t> rleRow = {0, 1, 0, 3, 0xFB, 7, 0x80, 1, 2, 3};
  std::vector<uint8_t> hugeRes = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> bigSide = MinimalPsd(3, 30000, 30000, 8, 3, {}, {}, {0, 1});
  std::vector<uint8_t> ok = MinimalPsd(1, 4, 1, 8, 1, {}, {}, rleRow);
  std::vector<uint8_t> cut = ok;
  cut.resize(30);
  const TBad cases[] = {
      {"bad signature", {'8', 'B', 'P', 'X', 0, 1}, true},
      {"header only", std::vector<uint8_t>(ok.begin(), ok.begin() + 26), true},
      {"cut in a section", cut, true},
      {"row counts beyond data", MinimalPsd(1, 2, 1, 8, 1, {}, {}, img), true},
      {"resource larger than its section", MinimalPsd(1, 4, 1, 8, 1, {}, hugeRes, rleRow), false},
      {"large image without data", bigSide, true},
      {"unknown compression", MinimalPsd(1, 2, 1, 8, 1, {}, {}, {0, 9, 1, 2}), true},
      {"unsupported mode", MinimalPsd(1, 2, 1, 8, 5, {}, {}, {0, 0, 1, 2}), true},
      {"16-bit multichannel", MinimalPsd(1, 2, 1, 16, 7, {}, {}, {0, 0, 1, 2, 3, 4}), true},
  };
  for (const TBad& c : cases) {
    TPsdRun r;
    r.LoadBytes(c.Data);
    EXPECT_EQ(bool(r.Aborting), c.Aborts) << c.What;
  }
  // The clipped row holds the run, cut to the row; the bytes past its count are not used.
  TPsdRun r;
  r.Params.NativePixelFormat = true;
  r.LoadBytes(ok);
  ASSERT_FALSE(r.Aborting);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(r.Bitmap.GetPixel8(x, 0), 7) << x;
}

TEST(PsdRead, PreviewFillsParamsOnly) {
  TPsdRun r;
  platform::TMemoryStream s;
  s.LoadFromFile(Psd("rgb16.psd"));
  r.Load(s, true);
  EXPECT_EQ(r.Params.Width, 9);
  EXPECT_EQ(r.Params.Height, 6);
  EXPECT_EQ(r.Params.BitsPerSample, 16);
  EXPECT_TRUE(r.Bitmap.IsEmpty());
}

TEST(PackBits, RoundTripsRunsAndLiterals) {
  std::vector<uint8_t> row;
  for (int i = 0; i < 300; ++i) row.push_back(i < 200 ? 9 : uint8_t(i * 7));  // a run longer than 128
  row.insert(row.end(), {1, 1, 1, 2, 2, 2, 2, 3});
  std::vector<uint8_t> packed;
  IEPackBitsEncode(row.data(), int32_t(row.size()), packed);
  EXPECT_LT(packed.size(), row.size());
  std::vector<uint8_t> back(row.size());
  EXPECT_EQ(IEPackBitsDecode(packed.data(), int32_t(packed.size()), back.data(), int32_t(back.size())),
            int32_t(row.size()));
  EXPECT_EQ(back, row);
}

// Loads a file with ImageMagick into binary PNM; the reference reader then parses it.
codec_test::TRef ConvertWithTool(const std::string& In, const std::string& Out, const char* Kind,
                                 const std::string& Options = "", int32_t Image = 0) {
  const std::string cmd = "convert '" + In + "[" + std::to_string(Image) + "]' " + Options + " -depth 8 " + Kind +
                          ":'" + Out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return codec_test::ReadPNM(Out);
}

// Writes B into S; true when the writer aborted.
bool WritePsd(TIEBitmap& B, TIOParamsVals& Params, platform::TMemoryStream& S) {
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  WritePSDStream(S, B, Params, rec);
  return aborting;
}

// Writes B into the file at Path; true when the writer aborted.
bool SaveTo(TIEBitmap& B, const std::string& Path, TIOParamsVals& Params) {
  platform::TMemoryStream s;
  const bool aborted = WritePsd(B, Params, s);
  s.SaveToFile(Path);
  return aborted;
}

TEST(PsdWriteInterop, WrittenFilesReadBackInImageMagick) {
  TempDir tmp;
  const int32_t W = 140, H = 5;  // wide enough for runs over 128 bytes
  for (TIEPixelFormat pf : {ie24RGB, ie8g, ie1g, ieRGB48, ie8p, ie16g}) {
    TIEBitmap b(W, H, ie24RGB);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        b.SetPixel24(x, y, x < 100 ? TRGB{uint8_t(y * 40), 0, 0} : TRGB{uint8_t(x), uint8_t(y * 50), uint8_t(x ^ y)});
    if (pf == ie1g || pf == ie8g || pf == ie16g) {
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
          const uint8_t v = (x + y) % 3 ? 255 : 0;
          b.SetPixel24(x, y, TRGB{v, v, v});
        }
    }
    ASSERT_TRUE(b.SetPixelFormat(pf)) << IEPixelFormatName(pf);
    TIOParamsVals params(nullptr);
    params.SetDpiX(150);
    params.SetDpiY(150);
    const std::string path = tmp.File(std::string(IEPixelFormatName(pf)) + ".psd");
    ASSERT_FALSE(SaveTo(b, path, params));

    std::vector<uint8_t> bytes = codec_test::ReadAll(path);
    platform::TPointerStream s(bytes.data(), int64_t(bytes.size()));
    EXPECT_TRUE(IsPSD(s)) << IEPixelFormatName(pf);
    for (int i = 6; i < 12; ++i) EXPECT_EQ(bytes[size_t(i)], 0) << "reserved byte " << i;

    TIEBitmap expect;
    EXPECT_TRUE(expect.Assign(&b));
    EXPECT_TRUE(expect.SetPixelFormat(pf == ie1g ? ie1g : ie24RGB));
    if (pf != ie8p) {  // ImageMagick cannot read indexed files of this format back
      codec_test::TRef ref = ConvertWithTool(path, tmp.File("back.pnm"), "ppm");
      ASSERT_TRUE(ref.Ok) << IEPixelFormatName(pf);
      EXPECT_EQ(codec_test::DiffCount(expect, ref), 0) << IEPixelFormatName(pf);
    }
    // And our own reader gives the same pixels and the resolution.
    TPsdRun r;
    r.LoadFile(path);
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(r.Params.DpiX, 150);
    TIEBitmap back;
    EXPECT_TRUE(back.Assign(&r.Bitmap));
    EXPECT_TRUE(back.SetPixelFormat(pf == ie1g ? ie1g : ie24RGB));
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        uint8_t p1[3], p2[3];
        codec_test::PixelRGB(back, x, y, p1);
        codec_test::PixelRGB(expect, x, y, p2);
        ASSERT_EQ(std::memcmp(p1, p2, 3), 0) << IEPixelFormatName(pf) << " at " << x << "," << y;
      }
  }
}

// An image with alpha is written as one layer holding it, a merged image whose first extra
// channel is its transparency (layer count -1, colours composited over white) and version
// information saying that the merged data is not the real picture: ImageMagick builds its first
// image from the layer, so colours and alpha come back exactly (8 and 16 bits), as they do in
// our reader.
TEST(PsdWriteInterop, AlphaReadsBackInImageMagick) {
  TempDir tmp;
  for (const TIEPixelFormat pf : {ie24RGB, ieRGB48}) {
    TIEBitmap b(6, 3, ie24RGB);
    b.Fill(0);
    TIEBitmap* a = b.GetAlphaChannel();
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        b.SetPixel24(x, y, TRGB{uint8_t(x * 40), uint8_t(y * 90), 7});
        a->SetPixel8(x, y, uint8_t(x * 50 + 1));
      }
    ASSERT_TRUE(b.SetPixelFormat(pf));
    TIOParamsVals params(nullptr);
    SaveTo(b, tmp.File("a.psd"), params);
    std::vector<uint8_t> bytes = codec_test::ReadAll(tmp.File("a.psd"));
    EXPECT_EQ(bytes[13], 4);  // channel count
    TIEBitmap want;
    EXPECT_TRUE(want.Assign(&b));
    EXPECT_TRUE(want.SetPixelFormat(ie24RGB));

    codec_test::TRef alpha = ConvertWithTool(tmp.File("a.psd"), tmp.File("alpha.pgm"), "pgm", "-alpha extract");
    ASSERT_TRUE(alpha.Ok);
    EXPECT_EQ(codec_test::AlphaDiffCount(want, alpha), 0) << IEPixelFormatName(pf);
    for (int32_t image : {0, 1}) {
      codec_test::TRef colours =
          ConvertWithTool(tmp.File("a.psd"), tmp.File("back.ppm"), "ppm", "-alpha off", image);
      EXPECT_EQ(codec_test::DiffCount(want, colours), 0) << IEPixelFormatName(pf) << " image " << image;
    }
    TPsdRun r;
    r.LoadFile(tmp.File("a.psd"));
    ASSERT_FALSE(r.Aborting);
    ASSERT_TRUE(r.Bitmap.HasAlphaChannel());
    EXPECT_EQ(codec_test::DiffCount(r.Bitmap, ConvertWithTool(tmp.File("a.psd"), tmp.File("l.ppm"), "ppm",
                                                              "-alpha off", 1)),
              0);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(r.Bitmap.GetAlphaValue(x, y), x * 50 + 1) << x << "," << y;
  }
}

// Alpha that a picture's own colour mode cannot hold is kept by writing it as grey or RGB:
// a 1-bit picture with alpha, a palette picture whose alpha is not one transparent index. A
// palette picture whose alpha is exactly one fully transparent index stays indexed, with that
// index named.
TEST(PsdWriteInterop, AlphaIsKeptInEveryPixelFormat) {
  TempDir tmp;
  auto want = codec_test::AlphaSample(ie24RGB);
  const struct {
    TIEPixelFormat Format;
    uint8_t Mode;
  } cases[] = {{ie1g, 1}, {ie8p, 3}};
  for (const auto& c : cases) {
    auto b = codec_test::AlphaSample(c.Format);
    ASSERT_TRUE(b);
    TIOParamsVals params(nullptr);
    ASSERT_FALSE(SaveTo(*b, tmp.File("a.psd"), params));
    const std::vector<uint8_t> bytes = codec_test::ReadAll(tmp.File("a.psd"));
    EXPECT_EQ(bytes[25], c.Mode) << IEPixelFormatName(c.Format);
    EXPECT_EQ(codec_test::AlphaDiffCount(*want, ConvertWithTool(tmp.File("a.psd"), tmp.File("a.pgm"), "pgm",
                                                                "-alpha extract")),
              0)
        << IEPixelFormatName(c.Format);
    EXPECT_EQ(codec_test::DiffCount(*want, ConvertWithTool(tmp.File("a.psd"), tmp.File("c.ppm"), "ppm", "-alpha off")),
              0)
        << IEPixelFormatName(c.Format);
    TPsdRun r;
    r.LoadFile(tmp.File("a.psd"));
    EXPECT_EQ(codec_test::AlphaSampleDiff(r.Bitmap), 0) << IEPixelFormatName(c.Format);
  }
  TIEBitmap pal(4, 2, ie8p);
  for (int32_t i = 0; i < 4; ++i) pal.SetPaletteColor(i, TRGB{uint8_t(i * 60), 0, 0});
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      static_cast<uint8_t*>(pal.ScanLine(y))[x] = uint8_t((x + y) % 4);
      pal.SetAlphaValue(x, y, (x + y) % 4 == 3 ? 0 : 255);
    }
  platform::TMemoryStream s;
  TIOParamsVals params(nullptr);
  ASSERT_FALSE(WritePsd(pal, params, s));
  EXPECT_EQ(s.Memory()[25], 2);
  s.SetPosition(0);
  TPsdRun r;
  r.Params.NativePixelFormat = true;
  r.Load(s);
  ASSERT_EQ(r.Bitmap.PixelFormat(), ie8p);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(r.Bitmap.GetAlphaValue(x, y), pal.GetAlphaValue(x, y)) << x << "," << y;
}

// Files written before the layer was added: four channels and no layer section. The fourth
// channel is still the alpha, and the colours are taken as stored.
TEST(PsdRead, FourChannelsWithoutLayersKeepTheirAlpha) {
  TIEBitmap b(3, 2, ie24RGB);
  for (int32_t x = 0; x < 3; ++x)
    for (int32_t y = 0; y < 2; ++y) b.SetPixel24(x, y, TRGB{uint8_t(x * 70), 20, uint8_t(y * 200)});
  std::vector<uint8_t> data = {0, 0};  // raw rows: red, green, blue, alpha
  for (int32_t c = 2; c >= 0; --c)
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) data.push_back(static_cast<uint8_t*>(b.ScanLine(y))[x * 3 + c]);
  for (int32_t i = 0; i < 6; ++i) data.push_back(uint8_t(i * 40));
  TPsdRun r;
  r.LoadBytes(MinimalPsd(4, 3, 2, 8, 3, {}, {}, data));
  ASSERT_FALSE(r.Aborting);
  ASSERT_TRUE(r.Bitmap.HasAlphaChannel());
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(r.Bitmap.GetAlphaValue(x, y), (y * 3 + x) * 40);
      EXPECT_EQ(r.Bitmap.GetPixel24(x, y), b.GetPixel24(x, y));
    }
}

TEST(PsdWrite, IndexedImageKeepsEveryPaletteEntryOpaque) {
  // Index 255 is a colour like any other unless the image says it is transparent.
  TIEBitmap b(4, 1, ie8p);
  for (int32_t i = 0; i < 256; ++i) b.SetPaletteColor(i, TRGB{0, 0, uint8_t(i)});
  for (int32_t x = 0; x < 4; ++x) static_cast<uint8_t*>(b.ScanLine(0))[x] = uint8_t(252 + x);
  TIOParamsVals params(nullptr);
  platform::TMemoryStream s;
  WritePsd(b, params, s);
  s.SetPosition(0);
  TPsdRun r;
  r.Params.NativePixelFormat = true;
  r.Load(s);
  ASSERT_FALSE(r.Aborting);
  EXPECT_FALSE(r.Bitmap.HasAlphaChannel());
  EXPECT_EQ(r.Bitmap.GetPaletteColor(static_cast<uint8_t*>(r.Bitmap.ScanLine(0))[3]).r, 255);
}

TEST(PsdWrite, UnwritableFormatsAbortAndWriteNothing) {
  for (TIEPixelFormat pf : {ie32f, ieNull}) {
    TIEBitmap b;
    if (pf != ieNull) {
      EXPECT_TRUE(b.Allocate(2, 2, pf));
    }
    TIOParamsVals params(nullptr);
    platform::TMemoryStream s;
    EXPECT_TRUE(WritePsd(b, params, s));
    EXPECT_EQ(s.Size(), 0);
  }
}

}  // namespace

namespace {

TEST(PsdWrite, ResourcesReadBack) {
  TIEBitmap b(8, 6, ie24RGB);
  b.Fill(0);
  TIOParamsVals params(nullptr);
  params.SetDpiX(300);
  params.SetDpiY(200);
  params.XMPPacket = "<x:xmpmeta/>";
  { const uint8_t icc[] = {1, 2, 3}; params.GetInputICCProfile()->LoadFromBuffer(icc, 3); }
  // A record of 32 KB or more takes the extended length form.
  params.IPTCInfo = std::make_unique<TIEIPTCInfoList>();
  params.IPTCInfo->AddItem(2, 5, "Title");
  const std::string caption(40000, 'c');
  params.IPTCInfo->AddItem(2, 120, caption);
  TIEBitmap* thumb = params.GetEXIFBitmap();
  EXPECT_TRUE(thumb->Allocate(4, 3, ie24RGB));
  thumb->Fill(0);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) thumb->SetPixel24(x, y, TRGB{0, 0, 255});
  platform::TMemoryStream s;
  ASSERT_FALSE(WritePsd(b, params, s));
  for (bool thumbnail : {false, true}) {
    s.SetPosition(0);
    TPsdRun r;
    r.Params.GetThumbnail = thumbnail;
    r.Load(s);
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(r.Params.DpiX, 300);
    EXPECT_EQ(r.Params.DpiY, 200);
    EXPECT_EQ(r.Params.XMPPacket, "<x:xmpmeta/>");
    EXPECT_EQ(r.Params.GetInputICCProfile()->RawData(), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(r.Params.IPTCInfo);
    std::string title, text;
    for (int32_t i = 0; i < r.Params.IPTCInfo->Count(); ++i) {
      const auto& rec = r.Params.IPTCInfo->Items(i);
      if (rec.Record == 2 && rec.DataSet == 5) title = rec.Data;
      if (rec.Record == 2 && rec.DataSet == 120) text = rec.Data;
    }
    EXPECT_EQ(title, "Title");
    EXPECT_EQ(text, caption);
    ASSERT_TRUE(r.Params.EXIFBitmap());
    EXPECT_EQ(r.Params.EXIFBitmap()->Width(), 4);
    // With GetThumbnail the thumbnail is the image, and the merged image is not decoded.
    EXPECT_EQ(r.Bitmap.Width(), thumbnail ? 4 : 8);
    if (thumbnail) {
      EXPECT_GT(r.Bitmap.GetPixel24(2, 1).r, 240);
    }
  }
}

}  // namespace

namespace {

// The application opens source pictures through the I/O component: PSD and icon files
// load by content and extension, and a PSD saved there loads again.
TEST(PsdThroughIO, LoadAndSaveByFileName) {
  TempDir tmp;
  TVoradIrIO io(nullptr);
  io.LoadFromFile(Psd("rgba.psd"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().FileType, ioPSD);
  EXPECT_EQ(io.IEBitmap()->Width(), 9);
  EXPECT_TRUE(io.IEBitmap()->HasAlphaChannel());
  io.SaveToFile(tmp.File("again.psd"));
  ASSERT_FALSE(io.Aborting);
  TVoradIrIO back(nullptr);
  back.LoadFromFile(tmp.File("again.psd"));
  ASSERT_FALSE(back.Aborting);
  EXPECT_EQ(back.IEBitmap()->GetPixel24(4, 3), io.IEBitmap()->GetPixel24(4, 3));
  EXPECT_EQ(back.IEBitmap()->GetAlphaValue(4, 3), io.IEBitmap()->GetAlphaValue(4, 3));

  TVoradIrIO icon(nullptr);
  icon.LoadFromFile(FixturePath("imaging/ico/im_alpha.ico"));
  ASSERT_FALSE(icon.Aborting);
  EXPECT_EQ(icon.Params().FileType, ioICO);
  EXPECT_EQ(icon.IEBitmap()->Width(), 16);
  EXPECT_TRUE(icon.IEBitmap()->HasAlphaChannel());
}

}  // namespace
