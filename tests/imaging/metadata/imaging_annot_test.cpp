/*
 * Checks how TIEImagingAnnot parses annotation blocks and writes them back. TBlock assembles a
 * block as a chain of calls, with Ints, TextData and SmallDib supplying the data of its named
 * records, and Load hands the bytes to the class under test. The tests then compare the marks with
 * the input, or compare saved bytes with a block spelled out by TBlock. Order matters throughout,
 * because a named record belongs to the mark record that precedes it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_imaging_annot.h"
#include "imaging/metadata/ie_params.h"

using namespace imaging;

namespace {

// Builds annotation blocks record by record, independently of the writer.
class TBlock {
public:
  // A block opens with two integers, a zero and the layout. Layout 0 also switches Named to its
  // longer heads, so the layout must be chosen before any record is added.
  explicit TBlock(int32_t Layout = 1) {
    I32(0);
    I32(Layout);
    FWide = Layout == 0;
  }
  TBlock& I32(int32_t v) {
    const uint32_t u = uint32_t(v);
    // Shifting fixes the byte order as little-endian whatever the host: 164 becomes A4 00 00 00.
    B.insert(B.end(), {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
    return *this;
  }
  // A mark is record 5 with a 164-byte attribute block. The 0x11 filler makes lost or shifted
  // attribute bytes visible, since only the type at offset 0 and the font height at offset 48
  // differ from it.
  TBlock& Mark(int32_t Type, int32_t FontHeight = 0) {
    I32(5).I32(164);
    std::vector<uint8_t> a(164, 0x11);
    std::memcpy(&a[0], &Type, 4);
    std::memcpy(&a[48], &FontHeight, 4);
    B.insert(B.end(), a.begin(), a.end());
    return *this;
  }
  // The 12 in the head covers the 8-byte name and the 4-byte data size, not the data itself nor
  // the extra integer of layout 0.
  TBlock& Named(int32_t Record, const std::string& Name, const std::vector<uint8_t>& Data) {
    I32(Record).I32(12);
    char n[8] = {};
    // Shorter names such as "OiDIB" keep trailing zeros, while an eight-letter name such as
    // "OiAnoDat" fills the field and has no terminator.
    std::memcpy(n, Name.data(), std::min<size_t>(8, Name.size()));
    B.insert(B.end(), n, n + 8);
    I32(int32_t(Data.size()));
    if (FWide) I32(0);
    B.insert(B.end(), Data.begin(), Data.end());
    return *this;
  }
  std::vector<uint8_t> B;

private:
  bool FWide = false;
};

std::vector<uint8_t> Ints(std::initializer_list<int32_t> v) {
  TBlock t;
  // Drops the eight header bytes the constructor wrote, so that only the listed integers remain.
  t.B.clear();
  for (int32_t x : v) t.I32(x);
  return t.B;
}

// The fourth integer is the text length without the closing zero: "Hello" gives 5, then six bytes
// follow the 16-byte head.
std::vector<uint8_t> TextData(int32_t Scale, const std::string& Text) {
  std::vector<uint8_t> d = Ints({0, 1000, Scale, int32_t(Text.size())});
  d.insert(d.end(), Text.begin(), Text.end());
  d.push_back(0);
  return d;
}

// A 2 x 1 24-bit packed DIB: a blue pixel, then a red one.
std::vector<uint8_t> SmallDib() {
  std::vector<uint8_t> d = Ints({40, 2, 1});
  d.insert(d.end(), {1, 0, 24, 0});
  // Ints returns bytes, so this appends 24 of them to the 16 already present and completes the
  // 40-byte header. The 8 is the image size: two 3-byte pixels plus two bytes that pad the row to
  // a multiple of four.
  for (int32_t v : Ints({0, 8, 0, 0, 0, 0})) d.push_back(uint8_t(v));
  d.resize(40);
  d.insert(d.end(), {255, 0, 0, 0, 0, 255, 0, 0});
  return d;
}

bool Load(TIEImagingAnnot& A, const std::vector<uint8_t>& B) { return A.LoadFromBuffer(B.data(), int64_t(B.size())); }

TEST(ImagingAnnot, EmptyBlocksGiveNoMarks) {
  TIEImagingAnnot a;
  a.LoadFromBuffer(nullptr, 0);
  EXPECT_EQ(a.Count(), 0);
  // Group and index records alone create no mark, and saving an object without marks yields no
  // bytes at all, not even a header.
  Load(a, TBlock().Named(2, "OiGroup", {'0', 0}).Named(2, "OiIndex", {'1', 0}).B);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_TRUE(a.SaveToBuffer().empty());
}

TEST(ImagingAnnot, TextMarkFontHeightFollowsTheCreationScale) {
  struct TCase {
    // The result is not a plain proportion: at scale 7500 both -20 and -15 give -15. Doubling both
    // scale and height, to 15000 and -40, changes nothing, and scale 0 gives the same result as
    // 7500.
    int32_t Scale, In, Out;
  } cases[] = {{7500, -20, -15}, {7500, -15, -15}, {15000, -40, -15}, {0, -20, -15},
               // a height that overflows once scaled stays at the field's limit
               {1, INT32_MAX, INT32_MAX}, {1, -30000000, INT32_MIN}};
  for (const TCase& c : cases) {
    TIEImagingAnnot a;
    Load(a, TBlock().Mark(7, c.In).Named(6, "OiAnText", TextData(c.Scale, "Hello")).B);
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(a.Objects(0).FontHeight(), c.Out) << c.Scale << " " << c.In;
    EXPECT_EQ(a.Objects(0).Text, std::optional<std::string>("Hello"));
  }
}

TEST(ImagingAnnot, RecordOrderDecidesWhatBelongsToAMark) {
  TIEImagingAnnot a;
  Load(a, TBlock()
              .Named(6, "OiAnoDat", Ints({0, 1, 5, 6}))  // before any mark: dropped
              .Mark(3)
              .Mark(4)
              .Named(6, "OiAnoDat", Ints({0, 2, 1, 2, 3, 4}))
              .Mark(0)  // type 0: no mark
              .Named(6, "OiAnoDat", Ints({0, 1, 9, 9}))
              .Mark(12)
              .I32(99)  // an unknown record: its head only
              .I32(12)
              .Named(6, "OiFilNam", {'x', 0})
              .B);
  ASSERT_EQ(a.Count(), 3);
  EXPECT_EQ(a.Objects(0).MarkType(), 3u);
  // The points that came before the first mark must not be held back and given to it.
  EXPECT_TRUE(a.Objects(0).Points.empty());
  // Points 9,9 follow the type 0 record, so they must not replace or extend those of the mark of
  // type 4 before it.
  EXPECT_EQ(a.Objects(1).Points, (std::vector<TIEAnnotPoint>{{1, 2}, {3, 4}}));
  EXPECT_EQ(a.Objects(2).MarkType(), 12u);
  EXPECT_EQ(a.Objects(2).Attributes[100], 0x11);
}

TEST(ImagingAnnot, ImageMarks) {
  TIEImagingAnnot a;
  Load(a, TBlock()
              .Mark(1)
              .Named(6, "OiDIB", SmallDib())
              .Mark(1)
              .Named(6, "OiDIB", {})
              .Mark(1)
              .B);
  ASSERT_EQ(a.Count(), 3);
  ASSERT_TRUE(a.Objects(0).Image);
  EXPECT_EQ(a.Objects(0).Image->Width(), 2);
  EXPECT_EQ(a.Objects(0).Image->GetPixel24(0, 0).b, 255);
  EXPECT_EQ(a.Objects(0).Image->GetPixel24(1, 0).r, 255);
  // An empty DIB and a missing one both leave the mark in the list, just without an image.
  EXPECT_FALSE(a.Objects(1).Image);
  EXPECT_FALSE(a.Objects(2).Image);
}

TEST(ImagingAnnot, SixteenBitLayoutHasLongerBlockHeads) {
  TIEImagingAnnot a;
  Load(a, TBlock(0).Mark(4).Named(6, "OiAnoDat", Ints({0, 1, 7, 8})).B);
  ASSERT_EQ(a.Count(), 1);
  // If the extra integer of the head were not skipped, the data would be read as 0, 0, 1, 7,
  // giving a count of 0 and no points.
  EXPECT_EQ(a.Objects(0).Points, (std::vector<TIEAnnotPoint>{{7, 8}}));
}

TEST(ImagingAnnot, SavedLayoutAndRoundTrip) {
  TIEImagingAnnot a;
  Load(a, TBlock()
              .Mark(3)
              .Named(6, "OiAnoDat", Ints({0, 2, 10, 20, 30, 40}))
              .Mark(3)
              .Named(6, "OiAnoDat", Ints({0, 0}))
              .Mark(7, -15)
              .Named(6, "OiAnText", TextData(7500, "note"))
              .B);
  ASSERT_EQ(a.Count(), 3);
  EXPECT_TRUE(a.Objects(1).Points.empty());
  const std::vector<uint8_t> saved = a.SaveToBuffer();
  // The writer's layout, spelled out record by record.
  TBlock expect;
  expect.Named(2, "OiGroup", {'0', 0}).Named(2, "OiIndex", {'1', 0});
  // The first integer was 0 on input but is saved as 2, equal to the point count; for the mark
  // without points it stays 0.
  expect.Mark(3).Named(6, "OiAnoDat", Ints({2, 2, 10, 20, 30, 40}));
  // Records that belong to a mark use number 6, those of the whole block number 2. The mark's own
  // index counts from 0, so the three marks carry '0', '1' and '2'.
  expect.Named(6, "OiGroup", {'0', 0}).Named(6, "OiIndex", {'0', 0});
  expect.Mark(3).Named(6, "OiAnoDat", Ints({0, 0}));
  expect.Named(6, "OiGroup", {'0', 0}).Named(6, "OiIndex", {'1', 0});
  expect.Mark(7, -15).Named(6, "OiAnText", TextData(7500, "note"));
  expect.Named(6, "OiGroup", {'0', 0}).Named(6, "OiIndex", {'2', 0});
  EXPECT_EQ(saved, expect.B);

  TIEImagingAnnot back;
  Load(back, saved);
  ASSERT_EQ(back.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Objects(i).Attributes, a.Objects(i).Attributes) << i;
    EXPECT_EQ(back.Objects(i).Points, a.Objects(i).Points) << i;
    EXPECT_EQ(back.Objects(i).Text, a.Objects(i).Text) << i;
  }
}

TEST(ImagingAnnot, ImageAndBareMarksSurviveSaving) {
  TIEImagingAnnot a;
  Load(a, TBlock().Mark(1).Named(6, "OiDIB", SmallDib()).Mark(1).Mark(8).B);
  TIEImagingAnnot back;
  Load(back, a.SaveToBuffer());
  ASSERT_EQ(back.Count(), 3);
  ASSERT_TRUE(back.Objects(0).Image);
  EXPECT_EQ(back.Objects(0).Image->GetPixel24(1, 0).r, 255);
  EXPECT_FALSE(back.Objects(1).Image);
  // A type 8 mark loaded without a text record comes back with an empty string, not with an absent
  // value.
  EXPECT_EQ(back.Objects(2).Text, std::optional<std::string>(""));
}

TEST(ImagingAnnot, AssignCopiesDeeplyAndParamsCarryTheMarks) {
  TIEImagingAnnot src;
  Load(src, TBlock().Mark(1).Named(6, "OiDIB", SmallDib()).Mark(4).Named(6, "OiAnoDat", Ints({0, 1, 5, 6})).B);
  TIEImagingAnnot copy;
  // Gives the target a mark of its own, so the count of 2 below proves that Assign replaces the
  // old marks instead of appending.
  Load(copy, TBlock().Mark(9).B);
  copy.Assign(src);
  ASSERT_EQ(copy.Count(), 2);
  ASSERT_TRUE(copy.Objects(0).Image);
  // Separate bitmaps mean that changing or freeing one object's image cannot affect the other's.
  EXPECT_NE(copy.Objects(0).Image.get(), src.Objects(0).Image.get());
  EXPECT_EQ(copy.Objects(1).Points, src.Objects(1).Points);
  copy.Assign(TIEImagingAnnot());
  EXPECT_EQ(copy.Count(), 0);

  TIOParamsVals p(nullptr), q(nullptr);
  p.GetImagingAnnot()->Assign(src);
  // Taking over marks from an object outside p must leave p as the owner.
  EXPECT_EQ(p.GetImagingAnnot()->Owner(), &p);
  q.Assign(p);
  EXPECT_EQ(q.GetImagingAnnot()->Count(), 2);
}

// A damaged block stops the parsing where it is cut, without reading past it, and says so.
// A mark whose attribute record is cut is dropped: the one before it is not read twice.
TEST(ImagingAnnot, DamagedBlocksStopWithoutReadingPastTheEnd) {
  const std::vector<uint8_t> good = TBlock().Mark(4).Named(6, "OiAnoDat", Ints({0, 1, 5, 6})).B;
  const std::vector<uint8_t> two =
      TBlock().Mark(4).Named(6, "OiAnoDat", Ints({0, 1, 5, 6})).Mark(7).Named(6, "OiAnText", TextData(7500, "x")).B;
  // Offset at which the second mark record starts: 8 header bytes, 8 + 164 for the mark and 20 +
  // 16 for its points make 216. Adding 100 cuts 92 bytes into the attributes, and adding 4 cuts
  // the record head in half.
  const size_t second = good.size();
  struct TCase {
    const char* What;
    std::vector<uint8_t> Data;
    int32_t Marks;
    // Expected result of Load. It is false when a record runs past the block or a point count does
    // not fit its data, yet true for the malformed text records, whose record sizes are still
    // consistent.
    bool Whole;
  } cases[] = {
      {"head only, cut", {0, 0, 0, 0, 1}, 0, false},
      {"cut inside the attributes", std::vector<uint8_t>(good.begin(), good.begin() + 100), 0, false},
      {"cut inside the last mark's attributes", std::vector<uint8_t>(two.begin(), two.begin() + long(second) + 100), 1,
       false},
      {"cut inside the last record head", std::vector<uint8_t>(two.begin(), two.begin() + long(second) + 4), 1, false},
      {"cut inside the points", std::vector<uint8_t>(good.begin(), good.end() - 4), 1, false},
      {"negative data size", TBlock().Mark(4).I32(6).I32(12).I32(0).I32(0).I32(-5).B, 1, false},
      {"data size past the end", TBlock().Mark(7).I32(6).I32(12).I32(0).I32(0).I32(1 << 30).B, 1, false},
      {"point count past its block", TBlock().Mark(3).Named(6, "OiAnoDat", Ints({0, 1000, 1, 2})).B, 1, false},
      {"negative point count", TBlock().Mark(3).Named(6, "OiAnoDat", Ints({0, -1, 1, 2})).B, 1, false},
      {"text block shorter than its head", TBlock().Mark(9).Named(6, "OiAnText", {1, 2, 3}).B, 1, true},
      {"text without its zero", TBlock().Mark(9).Named(6, "OiAnText", Ints({0, 0, 7500, 99, 0x41414141})).B, 1, true},
      {"two whole marks", two, 2, true},
  };
  for (const TCase& c : cases) {
    // A copy of exactly the block's size, so that the sanitizers see any read past it.
    std::vector<uint8_t> exact(c.Data);
    TIEImagingAnnot a;
    EXPECT_EQ(Load(a, exact), c.Whole) << c.What;
    EXPECT_EQ(a.Count(), c.Marks) << c.What;
  }
  TIEImagingAnnot cut;
  Load(cut, std::vector<uint8_t>(two.begin(), two.begin() + long(second) + 100));
  ASSERT_EQ(cut.Count(), 1);
  EXPECT_EQ(cut.Objects(0).MarkType(), 4u);
  EXPECT_EQ(cut.Objects(0).Points, (std::vector<TIEAnnotPoint>{{5, 6}}));
  // What is written back holds that one mark once.
  TIEImagingAnnot back;
  // Saving after a cut load must produce a block that parses to its end.
  EXPECT_TRUE(Load(back, cut.SaveToBuffer()));
  EXPECT_EQ(back.Count(), 1);
  TIEImagingAnnot a;
  Load(a, TBlock().Mark(9).Named(6, "OiAnText", Ints({0, 0, 7500, 99, 0x41414141})).B);
  // The head claims 99 characters but only four bytes follow, so the text ends with the data: 0x41
  // four times is "AAAA".
  EXPECT_EQ(a.Objects(0).Text, std::optional<std::string>("AAAA"));
}

}  // namespace
