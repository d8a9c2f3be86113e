// Magic wand: connected fill, colour range and the traced outline.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_memory.h"
#include "imaging/processing/ie_region_select.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging_test;

namespace {

std::unique_ptr<TIEBitmap> Uniform(int32_t w, int32_t h, uint8_t v) {
  auto b = NewImage(Storage::Memory, w, h, ie24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) SetBytes(*b, x, y, {v, v, v});
  return b;
}

// Pixels given as strings of '#' (value 200) and '.' (value 0).
std::unique_ptr<TIEBitmap> Picture(const std::vector<std::string>& rows) {
  const int32_t w = int32_t(rows[0].size()), h = int32_t(rows.size());
  auto b = Uniform(w, h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rows[y][x] == '#') SetBytes(*b, x, y, {200, 200, 200});
  return b;
}

std::vector<std::string> MaskPicture(TIEMask& m) {
  std::vector<std::string> out;
  for (int32_t y = 0; y < m.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < m.Width(); ++x) row += m.GetPixel(x, y) ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

std::set<std::pair<int32_t, int32_t>> Vertices(const std::vector<TIEMaskPoint>& p) {
  std::set<std::pair<int32_t, int32_t>> s;
  for (auto& v : p) s.insert({v.x, v.y});
  return s;
}

using VSet = std::set<std::pair<int32_t, int32_t>>;

}  // namespace

TEST(RegionSelect, UniformImageSelectsEverything) {
  auto b = Uniform(7, 5, 90);
  TIEMask m;
  m.AllocateBits(7, 5, 1);
  IEMagicWandFill(*b, 3, 2, 1, m, 0, false);
  for (auto& row : MaskPicture(m)) EXPECT_EQ(row, "#######");
  auto poly = IEMagicWandContour(*b, 3, 2, 0, false);
  EXPECT_EQ(Vertices(poly), (VSet{{0, 0}, {7, 0}, {7, 5}, {0, 5}}));
}

TEST(RegionSelect, CornerTouchingRegions) {
  auto b = Picture({
      "##...",
      "##...",
      "..###",
      "..###",
  });
  TIEMask fill, range;
  fill.AllocateBits(5, 4, 1);
  range.AllocateBits(5, 4, 1);
  IEMagicWandFill(*b, 0, 0, 1, fill, 10, false);
  EXPECT_EQ(MaskPicture(fill), (std::vector<std::string>{"##...", "##...", ".....", "....."}));
  IEMagicWandColorRange(*b, 0, 0, 1, range, 10);
  EXPECT_EQ(MaskPicture(range), (std::vector<std::string>{"##...", "##...", "..###", "..###"}));
  EXPECT_EQ(Vertices(IEMagicWandContour(*b, 4, 3, 0, false)), (VSet{{2, 2}, {5, 2}, {5, 4}, {2, 4}}));
}

// The colour-range and flood selections read a file-backed image pixel by pixel along its
// rows: each row is read from the file a few times, not once per pixel, and the selection is
// the one made from memory.
TEST(RegionSelect, FileBackedImageIsReadRowByRow) {
  const int32_t w = 300, h = 200;
  auto mem = NewImage(Storage::Memory, w, h, ie24RGB);
  auto file = NewImage(Storage::File, w, h, ie24RGB);
  FillPattern(*mem, 7);
  FillPattern(*file, 7);
  TIEMask fromMemory, fromFile;
  fromMemory.AllocateBits(w, h, 1);
  fromFile.AllocateBits(w, h, 1);
  IEMagicWandColorRange(*mem, 10, 10, 1, fromMemory, 60);
  IEMagicWandFill(*mem, 150, 100, 1, fromMemory, 200, false);
  const int64_t before = ProcessBytesRead();
  IEMagicWandColorRange(*file, 10, 10, 1, fromFile, 60);
  IEMagicWandFill(*file, 150, 100, 1, fromFile, 200, false);
  const int64_t read = ProcessBytesRead() - before;
  EXPECT_EQ(MaskPicture(fromFile), MaskPicture(fromMemory));
  if (before >= 0) { EXPECT_LE(read, int64_t(w) * h * 3 * 8); }
}

TEST(RegionSelect, SinglePixelAndGrow) {
  auto b = Picture({".....", ".....", "..#..", ".....", "....."});
  TIEMask m;
  m.AllocateBits(5, 5, 8);
  IEMagicWandFill(*b, 2, 2, 255, m, 0, false);
  EXPECT_EQ(MaskPicture(m), (std::vector<std::string>{".....", ".....", "..#..", ".....", "....."}));
  IEMagicWandFill(*b, 2, 2, 255, m, 0, true);
  EXPECT_EQ(MaskPicture(m), (std::vector<std::string>{".....", ".###.", ".###.", ".###.", "....."}));
  const VSet square{{2, 2}, {3, 2}, {3, 3}, {2, 3}};
  EXPECT_EQ(Vertices(IEMagicWandContour(*b, 2, 2, 0, false)), square);
  EXPECT_EQ(Vertices(IEMagicWandContour(*b, 2, 2, 0, true)), square);
}

TEST(RegionSelect, RingAndConcaveShapes) {
  // A ring: only the outer outline is traced.
  auto ring = Picture({"#####", "#...#", "#...#", "#####"});
  EXPECT_EQ(Vertices(IEMagicWandContour(*ring, 0, 0, 0, false)), (VSet{{0, 0}, {5, 0}, {5, 4}, {0, 4}}));
  // An L: the fill follows the leak below-left of the parent segment.
  auto ell = Picture({"....#", "....#", "#####"});
  TIEMask m;
  m.AllocateBits(5, 3, 1);
  IEMagicWandFill(*ell, 4, 0, 1, m, 0, false);
  EXPECT_EQ(MaskPicture(m), (std::vector<std::string>{"....#", "....#", "#####"}));
  EXPECT_EQ(Vertices(IEMagicWandContour(*ell, 4, 0, 0, false)),
            (VSet{{4, 0}, {5, 0}, {5, 3}, {0, 3}, {0, 2}, {4, 2}}));
  // A U shape opening upwards: the fill reaches both arms from the bottom.
  auto u = Picture({"#...#", "#...#", "#####"});
  TIEMask mu;
  mu.AllocateBits(5, 3, 1);
  IEMagicWandFill(*u, 0, 0, 1, mu, 0, false);
  EXPECT_EQ(MaskPicture(mu), (std::vector<std::string>{"#...#", "#...#", "#####"}));
}

TEST(RegionSelect, ToleranceAndOutsideSeed) {
  auto b = Uniform(4, 1, 100);
  SetBytes(*b, 1, 0, {105, 100, 100});
  SetBytes(*b, 2, 0, {106, 100, 100});
  TIEMask m;
  m.AllocateBits(4, 1, 1);
  IEMagicWandFill(*b, 0, 0, 1, m, 5, false);
  EXPECT_EQ(MaskPicture(m)[0], "##..");
  m.Empty();
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 1}, {0, -1}}) {
    IEMagicWandFill(*b, x, y, 1, m, 255, false);
    IEMagicWandColorRange(*b, x, y, 1, m, 255);
    EXPECT_TRUE(IEMagicWandContour(*b, x, y, 255, false).empty());
  }
  EXPECT_TRUE(m.IsEmpty());
}

// The outline is traced on a grid of 16 cells a pixel, sized in 64 bits (four times a side of
// 2^29 pixels wrapped) and held to what the image allocator grants: a region whose grid it
// refuses has no outline, rather than one grid taken beyond the machine.
TEST(RegionSelect, OutlineGridHeldToTheAllocator) {
  auto b = Uniform(200, 200, 9);
  IESetAllocationLimit(200000);
  EXPECT_TRUE(IEMagicWandContour(*b, 3, 2, 0, false).empty());
  IESetAllocationLimit(-1);
  EXPECT_FALSE(IEMagicWandContour(*b, 3, 2, 0, false).empty());
}

// Outline coordinates are four times the image's while they are traced: far from the origin
// that is past 32 bits. A one-pixel region at the right end of a row of 540 million pixels
// (a 1-bit picture of 68 MB) is outlined where it lies (x wrapped to -533741825).
TEST(RegionSelect, OutlineFarFromTheOrigin) {
  constexpr int32_t W = 540000000;
  auto b = NewImage(Storage::Memory, W, 1, ie1g);
  ASSERT_EQ(b->Width(), W);
  std::memset(b->ScanLine(0), 0, size_t(b->RowLen()));
  static_cast<uint8_t*>(b->ScanLine(0))[(W - 1) / 8] = uint8_t(0x80 >> ((W - 1) % 8));
  EXPECT_EQ(Vertices(IEMagicWandContour(*b, W - 1, 0, 0, false)), (VSet{{W - 1, 0}, {W, 0}, {W, 1}, {W - 1, 1}}));
}
