/*
 * Checks reading and writing of icon and cursor streams against an outside decoder and against
 * small files built byte by byte. Reference pictures come from running winicontopam and splitting
 * its output into PAM images, which are then compared pixel by pixel with what the reader gives.
 * Hand-built files come from one helper that lays out a directory, a bitmap header, a palette,
 * colour rows and an AND mask; tests patch single bytes of it to reach edge cases. Writer tests
 * read the directory fields straight from memory, then pass written files through both the tool
 * and the reader. The interop tests need winicontopam on the path, and the BMP test needs convert.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/ico_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;
using testing_support::TempDir;

namespace {

std::string Ico(const std::string& n) { return FixturePath("imaging/ico/" + n); }

// One decoded picture, samples interleaved at one byte each. At gives the first of a pixel's Depth
// bytes and checks no bounds, so x and y must lie inside the picture.
struct TPam {
  int32_t Width = 0, Height = 0, Depth = 0;
  std::vector<uint8_t> Data;
  const uint8_t* At(int32_t x, int32_t y) const { return &Data[(size_t(y) * Width + x) * Depth]; }
};

// The 8-bit PAM images of a file holding several, in order.
std::vector<TPam> ReadPams(const std::string& Path) {
  std::vector<uint8_t> d = codec_test::ReadAll(Path);
  std::vector<TPam> out;
  size_t p = 0;
  // Images follow each other without a separator, so the loop goes on as long as another P7 magic
  // stands exactly where the last image's samples ended.
  while (p + 3 < d.size() && d[p] == 'P' && d[p + 1] == '7') {
    TPam img;
    size_t end = p;
    const std::string marker = "ENDHDR\n";
    // The header has no fixed length, so its end is found by the marker line. The upper bound is
    // clamped to the data, and without a marker the scan stops at the end of the file.
    while (end < d.size() &&
           std::string(d.begin() + end, d.begin() + std::min(d.size(), end + marker.size())) != marker)
      ++end;
    std::istringstream hdr(std::string(d.begin() + p, d.begin() + end));
    std::string key;
    // Every token is tried as a key. The magic, the other keys and their values match none of the
    // three names and simply pass by.
    while (hdr >> key) {
      if (key == "WIDTH") hdr >> img.Width;
      if (key == "HEIGHT") hdr >> img.Height;
      if (key == "DEPTH") hdr >> img.Depth;
    }
    p = end + marker.size();
    const size_t n = size_t(img.Width) * img.Height * img.Depth;
    // An image whose samples are incomplete is dropped together with what follows, so callers
    // notice it as a missing picture.
    if (p + n > d.size()) break;
    img.Data.assign(d.begin() + p, d.begin() + p + n);
    p += n;
    out.push_back(std::move(img));
  }
  return out;
}

std::vector<TPam> DecodeWithTool(const std::string& Ico, const TempDir& Tmp) {
  const std::string out = Tmp.File("decoded.pam");
  const std::string cmd = "winicontopam -allimages '" + Ico + "' > '" + out + "' 2>/dev/null";
  // A tool that is missing or fails gives an empty list; callers must check the count, or a loop
  // over the pictures would pass without comparing anything.
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadPams(out);
}

// Reads the bytes as an icon file, or as a cursor file when Cursor is set.
struct TIcoRun : testing_support::TCodecRun<ReadICOStream> {
  // The stream is a view of d, which must stay alive during the call. The cursor branch calls its
  // reader directly but fills the same Bitmap, Params and Rec as Load does, so tests check both
  // kinds alike.
  void LoadBytes(const std::vector<uint8_t>& d, bool Cursor = false, bool Preview = false) {
    platform::TPointerStream s(d.data(), int64_t(d.size()));
    if (Cursor)
      ReadCURStream(s, Bitmap, Params, Preview, Rec);
    else
      Load(s, Preview);
  }
};

// Colour differences where the reference is not fully transparent, and alpha differences
// everywhere (an image without alpha counts as opaque).
void ExpectMatches(TIEBitmap& B, const TPam& Ref, const std::string& What) {
  ASSERT_EQ(B.Width(), Ref.Width) << What;
  ASSERT_EQ(B.Height(), Ref.Height) << What;
  ASSERT_EQ(Ref.Depth, 4) << What;
  // Colours are compared on a 24-bit copy, so that one comparison serves bilevel, palette and
  // true-colour results. Alpha is still taken from B itself.
  TIEBitmap rgb;
  EXPECT_TRUE(rgb.Assign(&B));
  EXPECT_TRUE(rgb.SetPixelFormat(ie24RGB));
  int64_t colourDiff = 0, alphaDiff = 0;
  for (int32_t y = 0; y < Ref.Height; ++y)
    for (int32_t x = 0; x < Ref.Width; ++x) {
      const uint8_t* e = Ref.At(x, y);
      uint8_t px[3];
      codec_test::PixelRGB(rgb, x, y, px);
      // Under a fully transparent pixel the colour carries no meaning and decoders may differ
      // there, so only its alpha is compared.
      if (e[3] != 0 && std::memcmp(px, e, 3) != 0) ++colourDiff;
      const uint8_t a = B.HasAlphaChannel() ? B.GetAlphaValue(x, y) : 255;
      if (a != e[3]) ++alphaDiff;
    }
  // Differences are counted and checked once per picture, which keeps a bad decode from printing a
  // message for each pixel.
  EXPECT_EQ(colourDiff, 0) << What;
  EXPECT_EQ(alphaDiff, 0) << What;
}

TEST(IcoReadInterop, EveryEntryMatchesWinicontopam) {
  TempDir tmp;
  for (const char* file : {"netpbm_multi.ico", "im_alpha.ico", "im_4bit.ico"}) {
    const std::vector<TPam> refs = DecodeWithTool(Ico(file), tmp);
    ASSERT_FALSE(refs.empty()) << file;
    const std::vector<uint8_t> bytes = codec_test::ReadAll(Ico(file));
    // The position of a picture in the tool's output serves as the directory index, so both sides
    // must list the entries in the same order.
    for (size_t i = 0; i < refs.size(); ++i)
      for (bool native : {false, true}) {
        TIcoRun r;
        r.Params.ICOImageIndex = int32_t(i);
        r.Params.NativePixelFormat = native;
        r.LoadBytes(bytes);
        ASSERT_FALSE(r.Aborting) << file << " entry " << i;
        ExpectMatches(r.Bitmap, refs[i], std::string(file) + " entry " + std::to_string(i) + (native ? " native" : ""));
      }
  }
}

TEST(IcoRead, DirectoryFillsSizesAndBitCounts) {
  TIcoRun r;
  r.LoadBytes(codec_test::ReadAll(Ico("netpbm_multi.ico")), false, true);
  // The fifth entry is the 256-pixel PNG. A directory size byte cannot hold 256, so its size is
  // expected as 0 x 0 here, while the PNG's own header gives the real width below.
  const std::array<int32_t, 2> sizes[] = {{16, 16}, {16, 16}, {24, 24}, {32, 32}, {0, 0}};
  const int32_t bits[] = {1, 4, 8, 32};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.Params.ICOSizes[size_t(i)], sizes[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.Params.ICOBitCount[size_t(i)], bits[i]) << i;
  // Two entries are 16 x 16; the bit count of 1 on the next line shows that the first of them was
  // the one selected by default.
  EXPECT_EQ(r.Params.Width, 16);
  EXPECT_EQ(r.Params.BitsPerSample, 1);
  EXPECT_TRUE(r.Bitmap.IsEmpty());
  // The PNG entry fills the params without decoding the pixels.
  TIcoRun png;
  png.Params.ICOImageIndex = 4;
  png.LoadBytes(codec_test::ReadAll(Ico("netpbm_multi.ico")), false, true);
  EXPECT_FALSE(png.Aborting);
  EXPECT_EQ(png.Params.Width, 256);
  EXPECT_TRUE(png.Bitmap.IsEmpty());
}

// An entry the directory does not have: the image is left alone and the load reports failure
// (the caller would otherwise keep the previous picture as if it had been read).
TEST(IcoRead, IndexOutsideDirectoryLeavesEverythingAloneAndAborts) {
  TIcoRun r;
  // The 3 x 3 bitmap and the width of 3 are markers: if the reader touched either before rejecting
  // the index, the checks at the end would see it.
  EXPECT_TRUE(r.Bitmap.Allocate(3, 3, ie24RGB));
  r.Params.ICOImageIndex = 7;
  r.Params.Width = 3;
  r.LoadBytes(codec_test::ReadAll(Ico("im_alpha.ico")));
  EXPECT_TRUE(r.Aborting);
  EXPECT_EQ(r.Bitmap.Width(), 3);
  EXPECT_EQ(r.Params.Width, 3);
}

TEST(IcoRead, BmpFileGoesToTheBmpReader) {
  TempDir tmp;
  ASSERT_EQ(std::system(("convert -size 5x3 xc:'#102030' BMP3:'" + tmp.File("a.bmp") + "'").c_str()), 0);
  TIcoRun r;
  r.LoadBytes(codec_test::ReadAll(tmp.File("a.bmp")));
  ASSERT_FALSE(r.Aborting);
  EXPECT_EQ(r.Bitmap.Width(), 5);
  // The fill colour is #102030, so blue is 0x30; a swap of red and blue would give 0x10.
  EXPECT_EQ(r.Bitmap.GetPixel24(1, 1).b, 0x30);
}

// A one-image file of the given bit count holding Colour rows and the AND mask as given.
std::vector<uint8_t> OneImage(uint16_t Type, uint8_t W, uint8_t H, uint8_t Colours, uint16_t Planes, uint16_t BitField,
                              uint16_t Bits, const std::vector<uint8_t>& Palette, const std::vector<uint8_t>& Rows,
                              const std::vector<uint8_t>& Mask) {
  // Layout: 6 bytes of directory header, one 16-byte entry, and from offset 22 the 40-byte bitmap
  // header, palette, rows and mask. Planes and BitField go into the entry, where a cursor keeps
  // its hot spot; Bits goes into the bitmap header. Nothing is padded here, so callers pass rows
  // and mask already filled up to four bytes.
  std::vector<uint8_t> d;
  auto le16 = [&](uint32_t v) {
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
  };
  auto le32 = [&](uint32_t v) {
    le16(v & 0xFFFF);
    le16(v >> 16);
  };
  le16(0);
  le16(Type);
  le16(1);
  d.insert(d.end(), {W, H, Colours, 0});
  le16(Planes);
  le16(BitField);
  le32(uint32_t(40 + Palette.size() + Rows.size() + Mask.size()));
  le32(22);
  le32(40);
  le32(W);
  // The height in an icon's bitmap header covers the colour rows and the mask together, hence
  // twice H.
  le32(2u * H);
  le16(1);
  le16(Bits);
  // Compression, image size, both resolutions and the two colour counts stay 0, so a reader has to
  // work out the palette length and data size by itself.
  for (int i = 0; i < 6; ++i) le32(0);
  d.insert(d.end(), Palette.begin(), Palette.end());
  d.insert(d.end(), Rows.begin(), Rows.end());
  d.insert(d.end(), Mask.begin(), Mask.end());
  return d;
}

TEST(IcoRead, EntryWithZeroSizeBytesIsReadWhenAskedFor) {
  // Two 24-bit 1 x 1 images; the first one's size bytes are 0 (as for 256 pixels). Asking
  // for it must not give the other one.
  std::vector<uint8_t> first = OneImage(1, 0, 0, 0, 1, 24, 24, {}, {10, 20, 30, 0}, {0, 0, 0, 0});
  std::vector<uint8_t> second = OneImage(1, 1, 1, 0, 1, 24, 24, {}, {40, 50, 60, 0}, {0, 0, 0, 0});
  // The first header says 1 x 1; join both under one directory of two entries.
  first[22 + 4] = 1;
  // Doubled height again: one colour row plus one mask row.
  first[22 + 8] = 2;
  std::vector<uint8_t> file(first.begin(), first.begin() + 22);
  file[4] = 2;
  // Only the 16-byte entry of the second file is taken; its 6-byte directory header would be in
  // the way.
  file.insert(file.end(), second.begin() + 6, second.begin() + 22);
  // Two entries move the first image to 6 + 2 * 16 = 38. Each image has 40 + 4 + 4 = 48 bytes, so
  // the second starts at 86. Both offsets fit one byte, which is why patching the lowest byte of
  // each offset field (at 18 and 34) is enough.
  const uint32_t img1 = uint32_t(first.size() - 22), off0 = 38, off1 = 38 + img1;
  file[18] = uint8_t(off0);
  file[34] = uint8_t(off1);
  file.insert(file.end(), first.begin() + 22, first.end());
  file.insert(file.end(), second.begin() + 22, second.end());
  for (int32_t index : {0, 1}) {
    TIcoRun r;
    r.Params.ICOImageIndex = index;
    r.LoadBytes(file);
    ASSERT_FALSE(r.Aborting) << index;
    EXPECT_EQ(r.Bitmap.GetPixel24(0, 0).b, index == 0 ? 10 : 40) << index;
  }
}

TEST(IcoRead, OneBitTransparentPixelsTakeTheBackground) {
  // 2 x 1: pixel 0 black and transparent, pixel 1 white and opaque.
  const std::vector<uint8_t> pal = {0, 0, 0, 0, 255, 255, 255, 0};
  // The leftmost pixel is the highest bit: row byte 0x40 sets pixel 1 to white, mask byte 0x80
  // makes pixel 0 transparent.
  const auto file = OneImage(1, 2, 1, 2, 1, 1, 1, pal, {0x40, 0, 0, 0}, {0x80, 0, 0, 0});
  for (bool whiteBackground : {true, false}) {
    TIcoRun r;
    if (!whiteBackground) r.Params.ICOBackground = TRGB{0, 0, 0};
    r.LoadBytes(file);
    ASSERT_EQ(r.Bitmap.PixelFormat(), ie1g);
    const uint8_t bits = static_cast<uint8_t*>(r.Bitmap.ScanLine(0))[0];
    // Pixel 0 is black in the file, so its bit can only be set because the background was painted
    // in; with a black background it stays clear.
    EXPECT_EQ(bool(bits & 0x80), whiteBackground);
    EXPECT_TRUE(bits & 0x40);
    EXPECT_EQ(r.Bitmap.GetAlphaValue(0, 0), 0);
    EXPECT_EQ(r.Bitmap.GetAlphaValue(1, 0), 255);
  }
}

TEST(IcoRead, ThirtyTwoBitAlphaOrAndMask) {
  // 2 x 1 BGRA rows; the AND mask marks pixel 1.
  const std::vector<uint8_t> mask = {0x40, 0, 0, 0};
  // A0 and A1 are the alpha values expected for the two pixels; they are checked only where an
  // alpha channel is expected.
  struct TCase {
    uint8_t Alpha;
    bool Cursor;
    bool ExpectAlphaChannel;
    uint8_t A0, A1;
  } cases[] = {
      {0, false, true, 255, 0},      // all-zero alpha: the AND mask decides
      {255, false, false, 255, 255}, // opaque: no alpha channel at all
      {255, true, true, 255, 255},   // a cursor keeps its full mask
  };
  for (const TCase& c : cases) {
    const std::vector<uint8_t> rows = {1, 2, 3, c.Alpha, 4, 5, 6, c.Alpha};
    const std::vector<uint8_t> and_ = c.Alpha == 0 ? mask : std::vector<uint8_t>{0, 0, 0, 0};
    TIcoRun r;
    r.LoadBytes(OneImage(c.Cursor ? 2 : 1, 2, 1, 0, 1, 32, 32, {}, rows, and_), c.Cursor);
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(r.Bitmap.GetPixel24(1, 0).r, 6);
    EXPECT_EQ(r.Bitmap.HasAlphaChannel(), c.ExpectAlphaChannel) << int(c.Alpha) << c.Cursor;
    if (c.ExpectAlphaChannel) {
      EXPECT_EQ(r.Bitmap.GetAlphaValue(0, 0), c.A0);
      EXPECT_EQ(r.Bitmap.GetAlphaValue(1, 0), c.A1);
    }
  }
}

TEST(CurRead, EightBitDataWithTwoPaletteEntriesStaysColour) {
  // Colour count 2, 8-bit rows: indices 1, 0, 1.
  const std::vector<uint8_t> pal = {0, 0, 200, 0, 0, 150, 0, 0};
  TIcoRun r;
  // The 5 and 9 stand in the entry's planes and bit count fields, which for a cursor are the hot
  // spot, so the depth of 8 has to come from the bitmap header. Palette entries are stored blue
  // first: index 0 is red 200, index 1 is green 150.
  r.LoadBytes(OneImage(2, 3, 1, 2, 5, 9, 8, pal, {1, 0, 1, 0}, {0, 0, 0, 0}), true);
  ASSERT_FALSE(r.Aborting);
  EXPECT_EQ(r.Bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(r.Params.ColorMapCount, 2);
  EXPECT_EQ(r.Bitmap.GetPixel24(0, 0).g, 150);
  EXPECT_EQ(r.Bitmap.GetPixel24(1, 0).r, 200);
  EXPECT_EQ(r.Params.CURXHotSpot, 5);
  EXPECT_EQ(r.Params.CURYHotSpot, 9);
}

TEST(CurRead, ColourCount255ReadsTheWholePalette) {
  std::vector<uint8_t> pal(1024, 0);
  // Green of the last entry, index 255. A reader that took the count of 255 literally would miss
  // this entry and start the rows four bytes early.
  pal[4 * 255 + 1] = 77;
  TIcoRun r;
  r.LoadBytes(OneImage(2, 1, 1, 255, 0, 0, 8, pal, {255, 0, 0, 0}, {0, 0, 0, 0}), true);
  EXPECT_EQ(r.Params.ColorMapCount, 256);
  EXPECT_EQ(r.Bitmap.GetPixel24(0, 0).g, 77);
}

TEST(IcoRead, HostileFilesAbortWithoutCrashing) {
  const std::vector<uint8_t> pal = {0, 0, 0, 0, 255, 255, 255, 0};
  auto huge = OneImage(1, 0, 0, 0, 1, 24, 24, {}, {1, 2, 3}, {});
  huge[22 + 4] = 0xFF;  // header width 0x00FF00FF-ish
  huge[22 + 6] = 0xFF;
  // Both the entry and the bitmap header give 0 bits, so there is no depth to fall back on.
  auto noBits = OneImage(1, 2, 1, 0, 0, 0, 0, {}, {0, 0, 0, 0}, {});
  auto farOffset = OneImage(1, 2, 1, 2, 1, 1, 1, pal, {0}, {0});
  // Bytes 18 and 19 are the low half of the image offset, which becomes 65535 in a file of 72
  // bytes.
  farOffset[18] = 0xFF;
  farOffset[19] = 0xFF;
  // Two 32-bit pixels need 8 bytes; only 4 are there, and no mask.
  auto cut = OneImage(1, 2, 1, 0, 1, 32, 32, {}, {1, 2, 3, 4}, {});
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"huge header size", huge}, {"no bit count", noBits}, {"offset past the end", farOffset}, {"rows cut", cut}};
  for (const auto& [what, data] : cases) {
    for (bool cursor : {false, true}) {
      TIcoRun r;
      r.LoadBytes(data, cursor);
      EXPECT_TRUE(r.Aborting) << what << (cursor ? " cursor" : " icon");
    }
  }
}

TEST(IcoWrite, DirectoryPaletteAndSizeFields) {
  TIEBitmap src(40, 40, ie24RGB);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) src.SetPixel24(x, y, TRGB{uint8_t(x * 6), uint8_t(y * 6), 90});
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  platform::TMemoryStream s;
  // Sizes and bit counts pair up by position: a 16 x 16 entry at 4 bits, then a 32 x 32 entry at
  // 32 bits.
  WriteICOStream(s, src, params, rec, {{16, 16}, {32, 32}}, {4, 32});
  ASSERT_FALSE(aborting);
  const uint8_t* d = s.Memory();
  auto le32 = [&](size_t at) { return uint32_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24); };
  EXPECT_EQ(d[4], 2);
  EXPECT_EQ(d[6 + 2], 16);   // colour count of the 4-bit entry
  EXPECT_EQ(d[22 + 2], 0);   // and of the 32-bit one
  EXPECT_EQ(le32(6 + 12), 38u);
  const uint32_t firstBytes = le32(6 + 8);
  // The images must lie back to back: the second starts where the first ends, and on the next line
  // it ends exactly at the end of the stream.
  EXPECT_EQ(le32(22 + 12), 38 + firstBytes);
  EXPECT_EQ(le32(22 + 12) + le32(22 + 8), uint32_t(s.Size()));
  // Header image size: 16 rows of 8 colour bytes and 16 rows of 4 mask bytes.
  EXPECT_EQ(le32(38 + 20), 16u * 8 + 16u * 4);
  EXPECT_EQ(le32(38 + 40), 0u);  // palette entry 0 is black
  EXPECT_EQ(le32(le32(22 + 12) + 20), 32u * 128 + 32u * 4);
}

TEST(IcoWriteInterop, WrittenIconsDecodeInWinicontopam) {
  TempDir tmp;
  TIEBitmap src(48, 48, ie24RGB);
  TIEBitmap* a = src.GetAlphaChannel();
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      // TRGB lists blue first, so the left half is red and the right half green.
      src.SetPixel24(x, y, x < 24 ? TRGB{0, 0, 255} : TRGB{0, 255, 0});
      // 12 of 48 rows is a quarter, which scales to whole rows in both sizes: 4 of 16 and 8 of 32.
      a->SetPixel8(x, y, y < 12 ? 0 : 255);
    }
  for (int32_t bits : {1, 4, 8, 24, 32}) {
    TIOParamsVals params(nullptr);
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    platform::TMemoryStream s;
    WriteICOStream(s, src, params, rec, {{16, 16}, {32, 32}}, {bits, bits});
    ASSERT_FALSE(aborting);
    const std::string path = tmp.File("w" + std::to_string(bits) + ".ico");
    s.SaveToFile(path);
    const std::vector<TPam> imgs = DecodeWithTool(path, tmp);
    ASSERT_EQ(imgs.size(), 2u) << bits;
    EXPECT_EQ(imgs[0].Width, 16);
    EXPECT_EQ(imgs[1].Width, 32);
    // Transparent top quarter, opaque rest; colours survive where the palette holds them.
    for (const TPam& img : imgs) {
      const int32_t q = img.Height / 4;
      EXPECT_EQ(img.At(3, 0)[3], 0) << bits;
      // One row below the edge is skipped, so the check does not depend on how scaling treats the
      // boundary row.
      EXPECT_EQ(img.At(3, q + 1)[3], 255) << bits;
      // Two palette colours are not expected to keep this red and green, so at 1 bit only the
      // alpha is checked here.
      if (bits != 1) {
        EXPECT_EQ(img.At(1, img.Height - 1)[0], 255) << bits;
        EXPECT_EQ(img.At(img.Width - 2, img.Height - 1)[1], 255) << bits;
      }
    }
    // And our reader agrees with the tool on every entry.
    const std::vector<uint8_t> bytes = codec_test::ReadAll(path);
    for (int32_t i = 0; i < 2; ++i) {
      TIcoRun r;
      r.Params.ICOImageIndex = i;
      r.LoadBytes(bytes);
      ExpectMatches(r.Bitmap, imgs[size_t(i)], "bits " + std::to_string(bits));
    }
  }
}

}  // namespace

namespace {

TEST(IcoRead, BareResourcesWithoutDirectory) {
  // The image part of a one-entry file is what a resource holds; a cursor's starts with
  // its hot spot.
  const std::vector<uint8_t> file = OneImage(1, 2, 1, 0, 1, 24, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0}, {0x40, 0, 0, 0});
  // Dropping the 6 + 16 directory bytes leaves the bitmap header, rows and mask.
  const std::vector<uint8_t> image(file.begin() + 22, file.end());
  // Hot spot x = 7 and y = 9 as two little-endian 16-bit words, placed before the bitmap header.
  std::vector<uint8_t> cursor = {7, 0, 9, 0};
  cursor.resize(4 + image.size());
  std::copy(image.begin(), image.end(), cursor.begin() + 4);
  for (bool isCursor : {false, true}) {
    TIcoRun r;
    // Tells the reader that no directory comes first; ICOImageIndex has nothing to select from.
    r.Params.IsResource = true;
    r.LoadBytes(isCursor ? cursor : image, isCursor);
    ASSERT_FALSE(r.Aborting) << isCursor;
    EXPECT_EQ(r.Bitmap.Width(), 2);
    EXPECT_EQ(r.Bitmap.Height(), 1);
    EXPECT_EQ(r.Bitmap.GetPixel24(1, 0).b, 4);
    // Mask byte 0x40 marks pixel 1, which shows that the mask is still found behind the rows when
    // no directory gives a size or offset.
    EXPECT_EQ(r.Bitmap.GetAlphaValue(1, 0), 0);
    if (isCursor) {
      EXPECT_EQ(r.Params.CURXHotSpot, 7);
      EXPECT_EQ(r.Params.CURYHotSpot, 9);
    } else {
      // Without a directory the size can only come from the bitmap header, whose height of 2 has
      // to be halved to 1.
      EXPECT_EQ(r.Params.ICOSizes[0], (std::array<int32_t, 2>{2, 1}));
    }
  }
}

}  // namespace
