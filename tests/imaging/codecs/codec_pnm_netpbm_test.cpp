/*
 * Checks the anymap reader and writer against the netpbm command line tools. A file is decoded
 * twice, by ReadPXMStream and by pnmtoplainpnm, whose text output is parsed into a TPlain, and
 * Mismatches compares the two results pixel by pixel. The writing tests first save a picture to a
 * temporary directory, let pamfile name its kind, and then decode that file. The tools must be on
 * the path: no test here skips without them, so a missing tool shows up as a failure.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/pnm_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;
using testing_support::TempDir;

namespace {

// A plain (text) netpbm file as netpbm's own pnmtoplainpnm writes it.
struct TPlain {
  char Kind = 0;  // '1', '2' or '3'
  // Width stays 0 when the tool fails, which callers can test for. MaxVal stays 1 for bitmaps,
  // whose header has no such field.
  int32_t Width = 0, Height = 0, MaxVal = 1, Channels = 1;
  // Row by row from the top, with the Channels values of a pixel next to each other.
  std::vector<uint32_t> Samples;
};

// Every call with the same Tmp overwrites the same plain.txt; the result is held in memory, so
// earlier ones stay valid.
TPlain DecodeWithNetpbm(const std::string& Path, const TempDir& Tmp) {
  TPlain p;
  const std::string out = Tmp.File("plain.txt");
  if (std::system(("pnmtoplainpnm '" + Path + "' > '" + out + "' 2>/dev/null").c_str()) != 0) return p;
  const std::vector<uint8_t> d = codec_test::ReadAll(out);
  // Starts after the two magic bytes, or the digit in "P2" would be read as the width.
  size_t i = 2;
  // Gives the next run of digits as a number, skipping whatever stands before it, or -1 at the end
  // of the data.
  auto number = [&]() -> int64_t {
    while (i < d.size() && !std::isdigit(d[i])) ++i;
    if (i >= d.size()) return -1;
    int64_t v = 0;
    while (i < d.size() && std::isdigit(d[i])) v = v * 10 + (d[i++] - '0');
    return v;
  };
  p.Kind = char(d.at(1));
  p.Width = int32_t(number());
  p.Height = int32_t(number());
  if (p.Kind != '1') p.MaxVal = int32_t(number());
  p.Channels = p.Kind == '3' ? 3 : 1;
  const size_t n = size_t(p.Width) * p.Height * p.Channels;
  while (p.Samples.size() < n) {
    // number() would take "101" for one value instead of three pixels, so bits are picked up
    // singly.
    if (p.Kind == '1') {  // bits may stand without separators
      while (i < d.size() && d[i] != '0' && d[i] != '1') ++i;
      if (i >= d.size()) break;
      p.Samples.push_back(d[i++] - '0');
    } else {
      const int64_t v = number();
      // Stopping here leaves Samples shorter than the header promises, which Mismatches answers
      // with -1.
      if (v < 0) break;
      p.Samples.push_back(uint32_t(v));
    }
  }
  return p;
}

using TLoad = testing_support::TCodecRun<ReadPXMStream>;

void LoadFile(const std::string& Path, TLoad& L, bool Native) {
  // Has to be set before the load, since the reader picks the pixel format while reading.
  L.Params.NativePixelFormat = Native;
  L.LoadFile(Path);
}

// Our decode against netpbm's, sample by sample, scaled as the reader scales (truncated).
int64_t Mismatches(TIEBitmap& B, const TPlain& P) {
  // A difference in size or a short sample list gives -1, so a check against 0 fails and the loop
  // below never indexes past Samples. Otherwise the result counts pixels, not channels: a pixel
  // wrong in all three adds 1.
  if (B.Width() != P.Width || B.Height() != P.Height || P.Samples.size() != size_t(P.Width) * P.Height * P.Channels)
    return -1;
  int64_t bad = 0;
  for (int32_t y = 0; y < P.Height; ++y)
    for (int32_t x = 0; x < P.Width; ++x) {
      const size_t at = (size_t(y) * P.Width + x) * P.Channels;
      // For example 500 of maxval 1000 becomes 127 at Top 255 (127.5 cut) and 32767 at Top 65535.
      auto scaled = [&](int c, uint32_t Top) { return uint32_t(uint64_t(P.Samples[at + c]) * Top / P.MaxVal); };
      switch (B.PixelFormat()) {
        case ie1g: {
          // The leftmost pixel is the high bit: x = 9 is bit 6 of byte 1. A set bit is white in
          // the bitmap, while a netpbm 1 is black, hence the comparison with sample 0.
          const bool white = (static_cast<uint8_t*>(B.ScanLine(y))[x / 8] >> (7 - x % 8)) & 1;
          bad += white != (P.Samples[at] == 0);
          break;
        }
        case ie16g: bad += B.GetPixel16(x, y) != scaled(0, 65535); break;
        case ieRGB48: {
          const TRGB48 v = B.GetPixel48(x, y);
          bad += v.r != scaled(0, 65535) || v.g != scaled(1, 65535) || v.b != scaled(2, 65535);
          break;
        }
        default: {
          const TRGB v = B.GetPixel24(x, y);
          // A grey file may load as ie24RGB; green and blue must then equal the one grey sample,
          // so their offsets fall back to 0.
          const int g = P.Channels == 3 ? 1 : 0, b = P.Channels == 3 ? 2 : 0;
          bad += v.r != scaled(0, 255) || v.g != scaled(g, 255) || v.b != scaled(b, 255);
          break;
        }
      }
    }
  return bad;
}

TEST(PnmNetpbmInterop, EveryKindLoadsLikeNetpbmDecodesIt) {
  TempDir tmp;
  // Native changes the expected format in three rows only: p5_1000.pgm, p5_65535.pgm and
  // p6_65535.ppm. The text file p3_65535.ppm stays ie24RGB either way.
  struct TCase {
    const char* File;
    TIEPixelFormat Plain, Native;
  } cases[] = {{"p1.pbm", ie1g, ie1g},
               {"p4.pbm", ie1g, ie1g},
               {"p2_15.pgm", ie24RGB, ie24RGB},
               {"p5_255.pgm", ie24RGB, ie24RGB},
               {"p5_1000.pgm", ie24RGB, ie16g},
               {"p5_65535.pgm", ie24RGB, ie16g},
               {"p3_255.ppm", ie24RGB, ie24RGB},
               {"p3_65535.ppm", ie24RGB, ie24RGB},
               {"p6_15.ppm", ie24RGB, ie24RGB},
               {"p6_255.ppm", ie24RGB, ie24RGB},
               {"p6_65535.ppm", ie24RGB, ieRGB48},
               {"p6_comments.ppm", ie24RGB, ie24RGB}};
  for (const TCase& c : cases) {
    const std::string path = FixturePath(std::string("imaging/pnm/") + c.File);
    const TPlain ref = DecodeWithNetpbm(path, tmp);
    // Width 0 means pnmtoplainpnm failed, so there is nothing to compare with.
    ASSERT_GT(ref.Width, 0) << c.File;
    for (bool native : {false, true}) {
      TLoad l;
      LoadFile(path, l, native);
      ASSERT_FALSE(l.Aborting) << c.File;
      EXPECT_EQ(l.Bitmap.PixelFormat(), native ? c.Native : c.Plain) << c.File << " native " << native;
      EXPECT_EQ(Mismatches(l.Bitmap, ref), 0) << c.File << " native " << native;
    }
  }
  TLoad l;
  LoadFile(FixturePath("imaging/pnm/p6_comments.ppm"), l, false);
  // Comments are kept in file order, so index 1 is the second one in the header.
  ASSERT_TRUE(l.Params.PXMComments);
  ASSERT_EQ(l.Params.PXMComments->Count(), 3);
  EXPECT_EQ(l.Params.PXMComments->Strings(1), "width");
}

// Valid for ie1g bitmaps only; true is white.
bool Bit(TIEBitmap& B, int32_t x, int32_t y) {
  return (static_cast<uint8_t*>(B.ScanLine(y))[x / 8] >> (7 - x % 8)) & 1;
}

TEST(PnmNetpbmInterop, WrittenFilesPassPamfileAndDecodeEqual) {
  TempDir tmp;
  TIEBitmap rgb(9, 4, ie24RGB);
  // The largest values are 160, 180 and 168, so no channel wraps and neighbouring pixels differ.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 9; ++x) rgb.SetPixel24(x, y, TRGB{uint8_t(x * 20), uint8_t(y * 60), uint8_t(x * y * 7)});
  // One sample per pixel gives a greymap for a grey image only: a colour image stays colour.
  struct TCase {
    const char* Name;
    TIEPixelFormat Pf;
    int32_t Bps, Spp;
    const char* Kind;
  } cases[] = {{"bits", ie1g, 1, 1, "PBM raw"},
               {"grey", ie8g, 8, 1, "PGM raw"},
               {"colour-one-sample", ie24RGB, 8, 1, "PPM raw"},
               {"colour", ie24RGB, 8, 3, "PPM raw"},
               {"deep", ieRGB48, 16, 3, "PPM raw"}};
  for (const TCase& c : cases) {
    TIEBitmap b;
    EXPECT_TRUE(b.Assign(&rgb));
    EXPECT_TRUE(b.SetPixelFormat(c.Pf));
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.Bps;
    params.SamplesPerPixel = c.Spp;
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    // The record only points at the flag, so the flag must outlive the write.
    rec.Aborting = &aborting;
    platform::TMemoryStream s;
    WritePXMStream(s, b, params, rec);
    ASSERT_FALSE(aborting) << c.Name;
    const std::string path = tmp.File(std::string(c.Name) + ".pnm");
    s.SaveToFile(path);
    const std::string info = tmp.File("info.txt");
    ASSERT_EQ(std::system(("pamfile '" + path + "' > '" + info + "' 2>&1").c_str()), 0) << c.Name;
    const std::vector<uint8_t> text = codec_test::ReadAll(info);
    const std::string line(text.begin(), text.end());
    EXPECT_NE(line.find(c.Kind), std::string::npos) << line;
    EXPECT_NE(line.find("9 by 4"), std::string::npos) << line;
    // netpbm reads back what we meant: the pixels (grey as the written grey values).
    const TPlain ref = DecodeWithNetpbm(path, tmp);
    TLoad l;
    // Native loading is needed for the "deep" case, which would otherwise come back as ie24RGB and
    // fail the format check below.
    LoadFile(path, l, true);
    EXPECT_EQ(Mismatches(l.Bitmap, ref), 0) << c.Name;
    // And the pixels we wrote are the pixels we get back.
    if (c.Pf != ie8g) {
      // The ie8g case is left out because an 8-bit greymap loads as ie24RGB even in native mode.
      ASSERT_EQ(l.Bitmap.PixelFormat(), b.PixelFormat()) << c.Name;
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x) {
          if (c.Pf == ieRGB48)
            EXPECT_EQ(l.Bitmap.GetPixel48(x, y), b.GetPixel48(x, y)) << c.Name << " " << x << "," << y;
          else if (c.Pf == ie24RGB)
            EXPECT_EQ(l.Bitmap.GetPixel24(x, y), b.GetPixel24(x, y)) << c.Name << " " << x << "," << y;
          else
            EXPECT_EQ(Bit(l.Bitmap, x, y), Bit(b, x, y)) << c.Name << " " << x << "," << y;
        }
    }
  }
}

// An indexed PNG loads with one sample per pixel in the parameters; saved as an anymap it
// is a pixmap of its colours, as netpbm reads it.
TEST(PnmNetpbmInterop, IndexedPictureSavedAsAnymapKeepsItsColours) {
  TempDir tmp;
  TVoradIrIO io(nullptr);
  io.LoadFromFile(FixturePath("imaging/png/basn3p08.png"));
  ASSERT_FALSE(io.Aborting);
  // The premise of the test: with this value a writer that trusted the parameter alone would
  // produce a greymap.
  ASSERT_EQ(io.Params().SamplesPerPixel, 1);
  const std::string path = tmp.File("p.ppm");
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting);
  const std::string info = tmp.File("info.txt");
  ASSERT_EQ(std::system(("pamfile '" + path + "' > '" + info + "' 2>&1").c_str()), 0);
  const std::vector<uint8_t> text = codec_test::ReadAll(info);
  EXPECT_NE(std::string(text.begin(), text.end()).find("PPM raw"), std::string::npos);
  const TPlain ref = DecodeWithNetpbm(path, tmp);
  ASSERT_EQ(ref.Kind, '3');
  TLoad l;
  // The expected colours come from a separate pixmap of the same picture, so the saved file itself
  // is decoded by netpbm alone.
  LoadFile(FixturePath("imaging/png/basn3p08.pnm"), l, false);
  EXPECT_EQ(Mismatches(l.Bitmap, ref), 0);
}

}  // namespace
