/*
 * Checks the raw pixel reader by handing it a bitmap whose size and format are already set,
 * parameters that describe the data's layout, and an in-memory stream, then looking at the bytes
 * left in the bitmap. Table cases go through Load, which returns the picture's rows without
 * padding and compares the abort flag with the case. Further tests call the reader directly, to
 * change the bitmap from a progress handler and to read pictures in succession from one stream.
 * The last test covers the metafile probes, which share the stream type but not the reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/raw_pixels_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_format_detect_probes.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

using namespace imaging;

namespace {

// Cases fill this by position, so the field order matters; Cut stays last because its default lets
// complete cases leave it out.
struct TRawCase {
  const char* What;
  int32_t W, H;
  TIEPixelFormat Pf;
  uint8_t Format, Planes;
  int32_t Align, HeaderSize;
  bool ChannelOrder;
  std::string Data;
  std::vector<uint8_t> Expect;  // the rows' bytes, RowLen() each, padding excluded
  bool Cut = false;             // the data ends before the picture: read as far as it goes, flagged
};

std::vector<uint8_t> Load(const TRawCase& c) {
  TIEBitmap b(c.W, c.H, c.Pf);
  // The zero fill makes unread samples predictable: one byte of data for three grey pixels gives
  // 5, 0, 0.
  b.Fill(0);
  TIOParamsVals p(nullptr);
  p.BMPRAWDataFormat = c.Format;
  p.BMPRAWPlanes = c.Planes;
  p.BMPRAWRowAlign = c.Align;
  p.BMPRAWHeaderSize = c.HeaderSize;
  p.BMPRAWChannelOrder = c.ChannelOrder;
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  platform::TPointerStream s(c.Data.data(), int64_t(c.Data.size()));
  ReadRawPixelsStream(s, b, p, rec);
  EXPECT_EQ(aborting, c.Cut) << c.What;
  std::vector<uint8_t> out;
  // Bits are rounded up to whole bytes: ten 1-bit pixels take (10 + 7) / 8 = 2 bytes, two 24-bit
  // pixels take 6.
  const int32_t used = (c.W * b.BitCount() + 7) / 8;
  for (int32_t y = 0; y < c.H; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    out.insert(out.end(), row, row + used);
  }
  return out;
}

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  // Appending one char at a time keeps zero bytes, which a string built from a plain literal would
  // stop at.
  for (int b : v) s += char(b);
  return s;
}

TEST(RawPixels, SamplesLandWhereTheParamsSay) {
  // Expected 24-bit bytes are in stored order, blue first. The planar case therefore takes its
  // first pixel from the start of the three planes, 1, 11, 21, and stores 21, 11, 1. In the 1-bit
  // case any non-zero number sets a pixel, so 1 0 1 1 0 0 0 0 packs to 0xB0 and 5 0 to 0x80. In
  // the 16-bit case 770 is 0x0302, stored low byte first as 2, 3. The two cases that read nothing
  // also expect no abort flag.
  const TRawCase cases[] = {
      {"decimal text, red then blue", 2, 1, ie24RGB, 1, 0, 8, 0, false, "255 0 0, 0,0,255", {0, 0, 255, 255, 0, 0}},
      {"decimal text, stored order kept", 2, 1, ie24RGB, 1, 0, 8, 0, true, "255 0 0, 0,0,255", {255, 0, 0, 0, 0, 255}},
      {"binary, 32-bit rows: 8 bytes each", 2, 2, ie24RGB, 0, 0, 32, 0, true,
       Bytes({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"binary, 8-bit rows: 6 bytes each", 2, 2, ie24RGB, 0, 0, 8, 0, true,
       Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"hex text: lower case is a separator", 3, 1, ie8g, 2, 0, 8, 0, false, "ff FF 10 0A", {255, 16, 10}},
      {"planar rgb, 2 x 2", 2, 2, ie24RGB, 0, 1, 8, 0, false, Bytes({1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24}),
       {21, 11, 1, 22, 12, 2, 23, 13, 3, 24, 14, 4}},
      {"planar cmyk as decimal text", 1, 1, ieCMYK, 1, 1, 8, 0, false, "1 2 3 4", {1, 2, 3, 4}},
      {"header skipped", 2, 1, ie8g, 0, 0, 8, 3, false, Bytes({9, 9, 9, 5, 6}), {5, 6}},
      {"short data keeps the rest", 3, 1, ie8g, 0, 0, 8, 0, false, Bytes({5}), {5, 0, 0}, true},
      {"missing text numbers are 0", 3, 1, ie8g, 1, 0, 8, 0, false, "7", {7, 0, 0}, true},
      {"1-bit text: one number per pixel", 10, 1, ie1g, 1, 0, 8, 0, false, "1 0 1 1 0 0 0 0 5 0", {0xB0, 0x80}},
      {"16-bit words, red and blue exchanged", 1, 1, ieRGB48, 1, 0, 8, 0, false, "1 2 770",
       {0x02, 0x03, 2, 0, 1, 0}},
      {"planes value 2 reads nothing", 1, 1, ie24RGB, 0, 2, 8, 0, true, Bytes({1, 2, 3}), {0, 0, 0}},
      {"Lab reads nothing", 1, 1, ieCIELab, 0, 0, 8, 0, true, Bytes({1, 2, 3}), {0, 0, 0}},
  };
  for (const TRawCase& c : cases) EXPECT_EQ(Load(c), c.Expect) << c.What;
}

TEST(RawPixels, FloatSamples) {
  // Expect stays empty because the result is compared as floats below.
  TRawCase c{"floats", 2, 1, ie32f, 1, 0, 8, 0, false, "0.25 1", {}};
  std::vector<uint8_t> got = Load(c);
  float v[2];
  std::memcpy(v, got.data(), 8);
  EXPECT_FLOAT_EQ(v[0], 0.25f);
  EXPECT_FLOAT_EQ(v[1], 1.0f);
  // Hex text has no float form here: the reader throws instead of raising the abort flag.
  c.Format = 2;
  EXPECT_THROW(Load(c), platform::Exception);
}

std::vector<uint8_t> Concat(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
  std::vector<uint8_t> r(A.size() + B.size());
  std::copy(A.begin(), A.end(), r.begin());
  std::copy(B.begin(), B.end(), r.begin() + long(A.size()));
  return r;
}

// A progress handler that shrinks the picture stops the read: the rows past the new height are
// not there to have their red and blue swapped, and the rows within it are the handler's.
TEST(RawPixels, HandlerShrinkingThePictureStopsTheRead) {
  // Both interleaved and planar data are tried.
  for (uint8_t planes : {0, 1}) {
    TIEBitmap b(8, 8, ie24RGB);
    TIOParamsVals p(nullptr);
    p.BMPRAWPlanes = planes;
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    bool acted = false;
    rec.fOnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
      // Acts once only, so later progress calls cannot restore the marker pixels and hide an
      // overwrite.
      if (acted) return;
      acted = true;
      EXPECT_TRUE(b.Allocate(5, 3, ie24RGB));
      // The three channels differ, so a red and blue swap would show as 3, 2, 1, and stream data
      // as 0x40.
      for (int32_t y = 0; y < 3; ++y) b.SetPixel24(1, y, TRGB{1, 2, 3});
    });
    // All 192 bytes of the 8 x 8 picture are present, so the abort cannot come from short data.
    const std::string data(8 * 8 * 3, char(0x40));
    platform::TPointerStream s(data.data(), int64_t(data.size()));
    ReadRawPixelsStream(s, b, p, rec);
    ASSERT_TRUE(acted) << int(planes);
    EXPECT_TRUE(aborting) << int(planes);
    ASSERT_EQ(b.Height(), 3) << int(planes);
    for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(b.GetPixel24(1, y), (TRGB{1, 2, 3})) << int(planes) << ", " << y;
  }
}

// Two pictures one after the other in a stream read in turn, binary and as text: each read
// leaves the stream where its data ended. A third read finds no data and is flagged, its
// picture not reported as read.
TEST(RawPixels, PicturesInOneStreamReadInTurn) {
  struct TCase {
    uint8_t Format;
    std::string Data;
  } cases[] = {{0, Bytes({1, 2, 3, 4, 5, 6})}, {1, "1 2 3\n4 5 6\n"}};
  for (const TCase& c : cases) {
    const std::string data = c.Data + c.Data;
    platform::TPointerStream s(data.data(), int64_t(data.size()));
    for (int32_t k = 0; k < 3; ++k) {
      TIEBitmap b(3, 2, ie8g);
      // The fill differs from the 6 checked below, so that value must come from the stream.
      b.Fill(9);
      TIOParamsVals p(nullptr);
      p.BMPRAWDataFormat = c.Format;
      std::atomic<bool> aborting{false};
      TIEProgressRec rec;
      rec.Aborting = &aborting;
      ReadRawPixelsStream(s, b, p, rec);
      EXPECT_EQ(aborting, k == 2) << int(c.Format) << ", picture " << k;
      if (k < 2) {
        // The text case ends at 12 and then 24, so the newline after the last number is consumed
        // too. The binary case relies on the default row alignment leaving 3-byte rows unpadded.
        EXPECT_EQ(s.Position(), int64_t(c.Data.size()) * (k + 1)) << int(c.Format) << ", picture " << k;
        EXPECT_EQ(static_cast<const uint8_t*>(b.ScanLine(1))[2], 6) << int(c.Format) << ", picture " << k;
      }
    }
  }
}

TEST(MetafileProbes, RecogniseHeadersAndRestoreThePosition) {
  std::vector<uint8_t> wmf(40, 0);
  wmf[0] = 1;
  wmf[2] = 9;
  std::vector<uint8_t> placeable(22, 0);
  placeable[0] = 0xD7, placeable[1] = 0xCD, placeable[2] = 0xC6, placeable[3] = 0x9A;
  placeable = Concat(placeable, wmf);
  std::vector<uint8_t> emf(120, 0);
  emf[0] = 1;
  std::memcpy(&emf[40], " EMF", 4);
  // The cut at 60 bytes still holds the signature at offset 40, so only the length can make the
  // probe refuse it.
  std::vector<uint8_t> shortEmf(emf.begin(), emf.begin() + 60);
  std::vector<uint8_t> notWmf = wmf;
  notWmf[2] = 8;
  struct TCase {
    const char* What;
    std::vector<uint8_t> Data;
    bool Wmf, Emf;
  } cases[] = {{"bare metafile header", wmf, true, false},
               {"placeable header first", placeable, true, false},
               {"enhanced metafile", emf, false, true},
               {"enhanced, too short", shortEmf, false, false},
               {"header size 8", notWmf, false, false}};
  for (const TCase& c : cases) {
    // The probes start at the stream position.
    std::vector<uint8_t> d = Concat(std::vector<uint8_t>(3, 0xAA), c.Data);
    platform::TPointerStream s(d.data(), int64_t(d.size()));
    s.SetPosition(3);
    // Both probes use the same stream without a reset between them, so the second is only
    // meaningful if the first put the position back.
    EXPECT_EQ(IsWMF(s), c.Wmf) << c.What;
    EXPECT_EQ(s.Position(), 3) << c.What;
    EXPECT_EQ(IsEMF(s), c.Emf) << c.What;
    EXPECT_EQ(s.Position(), 3) << c.What;
  }
}

}  // namespace
