#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/tiff/tif_ccitt.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/codecs/png/png_reader.h"
#include "tiff_strips_util.h"

using namespace imaging;
using testing_support::FixturePath;
using testing_support::TempDir;
using tiff_strips::TPage;

namespace {

using TRows = std::vector<std::vector<uint8_t>>;

// Decodes every row of a fax page as the TIFF row decoder does: a fresh reference row and bit
// position per strip. Rows come out 1 = white.
TRows DecodeFaxPage(const TPage& P, std::atomic<bool>& Aborting) {
  TRows rows;
  const int32_t bytes = (P.Width + 7) / 8;
  for (size_t s = 0; s < P.Strips.size(); ++s) {
    const std::vector<uint8_t>& d = P.Strips[s];
    std::vector<uint8_t> ref(size_t(bytes), 0xFF);
    int64_t pos = 0;
    for (int32_t r = 0; r < P.RowsInStrip(s); ++r) {
      std::vector<uint8_t> row(static_cast<size_t>(bytes));
      const int32_t len = int32_t(d.size());
      if (P.Compression == 2)
        pos += CCITTDecodeMHRow(row.data(), d.data() + pos, len - int32_t(pos), P.Width, P.FillOrder, &Aborting);
      else if (P.Compression == 4 || (P.T4Options & 1))
        pos = CCITTDecodeRow2D(row.data(), d.data(), len, P.Width, ref.data(), pos, P.FillOrder, P.Compression == 3,
                               &Aborting);
      else
        pos = CCITTDecodeRow1D(row.data(), d.data(), len, P.Width, pos, P.FillOrder, &Aborting);
      rows.push_back(row);
    }
  }
  return rows;
}

// Rows with their bits inverted (or not) and the padding after Width cleared.
TRows Normalised(TRows Rows, int32_t Width, bool Invert) {
  for (auto& r : Rows) {
    for (uint8_t& b : r) b = Invert ? uint8_t(~b) : b;
    if (Width % 8) r.back() &= uint8_t(0xFF << (8 - Width % 8));
  }
  return Rows;
}

// The first row that differs, or -1.
int32_t FirstDifference(const TRows& A, const TRows& B) {
  if (A.size() != B.size()) return int32_t(std::min(A.size(), B.size()));
  for (size_t i = 0; i < A.size(); ++i)
    if (A[i] != B[i]) return int32_t(i);
  return -1;
}

TPage LoadPage(const std::string& Path) {
  TPage p;
  EXPECT_TRUE(tiff_strips::ReadPage(Path, p)) << Path;
  return p;
}

// The source picture of the fax fixtures (min-is-black), rows in the encoders' convention:
// 1 = black.
TRows SourceRows(TPage& Page) {
  Page = LoadPage(FixturePath("imaging/fax/bits.tif"));
  return Normalised(tiff_strips::PlainRows(Page), Page.Width, true);
}

}  // namespace

// Strips written by the libtiff tools decode to the rows of the uncompressed copy. The fax
// coders code a 0 bit of the stored samples as white, so our 1-is-white rows are the samples
// of these min-is-black files inverted, whatever the fill order.
class CCITTFixtureDecode : public ::testing::TestWithParam<const char*> {};

TEST_P(CCITTFixtureDecode, RowsEqualTheUncompressedPicture) {
  TPage plain;
  const TRows expected = SourceRows(plain);
  const TPage p = LoadPage(FixturePath(std::string("imaging/fax/") + GetParam()));
  ASSERT_EQ(p.Width, plain.Width);
  ASSERT_EQ(p.Strips.size(), 3u);
  std::atomic<bool> aborting{false};
  const TRows got = Normalised(DecodeFaxPage(p, aborting), p.Width, false);
  EXPECT_EQ(FirstDifference(got, expected), -1);
  EXPECT_FALSE(aborting);
}

INSTANTIATE_TEST_SUITE_P(Tiffcp, CCITTFixtureDecode,
                         ::testing::Values("bits-g3.tif", "bits-g3-lsb.tif", "bits-g3-2d.tif", "bits-g3-2d-lsb.tif",
                                           "bits-g3-2d-fill.tif", "bits-g3-2d-fill-lsb.tif", "bits-g4.tif",
                                           "bits-g4-lsb.tif"),
                         [](const auto& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// G3 and G4 files of another writer decode to the pixels of their reference picture.
TEST(CCITTDecode, SharedGopherFilesMatchTheirPNG) {
  TIEBitmap png;
  TIOParamsVals params(nullptr);
  std::atomic<bool> pngAbort{false};
  TIEProgressRec rec;
  rec.Aborting = &pngAbort;
  platform::TMemoryStream s;
  s.LoadFromFile(FixturePath("imaging/fax/shared/bw-gopher.png"));
  ReadPNGStream(s, png, params, false, rec);
  ASSERT_FALSE(pngAbort);
  for (const char* name : {"bw-gopher_ccittGroup3.tiff", "bw-gopher_ccittGroup4.tiff"}) {
    SCOPED_TRACE(name);
    const TPage p = LoadPage(FixturePath(std::string("imaging/fax/shared/") + name));
    ASSERT_EQ(p.Width, png.Width());
    ASSERT_EQ(p.Height, png.Height());
    ASSERT_EQ(p.Photometric, 0);  // min-is-white: white codes are white pixels
    std::atomic<bool> aborting{false};
    const TRows rows = DecodeFaxPage(p, aborting);
    EXPECT_FALSE(aborting);
    int32_t wrong = 0;
    for (int32_t y = 0; y < p.Height; ++y)
      for (int32_t x = 0; x < p.Width; ++x) {
        TRGB c;
        png.GetPixelRGB(x, y, c);
        const bool white = (rows[size_t(y)][size_t(x / 8)] >> (7 - x % 8)) & 1;
        wrong += white != (c.r > 127);
      }
    EXPECT_EQ(wrong, 0);
  }
}

namespace {

struct TEncoder {
  const char* Name;
  int32_t Compression;
  int32_t T4Options;
};

// Our coding of Rows (1 = black, padded to 32 bits) with the encoder of E.
std::vector<uint8_t> EncodeRows(const TEncoder& E, const TRows& Rows, int32_t Width, int32_t FillOrder) {
  platform::TMemoryStream out;
  std::atomic<bool> aborting{false};
  uint8_t* ref = nullptr;
  int32_t bits = 0;
  uint8_t pending = 0;
  for (const auto& r : Rows) {
    std::vector<uint8_t> padded(r);
    padded.resize(size_t((Width + 31) / 32 * 4));
    switch (E.Compression) {
      case 2: IECCITTMHEncodeRow(padded.data(), Width, out, FillOrder, &aborting); break;
      case 3:
        if (E.T4Options & 1)
          IECCITTG3EncodeRow(padded.data(), Width, out, FillOrder, &aborting, ref, bits, pending);
        else
          IECCITTG3Encode1DRow(padded.data(), Width, out, FillOrder, &aborting, bits, pending);
        break;
      default: IECCITTG4EncodeRow(padded.data(), Width, out, FillOrder, &aborting, ref, bits, pending); break;
    }
  }
  if (E.Compression == 3 && (E.T4Options & 1))
    IECCITTG3EncodeRow(nullptr, Width, out, FillOrder, &aborting, ref, bits, pending);
  else if (E.Compression == 3)
    IECCITTG3Encode1DRow(nullptr, Width, out, FillOrder, &aborting, bits, pending);
  else if (E.Compression == 4)
    IECCITTG4EncodeRow(nullptr, Width, out, FillOrder, &aborting, ref, bits, pending);
  EXPECT_FALSE(aborting);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(bits, 0);
  return std::vector<uint8_t>(out.Memory(), out.Memory() + out.Size());
}

const TEncoder KEncoders[] = {{"MH", 2, 0}, {"G3", 3, 0}, {"G3TwoD", 3, 1}, {"G4", 4, 0}};

}  // namespace

// Our codings, wrapped in a one-strip TIFF, are read by libtiff to the source rows, and by our
// decoders too.
TEST(CCITTEncodeInterop, LibtiffReadsOurStrips) {
  ASSERT_TRUE(testing_support::ToolInstalled("tiffcp"));
  TPage page;
  const TRows source = SourceRows(page);
  TempDir dir;
  for (const TEncoder& e : KEncoders)
    for (int32_t fillOrder : {1, 2}) {
      SCOPED_TRACE(std::string(e.Name) + " fill order " + std::to_string(fillOrder));
      TPage coded;
      coded.Width = page.Width;
      coded.Height = page.Height;
      coded.RowsPerStrip = page.Height;
      coded.Compression = e.Compression;
      coded.T4Options = e.T4Options;
      coded.FillOrder = fillOrder;
      coded.Photometric = 0;
      const std::vector<uint8_t> data = EncodeRows(e, source, page.Width, fillOrder);
      tiff_strips::WriteFile(dir.File("in.tif"), tiff_strips::OneStripTIFF(coded, data));
      const std::string log =
          testing_support::RunCommand("tiffcp -c none " + dir.File("in.tif") + " " + dir.File("out.tif") + " 2>&1");
      EXPECT_EQ(log, "");
      const TPage out = LoadPage(dir.File("out.tif"));
      EXPECT_EQ(FirstDifference(Normalised(tiff_strips::PlainRows(out), out.Width, false), source), -1);

      coded.Strips = {data};
      std::atomic<bool> aborting{false};
      EXPECT_EQ(FirstDifference(Normalised(DecodeFaxPage(coded, aborting), page.Width, true), source), -1);
      EXPECT_FALSE(aborting);
    }
}

namespace {

std::vector<uint8_t> Bytes(platform::TMemoryStream& S) { return std::vector<uint8_t>(S.Memory(), S.Memory() + S.Size()); }

// Bits given as text ("0101 1"), packed most significant bit first, zero-filled.
std::vector<uint8_t> Pack(const std::string& Bits) {
  std::vector<uint8_t> out;
  int32_t n = 0;
  for (char c : Bits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= uint8_t(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

}  // namespace

// Exact codes: a white run beyond the longest make-up code, and an all-white Group 4 row.
TEST(CCITTEncode, ExactCodes) {
  std::atomic<bool> aborting{false};
  {
    // make-up 2560, terminating white 1, zero fill
    const std::vector<uint8_t> white(size_t((2561 + 31) / 32 * 4), 0);
    platform::TMemoryStream s;
    IECCITTMHEncodeRow(white.data(), 2561, s, 1, &aborting);
    EXPECT_EQ(Bytes(s), Pack("000000011111 000111"));
  }
  for (int32_t fillOrder : {1, 2}) {
    // V0, then the end of facsimile block, then zero bits to the byte end
    const uint8_t row[4] = {0, 0, 0, 0};
    platform::TMemoryStream s;
    uint8_t* ref = nullptr;
    int32_t bits = 0;
    uint8_t pending = 0;
    IECCITTG4EncodeRow(row, 8, s, fillOrder, &aborting, ref, bits, pending);
    IECCITTG4EncodeRow(nullptr, 8, s, fillOrder, &aborting, ref, bits, pending);
    const std::vector<uint8_t> expected =
        fillOrder == 1 ? std::vector<uint8_t>{0x80, 0x08, 0x00, 0x80} : std::vector<uint8_t>{0x01, 0x10, 0x00, 0x01};
    EXPECT_EQ(Bytes(s), expected) << fillOrder;
  }
  EXPECT_FALSE(aborting);
}

// A short write sets the caller's abort flag.
TEST(CCITTEncode, ShortWriteSetsTheAbortFlag) {
  class TFullStream : public platform::TMemoryStream {
  public:
    int64_t Write(const void*, int64_t) override { return 0; }
  } s;
  std::atomic<bool> aborting{false};
  const uint8_t row[4] = {0xF0, 0, 0, 0};
  IECCITTMHEncodeRow(row, 16, s, 1, &aborting);
  EXPECT_TRUE(aborting);
}

// One-dimensional rows built bit by bit: EOLs before a row are skipped; an EOL inside a row
// ends it (painting the rest black only when the colour at that point is black) and is left
// for the next row; data that ends inside a row keeps what was decoded and sets the abort flag.
TEST(CCITTDecode, OneDimensionalRowEnds) {
  struct Case {
    const char* Name;
    const char* Bits;
    int32_t Width;
    std::vector<uint8_t> Row;  // 1 = white
    int64_t End;
    bool Abort;
  } cases[] = {
      {"LeadingEOLs", "000000000001 0000000000000001 10011", 8, {0xFF}, 33, false},
      {"EOLAfterWhite", "0111 10 000000000001", 16, {0xC7, 0xFF}, 6, false},
      {"EOLAfterBlack", "0111 000000000001", 16, {0xC0, 0x00}, 4, false},
      {"DataEnds", "00110101 0011", 16, {0x07, 0xFF}, 16, true},
      {"WhiteRunBeyondTheRow", "10011 10011", 4, {0xFF}, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> data = Pack(c.Bits);
    std::vector<uint8_t> row(c.Row.size(), 0x55);
    std::atomic<bool> aborting{false};
    const int64_t end = CCITTDecodeRow1D(row.data(), data.data(), int32_t(data.size()), c.Width, 0, 1, &aborting);
    if (c.Width % 8) row.back() |= uint8_t(0xFF >> (c.Width % 8));
    EXPECT_EQ(row, c.Row);
    EXPECT_EQ(end, c.End);
    EXPECT_EQ(bool(aborting), c.Abort);
  }
}

// Two-dimensional data that ends inside a row, or decoding with no data at all, sets the abort
// flag; the decoded part stays.
TEST(CCITTDecode, TwoDimensionalDataEnds) {
  // horizontal: white 2, black 3; then nothing
  const std::vector<uint8_t> data = Pack("001 0111 10");
  std::vector<uint8_t> ref(2, 0xFF), row(2);
  std::atomic<bool> aborting{false};
  CCITTDecodeRow2D(row.data(), data.data(), int32_t(data.size()), 16, ref.data(), 0, 1, false, &aborting);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(row, (std::vector<uint8_t>{0xC7, 0xFF}));
  EXPECT_EQ(ref, row);
  aborting = false;
  CCITTDecodeRow2D(row.data(), nullptr, 0, 16, ref.data(), 0, 1, false, &aborting);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(row, (std::vector<uint8_t>{0xFF, 0xFF}));
}
