// Readers of uncompressed or run-length data refuse a large declared picture when the file holds
// far too little data for it, instead of filling gigabytes of memory or temporary file; a small
// picture cut short still loads what the file holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/tga_codec.h"
#include "imaging/core/ie_memory.h"

using namespace imaging;

namespace {

std::vector<uint8_t> Bytes(const std::string& Text, size_t Padding = 0) {
  std::vector<uint8_t> v(Text.begin(), Text.end());
  v.resize(v.size() + Padding, 0x55);
  return v;
}

std::vector<uint8_t> TgaHeader(uint16_t W, uint16_t H, size_t Padding) {
  std::vector<uint8_t> v(18, 0);
  v[2] = 2;  // uncompressed true colour
  v[12] = uint8_t(W), v[13] = uint8_t(W >> 8);
  v[14] = uint8_t(H), v[15] = uint8_t(H >> 8);
  v[16] = 24;
  v.resize(v.size() + Padding, 0x55);
  return v;
}

std::vector<uint8_t> BmpHeader(int32_t W, int32_t H, size_t Padding) {
  std::vector<uint8_t> f(54, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B', f[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(W));
  put32(22, uint32_t(H));
  f[26] = 1, f[28] = 24;
  f.resize(f.size() + Padding, 0x55);
  return f;
}

}  // namespace

TEST(DeclaredSize, TheRuleItself) {
  constexpr int64_t MiB = int64_t(1) << 20;
  EXPECT_TRUE(IEDataCanFill(0, 64 * MiB));
  EXPECT_FALSE(IEDataCanFill(0, 64 * MiB + 1));
  EXPECT_TRUE(IEDataCanFill(MiB, 256 * MiB));
  EXPECT_FALSE(IEDataCanFill(MiB - 1, 256 * MiB));
}

TEST(DeclaredSize, LargePicturesFromTinyFilesAbortSmallOnesLoad) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Data;
    bool Aborts;
    int32_t Width;
  };
  const Case cases[] = {
      // 29866 x 14649333 one-bit pixels from a text header: 54 GB of storage asked for.
      {"P1 huge", Bytes("P1 29866 14649333\n1 0 1"), true, 0},
      {"P4 huge", Bytes("P4 30000 30000\n", 64), true, 0},
      {"P6 192 MB", Bytes("P6 8000 8000 255\n", 300), true, 0},
      {"P6 192 MB with 1/256 present", Bytes("P6 8000 8000 255\n", 8000 * 8000 * 3 / 256), true, 8000},
      {"P6 48 MB cut short", Bytes("P6 4096 4096 255\n", 30), true, 4096},
      {"TGA 12 GB", TgaHeader(65535, 65535, 100), true, 0},
      {"TGA cut short", TgaHeader(64, 64, 100), true, 64},
      {"BMP 3 GB", BmpHeader(32768, 32768, 100), true, 0},
  };
  for (const Case& c : cases) {
    bool aborted = false;
    int32_t width = 0;
    if (c.Name[0] == 'P') {
      testing_support::TCodecRun<ReadPXMStream> r;
      r.LoadBytes(c.Data);
      aborted = r.Aborting, width = r.Bitmap.Width();
    } else if (c.Name[0] == 'T') {
      testing_support::TCodecRun<ReadTGAStream> r;
      r.LoadBytes(c.Data);
      aborted = r.Aborting, width = r.Bitmap.Width();
    } else {
      testing_support::TCodecRun<ReadBMPStream> r;
      r.LoadBytes(c.Data);
      aborted = r.Aborting, width = r.Bitmap.Width();
    }
    // Every one of them is short of data; the small ones load what they hold.
    EXPECT_EQ(aborted, c.Aborts) << c.Name;
    EXPECT_EQ(width, c.Width) << c.Name;
  }
}
