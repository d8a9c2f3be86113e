// The ICC profile holder (bytes and profile texts), the XMP segment routines and the DICOM
// tag list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

// Grows the vector with zeros when it is too short, then stores the most significant byte first:
// 0x7FFFFFF0 becomes 7F FF FF F0.
void PutBE32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (v.size() < at + 4) v.resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (24 - 8 * i));
}

// A profile-shaped block with a "cprt" and a "desc" tag.
std::vector<uint8_t> Profile(uint32_t TagCount = 2) {
  // The tag count sits at 128 and the table starts at 132. Exactly two entries are written
  // whatever TagCount says, so Profile(5000) claims entries that do not exist.
  std::vector<uint8_t> p(132, 0);
  PutBE32(p, 128, TagCount);
  const char* sig[2] = {"cprt", "desc"};
  for (int i = 0; i < 2; ++i) {
    p.resize(132 + 12 * size_t(i + 1), 0);
    std::memcpy(p.data() + 132 + 12 * i, sig[i], 4);
    // Each 12-byte entry holds signature, offset and size. "cprt" points at 200 and "desc" at 240,
    // 40 bytes each, so the blocks touch but do not overlap.
    PutBE32(p, 132 + 12 * size_t(i) + 4, 200 + 40 * uint32_t(i));
    PutBE32(p, 132 + 12 * size_t(i) + 8, 40);
  }
  p.resize(300, 0);
  std::memcpy(p.data() + 200 + 8, "Copyright X", 11);
  std::memcpy(p.data() + 240 + 12, "Test profile", 12);
  return p;
}

}  // namespace

TEST(MetaHolders, ICCTextsAndSaveLoad) {
  TIEICC icc;
  const std::vector<uint8_t> raw = Profile();
  icc.LoadFromBuffer(raw.data(), int64_t(raw.size()));
  EXPECT_EQ(icc.CprtText, "Copyright X");
  EXPECT_EQ(icc.DescText, "Test profile");
  // The colour engine cannot read these bytes as a profile: it stays closed with a warning,
  // transforms fail, the bytes stay.
  EXPECT_FALSE(icc.IsProfileOpen());
  EXPECT_FALSE(icc.Warning().empty());
  TIEICC srgb;
  srgb.LoadSRGB();
  uint8_t in[3] = {1, 2, 3}, out[3] = {};
  EXPECT_FALSE(icc.Transform(srgb, 1, 1, out, in, 0, 0, 1));
  TIEBitmap b;
  ASSERT_TRUE(b.Allocate(2, 2, ie24RGB));
  EXPECT_FALSE(icc.ConvertBitmap(b, ie8g, srgb));
  // A failed conversion must leave the bitmap in its old format.
  EXPECT_EQ(b.PixelFormat(), ie24RGB);

  platform::TMemoryStream s;
  icc.SaveToStream(s, false);
  // With false, a 4-byte little-endian length precedes the profile: 300 is stored as 2C 01 00 00.
  // LoadFromBuffer takes the bare profile, so the reload below skips those four bytes.
  ASSERT_EQ(s.Size(), int64_t(raw.size()) + 4);
  const uint8_t* m = s.Memory();
  EXPECT_EQ(uint32_t(m[0] | (m[1] << 8) | (m[2] << 16) | (m[3] << 24)), raw.size());
  TIEICC back;
  back.LoadFromBuffer(m + 4, s.Size() - 4);
  EXPECT_EQ(back.RawData(), raw);
  EXPECT_EQ(back.DescText, "Test profile");
  TIEICC copy;
  copy.Assign(icc);
  EXPECT_EQ(copy.CprtText, "Copyright X");
}

TEST(MetaHolders, ICCHostileTagTables) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Raw;
  };
  std::vector<uint8_t> many = Profile(5000);
  std::vector<uint8_t> beyond = Profile();
  // Overwrites the offset field of the first entry, "cprt"; the "desc" entry stays valid, so only
  // CprtText is checked below.
  PutBE32(beyond, 132 + 4, 0x7FFFFFF0);
  std::vector<uint8_t> unterminated = Profile();
  unterminated.resize(200 + 8 + 5);  // the text runs to the end without its zero byte
  const TCase cases[] = {{"count above 1000", many},
                         {"offset beyond", beyond},
                         {"unterminated", unterminated},
                         {"too short", std::vector<uint8_t>(100, 0)}};
  for (const TCase& c : cases) {
    TIEICC icc;
    icc.LoadFromBuffer(c.Raw.data(), int64_t(c.Raw.size()));
    EXPECT_EQ(icc.CprtText, "") << c.Name;
    // A rejected tag table costs only the texts; the raw bytes are kept in full.
    EXPECT_EQ(icc.RawData().size(), c.Raw.size()) << c.Name;
  }
}

TEST(MetaHolders, XMPSegments) {
  TIOParamsVals p(nullptr);
  p.XMPPacket = "<x:xmpmeta/>";
  const std::vector<uint8_t> block = IEXMPWriteAPP1(p);
  // 29 is the 28-character namespace plus its zero byte, with the packet straight after.
  ASSERT_EQ(block.size(), 29u + p.XMPPacket.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data())), "http://ns.adobe.com/xap/1.0/");
  TIOParamsVals q(nullptr);
  ASSERT_TRUE(IEXMPReadAPP1(block.data(), int64_t(block.size()), q));
  EXPECT_EQ(q.XMPPacket, "<x:xmpmeta/>");
  // Not an XMP segment, or too short: nothing changes.
  const uint8_t exif[40] = {'E', 'x', 'i', 'f', 0, 0};
  EXPECT_FALSE(IEXMPReadAPP1(exif, 40, q));
  // 29 bytes are the header alone, so there is no packet to take and q keeps its earlier one.
  EXPECT_FALSE(IEXMPReadAPP1(block.data(), 29, q));
  EXPECT_EQ(q.XMPPacket, "<x:xmpmeta/>");
  TIOParamsVals empty(nullptr);
  EXPECT_EQ(IEXMPWriteAPP1(empty).size(), 29u);
}

TEST(MetaHolders, DICOMTags) {
  TIEDICOMTags t;
  const uint8_t v[4] = {'A', 'B', 'C', 'D'};
  EXPECT_EQ(t.AddTag(0x10, 0x10, 4, v, "PN"), 0);
  // A negative length with no data is stored as length 0, and a VR that is not two characters long
  // is left blank.
  EXPECT_EQ(t.AddTag(0x28, 0x10, -1, nullptr, "US?"), 1);
  TIEDICOMTags c;
  c.Assign(t);
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.Items(0).Length, 4);
  // Data carries one extra zero byte that Length does not count.
  EXPECT_EQ(c.Items(0).Data, std::vector<uint8_t>({'A', 'B', 'C', 'D', 0}));
  EXPECT_EQ(c.Items(0).VR[0], 'P');
  EXPECT_EQ(c.Items(1).Length, 0);
  EXPECT_TRUE(c.Items(1).Data.empty());
  EXPECT_EQ(c.Items(1).VR[0], 0);
}
