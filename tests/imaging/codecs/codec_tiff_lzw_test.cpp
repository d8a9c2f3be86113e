#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/tiff/tif_lzw.h"
#include "tiff_strips_util.h"

using namespace imaging;
using testing_support::FixturePath;
using testing_support::TempDir;
using tiff_strips::TPage;

namespace {

using TRows = std::vector<std::vector<uint8_t>>;

// Decodes the rows of every strip as the TIFF row decoder does; Ok is false when a row came
// back null.
TRows DecodeLZWPage(const TPage& P, bool& Ok) {
  TRows rows;
  Ok = true;
  for (size_t s = 0; s < P.Strips.size(); ++s) {
    void* state = nullptr;
    for (int32_t r = 0; r < P.RowsInStrip(s) && Ok; ++r) {
      const uint8_t* row =
          TIFFLZWDecompress(P.Strips[s].data(), int32_t(P.Strips[s].size()), P.RowBytes(), P.FillOrder, state);
      Ok = row != nullptr;
      if (row) rows.emplace_back(row, row + P.RowBytes());
    }
    TIFFLZWDecompress(nullptr, 0, 0, 0, state);
    EXPECT_EQ(state, nullptr);
  }
  return rows;
}

std::vector<uint8_t> EncodeLZW(const TRows& Rows) {
  platform::TMemoryStream s;
  void* state = nullptr;
  for (const auto& r : Rows) TIFFLZWCompress(r.data(), int32_t(r.size()), s, state);
  TIFFLZWCompress(nullptr, 0, s, state);
  EXPECT_EQ(state, nullptr);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

TPage LoadPage(const std::string& Name) {
  TPage p;
  EXPECT_TRUE(tiff_strips::ReadPage(FixturePath("imaging/fax/" + Name), p)) << Name;
  return p;
}

}  // namespace

// Strips that libtiff coded (long ones, with clear codes, in both fill orders) decode to the
// rows of the uncompressed file.
TEST(TIFFLZWDecode, LibtiffStripsGiveTheUncompressedRows) {
  const std::pair<const char*, const char*> files[] = {{"bits-lzw.tif", "bits.tif"},
                                                       {"bits-lzw-lsb.tif", "bits.tif"},
                                                       {"rgb-lzw.tif", "rgb.tif"},
                                                       {"rgb-lzw-lsb.tif", "rgb.tif"}};
  for (const auto& [coded, plain] : files) {
    SCOPED_TRACE(coded);
    const TPage p = LoadPage(coded);
    ASSERT_EQ(p.Compression, 5);
    bool ok = false;
    const TRows rows = DecodeLZWPage(p, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(rows == tiff_strips::PlainRows(LoadPage(plain)));
  }
}

// Our strips, wrapped in a one-strip TIFF, are read by libtiff to the source rows.
TEST(TIFFLZWEncodeInterop, LibtiffReadsOurStrips) {
  ASSERT_TRUE(testing_support::ToolInstalled("tiffcp"));
  TempDir dir;
  for (const char* name : {"bits.tif", "rgb.tif"}) {
    SCOPED_TRACE(name);
    TPage page = LoadPage(name);
    const TRows source = tiff_strips::PlainRows(page);
    page.Compression = 5;
    page.RowsPerStrip = page.Height;
    tiff_strips::WriteFile(dir.File("in.tif"), tiff_strips::OneStripTIFF(page, EncodeLZW(source)));
    EXPECT_EQ(testing_support::RunCommand("tiffcp -c none " + dir.File("in.tif") + " " + dir.File("out.tif") + " 2>&1"),
              "");
    TPage out;
    ASSERT_TRUE(tiff_strips::ReadPage(dir.File("out.tif"), out));
    EXPECT_TRUE(tiff_strips::PlainRows(out) == source);
  }
}

// Our strips decode back to their rows, whatever the row length: strings that cross a row end
// start the next row.
TEST(TIFFLZWRoundTrip, RowsComeBackWhole) {
  uint32_t seed = 99;
  auto noise = [&] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  struct Case {
    const char* Name;
    int32_t RowBytes, Rows;
    int32_t Kind;  // 0 zeros, 1 ramp, 2 noise, 3 few values
  } cases[] = {{"OneZeroRowOf8", 8, 1, 0}, {"ZeroRowsOf3", 3, 40, 0}, {"Ramp1", 1, 300, 1},
               {"RampRows", 37, 50, 1},    {"Noise", 500, 40, 2},   {"FewValues", 61, 400, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRows rows(size_t(c.Rows), std::vector<uint8_t>(size_t(c.RowBytes)));
    for (int32_t y = 0; y < c.Rows; ++y)
      for (int32_t x = 0; x < c.RowBytes; ++x)
        rows[size_t(y)][size_t(x)] = c.Kind == 0 ? 0 : c.Kind == 1 ? uint8_t(x + y) : c.Kind == 2 ? noise() : noise() % 3;
    TPage p;
    p.Width = c.RowBytes;
    p.Height = p.RowsPerStrip = c.Rows;
    p.BitsPerSample = 8;
    p.Strips = {EncodeLZW(rows)};
    for (int32_t fillOrder : {1, 2}) {
      if (fillOrder == 2)
        for (uint8_t& b : p.Strips[0]) {
          uint8_t v = 0;
          for (int32_t k = 0; k < 8; ++k) v = uint8_t(v | (((b >> k) & 1) << (7 - k)));
          b = v;
        }
      p.FillOrder = fillOrder;
      bool ok = false;
      EXPECT_TRUE(DecodeLZWPage(p, ok) == rows) << fillOrder;
      EXPECT_TRUE(ok);
    }
  }
}

namespace {

// Codes of the given widths, packed most significant bit first.
std::vector<uint8_t> PackCodes(const std::vector<std::pair<int32_t, int32_t>>& Codes) {
  std::vector<uint8_t> out;
  int32_t n = 0;
  for (const auto& [code, width] : Codes)
    for (int32_t b = width - 1; b >= 0; --b, ++n) {
      if (n % 8 == 0) out.push_back(0);
      if ((code >> b) & 1) out.back() |= uint8_t(0x80 >> (n % 8));
    }
  return out;
}

}  // namespace

// Hand-made code streams: the first code after the start or a clear code adds no string (so a
// strip without a leading clear code is not off by one); a code equal to the next free code is
// the previous string plus its own first byte; a code beyond the table, or data or an end code
// inside the row, give no row (and nothing later), and the state is still released.
TEST(TIFFLZWDecode, HandMadeCodeStreams) {
  struct Case {
    const char* Name;
    std::vector<std::pair<int32_t, int32_t>> Codes;
    int32_t RowBytes;
    std::string Row;  // empty: no row
  } cases[] = {
      {"NoLeadingClear", {{65, 9}, {66, 9}, {258, 9}, {257, 9}}, 4, "ABAB"},
      {"CodeOfTheNextFreeEntry", {{256, 9}, {65, 9}, {258, 9}, {257, 9}}, 3, "AAA"},
      {"ClearInTheMiddle", {{256, 9}, {65, 9}, {66, 9}, {256, 9}, {67, 9}, {258, 9}, {257, 9}}, 5, "ABCCC"},
      {"BeyondTheTable", {{256, 9}, {65, 9}, {300, 9}}, 8, ""},
      {"DataEndsInsideTheRow", {{256, 9}, {65, 9}, {66, 9}}, 8, ""},
      {"EndCodeInsideTheRow", {{256, 9}, {65, 9}, {257, 9}}, 4, ""},
      {"StringCodeRightAfterClear", {{256, 9}, {258, 9}}, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> data = PackCodes(c.Codes);
    void* state = nullptr;
    const uint8_t* row = TIFFLZWDecompress(data.data(), int32_t(data.size()), c.RowBytes, 1, state);
    if (c.Row.empty()) {
      EXPECT_EQ(row, nullptr);
      EXPECT_EQ(TIFFLZWDecompress(data.data(), int32_t(data.size()), c.RowBytes, 1, state), nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(row), size_t(c.RowBytes)), c.Row);
    }
    TIFFLZWDecompress(nullptr, 0, 0, 0, state);
    EXPECT_EQ(state, nullptr);
  }
}
