#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/wbmp_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

namespace {

using namespace imaging;

// Pattern bit for (x, y): true = black.
bool Black(int32_t x, int32_t y) { return ((x * 7 + y * 13) ^ (x / 3)) % 5 < 2; }

bool IsWhite(TIEBitmap& B, int32_t x, int32_t y) {
  return (static_cast<uint8_t*>(B.ScanLine(y))[x / 8] >> (7 - x % 8)) & 1;
}

std::string TempPath(const std::string& Name) {
  return (std::filesystem::temp_directory_path() / ("ravelt_wbmp_" + std::to_string(::getpid()) + "_" + Name))
      .string();
}

void WritePBM(const std::string& Path, int32_t W, int32_t H) {
  std::ofstream f(Path, std::ios::binary);
  f << "P4\n" << W << " " << H << "\n";
  for (int32_t y = 0; y < H; ++y)
    for (int32_t i = 0; i < (W + 7) / 8; ++i) {
      uint8_t b = 0;
      for (int32_t k = 0; k < 8; ++k)
        if (i * 8 + k < W && Black(i * 8 + k, y)) b |= static_cast<uint8_t>(0x80 >> k);
      f.put(static_cast<char>(b));
    }
}

void LoadFile(const std::string& Path, TIEBitmap& B, std::atomic<bool>& Aborting) {
  std::vector<uint8_t> d = codec_test::ReadAll(Path);
  platform::TMemoryStream s;
  s.Write(d.data(), static_cast<int64_t>(d.size()));
  s.SetPosition(0);
  TIOParamsVals params(nullptr);
  TIEProgressRec rec;
  rec.Aborting = &Aborting;
  ReadWBMPStream(s, B, params, false, rec);
}

class CodecWbmpNetpbm : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(CodecWbmpNetpbm, RoundTripsThroughNetpbm) {
  const auto [w, h] = GetParam();
  const std::string tag = std::to_string(w) + "x" + std::to_string(h);
  const std::string pbm = TempPath(tag + ".pbm"), wbmp = TempPath(tag + ".wbmp"), ours = TempPath(tag + "_o.wbmp"),
                    back = TempPath(tag + "_o.pbm");
  WritePBM(pbm, w, h);
  ASSERT_EQ(std::system(("pbmtowbmp " + pbm + " > " + wbmp + " 2>/dev/null").c_str()), 0);

  TIEBitmap b;
  std::atomic<bool> aborting{false};
  LoadFile(wbmp, b, aborting);
  ASSERT_FALSE(aborting);
  ASSERT_EQ(b.PixelFormat(), ie1g);
  ASSERT_EQ(b.Width(), w);
  ASSERT_EQ(b.Height(), h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) ASSERT_EQ(IsWhite(b, x, y), !Black(x, y)) << x << "," << y;

  platform::TMemoryStream out;
  TIOParamsVals params(nullptr);
  TIEProgressRec rec;
  WriteWBMPStream(out, b, params, rec);
  {
    std::ofstream f(ours, std::ios::binary);
    std::vector<char> bytes(static_cast<size_t>(out.Size()));
    out.SetPosition(0);
    out.Read(bytes.data(), out.Size());
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Our file matches netpbm's byte for byte, and converts back to the same picture.
  EXPECT_EQ(codec_test::ReadAll(ours), codec_test::ReadAll(wbmp));
  ASSERT_EQ(std::system(("wbmptopbm " + ours + " > " + back + " 2>/dev/null").c_str()), 0);
  const codec_test::TRef ref = codec_test::ReadPNM(back);
  ASSERT_TRUE(ref.Ok);
  ASSERT_EQ(ref.Width, w);
  ASSERT_EQ(ref.Height, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      ASSERT_EQ(ref.RGB[(size_t(y) * w + x) * 3] == 0, Black(x, y)) << x << "," << y;
  for (const auto& p : {pbm, wbmp, ours, back}) std::filesystem::remove(p);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CodecWbmpNetpbm,
                         ::testing::Values(std::make_pair(100, 50), std::make_pair(300, 10)));

TEST(CodecWbmp, BadOrTruncatedFilesSetTheAbortFlag) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
  };
  const std::vector<Case> cases = {
      {"rows cut short", {0, 0, 16, 4, 0xFF, 0xFF, 0xFF}},
      {"header cut inside width", {0, 0, 0x82}},
      {"type 1", {1, 0, 8, 1, 0xFF}},
      {"zero width", {0, 0, 0, 1}},
      {"integer longer than four bytes", {0, 0, 0x81, 0x80, 0x80, 0x80, 0x01, 1, 0xFF}},
  };
  for (const Case& c : cases) {
    platform::TMemoryStream s;
    s.Write(c.Bytes.data(), static_cast<int64_t>(c.Bytes.size()));
    s.SetPosition(0);
    TIEBitmap b;
    TIOParamsVals params(nullptr);
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    ReadWBMPStream(s, b, params, false, rec);
    EXPECT_TRUE(aborting) << c.Name;
  }
}

TEST(CodecWbmp, WidthAbove127UsesTwoByteField) {
  TIEBitmap b;
  ASSERT_TRUE(b.Allocate(200, 10, ie1g));
  platform::TMemoryStream out;
  TIOParamsVals params(nullptr);
  TIEProgressRec rec;
  WriteWBMPStream(out, b, params, rec);
  uint8_t head[5];
  out.SetPosition(0);
  ASSERT_EQ(out.Read(head, 5), 5);
  EXPECT_EQ(head[2], 0x81);
  EXPECT_EQ(head[3], 0x48);
  EXPECT_EQ(head[4], 10);
  EXPECT_EQ(out.Size(), 5 + 25 * 10);
}

}  // namespace

// Files netpbm and ImageMagick wrote (make_wbmp_fixtures.sh) load to the pictures wbmptopbm
// gives back.
TEST(CodecWbmp, FilesOfOutsideToolsLoad) {
  for (const char* name : {"netpbm-7x5", "netpbm-200x3", "magick-33x9"}) {
    SCOPED_TRACE(name);
    const std::string base = testing_support::FixturePath(std::string("imaging/wbmp/") + name);
    TIEBitmap b;
    std::atomic<bool> aborting{false};
    LoadFile(base + ".wbmp", b, aborting);
    ASSERT_FALSE(aborting);
    const codec_test::TRef ref = codec_test::ReadPNM(base + ".pbm");
    ASSERT_TRUE(ref.Ok);
    ASSERT_EQ(b.Width(), ref.Width);
    ASSERT_EQ(b.Height(), ref.Height);
    int32_t wrong = 0;
    for (int32_t y = 0; y < ref.Height; ++y)
      for (int32_t x = 0; x < ref.Width; ++x)
        wrong += IsWhite(b, x, y) != (ref.RGB[(size_t(y) * ref.Width + x) * 3] != 0);
    EXPECT_EQ(wrong, 0);
  }
}
