// The marker list's writing order and the IPTC record parser, with a JPEG round trip.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

// A file that cannot be opened yields an empty vector, not an error, so a wrong fixture name only
// shows up in the caller's checks.
std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream f(std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/jpeg/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> ICC(uint8_t seq, uint8_t tag) {
  // std::end of the literal includes its terminating zero, so the identifier takes 12 bytes; the
  // sequence number, the total of 3 and one payload byte follow.
  std::vector<uint8_t> d(std::begin("ICC_PROFILE"), std::end("ICC_PROFILE"));
  d.push_back(seq);
  d.push_back(3);
  d.push_back(tag);
  return d;
}

bool Load(const std::vector<uint8_t>& bytes, TIEBitmap& b, TIOParamsVals& p) {
  platform::TMemoryStream s;
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing leaves the position at the end, so the reader needs it set back to the start.
  s.SetPosition(0);
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  // The reader reports failure through this flag, which must outlive the call; it is the sole
  // source of the result here.
  rec.Aborting = &abort;
  ReadJPEGStream(s, b, p, false, rec);
  return !abort.load();
}

}  // namespace

TEST(MetaMarkers, SortOrderIsStableWithICCAndExifRules) {
  TIEMarkerList m;
  auto add = [&](uint8_t t, const std::vector<uint8_t>& d) { m.AddMarker(t, d.data(), int32_t(d.size())); };
  add(0xED, Bytes("iptc"));
  add(0xE2, ICC(3, 'c'));
  // Added ahead of the EXIF block on purpose: both are 0xE1, so a sort by type alone would leave
  // this one first.
  add(0xE1, Bytes("http://ns.adobe.com/xap/1.0/"));
  add(0xE2, ICC(1, 'a'));
  // The explicit length 8 keeps the zeros inside the literal; without it the string would stop
  // after "Exif".
  add(0xE1, Bytes(std::string("Exif\0\0MM", 8)));
  add(0xE5, Bytes("first"));
  add(0xE2, ICC(2, 'b'));
  add(0xE5, Bytes("second"));
  add(0xE5, Bytes("third"));
  m.SortMarkers();
  std::vector<uint8_t> types;
  for (int32_t i = 0; i < m.Count(); ++i) types.push_back(m.MarkerType(i));
  EXPECT_EQ(types, (std::vector<uint8_t>{0xE1, 0xE1, 0xE2, 0xE2, 0xE2, 0xE5, 0xE5, 0xE5, 0xED}));
  EXPECT_EQ(m.MarkerData(0)[0], 'E');  // the EXIF block first
  // The chunks went in as 3, 1, 2 and must come out by sequence number, unlike the 0xE5 markers,
  // which keep the order they were added in.
  EXPECT_EQ(m.MarkerData(2).back(), 'a');
  EXPECT_EQ(m.MarkerData(3).back(), 'b');
  EXPECT_EQ(m.MarkerData(4).back(), 'c');
  EXPECT_EQ(m.MarkerData(5), Bytes("first"));
  EXPECT_EQ(m.MarkerData(6), Bytes("second"));
  EXPECT_EQ(m.MarkerData(7), Bytes("third"));
}

TEST(MetaMarkers, IPTCRecordsParse) {
  // Short and long records, with the 8BIM header in front.
  std::vector<uint8_t> b = Bytes("Photoshop 3.0");
  b.push_back(0);
  // The resource's size field is left at zero, yet the records behind it must still be found.
  for (uint8_t c : std::vector<uint8_t>{'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 0}) b.push_back(c);
  for (uint8_t c : {0x1C, 2, 25, 0, 5}) b.push_back(c);
  for (char c : std::string("alpha")) b.push_back(uint8_t(c));
  const std::string big(40000, 'x');
  // The top bit of 0x8004 marks a long record and its low bits say that 4 length bytes follow:
  // 0x00009C40 is 40000.
  for (uint8_t c : {0x1C, 2, 120, 0x80, 0x04, 0, 0, 0x9C, 0x40}) b.push_back(c);
  b.insert(b.end(), big.begin(), big.end());
  TIEIPTCInfoList l;
  ASSERT_TRUE(l.LoadFromBuffer(b.data(), int64_t(b.size())));
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Items(0).DataSet, 25);
  EXPECT_EQ(l.Items(0).Data, "alpha");
  EXPECT_EQ(l.Items(1).Data, big);
  // Filling the list from a buffer does not count as a user's edit, while AddItem does.
  EXPECT_FALSE(l.UserChanged);
}

TEST(MetaMarkers, IPTCHostileLengthsStop) {
  struct Case {
    std::vector<uint8_t> Bytes;
    int32_t Records;
  };
  const Case cases[] = {
      // 4-byte length 0x80000000: its absolute value must not wrap into a small size.
      {{0x1C, 2, 5, 0x80, 4, 0x80, 0, 0, 0, 'a', 'b'}, 0},
      // 0xFFFFFFFF is -1: one byte, which is there.
      {{0x1C, 2, 5, 0x80, 4, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 1},
      {{0x1C, 2, 5, 0x80, 4, 0x7F, 0xFF, 0xFF, 0xFF, 'a'}, 0},
      {{0x1C, 2, 5, 0, 9, 'a'}, 0},  // runs past the end
      {{0x1C, 2, 5, 0x80}, 0},       // header cut
      {{}, 0},
  };
  for (const Case& c : cases) {
    TIEIPTCInfoList l;
    // The result is true only when at least one record was read, so an empty buffer gives false.
    EXPECT_EQ(l.LoadFromBuffer(c.Bytes.data(), int64_t(c.Bytes.size())), c.Records > 0);
    EXPECT_EQ(l.Count(), c.Records);
  }
}

TEST(MetaMarkers, IPTCSurvivesLoadAndSave) {
  TIEBitmap b;
  TIOParamsVals p(nullptr);
  ASSERT_TRUE(Load(ReadFile("iptc.jpeg"), b, p));
  // Collects the texts in list order and keeps repeats, since data set 25 may occur several times.
  auto find = [](const TIEIPTCInfoList& l, uint8_t ds) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < l.Count(); ++i)
      if (l.Items(i).Record == 2 && l.Items(i).DataSet == ds) out.push_back(l.Items(i).Data);
    return out;
  };
  EXPECT_EQ(find(*p.IPTCInfo, 25), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(find(*p.IPTCInfo, 120), (std::vector<std::string>{"A caption"}));

  platform::TMemoryStream out;
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  WriteJPEGStream(out, b, p, rec);
  ASSERT_FALSE(abort.load());
  std::vector<uint8_t> saved(static_cast<size_t>(out.Size()));
  // Reading back starts at the current position, which the writer left behind its output.
  out.SetPosition(0);
  out.Read(saved.data(), int64_t(saved.size()));
  TIEBitmap b2;
  TIOParamsVals p2(nullptr);
  ASSERT_TRUE(Load(saved, b2, p2));
  EXPECT_EQ(find(*p2.IPTCInfo, 25), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(find(*p2.IPTCInfo, 120), (std::vector<std::string>{"A caption"}));
}

// The resource block written for the APP13 marker: header, short and long record lengths,
// record 2:00 left out, padding to even; it parses back to the same records.
TEST(MetaMarkers, IPTCBlockWritesAndReadsBack) {
  TIEIPTCInfoList l;
  // An empty list gives no bytes at all, not a bare header.
  EXPECT_TRUE(l.SaveToBuffer(true).empty());
  const std::string big(40000, 'k');
  l.AddItem(2, 0, "xx");
  l.AddItem(2, 25, "alpha");
  l.AddItem(2, 120, big);
  // The empty text is not written either, so only data sets 25 and 120 reach the buffer.
  l.AddItem(2, 5, "");
  EXPECT_TRUE(l.UserChanged);
  const std::vector<uint8_t> b = l.SaveToBuffer(true);
  ASSERT_GT(b.size(), 26u);
  EXPECT_EQ(std::memcmp(b.data(), "Photoshop 3.0\0008BIM\x04\x04\0\0", 22), 0);
  const uint32_t total = (uint32_t(b[22]) << 24) | (b[23] << 16) | (b[24] << 8) | b[25];
  // The size field counts a 5-byte header plus "alpha" and a 9-byte header plus 40000, 40019 in
  // all. With the 26 bytes in front that makes 40045, and the pad byte that evens it out is not
  // counted.
  EXPECT_EQ(total, (5u + 5) + (40000u + 9));
  EXPECT_EQ(b.size() % 2, 0u);
  // The long record: 0x80 0x04 and a 4-byte length.
  const uint8_t* rec = b.data() + 26 + 10;
  // The pointer has skipped the 26-byte resource header and the 10-byte "alpha" record.
  EXPECT_EQ(std::vector<uint8_t>(rec, rec + 9), std::vector<uint8_t>({0x1C, 2, 120, 0x80, 0x04, 0, 0, 0x9C, 0x40}));

  TIEIPTCInfoList r;
  ASSERT_TRUE(r.LoadFromBuffer(b.data(), int64_t(b.size())));
  EXPECT_FALSE(r.UserChanged);
  ASSERT_EQ(r.Count(), 2);
  EXPECT_EQ(r.DataSet(0), 25);
  EXPECT_EQ(r.Items(1).Data, big);

  const std::vector<uint8_t> bare = l.SaveToBuffer(false);
  // Without the resource header the data open with a generated 2:00 record of value 0, 2; the "xx"
  // added above does not appear.
  EXPECT_EQ(std::vector<uint8_t>(bare.begin(), bare.begin() + 7), std::vector<uint8_t>({0x1C, 2, 0, 0, 2, 0, 2}));
  ASSERT_TRUE(r.LoadFromBuffer(bare.data(), int64_t(bare.size())));
  // Loading replaces the list: the two records from before are gone, and the three are 2:00, 2:25
  // and 2:120.
  EXPECT_EQ(r.Count(), 3);  // the version record parses as a record
}
