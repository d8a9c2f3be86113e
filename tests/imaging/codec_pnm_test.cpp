/*
 * Feeds small PNM files from memory to ReadPXMStream and checks the size, pixel format, samples
 * and comments it yields, with one pass back through WritePXMStream. Load does the reading for
 * every test and leaves its results in a Loaded. Failure is reported through the Aborting flag and
 * not by an exception, so tests look at that flag before they trust the bitmap.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_io_codecs.h"
#include "imaging/core/ie_params.h"
#include "imaging/core/pnm_codec.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/stream.h"

namespace {

using namespace imaging;

// Keeps the flag beside the results because the progress record holds only a pointer to it, and
// tests read it after that record is gone.
struct Loaded {
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  std::atomic<bool> Aborting{false};
};

void Load(const std::string& Data, Loaded& L, bool Native = false) {
  platform::TMemoryStream s;
  s.Write(Data.data(), static_cast<int64_t>(Data.size()));
  // Writing leaves the position at the end, so without this the reader would find no data.
  s.SetPosition(0);
  L.Params.NativePixelFormat = Native;
  TIEProgressRec rec;
  rec.Aborting = &L.Aborting;
  ReadPXMStream(s, L.Bitmap, L.Params, false, rec);
}

// Steps 3 bytes per pixel, so it fits only 24 bit bitmaps.
const uint8_t* Px(TIEBitmap& B, int32_t x, int32_t y) { return static_cast<uint8_t*>(B.ScanLine(y)) + x * 3; }

TEST(CodecPnm, GreymapHeaderWithCommentsAndMaxval15) {
  Loaded L;
  Load("P2\n# first note \n3 2\n#second\n15\n0 15 7\n15 0 1\n", L);
  ASSERT_FALSE(L.Aborting);
  ASSERT_EQ(L.Bitmap.Width(), 3);
  ASSERT_EQ(L.Bitmap.Height(), 2);
  ASSERT_EQ(L.Params.PXMComments->Count(), 2);
  EXPECT_EQ((*L.Params.PXMComments)[0], "first note");
  EXPECT_EQ((*L.Params.PXMComments)[1], "second");
  EXPECT_EQ(Px(L.Bitmap, 1, 0)[0], 255);
  EXPECT_EQ(Px(L.Bitmap, 2, 0)[1], 7 * 255 / 15);
  // Sample 1 of 15 becomes 1 * 255 / 15 = 17, and a grey value fills all three channels.
  EXPECT_EQ(Px(L.Bitmap, 2, 1)[2], 17);

  platform::TMemoryStream out;
  // One 8 bit sample per pixel selects the binary greymap, P5, so the 3 by 2 image adds 6 bytes
  // after the header.
  L.Params.BitsPerSample = 8;
  L.Params.SamplesPerPixel = 1;
  TIEProgressRec rec;
  WritePXMStream(out, L.Bitmap, L.Params, rec);
  std::string text(static_cast<size_t>(out.Size()), '\0');
  out.SetPosition(0);
  out.Read(text.data(), out.Size());
  const std::string head = "P5 \n# first note\n\n# second\n3 2 255\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.size(), head.size() + 6);
}

TEST(CodecPnm, BinaryMaxvalScaling) {
  Loaded L;
  Load(std::string("P5 2 1 127\n") + char(127) + char(64), L);
  ASSERT_FALSE(L.Aborting);
  EXPECT_EQ(Px(L.Bitmap, 0, 0)[0], 255);
  // 64 * 255 / 127 is about 128.5 and is cut to 128.
  EXPECT_EQ(Px(L.Bitmap, 1, 0)[0], 128);
}

TEST(CodecPnm, SixteenBitPixmapNativeAndReduced) {
  // The length 6 is given because the data ends in a zero byte, which would otherwise be dropped.
  // Samples are stored high byte first.
  const std::string file = std::string("P6 1 1 65535\n") + std::string("\x12\x34\xAB\xCD\xFF\x00", 6);
  Loaded n;
  Load(file, n, true);
  ASSERT_EQ(n.Bitmap.PixelFormat(), ieRGB48);
  auto* w = static_cast<uint16_t*>(n.Bitmap.ScanLine(0));
  EXPECT_EQ(w[0], 0x1234);
  EXPECT_EQ(w[1], 0xABCD);
  EXPECT_EQ(w[2], 0xFF00);
  Loaded r;
  Load(file, r, false);
  ASSERT_EQ(r.Bitmap.PixelFormat(), ie24RGB);
  EXPECT_EQ(Px(r.Bitmap, 0, 0)[2], 0x12);
  // Channel 0 is blue. 0xFF00 is scaled, not cut to its high byte: 65280 * 255 / 65535 is just
  // over 254, or 0xFE.
  EXPECT_EQ(Px(r.Bitmap, 0, 0)[0], 0xFE);
}

TEST(CodecPnm, AsciiBitmapIgnoresSeparators) {
  Loaded a, b;
  Load("P1 3 2\n1 0 1\n0\n1 1\n", a);
  Load("P1 3 2 101011", b);
  ASSERT_EQ(a.Bitmap.PixelFormat(), ie1g);
  for (int32_t y = 0; y < 2; ++y)
    EXPECT_EQ(static_cast<uint8_t*>(a.Bitmap.ScanLine(y))[0] & 0xE0, static_cast<uint8_t*>(b.Bitmap.ScanLine(y))[0] & 0xE0);
  // Three pixels fill the top three bits, hence the mask 0xE0. A 1 in the file means black and is
  // stored as 0, so 1 0 1 becomes 010, or 0x40.
  EXPECT_EQ(static_cast<uint8_t*>(a.Bitmap.ScanLine(0))[0] & 0xE0, 0x40);
}

// Bad headers abort instead of dividing by a zero maxval or allocating nothing.
TEST(CodecPnm, BadHeadersAbort) {
  // In order: zero maxval, zero width, unsupported type, maxval above 65535, missing height and an
  // empty file.
  for (const char* f : {"P5 2 2 0\nxxxx", "P6 0 4 255\n", "P7 2 2 255\n", "P5 2 2 70000\n",
                        "P3 2\n", ""}) {
    Loaded L;
    Load(f, L);
    EXPECT_TRUE(L.Aborting) << f;
  }
}

TEST(CodecPnm, TruncatedDataLeavesRowsAndDoesNotCrash) {
  Loaded L;
  // The image needs 4 * 4 * 3 = 48 bytes and gets 3. Unlike a bad header, this does not abort.
  Load("P6 4 4 255\n\x01\x02\x03", L);
  EXPECT_FALSE(L.Aborting);
  EXPECT_EQ(L.Bitmap.Width(), 4);
}

}  // namespace
