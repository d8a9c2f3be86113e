#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/codec_run.h"
#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/png/png_reader.h"
#include "imaging/codecs/png/png_writer.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"
#include "tests/imaging/codecs/codec_alpha_sample.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::RunCommand;
using testing_support::FixturePath;

namespace {

using TPng = testing_support::TCodecRun<ReadPNGStream>;

void LoadFile(TPng& p, const std::string& name) {
  platform::TMemoryStream s;
  s.LoadFromFile(FixturePath("imaging/png/" + name));
  p.Load(s);
}

// The texture case: RGB with alpha, two text chunks, level 9, not interlaced.
TEST(PngWrite, TextureSaveIsAcceptedByTheTools) {
  TPng src;
  LoadFile(src, "basn6a08.png");
  ASSERT_TRUE(src.Bitmap.HasAlphaChannel());
  TIOParamsVals p(nullptr);
  p.PNGTextKeys = std::make_unique<platform::TStringList>();
  p.PNGTextValues = std::make_unique<platform::TStringList>();
  p.PNGTextKeys->Add("Author");
  p.PNGTextValues->Add("VENDRIL PROJECT");
  p.PNGTextKeys->Add("ImageName");
  p.PNGTextValues->Add("bark");
  p.PNGCompression = 9;
  p.PNGInterlaced = false;
  p.SetDpiX(72);
  p.SetDpiY(72);
  platform::TMemoryStream out;
  WritePNGStream(out, src.Bitmap, p, src.Rec);
  ASSERT_FALSE(src.Aborting);
  // zlib header: FLEVEL 3 (maximum compression) in the first IDAT.
  const uint8_t* m = out.Memory();
  const std::string bytes(reinterpret_cast<const char*>(m), size_t(out.Size()));
  const size_t idat = bytes.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  EXPECT_EQ(uint8_t(bytes[idat + 5]) >> 6, 3);

  out.SetPosition(0);
  TPng back;
  back.Load(out);
  ASSERT_FALSE(back.Aborting);
  EXPECT_EQ(codec_test::DiffCount(back.Bitmap, codec_test::ReadPNM(FixturePath("imaging/png/basn6a08.pnm"))), 0);
  EXPECT_EQ(codec_test::AlphaDiffCount(back.Bitmap, codec_test::ReadPNM(FixturePath("imaging/png/basn6a08.alpha.pgm"))), 0);
  EXPECT_EQ(back.Params.DpiX, 72);
  ASSERT_EQ(back.Params.PNGTextKeys->Count(), 2);
  EXPECT_EQ(back.Params.PNGTextValues->Strings(0), "VENDRIL PROJECT");

  if (!std::filesystem::exists("/usr/bin/pngcheck") || !std::filesystem::exists("/usr/bin/identify"))
    GTEST_SKIP() << "pngcheck or ImageMagick missing";
  testing_support::TempDir dir;
  const std::string f = dir.File("t.png");
  out.SaveToFile(f);
  EXPECT_EQ(std::system(("/usr/bin/pngcheck -q " + f + " > /dev/null").c_str()), 0);
  if (std::filesystem::exists("/usr/bin/pngfix")) {
    EXPECT_EQ(std::system(("/usr/bin/pngfix -q " + f + " > /dev/null 2>&1").c_str()), 0);
  }
  const std::string info = RunCommand("/usr/bin/identify -verbose " + f);
  EXPECT_NE(info.find("Author: VENDRIL PROJECT"), std::string::npos);
  EXPECT_NE(info.find("ImageName: bark"), std::string::npos);
  EXPECT_NE(info.find("Resolution: 28.35x28.35"), std::string::npos);
  ASSERT_EQ(std::system(("pngtopnm " + f + " > " + dir.File("t.ppm") + " && pngtopnm -alpha " + f + " > " +
                         dir.File("t.pgm")).c_str()),
            0);
  EXPECT_EQ(codec_test::DiffCount(src.Bitmap, codec_test::ReadPNM(dir.File("t.ppm"))), 0);
  EXPECT_EQ(codec_test::AlphaDiffCount(src.Bitmap, codec_test::ReadPNM(dir.File("t.pgm"))), 0);
}

TEST(PngWrite, FormatsRoundTrip) {
  const struct {
    const char* File;
    bool Native;
    int32_t Samples, Bits;
  } cases[] = {{"basn0g16.png", true, 1, 16},  // both bytes of each grey sample
               {"basn0g08.png", true, 1, 8},
               {"basn0g01.png", false, 1, 1},
               {"basn3p08.png", true, 3, 8},  // ie8p handed to the RGB writer: converted first
               {"basn3p04.png", false, 1, 8},
               {"basn2c08.png", false, 3, 8}};
  for (const auto& c : cases) {
    TPng src;
    src.Params.NativePixelFormat = c.Native;
    LoadFile(src, c.File);
    TIOParamsVals p(nullptr);
    p.SamplesPerPixel = c.Samples;
    p.BitsPerSample = c.Bits;
    platform::TMemoryStream out;
    WritePNGStream(out, src.Bitmap, p, src.Rec);
    out.SetPosition(0);
    TPng back;
    back.Params.NativePixelFormat = true;
    back.Load(out);
    ASSERT_FALSE(back.Aborting) << c.File;
    const std::string ref = std::string(c.File).substr(0, std::string(c.File).size() - 4);
    EXPECT_EQ(codec_test::DiffCount(back.Bitmap, codec_test::ReadPNM(FixturePath("imaging/png/" + ref + ".pnm"))), 0)
        << c.File;
    if (c.Bits == 16) {
      ASSERT_EQ(back.Bitmap.PixelFormat(), ie16g);
      for (int32_t y = 0; y < src.Bitmap.Height(); ++y)
        EXPECT_EQ(std::memcmp(back.Bitmap.ScanLine(y), src.Bitmap.ScanLine(y), size_t(src.Bitmap.Width()) * 2), 0);
    }
  }
}

// One sample per pixel keeps the alpha whatever depth is asked for: a grey image is written as
// grey and alpha (16 bits for a 16-bit grey image asked for 16), any other as a palette whose
// entries carry the transparency: exact while the image holds at most 256 colour and alpha
// pairs; beyond, the quantizer's colours after one transparent entry, which every pixel not
// fully opaque takes. netpbm reads the files back.
TEST(PngWriteInterop, OneSampleKeepsTheAlpha) {
  if (!testing_support::ToolInstalled("pngtopnm")) GTEST_SKIP() << "netpbm missing";
  TPng grey1;  // 1-bit grey with a transparent level: loads as grey ie24RGB with alpha
  LoadFile(grey1, "grey1-trns-black.png");
  TPng pal;  // 139 colour and alpha pairs
  LoadFile(pal, "basn3p08-trns.png");
  TPng colour;
  LoadFile(colour, "basn6a08.png");
  TPng grey8, grey16, bits;
  grey8.Params.NativePixelFormat = grey16.Params.NativePixelFormat = true;
  LoadFile(grey8, "basn0g08.png");
  LoadFile(grey16, "basn0g16.png");
  LoadFile(bits, "basn0g01.png");
  ASSERT_EQ(grey8.Bitmap.PixelFormat(), ie8g);
  ASSERT_EQ(grey16.Bitmap.PixelFormat(), ie16g);
  ASSERT_EQ(bits.Bitmap.PixelFormat(), ie1g);
  for (TPng* g : {&grey8, &grey16, &bits})
    for (int32_t y = 0; y < g->Bitmap.Height(); ++y)
      for (int32_t x = 0; x < g->Bitmap.Width(); ++x) g->Bitmap.SetAlphaValue(x, y, (x + y) % 3 ? 255 : 40);
  const struct {
    const char* What;
    TPng* Src;
    int32_t Bits;
    int Depth, ColourType;
    bool Exact;
  } cases[] = {{"grey with a transparent level, at 1 bit", &grey1, 1, 8, 4, true},
               {"ie1g", &bits, 1, 8, 4, true},
               {"ie8g", &grey8, 8, 8, 4, true},
               {"ie16g at 16 bits", &grey16, 16, 16, 4, true},
               {"ie16g at 8 bits", &grey16, 8, 8, 4, true},
               {"palette with translucent entries", &pal, 8, 8, 3, true},
               {"colour at 16 bits", &colour, 16, 8, 3, false}};
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    ASSERT_TRUE(c.Src->Bitmap.HasAlphaChannel()) << c.What;
    TIOParamsVals p(nullptr);
    p.SamplesPerPixel = 1;
    p.BitsPerSample = c.Bits;
    platform::TMemoryStream out;
    ASSERT_NO_THROW(WritePNGStream(out, c.Src->Bitmap, p, c.Src->Rec)) << c.What;
    ASSERT_GT(out.Size(), 26) << c.What;
    EXPECT_EQ(out.Memory()[24], c.Depth) << c.What;       // IHDR bit depth
    EXPECT_EQ(out.Memory()[25], c.ColourType) << c.What;  // IHDR colour type
    out.SaveToFile(dir.File("a.png"));
    ASSERT_EQ(std::system(("pngtopnm -alpha " + dir.File("a.png") + " > " + dir.File("a.pgm") + " && pngtopnm " +
                           dir.File("a.png") + " > " + dir.File("a.pnm"))
                              .c_str()),
              0);
    const codec_test::TRef alpha = codec_test::ReadPNM(dir.File("a.pgm"));
    ASSERT_EQ(alpha.Width, c.Src->Bitmap.Width());
    if (c.Exact) {
      EXPECT_EQ(codec_test::AlphaDiffCount(c.Src->Bitmap, alpha), 0) << c.What;
      EXPECT_EQ(codec_test::DiffCount(c.Src->Bitmap, codec_test::ReadPNM(dir.File("a.pnm"))), 0) << c.What;
      continue;
    }
    int64_t wrong = 0;
    for (int32_t y = 0; y < alpha.Height; ++y)
      for (int32_t x = 0; x < alpha.Width; ++x)
        wrong += alpha.RGB[(size_t(y) * alpha.Width + x) * 3] != (c.Src->Bitmap.GetAlphaValue(x, y) == 255 ? 255 : 0);
    EXPECT_EQ(wrong, 0) << c.What;
  }
}

// A picture of exactly two colours asked for at one bit keeps them apart, the darker as 0,
// whatever black-and-white conversion the image asks for (here the ordered dither, which
// would mottle both).
TEST(PngWrite, TwoColoursAtOneBitKeepThemApart) {
  TIEBitmap two(9, 4, ie24RGB);
  two.BWConversion = 0;
  const TRGB dark{10, 10, 10}, darkRed{0, 0, 90};  // blue, green, red bytes
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 9; ++x) two.SetPixel24(x, y, (x + y) % 3 ? darkRed : dark);
  TIOParamsVals p(nullptr);
  p.SamplesPerPixel = 1;
  p.BitsPerSample = 1;
  codec_test::TWriteRec w;
  platform::TMemoryStream out;
  WritePNGStream(out, two, p, w.Rec);
  EXPECT_EQ(out.Memory()[24], 1);
  EXPECT_EQ(out.Memory()[25], 0);
  out.SetPosition(0);
  TPng back;
  back.Load(out);
  ASSERT_FALSE(back.Aborting);
  ASSERT_EQ(back.Bitmap.PixelFormat(), ie1g);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 9; ++x) {
      uint8_t px[3];
      codec_test::PixelRGB(back.Bitmap, x, y, px);
      EXPECT_EQ(px[0], (x + y) % 3 ? 255 : 0) << x << "," << y;
    }
}

// tEXt chunks hold 8-bit text: UTF-8 keys and values go out in the ansi code page and come back.
TEST(PngWrite, TextIsWrittenInTheAnsiCodePage) {
  TPng src;
  LoadFile(src, "basn2c08.png");
  TIOParamsVals p(nullptr);
  p.PNGTextKeys = std::make_unique<platform::TStringList>();
  p.PNGTextValues = std::make_unique<platform::TStringList>();
  p.PNGTextKeys->Add("Titel\xC3\xA9");
  p.PNGTextValues->Add("caf\xC3\xA9 \xE2\x82\xAC");
  platform::TMemoryStream out;
  WritePNGStream(out, src.Bitmap, p, src.Rec);
  const std::string bytes(reinterpret_cast<const char*>(out.Memory()), size_t(out.Size()));
  EXPECT_NE(bytes.find(std::string("tEXtTitel\xE9") + '\0' + "caf\xE9 \x80"), std::string::npos);
  out.SetPosition(0);
  TPng back;
  back.Load(out);
  ASSERT_EQ(back.Params.PNGTextKeys->Count(), 1);
  EXPECT_EQ(back.Params.PNGTextKeys->Strings(0), "Titel\xC3\xA9");
  EXPECT_EQ(back.Params.PNGTextValues->Strings(0), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(PngWrite, LibpngErrorsRaiseInvalidGraphic) {
  TPng src;
  LoadFile(src, "basn2c08.png");
  TIOParamsVals p(nullptr);
  p.SamplesPerPixel = 1;
  p.BitsPerSample = 16;  // a colour palette of 16 bits does not exist
  platform::TMemoryStream out;
  try {
    WritePNGStream(out, src.Bitmap, p, src.Rec);
    FAIL() << "no exception";
  } catch (const platform::EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Error on creating PNG");
  }
}

}  // namespace
