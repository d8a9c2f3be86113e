// Every reader against the same damage: a file cut after 40 bytes, cut in half, missing its
// last 16 bytes, or with one byte flipped so that it claims more than it holds. Each must
// come back with the abort flag set (the caller then reports the file as unreadable), and
// the sanitizer build checks that no reader touches memory outside its buffers meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;

namespace {

using TReader = void (*)(platform::TStream&, TIEBitmap&, TIOParamsVals&, bool, TIEProgressRec&);

struct TFixture {
  const char* File;
  TReader Reader;
  size_t FlipAt;  // a byte whose flipped bit makes the file claim more than it holds
  uint8_t FlipBits;
};

// File names are in tests/fixtures/imaging/damaged (made by make_fixtures.sh there).
const TFixture kFixtures[] = {
    {"bmp24.bmp", ReadBMPStream, 11, 0x01},       // pixel data offset 256 bytes on
    {"bmp_rle8.bmp", ReadBMPStream, 11, 0x01},    // the same, past the end of the file
    {"bmp_core.bmp", ReadBMPStream, 11, 0x01},    // 12-byte header: the same
    {"tga_raw.tga", ReadTGAStream, 15, 0x01},     // height + 256
    {"tga_rle.tga", ReadTGAStream, 15, 0x01},
    {"p1.pbm", ReadPXMStream, 6, 0x08},           // height 16 becomes 96
    {"p2.pgm", ReadPXMStream, 6, 0x08},
    {"p3.ppm", ReadPXMStream, 6, 0x08},
    {"p4.pbm", ReadPXMStream, 6, 0x08},
    {"p5.pgm", ReadPXMStream, 6, 0x08},
    {"p6.ppm", ReadPXMStream, 6, 0x08},
    {"p5_16.pgm", ReadPXMStream, 6, 0x08},
    {"p6_16.ppm", ReadPXMStream, 6, 0x08},
    {"psd.psd", ReadPSDStream, 16, 0x01},         // height + 256
    {"ico.ico", ReadICOStream, 7, 0x80},          // directory height 16 becomes 144
    {"png.png", ReadPNGStream, 22, 0x01},         // IHDR height: the chunk's CRC fails
    {"jpeg.jpg", ReadJPEGStream, 163, 0x01},      // frame height + 256
};

struct TResult {
  bool Aborted = false;
  int32_t Width = 0, Height = 0;
};

TResult Load(TReader Reader, const std::vector<uint8_t>& Data) {
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  platform::TPointerStream s(Data.data(), int64_t(Data.size()));
  Reader(s, bitmap, params, false, rec);
  return TResult{aborting.load(), bitmap.Width(), bitmap.Height()};
}

TEST(DamagedFiles, EveryCutAndFlipAborts) {
  for (const TFixture& f : kFixtures) {
    SCOPED_TRACE(f.File);
    const std::vector<uint8_t> whole =
        codec_test::ReadAll(testing_support::FixturePath(std::string("imaging/damaged/") + f.File));
    ASSERT_GT(whole.size(), 56u);
    const TResult intact = Load(f.Reader, whole);
    ASSERT_FALSE(intact.Aborted);
    ASSERT_EQ(intact.Width, 24);
    ASSERT_EQ(intact.Height, 16);

    std::vector<uint8_t> flipped = whole;
    flipped[f.FlipAt] ^= f.FlipBits;
    const struct {
      const char* Damage;
      std::vector<uint8_t> Data;
    } cases[] = {
        {"first 40 bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)},
        {"first half", std::vector<uint8_t>(whole.begin(), whole.begin() + int64_t(whole.size() / 2))},
        {"last 16 bytes missing", std::vector<uint8_t>(whole.begin(), whole.end() - 16)},
        {"one byte flipped", flipped},
    };
    for (const auto& c : cases) EXPECT_TRUE(Load(f.Reader, c.Data).Aborted) << c.Damage;
  }
}

}  // namespace
