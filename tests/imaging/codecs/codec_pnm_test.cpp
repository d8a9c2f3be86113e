/*
 * Runs ReadPXMStream and WritePXMStream on small anymaps built as strings in memory, with no
 * outside tools. Load feeds a string to the reader and leaves the bitmap, the parameters and the
 * abort flag in a Loaded, whose bytes the tests then compare with values worked out by hand. Bad
 * or short input is expected to set the abort flag, not to throw. Some tests write a bitmap and
 * inspect the resulting bytes or read them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/pnm_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/stream.h"

namespace {

using namespace imaging;

// Passed by reference, as the atomic flag makes it impossible to copy. Loading twice into one
// object reuses its bitmap, and Load itself does not reset the flag.
struct Loaded {
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  std::atomic<bool> Aborting{false};
};

void Load(const std::string& Data, Loaded& L, bool Native = false) {
  platform::TMemoryStream s;
  s.Write(Data.data(), static_cast<int64_t>(Data.size()));
  // Writing leaves the position at the end, where the reader would find nothing.
  s.SetPosition(0);
  L.Params.NativePixelFormat = Native;
  TIEProgressRec rec;
  rec.Aborting = &L.Aborting;
  ReadPXMStream(s, L.Bitmap, L.Params, false, rec);
}

// Steps three bytes a pixel, so it fits ie24RGB only. Offset 0 is blue, 1 green and 2 red.
const uint8_t* Px(TIEBitmap& B, int32_t x, int32_t y) { return static_cast<uint8_t*>(B.ScanLine(y)) + x * 3; }

TEST(CodecPnm, GreymapHeaderWithCommentsAndMaxval15) {
  Loaded L;
  Load("P2\n# first note \n3 2\n#second\n15\n0 15 7\n15 0 1\n", L);
  ASSERT_FALSE(L.Aborting);
  ASSERT_EQ(L.Bitmap.Width(), 3);
  ASSERT_EQ(L.Bitmap.Height(), 2);
  ASSERT_EQ(L.Params.PXMComments->Count(), 2);
  // The blanks around the text, one on each side here, are dropped.
  EXPECT_EQ((*L.Params.PXMComments)[0], "first note");
  EXPECT_EQ((*L.Params.PXMComments)[1], "second");
  EXPECT_EQ(Px(L.Bitmap, 1, 0)[0], 255);
  EXPECT_EQ(Px(L.Bitmap, 2, 0)[1], 7 * 255 / 15);
  // 1 * 255 / 15 = 17.
  EXPECT_EQ(Px(L.Bitmap, 2, 1)[2], 17);

  platform::TMemoryStream out;
  L.Params.BitsPerSample = 8;
  L.Params.SamplesPerPixel = 1;
  TIEProgressRec rec;
  WritePXMStream(out, L.Bitmap, L.Params, rec);
  std::string text(static_cast<size_t>(out.Size()), '\0');
  out.SetPosition(0);
  out.Read(text.data(), out.Size());
  // Both comments are written ahead of the size, although the second stood after it in the source.
  const std::string head = "P5 \n# first note\n\n# second\n3 2 255\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Six bytes follow the header: 3 x 2 pixels of one grey byte each.
  EXPECT_EQ(text.size(), head.size() + 6);
}

TEST(CodecPnm, BinaryMaxvalScaling) {
  Loaded L;
  Load(std::string("P5 2 1 127\n") + char(127) + char(64), L);
  ASSERT_FALSE(L.Aborting);
  EXPECT_EQ(Px(L.Bitmap, 0, 0)[0], 255);
  // 64 * 255 / 127 is 128.5, cut to 128; rounding would give 129.
  EXPECT_EQ(Px(L.Bitmap, 1, 0)[0], 128);
}

TEST(CodecPnm, SixteenBitPixmapNativeAndReduced) {
  // The explicit length keeps the final zero byte, at which a plain C string would end.
  const std::string file = std::string("P6 1 1 65535\n") + std::string("\x12\x34\xAB\xCD\xFF\x00", 6);
  Loaded n;
  Load(file, n, true);
  ASSERT_EQ(n.Bitmap.PixelFormat(), ieRGB48);
  auto* w = static_cast<uint16_t*>(n.Bitmap.ScanLine(0));
  // File samples have the high byte first, and the 48-bit row holds them as words with red first,
  // unlike the blue-first 24-bit row.
  EXPECT_EQ(w[0], 0x1234);
  EXPECT_EQ(w[1], 0xABCD);
  EXPECT_EQ(w[2], 0xFF00);
  Loaded r;
  Load(file, r, false);
  ASSERT_EQ(r.Bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(Px(r.Bitmap, 0, 0)[2], 0x12);
  // Blue is scaled, not cut to its high byte: 0xFF00 * 255 / 65535 is 254, while the high byte
  // alone would be 0xFF.
  EXPECT_EQ(Px(r.Bitmap, 0, 0)[0], 0xFE);
}

TEST(CodecPnm, AsciiBitmapIgnoresSeparators) {
  Loaded a, b;
  Load("P1 3 2\n1 0 1\n0\n1 1\n", a);
  Load("P1 3 2 101011", b);
  ASSERT_EQ(a.Bitmap.PixelFormat(), ie1g);
  // The mask keeps the three pixels of the row and ignores the padding bits after them.
  for (int32_t y = 0; y < 2; ++y)
    EXPECT_EQ(static_cast<uint8_t*>(a.Bitmap.ScanLine(y))[0] & 0xE0, static_cast<uint8_t*>(b.Bitmap.ScanLine(y))[0] & 0xE0);
  // Row "101" has black at both ends; black is a clear bit, so the pattern is 010, or 0x40.
  EXPECT_EQ(static_cast<uint8_t*>(a.Bitmap.ScanLine(0))[0] & 0xE0, 0x40);
}

// Text samples scale from any maxval (binary ones stop at 65535, two bytes).
TEST(CodecPnm, TextSamplesAboveSixteenBits) {
  Loaded grey;
  Load("P2 3 1 100000\n50000 100000 99999\n", grey);
  ASSERT_FALSE(grey.Aborting);
  // 50000 * 255 / 100000 is 127.5, cut to 127; the 99999 below gives 254 in the same way.
  EXPECT_EQ(Px(grey.Bitmap, 0, 0)[0], 127);
  EXPECT_EQ(Px(grey.Bitmap, 1, 0)[1], 255);
  EXPECT_EQ(Px(grey.Bitmap, 2, 0)[2], 254);
  Loaded colour;
  // This maxval is 2 to the power 32, one more than 32 bits can hold, so parsing and scaling need
  // a wider type. Half of it gives 127.
  Load("P3 1 1 4294967296\n4294967296 2147483648 0\n", colour);
  ASSERT_FALSE(colour.Aborting);
  EXPECT_EQ(Px(colour.Bitmap, 0, 0)[2], 255);  // red
  EXPECT_EQ(Px(colour.Bitmap, 0, 0)[1], 127);
  EXPECT_EQ(Px(colour.Bitmap, 0, 0)[0], 0);
}

// Bad headers abort instead of dividing by a zero maxval or allocating nothing.
TEST(CodecPnm, BadHeadersAbort) {
  // Maxval 70000 is refused for the binary kinds only; the text kinds accept more, as the test
  // above shows. "P3 2" ends before its height.
  for (const char* f : {"P5 2 2 0\nxxxx", "P6 0 4 255\n", "P7 2 2 255\n", "P5 2 2 70000\n",
                        "P6 2 2 70000\n", "P2 1 1 0\n0\n", "P3 2\n", ""}) {
    // A fresh object for each header, so an abort flag left by one cannot pass the next.
    Loaded L;
    Load(f, L);
    EXPECT_TRUE(L.Aborting) << f;
  }
}

// Plain-text samples that stop early: the half-read pixel keeps what was read, the rest is
// black, the file is reported as damaged, and a large declared size is not parsed token by
// token past the end.
TEST(CodecPnm, PlainSamplesEndingEarlyLeaveBlack) {
  Loaded L;
  Load("P3 3 2 255\n10 20 30 40", L);
  ASSERT_TRUE(L.Aborting);
  // Expected bytes are blue first: 10 20 30 turns into {30, 20, 10}, and the lone 40 is the red of
  // the second pixel.
  const uint8_t first[3] = {30, 20, 10}, half[3] = {0, 0, 40}, black[3] = {0, 0, 0};
  EXPECT_EQ(std::memcmp(Px(L.Bitmap, 0, 0), first, 3), 0);
  EXPECT_EQ(std::memcmp(Px(L.Bitmap, 1, 0), half, 3), 0);
  // Row 0 starts at x = 2, past the two pixels checked above.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = y == 0 ? 2 : 0; x < 3; ++x) EXPECT_EQ(std::memcmp(Px(L.Bitmap, x, y), black, 3), 0) << x << y;

  // Just under the size a reader fills without matching data (larger ones are refused).
  Loaded Big;
  // At three bytes a pixel this is 63,480,000 bytes of picture for a single sample.
  Load("P2 4600 4600 255\n7", Big);
  ASSERT_TRUE(Big.Aborting);
  EXPECT_EQ(Px(Big.Bitmap, 0, 0)[0], 7);
  EXPECT_EQ(Px(Big.Bitmap, 4599, 4599)[0], 0);
}

// A binary file cut short, read into an image of the same size that held white pixels:
// the cut row keeps the bytes that arrived, nothing of the old picture shows through, and
// the abort flag tells the caller.
TEST(CodecPnm, BinaryRowsPastTheEndAreBlackInAReusedImage) {
  struct Case {
    const char* Head;
    // Bytes a row takes in the file: 2 pixels of 3 bytes, or 2 pixels of one 16-bit sample.
    size_t RowBytes;
    bool Native;
  };
  for (const Case& c : {Case{"P6 2 3 255\n", 6, false}, Case{"P5 2 3 65535\n", 4, true}}) {
    Loaded L;
    // First a complete file, which fills all three rows with white.
    Load(std::string(c.Head) + std::string(3 * c.RowBytes, '\xFF'), L, c.Native);
    ASSERT_FALSE(L.Aborting) << c.Head;
    const size_t outRow = c.Native ? 4 : 6;
    // Then one full row and two bytes of the next, into the same bitmap.
    Load(std::string(c.Head) + std::string(c.RowBytes + 2, '\xFF'), L, c.Native);
    ASSERT_TRUE(L.Aborting) << c.Head;
    const auto* row0 = static_cast<uint8_t*>(L.Bitmap.ScanLine(0));
    const auto* row1 = static_cast<uint8_t*>(L.Bitmap.ScanLine(1));
    const auto* row2 = static_cast<uint8_t*>(L.Bitmap.ScanLine(2));
    EXPECT_EQ(std::string(row0, row0 + outRow), std::string(outRow, '\xFF')) << c.Head;
    // Two bytes never reach the end of row 1, so its last byte must be black, not the white left
    // from the first load.
    EXPECT_EQ(row1[outRow - 1], 0) << c.Head;
    EXPECT_EQ(std::string(row2, row2 + outRow), std::string(outRow, '\0')) << c.Head;
  }
}

TEST(CodecPnm, TruncatedDataLeavesRowsAndDoesNotCrash) {
  Loaded L;
  Load("P6 4 4 255\n\x01\x02\x03", L);
  EXPECT_TRUE(L.Aborting);
  // The size from the header stands even though the load was aborted.
  EXPECT_EQ(L.Bitmap.Width(), 4);
}

}  // namespace

namespace {

// Each binary form written reads back pixel-equal.
TEST(CodecPnm, WrittenFormsReadBack) {
  struct Case {
    TIEPixelFormat Format;
    int32_t Bps, Spp;
    const char* Magic;
  };
  // The last case asks for 16 bits from an 8-bit source; the bytes must still match once Load
  // brings them back as ie24RGB.
  for (const Case& c : {Case{ie1g, 1, 1, "P4"}, Case{ie24RGB, 8, 1, "P5"}, Case{ie24RGB, 8, 3, "P6"},
                        Case{ie24RGB, 16, 3, "P6"}}) {
    TIEBitmap src;
    ASSERT_TRUE(src.Allocate(11, 3, c.Format));
    for (int32_t y = 0; y < 3; ++y) {
      auto* row = static_cast<uint8_t*>(src.ScanLine(y));
      // Eleven pixels take 2 bytes at one bit each, or 33 at three bytes each.
      const int32_t n = c.Format == ie1g ? 2 : 33;
      // For P5, i / 3 gives the three channels of a pixel the same value, since only a grey
      // picture is written as a greymap. The other pattern may pass 255 and wraps in the cast: 32
      // * 7 + 100 = 324 becomes 68.
      for (int32_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(c.Spp == 1 && c.Format != ie1g ? (i / 3) * 20 + y : i * 7 + y * 50);
    }
    TIOParamsVals p(nullptr);
    p.BitsPerSample = c.Bps;
    p.SamplesPerPixel = c.Spp;
    platform::TMemoryStream out;
    TIEProgressRec rec;
    WritePXMStream(out, src, p, rec);
    std::string data(static_cast<size_t>(out.Size()), '\0');
    out.SetPosition(0);
    out.Read(data.data(), out.Size());
    EXPECT_EQ(data.substr(0, 2), c.Magic);
    Loaded L;
    Load(data, L);
    ASSERT_FALSE(L.Aborting) << c.Magic;
    ASSERT_EQ(L.Bitmap.PixelFormat(), c.Format);
    for (int32_t y = 0; y < 3; ++y) {
      const auto* a = static_cast<uint8_t*>(src.ScanLine(y));
      const auto* b = static_cast<uint8_t*>(L.Bitmap.ScanLine(y));
      if (c.Format == ie1g) {
        EXPECT_EQ(a[0], b[0]);
        // Pixels 8 to 10 are the top three bits; the rest of the source byte is pattern outside
        // the picture and need not survive.
        EXPECT_EQ(a[1] & 0xE0, b[1] & 0xE0);
      } else {
        for (int32_t i = 0; i < 33; ++i) EXPECT_EQ(a[i], b[i]) << c.Magic << " " << i;
      }
    }
  }
}

}  // namespace
