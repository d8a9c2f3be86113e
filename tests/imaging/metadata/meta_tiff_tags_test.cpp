// TIFF tag handlers: whole structures read, edited and written back (checked with libtiff's
// tools), hostile structures that loop or point outside, and maker notes in each layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_tags.h"
#include "platform/rtl/stream.h"

using namespace imaging;
using testing_support::RunCommand;
using testing_support::ToolInstalled;

namespace {

std::string Fixture(const std::string& name) {
  return testing_support::FixturePath("imaging/tiff/" + name);
}

// Little- or big-endian byte writer for hand-made structures.
struct TBytes {
  bool Big = false;
  std::vector<uint8_t> B;
  TBytes& U8(uint8_t v) { return B.push_back(v), *this; }
  TBytes& U16(uint16_t v) {
    if (Big) return U8(uint8_t(v >> 8)).U8(uint8_t(v));
    return U8(uint8_t(v)).U8(uint8_t(v >> 8));
  }
  TBytes& U32(uint32_t v) {
    if (Big) return U16(uint16_t(v >> 16)).U16(uint16_t(v));
    return U16(uint16_t(v)).U16(uint16_t(v >> 16));
  }
  TBytes& Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    return U16(tag).U16(type).U32(count).U32(value);
  }
  TBytes& Text(const std::string& s) {
    for (char c : s) U8(uint8_t(c));
    return *this;
  }
};

std::vector<uint8_t> StreamBytes(platform::TMemoryStream& s) {
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

bool Read(TIETIFFHandler& h, const std::vector<uint8_t>& b) {
  platform::TPointerStream s(b.data(), int64_t(b.size()));
  return h.ReadStream(s);
}

}  // namespace

// A big-endian file read and written back is the same image for libtiff, with each page's
// entries in ascending order.
TEST(TiffTagHandler, BigEndianFileWritesBackTheSameImage) {
  TIETIFFHandler h;
  ASSERT_TRUE(h.ReadFile(Fixture("be-strips.tif")));
  ASSERT_TRUE(h.BigEndian());
  ASSERT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.GetTagValue(h.Page(0), 256, 0), 7);
  EXPECT_EQ(h.GetTagValue(h.Page(0), 257, 0), 5);
  // Three strips of 2, 2 and 1 rows.
  const int32_t strips = h.FindTag(0, 273);
  ASSERT_GE(strips, 0);
  EXPECT_EQ(h.Page(0)[size_t(strips)].Blocks.size(), 3u);
  h.SetTagText(h.Page(0), 305, "ravelt");
  testing_support::TempDir dir;
  const std::string out = dir.File("out.tif");
  h.WriteFile(out, 0);
  for (size_t i = 1; i < h.Page(0).size(); ++i) EXPECT_LT(h.Page(0)[i - 1].Tag, h.Page(0)[i].Tag);

  TIETIFFHandler again;
  ASSERT_TRUE(again.ReadFile(out));
  EXPECT_TRUE(again.BigEndian());
  EXPECT_EQ(again.GetTagValue(again.Page(0), 278, 0), 2);
  if (!ToolInstalled("tiffcmp")) GTEST_SKIP() << "libtiff tools not installed";
  // Only the added tag differs; no scan line does.
  const std::string cmp = RunCommand("tiffcmp '" + Fixture("be-strips.tif") + "' '" + out + "' 2>&1; echo rc=$?");
  EXPECT_NE(cmp.find("Software tag appears only in"), std::string::npos) << cmp;
  EXPECT_EQ(cmp.find("Scanline"), std::string::npos) << cmp;
  const std::string info = RunCommand("tiffinfo '" + out + "' 2>&1");
  EXPECT_NE(info.find("Software: ravelt"), std::string::npos) << info;
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
}

TEST(TiffTagHandler, PagesCopyAndWriteOneOrAll) {
  TIETIFFHandler h;
  ASSERT_TRUE(h.ReadFile(Fixture("two-pages.tif")));
  ASSERT_EQ(h.PageCount(), 2);
  EXPECT_EQ(h.GetTagValue(h.Page(1), 256, 0), 3);
  platform::TMemoryStream all, second;
  h.WriteStream(all, -1);
  h.WriteStream(second, 1);
  TIETIFFHandler a, b;
  ASSERT_TRUE(Read(a, StreamBytes(all)));
  ASSERT_TRUE(Read(b, StreamBytes(second)));
  EXPECT_EQ(a.PageCount(), 2);
  ASSERT_EQ(b.PageCount(), 1);
  EXPECT_EQ(b.GetTagValue(b.Page(0), 256, 0), 3);

  // A tag copied into another handler of the same byte order brings its data along; one of
  // the other byte order is refused.
  b.CopyTag(0, a.FindTag(0, 273), 0, a);
  b.CopyTag(0, a.FindTag(0, 256), 0, a);
  EXPECT_EQ(b.GetTagValue(b.Page(0), 256, 0), 6);
  TIETIFFHandler big;
  ASSERT_TRUE(big.ReadFile(Fixture("be-strips.tif")));
  big.CopyTag(0, 0, 0, a);
  EXPECT_EQ(big.GetTagValue(big.Page(0), 256, 0), 7);
  b.DeleteTag(0, b.FindTag(0, 256));
  EXPECT_EQ(b.FindTag(0, 256), -1);
  EXPECT_EQ(b.FindTag(5, 256), -1);
  b.DeletePage(0);
  EXPECT_EQ(b.PageCount(), 0);
}

TEST(TiffTagHandler, SetTagStoresEachType) {
  struct TCase {
    uint16_t Type;
    double Value;
    int32_t Read;  // through GetTagValue; 0 where it gives none
  };
  const TCase cases[] = {{1, 200, 200}, {6, -3, -3}, {3, 65535, 65535}, {8, 1234, 1234},
                         {4, 100000, 100000}, {9, -5, -5}, {5, 2.5, 0}, {11, 1.5, 0}, {12, 0.25, 0}};
  for (bool big : {false, true}) {
    TBytes hdr{big, {}};
    hdr.Text(big ? "MM" : "II").U16(42).U32(8).U16(0).U32(0);
    TIETIFFHandler h;
    ASSERT_TRUE(Read(h, hdr.B));
    h.AddPage();
    for (const TCase& c : cases) h.SetTag(h.Page(0), uint16_t(1000 + c.Type), c.Value, c.Type);
    h.SetTag(h.Page(0), 1001, 7, 1);  // replaces, not adds
    platform::TMemoryStream s;
    h.WriteStream(s, 0);
    TIETIFFHandler r;
    ASSERT_TRUE(Read(r, StreamBytes(s)));
    ASSERT_EQ(r.PageCount(), 1);
    EXPECT_EQ(r.Page(0).size(), std::size(cases));
    for (const TCase& c : cases) {
      const uint16_t tag = uint16_t(1000 + c.Type);
      EXPECT_EQ(r.GetTagValue(r.Page(0), tag, 0), tag == 1001 ? 7 : c.Read) << c.Type << " big " << big;
      EXPECT_EQ(r.GetTagValue(r.Page(0), tag, 1), 0);
    }
    const auto& rational = r.Page(0)[size_t(r.FindTag(0, 1005))].Data;
    ASSERT_EQ(rational.size(), 8u);
    EXPECT_EQ(big ? rational[2] : rational[1], 0x61);  // 25000 = 0x61A8
  }
}

// Loops and bad offsets of a hostile structure end the read cleanly.
TEST(TiffTagHandler, HostileStructuresEndCleanly) {
  // Page 0 at 8 links to itself; its EXIF sub-directory points back at page 0.
  TBytes self;
  self.Text("II").U16(42).U32(8).U16(2).Entry(34665, 4, 1, 8).Entry(270, 2, 100, 0x7FFFFFF0).U32(8);
  TIETIFFHandler h;
  ASSERT_TRUE(Read(h, self.B));
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.FindTag(0, 34665), -1);  // the loop is not followed
  EXPECT_EQ(h.FindTag(0, 270), -1);    // data beyond the end are dropped

  // Two directories linking to each other.
  TBytes pair;
  pair.Text("II").U16(42).U32(8).U16(1).Entry(256, 3, 1, 1).U32(26).U16(1).Entry(256, 3, 1, 2).U32(8);
  ASSERT_TRUE(Read(h, pair.B));
  EXPECT_EQ(h.PageCount(), 2);

  // A chain of sub-directories nested without end stops at the depth limit.
  TBytes deep;
  deep.Text("II").U16(42).U32(8);
  for (int i = 0; i < 50; ++i) deep.U16(1).Entry(34665, 4, 1, uint32_t(8 + 18 * (i + 1))).U32(0);
  deep.U16(0).U32(0);
  ASSERT_TRUE(Read(h, deep.B));
  EXPECT_EQ(h.PageCount(), 1);

  // Strips whose offsets or sizes lie outside, or whose count needs more sizes than given.
  TBytes strips;
  strips.Text("II").U16(42).U32(8).U16(3).Entry(256, 3, 1, 1).Entry(273, 4, 1, 0xFFFFFFF0).Entry(279, 4, 1, 16).U32(0);
  ASSERT_TRUE(Read(h, strips.B));
  EXPECT_EQ(h.FindTag(0, 273), -1);
  EXPECT_EQ(h.GetTagValue(h.Page(0), 256, 0), 1);

  TBytes bad;
  bad.Text("XX").U16(42).U32(8);
  EXPECT_FALSE(Read(h, bad.B));
  EXPECT_EQ(h.PageCount(), 0);
  EXPECT_FALSE(h.ReadFile("/nonexistent/file.tif"));
}

// An old-style JPEG page is written with a strip offset at its start-of-scan marker, and the
// page in memory keeps no such entry.
TEST(TiffTagHandler, OldStyleJPEGPageGetsStripOffsetAtScan) {
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0xFF, 0xD9};
  TBytes b;
  b.Text("II").U16(42).U32(8).U16(3).Entry(259, 3, 1, 6).Entry(513, 4, 1, 50).Entry(514, 4, 1, uint32_t(jpeg.size())).U32(0);
  b.B.resize(50, 0);
  b.B.insert(b.B.end(), jpeg.begin(), jpeg.end());
  TIETIFFHandler h;
  ASSERT_TRUE(Read(h, b.B));
  platform::TMemoryStream s;
  h.WriteStream(s, 0);
  EXPECT_EQ(h.FindTag(0, 273), -1);
  const std::vector<uint8_t> out = StreamBytes(s);
  // Entries: 259, 273, 513, 514.
  ASSERT_GE(out.size(), 10u + 4 * 12);
  EXPECT_EQ(out[8] | (out[9] << 8), 4);
  const uint8_t* e273 = out.data() + 10 + 12;
  EXPECT_EQ(e273[0] | (e273[1] << 8), 273);
  const uint32_t sos = e273[8] | (e273[9] << 8) | (e273[10] << 16) | (uint32_t(e273[11]) << 24);
  ASSERT_LT(sos + 1, out.size());
  EXPECT_EQ(out[sos], 0xFF);
  EXPECT_EQ(out[sos + 1], 0xDA);
  const uint8_t* e513 = out.data() + 10 + 24;
  const uint32_t start = e513[8] | (e513[9] << 8) | (e513[10] << 16) | (uint32_t(e513[11]) << 24);
  EXPECT_EQ(sos, start + 6);
}

// An old-style JPEG page as the TIFF writer lays it out (its strip inside the interchange
// stream) read and written back loads as it did: the overlapping blocks were taken for a
// structure multiplying its data, the JPEG stream dropped and the page written back unreadable.
TEST(TiffTagHandler, OurOldStyleJPEGPageWritesBackReadable) {
  testing_support::TempDir dir;
  const std::string a = dir.Path() + "/a.tif", b = dir.Path() + "/b.tif";
  TVoradIrIO writer(nullptr);
  // Noise, so that the scan is most of the file: the strip and the interchange stream that holds
  // it then come to more bytes than the file has.
  constexpr int32_t W = 96, H = 64;
  EXPECT_TRUE(writer.IEBitmap()->Allocate(W, H, ie24RGB));
  uint32_t seed = 12345;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      seed = seed * 1103515245 + 12345;
      writer.IEBitmap()->SetPixel24(x, y, TRGB{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)});
    }
  writer.Params().TIFFCompression = 6;
  writer.SaveToFile(a);
  ASSERT_FALSE(writer.Aborting);
  TIETIFFHandler h;
  ASSERT_TRUE(h.ReadFile(a));
  EXPECT_GE(h.FindTag(0, 513), 0);
  EXPECT_EQ(h.FindTag(0, 273), -1);
  h.WriteFile(b, -1);
  TVoradIrIO before(nullptr), after(nullptr);
  before.LoadFromFile(a);
  after.LoadFromFile(b);
  ASSERT_FALSE(before.Aborting);
  EXPECT_FALSE(after.Aborting);
  ASSERT_EQ(after.IEBitmap()->Width(), W);
  ASSERT_EQ(after.IEBitmap()->Height(), H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const TRGB p = before.IEBitmap()->GetPixel24(x, y), q = after.IEBitmap()->GetPixel24(x, y);
      ASSERT_TRUE(p.r == q.r && p.g == q.g && p.b == q.b) << x << "," << y;
    }
}

// --- maker notes ------------------------------------------------------------------------

namespace {

// A note placed at offset At of a structure whose stream starts at the TIFF header.
TIETagsHandler ReadNote(const std::vector<uint8_t>& Note, size_t At, bool BigContainer) {
  std::vector<uint8_t> all(At, 0);
  all.insert(all.end(), Note.begin(), Note.end());
  platform::TPointerStream s(all.data(), int64_t(all.size()));
  s.SetPosition(int64_t(At));
  TIETagsHandler h;
  h.ReadFromStream(s, int64_t(Note.size()), BigContainer);
  return h;
}

std::vector<uint8_t> WriteNote(TIETagsHandler& h, size_t At, int32_t& Size) {
  platform::TMemoryStream s;
  s.SetSize(int64_t(At));
  s.SetPosition(int64_t(At));
  Size = h.WriteToStream(s);
  return std::vector<uint8_t>(s.Memory() + At, s.Memory() + s.Size());
}

}  // namespace

TEST(TiffTagHandler, MakerNoteLayouts) {
  // Fujifilm: little-endian even in a big-endian file, offsets from the note's start.
  TBytes fuji;
  fuji.Text("FUJIFILM").U32(12).U16(2).Entry(0x1000, 2, 8, 42).Entry(0x1001, 3, 1, 7).U32(0).Text("NORMAL ").U8(0);
  TIETagsHandler f = ReadNote(fuji.B, 100, true);
  EXPECT_EQ(f.MakerInfo().Signature, "FUJIFILM");
  ASSERT_EQ(f.EntryCount(), 2);
  EXPECT_EQ(f.Entry(1).Value, 7u);
  EXPECT_EQ(f.EntryData(0), std::vector<uint8_t>({'N', 'O', 'R', 'M', 'A', 'L', ' ', 0}));
  int32_t size = 0;
  const std::vector<uint8_t> fw = WriteNote(f, 60, size);
  EXPECT_EQ(size_t(size), fw.size());
  TIETagsHandler f2 = ReadNote(fw, 60, true);
  ASSERT_EQ(f2.EntryCount(), 2);
  EXPECT_EQ(f2.EntryData(0), f.EntryData(0));

  // Casio "QVC": big-endian whatever the container, offsets from the TIFF header; a double
  // of count 1 is outside data.
  TBytes qvc{true, {}};
  qvc.Text(std::string("QVC\0\0\0", 6)).U16(2).Entry(1, 3, 1, 0x00050000).Entry(2, 12, 1, 200 + 6 + 2 + 24 + 4);
  qvc.U32(0).U32(0x3FF00000).U32(0);  // 1.0
  TIETagsHandler q = ReadNote(qvc.B, 200, false);
  ASSERT_EQ(q.EntryCount(), 2);
  EXPECT_EQ(q.Entry(0).Value & 0xFFFF, 5u);
  EXPECT_EQ(q.EntryData(1), std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  const std::vector<uint8_t> qw = WriteNote(q, 300, size);
  ASSERT_GT(size, 10);
  EXPECT_EQ(std::vector<uint8_t>(qw.begin() + 6, qw.begin() + 8), std::vector<uint8_t>({0, 2}));  // count, big-endian
  TIETagsHandler q2 = ReadNote(qw, 300, false);
  ASSERT_EQ(q2.EntryCount(), 2);
  EXPECT_EQ(q2.EntryData(1), q.EntryData(1));

  // Nikon with its own TIFF header: offsets from that header.
  TBytes nikon{true, {}};
  nikon.Text(std::string("Nikon\0\x02\x10\0\0", 10)).Text("MM").U16(42).U32(8).U16(1).Entry(2, 2, 6, 26).U32(0).Text("ISO12").U8(0);
  TIETagsHandler n = ReadNote(nikon.B, 40, false);
  ASSERT_EQ(n.EntryCount(), 1);
  EXPECT_EQ(n.EntryData(0), std::vector<uint8_t>({'I', 'S', 'O', '1', '2', 0}));
  const std::vector<uint8_t> nw = WriteNote(n, 80, size);
  TIETagsHandler n2 = ReadNote(nw, 80, false);
  ASSERT_EQ(n2.EntryCount(), 1);
  EXPECT_EQ(n2.EntryData(0), n.EntryData(0));
}

TEST(TiffTagHandler, MakerNoteLimits) {
  // More entries than the note holds: discarded.
  TBytes shortNote;
  shortNote.U16(40).Entry(1, 3, 1, 1);
  EXPECT_TRUE(ReadNote(shortNote.B, 8, false).IsEmpty());
  // Outside data beyond the note: kept with count 0.
  TBytes outside;
  outside.U16(1).Entry(1, 2, 100, 5000).U32(0);
  TIETagsHandler o = ReadNote(outside.B, 8, false);
  ASSERT_EQ(o.EntryCount(), 1);
  EXPECT_EQ(o.Entry(0).Count, 0u);
  // A note that would reach 65001 bytes is not written and the position stays.
  TBytes big;
  big.U16(1).Entry(1, 7, 65100, 8 + 18).U32(0);
  big.B.resize(big.B.size() + 65100, 0x55);
  TIETagsHandler b = ReadNote(big.B, 8, false);
  ASSERT_EQ(b.EntryCount(), 1);
  platform::TMemoryStream s;
  s.SetSize(10);
  s.SetPosition(10);
  EXPECT_EQ(b.WriteToStream(s), 0);
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(s.Size(), 10);
  // Entries that all point at one block of the note keep, together, no more than the note
  // holds (200 entries of 60 KB once held 12 MB): the first keeps its data, the rest count 0.
  constexpr uint32_t KEntries = 200, KBlock = 60000;
  TBytes shared;
  shared.U16(KEntries);
  const uint32_t dataAt = 8 + 2 + KEntries * 12 + 4;
  for (uint32_t i = 0; i < KEntries; ++i) shared.Entry(uint16_t(i + 1), 7, KBlock, dataAt);
  shared.U32(0);
  shared.B.resize(shared.B.size() + KBlock, 0x66);
  TIETagsHandler n = ReadNote(shared.B, 8, false);
  ASSERT_EQ(n.EntryCount(), int32_t(KEntries));
  EXPECT_LE(n.Normalised().size(), shared.B.size() + 2 + KEntries * 12);
  EXPECT_EQ(n.EntryData(0), std::vector<uint8_t>(KBlock, 0x66));
  EXPECT_EQ(n.Entry(1).Count, 0u);
}
