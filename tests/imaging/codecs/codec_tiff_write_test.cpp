#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/png/png_reader.h"
#include "imaging/metadata/tiff_entries.h"
#include "imaging/metadata/tiff_ifd.h"
#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_write_rows.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

// A picture whose every pixel differs from its neighbours, so that a wrong stride, channel
// order or strip boundary shows.
std::unique_ptr<TIEBitmap> Gradient(int32_t W, int32_t H) {
  auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) b->SetPixel24(x, y, TRGB{uint8_t(x * 7 + y), uint8_t(y * 3), uint8_t(x ^ y)});
  return b;
}

struct TWritten {
  platform::TMemoryStream Stream;
  std::atomic<bool> Aborting{false};
  int32_t Pages = 0;
};

void Write(TWritten& Out, TIEBitmap* B, TIOParamsVals& P, bool Insert = false) {
  TIEProgressRec rec;
  rec.Aborting = &Out.Aborting;
  if (Insert) Out.Stream.SetPosition(0);
  Out.Pages = WriteTIFFStream(Out.Stream, Insert, B, P, rec);
}

struct TRead {
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  std::atomic<bool> Aborting{false};
  int32_t Pages = 0;
};

void Read(platform::TStream& S, TRead& R, int32_t Index = 0) {
  TIEProgressRec rec;
  rec.Aborting = &R.Aborting;
  TIEMask* mask = nullptr;
  R.Params.TIFFImageIndex = Index;
  R.Params.NativePixelFormat = true;
  S.SetPosition(0);
  ReadTIFFStream(&R.Bitmap, S, R.Pages, false, mask, rec, R.Params, false, false, false);
  IEAdoptTransparencyMask(R.Bitmap, mask);
}

// The first directory of a written file.
TIFFIFDReader FirstIFD(platform::TStream& S) {
  TIFFIFDReader r(S, true, 0);
  S.SetPosition(4);
  uint32_t first = 0;
  S.Read(&first, 4);
  int32_t count = 0;
  EXPECT_TRUE(r.TIFFLoadIFD(0, first, count));
  return r;
}

// A pixel as 24 bits; a 1-bit pixel is black or white.
TRGB Pixel(TIEBitmap& B, int32_t X, int32_t Y) {
  if (B.PixelFormat() == ie8p) {
    TRGB c;
    B.GetPixelRGB(X, Y, c);
    return c;
  }
  if (B.PixelFormat() != ie1g) return B.GetPixel24(X, Y);
  const bool white = static_cast<const uint8_t*>(B.ScanLine(Y))[X >> 3] & (0x80 >> (X & 7));
  return white ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
}

void ExpectSamePixels(TIEBitmap& A, TIEBitmap& B) {
  ASSERT_EQ(A.Width(), B.Width());
  ASSERT_EQ(A.Height(), B.Height());
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x) ASSERT_EQ(Pixel(A, x, y), Pixel(B, x, y)) << x << "," << y;
}

}  // namespace

// Every coding of a 24-bit picture reads back to the same pixels, with the tags a reader
// needs for it.
TEST(TIFFWrite, EveryCodingOfRGBReadsBack) {
  struct TCase {
    uint8_t Setting;
    int32_t Compression;
    int32_t Predictor;
  };
  const TCase cases[] = {{0, 1, -1}, {5, 5, 2}, {8, 32773, -1}, {9, 32946, -1}};
  auto src = Gradient(67, 45);
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Setting));
    TIOParamsVals p(nullptr);
    p.TIFFCompression = c.Setting;
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    EXPECT_EQ(w.Pages, 1);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetInteger(259, 0), c.Compression);
    EXPECT_EQ(ifd.TIFFGetInteger(317, -1), c.Predictor);
    EXPECT_EQ(ifd.TIFFGetInteger(262, -1), 2);
    EXPECT_EQ(ifd.TIFFGetInteger(277, 0), 3);
    TRead r;
    Read(w.Stream, r);
    ASSERT_FALSE(r.Aborting);
    ExpectSamePixels(*src, r.Bitmap);
  }
}

// JPEG pages take their photometric from the JPEG colour space (CMYK goes as YCbCr), CIELab
// pages photometric 8; all read back close to the source. Old-style pages point both at the
// whole JPEG stream and, as their strip, at its scan.
TEST(TIFFWrite, JPEGAndCIELabPagesReadBack) {
  struct TCase {
    uint8_t Setting;
    uint8_t Photometric;  // the params' TIFFPhotometric
    uint8_t ColorSpace;
    int32_t Compression;
    int32_t PhotometricTag;
    int32_t Samples;
    int32_t MaxError;
  };
  const TCase cases[] = {{7, 2, 2, 7, 6, 3, 12}, {7, 2, 0, 7, 2, 3, 12}, {7, 2, 1, 7, 1, 1, 255},
                         {7, 2, 3, 7, 6, 3, 12}, {6, 2, 2, 6, 6, 3, 12}, {0, 7, 2, 1, 8, 3, 8},
                         {5, 7, 2, 5, 8, 3, 8}};
  auto src = std::make_unique<TIEBitmap>(48, 32, ie24RGB);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x)
      src->SetPixel24(x, y, TRGB{uint8_t(60 + 2 * x), uint8_t(180 - 3 * y), uint8_t(100 + x + y)});
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Setting) + " " + std::to_string(c.Photometric) + " " +
                 std::to_string(c.ColorSpace));
    TIOParamsVals p(nullptr);
    p.TIFFCompression = c.Setting;
    p.TIFFPhotometric = c.Photometric;
    p.TIFFJPEGColorSpace = c.ColorSpace;
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetInteger(259, 0), c.Compression);
    EXPECT_EQ(ifd.TIFFGetInteger(262, -1), c.PhotometricTag);
    EXPECT_EQ(ifd.TIFFGetInteger(277, 0), c.Samples);
    EXPECT_EQ(ifd.TIFFGetInteger(317, 1), 1);
    if (c.Compression == 6) {
      const int32_t jif = ifd.TIFFGetInteger(513, 0), strip = ifd.TIFFGetInteger(273, 0);
      EXPECT_EQ(strip - jif + ifd.TIFFGetInteger(279, 0), ifd.TIFFGetInteger(514, 0));
      uint8_t b[2] = {};
      ifd.ReadAt(strip, b, 2);
      EXPECT_EQ(b[0], 0xFF);
      EXPECT_EQ(b[1], 0xDA);
    }
    TRead r;
    Read(w.Stream, r);
    ASSERT_FALSE(r.Aborting);
    ASSERT_EQ(r.Bitmap.Width(), 48);
    ASSERT_EQ(r.Bitmap.Height(), 32);
    int32_t worst = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x) {
        const TRGB a = src->GetPixel24(x, y), b = r.Bitmap.GetPixel24(x, y);
        if (c.Samples == 1) {
          // Grey: one level for the three channels.
          EXPECT_EQ(b.r, b.g);
          EXPECT_EQ(b.g, b.b);
          continue;
        }
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      }
    EXPECT_LE(worst, c.MaxError);
  }
}

// Without an LZW encoder the page is written uncompressed and not differenced.
TEST(TIFFWrite, LZWWithoutEncoderWritesUncompressed) {
  auto src = Gradient(20, 10);
  TIOParamsVals p(nullptr);
  p.TIFFCompression = 5;
  p.TIFFLZWCompress = nullptr;
  const TTIFFLZWCompressProc saved = DefTIFFLZWCompress;
  DefTIFFLZWCompress = nullptr;
  TWritten w;
  Write(w, src.get(), p);
  DefTIFFLZWCompress = saved;
  TIFFIFDReader ifd = FirstIFD(w.Stream);
  EXPECT_EQ(ifd.TIFFGetInteger(259, 0), 1);
  EXPECT_EQ(ifd.TIFFFindTag(317), -1);
  TRead r;
  Read(w.Stream, r);
  ExpectSamePixels(*src, r.Bitmap);
}

// Two-colour pictures become 1-bit pages; the fax codings store 0 as white.
TEST(TIFFWrite, BilevelCodingsReadBack) {
  auto src = std::make_unique<TIEBitmap>(70, 33, ie24RGB);
  for (int32_t y = 0; y < 33; ++y)
    for (int32_t x = 0; x < 70; ++x)
      src->SetPixel24(x, y, ((x / 3 + y / 5) % 3 == 0) ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
  struct TCase {
    uint8_t Setting;
    int32_t Compression;
    int32_t Photometric;
  };
  const TCase cases[] = {{0, 1, 1}, {1, 2, 0}, {2, 3, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, 1}, {8, 32773, 1}, {9, 32946, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Setting));
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
    p.TIFFCompression = c.Setting;
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetInteger(259, 0), c.Compression);
    EXPECT_EQ(ifd.TIFFGetInteger(262, -1), c.Photometric);
    EXPECT_EQ(ifd.TIFFGetInteger(258, 0), 1);
    if (c.Setting == 3) {
      EXPECT_EQ(ifd.TIFFGetInteger(292, -1), 1);
    }
    TRead r;
    Read(w.Stream, r);
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(r.Bitmap.PixelFormat(), ie1g);
    ExpectSamePixels(*src, r.Bitmap);
  }
}

// Gray, palette, 16-bit gray, CMYK and 48-bit pages keep their layout and pixels.
TEST(TIFFWrite, OtherPixelFormatsReadBack) {
  struct TCase {
    TIEPixelFormat Format;
    int32_t Samples;
    int32_t Bits;
    int32_t Photometric;
  };
  const TCase cases[] = {{ie8g, 1, 8, 1}, {ie8p, 1, 8, 3}, {ie16g, 1, 16, 1}, {ieCMYK, 4, 8, 5}, {ieRGB48, 3, 16, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Format));
    auto src = std::make_unique<TIEBitmap>(31, 17, c.Format);
    if (c.Format == ie8p)
      for (int32_t i = 0; i < 256; ++i) src->SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    for (int32_t y = 0; y < 17; ++y) {
      auto* row = static_cast<uint8_t*>(src->ScanLine(y));
      for (int32_t i = 0; i < src->RowLen(); ++i) row[i] = uint8_t(i * 5 + y * 11);
    }
    TIOParamsVals p(nullptr);
    p.SamplesPerPixel = c.Samples == 1 ? 1 : 3;
    p.BitsPerSample = c.Bits;
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetInteger(277, 0), c.Samples);
    EXPECT_EQ(ifd.TIFFGetIntegerAt(258, 0, 0), c.Bits);
    EXPECT_EQ(ifd.TIFFGetInteger(262, -1), c.Photometric);
    TRead r;
    Read(w.Stream, r);
    ASSERT_FALSE(r.Aborting);
    ASSERT_EQ(r.Bitmap.PixelFormat(), c.Format);
    const int32_t bytes = (31 * src->BitCount() + 7) / 8;
    for (int32_t y = 0; y < 17; ++y)
      ASSERT_EQ(std::memcmp(src->ScanLine(y), r.Bitmap.ScanLine(y), size_t(bytes)), 0) << y;
    if (c.Format == ie8p) {
      for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(r.Bitmap.GetPaletteColor(i), src->GetPaletteColor(i));
    }
  }
}

// Every palette page carries its colour map (3 x 2^bits SHORTs) and reads back as the source:
// 8-bit pictures asked for as palettes, a two-colour picture of any two colours at 1 bit (a
// loaded 1-bit palette page saved again), and palette pictures at fewer bits than their
// indices need (the palette is reduced, never cut).
TEST(TIFFWrite, PalettePagesCarryTheirColourMap) {
  struct TCase {
    const char* What;
    TIEPixelFormat Format;
    int32_t Colours;  // distinct colours drawn, palette indices counted from the top
    int32_t Bits;
  };
  const TCase cases[] = {
      {"ie8p at 8 bits", ie8p, 40, 8},     {"RGB at 8 bits", ie24RGB, 40, 8},
      {"two colours at 1 bit", ie8p, 2, 1}, {"two RGB colours at 1 bit", ie24RGB, 2, 1},
      {"high indices at 4 bits", ie8p, 16, 4}, {"high indices at 2 bits", ie8p, 4, 2},
      {"RGB at 4 bits", ie24RGB, 16, 4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto src = std::make_unique<TIEBitmap>(20, 9, c.Format);
    auto colour = [](int32_t i) { return TRGB{uint8_t(200 - 5 * i), uint8_t(30 + 3 * i), uint8_t(i * 6)}; };
    if (c.Format == ie8p)
      for (int32_t i = 0; i < 256; ++i) src->SetPaletteColor(i, colour(255 - i));
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        const int32_t k = (x + 3 * y) % c.Colours;
        if (c.Format == ie8p)
          static_cast<uint8_t*>(src->ScanLine(y))[x] = uint8_t(255 - k);
        else
          src->SetPixel24(x, y, colour(k));
      }
    TIOParamsVals p(nullptr);
    p.SamplesPerPixel = 1;
    p.BitsPerSample = c.Bits;
    p.TIFFPhotometric = 3;
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetInteger(262, -1), 3);
    EXPECT_EQ(ifd.TIFFGetInteger(258, 0), c.Bits);
    const int32_t map = ifd.TIFFFindTag(320);
    EXPECT_GE(map, 0);
    if (map >= 0) {
      EXPECT_EQ(ifd.Entries[size_t(map)].Count, 3 << c.Bits);
    }
    TRead r;
    Read(w.Stream, r);
    EXPECT_FALSE(r.Aborting);
    if (!r.Aborting) {
      ExpectSamePixels(*src, r.Bitmap);
    }
  }
}

// Depths the 24-bit rows cannot be written at (a 4-bit RGB page loaded, or nonsense) give
// 8-bit RGB, not rows longer than the buffer that holds them.
TEST(TIFFWrite, RGBDepthsBecomeEightBits) {
  auto src = Gradient(13, 5);
  for (int32_t bits : {4, 2, 12, 0, -3, 40}) {
    SCOPED_TRACE(bits);
    TIOParamsVals p(nullptr);
    p.BitsPerSample = bits;
    p.SamplesPerPixel = 3;
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetIntegerAt(258, 0, 0), 8);
    TRead r;
    Read(w.Stream, r);
    ExpectSamePixels(*src, r.Bitmap);
  }
}

// A partly transparent picture keeps its alpha as a fourth, unassociated sample in every
// lossless coding, with one BitsPerSample value per sample.
TEST(TIFFWrite, AlphaIsAnExtraSample) {
  auto src = Gradient(16, 8);
  TIEBitmap* alpha = src->GetAlphaChannel();
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) static_cast<uint8_t*>(alpha->ScanLine(y))[x] = uint8_t(x * 16 + y);
  alpha->Full = false;
  for (uint8_t coding : {0, 5, 8, 9}) {
    SCOPED_TRACE(int(coding));
    TIOParamsVals p(nullptr);
    p.TIFFCompression = coding;
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetInteger(277, 0), 4);
    EXPECT_EQ(ifd.TIFFGetInteger(338, 0), 2);
    EXPECT_EQ(ifd.TIFFGetIntegerArray(258), (std::vector<int32_t>{8, 8, 8, 8}));
    TRead r;
    Read(w.Stream, r);
    ASSERT_FALSE(r.Aborting);
    ASSERT_TRUE(r.Bitmap.HasAlphaChannel());
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 16; ++x)
        ASSERT_EQ(static_cast<uint8_t*>(r.Bitmap.GetAlphaChannel()->ScanLine(y))[x], x * 16 + y) << x << "," << y;
    ExpectSamePixels(*src, r.Bitmap);
  }
}

// 16-bit grey, 16-bit RGB and CMYK pictures, and RGB pictures written as CMYK or CIELab, keep
// their alpha as an unassociated extra sample at the page's depth (8-bit alpha x 257 on 16-bit
// pages) in every lossless coding, and read back to the same pixels and alpha.
TEST(TIFFWrite, AlphaInEveryLayout) {
  struct TCase {
    const char* What;
    TIEPixelFormat Format;
    int32_t Samples;  // params asked for
    uint8_t Photometric;
    int32_t SamplesTag;
    int32_t PhotometricTag;
    std::vector<int32_t> Bits;
    TIEPixelFormat ReadAs;
  };
  const TCase cases[] = {
      {"16-bit grey", ie16g, 1, 1, 2, 1, {16, 16}, ie16g},
      {"16-bit RGB", ieRGB48, 3, 2, 4, 2, {16, 16, 16, 16}, ieRGB48},
      {"CMYK", ieCMYK, 4, 5, 5, 5, {8, 8, 8, 8, 8}, ieCMYK},
      {"RGB as CMYK", ie24RGB, 3, 5, 5, 5, {8, 8, 8, 8, 8}, ieCMYK},
      {"RGB as CIELab", ie24RGB, 3, 7, 4, 8, {8, 8, 8, 8}, ie24RGB},
  };
  const int32_t W = 31, H = 17;
  for (const TCase& c : cases) {
    auto src = std::make_unique<TIEBitmap>(W, H, c.Format);
    for (int32_t y = 0; y < H; ++y) {
      auto* row = static_cast<uint8_t*>(src->ScanLine(y));
      for (int32_t i = 0; i < src->RowLen(); ++i) row[i] = uint8_t(i * 5 + y * 11);
    }
    TIEBitmap* alpha = src->GetAlphaChannel();
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) static_cast<uint8_t*>(alpha->ScanLine(y))[x] = uint8_t(x * 9 + y * 17);
    alpha->Full = false;
    // The same picture without alpha: the colours must come back as they do from it.
    auto opaque = std::make_unique<TIEBitmap>();
    EXPECT_TRUE(opaque->Assign(src.get()));
    opaque->RemoveAlphaChannel();
    for (uint8_t coding : {0, 5, 8, 9}) {
      SCOPED_TRACE(std::string(c.What) + " coding " + std::to_string(coding));
      auto params = [&] {
        auto p = std::make_unique<TIOParamsVals>(nullptr);
        p->SamplesPerPixel = c.Samples;
        p->BitsPerSample = c.Bits[0];
        p->TIFFPhotometric = c.Photometric;
        p->TIFFCompression = coding;
        return p;
      };
      TWritten w, plain;
      Write(w, src.get(), *params());
      Write(plain, opaque.get(), *params());
      ASSERT_FALSE(w.Aborting);
      TIFFIFDReader ifd = FirstIFD(w.Stream);
      EXPECT_EQ(ifd.TIFFGetInteger(262, -1), c.PhotometricTag);
      EXPECT_EQ(ifd.TIFFGetInteger(277, 0), c.SamplesTag);
      EXPECT_EQ(ifd.TIFFGetInteger(338, 0), 2);
      EXPECT_EQ(ifd.TIFFGetIntegerArray(258), c.Bits);
      if (coding == 0 && c.Bits[0] == 16) {
        // The stored alpha words of the first row.
        std::vector<uint8_t> raw(size_t(W * c.SamplesTag * 2));
        ifd.ReadAt(ifd.TIFFGetInteger(273, 0), raw.data(), int64_t(raw.size()));
        for (int32_t x = 0; x < W; ++x) {
          const size_t at = size_t((x + 1) * c.SamplesTag - 1) * 2;
          ASSERT_EQ(raw[at] | raw[at + 1] << 8, uint8_t(x * 9) * 257) << x;
        }
      }
      TRead r, back;
      Read(w.Stream, r);
      Read(plain.Stream, back);
      ASSERT_FALSE(r.Aborting);
      ASSERT_EQ(r.Bitmap.PixelFormat(), c.ReadAs);
      ASSERT_EQ(back.Bitmap.PixelFormat(), c.ReadAs);
      ASSERT_TRUE(r.Bitmap.HasAlphaChannel());
      const size_t bytes = size_t((W * r.Bitmap.BitCount() + 7) / 8);
      for (int32_t y = 0; y < H; ++y) {
        ASSERT_EQ(std::memcmp(r.Bitmap.GetAlphaChannel()->ScanLine(y), alpha->ScanLine(y), size_t(W)), 0) << y;
        ASSERT_EQ(std::memcmp(r.Bitmap.ScanLine(y), back.Bitmap.ScanLine(y), bytes), 0) << y;
        // Colour conversions (RGB to CMYK or CIELab) are not exact; native layouts are.
        if (c.Format != ie24RGB) {
          ASSERT_EQ(std::memcmp(r.Bitmap.ScanLine(y), src->ScanLine(y), bytes), 0) << y;
        }
      }
    }
  }
}

// A two-colour picture with a transparent colour, loaded with the 1-bit layout of its PNG,
// keeps its alpha: it is written as grey and alpha, whatever coding was asked.
TEST(TIFFWrite, OneBitPictureWithTransparencyKeepsItsAlpha) {
  TIEBitmap png;
  TIOParamsVals loaded(nullptr);
  {
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    platform::TMemoryStream s;
    s.LoadFromFile(testing_support::FixturePath("imaging/tiff/writer/gray1-trns.png"));
    ReadPNGStream(s, png, loaded, false, rec);
    ASSERT_FALSE(aborting);
  }
  ASSERT_TRUE(png.HasAlphaChannel());
  ASSERT_EQ(loaded.BitsPerSample, 1);
  ASSERT_EQ(loaded.SamplesPerPixel, 1);
  for (uint8_t coding : {0, 4, 5, 8, 9}) {
    SCOPED_TRACE(int(coding));
    TIOParamsVals p(nullptr);
    p.Assign(loaded);
    p.TIFFCompression = coding;
    TWritten w;
    Write(w, &png, p);
    ASSERT_FALSE(w.Aborting);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetInteger(262, -1), 1);
    EXPECT_EQ(ifd.TIFFGetInteger(277, 0), 2);
    EXPECT_EQ(ifd.TIFFGetIntegerArray(258), (std::vector<int32_t>{8, 8}));
    EXPECT_EQ(ifd.TIFFGetInteger(338, 0), 2);
    TRead r;
    Read(w.Stream, r);
    ASSERT_FALSE(r.Aborting);
    ASSERT_TRUE(r.Bitmap.HasAlphaChannel());
    ExpectSamePixels(png, r.Bitmap);
    for (int32_t y = 0; y < png.Height(); ++y)
      ASSERT_EQ(std::memcmp(png.GetAlphaChannel()->ScanLine(y), r.Bitmap.GetAlphaChannel()->ScanLine(y),
                            size_t(png.Width())),
                0)
          << y;
  }
}

// A colour picture with alpha asked for as a palette page goes as RGB and alpha instead.
TEST(TIFFWrite, PaletteLayoutOfATransparentPictureBecomesRGBA) {
  auto src = Gradient(12, 6);
  TIEBitmap* alpha = src->GetAlphaChannel();
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 12; ++x) static_cast<uint8_t*>(alpha->ScanLine(y))[x] = uint8_t(x * 20);
  alpha->Full = false;
  TIOParamsVals p(nullptr);
  p.SamplesPerPixel = 1;
  p.BitsPerSample = 4;
  TWritten w;
  Write(w, src.get(), p);
  ASSERT_FALSE(w.Aborting);
  TIFFIFDReader ifd = FirstIFD(w.Stream);
  EXPECT_EQ(ifd.TIFFGetInteger(262, -1), 2);
  EXPECT_EQ(ifd.TIFFGetInteger(277, 0), 4);
  TRead r;
  Read(w.Stream, r);
  ASSERT_TRUE(r.Bitmap.HasAlphaChannel());
  ExpectSamePixels(*src, r.Bitmap);
  EXPECT_EQ(static_cast<uint8_t*>(r.Bitmap.GetAlphaChannel()->ScanLine(5))[11], 220);
}

// The bytes written for each layout, as CRC-32 and size: a change of how rows are made,
// coded or gathered into writes must leave the files as they were. Deflate and JPEG pages are
// left out (their bytes are the compression library's); their rows are those of the others.
TEST(TIFFWrite, BytesOfEachLayoutStayTheSame) {
  struct TCase {
    const char* What;
    TIEPixelFormat Format;
    int32_t W, H;
    int32_t Samples, Bits;
    uint8_t Photometric;
    uint8_t Coding;
    bool Alpha;
    uint32_t Crc;
    int64_t Size;
  };
  const TCase cases[] = {
      {"RGB, two strips", ie24RGB, 700, 500, 3, 8, 2, 0, false, 0x1ed54785, 1050220},
      {"RGB LZW, two strips", ie24RGB, 700, 500, 3, 8, 2, 5, false, 0xaead0e75, 96538},
      {"RGB PackBits", ie24RGB, 700, 500, 3, 8, 2, 8, false, 0xc09b59ec, 1058720},
      {"RGB, odd width", ie24RGB, 67, 45, 3, 8, 2, 0, false, 0x627bbe78, 9250},
      {"RGB LZW, odd width", ie24RGB, 67, 45, 3, 8, 2, 5, false, 0x91e4d36b, 1682},
      {"RGBA", ie24RGB, 67, 45, 3, 8, 2, 0, true, 0x23cec25c, 12278},
      {"RGBA LZW", ie24RGB, 67, 45, 3, 8, 2, 5, true, 0x9b3d2b00, 16718},
      {"RGB as CMYK", ie24RGB, 67, 45, 3, 8, 5, 0, false, 0xcac124a8, 12266},
      {"RGB as CIELab LZW", ie24RGB, 67, 45, 3, 8, 7, 5, false, 0x7ccafc2f, 11668},
      {"RGB as a 4-bit palette LZW", ie24RGB, 67, 45, 1, 4, 3, 5, false, 0xd12b628b, 846},
      {"two colours, Group 4", ie24RGB, 67, 45, 1, 1, 0, 4, false, 0xc59c0237, 436},
      {"two colours, uncompressed", ie24RGB, 67, 45, 1, 1, 1, 0, false, 0x2e430b68, 604},
      {"grey, two strips", ie8g, 1500, 800, 1, 8, 1, 0, false, 0x5d40af32, 1200214},
      {"grey LZW", ie8g, 67, 45, 1, 8, 1, 5, false, 0xcdce972e, 2614},
      {"grey and alpha LZW", ie8g, 67, 45, 1, 8, 1, 5, true, 0x1fd23a46, 8434},
      {"palette", ie8p, 67, 45, 1, 8, 3, 0, false, 0x19dd5cdd, 4762},
      {"16-bit grey", ie16g, 67, 45, 1, 16, 1, 0, false, 0xfac175f8, 6228},
      {"16-bit grey LZW", ie16g, 67, 45, 1, 16, 1, 5, false, 0x057e5996, 5236},
      {"CMYK", ieCMYK, 67, 45, 4, 8, 5, 0, false, 0xa1968f26, 12266},
      {"CMYK LZW", ieCMYK, 67, 45, 4, 8, 5, 5, false, 0x57240f30, 11406},
      {"16-bit RGB", ieRGB48, 67, 45, 3, 16, 2, 0, false, 0x0ccdc601, 18294},
      {"16-bit RGB PackBits", ieRGB48, 67, 45, 3, 16, 2, 8, false, 0x5c9eb8dd, 18474},
      {"16-bit RGB LZW", ieRGB48, 67, 45, 3, 16, 2, 5, false, 0x69f1b5be, 16690},
      {"bilevel", ie1g, 67, 45, 1, 1, 1, 0, false, 0xbb33b239, 604},
      {"bilevel LZW", ie1g, 67, 45, 1, 1, 1, 5, false, 0xaa69bbd9, 592},
      {"bilevel PackBits", ie1g, 67, 45, 1, 1, 1, 8, false, 0x6569ec01, 648},
      {"grey PackBits", ie8g, 67, 45, 1, 8, 1, 8, false, 0xa28e1476, 3258},
      {"palette LZW", ie8p, 67, 45, 1, 8, 3, 5, false, 0x3b8cb000, 4162},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TIEBitmap> src;
    if (c.Format == ie24RGB && c.Bits == 1) {
      src = std::make_unique<TIEBitmap>(c.W, c.H, ie24RGB);
      for (int32_t y = 0; y < c.H; ++y)
        for (int32_t x = 0; x < c.W; ++x)
          src->SetPixel24(x, y, (x / 3 + y / 5) % 3 ? TRGB{250, 240, 10} : TRGB{5, 20, 90});
    } else if (c.Format == ie24RGB) {
      src = Gradient(c.W, c.H);
    } else {
      src = std::make_unique<TIEBitmap>(c.W, c.H, c.Format);
      for (int32_t y = 0; y < c.H; ++y) {
        auto* row = static_cast<uint8_t*>(src->ScanLine(y));
        for (int32_t i = 0; i < src->RowLen(); ++i) row[i] = uint8_t((i * 5 + y * 11) ^ (i >> 4));
      }
      if (c.Format == ie8p)
        for (int32_t i = 0; i < 256; ++i) src->SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    }
    if (c.Alpha) {
      TIEBitmap* alpha = src->GetAlphaChannel();
      for (int32_t y = 0; y < c.H; ++y)
        for (int32_t x = 0; x < c.W; ++x) static_cast<uint8_t*>(alpha->ScanLine(y))[x] = uint8_t(x * 9 + y * 17);
      alpha->Full = false;
    }
    TIOParamsVals p(nullptr);
    p.SamplesPerPixel = c.Samples;
    p.BitsPerSample = c.Bits;
    p.TIFFPhotometric = c.Photometric;
    p.TIFFCompression = c.Coding;
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    const auto* bytes = static_cast<const Bytef*>(w.Stream.Memory());
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), bytes, uInt(w.Stream.Size())));
    EXPECT_EQ(crc, c.Crc) << "0x" << std::hex << crc << std::dec << ", " << w.Stream.Size();
    EXPECT_EQ(w.Stream.Size(), c.Size);
  }
}

// RGB rows of every width come back whole: the rows are turned into the file's order in
// pieces of 32 and 16 pixels, the rest one at a time.
TEST(TIFFWrite, RGBRowsOfEachWidthReadBack) {
  for (int32_t width : {1, 2, 17, 18, 19, 33, 34, 35, 49, 50, 51, 65, 66, 67, 97, 98, 99, 100, 131, 700}) {
    SCOPED_TRACE(width);
    auto src = Gradient(width, 3);
    for (uint8_t coding : {uint8_t(0), uint8_t(5)}) {
      TIOParamsVals p(nullptr);
      p.TIFFCompression = coding;
      TWritten w;
      Write(w, src.get(), p);
      ASSERT_FALSE(w.Aborting);
      TRead r;
      Read(w.Stream, r);
      ASSERT_FALSE(r.Aborting);
      ExpectSamePixels(*src, r.Bitmap);
    }
  }
}

// Strips stay near half a megabyte: 2000 x 1000 at 24 bits is 11 strips of 90 rows and one
// of 10.
TEST(TIFFWrite, StripLayout) {
  auto src = Gradient(2000, 1000);
  TIOParamsVals p(nullptr);
  TWritten w;
  Write(w, src.get(), p);
  TIFFIFDReader ifd = FirstIFD(w.Stream);
  EXPECT_EQ(ifd.TIFFGetInteger(278, 0), 90);
  const std::vector<int32_t> counts = ifd.TIFFGetIntegerArray(279);
  ASSERT_EQ(counts.size(), 12u);
  EXPECT_EQ(counts[0], 90 * 6000);
  EXPECT_EQ(counts[11], 10 * 6000);
}

// A row longer than a strip's half megabyte makes a strip of its own: rows per strip never
// fall to 0. (The strip count came out above the height, rows per strip 0, and the strip loop
// added empty strips for ever: a 400000 x 1 picture took 2.6 GB in 30 s, 200000 x 3 hung.)
TEST(TIFFWrite, RowsLongerThanAStripMakeAStripEach) {
  struct TCase {
    const char* What;
    int32_t Width, Height;
    uint8_t Compression;
  };
  const TCase cases[] = {{"400000 x 1 uncompressed", 400000, 1, 0},
                         {"200000 x 3 uncompressed", 200000, 3, 0},
                         {"200000 x 3 PackBits", 200000, 3, 8},
                         {"200000 x 3 LZW", 200000, 3, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto src = Gradient(c.Width, c.Height);
    TIOParamsVals p(nullptr);
    p.TIFFCompression = c.Compression;
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetInteger(278, 0), 1);
    EXPECT_EQ(int32_t(ifd.TIFFGetIntegerArray(273).size()), c.Height);
    TRead r;
    Read(w.Stream, r);
    ASSERT_FALSE(r.Aborting);
    ExpectSamePixels(r.Bitmap, *src);
  }
}

// A page goes in at the index, or last past the end; the others keep their pixels.
TEST(TIFFWrite, InsertAtIndex) {
  auto a = Gradient(10, 6), b = Gradient(12, 7), c = Gradient(9, 5), n = Gradient(5, 4);
  for (int32_t index : {0, 1, 10}) {
    SCOPED_TRACE(index);
    TWritten w;
    TIOParamsVals p(nullptr);
    Write(w, a.get(), p);
    for (TIEBitmap* page : {b.get(), c.get()}) {
      p.TIFFImageIndex = 100;
      Write(w, page, p, true);
    }
    ASSERT_EQ(w.Pages, 3);
    p.TIFFImageIndex = index;
    Write(w, n.get(), p, true);
    ASSERT_FALSE(w.Aborting);
    EXPECT_EQ(w.Pages, 4);
    std::vector<TIEBitmap*> expected = {a.get(), b.get(), c.get()};
    expected.insert(expected.begin() + std::min(index, 3), n.get());
    for (int32_t i = 0; i < 4; ++i) {
      TRead r;
      Read(w.Stream, r, i);
      ASSERT_FALSE(r.Aborting) << i;
      EXPECT_EQ(r.Pages, 4);
      ExpectSamePixels(*expected[size_t(i)], r.Bitmap);
    }
  }
}

// Insertion needs a little-endian TIFF; a looping chain is refused too.
TEST(TIFFWrite, InsertRefusesOtherFiles) {
  auto n = Gradient(5, 4);
  const std::string cases[] = {std::string("MM\0*\0\0\0\x08", 8), std::string("GIF89a"),
                               std::string("II*\0\x08\0\0\0\0\0\x08\0\0\0", 14)};
  for (const std::string& bytes : cases) {
    TWritten w;
    w.Stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    TIOParamsVals p(nullptr);
    p.TIFFImageIndex = 5;
    Write(w, n.get(), p, true);
    EXPECT_EQ(w.Pages, 0);
    EXPECT_TRUE(w.Aborting);
    EXPECT_EQ(w.Stream.Size(), int64_t(bytes.size()));
  }
}

// Offsets are 32 bits: a page that would end past 4 GiB is refused, not written with
// wrapped offsets. A counting stream placed near the limit stands in for the big file.
TEST(TIFFWrite, RefusesToPassTheClassicLimit) {
  auto src = Gradient(100, 100);
  for (int64_t room : {int64_t(40000), int64_t(20000)}) {
    SCOPED_TRACE(room);
    TNulStream s;
    s.SetPosition(TIFFClassicLimit - room);
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    TIOParamsVals p(nullptr);
    WriteTIFFStream(s, false, src.get(), p, rec);
    EXPECT_EQ(aborting.load(), room < 30000);
  }
}

// The orientation and the camera's texts of a page without EXIF data survive a load and a
// save.
TEST(TIFFWrite, CameraTagsAndOrientationAreWrittenWithoutExif) {
  for (const char* name : {"orient6.tif", "meta-pages.tif"}) {
    SCOPED_TRACE(name);
    platform::TMemoryStream in;
    in.LoadFromFile(testing_support::FixturePath(std::string("imaging/tiff/reader/") + name));
    TRead first;
    Read(in, first);
    ASSERT_FALSE(first.Aborting);
    ASSERT_FALSE(first.Params.HasEXIFData);
    ASSERT_EQ(first.Params.TIFFOrientation, 6);
    TWritten w;
    Write(w, &first.Bitmap, first.Params);
    ASSERT_FALSE(w.Aborting);
    EXPECT_EQ(FirstIFD(w.Stream).TIFFGetInteger(274, 0), 6);
    TRead again;
    Read(w.Stream, again);
    const TIOParamsVals& a = first.Params;
    const TIOParamsVals& b = again.Params;
    EXPECT_EQ(b.TIFFOrientation, 6);
    EXPECT_EQ(b.EXIFMake, a.EXIFMake);
    EXPECT_EQ(b.EXIFModel, a.EXIFModel);
    EXPECT_EQ(b.EXIFDateTime, a.EXIFDateTime);
    EXPECT_EQ(b.EXIFArtist, a.EXIFArtist);
    EXPECT_EQ(b.EXIFCopyright, a.EXIFCopyright);
    EXPECT_EQ(b.EXIFXPTitle, a.EXIFXPTitle);
    EXPECT_EQ(b.EXIFXPAuthor, a.EXIFXPAuthor);
  }
}

// Without a bitmap only the structure and the leading tags are written.
TEST(TIFFWrite, NullBitmapWritesTheStructure) {
  TIOParamsVals p(nullptr);
  p.TIFFImageDescription = "a description";
  p.SetDpiX(300);
  p.SetDpiY(150);
  TWritten w;
  Write(w, nullptr, p);
  ASSERT_FALSE(w.Aborting);
  TIFFIFDReader ifd = FirstIFD(w.Stream);
  EXPECT_EQ(ifd.TIFFGetText(270, true), "a description");
  EXPECT_DOUBLE_EQ(ifd.TIFFGetRational(282, 0), 300);
  EXPECT_DOUBLE_EQ(ifd.TIFFGetRational(283, 0), 150);
  EXPECT_EQ(ifd.TIFFFindTag(256), -1);
  EXPECT_EQ(ifd.Entries.size(), 4u);
}

TEST(TIFFWrite, PackBitsRuns) {
  struct TCase {
    std::vector<uint8_t> Row;
    std::vector<uint8_t> Coded;
  };
  const TCase cases[] = {
      {{1, 2, 3}, {2, 1, 2, 3}},
      {{7, 7, 7, 7, 7}, {uint8_t(-4), 7}},
      {{1, 7, 7, 7, 7, 2}, {0, 1, uint8_t(-3), 7, 0, 2}},
      {{5, 5, 5}, {2, 5, 5, 5}},  // runs under 4 stay literal
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> out;
    TIFFPackBitsEncode(c.Row.data(), int32_t(c.Row.size()), out);
    EXPECT_EQ(out, c.Coded);
  }
  // Literal stretches are cut at 128 bytes, runs at 128.
  std::vector<uint8_t> ramp(300), out;
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i);
  TIFFPackBitsEncode(ramp.data(), 300, out);
  ASSERT_EQ(out.size(), 303u);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[129], 127);
  std::vector<uint8_t> flat(200, 9);
  out.clear();
  TIFFPackBitsEncode(flat.data(), 200, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{uint8_t(-127), 9, uint8_t(-71), 9}));
}

// Probes on synthetic structures: one directory with the given entries (tag, type, count,
// value), little- or big-endian, optionally followed by a marker byte at offset 8.
namespace {
std::string Structure(bool LE, const std::vector<std::array<uint32_t, 4>>& Entries, int Byte8 = -1) {
  std::string s;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char(LE ? (v >> (8 * i)) : (v >> (8 * (n - 1 - i)))));
  };
  s += LE ? "II" : "MM";
  put(42, 2);
  const uint32_t at = Byte8 >= 0 ? 10 : 8;
  put(at, 4);
  if (Byte8 >= 0) s.push_back(char(Byte8)), s.push_back(0);
  put(uint32_t(Entries.size()), 2);
  for (const auto& e : Entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
    if (e[1] == 3 && e[2] == 1)
      put(e[3], 2), put(0, 2);
    else
      put(e[3], 4);
  }
  put(0, 4);
  return s;
}
}  // namespace

TEST(TIFFProbes, SyntheticStructures) {
  using E = std::array<uint32_t, 4>;
  const E w160{256, 3, 1, 160}, h120{257, 3, 1, 120}, w200{256, 3, 1, 200};
  const E subIFDs{330, 4, 1, 8}, epID{37398, 1, 4, 0x00000001};
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool TIFF, RAW, HDP;
  };
  const TCase cases[] = {
      {"plain", Structure(true, {w160, h120}), true, false, false},
      {"big-endian", Structure(false, {w160, h120}), true, false, false},
      {"MM then 0xBA", Structure(false, {w160, h120}, 0xBA), false, false, false},
      {"II then 0xBA", Structure(true, {w160, h120}, 0xBA), true, false, false},
      {"no ImageLength", Structure(true, {w160}), false, false, false},
      {"TIFF/EP small", Structure(true, {w160, h120, subIFDs, epID}), true, true, false},
      {"TIFF/EP 200 wide", Structure(true, {w200, h120, subIFDs, epID}), true, false, false},
      {"DNG", Structure(true, {w200, h120, {50706, 1, 4, 0x00000401}}), true, true, false},
      {"DNG version as SHORT", Structure(true, {w200, h120, {50706, 3, 4, 8}}), true, false, false},
      {"CFA", Structure(false, {w200, h120, {262, 3, 1, 32803}}), true, true, false},
      {"linear raw", Structure(true, {w200, h120, {262, 3, 1, 34892}}), true, true, false},
      {"HD Photo",
       Structure(true, {{48129, 4, 1, 0}, {48256, 4, 1, 0}, {48257, 4, 1, 0}, {48320, 4, 1, 0}, {48321, 4, 1, 0}}),
       false, false, true},
      {"HD Photo tag missing", Structure(true, {{48129, 4, 1, 0}, {48256, 4, 1, 0}, {48257, 4, 1, 0}, {48320, 4, 1, 0}}),
       false, false, false},
      {"offset past the end", std::string("II*\0\xFF\0\0\0\0\0", 10), false, false, false},
      {"too short", std::string("II*\0\x08\0\0\0", 8), false, false, false},
  };
  // After other data a TIFF's offsets count from its start in the relative position mode; in
  // the default mode they count from the stream's start, as the writer lays them out.
  IEBufferedReadRelativePositions = true;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    platform::TStringStream s("xyz" + c.Bytes);
    s.SetPosition(3);
    EXPECT_EQ(IsTIFF(s), c.TIFF);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(IsCameraRAWTIFF(s), c.RAW);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(IsHDPhoto(s), c.HDP);
    EXPECT_EQ(s.Position(), 3);
  }
  IEBufferedReadRelativePositions = false;
  // The default mode: a TIFF written at position 3 by the writer, offsets from the stream start.
  {
    platform::TMemoryStream m;
    m.WriteBuffer("xyz", 3);
    TIEBitmap b;
    EXPECT_TRUE(b.Allocate(5, 4, ie24RGB));
    TIOParamsVals p(nullptr);
    TIEProgressRec r;
    WriteTIFFStream(m, false, &b, p, r);
    m.SetPosition(3);
    EXPECT_TRUE(IsTIFF(m));
    EXPECT_EQ(m.Position(), 3);
  }
}

// Our own files pass the TIFF probe and are not taken for camera RAW files.
TEST(TIFFProbes, OurFiles) {
  auto src = Gradient(8, 8);
  TIOParamsVals p(nullptr);
  TWritten w;
  Write(w, src.get(), p);
  w.Stream.SetPosition(0);
  EXPECT_TRUE(IsTIFF(w.Stream));
  EXPECT_FALSE(IsCameraRAWTIFF(w.Stream));
  EXPECT_FALSE(IsHDPhoto(w.Stream));
}

// The EXIF group goes into the page's directory and its EXIF and GPS sub-directories; the
// ISO speed is one SHORT unless its second value is set.
TEST(TIFFWrite, ExifDirectories) {
  struct TCase {
    int32_t Second;
    int32_t Count;
  };
  for (const TCase& c : {TCase{0, 1}, TCase{200, 2}}) {
    SCOPED_TRACE(c.Second);
    auto src = Gradient(8, 4);
    TIOParamsVals p(nullptr);
    p.HasEXIFData = true;
    p.EXIFMake = "Maker";
    p.SetEXIFExposureTime(0.008);
    p.SetEXIFISOSpeedRatings(0, 100);
    p.SetEXIFISOSpeedRatings(1, c.Second);
    p.EXIFGPSVersionID = "2.2.0.0";
    p.EXIFGPSLatitudeRef = "N";
    p.EXIFGPSLatitude = {48, 51, 29.6};
    TWritten w;
    Write(w, src.get(), p);
    ASSERT_FALSE(w.Aborting);
    TIFFIFDReader ifd = FirstIFD(w.Stream);
    EXPECT_EQ(ifd.TIFFGetText(271, true), "Maker");
    EXPECT_EQ(ifd.TIFFGetInteger(256, 0), 8);
    TIFFIFDReader exif(w.Stream, true, 0);
    int32_t n = 0;
    ASSERT_TRUE(exif.TIFFLoadIFD(0, uint32_t(ifd.TIFFGetInteger(34665, 0)), n));
    EXPECT_DOUBLE_EQ(exif.TIFFGetRational(33434, 0), 0.008);
    const int32_t iso = exif.TIFFFindTag(34855);
    ASSERT_GE(iso, 0);
    EXPECT_EQ(exif.Entries[size_t(iso)].Type, 3);
    EXPECT_EQ(exif.Entries[size_t(iso)].Count, c.Count);
    TIFFIFDReader gps(w.Stream, true, 0);
    ASSERT_TRUE(gps.TIFFLoadIFD(0, uint32_t(ifd.TIFFGetInteger(34853, 0)), n));
    EXPECT_DOUBLE_EQ(gps.TIFFGetRationalAt(2, 2, 0), 29.6);
    TRead r;
    Read(w.Stream, r);
    EXPECT_EQ(r.Params.EXIFMake, "Maker");
    EXPECT_EQ(r.Params.GetEXIFISOSpeedRatings(1), c.Second);
    EXPECT_EQ(r.Params.EXIFGPSVersionID, "2.2.0.0");
    ExpectSamePixels(*src, r.Bitmap);
  }
}

// The tag copy puts the EXIF group of a parameter record into one page of an existing file,
// read from and written back to the same stream or from one file to another: that page gets
// the main tags and the EXIF and GPS directories, the other page none, and both keep their
// pixels.
TEST(TIFFCopyEXIFTags, IntoOnePage) {
  testing_support::TempDir dir;
  auto first = Gradient(9, 5);
  auto second = Gradient(6, 7);
  TIOParamsVals exif(nullptr);
  exif.HasEXIFData = true;
  exif.EXIFMake = "Maker";
  exif.EXIFModel = "Model 2";
  exif.SetEXIFExposureTime(0.004);
  exif.EXIFGPSVersionID = "2.2.0.0";
  exif.EXIFGPSLatitudeRef = "S";
  exif.EXIFGPSLatitude = {12, 30, 15.5};
  struct TCase {
    int32_t Page;
    bool Files;
  };
  for (const TCase& c : {TCase{0, false}, TCase{1, false}, TCase{1, true}}) {
    SCOPED_TRACE(std::to_string(c.Page) + (c.Files ? " files" : " stream"));
    TWritten w;
    TIOParamsVals p(nullptr);
    Write(w, first.get(), p);
    p.TIFFImageIndex = 1;
    Write(w, second.get(), p, true);
    ASSERT_EQ(w.Pages, 2);
    platform::TMemoryStream out;
    if (c.Files) {
      w.Stream.SaveToFile(dir.File("in.tif"));
      EXPECT_TRUE(TIFFCopyEXIFTags(nullptr, nullptr, dir.File("in.tif"), dir.File("out.tif"), c.Page, exif));
      out.LoadFromFile(dir.File("out.tif"));
    } else {
      w.Stream.SetPosition(0);
      EXPECT_TRUE(TIFFCopyEXIFTags(&w.Stream, &w.Stream, "", "", c.Page, exif));
      out.LoadFromStream(w.Stream);
    }
    for (int32_t page = 0; page < 2; ++page) {
      SCOPED_TRACE(page);
      TIFFIFDReader ifd(out, true, 0);
      out.SetPosition(4);
      uint32_t firstIFD = 0;
      out.Read(&firstIFD, 4);
      int32_t count = 0;
      ASSERT_TRUE(ifd.TIFFLoadIFD(page, firstIFD, count));
      EXPECT_EQ(count, 2);
      TRead r;
      Read(out, r, page);
      ASSERT_FALSE(r.Aborting);
      ExpectSamePixels(page == 0 ? *first : *second, r.Bitmap);
      if (page != c.Page) {
        EXPECT_LT(ifd.TIFFFindTag(271), 0);
        EXPECT_LT(ifd.TIFFFindTag(34665), 0);
        continue;
      }
      EXPECT_EQ(ifd.TIFFGetText(271, true), "Maker");
      EXPECT_EQ(ifd.TIFFGetText(272, true), "Model 2");
      TIFFIFDReader sub(out, true, 0);
      int32_t n = 0;
      ASSERT_TRUE(sub.TIFFLoadIFD(0, uint32_t(ifd.TIFFGetInteger(34665, 0)), n));
      EXPECT_DOUBLE_EQ(sub.TIFFGetRational(33434, 0), 0.004);
      ASSERT_TRUE(sub.TIFFLoadIFD(0, uint32_t(ifd.TIFFGetInteger(34853, 0)), n));
      EXPECT_EQ(sub.TIFFGetShortBytes(1), std::string("S\0", 2));
      EXPECT_DOUBLE_EQ(sub.TIFFGetRationalAt(2, 2, 0), 15.5);
      if (page == 0) {
        EXPECT_EQ(r.Params.EXIFMake, "Maker");
        EXPECT_DOUBLE_EQ(r.Params.EXIFExposureTime, 0.004);
        EXPECT_EQ(r.Params.EXIFGPSLatitudeRef, "S");
      }
    }
  }
}

// Input that holds no TIFF structure is left as it was and the copy reports False; the
// structure is read at the stream's position and written back there, its offsets counted
// from its own header.
TEST(TIFFCopyEXIFTags, LeavesOtherDataAloneAndWorksWhereTheStreamStands) {
  TIOParamsVals exif(nullptr);
  exif.HasEXIFData = true;
  exif.EXIFMake = "Maker";
  std::string junk(5004, 'j');
  platform::TStringStream notTIFF(junk);
  EXPECT_FALSE(TIFFCopyEXIFTags(&notTIFF, &notTIFF, "", "", 0, exif));
  EXPECT_EQ(notTIFF.DataString(), junk);

  auto src = Gradient(9, 5);
  TIOParamsVals p(nullptr);
  TWritten w;
  Write(w, src.get(), p);
  const std::string prefix(37, 'x');
  platform::TMemoryStream s;
  s.WriteBuffer(prefix.data(), int64_t(prefix.size()));
  w.Stream.SetPosition(0);
  s.CopyFrom(w.Stream, 0);
  s.SetPosition(37);
  EXPECT_TRUE(TIFFCopyEXIFTags(&s, &s, "", "", 0, exif));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 37), prefix);
  // A page that does not exist is no place for the tags either.
  s.SetPosition(37);
  const int64_t size = s.Size();
  EXPECT_FALSE(TIFFCopyEXIFTags(&s, &s, "", "", 3, exif));
  EXPECT_EQ(s.Size(), size);
  s.SetPosition(37);
  TRead r;
  TIEProgressRec rec;
  rec.Aborting = &r.Aborting;
  TIEMask* mask = nullptr;
  ReadTIFFStream(&r.Bitmap, s, r.Pages, true, mask, rec, r.Params, false, false, true);
  ASSERT_FALSE(r.Aborting);
  EXPECT_EQ(r.Params.EXIFMake, "Maker");
  ExpectSamePixels(*src, r.Bitmap);
}
