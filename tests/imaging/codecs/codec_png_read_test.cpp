#include <gtest/gtest.h>

#include <string>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/png/png_reader.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

using TLoaded = testing_support::TCodecRun<ReadPNGStream>;

void Load(const std::string& path, TLoaded& l, bool native = false) {
  l.Params.NativePixelFormat = native;
  l.LoadFile(path);
}

class PngSuite : public ::testing::TestWithParam<const char*> {};

TEST_P(PngSuite, LoadsPixelEqualToReferenceDecode) {
  const std::string name = GetParam();
  TLoaded l;
  Load(FixturePath("imaging/png/" + name + ".png"), l);
  ASSERT_FALSE(l.Aborting);
  codec_test::TRef rgb = codec_test::ReadPNM(FixturePath("imaging/png/" + name + ".pnm"));
  codec_test::TRef alpha = codec_test::ReadPNM(FixturePath("imaging/png/" + name + ".alpha.pgm"));
  ASSERT_TRUE(rgb.Ok && alpha.Ok);
  EXPECT_EQ(codec_test::DiffCount(l.Bitmap, rgb), 0);
  EXPECT_EQ(codec_test::AlphaDiffCount(l.Bitmap, alpha), 0);
}

INSTANTIATE_TEST_SUITE_P(Basic, PngSuite,
                         ::testing::Values("basn0g01", "basn0g01-30", "basn0g02", "basn0g02-29", "basn0g04",
                                           "basn0g04-31", "basn0g08", "basn0g16", "basn2c08", "basn2c16",
                                           "basn3p01", "basn3p02", "basn3p04", "basn3p04-31i", "basn3p08",
                                           "basn3p08-trns", "basn4a08", "basn4a16", "basn6a08", "basn6a16",
                                           "gray-gradient", "gray-gradient.interlaced"));

TEST(PngRead, BrokenFilesSetTheAbortFlag) {
  for (const char* name : {"invalid-crc32", "invalid-noend", "invalid-palette", "invalid-trunc", "invalid-zlib"}) {
    TLoaded l;
    Load(FixturePath(std::string("imaging/png/") + name + ".png"), l);
    EXPECT_TRUE(l.Aborting) << name;
  }
}

TEST(PngRead, NativePaletteAndGreyKeepTheirFormats) {
  TLoaded p;
  Load(FixturePath("imaging/png/basn3p08.png"), p, true);
  ASSERT_FALSE(p.Aborting);
  EXPECT_EQ(p.Bitmap.PixelFormat(), ie8p);
  EXPECT_EQ(p.Params.ColorMapCount, 256);
  EXPECT_EQ(codec_test::DiffCount(p.Bitmap, codec_test::ReadPNM(FixturePath("imaging/png/basn3p08.pnm"))), 0);
  TLoaded g;
  Load(FixturePath("imaging/png/basn0g16.png"), g, true);
  EXPECT_EQ(g.Bitmap.PixelFormat(), ie16g);
  EXPECT_EQ(codec_test::DiffCount(g.Bitmap, codec_test::ReadPNM(FixturePath("imaging/png/basn0g16.pnm"))), 0);
}

TEST(PngRead, TruncatedStreamsNeverCrash) {
  std::vector<uint8_t> data = codec_test::ReadAll(FixturePath("imaging/png/basn6a16.png"));
  for (size_t len = 0; len < data.size(); len += 37) {
    platform::TMemoryStream s;
    s.Write(data.data(), int64_t(len));
    s.SetPosition(0);
    TLoaded l;
    TIEProgressRec rec;
    rec.Aborting = &l.Aborting;
    ReadPNGStream(s, l.Bitmap, l.Params, false, rec);
    EXPECT_TRUE(l.Aborting) << len;
  }
}

}  // namespace
