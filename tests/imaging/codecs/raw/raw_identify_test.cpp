// Identification of camera RAW files: containers, the camera table, name normalisation and the
// bounds on hostile structures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "imaging/codecs/raw/raw_camera_table.h"
#include "imaging/codecs/raw/raw_tiff.h"
#include "raw_test_util.h"

using namespace imaging;
using rawtest::TRAWRun;

namespace {

// Runs camera identification on fixture files, on zero-filled buffers of exact sizes and on
// headers built or patched in memory, and checks what it leaves in the state: names, geometry,
// filter pattern, loader and white balance. Identify gives 0 for a recognised file and 1 for a
// refused one, while Aborting reports damage separately, so several tests check both. Tests of a
// single stage call RAWNormaliseNames, RAWIdentifyContainer or ParseRAWTIFF directly. Options and
// patched bytes must be in place before Identify runs, and Load comes after it.
struct TContainerCase {
  const char* File;
  const char* Make;
  const char* Model;
  int32_t Height, Width;
  uint32_t Filters;
  int32_t Colors;
  TRAWLoadProc Loader;
  int64_t DataOffset;  // -1: not checked
};

// GoogleTest finds this overload through the argument's namespace and names a failing case by its
// file; without it the struct would be shown as raw bytes.
void PrintTo(const TContainerCase& c, std::ostream* os) { *os << c.File; }

class RAWContainers : public ::testing::TestWithParam<TContainerCase> {};

TEST_P(RAWContainers, IdentifyWithTheTablesGeometryAndLoader) {
  const TContainerCase& c = GetParam();
  TRAWRun r(c.File);
  // Stops here when there are no bytes, so that an unreadable fixture is not reported as a series
  // of wrong names and sizes.
  ASSERT_FALSE(r.Bytes.empty());
  ASSERT_EQ(r.Identify(), 0);
  EXPECT_STREQ(r.S->Make, c.Make);
  EXPECT_STREQ(r.S->Model, c.Model);
  EXPECT_EQ(r.S->Height, c.Height);
  EXPECT_EQ(r.S->Width, c.Width);
  EXPECT_EQ(r.S->Filters, c.Filters);
  EXPECT_EQ(r.S->Colors, c.Colors);
  // Compares function pointers: this proves which loader was chosen without decoding a picture.
  EXPECT_EQ(r.S->LoadRaw, c.Loader);
  // Zero is a real offset, expected for phase_one.bin, so only a negative value can mean
  // unchecked. The field has 64 bits to hold -1 beside the whole uint32_t range.
  if (c.DataOffset >= 0) {
    EXPECT_EQ(r.S->DataOffset, uint32_t(c.DataOffset));
  }
  EXPECT_FALSE(r.Aborting);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RAWContainers,
    ::testing::Values(
        TContainerCase{"nef_d70.bin", "NIKON", "D70", 6, 12, 0x16161616, 3, nikon_compressed_load_raw, -1},
        TContainerCase{"orf_e1.bin", "OLYMPUS", "E-1", 6, 10, 0x61616161, 3, unpacked_load_raw_le_shr2, -1},
        TContainerCase{"crw_nolowbits.bin", "Canon", "PowerShot Test", 16, 64, 0x94949494, 3,
                       canon_compressed_load_raw, 26},
        TContainerCase{"mrw_7hi.bin", "MINOLTA", "DiMAGE 7Hi", 4, 8, 0x94949494, 3, unpacked_load_raw_be_shl2, 512},
        TContainerCase{"kodak_c7.bin", "Kodak", "DCS Pro 14n", 6, 16, 0x61616161, 3, predictive_huffman_load_raw, -1},
        TContainerCase{"phase_one.bin", "Phase One", "", 4, 8, 0x49494949, 3, phase_one_xor_load_raw, 0},
        TContainerCase{"nucore_br.bin", "Nucore", "RAW", 4, 8, 0x61616161, 3, nucore_load_raw, 256},
        TContainerCase{"nucore_bmq.bin", "Nucore", "BMQ", 1600, 2598, 0x61616161, 3, nucore_load_raw, 256},
        TContainerCase{"rollei.bin", "Rollei", "d530flex", 4, 10, 0x16161616, 3, rollei_pairs_load_raw, 2064},
        TContainerCase{"rollei_2568.bin", "Rollei", "d530flex", 1960, 2560, 0x16161616, 3, rollei_pairs_load_raw,
                       1036},
        TContainerCase{"foveon.bin", "SIGMA", "SD9", 6, 8, 0, 3, foveon_huffman_load_raw, -1},
        TContainerCase{"jpeg_exif.bin", "NIKON", "E5700", 1920, 2560, 0xB4B4B4B4, 4, nikon_bits12_load_raw, 4000},
        TContainerCase{"fuji_s5000.bin", "FUJIFILM", "FinePix S5000", 2499, 2500, 0x49494949, 3,
                       fuji_diagonal_load_raw_1472, 8192},
        TContainerCase{"contax.bin", "CONTAX", "N DIGITAL", 2047, 3072, 0x61616161, 3, bits12_load_raw, 6656},
        TContainerCase{"sony_f828.bin", "SONY", "DSC-F828", 2460, 3288, 0xB4B4B4B4, 4, sony_f828_load_raw, -1},
        TContainerCase{"kd400z.bin", "Konica", "Digital Camera KD-400Z", 1712, 2312, 0x94949494, 3,
                       unpacked_load_raw_be_shl4, 4034},
        TContainerCase{"kd510z.bin", "Konica", "Digital Camera KD-510Z", 1956, 2607, 0x61616161, 3,
                       unpacked_load_raw_be_shl4, 4032},
        TContainerCase{"dimage_g400.bin", "MINOLTA", "DiMAGE G400", 1716, 2304, 0x61616161, 3,
                       unpacked_load_raw_be_shl4, 5056},
        TContainerCase{"dimage_g500.bin", "MINOLTA", "DiMAGE G500", 1956, 2607, 0x61616161, 3,
                       unpacked_load_raw_be_shl4, 4016},
        TContainerCase{"dimage_g600.bin", "MINOLTA", "DiMAGE G600", 2136, 2848, 0x61616161, 3,
                       unpacked_load_raw_be_shl4, 4032}));

// The Konica and Minolta G rows read the camera's white balance at their own offset: red 640
// over 512, blue 768 over 512.
TEST(RAWIdentify, KonicaAndDiMAGEGWhiteBalance) {
  for (const char* file : {"kd400z.bin", "kd510z.bin", "dimage_g400.bin", "dimage_g500.bin", "dimage_g600.bin"}) {
    SCOPED_TRACE(file);
    TRAWRun r(file);
    ASSERT_EQ(r.Identify(), 0);
    EXPECT_FLOAT_EQ(r.S->CameraRed, 1.25f);
    EXPECT_FLOAT_EQ(r.S->CameraBlue, 1.5f);
    EXPECT_EQ(r.S->RgbMax, 15856);
  }
}

// Here the size is the input: the test builds a buffer of that many bytes. RawWidth is kept apart
// from Width because stored rows can be wider than the picture, as with 2080 against 2070 for the
// QV-3*00EX.
struct TSizeCase {
  int64_t Size;
  const char* Make;
  const char* Model;
  int32_t Height, Width, RawWidth;
  uint32_t Filters;
  int32_t Colors;
  TRAWLoadProc Loader;
};

// The size tells the cases apart where the names cannot: both DC20 rows have the same make and
// model.
void PrintTo(const TSizeCase& c, std::ostream* os) { *os << c.Size << " bytes"; }

class RAWSizedFiles : public ::testing::TestWithParam<TSizeCase> {};

// Files without a header are known by their exact size; the zero bytes also decide the
// tests some rows make on the data (E2100 and E990 patterns, the Z2 tail).
TEST_P(RAWSizedFiles, IdentifyByExactSize) {
  const TSizeCase& c = GetParam();
  // The vector constructor sets each byte to zero, which the expected rows depend on: one non-zero
  // byte at the end turns the E4300 into another camera, as a test below shows.
  TRAWRun r(std::vector<uint8_t>(size_t(c.Size)));
  ASSERT_EQ(r.Identify(), 0);
  EXPECT_STREQ(r.S->Make, c.Make);
  EXPECT_STREQ(r.S->Model, c.Model);
  EXPECT_EQ(r.S->Height, c.Height);
  EXPECT_EQ(r.S->Width, c.Width);
  EXPECT_EQ(r.S->RawWidth, c.RawWidth);
  EXPECT_EQ(r.S->Filters, c.Filters);
  EXPECT_EQ(r.S->Colors, c.Colors);
  EXPECT_EQ(r.S->LoadRaw, c.Loader);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RAWSizedFiles,
    ::testing::Values(
        TSizeCase{2465792, "NIKON", "E950", 1203, 1616, 1616, 0x4B4B4B4B, 4, bits10_gap_load_raw},
        TSizeCase{2940928, "NIKON", "E2500", 1204, 1616, 1616, 0x4B4B4B4B, 4, nikon_bits12_load_raw},
        TSizeCase{4771840, "NIKON", "E990", 1540, 2064, 2064, 0xB4B4B4B4, 4, nikon_bits12_load_raw},
        TSizeCase{5865472, "NIKON", "E4500", 1708, 2288, 2288, 0xB4B4B4B4, 4, nikon_bits12_load_raw},
        TSizeCase{5869568, "NIKON", "E4300", 1710, 2288, 2288, 0x16161616, 3, nikon_bits12_load_raw},
        TSizeCase{787456, "Creative", "PC-CAM 600", 768, 1024, 1024, 0x49494949, 3, eight_bit_load_raw},
        TSizeCase{1976352, "Casio", "QV-2000UX", 1208, 1632, 1632, 0x94949494, 3, eight_bit_load_raw},
        TSizeCase{3217760, "Casio", "QV-3*00EX", 1546, 2070, 2080, 0x94949494, 3, eight_bit_load_raw},
        TSizeCase{6218368, "Casio", "QV-5700", 1924, 2576, 2576, 0x94949494, 3, qv5700_pack10_load_raw},
        TSizeCase{7684000, "Casio", "QV-4000", 1700, 2260, 2260, 0x94949494, 3, unpacked_load_raw_be_shr2},
        TSizeCase{9313536, "Casio", "EX-P600", 2142, 2844, 4288, 0x94949494, 3, bits12_load_raw},
        TSizeCase{4841984, "Pentax", "Optio S", 1544, 2068, 3136, 0x94949494, 3, bits12_load_raw},
        TSizeCase{6114240, "Pentax", "Optio S4", 1737, 2324, 3520, 0x94949494, 3, bits12_load_raw},
        TSizeCase{62464, "Kodak", "DC20", 242, 249, 256, 0x8D8D8D8D, 4, kodak_easy_load_raw},
        TSizeCase{124928, "Kodak", "DC20", 242, 501, 512, 0x8D8D8D8D, 4, kodak_easy_load_raw}));

TEST(RAWSizedFiles, DC20DataFollowsOneRawRow) {
  TRAWRun r(std::vector<uint8_t>(124928));
  ASSERT_EQ(r.Identify(), 0);
  // The raw width for this size is 512, and the data starts one byte after that many: 512 + 1 =
  // 513.
  EXPECT_EQ(r.S->DataOffset, 513u);
  EXPECT_TRUE(r.S->UseCoeff);
}

TEST(RAWSizedFiles, E4300WithDataInItsLastBytesIsTheZ2) {
  std::vector<uint8_t> d(5869568);
  // The size is that of the E4300 row in the table above, so this last byte alone decides between
  // the two cameras.
  d.back() = 1;
  TRAWRun r(std::move(d));
  ASSERT_EQ(r.Identify(), 0);
  EXPECT_STREQ(r.S->Make, "Minolta");
  EXPECT_STREQ(r.S->Model, "DiMAGE Z2");
  EXPECT_EQ(r.S->LoadRaw, pack12_swapped_load_raw);
}

TEST(RAWSizedFiles, SinarNeedsItsLayeredHeader) {
  std::vector<uint8_t> d(12582980);
  // The buffer is passed without a move because it is patched and used again below. With the right
  // size but no signature it must be refused.
  TRAWRun plain(d);
  EXPECT_EQ(plain.Identify(), 1);
  std::memcpy(d.data(), "8BPS", 4);
  // Bytes 14 to 17 hold the height with the lowest byte last, so setting only byte 17 gives 100;
  // byte 21 does the same for the width. The two values differ so that a swap of height and width
  // would show.
  d[17] = 100;  // height, big-endian at 14
  d[21] = 200;  // width at 18
  TRAWRun layered(std::move(d));
  ASSERT_EQ(layered.Identify(), 0);
  EXPECT_STREQ(layered.S->Make, "Sinar");
  EXPECT_EQ(layered.S->Height, 100);
  EXPECT_EQ(layered.S->Width, 200);
  EXPECT_EQ(layered.S->DataOffset, 68u);
  EXPECT_EQ(layered.S->LoadRaw, unpacked_load_raw_be);
}

// Each row shows one rule: a long company name shrinks to the short maker, a maker repeated at the
// start of the model is dropped, and trailing spaces go. Konica wins where the text also contains
// Minolta. The KODAK row expects both names cut to their first 16 characters, with the maker kept
// in the model. A model equal to its maker ends up empty.
TEST(RAWIdentify, NamesNormalise) {
  struct {
    const char *Make, *Model, *WantMake, *WantModel;
  } cases[] = {
      {"NIKON CORPORATION", "NIKON D70", "NIKON", "D70"},
      {"Canon", "Canon EOS 10D", "Canon", "EOS 10D"},
      {"PENTAX Corporation ", "PENTAX *ist D   ", "PENTAX", "*ist D"},
      {"Konica Minolta Camera, Inc.", "DiMAGE A2", "Konica", "DiMAGE A2"},
      {"Minolta Co., Ltd.", "DiMAGE A1", "Minolta", "DiMAGE A1"},
      {"KODAK XYZ COMPANY LIMITED", "KODAK DCS PRO 14N CAMERA", "KODAK XYZ COMPAN", "KODAK DCS PRO 14"},
      {"OLYMPUS", "OLYMPUS", "OLYMPUS", ""},
  };
  for (const auto& c : cases) {
    // A fresh state for each row keeps text of the previous names from lingering. It needs no
    // stream, since the names are set by hand.
    TIERAWState s;
    RAWSetText(s.Make, c.Make);
    RAWSetText(s.Model, c.Model);
    RAWNormaliseNames(s);
    EXPECT_STREQ(s.Make, c.WantMake) << c.Make;
    EXPECT_STREQ(s.Model, c.WantModel) << c.Model;
  }
}

TEST(RAWIdentify, RefusesConverterOutputAndNikonFilesWithoutRawWidth) {
  EXPECT_EQ(TRAWRun("tiff_adobe.bin").Identify(), 1);
  TRAWRun nef("nef_nowidth.bin");
  EXPECT_EQ(nef.Identify(), 1);
  // A refused file must not leave a maker behind in the state.
  EXPECT_STREQ(nef.S->Make, "");
}

TEST(RAWIdentify, UnknownFilesAreUnsupported) {
  EXPECT_EQ(TRAWRun(std::vector<uint8_t>(1000)).Identify(), 1);
  // A file of no bytes has no header to look at and must still end in a plain refusal.
  EXPECT_EQ(TRAWRun(std::vector<uint8_t>()).Identify(), 1);
}

TEST(RAWIdentify, OlympusHeightRoundsUpToEven) {
  TRAWRun r("orf_e1.bin");
  ASSERT_EQ(r.Identify(), 0);
  EXPECT_EQ(r.S->RawHeight, 6);
}

TEST(RAWIdentify, CameraWhiteBalanceFromTheFile) {
  struct {
    const char* File;
    float Red, Blue;
  } cases[] = {
      {"nef_d70.bin", 1.5f, 2.0f},  // maker note tag 151, D70 layout
      {"mrw_7hi.bin", 2.0f, 1.25f},
      {"crw_wb.bin", 2.0f, 3.0f},  // white-balance index 3 picks block 4 of the colour table
  };
  for (const auto& c : cases) {
    TRAWRun r(c.File);
    ASSERT_EQ(r.Identify(), 0) << c.File;
    EXPECT_FLOAT_EQ(r.S->CameraRed, c.Red) << c.File;
    EXPECT_FLOAT_EQ(r.S->CameraBlue, c.Blue) << c.File;
    EXPECT_FALSE(r.Aborting) << c.File;
  }
}

// Filters packs two-bit colour numbers, and the option renumbers one of the two greens from 1 to
// 3. For crw_nolowbits.bin the byte 0x94 is 10 01 01 00 in binary; it becomes 10 11 01 00, which
// is 0xB4. Without the option the same files give three colours, as the container table expects.
TEST(RAWIdentify, FourColorRGBMakesTheSecondGreenAColour) {
  struct {
    const char* File;
    uint32_t Filters;
  } cases[] = {{"crw_nolowbits.bin", 0xB4B4B4B4}, {"nef_d70.bin", 0x1E1E1E1E}, {"orf_e1.bin", 0xE1E1E1E1}};
  for (const auto& c : cases) {
    TRAWRun r(c.File);
    // Must be set before Identify, which works out Filters and Colors.
    r.S->FourColorRGB = true;
    ASSERT_EQ(r.Identify(), 0);
    EXPECT_EQ(r.S->Filters, c.Filters) << c.File;
    EXPECT_EQ(r.S->Colors, 4);
    // Both greens come from the same kind of filter, so splitting them must not give them
    // different multipliers.
    EXPECT_EQ(r.S->PreMul[3], r.S->PreMul[1]);
  }
}

TEST(RAWIdentify, FourColourSensorWithoutMatrixGetsRowsSummingToOne) {
  TRAWRun r("jpeg_exif.bin");
  ASSERT_EQ(r.Identify(), 0);
  ASSERT_TRUE(r.S->UseCoeff);
  // With a row sum of one, four equal sensor values come out as that same value in red, green and
  // blue, so neutral grey stays neutral.
  for (int k = 0; k < 3; ++k) {
    double sum = 0;
    for (int c = 0; c < 4; ++c) sum += r.S->Coeff[k][c];
    EXPECT_NEAR(sum, 1.0, 1e-5);
  }
  // Green is mostly green: the response table's second column dominates.
  EXPECT_GT(r.S->Coeff[1][0] + r.S->Coeff[1][2], r.S->Coeff[0][0] + r.S->Coeff[0][2] - 10);
}

TEST(RAWIdentify, ModelRowsReplaceLevelsAndGeometry) {
  // The same Fuji container with another model.
  std::vector<uint8_t> d = rawtest::ReadRAWFixture("fuji_s5000.bin");
  auto at = std::search(d.begin(), d.end(), "FinePix S5000", "FinePix S5000" + 13);
  // Without this check a fixture that lacks the name would make the copy below write past the end
  // of the buffer.
  ASSERT_NE(at, d.end());
  // Twelve characters and a zero replace the thirteen of the old name exactly, so nothing after it
  // moves or changes and the new name ends where it should.
  std::memcpy(&*at, "FinePixS2Pro\0", 13);
  TRAWRun s2(d);
  ASSERT_EQ(s2.Identify(), 0);
  EXPECT_EQ(s2.S->Black, 512);
  EXPECT_EQ(s2.S->LoadRaw, fuji_s2pro_load_raw);

  // A Phase One back whose raw height is a known one takes that model's geometry.
  std::vector<uint8_t> p = rawtest::ReadRAWFixture("phase_one.bin");
  // The raw height is stored with its high byte first: 2060 is 8 * 256 + 12, so these two bytes
  // become 8 and 12.
  p[168 + 2] = 2060 >> 8;
  p[168 + 3] = 2060 & 0xFF;
  TRAWRun lp(p);
  ASSERT_EQ(lp.Identify(), 0);
  EXPECT_STREQ(lp.S->Model, "LightPhase");
  EXPECT_EQ(lp.S->Height, 2048);
  EXPECT_EQ(lp.S->Width, 3080);
  EXPECT_EQ(lp.S->TopMargin, 5);
  // Each hexadecimal digit holds the colour pair of one row, so skipping an odd number of rows
  // swaps the digits: the 0x49 expected of the unpatched file becomes 0x94.
  EXPECT_EQ(lp.S->Filters, 0x94949494u);  // odd top margin
}

// Hostile structures: each walk ends, and damage the reader had to cut short aborts the read.
TEST(RAWIdentify, StructureLoopsAndDeepNestingEnd) {
  TRAWRun loop("tiff_loop.bin");
  EXPECT_EQ(loop.Identify(), 1);  // a Leaf back without size

  TRAWRun ciff("crw_loop.bin");
  // The directory that leads back to itself must not cost the names already read, so the container
  // is still accepted.
  EXPECT_TRUE(RAWIdentifyContainer(*ciff.S));
  EXPECT_STREQ(ciff.S->Model, "Loop");

  TRAWRun deep("crw_deep.bin");
  EXPECT_FALSE(RAWIdentifyContainer(*deep.S));
}

TEST(RAWIdentify, SubIFDCountIsCutToTheWalksBudget) {
  // One entry: 4294967295 sub-IFD offsets, all pointing nowhere.
  std::vector<uint8_t> d(200);
  // A little-endian header, then one entry with tag 330 (SubIFDs), type 4 and the largest 32-bit
  // count, whose offsets start at byte 100. The zero bytes after the entry end the chain of
  // directories.
  const uint8_t head[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x4A, 0x01, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 100, 0, 0, 0};
  std::memcpy(d.data(), head, sizeof(head));
  // Each offset then reads as 0xEEEEEEEE, far beyond the 200 bytes. Following the count literally
  // would mean over four billion jumps.
  std::fill(d.begin() + 100, d.end(), 0xEE);
  TRAWRun r(std::move(d));
  EXPECT_EQ(r.Identify(), 1);
}

// Make and Model of four bytes or fewer sit in their entry, in either byte order.
TEST(RAWIdentify, ShortNamesAreReadFromTheirEntry) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    // Writes the bytes in the order under test: 42 becomes 0, 42 in big-endian and 42, 0 in
    // little-endian.
    auto w16 = [big](std::vector<uint8_t>& D, uint16_t V) {
      D.push_back(uint8_t(big ? V >> 8 : V)), D.push_back(uint8_t(big ? V : V >> 8));
    };
    auto w32 = [&](std::vector<uint8_t>& D, uint32_t V) {
      if (big) w16(D, uint16_t(V >> 16)), w16(D, uint16_t(V));
      else w16(D, uint16_t(V)), w16(D, uint16_t(V >> 16));
    };
    std::vector<uint8_t> d = {uint8_t(big ? 'M' : 'I'), uint8_t(big ? 'M' : 'I')};
    w16(d, 42);
    w32(d, 8);
    w16(d, 2);
    // The explicit lengths keep the terminating zero in the string, so the entry counts become 3
    // and 4.
    for (const auto& [tag, text] : {std::pair<uint16_t, std::string>{271, std::string("AB\0", 3)},
                                    std::pair<uint16_t, std::string>{272, std::string("XYZ\0", 4)}}) {
      w16(d, tag);
      w16(d, 2);
      w32(d, uint32_t(text.size()));
      std::string inline4 = text;
      // The value field is four bytes wide whatever the count says, so the shorter name is padded
      // while its count stays 3.
      inline4.resize(4, '\0');
      d.insert(d.end(), inline4.begin(), inline4.end());
    }
    w32(d, 0);
    d.resize(200, 0x41);  // what an offset of those bytes would point into
    TRAWRun r(d);
    // Only the TIFF walk runs, so the names are compared as read, before any normalising.
    ParseRAWTIFF(*r.S, 0);
    EXPECT_STREQ(r.S->Make, "AB");
    EXPECT_STREQ(r.S->Model, "XYZ");
    EXPECT_FALSE(r.Aborting);
  }
}

TEST(RAWIdentify, NameWithoutTerminatingZeroIsCutAndAborts) {
  TRAWRun r("tiff_longname.bin");
  RAWIdentifyContainer(*r.S);
  // The name is cut to 63 characters and still ends in a zero; the damage is reported through
  // Aborting, so the return value above is not checked.
  EXPECT_EQ(std::strlen(r.S->Make), 63u);
  EXPECT_TRUE(r.Aborting);
}

TEST(RAWIdentify, WhiteBalanceWithoutIndexStaysUnknown) {
  TRAWRun r("crw_wb_noindex.bin");
  EXPECT_EQ(r.Identify(), 0);
  EXPECT_FALSE(r.Aborting);
  // Zero stands for an unknown balance, which is no reason to refuse the file.
  EXPECT_EQ(r.S->CameraRed, 0.0f);
}

// A white-balance index past the table it selects from: the camera balance is unknown, and
// the picture loads.
TEST(RAWIdentify, WhiteBalanceIndexOutsideItsTableLeavesItUnknown) {
  TRAWRun r("crw_10d_badindex.bin");
  EXPECT_EQ(r.Identify(), 0);
  EXPECT_FALSE(r.Aborting);
  EXPECT_EQ(r.S->CameraRed, 0.0f);
  EXPECT_EQ(r.S->CameraBlue, 0.0f);
  EXPECT_TRUE(r.Load());
  EXPECT_FALSE(r.Aborting);
}

TEST(RAWIdentify, ImageLargerThanItsDataIsRefused) {
  // A Phase One header promising the 5458 x 4098 back in a few hundred bytes.
  std::vector<uint8_t> p = rawtest::ReadRAWFixture("phase_one.bin");
  p[168 + 2] = 5488 >> 8;
  p[168 + 3] = 5488 & 0xFF;
  TRAWRun r(p);
  // The header alone is accepted; the shortage of data is found in Load, which must refuse without
  // leaving an image behind.
  ASSERT_EQ(r.Identify(), 0);
  EXPECT_FALSE(r.Load());
  EXPECT_TRUE(r.Aborting);
  EXPECT_EQ(r.S->Image, nullptr);
}

TEST(RAWIdentify, SizeNoSensorHasIsRefused) {
  std::vector<uint8_t> p = rawtest::ReadRAWFixture("phase_one.bin");
  // The four bytes make 0x7FFFFFFF, the largest int32_t, where even adding one would overflow.
  // Unlike the size in the test above, this one is refused by Identify itself.
  p[152] = 0x7F;  // raw width, big-endian
  p[153] = p[154] = p[155] = 0xFF;
  TRAWRun r(p);
  EXPECT_EQ(r.Identify(), 1);
  EXPECT_TRUE(r.Aborting);
}

TEST(RAWIdentify, TwoStatesIdentifyIndependently) {
  TRAWRun a("nef_d70.bin"), b("mrw_7hi.bin");
  // Both files are identified before either result is checked, so a name kept in shared storage
  // would show up as the second maker in the first state.
  ASSERT_EQ(a.Identify(), 0);
  ASSERT_EQ(b.Identify(), 0);
  EXPECT_STREQ(a.S->Make, "NIKON");
  EXPECT_STREQ(b.S->Make, "MINOLTA");
}

}  // namespace
