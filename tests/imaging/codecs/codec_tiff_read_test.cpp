#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_test_pnm.h"
#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/png/png_reader.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_ifd.h"
#include "platform/rtl/stream.h"

using namespace imaging;
using codec_test::MaxChannelDiff;
using testing_support::FixturePath;

namespace {

std::string Reader(const std::string& Name) { return FixturePath("imaging/tiff/reader/" + Name); }

struct TLoad {
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  std::atomic<bool> Aborting{false};
  int32_t Pages = 0;
};

// The registry's TIFF entry: pixels, with the alpha mask moved into the alpha channel.
void LoadStream(platform::TStream& S, TLoad& L) {
  TIEProgressRec rec;
  rec.Aborting = &L.Aborting;
  int32_t pages = 0;
  TIEMask* mask = nullptr;
  ReadTIFFStream(&L.Bitmap, S, pages, false, mask, rec, L.Params, false, false, false);
  L.Pages = pages;
  IEAdoptTransparencyMask(L.Bitmap, mask);
}

void LoadFile(const std::string& Path, TLoad& L) {
  platform::TMemoryStream s;
  s.LoadFromFile(Path);
  LoadStream(s, L);
}

struct TMatrixCase {
  const char* Name;
  int32_t Tolerance;
  bool Alpha;
};

class TIFFReadMatrix : public testing::TestWithParam<TMatrixCase> {};

// Files of the libtiff tools and ImageMagick decode to what ImageMagick decodes of them.
TEST_P(TIFFReadMatrix, MatchesTheToolsDecode) {
  const TMatrixCase& c = GetParam();
  TLoad l;
  LoadFile(Reader(std::string(c.Name) + ".tif"), l);
  ASSERT_FALSE(l.Aborting);
  const codec_test::TRef ref = codec_test::ReadPNM(Reader(std::string(c.Name) + ".ppm"));
  ASSERT_TRUE(ref.Ok);
  EXPECT_LE(MaxChannelDiff(l.Bitmap, ref), c.Tolerance);
  EXPECT_EQ(l.Bitmap.HasAlphaChannel(), c.Alpha);
  if (c.Alpha) {
    const codec_test::TRef alpha = codec_test::ReadPNM(Reader(std::string(c.Name) + ".alpha.pgm"));
    ASSERT_TRUE(alpha.Ok);
    EXPECT_EQ(codec_test::AlphaDiffCount(l.Bitmap, alpha), 0);
  }
}

// JPEG pages may differ by a level where another decoder rounds differently; the CMYK page
// by the rounding of the ink formula; 16-bit colour maps by the rounding of their high bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, TIFFReadMatrix,
    testing::Values(TMatrixCase{"rgb-none", 0, false}, TMatrixCase{"rgb-lzw", 0, false},
                    TMatrixCase{"rgb-lzw-pred", 0, false}, TMatrixCase{"rgb-packbits", 0, false},
                    TMatrixCase{"rgb-zip", 0, false}, TMatrixCase{"rgb-zip-pred", 0, false},
                    TMatrixCase{"rgb-jpeg-ycbcr", 1, false}, TMatrixCase{"rgb-jpeg-rgb", 1, false},
                    TMatrixCase{"rgb-tiles-none", 0, false}, TMatrixCase{"rgb-tiles-lzw", 0, false},
                    TMatrixCase{"rgb-tiles-jpeg", 1, false}, TMatrixCase{"rgb-planar-none", 0, false},
                    TMatrixCase{"rgb-planar-lzw", 0, false}, TMatrixCase{"rgb-be-lzw", 0, false},
                    TMatrixCase{"rgb-be-tiles-zip", 0, false}, TMatrixCase{"rgb16-none", 0, false},
                    TMatrixCase{"gray2-none", 0, false}, TMatrixCase{"gray4-none", 0, false},
                    TMatrixCase{"gray4-zip", 0, false}, TMatrixCase{"gray8-none", 0, false},
                    TMatrixCase{"gray8-miniswhite", 0, false}, TMatrixCase{"gray16-none", 0, false},
                    TMatrixCase{"gray16-be-lzw", 0, false}, TMatrixCase{"bw-none", 0, false},
                    TMatrixCase{"bw-none-miniswhite", 0, false}, TMatrixCase{"bw-packbits", 0, false},
                    TMatrixCase{"bw-g3", 0, false}, TMatrixCase{"bw-g3-2d", 0, false},
                    TMatrixCase{"bw-g4", 0, false}, TMatrixCase{"bw-g4-lsb", 0, false},
                    TMatrixCase{"bw-g4-miniswhite", 0, false}, TMatrixCase{"pal4-none", 0, false},
                    TMatrixCase{"pal8-lzw", 1, false}, TMatrixCase{"rgba-unassoc", 0, true},
                    TMatrixCase{"rgba-assoc", 1, true}, TMatrixCase{"rgba16-zip", 0, true},
                    TMatrixCase{"rgba16-tiles", 0, true}, TMatrixCase{"graya8-none", 0, true},
                    TMatrixCase{"cmyk8-lzw", 1, false}),
    [](const testing::TestParamInfo<TMatrixCase>& I) {
      std::string n = I.param.Name;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

// Files of another writer agree with their reference pictures.
TEST(TIFFRead, SharedFilesMatchTheirPNG) {
  struct TCase {
    const char* Tiff;
    const char* Png;
  };
  for (const TCase c : {TCase{"bw-uncompressed.tiff", "bw-gopher.png"}, TCase{"bw-packbits.tiff", "bw-gopher.png"},
                        TCase{"bw-deflate.tiff", "bw-gopher.png"}, TCase{"video-001.tiff", "video-001.png"},
                        TCase{"video-001-uncompressed.tiff", "video-001.png"}}) {
    SCOPED_TRACE(c.Tiff);
    TIEBitmap png;
    TIOParamsVals pp(nullptr);
    std::atomic<bool> pngAbort{false};
    TIEProgressRec rec;
    rec.Aborting = &pngAbort;
    platform::TMemoryStream s;
    s.LoadFromFile(FixturePath(std::string("imaging/tiff/shared/") + c.Png));
    ReadPNGStream(s, png, pp, false, rec);
    ASSERT_FALSE(pngAbort);
    TLoad l;
    LoadFile(FixturePath(std::string("imaging/tiff/shared/") + c.Tiff), l);
    ASSERT_FALSE(l.Aborting);
    ASSERT_EQ(l.Bitmap.Width(), png.Width());
    ASSERT_EQ(l.Bitmap.Height(), png.Height());
    int64_t wrong = 0;
    for (int32_t y = 0; y < png.Height(); ++y)
      for (int32_t x = 0; x < png.Width(); ++x) {
        uint8_t a[3], b[3];
        codec_test::PixelRGB(l.Bitmap, x, y, a);
        codec_test::PixelRGB(png, x, y, b);
        wrong += std::memcmp(a, b, 3) != 0;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(TIFFRead, PagesAreCountedAndChosenByIndex) {
  TLoad second;
  second.Params.TIFFImageIndex = 1;
  LoadFile(Reader("three-pages.tif"), second);
  ASSERT_FALSE(second.Aborting);
  EXPECT_EQ(second.Pages, 3);
  EXPECT_EQ(second.Params.ImageCount, 3);
  ASSERT_EQ(second.Bitmap.Width(), 11);
  ASSERT_EQ(second.Bitmap.Height(), 5);
  uint8_t px[3];
  codec_test::PixelRGB(second.Bitmap, 10, 4, px);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
  EXPECT_EQ(px[2], 0);

  // A page past the end is a failure that leaves the bitmap as it was.
  TLoad missing;
  EXPECT_TRUE(missing.Bitmap.Allocate(2, 2, ie8g));
  missing.Bitmap.Fill(77);
  missing.Params.TIFFImageIndex = 5;
  LoadFile(Reader("three-pages.tif"), missing);
  EXPECT_TRUE(missing.Aborting);
  EXPECT_EQ(missing.Pages, 3);
  ASSERT_EQ(missing.Bitmap.Width(), 2);
  EXPECT_EQ(missing.Bitmap.PixelFormat(), ie8g);
  EXPECT_EQ(static_cast<uint8_t*>(missing.Bitmap.ScanLine(1))[1], 77);
}

// Tiles of 256 x 256 over a 600 x 400 page: six, the edge ones cut, each readable alone.
TEST(TIFFRead, TiledPageEqualsItsStrippedCopy) {
  TLoad strips, tiles;
  LoadFile(Reader("big-strips.tif"), strips);
  LoadFile(Reader("big-tiles256.tif"), tiles);
  ASSERT_FALSE(strips.Aborting);
  ASSERT_FALSE(tiles.Aborting);
  ASSERT_EQ(tiles.Bitmap.Width(), 600);
  ASSERT_EQ(tiles.Bitmap.Height(), 400);
  for (int32_t y = 0; y < 400; ++y)
    ASSERT_EQ(std::memcmp(strips.Bitmap.ScanLine(y), tiles.Bitmap.ScanLine(y), 600 * 3), 0) << "row " << y;

  for (int32_t t = 0; t < 7; ++t) {
    SCOPED_TRACE(t);
    TLoad one;
    one.Params.TIFFGetTile = t;
    LoadFile(Reader("big-tiles256.tif"), one);
    if (t == 6) {
      // There are six tiles: a seventh has no data and is no picture.
      EXPECT_TRUE(one.Aborting);
      continue;
    }
    ASSERT_FALSE(one.Aborting);
    ASSERT_EQ(one.Bitmap.Width(), 256);
    const int32_t tx = (t % 3) * 256, ty = (t / 3) * 256;
    for (int32_t y = 0; y < 256 && ty + y < 400; ++y) {
      const int32_t w = std::min(256, 600 - tx);
      ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(strips.Bitmap.ScanLine(ty + y)) + tx * 3, one.Bitmap.ScanLine(y),
                            size_t(w) * 3),
                0)
          << "row " << y;
    }
  }
}

// A resolution per centimetre gives the DPI, and the EXIF resolution keeps its value and
// unit: saved again it is 118.11 per centimetre, not the DPI per centimetre.
TEST(TIFFRead, ResolutionInCentimetresIsReadAsDpi) {
  for (const char* name : {"res-cm.tif", "res-cm-exif.tif"}) {
    SCOPED_TRACE(name);
    TLoad l;
    LoadFile(Reader(name), l);
    ASSERT_FALSE(l.Aborting);
    EXPECT_EQ(l.Params.DpiX, 300);
    EXPECT_EQ(l.Params.DpiY, 300);
    EXPECT_EQ(l.Params.EXIFResolutionUnit, 3);
    EXPECT_NEAR(l.Params.EXIFXResolution, 118.11, 1e-4);
    EXPECT_NEAR(l.Params.EXIFYResolution, 118.11, 1e-4);
    platform::TMemoryStream out;
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    WriteTIFFStream(out, false, &l.Bitmap, l.Params, rec);
    ASSERT_FALSE(aborting);
    TIFFIFDReader ifd(out, true, 0);
    int32_t pages = 0;
    ASSERT_TRUE(ifd.TIFFLoadIFD(0, uint32_t(static_cast<const uint8_t*>(out.Memory())[4] |
                                            static_cast<const uint8_t*>(out.Memory())[5] << 8),
                                pages));
    const double perUnit = ifd.TIFFGetRational(282, 0);
    const int32_t unit = ifd.TIFFGetInteger(296, 0);
    EXPECT_NEAR(unit == 3 ? perUnit * 2.54 : perUnit, 300, 0.01) << perUnit << " per unit " << unit;
  }
}

// Make, model, date, artist, copyright, the Windows texts and the orientation are read from
// the page being loaded, which here has no EXIF directory.
TEST(TIFFRead, CameraTagsComeFromThePageLoaded) {
  TLoad first;
  LoadFile(Reader("meta-pages.tif"), first);
  ASSERT_FALSE(first.Aborting);
  EXPECT_FALSE(first.Params.HasEXIFData);
  EXPECT_EQ(first.Params.EXIFMake, "Maker Zero");
  EXPECT_EQ(first.Params.EXIFModel, "Model Zero");
  EXPECT_EQ(first.Params.EXIFDateTime, "2021:02:03 04:05:06");
  EXPECT_EQ(first.Params.EXIFArtist, "Artist Zero");
  EXPECT_EQ(first.Params.EXIFCopyright, "(c) Zero");
  EXPECT_EQ(first.Params.EXIFXPTitle, u"Title Zero");
  EXPECT_EQ(first.Params.EXIFXPAuthor, u"Author Zero");
  EXPECT_EQ(first.Params.EXIFOrientation, 6);
  TLoad second;
  second.Params.TIFFImageIndex = 1;
  LoadFile(Reader("meta-pages.tif"), second);
  ASSERT_FALSE(second.Aborting);
  EXPECT_EQ(second.Params.EXIFMake, "Maker One");
  EXPECT_EQ(second.Params.EXIFModel, "Model One");
  EXPECT_EQ(second.Params.EXIFArtist, "");
  EXPECT_EQ(second.Params.EXIFXPTitle, u"");
  EXPECT_EQ(second.Params.EXIFOrientation, 3);
}

// Orientation 6 (row 0 on the right): kept as stored unless the params ask for it to be
// applied; the orientation in the params stays the file's.
TEST(TIFFRead, OrientationIsAppliedOnRequest) {
  const codec_test::TRef ref = codec_test::ReadPNM(Reader("rgb-none.ppm"));
  TLoad stored, turned;
  LoadFile(Reader("orient6.tif"), stored);
  turned.Params.TIFFEnableAdjustOrientation = true;
  LoadFile(Reader("orient6.tif"), turned);
  ASSERT_FALSE(stored.Aborting);
  ASSERT_FALSE(turned.Aborting);
  EXPECT_EQ(stored.Params.TIFFOrientation, 6);
  EXPECT_EQ(turned.Params.TIFFOrientation, 6);
  EXPECT_EQ(MaxChannelDiff(stored.Bitmap, ref), 0);
  ASSERT_EQ(turned.Bitmap.Width(), ref.Height);
  ASSERT_EQ(turned.Bitmap.Height(), ref.Width);
  int64_t wrong = 0;
  for (int32_t y = 0; y < turned.Bitmap.Height(); ++y)
    for (int32_t x = 0; x < turned.Bitmap.Width(); ++x) {
      uint8_t px[3];
      codec_test::PixelRGB(turned.Bitmap, x, y, px);
      wrong += std::memcmp(px, &ref.RGB[(size_t(ref.Height - 1 - x) * ref.Width + y) * 3], 3) != 0;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(TIFFRead, NativeFormatsKeepPaletteGreyAndWords) {
  struct TCase {
    const char* Name;
    TIEPixelFormat Format;
  };
  for (const TCase c : {TCase{"pal8-lzw", ie8p}, TCase{"gray8-miniswhite", ie8g}, TCase{"gray16-be-lzw", ie16g},
                        TCase{"rgb16-none", ieRGB48}, TCase{"bw-g4", ie1g}}) {
    SCOPED_TRACE(c.Name);
    TLoad l;
    l.Params.NativePixelFormat = true;
    LoadFile(Reader(std::string(c.Name) + ".tif"), l);
    ASSERT_FALSE(l.Aborting);
    EXPECT_EQ(l.Bitmap.PixelFormat(), c.Format);
    if (c.Format != ieRGB48) {
      EXPECT_LE(MaxChannelDiff(l.Bitmap, codec_test::ReadPNM(Reader(std::string(c.Name) + ".ppm"))), c.Format == ie8p);
    }
  }
}

TEST(TIFFRead, CameraTagsOfTheEXIFDirectoryAreRead) {
  TLoad l;
  LoadFile(Reader("exif.tif"), l);
  ASSERT_FALSE(l.Aborting);
  EXPECT_EQ(l.Params.EXIFMake, "Ravelt");
  EXPECT_EQ(l.Params.EXIFModel, "Test rig");
  EXPECT_DOUBLE_EQ(l.Params.EXIFExposureTime, 1.0 / 125);
  EXPECT_EQ(l.Params.EXIFGPSLatitudeRef, "N");
  EXPECT_EQ(MaxChannelDiff(l.Bitmap, codec_test::ReadPNM(Reader("rgb-none.ppm"))), 0);
}

// --- hand-made structures -------------------------------------------------------------

// A little-endian TIFF built entry by entry: directories at the offsets the test chooses.
class TTiffBuilder {
public:
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
  };
  std::vector<uint8_t> Bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};

  void U16(size_t At, uint32_t V) { Put(At, V, 2); }
  void U32(size_t At, uint32_t V) { Put(At, V, 4); }
  size_t Append(const std::vector<uint8_t>& Data) {
    const size_t at = Bytes.size();
    Bytes.insert(Bytes.end(), Data.begin(), Data.end());
    return at;
  }
  // Writes a directory at the end; returns its offset. Next is patched later when needed.
  size_t Directory(const std::vector<TEntry>& Entries, uint32_t Next = 0) {
    const size_t at = Bytes.size();
    Bytes.resize(at + 2 + 12 * Entries.size() + 4);
    U16(at, uint32_t(Entries.size()));
    for (size_t i = 0; i < Entries.size(); ++i) {
      const size_t e = at + 2 + 12 * i;
      U16(e, Entries[i].Tag);
      U16(e + 2, Entries[i].Type);
      U32(e + 4, Entries[i].Count);
      U32(e + 8, Entries[i].Value);
    }
    U32(at + 2 + 12 * Entries.size(), Next);
    return at;
  }
  void NextOf(size_t Dir, uint32_t Next) { U32(Dir + 2 + 12 * (Bytes[Dir] | Bytes[Dir + 1] << 8), Next); }

private:
  void Put(size_t At, uint32_t V, int32_t N) {
    for (int32_t k = 0; k < N; ++k) Bytes[At + size_t(k)] = uint8_t(V >> (8 * k));
  }
};

// An 4 x 2 grey page of the given layout with its pixels at the end of the file.
std::vector<TTiffBuilder::TEntry> GreyPage(uint32_t Data, uint32_t Bits = 8, uint32_t Width = 4, uint32_t Height = 2) {
  return {{256, 4, 1, Width}, {257, 4, 1, Height}, {258, 3, 1, Bits}, {259, 3, 1, 1},
          {262, 3, 1, 1},     {273, 4, 1, Data},   {277, 3, 1, 1},    {279, 4, 1, Width * Height * Bits / 8}};
}

void LoadBytes(const std::vector<uint8_t>& Bytes, TLoad& L) {
  platform::TPointerStream s(Bytes.data(), int64_t(Bytes.size()));
  LoadStream(s, L);
}

// A chain that returns to an earlier directory ends there; the pages before it still count.
TEST(TIFFRead, LoopingDirectoryChainsEnd) {
  for (const bool self : {false, true}) {
    SCOPED_TRACE(self ? "self" : "A-B-A");
    TTiffBuilder b;
    const size_t data = b.Append({10, 20, 30, 40, 50, 60, 70, 80});
    const size_t a = b.Directory(GreyPage(uint32_t(data)));
    b.U32(4, uint32_t(a));
    if (self) {
      b.NextOf(a, uint32_t(a));
    } else {
      const size_t second = b.Directory(GreyPage(uint32_t(data)), uint32_t(a));
      b.NextOf(a, uint32_t(second));
    }
    TLoad l;
    l.Params.TIFFImageIndex = 7;
    LoadBytes(b.Bytes, l);
    EXPECT_TRUE(l.Aborting);
    EXPECT_EQ(l.Pages, self ? 1 : 2);
    TLoad first;
    LoadBytes(b.Bytes, first);
    ASSERT_FALSE(first.Aborting);
    EXPECT_EQ(first.Pages, self ? 1 : 2);
    EXPECT_EQ(static_cast<uint8_t*>(first.Bitmap.ScanLine(1))[3 * 3], 80);
  }
}

// Layouts the reader has no conversion for, and sizes the data could never fill, are refused
// before anything is allocated: the bitmap stays as it was.
TEST(TIFFRead, RefusedPagesLeaveTheBitmapUntouched) {
  struct TCase {
    const char* What;
    std::vector<TTiffBuilder::TEntry> Extra;
    uint32_t Bits, Width, Height;
  };
  const std::vector<TCase> cases = {
      {"12 bits per sample", {}, 12, 4, 2},
      {"YCbCr 2 x 2 uncompressed", {{262, 3, 1, 6}, {277, 3, 1, 3}}, 8, 4, 2},
      {"floating-point predictor", {{317, 3, 1, 3}, {259, 3, 1, 5}}, 8, 4, 2},
      {"unknown compression", {{259, 3, 1, 34676}}, 8, 4, 2},
      {"palette without colour map", {{262, 3, 1, 3}}, 8, 4, 2},
      {"samples per pixel 200", {{277, 3, 1, 200}}, 8, 4, 2},
      {"100000 x 100000 from 8 bytes", {}, 8, 100000, 100000},
      {"planar configuration 3", {{284, 3, 1, 3}, {277, 3, 1, 3}, {262, 3, 1, 2}}, 8, 4, 2},
      {"planar RGB with one strip for three planes", {{284, 3, 1, 2}, {277, 3, 1, 3}, {262, 3, 1, 2}}, 8, 4, 2},
      {"no strip offsets", {{273, 4, 0, 0}}, 8, 4, 2},
      // JPEG pages are decoded into 24-bit pixels whatever their bits per sample say.
      {"JPEG page of 5000 x 5000 from 8 bytes", {{258, 3, 1, 1}, {259, 3, 1, 7}}, 1, 5000, 5000},
      {"old-style JPEG page of 5000 x 5000", {{258, 3, 1, 1}, {259, 3, 1, 6}, {513, 4, 1, 8}, {514, 4, 1, 8}}, 1,
       5000, 5000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTiffBuilder b;
    const size_t data = b.Append({1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<TTiffBuilder::TEntry> entries = GreyPage(uint32_t(data), c.Bits, c.Width, c.Height);
    // Later entries of the same tag win: put them first and drop the defaults.
    for (const TTiffBuilder::TEntry& e : c.Extra)
      for (TTiffBuilder::TEntry& d : entries)
        if (d.Tag == e.Tag) d = e;
    for (const TTiffBuilder::TEntry& e : c.Extra) {
      bool have = false;
      for (const TTiffBuilder::TEntry& d : entries) have = have || d.Tag == e.Tag;
      if (!have) entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.Tag < y.Tag; });
    b.U32(4, uint32_t(b.Directory(entries)));
    TLoad l;
    EXPECT_TRUE(l.Bitmap.Allocate(3, 3, ie24RGB));
    l.Bitmap.SetPixel24(2, 2, TRGB{0x56, 0x34, 0x12});
    LoadBytes(b.Bytes, l);
    EXPECT_TRUE(l.Aborting);
    ASSERT_EQ(l.Bitmap.Width(), 3);
    EXPECT_EQ(l.Bitmap.PixelFormat(), ie24RGB);
    EXPECT_FALSE(l.Bitmap.HasAlphaChannel());
    TRGB p = l.Bitmap.GetPixel24(2, 2);
    EXPECT_EQ(p.r, 0x12);
  }
}

// Damaged headers and cut-short files end cleanly: a flag, never a crash.
TEST(TIFFRead, DamagedStructuresSetTheAbortFlag) {
  TLoad bad;
  LoadBytes({'X', 'X', 42, 0, 8, 0, 0, 0}, bad);
  EXPECT_TRUE(bad.Aborting);

  // Differing BitsPerSample values.
  TTiffBuilder b;
  const size_t bps = b.Append({8, 0, 8, 0, 16, 0});
  const size_t data = b.Append(std::vector<uint8_t>(64, 1));
  b.U32(4, uint32_t(b.Directory({{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 3, uint32_t(bps)}, {262, 3, 1, 2},
                                  {273, 4, 1, uint32_t(data)}, {277, 3, 1, 3}})));
  TLoad mixed;
  LoadBytes(b.Bytes, mixed);
  EXPECT_TRUE(mixed.Aborting);

  // A strip table that claims two billion entries in a file of a hundred bytes.
  TTiffBuilder huge;
  const size_t pixels = huge.Append({1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<TTiffBuilder::TEntry> page = GreyPage(uint32_t(pixels));
  page[5] = {273, 4, 0x7FFFFFFF, uint32_t(pixels)};
  huge.U32(4, uint32_t(huge.Directory(page)));
  TLoad table;
  LoadBytes(huge.Bytes, table);
  EXPECT_TRUE(table.Aborting);

  // Found by the fuzz target: a page of huge width in many strips, read in turn, a planar
  // page whose planes have no data, and tall deflate tiles of a few bytes each.
  for (const char* name : {"fuzz-wide-page.tif", "fuzz-empty-planes.tif", "fuzz-deflate-tiles.tif"}) {
    TLoad found;
    LoadFile(Reader(name), found);
  }

  platform::TMemoryStream whole;
  whole.LoadFromFile(Reader("rgb-lzw-pred.tif"));
  const auto* p = static_cast<const uint8_t*>(whole.Memory());
  for (int64_t n = 0; n < whole.Size(); n += 97) {
    TLoad cut;
    LoadBytes(std::vector<uint8_t>(p, p + n), cut);
  }
}

// The first page of a little-endian file laid out again as header, directory, the
// directory's values, then the strips or tiles in order: cut short, such a file loses
// image data, not its directory.
std::vector<uint8_t> DataLast(const std::vector<uint8_t>& In) {
  platform::TPointerStream s(In.data(), int64_t(In.size()));
  TIFFIFDReader r(s, true, 0);
  int32_t pages = 0;
  EXPECT_TRUE(r.TIFFLoadIFD(0, uint32_t(In[4] | In[5] << 8 | In[6] << 16 | In[7] << 24), pages));
  const bool tiled = r.TIFFFindTag(324) >= 0;
  const uint16_t offsetTag = tiled ? 324 : 273, countTag = tiled ? 325 : 279;
  const std::vector<int32_t> offsets = r.TIFFGetIntegerArray(offsetTag), counts = r.TIFFGetIntegerArray(countTag);
  std::vector<TIFFIFDEntry> entries = r.Entries;
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [](std::vector<uint8_t>& B, size_t At, uint32_t V, int N) {
    for (int k = 0; k < N; ++k) B[At + size_t(k)] = uint8_t(V >> (8 * k));
  };
  size_t at = 8 + 2 + 12 * entries.size() + 4;
  std::vector<uint8_t> values;
  size_t offsetArray = 0;
  for (TIFFIFDEntry& e : entries) {
    if (e.Tag == offsetTag) {
      e.Type = 4;
      if (e.Count > 1) offsetArray = at + values.size(), e.Value = uint32_t(offsetArray);
      values.resize(values.size() + (e.Count > 1 ? 4 * size_t(e.Count) : 0));
      continue;
    }
    const std::vector<uint8_t> raw = r.TIFFGetRawBytes(e.Tag);
    if (raw.size() <= 4) continue;
    e.Value = uint32_t(at + values.size());
    values.insert(values.end(), raw.begin(), raw.end());
    if (values.size() & 1) values.push_back(0);
  }
  out.resize(at);
  put(out, 8, uint32_t(entries.size()), 2);
  out.insert(out.end(), values.begin(), values.end());
  std::vector<uint32_t> placed;
  for (size_t i = 0; i < offsets.size(); ++i) {
    placed.push_back(uint32_t(out.size()));
    const auto from = In.begin() + offsets[i];
    out.insert(out.end(), from, from + counts[i]);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    TIFFIFDEntry& e = entries[i];
    if (e.Tag == offsetTag && e.Count == 1) e.Value = placed[0];
    const size_t p = 10 + 12 * i;
    put(out, p, e.Tag, 2);
    put(out, p + 2, e.Type, 2);
    put(out, p + 4, uint32_t(e.Count), 4);
    put(out, p + 8, e.Value, 4);
  }
  for (size_t i = 0; offsetArray && i < placed.size(); ++i) put(out, offsetArray + 4 * i, placed[i], 4);
  return out;
}

// A file whose strips or tiles are cut short loads what its data hold and sets the abort flag:
// the rows of the whole strips and tiles before the damage are kept, and so are the rows
// of the damaged strip that its data still give.
TEST(TIFFRead, CutShortDataSetsTheAbortFlagAndKeepsTheRowsDecoded) {
  struct TCase {
    const char* Name;
    int32_t WholeRows;  // rows decoded from data before the cut
  };
  // The last 16 bytes are the end of the last strip or tile: 22 of the 23 rows stay whole
  // (all 23 for tiles, whose cut rows lie below the page); a fax strip keeps its rows up to
  // the cut, a deflate strip of 33 bytes no row.
  for (const TCase c : {TCase{"rgb-none", 22}, TCase{"rgb-lzw", 22}, TCase{"rgb-packbits", 22}, TCase{"rgb-zip", 22},
                        TCase{"rgb-tiles-none", 23}, TCase{"rgb-tiles-lzw", 23}, TCase{"rgb-planar-lzw", 22},
                        TCase{"pal8-lzw", 22}, TCase{"gray4-zip", 0}, TCase{"bw-g3", 18}, TCase{"bw-g3-2d", 17}}) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> whole = DataLast(codec_test::ReadAll(Reader(std::string(c.Name) + ".tif")));
    const codec_test::TRef ref = codec_test::ReadPNM(Reader(std::string(c.Name) + ".ppm"));
    TLoad all;
    LoadBytes(whole, all);
    ASSERT_FALSE(all.Aborting);
    ASSERT_LE(MaxChannelDiff(all.Bitmap, ref), 1);
    TLoad cut;
    LoadBytes(std::vector<uint8_t>(whole.begin(), whole.end() - 16), cut);
    EXPECT_TRUE(cut.Aborting);
    ASSERT_EQ(cut.Bitmap.Width(), ref.Width);
    for (int32_t y = 0; y < c.WholeRows; ++y)
      for (int32_t x = 0; x < ref.Width; ++x) {
        uint8_t a[3], b[3];
        codec_test::PixelRGB(cut.Bitmap, x, y, a);
        codec_test::PixelRGB(all.Bitmap, x, y, b);
        ASSERT_EQ(std::memcmp(a, b, 3), 0) << x << "," << y;
      }
  }
}

// A file cut short while it is being read (here by the progress handler, as another program
// might truncate it) is damage too: the abort flag is set and the rows read before stay. An
// uncompressed strip is read a block at a time; a block the stream no longer holds was taken
// for the end of the strip, and the page was reported whole with its last 238 rows black.
TEST(TIFFRead, AFileCutShortWhileItLoadsSetsTheAbortFlag) {
  constexpr int32_t W = 4000, H = 500;
  std::vector<uint8_t> pixels(size_t(W) * H);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 / 5);
  TTiffBuilder b;
  const size_t data = b.Append(pixels);
  b.U32(4, uint32_t(b.Directory(GreyPage(uint32_t(data), 8, W, H))));
  platform::TMemoryStream s;
  s.WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
  s.SetPosition(0);
  struct TCutter {
    platform::TMemoryStream* Stream;
    int64_t CutAt;
    bool Done = false;
    void Progress(platform::TObject*, int32_t Percent) {
      if (Done || Percent < 20) return;
      Done = true;
      Stream->SetSize(CutAt);
    }
  } cutter{&s, int64_t(data) + int64_t(W) * (H / 2)};
  TLoad l;
  TIEProgressRec rec;
  rec.Aborting = &l.Aborting;
  rec.fOnProgress = TIEProgressEvent(&cutter, &TCutter::Progress);
  TIEMask* mask = nullptr;
  ReadTIFFStream(&l.Bitmap, s, l.Pages, false, mask, rec, l.Params, false, false, false);
  ASSERT_TRUE(cutter.Done);
  EXPECT_TRUE(l.Aborting);
  ASSERT_EQ(l.Bitmap.Height(), H);
  EXPECT_EQ(l.Bitmap.GetPixel24(W - 1, 200).r, pixels[size_t(200) * W + W - 1]);
}

// Little-endian SHORT and LONG values as bytes, for arrays the directory points to.
std::vector<uint8_t> Shorts(std::initializer_list<uint32_t> V) {
  std::vector<uint8_t> b;
  for (uint32_t v : V) b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
  return b;
}
std::vector<uint8_t> Ints(std::initializer_list<uint32_t> V) {
  std::vector<uint8_t> b;
  for (uint32_t v : V)
    for (int32_t k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
  return b;
}

// Uncompressed one-row pages of the layouts the sample conversion handles, against the
// pixels (and alpha) their samples mean.
TEST(TIFFRead, SampleLayoutsConvertToRGB) {
  struct TCase {
    const char* What;
    std::function<std::vector<TTiffBuilder::TEntry>(TTiffBuilder&)> Page;
    std::vector<std::array<int32_t, 3>> Pixels;  // r, g, b of the first pixels
    std::vector<int32_t> Alpha;                   // empty: no alpha channel
    int32_t Tolerance;
  };
  using E = TTiffBuilder::TEntry;
  auto page = [](TTiffBuilder& B, uint32_t W, uint32_t Photometric, uint32_t Samples,
                 std::initializer_list<uint32_t> Bits, const std::vector<uint8_t>& Data) {
    // One or two SHORTs sit in the value field.
    const uint32_t bits = Bits.size() == 1   ? *Bits.begin()
                          : Bits.size() == 2 ? *Bits.begin() | *(Bits.begin() + 1) << 16
                                             : uint32_t(B.Append(Shorts(Bits)));
    const uint32_t data = uint32_t(B.Append(Data));
    return std::vector<E>{{256, 4, 1, W},           {257, 4, 1, 1}, {258, 3, uint32_t(Bits.size()), bits},
                          {259, 3, 1, 1},           {262, 3, 1, Photometric}, {273, 4, 1, data},
                          {277, 3, 1, Samples},     {279, 4, 1, uint32_t(Data.size())}};
  };
  // An unassociated alpha sample.
  auto alpha = [](std::vector<E> Entries) {
    Entries.push_back({338, 3, 1, 2});
    return Entries;
  };
  // The page's data cut into Planes planes of equal size, one strip each.
  auto planar = [](TTiffBuilder& B, std::vector<E> Entries, uint32_t Planes) {
    const uint32_t first = Entries[5].Value, size = Entries[7].Value / Planes;
    std::vector<uint8_t> offsets, counts;
    for (uint32_t p = 0; p < Planes; ++p) {
      const std::vector<uint8_t> o = Ints({first + p * size}), n = Ints({size});
      offsets.insert(offsets.end(), o.begin(), o.end());
      counts.insert(counts.end(), n.begin(), n.end());
    }
    Entries[5] = {273, 4, Planes, uint32_t(B.Append(offsets))};
    Entries[7] = {279, 4, Planes, uint32_t(B.Append(counts))};
    Entries.push_back({284, 3, 1, 2});
    return Entries;
  };
  const std::vector<TCase> cases = {
      {"YCbCr without subsampling",
       [&](TTiffBuilder& B) {
         auto e = page(B, 2, 6, 3, {8, 8, 8}, {128, 128, 128, 100, 128, 200});
         e.push_back({530, 3, 2, 1 | 1 << 16});
         return e;
       },
       {{128, 128, 128}, {201, 49, 100}}, {}, 2},
      {"YCbCr halved across",
       [&](TTiffBuilder& B) {
         auto e = page(B, 2, 6, 3, {8, 8, 8}, {100, 150, 128, 200});
         e.push_back({530, 3, 2, 2 | 1 << 16});
         return e;
       },
       {{201, 49, 100}, {251, 99, 150}}, {}, 2},
      {"palette with alpha",
       [&](TTiffBuilder& B) {
         std::vector<uint8_t> map;
         for (int32_t c = 0; c < 3; ++c)
           for (uint32_t i = 0; i < 256; ++i) {
             const uint32_t v = (c == 0 ? i : c == 1 ? 255 - i : i / 2) * 257;
             map.push_back(uint8_t(v)), map.push_back(uint8_t(v >> 8));
           }
         auto e = page(B, 2, 3, 2, {8, 8}, {10, 0, 200, 255});
         e.push_back({320, 3, 768, uint32_t(B.Append(map))});
         return e;
       },
       {{10, 245, 5}, {200, 55, 100}}, {255, 0}, 0},
      {"RGB 5-5-5 in 16 bits",
       [&](TTiffBuilder& B) { return page(B, 4, 2, 1, {16}, Shorts({0x7C00, 0x03E0, 0x001F, 0x7FFF})); },
       {{248, 0, 0}, {0, 248, 0}, {0, 0, 248}, {248, 248, 248}}, {}, 0},
      {"premultiplied alpha among five samples",
       [&](TTiffBuilder& B) {
         auto e = page(B, 1, 2, 5, {8, 8, 8, 8, 8}, {64, 32, 100, 128, 9});
         e.push_back({338, 3, 2, 1});
         return e;
       },
       {{127, 63, 199}}, {128}, 0},
      {"16-bit CMYK",
       [&](TTiffBuilder& B) {
         return page(B, 2, 5, 4, {16, 16, 16, 16}, Shorts({0, 0, 0, 0, 65535, 0, 0, 0}));
       },
       {{255, 255, 255}, {0, 255, 255}}, {}, 1},
      {"planar CMYK",
       [&](TTiffBuilder& B) {
         auto e = page(B, 2, 5, 4, {8, 8, 8, 8}, {0, 255, 0, 0, 0, 0, 0, 0});
         const uint32_t first = e[5].Value;
         e[5] = {273, 4, 4, uint32_t(B.Append(Ints({first, first + 2, first + 4, first + 6})))};
         e[7] = {279, 4, 4, uint32_t(B.Append(Ints({2, 2, 2, 2})))};
         e.push_back({284, 3, 1, 2});
         return e;
       },
       {{255, 255, 255}, {0, 255, 255}}, {}, 1},
      {"12-bit grey of one scanner in 16 bits",
       [&](TTiffBuilder& B) {
         auto e = page(B, 2, 1, 1, {16}, Shorts({4095, 2048}));
         const std::string sw = "Look@Molli v1.1";
         std::vector<uint8_t> text(sw.begin(), sw.end());
         text.push_back(0);
         e.push_back({305, 2, uint32_t(text.size()), uint32_t(B.Append(text))});
         return e;
       },
       {{255, 255, 255}, {128, 128, 128}}, {}, 0},
      {"16-bit grey",
       [&](TTiffBuilder& B) { return page(B, 2, 1, 1, {16}, Shorts({65535, 32768})); },
       {{255, 255, 255}, {128, 128, 128}}, {}, 0},
      {"16-bit grey and alpha",
       [&](TTiffBuilder& B) { return alpha(page(B, 2, 1, 2, {16, 16}, Shorts({65535, 0x8080, 32768, 0xFFFF}))); },
       {{255, 255, 255}, {128, 128, 128}}, {128, 255}, 0},
      {"CIELab and alpha",
       [&](TTiffBuilder& B) { return alpha(page(B, 2, 8, 4, {8, 8, 8, 8}, {255, 0, 0, 200, 0, 0, 0, 50})); },
       {{255, 255, 255}, {0, 0, 0}}, {200, 50}, 1},
      {"planar 16-bit grey and alpha",
       [&](TTiffBuilder& B) {
         return planar(B, alpha(page(B, 2, 1, 2, {16, 16}, Shorts({65535, 32768, 0x8080, 0xFFFF}))), 2);
       },
       {{255, 255, 255}, {128, 128, 128}}, {128, 255}, 0},
      {"planar 16-bit RGB and alpha",
       [&](TTiffBuilder& B) {
         return planar(B, alpha(page(B, 1, 2, 4, {16, 16, 16, 16}, Shorts({0xFFFF, 0x8000, 0, 0x4000}))), 4);
       },
       {{255, 128, 0}}, {64}, 0},
      {"planar CMYK and alpha",
       [&](TTiffBuilder& B) {
         return planar(B, alpha(page(B, 2, 5, 5, {8, 8, 8, 8, 8}, {0, 255, 0, 0, 0, 0, 0, 0, 30, 240})), 5);
       },
       {{255, 255, 255}, {0, 255, 255}}, {30, 240}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTiffBuilder b;
    std::vector<TTiffBuilder::TEntry> entries = c.Page(b);
    std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.Tag < y.Tag; });
    b.U32(4, uint32_t(b.Directory(entries)));
    TLoad l;
    LoadBytes(b.Bytes, l);
    ASSERT_FALSE(l.Aborting);
    for (size_t x = 0; x < c.Pixels.size(); ++x) {
      uint8_t px[3];
      codec_test::PixelRGB(l.Bitmap, int32_t(x), 0, px);
      for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(px[k], c.Pixels[x][size_t(k)], c.Tolerance) << x << " " << k;
    }
    ASSERT_EQ(l.Bitmap.HasAlphaChannel(), !c.Alpha.empty());
    for (size_t x = 0; x < c.Alpha.size(); ++x)
      EXPECT_EQ(static_cast<uint8_t*>(l.Bitmap.GetAlphaChannel()->ScanLine(0))[x], c.Alpha[x]) << x;
  }
}

// Grey samples narrower than a byte come to the full range: each level is the nearest of
// its share of 255 (7-bit samples are doubled).
TEST(TIFFRead, NarrowGreySamplesAreScaled) {
  for (const uint32_t bits : {2u, 3u, 4u, 5u, 6u, 7u}) {
    SCOPED_TRACE(bits);
    const uint32_t levels = 1u << bits, maxv = levels - 1;
    // Every level once, packed from the most significant bit.
    std::vector<uint8_t> packed((levels * bits + 7) / 8, 0);
    for (uint32_t v = 0; v < levels; ++v)
      for (uint32_t k = 0; k < bits; ++k)
        if (v >> (bits - 1 - k) & 1) packed[(v * bits + k) / 8] |= uint8_t(0x80 >> ((v * bits + k) % 8));
    TTiffBuilder b;
    const uint32_t data = uint32_t(b.Append(packed));
    b.U32(4, uint32_t(b.Directory({{256, 4, 1, levels}, {257, 4, 1, 1}, {258, 3, 1, bits}, {259, 3, 1, 1},
                                    {262, 3, 1, 1}, {273, 4, 1, data}, {277, 3, 1, 1},
                                    {279, 4, 1, uint32_t(packed.size())}})));
    TLoad l;
    LoadBytes(b.Bytes, l);
    ASSERT_FALSE(l.Aborting);
    for (uint32_t v = 0; v < levels; ++v) {
      uint8_t px[3];
      codec_test::PixelRGB(l.Bitmap, int32_t(v), 0, px);
      if (bits == 7)
        EXPECT_EQ(px[0], 2 * v);
      else
        EXPECT_LE(std::abs(px[0] - v * 255.0 / maxv), 0.5) << v;
    }
  }
}

// SubIFDs: the sub-page of the index asked for, the page itself without an index or when the
// index has no sub-page.
TEST(TIFFRead, SubPagesAreChosenByTheSubIndex) {
  TTiffBuilder b;
  const uint32_t a = uint32_t(b.Append({10, 11, 12, 13})), s0 = uint32_t(b.Append({20, 21, 22, 23})),
                 s1 = uint32_t(b.Append({30, 31, 32, 33}));
  auto grey = [](uint32_t Data) {
    return std::vector<TTiffBuilder::TEntry>{{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 1, 8}, {259, 3, 1, 1},
                                             {262, 3, 1, 1}, {273, 4, 1, Data}, {277, 3, 1, 1}, {279, 4, 1, 4}};
  };
  const uint32_t sub0 = uint32_t(b.Directory(grey(s0))), sub1 = uint32_t(b.Directory(grey(s1)));
  std::vector<TTiffBuilder::TEntry> main = grey(a);
  main.push_back({330, 4, 2, uint32_t(b.Append(Ints({sub0, sub1})))});
  b.U32(4, uint32_t(b.Directory(main)));
  for (const auto& [index, first] : std::vector<std::pair<int32_t, int32_t>>{{-1, 10}, {0, 20}, {1, 30}, {2, 10}}) {
    SCOPED_TRACE(index);
    TLoad l;
    l.Params.TIFFSubIndex = index;
    LoadBytes(b.Bytes, l);
    ASSERT_FALSE(l.Aborting);
    EXPECT_EQ(l.Pages, 1);
    uint8_t px[3];
    codec_test::PixelRGB(l.Bitmap, 1, 1, px);
    EXPECT_EQ(px[0], first + 3);
  }
}

// A page whose LZW strips have no decoder cannot be described either.
TEST(TIFFRead, LZWPagesNeedADecoder) {
  TLoad l;
  l.Params.TIFFLZWDecompress = nullptr;
  const TTIFFLZWDecompressFunc saved = DefTIFFLZWDecompress;
  DefTIFFLZWDecompress = nullptr;
  platform::TMemoryStream s;
  s.LoadFromFile(Reader("rgb-lzw.tif"));
  TIEProgressRec rec;
  rec.Aborting = &l.Aborting;
  TIEMask* mask = nullptr;
  ReadTIFFStream(nullptr, s, l.Pages, true, mask, rec, l.Params, true, false, false);
  DefTIFFLZWDecompress = saved;
  EXPECT_TRUE(l.Aborting);
  EXPECT_EQ(l.Params.Width, 37);
}

// Old-style JPEG: the interchange stream the page points to decodes as the JPEG file does.
TEST(TIFFRead, OldStyleJPEGPageDecodesItsInterchangeStream) {
  platform::TMemoryStream jpeg;
  jpeg.LoadFromFile(FixturePath("imaging/tiff/reader/ojpeg.jpg"));
  const auto* j = static_cast<const uint8_t*>(jpeg.Memory());
  TTiffBuilder b;
  const size_t at = b.Append(std::vector<uint8_t>(j, j + jpeg.Size()));
  b.U32(4, uint32_t(b.Directory({{256, 4, 1, 37}, {257, 4, 1, 23}, {258, 3, 1, 8}, {259, 3, 1, 6},
                                  {262, 3, 1, 6}, {277, 3, 1, 3}, {513, 4, 1, uint32_t(at)},
                                  {514, 4, 1, uint32_t(jpeg.Size())}})));
  TLoad l;
  LoadBytes(b.Bytes, l);
  ASSERT_FALSE(l.Aborting);
  EXPECT_LE(MaxChannelDiff(l.Bitmap, codec_test::ReadPNM(Reader("ojpeg.ppm"))), 1);
}


// A one-strip old-style JPEG page whose interchange block holds the whole JPEG stream, its strip
// pointing into that stream: at the coded data after the scan header (the strip was decoded
// behind the tables alone, without a scan header, and the page loaded black with the abort
// flag), or at the scan header. Both decode as the JPEG file does, as four strips of the same
// layout did.
TEST(TIFFRead, OneStripOldStyleJPEGPageInsideItsInterchangeStream) {
  const std::vector<uint8_t> jpeg = codec_test::ReadAll(Reader("ojpeg.jpg"));
  size_t sos = 0;
  while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  ASSERT_LT(sos + 3, jpeg.size());
  const size_t data = sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
  for (const size_t strip : {data, sos}) {
    SCOPED_TRACE(strip == data ? "the coded data" : "the scan header");
    TTiffBuilder b;
    const size_t at = b.Append(jpeg);
    b.U32(4, uint32_t(b.Directory({{256, 4, 1, 37}, {257, 4, 1, 23}, {258, 3, 1, 8}, {259, 3, 1, 6},
                                    {262, 3, 1, 6}, {273, 4, 1, uint32_t(at + strip)}, {277, 3, 1, 3},
                                    {278, 4, 1, 23}, {279, 4, 1, uint32_t(jpeg.size() - strip)},
                                    {513, 4, 1, uint32_t(at)}, {514, 4, 1, uint32_t(jpeg.size())}})));
    TLoad l;
    LoadBytes(b.Bytes, l);
    EXPECT_FALSE(l.Aborting);
    ASSERT_EQ(l.Bitmap.Width(), 37);
    ASSERT_EQ(l.Bitmap.Height(), 23);
    EXPECT_LE(MaxChannelDiff(l.Bitmap, codec_test::ReadPNM(Reader("ojpeg.ppm"))), 1);
  }
}

// A one-strip old-style JPEG page whose strip is its whole interchange stream (both from the
// stream's start to its end), at 4:4:4, at 4:2:0, in restart intervals and progressive: the
// strip, which carries its own header, was decoded behind the interchange header and the page
// loaded black with the abort flag. Each decodes as the JPEG stream does.
TEST(TIFFRead, OneStripOldStyleJPEGPageThatIsItsWholeInterchangeStream) {
  // The restart-interval stream is the interchange block of the committed page.
  std::vector<uint8_t> restart;
  {
    const std::vector<uint8_t> page = codec_test::ReadAll(Reader("ojpeg-restart.tif"));
    platform::TPointerStream s(page.data(), int64_t(page.size()));
    TIFFIFDReader r(s, true, 0);
    int32_t pages = 0;
    ASSERT_TRUE(r.TIFFLoadIFD(0, uint32_t(page[4] | page[5] << 8 | page[6] << 16 | page[7] << 24), pages));
    const size_t at = size_t(r.TIFFGetInteger(513, 0)), length = size_t(r.TIFFGetInteger(514, 0));
    ASSERT_LE(at + length, page.size());
    restart.assign(page.begin() + int64_t(at), page.begin() + int64_t(at + length));
  }
  struct TCase {
    const char* Stream;  // a file, or "" for the restart-interval stream
    const char* Decode;
    uint32_t Width, Height;
  };
  for (const TCase& c : {TCase{"ojpeg.jpg", "ojpeg.ppm", 37, 23}, TCase{"ojpeg-strip0.jpg", "ojpeg-strip0.ppm", 32, 64},
                         TCase{"", "ojpeg-restart.ppm", 64, 256},
                         TCase{"ojpeg-progressive.jpg", "ojpeg-progressive.ppm", 37, 23}}) {
    SCOPED_TRACE(*c.Stream ? c.Stream : "restart intervals");
    const std::vector<uint8_t> jpeg = *c.Stream ? codec_test::ReadAll(Reader(c.Stream)) : restart;
    TTiffBuilder b;
    const uint32_t at = uint32_t(b.Append(jpeg)), size = uint32_t(jpeg.size());
    b.U32(4, uint32_t(b.Directory({{256, 4, 1, c.Width}, {257, 4, 1, c.Height}, {258, 3, 1, 8}, {259, 3, 1, 6},
                                    {262, 3, 1, 6}, {273, 4, 1, at}, {277, 3, 1, 3}, {278, 4, 1, c.Height},
                                    {279, 4, 1, size}, {513, 4, 1, at}, {514, 4, 1, size}})));
    TLoad l;
    LoadBytes(b.Bytes, l);
    EXPECT_FALSE(l.Aborting);
    ASSERT_EQ(l.Bitmap.Width(), int32_t(c.Width));
    ASSERT_EQ(l.Bitmap.Height(), int32_t(c.Height));
    EXPECT_LE(MaxChannelDiff(l.Bitmap, codec_test::ReadPNM(Reader(c.Decode))), 2);
  }
}

// An old-style JPEG page of two strips, 32 x 124 in strips of 64 rows: the interchange stream
// of the first strip's JPEG file is the page's header, strip 0 its scan, strip 1 the coded data
// of a second JPEG file with the same tables, which decodes only behind the scan header of
// strip 0 repeated. Each strip decodes to its file; the second gives the page's last 60 rows.
// A strip whose data end early (the file is whole) still gives more than half its rows and
// completes without the abort flag; strips past the page's last row are not decoded.
TEST(TIFFRead, OldStyleJPEGStripsRepeatTheScanHeaderOfStripZero) {
  const std::vector<uint8_t> j0 = codec_test::ReadAll(Reader("ojpeg-strip0.jpg"));
  const std::vector<uint8_t> j1 = codec_test::ReadAll(Reader("ojpeg-strip1.jpg"));
  auto scan = [](const std::vector<uint8_t>& J) {
    for (size_t i = 0; i + 1 < J.size(); ++i)
      if (J[i] == 0xFF && J[i + 1] == 0xDA) return i;
    return J.size();
  };
  const size_t sos0 = scan(j0), sos1 = scan(j1);
  ASSERT_LT(sos0, j0.size());
  const size_t data1 = sos1 + 2 + (j1[sos1 + 2] << 8 | j1[sos1 + 3]);
  struct TCase {
    const char* What;
    uint32_t SecondCount;  // bytes of strip 1 the page declares
    uint32_t Strips;       // entries of the strip table
  };
  const uint32_t whole = uint32_t(j1.size() - data1);
  for (const TCase c : {TCase{"whole", whole, 2}, TCase{"short last strip", whole * 2 / 3, 2},
                        TCase{"500 strips", whole, 500}}) {
    SCOPED_TRACE(c.What);
    TTiffBuilder b;
    const size_t header = b.Append(j0);
    const size_t second = b.Append(std::vector<uint8_t>(j1.begin() + int64_t(data1), j1.end()));
    const size_t garbage = b.Append({0xFF, 0xD8, 0x00, 0x01, 0xFF, 0xD9});
    std::vector<uint8_t> offsets, counts;
    for (uint32_t i = 0; i < c.Strips; ++i) {
      const uint32_t o = uint32_t(i == 0 ? header + sos0 : i == 1 ? second : garbage);
      const uint32_t n = i == 0 ? uint32_t(j0.size() - sos0) : i == 1 ? c.SecondCount : 6;
      for (int k = 0; k < 4; ++k) offsets.push_back(uint8_t(o >> (8 * k))), counts.push_back(uint8_t(n >> (8 * k)));
    }
    const size_t offsetsAt = b.Append(offsets), countsAt = b.Append(counts);
    b.U32(4, uint32_t(b.Directory({{256, 4, 1, 32}, {257, 4, 1, 124}, {258, 3, 1, 8}, {259, 3, 1, 6},
                                    {262, 3, 1, 6}, {273, 4, c.Strips, uint32_t(offsetsAt)}, {277, 3, 1, 3},
                                    {278, 4, 1, 64}, {279, 4, c.Strips, uint32_t(countsAt)},
                                    {513, 4, 1, uint32_t(header)}, {514, 4, 1, uint32_t(j0.size())}})));
    TLoad l;
    std::vector<int32_t> reported;
    struct TCounter {
      std::vector<int32_t>* Out;
      void Progress(platform::TObject*, int32_t Percent) { Out->push_back(Percent); }
    } counter{&reported};
    platform::TPointerStream s(b.Bytes.data(), int64_t(b.Bytes.size()));
    TIEProgressRec rec;
    rec.Aborting = &l.Aborting;
    rec.fOnProgress = TIEProgressEvent(&counter, &TCounter::Progress);
    TIEMask* mask = nullptr;
    ReadTIFFStream(&l.Bitmap, s, l.Pages, false, mask, rec, l.Params, false, false, false);
    EXPECT_FALSE(l.Aborting);
    ASSERT_EQ(l.Bitmap.Width(), 32);
    ASSERT_EQ(l.Bitmap.Height(), 124);
    // Strip 0 is the first 64 rows; strip 1, whole, the last 60.
    const codec_test::TRef r0 = codec_test::ReadPNM(Reader("ojpeg-strip0.ppm"));
    const codec_test::TRef r1 = codec_test::ReadPNM(Reader("ojpeg-strip1.ppm"));
    int32_t worst = 0;
    const int32_t last = c.SecondCount == whole ? 124 : 64;
    for (int32_t y = 0; y < last; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        uint8_t px[3];
        codec_test::PixelRGB(l.Bitmap, x, y, px);
        const codec_test::TRef& ref = y < 64 ? r0 : r1;
        for (int32_t k = 0; k < 3; ++k)
          worst = std::max(worst, std::abs(px[k] - ref.RGB[(size_t(y % 64) * 32 + size_t(x)) * 3 + size_t(k)]));
      }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(reported, (std::vector<int32_t>{0, 50}));
  }
}

}  // namespace

// An old-style JPEG stream whose frame is larger than what it is decoded for is not decoded:
// behind a header of 256 x 256, one-row strips each decoded that whole frame (40,000 of them
// over one 4000 x 4000 picture took 20 s and were reported as loaded), and a stream straight
// into a 32 x 23 page gave a picture of its own frame's size.
TEST(TIFFRead, OldStyleJPEGFramesLargerThanTheirStripOrPageAreRefused) {
  const std::vector<uint8_t> big = testing_support::UniformJPEG(256, 256, 0x306090);
  size_t sos = 0;
  while (sos + 1 < big.size() && !(big[sos] == 0xFF && big[sos + 1] == 0xDA)) ++sos;
  ASSERT_LT(sos, big.size());
  struct TCase {
    const char* What;
    uint32_t Width, Height, RowsPerStrip, Strips;
  };
  const TCase cases[] = {{"600 one-row strips behind a frame of 256 x 256", 256, 600, 1, 600},
                         {"the stream alone into a page of 32 x 23", 32, 23, 0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTiffBuilder b;
    const size_t header = b.Append(big);
    std::vector<TTiffBuilder::TEntry> entries = {{256, 4, 1, c.Width}, {257, 4, 1, c.Height}, {258, 3, 1, 8},
                                                 {259, 3, 1, 6},       {262, 3, 1, 6},        {277, 3, 1, 3}};
    if (c.Strips > 0) {
      std::vector<uint8_t> offsets, counts;
      for (uint32_t i = 0; i < c.Strips; ++i)
        for (int k = 0; k < 4; ++k) {
          offsets.push_back(uint8_t((header + sos) >> (8 * k)));
          counts.push_back(uint8_t((big.size() - sos) >> (8 * k)));
        }
      const size_t offsetsAt = b.Append(offsets), countsAt = b.Append(counts);
      entries.push_back({273, 4, c.Strips, uint32_t(offsetsAt)});
      entries.push_back({278, 4, 1, c.RowsPerStrip});
      entries.push_back({279, 4, c.Strips, uint32_t(countsAt)});
    }
    entries.push_back({513, 4, 1, uint32_t(header)});
    entries.push_back({514, 4, 1, uint32_t(big.size())});
    std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.Tag < y.Tag; });
    b.U32(4, uint32_t(b.Directory(entries)));
    TLoad l;
    LoadBytes(b.Bytes, l);
    EXPECT_TRUE(l.Aborting);
    EXPECT_TRUE(l.Bitmap.IsEmpty() || (l.Bitmap.Width() == int32_t(c.Width) && l.Bitmap.Height() == int32_t(c.Height)));
  }
}
