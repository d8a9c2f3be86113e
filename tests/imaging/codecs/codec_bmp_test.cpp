#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/bmp_codec.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

std::string Bmp(const std::string& n) { return FixturePath("imaging/bmp/" + n); }

using TCodecRun = testing_support::TCodecRun<ReadBMPStream>;

TEST(BmpRead, ToolFilesLoadPixelEqual) {
  for (const char* name : {"im_565", "im_alpha", "im_bmp2", "im_bmp3", "im_bmp4", "im_bw", "im_rle8", "nb_4",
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

TEST(BmpRead, ThirtyTwoBitAlphaUsesTheHeaderMasks) {
  TCodecRun r;
  r.Params.BMPHandleTransparency = true;
  r.LoadFile(Bmp("im_alpha.bmp"));
  ASSERT_TRUE(r.Bitmap.HasAlphaChannel());
  EXPECT_EQ(codec_test::AlphaDiffCount(r.Bitmap, codec_test::ReadPNM(Bmp("im_alpha.alpha.pgm"))), 0);
  TCodecRun plain;
  plain.LoadFile(Bmp("im_alpha.bmp"));
  EXPECT_FALSE(plain.Bitmap.HasAlphaChannel());
}

TEST(BmpRead, ForgedSizesAndTruncationNeverCrash) {
  std::vector<uint8_t> rle = codec_test::ReadAll(Bmp("im_rle8.bmp"));
  std::vector<uint8_t> forged = rle;
  forged[34] = 0xFF, forged[35] = 0xFF, forged[36] = 0xFF, forged[37] = 0x7F;  // image size 2 GB
  std::vector<uint8_t> bigPal = codec_test::ReadAll(Bmp("nb_4.bmp"));
  bigPal[46] = 0xFF, bigPal[47] = 0xFF;  // colours used 65535
  for (auto* src : {&rle, &forged, &bigPal}) {
    for (size_t len = 0; len <= src->size(); len += 17) {
      platform::TMemoryStream s;
      s.Write(src->data(), int64_t(len));
      s.SetPosition(0);
      TCodecRun r;
      r.Load(s);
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
    std::vector<uint8_t> f(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, 1u << 20);
    put32(22, 1u << 20);
    f[26] = 1, f[28] = uint8_t(bits);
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
