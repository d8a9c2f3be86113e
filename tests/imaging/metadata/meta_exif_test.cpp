// EXIF blocks: the header check, tags read from a tool-written block, the JFIF/EXIF
// resolution rule, and hostile directory structures (loops, bad offsets, huge counts).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream f(std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/jpeg/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Load(const std::vector<uint8_t>& bytes, TIOParamsVals& p) {
  platform::TMemoryStream s;
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  TIEBitmap b;
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  ReadJPEGStream(s, b, p, false, rec);
  ASSERT_FALSE(abort.load());
}

// "Exif",0,0 then a little-endian TIFF header whose first directory is at 8.
std::vector<uint8_t> Block(const std::vector<uint8_t>& AfterHeader) {
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  b.insert(b.end(), AfterHeader.begin(), AfterHeader.end());
  return b;
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void PutEntry(std::vector<uint8_t>& v, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  Put16(v, tag);
  Put16(v, type);
  Put32(v, count);
  Put32(v, value);
}

}  // namespace

TEST(MetaExif, HeaderNeedsSixBytes) {
  const uint8_t ok[6] = {'E', 'x', 'i', 'f', 0, 0};
  EXPECT_TRUE(IEIsEXIFBlock(ok, 6));
  EXPECT_FALSE(IEIsEXIFBlock(ok, 5));
  EXPECT_FALSE(IEIsEXIFBlock(nullptr, 6));
  const uint8_t other[6] = {'E', 'x', 'i', 'f', 'X', 0};
  EXPECT_FALSE(IEIsEXIFBlock(other, 6));
  TIOParamsVals p(nullptr);
  EXPECT_FALSE(IELoadEXIFFromBuffer(other, 6, p));
  EXPECT_FALSE(p.HasEXIFData);
  EXPECT_TRUE(p.EXIFTags.empty());
}

TEST(MetaExif, ToolWrittenTagsLoad) {
  TIOParamsVals p(nullptr);
  Load(ReadFile("meta.jpeg"), p);
  EXPECT_TRUE(p.HasEXIFData);
  EXPECT_EQ(p.EXIFMake, "TestMake");
  EXPECT_EQ(p.EXIFModel, "TestModel");
  EXPECT_DOUBLE_EQ(p.EXIFExposureTime, 1.0 / 125);
  EXPECT_DOUBLE_EQ(p.EXIFFNumber, 5.6);
  EXPECT_TRUE(p.HasEXIFTag(33434));
}

TEST(MetaExif, AspectOnlyJFIFTakesTheExifResolution) {
  TIOParamsVals p(nullptr);
  Load(ReadFile("aspect-exif300.jpeg"), p);
  EXPECT_EQ(p.DpiX, 300);
  EXPECT_EQ(p.DpiY, 300);
}

TEST(MetaExif, HostileDirectoriesEndCleanly) {
  // Directory at 8 with: Make pointing past the end, an EXIF sub-directory pointing back at
  // itself, a huge count, and a GPS directory pointing at the root.
  std::vector<uint8_t> d;
  Put16(d, 5);
  PutEntry(d, 271, 2, 100, 0xFFFFFFF0u);   // value beyond the block
  PutEntry(d, 34665, 4, 1, 8);             // loops to the root
  PutEntry(d, 272, 2, 0xFFFFFFFFu, 20);    // count whose byte size overflows 32 bits
  PutEntry(d, 34853, 4, 1, 0x7FFFFFFFu);   // sub-directory outside the block
  PutEntry(d, 33434, 5, 1, 0xFFFFFFFDu);   // rational beyond the end
  Put32(d, 8);                             // next directory: itself
  TIOParamsVals p(nullptr);
  const std::vector<uint8_t> b = Block(d);
  EXPECT_TRUE(IELoadEXIFFromBuffer(b.data(), static_cast<int64_t>(b.size()), p));
  EXPECT_TRUE(p.EXIFMake.empty());
  EXPECT_TRUE(p.EXIFModel.empty());
  EXPECT_DOUBLE_EQ(p.EXIFExposureTime, -1);

  // A directory count that runs past the block is cut to the entries present, as the TIFF
  // reader cuts it.
  std::vector<uint8_t> e;
  Put16(e, 4000);
  PutEntry(e, 271, 2, 4, 0x00434241);
  const std::vector<uint8_t> b2 = Block(e);
  TIOParamsVals p2(nullptr);
  EXPECT_TRUE(IELoadEXIFFromBuffer(b2.data(), static_cast<int64_t>(b2.size()), p2));
  EXPECT_EQ(p2.EXIFMake, "ABC");

  // Truncated TIFF header.
  const uint8_t shortBlock[9] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42};
  EXPECT_FALSE(IELoadEXIFFromBuffer(shortBlock, 9, p2));
}

// A user comment of 8 bytes or fewer holds no text: it reads as an empty UNICODE comment. A
// UNICODE comment whose count is odd keeps its last byte as a character (high byte 0).
TEST(MetaExif, UserCommentCodeAndText) {
  struct TCase {
    std::string Bytes;
    std::string Code;
    std::u16string Text;
  };
  const std::string unicode("UNICODE\0", 8);
  const TCase cases[] = {{std::string("ASCII\0\0\0", 8), unicode, u""},
                         {std::string("ABC\0", 4), unicode, u""},
                         {std::string("ASCII\0\0\0abc", 11), std::string("ASCII\0\0\0", 8), u"abc"},
                         {std::string("UNICODE\0A\0B\0C\0\0\0", 16), unicode, u"ABC"},
                         {std::string("UNICODE\0A\0B\0C", 13), unicode, u"ABC"},
                         {std::string("UNICODE\0A\0B\0\xE9", 13), unicode, u"AB\u00E9"},
                         {std::string("UNICODE\0A", 9), unicode, u"A"}};
  for (const TCase& c : cases) {
    std::vector<uint8_t> d;
    Put16(d, 1);
    const uint32_t inline4 = c.Bytes.size() <= 4 ? uint32_t(uint8_t(c.Bytes[0]) | uint8_t(c.Bytes[1]) << 8 |
                                                            uint8_t(c.Bytes[2]) << 16 | uint8_t(c.Bytes[3]) << 24)
                                                 : 8 + 2 + 12 + 4;
    PutEntry(d, 37510, 7, uint32_t(c.Bytes.size()), inline4);
    Put32(d, 0);
    if (c.Bytes.size() > 4) d.insert(d.end(), c.Bytes.begin(), c.Bytes.end());
    const std::vector<uint8_t> b = Block(d);
    TIOParamsVals p(nullptr);
    ASSERT_TRUE(IELoadEXIFFromBuffer(b.data(), static_cast<int64_t>(b.size()), p));
    EXPECT_EQ(p.EXIFUserCommentCode, c.Code);
    EXPECT_EQ(p.EXIFUserComment, c.Text);
  }
}

TEST(MetaExif, InlineValuesAndBigEndian) {
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
  auto be16 = [&](uint16_t x) {
    b.push_back(uint8_t(x >> 8));
    b.push_back(uint8_t(x));
  };
  be16(2);
  be16(271), be16(2), be16(0), be16(3), b.push_back('A'), b.push_back('B'), b.push_back(0), b.push_back(0);
  be16(274), be16(3), be16(0), be16(1), be16(6), be16(0);
  TIOParamsVals p(nullptr);
  ASSERT_TRUE(IELoadEXIFFromBuffer(b.data(), static_cast<int64_t>(b.size()), p));
  EXPECT_EQ(p.EXIFMake, "AB");
  EXPECT_EQ(p.EXIFOrientation, 6);
}

TEST(MetaExif, ThumbnailLoadsAndTheFallbackStartsAtTheReadersStart) {
  TIOParamsVals p(nullptr);
  Load(ReadFile("thumb.jpeg"), p);
  ASSERT_NE(p.EXIFBitmap(), nullptr);
  EXPECT_EQ(p.EXIFBitmap()->Width(), 39);
  EXPECT_EQ(p.EXIFBitmap()->Height(), 27);
  EXPECT_EQ(p.EXIFMake, "ThumbMake");

  auto read = [](const std::vector<uint8_t>& bytes, int64_t at, TIEBitmap& b, TIOParamsVals& q) {
    platform::TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(at);
    std::atomic<bool> abort{false};
    TIEProgressRec rec;
    rec.Aborting = &abort;
    q.JPEGGetExifThumbnail = true;
    ReadJPEGStream(s, b, q, false, rec);
    return !abort.load();
  };
  TIEBitmap b;
  TIOParamsVals q(nullptr);
  ASSERT_TRUE(read(ReadFile("thumb.jpeg"), 0, b, q));
  EXPECT_EQ(b.Width(), 39);

  // No thumbnail: the full image decodes from the reader's start, here the second of two
  // files in one stream.
  std::vector<uint8_t> two = ReadFile("big-1600x1200.jpeg");
  const int64_t second = static_cast<int64_t>(two.size());
  const std::vector<uint8_t> meta = ReadFile("meta.jpeg");
  two.insert(two.end(), meta.begin(), meta.end());
  TIEBitmap full;
  TIOParamsVals r(nullptr);
  ASSERT_TRUE(read(two, second, full, r));
  EXPECT_EQ(full.Width(), 150);
  EXPECT_EQ(full.Height(), 103);
}
