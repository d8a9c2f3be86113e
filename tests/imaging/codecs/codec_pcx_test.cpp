// PCX and DCX: files from netpbm and ImageMagick against their sources, the run coder, our
// files read back, damaged files, and the DCX page table.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "codec_samples.h"
#include "codec_test_pnm.h"
#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/binary_io.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

std::string PcxFixture(const std::string& Name) { return FixturePath("imaging/pcx/" + Name); }

void ReadPCXWhole(platform::TStream& S, TIEBitmap& B, TIOParamsVals& P, bool Preview, TIEProgressRec& R) {
  ReadPCXStream(S, B, P, Preview, R, S.Size() - S.Position());
}
using TPcxRun = testing_support::TCodecRun<ReadPCXWhole>;
using TDcxRun = testing_support::TCodecRun<ReadDCXStream>;

struct TWrite : codec_samples::TWriteRun {
  std::vector<uint8_t> Pcx(TIEBitmap& B) {
    platform::TMemoryStream m;
    WritePCXStream(m, B, Params, Rec);
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
  }
};

// A picture of Colors colours (x * 3 + y mod Colors, spread over the channels).
TIEBitmap* Picture(int32_t W, int32_t H, int32_t Colors) {
  auto* b = new TIEBitmap(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t i = (x * 3 + y) % Colors;
      b->SetPixel24(x, y, TRGB{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5)});
    }
  return b;
}

}  // namespace

// Every layout netpbm and ImageMagick write decodes to its source picture.
TEST(PCXRead, FilesFromOtherToolsMatchTheirSources) {
  struct TCase {
    const char* File;
    const char* Source;
    TIEPixelFormat Format;
    int32_t Bits, Samples, ColorMap;
  };
  const TCase cases[] = {
      {"pbm_8bit.pcx", "src24.ppm", ie24RGB, 8, 1, 256},   {"pbm_24bit.pcx", "src24.ppm", ie24RGB, 8, 3, 0},
      {"pbm_planes4.pcx", "src16.ppm", ie24RGB, 4, 1, 16}, {"pbm_packed4.pcx", "src16.ppm", ie24RGB, 4, 1, 16},
      {"pbm_1bit.pcx", "src2.ppm", ie1g, 1, 1, 2},         {"im_24bit.pcx", "src24.ppm", ie24RGB, 8, 3, 0},
      {"im_8bit.pcx", "src16.ppm", ie24RGB, 8, 1, 256},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TPcxRun run;
    run.LoadFile(PcxFixture(c.File));
    ASSERT_FALSE(run.Aborting);
    EXPECT_EQ(run.Bitmap.PixelFormat(), c.Format);
    EXPECT_EQ(run.Params.BitsPerSample, c.Bits);
    EXPECT_EQ(run.Params.SamplesPerPixel, c.Samples);
    EXPECT_EQ(run.Params.ColorMapCount, c.ColorMap);
    EXPECT_EQ(run.Params.ImageCount, 1);
    EXPECT_EQ(codec_test::DiffCount(run.Bitmap, codec_test::ReadPNM(PcxFixture(c.Source))), 0);
  }
}

TEST(PCXLine, RunsCrossLineEnds) {
  // 0xC5 0x07: five 7s, three in the first line of 3 bytes, two carried into the next; a
  // count of 0 (0xC0) gives nothing and takes its byte.
  const uint8_t data[] = {0xC5, 7, 0xC0, 9, 1, 0xC1, 0xC0};
  uint8_t line[3];
  TPCXRun run;
  int64_t pos = 0;
  ASSERT_TRUE(PCXDecodeLine(data, sizeof data, pos, line, 3, true, run));
  EXPECT_EQ(std::vector<uint8_t>(line, line + 3), (std::vector<uint8_t>{7, 7, 7}));
  ASSERT_TRUE(PCXDecodeLine(data, sizeof data, pos, line, 3, true, run));
  EXPECT_EQ(std::vector<uint8_t>(line, line + 3), (std::vector<uint8_t>{7, 7, 1}));
  // The data ends: the line is filled with zeros and reported short, nothing read past it.
  EXPECT_FALSE(PCXDecodeLine(data, sizeof data, pos, line, 3, true, run));
  EXPECT_EQ(std::vector<uint8_t>(line, line + 3), (std::vector<uint8_t>{0xC0, 0, 0}));
  EXPECT_EQ(pos, int64_t(sizeof data));
}

TEST(PCXLine, EncoderRunsAndPadding) {
  std::vector<uint8_t> src(70, 5);
  src.push_back(0xC8);
  src.push_back(1);
  src.push_back(1);
  uint8_t out[200];
  const int32_t n = PCXEncodeRun(out, src.data(), int32_t(src.size()), 1, 0);
  // 63 + 7 fives, a lone 0xC8 as a run of 1, two ones, and the zero that pads 73 to 74.
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{0xFF, 5, 0xC7, 5, 0xC1, 0xC8, 0xC2, 1, 0}));
  // Every third byte from offset 2.
  const uint8_t rgb[] = {1, 2, 3, 1, 2, 3};
  EXPECT_EQ(PCXEncodeRun(out, rgb, 2, 3, 2), 2);
  EXPECT_EQ(out[0], 0xC2);
  EXPECT_EQ(out[1], 3);
}

// Our files at every depth, coded and raw, read back as written (odd width: even lines).
TEST(PCXWrite, RoundTrips) {
  std::unique_ptr<TIEBitmap> colours(Picture(13, 5, 200)), sixteen(Picture(13, 5, 16)), two(Picture(13, 5, 2));
  struct TCase {
    TIEBitmap* Source;
    int32_t Bits, Samples, Planes, Depth;
  };
  for (bool rle : {true, false})
    for (const TCase& c : {TCase{colours.get(), 8, 3, 3, 8}, TCase{colours.get(), 8, 1, 1, 8},
                           TCase{sixteen.get(), 4, 1, 1, 4}, TCase{two.get(), 1, 1, 1, 1}}) {
      SCOPED_TRACE(std::to_string(c.Bits * c.Samples) + (rle ? " rle" : " raw"));
      TWrite w;
      w.Params.BitsPerSample = c.Bits;
      w.Params.SamplesPerPixel = c.Samples;
      w.Params.PCXCompression = rle;
      w.Params.SetDpiX(150);
      w.Params.SetDpiY(75);
      const std::vector<uint8_t> f = w.Pcx(*c.Source);
      ASSERT_FALSE(w.Aborting);
      EXPECT_EQ(f[2], rle ? 1 : 0);
      EXPECT_EQ(f[3], c.Depth);
      EXPECT_EQ(f[65], c.Planes);
      EXPECT_EQ(platform::GetLE16(&f[66]) % 2, 0);
      TPcxRun r;
      r.LoadBytes(f);
      ASSERT_FALSE(r.Aborting);
      EXPECT_EQ(r.Params.DpiX, 150);
      EXPECT_EQ(r.Params.DpiY, 75);
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 13; ++x) {
          uint8_t want[3], got[3];
          codec_test::PixelRGB(*c.Source, x, y, want);
          codec_test::PixelRGB(r.Bitmap, x, y, got);
          if (c.Depth == 1) {
            // Two colours become black (the darker: blue 37, green 244, red 5) and white.
            const bool darker = want[1] == 244;
            EXPECT_EQ(got[0], darker ? 0 : 255) << x << "," << y;
          } else {
            ASSERT_EQ(std::memcmp(want, got, 3), 0) << x << "," << y;
          }
        }
    }
}

// A 1-bit image reads by its two palette entries: the darker one black. Our writer puts the
// darker colour at index 1 (ImageMagick reads a set bit as black whatever the palette says),
// netpbm at index 0; a palette of two equal entries (zeros) keeps a set bit white.
TEST(PCXRead, OneBitFollowsItsPalette) {
  auto file = [](std::array<uint8_t, 6> Palette) {
    std::vector<uint8_t> d(128 + 4, 0);
    d[0] = 10, d[1] = 5, d[3] = 1, d[8] = 7, d[10] = 1, d[65] = 1, d[66] = 2;
    std::copy(Palette.begin(), Palette.end(), d.begin() + 16);
    d[128] = 0xF0;  // row 0: four set bits, then four clear
    d[130] = 0x0F;
    return d;
  };
  struct TCase {
    const char* Name;
    std::array<uint8_t, 6> Palette;
    bool SetIsWhite;
  };
  for (const TCase& c : {TCase{"black, white", {0, 0, 0, 255, 255, 255}, true},
                         TCase{"white, black", {255, 255, 255, 0, 0, 0}, false},
                         TCase{"light red, dark blue", {250, 120, 120, 0, 0, 90}, false},
                         TCase{"zeros", {0, 0, 0, 0, 0, 0}, true}}) {
    SCOPED_TRACE(c.Name);
    TPcxRun r;
    r.LoadBytes(file(c.Palette));
    ASSERT_FALSE(r.Aborting);
    ASSERT_EQ(r.Bitmap.PixelFormat(), ie1g);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        uint8_t px[3];
        codec_test::PixelRGB(r.Bitmap, x, y, px);
        EXPECT_EQ(px[0] == 255, ((x < 4) == (y == 0)) == c.SetIsWhite) << x << "," << y;
      }
  }
}

TEST(PCXRead, DefaultResolutionAndPreview) {
  std::unique_ptr<TIEBitmap> p(Picture(4, 2, 3));
  TWrite w;
  w.Params.SetDpiX(0);
  std::vector<uint8_t> f = w.Pcx(*p);
  TPcxRun r;
  r.LoadBytes(f, true);
  EXPECT_FALSE(r.Aborting);
  EXPECT_TRUE(r.Bitmap.IsEmpty());
  EXPECT_EQ(r.Params.Width, 4);
  EXPECT_GT(r.Params.DpiX, 1);
  EXPECT_EQ(r.Params.DpiX, r.Params.DpiY);
}

// Damaged files set the abort flag; rows past the end of the data are black.
TEST(PCXRead, DamagedFiles) {
  std::unique_ptr<TIEBitmap> p(Picture(13, 5, 200));
  TWrite w;
  const std::vector<uint8_t> good = w.Pcx(*p);
  auto with = [&](size_t At, uint8_t V) {
    std::vector<uint8_t> d = good;
    d[At] = V;
    return d;
  };
  std::vector<uint8_t> shortLine = with(66, 12);  // 12 bytes per line for 13 pixels
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"manufacturer", with(0, 11)},
      {"encoding", with(2, 2)},
      {"bits", with(3, 16)},
      {"planes", with(65, 2)},
      {"line length", shortLine},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
      {"huge", [&] {
         std::vector<uint8_t> d = with(8, 0xFF);
         d[9] = d[10] = d[11] = 0xFF;
         d[66] = d[67] = 0xFF;
         return d;
       }()},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    TPcxRun r;
    r.LoadBytes(data);
    EXPECT_TRUE(r.Aborting);
    EXPECT_TRUE(r.Bitmap.IsEmpty());
  }
  TPcxRun cut;
  cut.LoadBytes(std::vector<uint8_t>(good.begin(), good.begin() + 128 + 60));
  EXPECT_TRUE(cut.Aborting);
  ASSERT_EQ(cut.Bitmap.Height(), 5);
  EXPECT_EQ(cut.Bitmap.GetPixel24(12, 4).r, 0);
  // Found by fuzzing: an uncompressed 1-bit header with no data after it.
  TPcxRun empty;
  empty.LoadFile(PcxFixture("fuzz_raw_without_data.pcx"));
  EXPECT_TRUE(empty.Aborting);
  EXPECT_EQ(empty.Bitmap.Height(), 1);
  EXPECT_EQ(static_cast<const uint8_t*>(empty.Bitmap.ScanLine(0))[0], 0);
}

// --- DCX ---------------------------------------------------------------------

// Page 2 of ImageMagick's three pages; an index past the last page reads the last one.
TEST(DCXRead, PagesOfImageMagicksFile) {
  const char* sources[] = {"src24.ppm", "src16.ppm", "src2.ppm"};
  for (int32_t index : {0, 1, 2, 7}) {
    SCOPED_TRACE(index);
    TDcxRun run;
    run.Params.SetImageIndex(index);
    run.LoadFile(PcxFixture("pages.dcx"));
    ASSERT_FALSE(run.Aborting);
    EXPECT_EQ(run.Params.ImageIndex, std::min(index, 2));
    EXPECT_EQ(codec_test::DiffCount(run.Bitmap, codec_test::ReadPNM(PcxFixture(sources[std::min(index, 2)]))), 0);
  }
}

TEST(DCXWrite, TableBytesAndInsertion) {
  std::unique_ptr<TIEBitmap> a(Picture(5, 3, 4)), b(Picture(6, 2, 9)), c(Picture(3, 3, 2));
  platform::TMemoryStream s;
  TWrite w;
  w.Params.SetImageIndex(0);
  WriteDCXStream(s, *a, w.Params, w.Rec);
  ASSERT_FALSE(w.Aborting);
  const uint8_t head[] = {0xB1, 0x68, 0xDE, 0x3A, 12, 0, 0, 0, 0, 0, 0, 0, 10};
  ASSERT_GE(s.Size(), 13);
  EXPECT_EQ(std::memcmp(s.Memory(), head, sizeof head), 0);
  // Append c (index past the end) and insert b in front of page 1: the file is the one at the
  // stream's position.
  w.Params.SetImageIndex(5);
  s.SetPosition(0);
  WriteDCXStream(s, *c, w.Params, w.Rec);
  w.Params.SetImageIndex(1);
  s.SetPosition(0);
  WriteDCXStream(s, *b, w.Params, w.Rec);
  ASSERT_FALSE(w.Aborting);
  s.SetPosition(0);
  EXPECT_TRUE(IsDCX(s));
  const int32_t widths[] = {5, 6, 3};
  for (int32_t i = 0; i < 3; ++i) {
    TDcxRun r;
    r.Params.SetImageIndex(i);
    s.SetPosition(0);
    r.Load(s);
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(r.Bitmap.Width(), widths[i]) << i;
  }
}

// The reader takes 1024 page offsets: a 1025th page is refused (abort flag), the file as it was.
TEST(DCXWrite, NoPageBeyondWhatTheReaderTakes) {
  std::unique_ptr<TIEBitmap> a(Picture(2, 1, 2));
  TWrite page;
  const std::vector<uint8_t> pcx = page.Pcx(*a);
  std::vector<uint8_t> dcx(4 + 4 * 1024, 0);
  platform::PutLE32(dcx.data(), 0x3ADE68B1);
  for (uint32_t i = 0; i < 1024; ++i) {
    platform::PutLE32(dcx.data() + 4 + 4 * i, uint32_t(dcx.size()));
    dcx.insert(dcx.end(), pcx.begin(), pcx.end());
  }
  for (int32_t index : {1024, 0}) {
    SCOPED_TRACE(index);
    platform::TMemoryStream s;
    s.Write(dcx.data(), int64_t(dcx.size()));
    s.SetPosition(0);
    TWrite w;
    w.Params.SetImageIndex(index);
    WriteDCXStream(s, *a, w.Params, w.Rec);
    EXPECT_TRUE(w.Aborting);
    ASSERT_EQ(s.Size(), int64_t(dcx.size()));
    EXPECT_EQ(std::memcmp(s.Memory(), dcx.data(), dcx.size()), 0);
  }
}

TEST(DCXProbe, TableMustPointInsideTheStream) {
  auto dcx = [](std::vector<uint32_t> Offsets, size_t Size) {
    std::vector<uint8_t> d(std::max<size_t>(Size, 4 + 4 * Offsets.size()), 0);
    platform::PutLE32(d.data(), 0x3ADE68B1);
    for (size_t i = 0; i < Offsets.size(); ++i) platform::PutLE32(d.data() + 4 + 4 * i, Offsets[i]);
    return d;
  };
  struct TCase {
    std::vector<uint8_t> Data;
    bool Is;
  };
  const TCase cases[] = {
      {dcx({12, 0}, 200), true},
      {dcx({12, 200, 0}, 200), false},  // at the end
      {dcx({0}, 200), false},           // no page
      {dcx({12, 0}, 2), false},         // cut
  };
  for (const TCase& c : cases) {
    platform::TPointerStream s(c.Data.data(), int64_t(c.Data.size()));
    s.SetPosition(0);
    EXPECT_EQ(IsDCX(s), c.Is);
    EXPECT_EQ(s.Position(), 0);
  }
  // A file that is not DCX: the reader aborts, and the writer leaves it alone.
  std::vector<uint8_t> junk(40, 1);
  TDcxRun r;
  r.LoadBytes(junk);
  EXPECT_TRUE(r.Aborting);
  platform::TMemoryStream m;
  m.Write(junk.data(), 40);
  m.SetPosition(0);
  std::unique_ptr<TIEBitmap> p(Picture(2, 2, 2));
  TWrite w;
  WriteDCXStream(m, *p, w.Params, w.Rec);
  EXPECT_TRUE(w.Aborting);
  EXPECT_EQ(m.Size(), 40);
}

TEST(DCXPages, SizesRunToTheNextPage) {
  EXPECT_EQ(DCXPageSizes(500, {300, 100, 200, 100}), (std::vector<int64_t>{200, 100, 100, 100}));
}
