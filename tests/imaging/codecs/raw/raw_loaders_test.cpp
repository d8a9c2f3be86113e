// Loaders: ramps packed, coded or scrambled by the fixture script come back as value << shift
// in the channel of each position's filter colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ostream>

#include "common/codec_run.h"
#include "imaging/codecs/raw/raw_huffman.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "platform/rtl/binary_io.h"
#include "raw_test_util.h"

using namespace imaging;
using rawtest::Ramp;
using rawtest::TRAWRun;

namespace {

// Plain packings, loaded on a state whose geometry the case sets.
struct TPlainCase {
  const char* File;
  TRAWLoadProc Loader;
  int32_t RawWidth, Height, Width;
  int32_t Bits, Shift;
  const char* Model;
  uint32_t Compression;
};

void PrintTo(const TPlainCase& c, std::ostream* os) { *os << c.File; }

class RAWPlainLoaders : public ::testing::TestWithParam<TPlainCase> {};

TEST_P(RAWPlainLoaders, RampLandsScaledAtItsFilterColour) {
  const TPlainCase& c = GetParam();
  TRAWRun r(c.File);
  ASSERT_FALSE(r.Bytes.empty());
  TIERAWState& s = *r.S;
  RAWSetText(s.Model, c.Model);
  s.RawWidth = c.RawWidth;
  s.RawHeight = c.Height;
  s.Height = c.Height;
  s.Width = c.Width;
  s.Filters = 0x94949494;
  s.TiffCompression = c.Compression;
  ASSERT_TRUE(r.Load(c.Loader));
  EXPECT_TRUE(rawtest::ImageIs(r, [&](int32_t row, int32_t col) { return Ramp(row, col, c.Bits) << c.Shift; }));
}

INSTANTIATE_TEST_SUITE_P(
    Packings, RAWPlainLoaders,
    ::testing::Values(TPlainCase{"plain_row1120.bin", canon_row1120_load_raw, 0, 3, 854, 10, 4, "", 0},
                      TPlainCase{"plain_pack10.bin", canon_pack10_load_raw, 16, 4, 12, 10, 4, "", 0},
                      TPlainCase{"plain_pack12.bin", pack12_swapped_load_raw, 16, 4, 16, 12, 2, "", 0},
                      TPlainCase{"plain_bits10gap.bin", bits10_gap_load_raw, 8, 5, 8, 10, 4, "", 0},
                      TPlainCase{"plain_nikon12.bin", nikon_bits12_load_raw, 20, 3, 20, 12, 2, "D100", 34713},
                      TPlainCase{"plain_bits12.bin", bits12_load_raw, 14, 3, 8, 12, 2, "", 0},
                      TPlainCase{"plain_olyinter.bin", olympus_interlaced_load_raw, 8, 4, 8, 12, 2, "", 0},
                      TPlainCase{"plain_eightbit.bin", eight_bit_load_raw, 10, 3, 10, 8, 6, "", 0},
                      TPlainCase{"plain_qv5700.bin", qv5700_pack10_load_raw, 8, 2, 8, 10, 4, "", 0},
                      TPlainCase{"plain_unpacked_be_shr2.bin", unpacked_load_raw_be_shr2, 6, 3, 5, 14, 0, "", 0},
                      TPlainCase{"plain_dc120.bin", dc120_load_raw, 848, 4, 848, 8, 6, "", 0},
                      TPlainCase{"plain_ixpress.bin", ixpress_reverse_load_raw, 4090, 2, 8, 16, 0, "", 0}));

TEST(RAWPlainLoaders, MaskedColumnsGiveTheBlackLevel) {
  TRAWRun r("plain_pack10.bin");
  TIERAWState& s = *r.S;
  s.RawWidth = 16;
  s.RawHeight = s.Height = 4;
  s.Width = 12;
  s.Filters = 0x94949494;
  ASSERT_TRUE(r.Load(canon_pack10_load_raw));
  int64_t sum = 0;
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t col = 12; col < 16; ++col) sum += Ramp(row, col, 10);
  EXPECT_EQ(s.Black, int32_t(sum * 16 / (4 * 4)));
}

// Whole files: identification chooses the loader, which decodes the script's coding.
TEST(RAWFileLoads, NikonCompressedThroughItsCurve) {
  TRAWRun r("nef_d70.bin");
  ASSERT_EQ(r.Identify(), 0);
  ASSERT_TRUE(r.Load());
  EXPECT_TRUE(rawtest::ImageIs(r, [](int32_t row, int32_t col) { return (3 * Ramp(row, col, 10)) << 2; }));
}

TEST(RAWFileLoads, NikonCompressedStoresNothingForTheLeftMargin) {
  TRAWRun r("nef_d70.bin");
  ASSERT_EQ(r.Identify(), 0);
  r.S->LeftMargin = 2;
  r.S->Width -= 2;
  ASSERT_TRUE(r.Load());
  EXPECT_TRUE(rawtest::ImageIs(r, [](int32_t row, int32_t col) { return (3 * Ramp(row, col + 2, 10)) << 2; }));
}

TEST(RAWFileLoads, CIFFCompressedWithAndWithoutLowBits) {
  TRAWRun high("crw_nolowbits.bin");
  ASSERT_EQ(high.Identify(), 0);
  ASSERT_TRUE(high.Load());
  EXPECT_TRUE(rawtest::ImageIs(high, [](int32_t row, int32_t col) { return Ramp(row, col, 10) << 4; }));

  TRAWRun low("crw_lowbits.bin");
  ASSERT_EQ(low.Identify(), 0);
  ASSERT_TRUE(low.Load());
  EXPECT_TRUE(rawtest::ImageIs(low, [](int32_t row, int32_t col) { return Ramp(row, col, 12) << 2; }));
}

TEST(RAWFileLoads, UnpackedWords) {
  struct {
    const char* File;
    int32_t Bits, Shift;
  } cases[] = {{"orf_e1.bin", 12, 0}, {"mrw_7hi.bin", 12, 2}, {"phase_one.bin", 16, 0}};
  for (const auto& c : cases) {
    TRAWRun r(c.File);
    ASSERT_EQ(r.Identify(), 0) << c.File;
    ASSERT_TRUE(r.Load()) << c.File;
    EXPECT_TRUE(rawtest::ImageIs(r, [&](int32_t row, int32_t col) { return Ramp(row, col, c.Bits) << c.Shift; }))
        << c.File;
  }
}

TEST(RAWFileLoads, NucoreAndRolleiPairs) {
  TRAWRun nucore("nucore_br.bin");
  ASSERT_EQ(nucore.Identify(), 0);
  ASSERT_TRUE(nucore.Load());
  EXPECT_TRUE(rawtest::ImageIs(nucore, [](int32_t row, int32_t col) { return Ramp(row, col, 14) * 4; }));

  TRAWRun rollei("rollei.bin");
  ASSERT_EQ(rollei.Identify(), 0);
  ASSERT_TRUE(rollei.Load());
  EXPECT_TRUE(rawtest::ImageIs(rollei, [](int32_t row, int32_t col) { return Ramp(row, col, 10) << 4; }));
}

uint32_t KodakCurve(uint32_t i) { return (std::min(i, 4095u) * 7 + 100) % 4096; }

TEST(RAWFileLoads, KodakCurveLoaders) {
  TRAWRun easy("kodak_easy.bin");
  ASSERT_EQ(easy.Identify(), 0);
  EXPECT_EQ(easy.S->LoadRaw, kodak_easy_load_raw);
  ASSERT_TRUE(easy.Load());
  EXPECT_TRUE(rawtest::ImageIs(easy, [](int32_t row, int32_t col) { return KodakCurve(Ramp(row, col, 8)) << 2; }));
  EXPECT_EQ(easy.S->RgbMax, int32_t(KodakCurve(4095) * 4));
}

TEST(RAWFileLoads, KodakPredictiveEndsWithTheSmallestCurveValueAsBlack) {
  TRAWRun r("kodak_c7.bin");
  ASSERT_EQ(r.Identify(), 0);
  ASSERT_TRUE(r.Load());
  uint32_t minimum = UINT32_MAX;
  EXPECT_TRUE(rawtest::ImageIs(r, [&](int32_t row, int32_t col) {
    minimum = std::min(minimum, KodakCurve(Ramp(row, col, 10)));
    return KodakCurve(Ramp(row, col, 10)) << 2;
  }));
  EXPECT_EQ(r.S->Black, int32_t(minimum * 4));
}

TEST(RAWFileLoads, Kodak65000CodedAndRawSegments) {
  TRAWRun coded("kodak_65000.bin");  // 20 columns: the segment starts with 16 preloaded bits
  ASSERT_EQ(coded.Identify(), 0);
  EXPECT_EQ(coded.S->LoadRaw, kodak_65000_load_raw);
  ASSERT_TRUE(coded.Load());
  EXPECT_TRUE(rawtest::ImageIs(coded, [](int32_t row, int32_t col) { return KodakCurve(Ramp(row, col, 10)) << 2; }));

  TRAWRun raw("kodak_65000_raw.bin");  // a length code of 13: stored as plain 12-bit groups
  ASSERT_EQ(raw.Identify(), 0);
  ASSERT_TRUE(raw.Load());
  EXPECT_TRUE(
      rawtest::ImageIs(raw, [](int32_t row, int32_t col) { return KodakCurve(0xD00 | Ramp(row, col, 8)) << 2; }));
}

TEST(RAWFileLoads, Kodak65000LumaChroma) {
  TRAWRun r("kodak_65000_ycc.bin");
  ASSERT_EQ(r.Identify(), 0);
  EXPECT_EQ(r.S->LoadRaw, kodak_65000_ycc_load_raw);
  EXPECT_EQ(r.S->Filters, 0u);
  ASSERT_TRUE(r.Load());
  for (int32_t row = 0; row < r.S->Height; row += 2)
    for (int32_t col = 0; col < r.S->Width; col += 2) {
      int32_t y[4];
      for (int32_t i = 0; i < 4; ++i) y[i] = 200 + ((row + i / 2) * 13 + (col + (i & 1)) * 7) % 300;
      const int32_t cb = 20 + (row * 3 + col) % 40 - 30, cr = 15 + (row + col * 5) % 30 - 10;
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t rgb[3] = {y[i] + cr, y[i], y[i] + cb};
        for (int32_t c = 0; c < 3; ++c)
          ASSERT_EQ(r.Channel(row + i / 2, col + (i & 1), c), KodakCurve(uint32_t(rgb[c])) << 2)
              << row << "," << col << " pixel " << i << " channel " << c;
      }
    }
}

TEST(RAWFileLoads, SonyKeystreamDescrambles) {
  TRAWRun r("sony_f828.bin");
  ASSERT_EQ(r.Identify(), 0);
  r.S->Height = 2;  // the file holds two rows
  ASSERT_TRUE(r.Load());
  EXPECT_TRUE(rawtest::ImageIs(r, [](int32_t row, int32_t col) { return Ramp(row, col + 5, 14); }));
  int64_t sum = 0;
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t col = 0; col < 3343; ++col)
      if (col < 5 || col >= 5 + 3288) sum += Ramp(row, col, 14);
  EXPECT_EQ(r.S->Black, int32_t(sum / ((3343 - 3288) * 2)));
}

TEST(RAWFileLoads, ThreeLayerSensorKeepsAllColours) {
  TRAWRun r("foveon.bin");
  ASSERT_EQ(r.Identify(), 0);
  ASSERT_TRUE(r.Load());
  for (int32_t row = 0; row < r.S->Height; ++row)
    for (int32_t col = 0; col < r.S->Width; ++col)
      for (int32_t c = 0; c < 3; ++c)
        ASSERT_EQ(r.Channel(row, col, c), 100 + ((row * 5 + col * 3 + c * 7) % 13) * 4) << row << "," << col;
}

// The radial decoder on bands whose every cell is an escape with a raw token: the plane is flat
// at token x 16 on green positions, and the others are offsets from it.
TEST(RAWSpecialDecoders, RadialTokenWidthFollowsTheModel) {
  struct {
    const char *File, *Model;
    uint32_t Token;
  } cases[] = {{"radc_dc40.bin", "DC40", 124}, {"radc_dc50.bin", "DC50", 122}};
  for (const auto& c : cases) {
    TRAWRun r(c.File);
    RAWSetText(r.S->Make, "Kodak");
    RAWSetText(r.S->Model, c.Model);
    r.S->Height = r.S->RawHeight = 8;
    r.S->Width = r.S->RawWidth = 16;
    r.S->Filters = 0x94949494;
    ASSERT_TRUE(r.Load(radc_load_raw));
    const uint32_t even = c.Token * 16, odd = 3 * even - 4096;
    EXPECT_TRUE(rawtest::ImageIs(r, [&](int32_t row, int32_t col) { return (row + col) & 1 ? odd : even; }))
        << c.Model;
  }
}

// The radial decoder's predictor: a zero token starts runs of predicted cells, a run count
// of 9 goes on with a new count, and odd steps add a tree-10 token; a second band's doubled
// multiplier rescales the rows carried over. Every value stays 2048 when the tokens are read
// in step (a token too many or too few would misread the next band's multipliers). With an
// odd half width the last cell pair reaches column -1: its tokens are read, nothing is stored
// outside the rows (under UBSan the old decoder wrote entry -1).
TEST(RAWSpecialDecoders, RadialPredictorRuns) {
  for (const auto& [file, width] : {std::pair{"radc_runs.bin", 36}, std::pair{"radc_runs_odd.bin", 38}}) {
    SCOPED_TRACE(file);
    TRAWRun r(file);
    RAWSetText(r.S->Make, "Kodak");
    RAWSetText(r.S->Model, "DC50");
    r.S->Height = r.S->RawHeight = 8;
    r.S->Width = r.S->RawWidth = width;
    r.S->Filters = 0x94949494;
    ASSERT_TRUE(r.Load(radc_load_raw));
    EXPECT_FALSE(r.Aborting);
    // The odd file's tree-11 tokens change its first columns.
    const int32_t from = width == 36 ? 0 : 8;
    for (int32_t row = 0; row < 8; ++row)
      for (int32_t col = from; col < width; ++col) ASSERT_EQ(r.At(row, col), 2048u) << row << "," << col;
  }
}

TEST(RAWSpecialDecoders, DiagonalLayoutPlacesEveryWord) {
  const int32_t n = 8, m = 5, rows = 6;
  std::vector<uint8_t> d(11824 + size_t(rows) * n * 2);
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t c = 0; c < n; ++c) platform::PutLE16(&d[11824 + (size_t(i) * n + c) * 2], uint16_t(Ramp(i, c, 12)));
  TRAWRun r(std::move(d));
  r.S->Height = r.S->RawHeight = 8;
  r.S->Width = r.S->RawWidth = 9;
  r.S->Filters = 0x49494949;
  ASSERT_TRUE(r.Load([](TIERAWState& s) { fuji_diagonal_load_raw(s, 8, 5, 6); }));
  EXPECT_TRUE(r.S->FujiRotate);
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t c = 0; c <= m; ++c)
      EXPECT_EQ(r.At(m + i / 2 - c, c + (i + 1) / 2), Ramp(i, c, 12) << 2) << i << "," << c;
}

// The two fixed diagonal layouts of whole frames: the S2Pro's big-endian rows after a
// 141376-byte header, two sensor rows per file row, and the F700/S20Pro's little-endian rows of
// 1440 words (of 2944 read). Every 37th word of the file is checked where the layout puts it.
TEST(RAWSpecialDecoders, FixedDiagonalLayoutsOfWholeFrames) {
  struct TCase {
    const char* Name;
    TRAWLoadProc Loader;
    int64_t Skip;
    int32_t Rows, Words, Height, Width;
    bool BigEndian;
    int32_t Shift;
  };
  for (const TCase& c : {TCase{"S2Pro", fuji_s2pro_load_raw, 141376, 2144, 2880, 3584, 3583, true, 2},
                         TCase{"F700", fuji_dual_diagonal_load_raw, 0, 2168, 1440, 2523, 2524, false, 0}}) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> d(size_t(c.Skip + int64_t(c.Rows) * 2944 * 2));
    for (int32_t i = 0; i < c.Rows; ++i)
      for (int32_t j = 0; j < c.Words; ++j) {
        uint8_t* at = &d[size_t(c.Skip + (int64_t(i) * 2944 + j) * 2)];
        const uint16_t v = uint16_t(Ramp(i, j, 12));
        if (c.BigEndian)
          platform::PutBE16(at, v);
        else
          platform::PutLE16(at, v);
      }
    TRAWRun r(std::move(d));
    r.S->Height = r.S->RawHeight = c.Height;
    r.S->Width = r.S->RawWidth = c.Width;
    r.S->Filters = 0x61616161;
    ASSERT_TRUE(r.Load(c.Loader));
    EXPECT_TRUE(r.S->FujiRotate);
    for (int64_t k = 0; k < int64_t(c.Rows) * c.Words; k += 37) {
      const int32_t i = int32_t(k / c.Words), j = int32_t(k % c.Words);
      const int32_t row = c.BigEndian ? (j + 1) / 2 + i : i / 2 - j + 1439;
      const int32_t col = c.BigEndian ? j / 2 - i + 2143 : j + (i + 1) / 2;
      if (row >= c.Height || col >= c.Width || row < 0 || col < 0) continue;
      ASSERT_EQ(r.At(row, col), Ramp(i, j, 12) << c.Shift) << i << "," << j;
    }
  }
}

// Damage the loaders bound.
TEST(RAWLoaderBounds, CurveLengthOutsideTheCurveAborts) {
  for (int32_t length : {0, 5000}) {
    TRAWRun r(std::vector<uint8_t>(20000, 1));
    RAWSetText(r.S->Make, "Kodak");
    r.S->CurveOffset = 100;
    r.S->CurveLength = length;
    uint16_t curve[RAWCurveSize];
    ReadKodakCurve(*r.S, curve);
    EXPECT_TRUE(r.Aborting) << length;
  }
}

TEST(RAWLoaderBounds, FullDecoderStoreRaises) {
  // An all-zero code table matches no code, so the tree would grow to 2^27 nodes.
  TRAWRun r(std::vector<uint8_t>(8000));
  r.S->Height = r.S->RawHeight = r.S->Width = r.S->RawWidth = 2;
  try {
    r.Load(foveon_huffman_load_raw);
    FAIL() << "no exception";
  } catch (const EIERAWError& e) {
    EXPECT_STREQ(e.what(), ": decoder table overflow");
  }
  EXPECT_TRUE(r.Aborting);
}

TEST(RAWLoaderBounds, HuffmanCountsBeyondTheSymbolsGivenAbort) {
  // A code-length segment that announces 40 codes of length 8 and lists none.
  std::vector<uint8_t> d = {0xFF, 0xD8, 0xFF, 0xC4, 0, 19, 0};
  std::vector<uint8_t> counts(16);
  counts[7] = 40;
  d.insert(d.end(), counts.begin(), counts.end());
  const uint8_t tail[] = {0xFF, 0xDA, 0, 2};
  d.insert(d.end(), std::begin(tail), std::end(tail));
  d.resize(200);
  TRAWRun r(std::move(d));
  r.S->Height = r.S->RawHeight = r.S->Width = r.S->RawWidth = 2;
  ASSERT_TRUE(r.Load(predictive_huffman_load_raw));
  EXPECT_TRUE(r.Aborting);
}

TEST(RAWLoaderBounds, NikonCurveWithoutEntriesAborts) {
  TRAWRun r(std::vector<uint8_t>(400));
  r.S->Height = r.S->RawHeight = r.S->Width = r.S->RawWidth = 2;
  r.S->CurveOffset = 100;  // four predictors and a count of 0
  ASSERT_TRUE(r.Load(nikon_compressed_load_raw));
  EXPECT_TRUE(r.Aborting);
}

TEST(RAWLoaderBounds, RadialDecoderRefusesRowsWiderThanItsBuffers) {
  TRAWRun r(std::vector<uint8_t>(4000));
  r.S->Height = r.S->RawHeight = 4;
  r.S->Width = r.S->RawWidth = 1000;
  ASSERT_TRUE(r.Load(radc_load_raw));
  EXPECT_TRUE(r.Aborting);
}

TEST(RAWLoaderBounds, ForgedFrameSizeCostsNoMoreThanTheImage) {
  // A predictive header claiming 65535 x 131070 values of zero-bit codes for a 4 x 4 image.
  std::vector<uint8_t> d = {0xFF, 0xD8, 0xFF, 0xC4, 0, 2 + 17, 0};
  d.resize(d.size() + 16);  // tree 0: no codes at all
  const uint8_t frame[] = {0xFF, 0xC3, 0, 7, 12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDA, 0, 2};
  d.insert(d.end(), std::begin(frame), std::end(frame));
  d.resize(400);
  TRAWRun r(std::move(d));
  r.S->Height = r.S->RawHeight = r.S->Width = r.S->RawWidth = 4;
  ASSERT_TRUE(r.Load(predictive_huffman_load_raw));
  EXPECT_EQ(r.At(0, 0), 2048u << 2);  // every difference 0 from the starting predictor
}

TEST(RAWFileLoads, CIFFWidth2672RaisesLowValuesByTwo) {
  TRAWRun r("crw_2672.bin");
  ASSERT_EQ(r.Identify(), 0);
  ASSERT_EQ(r.S->TopMargin, 6);
  ASSERT_EQ(r.S->LeftMargin, 12);
  ASSERT_TRUE(r.Load());
  // The file holds one band of 8 rows: visible rows 0 and 1.
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t col = 0; col < r.S->Width; ++col) {
      uint32_t v = Ramp(row + 6, col + 12, 12);
      if (v < 512) v += 2;
      ASSERT_EQ(r.At(row, col), v << 2) << row << "," << col;
    }
}

// A flat-colour JPEG of width x lines, its bytes exchanged in pairs as the DC120 stores it.
std::vector<uint8_t> SwappedJpeg(int32_t Width, int32_t Lines, uint8_t R, uint8_t G, uint8_t B) {
  TIEBitmap bmp;
  EXPECT_TRUE(bmp.Allocate(Width, Lines, ie24RGB));
  for (int32_t y = 0; y < Lines; ++y) {
    auto* p = static_cast<uint8_t*>(bmp.ScanLine(y));
    for (int32_t x = 0; x < Width; ++x) {
      p[3 * x] = B;
      p[3 * x + 1] = G;
      p[3 * x + 2] = R;
    }
  }
  TIOParamsVals params(nullptr);
  params.JPEGQuality = 100;
  TIEProgressRec progress;
  platform::TMemoryStream out;
  WriteJPEGStreamEx(out, bmp, params, progress);
  std::vector<uint8_t> d(out.Memory(), out.Memory() + out.Size());
  d.resize((d.size() + 1) & ~size_t(1));
  for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
  return d;
}

TEST(RAWSpecialDecoders, DC120JpegSpreadsEachLineOverTwoSensorRows) {
  TRAWRun r(SwappedJpeg(16, 4, 200, 100, 50));
  r.S->Width = r.S->RawWidth = 16;
  r.S->Height = r.S->RawHeight = 8;
  r.S->Filters = 0x94949494;
  ASSERT_TRUE(r.Load(kodak_ycc_jpeg_load_raw));
  for (int32_t s = 0; s < 4; ++s)
    for (int32_t col = 0; col < 16; col += 2) {
      EXPECT_NEAR(r.At(2 * s, col), 100 << 6, 2 << 6);
      EXPECT_NEAR(r.At(2 * s + 1, col + 1), 100 << 6, 2 << 6);
      EXPECT_NEAR(r.At(2 * s, col + 1), 400 << 5, 4 << 5);
      EXPECT_NEAR(r.At(2 * s + 1, col), 100 << 5, 4 << 5);
    }
}

// The size is checked from the header, before the decoder starts: a frame of 16000 x 16000
// (whose progressive form has the decoder fill 1.5 GB of coefficients at its start) is refused
// at once. The scan here names a Huffman table the stream never defines, so a decoder started
// on it fails with its own complaint instead.
TEST(RAWSpecialDecoders, DC120JpegSizeIsCheckedBeforeDecoding) {
  std::vector<uint8_t> j = testing_support::UniformJPEG(16, 4, 0x3060C0);
  for (size_t i = 0; i + 9 < j.size(); ++i) {
    if (j[i] == 0xFF && j[i + 1] == 0xC0) {
      for (size_t k : {i + 5, i + 7}) j[k] = 0x3E, j[k + 1] = 0x80;  // 16000 rows and columns
    } else if (j[i] == 0xFF && j[i + 1] == 0xDA) {
      j[i + 6] = 0x33;  // the first component's tables: 3 and 3
      break;
    }
  }
  j.resize((j.size() + 1) & ~size_t(1));
  for (size_t i = 0; i + 1 < j.size(); i += 2) std::swap(j[i], j[i + 1]);
  TRAWRun r(j);
  r.S->Width = r.S->RawWidth = 16;
  r.S->Height = r.S->RawHeight = 8;
  try {
    r.Load(kodak_ycc_jpeg_load_raw);
    FAIL() << "no exception";
  } catch (const EIERAWError& e) {
    EXPECT_STREQ(e.what(), ": incorrect JPEG dimensions");
  }
}

TEST(RAWSpecialDecoders, DC120JpegOfAnotherSizeRaises) {
  TRAWRun r(SwappedJpeg(16, 4, 200, 100, 50));
  r.S->Width = r.S->RawWidth = 16;
  r.S->Height = r.S->RawHeight = 10;  // the JPEG holds 4 lines, not 5
  try {
    r.Load(kodak_ycc_jpeg_load_raw);
    FAIL() << "no exception";
  } catch (const EIERAWError& e) {
    EXPECT_STREQ(e.what(), ": incorrect JPEG dimensions");
  }
}

}  // namespace
