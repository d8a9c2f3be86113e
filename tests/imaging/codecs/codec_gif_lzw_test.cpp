#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/gif/gif_lzw.h"
#include "tiff_strips_util.h"

using namespace imaging;
using testing_support::FixturePath;
using testing_support::TempDir;

namespace {

using tiff_strips::ReadFile;

// The first frame of a GIF file, found without the GIF reader.
struct TFrame {
  int32_t Width = 0, Height = 0;
  bool Interlaced = false;
  std::vector<uint8_t> Palette;  // R, G, B
  size_t DataAt = 0;             // the minimum-code-size byte
};

bool FindFrame(const std::vector<uint8_t>& D, TFrame& F) {
  if (D.size() < 13 || std::memcmp(D.data(), "GIF", 3) != 0) return false;
  size_t p = 13;
  if (D[10] & 0x80) {
    const size_t n = size_t(3) << ((D[10] & 7) + 1);
    F.Palette.assign(D.begin() + 13, D.begin() + std::ptrdiff_t(13 + n));
    p += n;
  }
  while (p < D.size() && D[p] == 0x21) {
    p += 2;
    while (p < D.size() && D[p]) p += D[p] + 1u;
    ++p;
  }
  if (p + 10 > D.size() || D[p] != 0x2C) return false;
  F.Width = D[p + 5] | D[p + 6] << 8;
  F.Height = D[p + 7] | D[p + 8] << 8;
  F.Interlaced = D[p + 9] & 0x40;
  p += 10;
  if (D[p - 1] & 0x80) {
    const size_t n = size_t(3) << ((D[p - 1] & 7) + 1);
    F.Palette.assign(D.begin() + std::ptrdiff_t(p), D.begin() + std::ptrdiff_t(p + n));
    p += n;
  }
  F.DataAt = p;
  return true;
}

// The pixels of a binary PPM, R G B.
std::vector<uint8_t> ReadPPM(const std::string& Text, int32_t& W, int32_t& H) {
  size_t pos = 0;
  std::vector<std::string> fields;
  while (fields.size() < 4 && pos < Text.size()) {
    while (pos < Text.size() && isspace(static_cast<unsigned char>(Text[pos]))) ++pos;
    const size_t start = pos;
    while (pos < Text.size() && !isspace(static_cast<unsigned char>(Text[pos]))) ++pos;
    fields.push_back(Text.substr(start, pos - start));
  }
  if (fields.size() < 4 || fields[0] != "P6") return {};
  W = std::stoi(fields[1]);
  H = std::stoi(fields[2]);
  return std::vector<uint8_t>(Text.begin() + std::ptrdiff_t(pos + 1), Text.end());
}

// Indices through the palette.
std::vector<uint8_t> ToRGB(const std::vector<uint8_t>& Indices, const std::vector<uint8_t>& Palette) {
  std::vector<uint8_t> rgb;
  for (uint8_t i : Indices)
    for (int32_t c = 0; c < 3; ++c) rgb.push_back(3u * i + c < Palette.size() ? Palette[3u * i + c] : 0);
  return rgb;
}

// Decodes the frame at F.DataAt; End receives the stream position afterwards.
std::vector<uint8_t> DecodeFrame(const std::vector<uint8_t>& File, const TFrame& F, int64_t& End) {
  platform::TPointerStream s(File.data(), int64_t(File.size()));
  s.SetPosition(int64_t(F.DataAt));
  std::vector<uint8_t> pixels(size_t(F.Width) * F.Height, 0xEE);
  GIFLZWDecompress(s, F.Height, F.Width, F.Interlaced, pixels.data());
  End = s.Position();
  return pixels;
}

// Where the data sub-blocks starting at the minimum-code-size byte end (after the terminator).
size_t SkipSubBlocks(const std::vector<uint8_t>& D, size_t At, std::vector<int32_t>* Lengths = nullptr) {
  size_t p = At + 1;
  while (p < D.size() && D[p]) {
    if (Lengths) Lengths->push_back(D[p]);
    p += D[p] + 1u;
  }
  return p + 1;
}

}  // namespace

// Frames written by ImageMagick and by giflib, plain and interlaced, with minimum code sizes 2
// to 8, decode to the pixels ImageMagick reads from them, and leave the stream after their data.
class GIFLZWFixtureDecode : public ::testing::TestWithParam<const char*> {};

TEST_P(GIFLZWFixtureDecode, PixelsEqualImageMagicksDecode) {
  const std::string base = FixturePath(std::string("imaging/gif_lzw/") + GetParam());
  const std::vector<uint8_t> file = ReadFile(base + ".gif");
  TFrame f;
  ASSERT_TRUE(FindFrame(file, f));
  int64_t end = 0;
  const std::vector<uint8_t> pixels = DecodeFrame(file, f, end);
  EXPECT_EQ(end, int64_t(SkipSubBlocks(file, f.DataAt)));
  const std::vector<uint8_t> ppm = ReadFile(base + ".ppm");
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> expected = ReadPPM(std::string(ppm.begin(), ppm.end()), w, h);
  ASSERT_EQ(w, f.Width);
  ASSERT_EQ(h, f.Height);
  EXPECT_TRUE(ToRGB(pixels, f.Palette) == expected);
}

INSTANTIATE_TEST_SUITE_P(Files, GIFLZWFixtureDecode,
                         ::testing::Values("im-2", "im-2-i", "im-4", "im-4-i", "im-8", "im-8-i", "im-16", "im-16-i",
                                           "im-32", "im-32-i", "im-64", "im-64-i", "im-128", "im-128-i", "im-256",
                                           "im-256-i", "im-256-big", "gl-2", "gl-16", "gl-16-i"),
                         [](const auto& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

namespace {

// A frame of Bits bits per pixel: smooth areas, stripes and noise.
std::vector<uint8_t> Picture(int32_t W, int32_t H, int32_t Bits, uint32_t Seed) {
  std::vector<uint8_t> p(size_t(W) * H);
  const int32_t colours = 1 << Bits;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      Seed = Seed * 1103515245u + 12345u;
      const int32_t v = x < W / 3 ? (y / 4) : x < 2 * W / 3 ? (x / 3 + y) : int32_t(Seed >> 16);
      p[size_t(y) * W + x] = uint8_t(v % colours);
    }
  return p;
}

// Our LZW data for Pixels in a minimal GIF: a grey palette of 2^Bits entries, one frame.
std::vector<uint8_t> MinimalGIF(const std::vector<uint8_t>& Pixels, int32_t W, int32_t H, int32_t Bits,
                                bool Interlaced, std::vector<uint8_t>& Palette, size_t& DataAt) {
  platform::TMemoryStream s;
  const int32_t n = 1 << Bits;
  std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a', uint8_t(W), uint8_t(W >> 8), uint8_t(H), uint8_t(H >> 8),
                               uint8_t(0x80 | (Bits - 1)), 0, 0};
  Palette.clear();
  for (int32_t i = 0; i < n; ++i)
    for (int32_t c = 0; c < 3; ++c) Palette.push_back(uint8_t(i * 255 / (n - 1)));
  head.insert(head.end(), Palette.begin(), Palette.end());
  const uint8_t desc[10] = {0x2C, 0, 0, 0, 0, uint8_t(W), uint8_t(W >> 8), uint8_t(H), uint8_t(H >> 8),
                            uint8_t(Interlaced ? 0x40 : 0)};
  head.insert(head.end(), desc, desc + 10);
  s.WriteBuffer(head.data(), int64_t(head.size()));
  DataAt = head.size();
  GIFLZWCompress(s, H, W, Interlaced, Pixels.data(), Bits);
  const uint8_t trailer = 0x3B;
  s.WriteBuffer(&trailer, 1);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// The raster rows of a giflib text dump (one character per pixel, '0'-'9' then 'a'...).
std::vector<uint8_t> GifbuildRaster(const std::string& Dump, int32_t W, int32_t H) {
  std::vector<uint8_t> out;
  size_t p = Dump.find("image bits");
  if (p == std::string::npos) return out;
  p = Dump.find('\n', p) + 1;
  for (int32_t y = 0; y < H && p < Dump.size(); ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const char c = Dump[p + size_t(x)];
      out.push_back(uint8_t(c <= '9' ? c - '0' : c - 'a' + 10));
    }
    p = Dump.find('\n', p) + 1;
  }
  return out;
}

}  // namespace

// Our frames, in a minimal GIF, are read by ImageMagick and giflib to the source pixels; the data
// has the minimum code size max(bits, 2) and sub-blocks of 254 bytes but the last.
TEST(GIFLZWEncodeInterop, ImageMagickAndGiflibReadOurFrames) {
  ASSERT_TRUE(testing_support::ToolInstalled("convert"));
  ASSERT_TRUE(testing_support::ToolInstalled("gifbuild"));
  TempDir dir;
  struct Case {
    int32_t W, H, Bits;
    bool Interlaced;
  } cases[] = {{37, 23, 1, false}, {37, 23, 1, true}, {40, 30, 2, true},    {64, 9, 4, false},
               {29, 61, 4, true},  {90, 70, 8, false}, {300, 200, 8, true}, {3, 4, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " bits " + std::to_string(c.Bits) +
                 (c.Interlaced ? " interlaced" : ""));
    const std::vector<uint8_t> pixels = Picture(c.W, c.H, c.Bits, uint32_t(c.W * 7 + c.Bits));
    std::vector<uint8_t> palette;
    size_t dataAt = 0;
    const std::vector<uint8_t> gif = MinimalGIF(pixels, c.W, c.H, c.Bits, c.Interlaced, palette, dataAt);
    EXPECT_EQ(gif[dataAt], std::max(c.Bits, 2));
    std::vector<int32_t> blocks;
    EXPECT_EQ(SkipSubBlocks(gif, dataAt, &blocks), gif.size() - 1);
    ASSERT_FALSE(blocks.empty());
    for (size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i], 254);
    EXPECT_LE(blocks.back(), 254);

    const std::string path = dir.File("ours.gif");
    tiff_strips::WriteFile(path, gif);
    int32_t w = 0, h = 0;
    const std::string ppm = testing_support::RunCommand("convert " + path + " ppm:- 2>/dev/null");
    EXPECT_TRUE(ReadPPM(ppm, w, h) == ToRGB(pixels, palette));
    if (c.Bits <= 4)
      EXPECT_TRUE(GifbuildRaster(testing_support::RunCommand("gifbuild -d " + path + " 2>&1"), c.W, c.H) == pixels);
    else
      EXPECT_NE(testing_support::RunCommand("giftext " + path + " >/dev/null 2>&1 && echo ok"), "");

    TFrame f;
    ASSERT_TRUE(FindFrame(gif, f));
    int64_t end = 0;
    EXPECT_TRUE(DecodeFrame(gif, f, end) == pixels);
    EXPECT_EQ(end, int64_t(gif.size() - 1));
  }
}

namespace {

// Codes of the given sizes packed least significant bit first into sub-blocks, after the
// minimum code size and before the terminator.
std::vector<uint8_t> GIFData(int32_t MinSize, const std::vector<std::pair<int32_t, int32_t>>& Codes) {
  std::vector<uint8_t> bytes;
  int32_t n = 0;
  for (const auto& [code, size] : Codes)
    for (int32_t b = 0; b < size; ++b, ++n) {
      if (n % 8 == 0) bytes.push_back(0);
      if ((code >> b) & 1) bytes.back() |= uint8_t(1 << (n % 8));
    }
  std::vector<uint8_t> out = {uint8_t(MinSize)};
  for (size_t i = 0; i < bytes.size(); i += 255) {
    const size_t len = std::min<size_t>(255, bytes.size() - i);
    out.push_back(uint8_t(len));
    out.insert(out.end(), bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + len));
  }
  out.push_back(0);
  return out;
}

}  // namespace

namespace {

// Codes with the sizes a decoder reads them at: MinSize + 1 bits after a clear code, one bit
// more whenever the next free code reaches the next power of two (at most 12 bits); a full
// table of 4096 entries takes no more.
std::vector<std::pair<int32_t, int32_t>> Sized(int32_t MinSize, const std::vector<int32_t>& Codes) {
  const int32_t clear = 1 << MinSize;
  int32_t size = MinSize + 1, next = clear + 2;
  bool first = true;
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t code : Codes) {
    out.push_back({code, size});
    if (code == clear) {
      size = MinSize + 1;
      next = clear + 2;
      first = true;
    } else if (first) {
      first = false;
    } else if (next < 4096 && ++next == (1 << size) && size < 12) {
      ++size;
    }
  }
  return out;
}

// Single-pixel codes that fill the table (4091 of index 1 after a clear code), three more
// codes of index 2 with the table full, then a clear code, index 3 and the end code.
std::vector<int32_t> DeferredClearCodes() {
  std::vector<int32_t> codes = {4};
  codes.insert(codes.end(), 4091, 1);
  codes.insert(codes.end(), {2, 2, 2, 4, 3, 5});
  return codes;
}

}  // namespace

// Hand-made frames (minimum code size 2: clear 4, end 5): data without a leading clear code is
// not off by one; a code equal to the next free code is the previous string plus its own first
// pixel; the first code after the start or a clear code that is not below the next free code
// is index 0; a full table goes on until a clear code (a deferred clear). Data or an end code
// that stops before the frame is full gives the pixels so far (Partial) and leaves the stream
// after the data. Failures leave the stream where it was and the pixels decoded so far in the
// buffer: a minimum code size outside 2..9, a code beyond the table, no pixel at all.
TEST(GIFLZWDecode, HandMadeFrames) {
  using R = TGIFLZWResult;
  std::vector<uint8_t> deferred(4091, 1);
  deferred.insert(deferred.end(), {2, 2, 2, 3});
  struct Case {
    const char* Name;
    int32_t W, H;
    std::vector<uint8_t> Data;
    std::vector<uint8_t> Pixels;  // the first pixels of the buffer (0xEE: untouched)
    R Result;
  } cases[] = {
      {"NoLeadingClear", 2, 2, GIFData(2, {{1, 3}, {2, 3}, {6, 3}, {5, 4}}), {1, 2, 1, 2}, R::Complete},
      {"NextFreeCode", 2, 2, GIFData(2, {{4, 3}, {3, 3}, {6, 3}, {3, 3}, {5, 4}}), {3, 3, 3, 3}, R::Complete},
      {"NoEndCode", 2, 2, GIFData(2, {{4, 3}, {1, 3}, {6, 3}, {1, 3}}), {1, 1, 1, 1}, R::Complete},
      {"FirstCodeAfterClearNotBelowNextFree", 2, 2, GIFData(2, {{4, 3}, {6, 3}, {1, 3}, {6, 3}, {5, 4}}),
       {0, 1, 0, 1}, R::Complete},
      {"FirstCodeAtStartNotBelowNextFree", 2, 1, GIFData(2, {{7, 3}, {2, 3}, {5, 3}}), {0, 2}, R::Complete},
      {"DeferredClear", 4095, 1, GIFData(2, Sized(2, DeferredClearCodes())), deferred, R::Complete},
      {"MinimumCodeSize1", 2, 2, GIFData(1, {{2, 2}, {1, 2}, {3, 2}}), {0xEE, 0xEE, 0xEE, 0xEE}, R::Failed},
      {"MinimumCodeSize10", 2, 2, GIFData(10, {{1024, 11}, {1, 11}, {1025, 11}}), {0xEE, 0xEE, 0xEE, 0xEE},
       R::Failed},
      {"BeyondTheTable", 2, 2, GIFData(2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}), {1, 0xEE, 0xEE, 0xEE}, R::Failed},
      {"DataEndsEarly", 4, 4, GIFData(2, {{4, 3}, {2, 3}, {3, 3}}), {2, 3}, R::Partial},
      {"EndCodeEarly", 2, 2, GIFData(2, {{4, 3}, {2, 3}, {5, 3}}), {2, 0xEE}, R::Partial},
      {"NoData", 2, 2, std::vector<uint8_t>{2, 0}, {0xEE, 0xEE, 0xEE, 0xEE}, R::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> file(c.Data.size() + 2, 9);  // something before the frame
    std::copy(c.Data.begin(), c.Data.end(), file.begin() + 2);
    platform::TPointerStream s(file.data(), int64_t(file.size()));
    s.SetPosition(2);
    std::vector<uint8_t> pixels(size_t(c.W) * c.H, 0xEE);
    EXPECT_EQ(GIFLZWDecode(s, c.H, c.W, false, pixels.data()), c.Result);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + std::ptrdiff_t(c.Pixels.size())), c.Pixels);
    EXPECT_EQ(s.Position(), c.Result == R::Failed ? 2 : int64_t(file.size()));
  }
}

// Interlaced frames of 1 to 9 rows: every row is written and read once, in the pass order.
TEST(GIFLZWRoundTrip, InterlacedShortFrames) {
  for (int32_t h = 1; h <= 9; ++h)
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::to_string(h) + (interlaced ? " interlaced" : ""));
      std::vector<uint8_t> pixels(size_t(3) * h);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < 3; ++x) pixels[size_t(y) * 3 + x] = uint8_t(y * 16 + x);
      platform::TMemoryStream s;
      GIFLZWCompress(s, h, 3, interlaced, pixels.data(), 8);
      std::vector<uint8_t> data(s.Memory(), s.Memory() + s.Size());
      TFrame f;
      f.Width = 3;
      f.Height = h;
      f.Interlaced = interlaced;
      int64_t end = 0;
      EXPECT_EQ(DecodeFrame(data, f, end), pixels);
      EXPECT_EQ(end, int64_t(data.size()));
      // The pass order is visible in the stream: decoded without interlace, the rows come in
      // the order 0, 8, ...; 4, ...; 2, 6, ...; 1, 3, ...
      if (interlaced && h > 2) {
        f.Interlaced = false;
        const std::vector<uint8_t> raw = DecodeFrame(data, f, end);
        EXPECT_EQ(raw[3], pixels[size_t(h > 8 ? 8 : h > 4 ? 4 : 2) * 3]);
      }
    }
}
