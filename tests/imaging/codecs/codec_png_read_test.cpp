#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/png/png_reader.h"
#include "imaging/codecs/png/png_writer.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

using TLoaded = testing_support::TCodecRun<ReadPNGStream>;

void Load(const std::string& path, TLoaded& l, bool native = false) {
  l.Params.NativePixelFormat = native;
  l.LoadFile(path);
}

class PngSuite : public ::testing::TestWithParam<const char*> {};

TEST_P(PngSuite, LoadsPixelEqualToReferenceDecode) {
  const std::string name = GetParam();
  TLoaded l;
  Load(FixturePath("imaging/png/" + name + ".png"), l);
  ASSERT_FALSE(l.Aborting);
  codec_test::TRef rgb = codec_test::ReadPNM(FixturePath("imaging/png/" + name + ".pnm"));
  codec_test::TRef alpha = codec_test::ReadPNM(FixturePath("imaging/png/" + name + ".alpha.pgm"));
  ASSERT_TRUE(rgb.Ok && alpha.Ok);
  EXPECT_EQ(codec_test::DiffCount(l.Bitmap, rgb), 0);
  EXPECT_EQ(codec_test::AlphaDiffCount(l.Bitmap, alpha), 0);
}

INSTANTIATE_TEST_SUITE_P(Basic, PngSuite,
                         ::testing::Values("basn0g01", "basn0g01-30", "basn0g02", "basn0g02-29", "basn0g04",
                                           "basn0g04-31", "basn0g08", "basn0g16", "basn2c08", "basn2c16",
                                           "basn3p01", "basn3p02", "basn3p04", "basn3p04-31i", "basn3p08",
                                           "basn3p08-trns", "basn4a08", "basn4a16", "basn6a08", "basn6a16",
                                           "gray-gradient", "gray-gradient.interlaced"));

// Files netpbm, ImageMagick and other readers take: a repeated pHYs chunk and a tRNS chunk in
// an RGBA image (faults libpng calls benign), a palette index past the entries (black, as
// netpbm shows it), and a 1-bit grey file with a transparent grey level.
INSTANTIATE_TEST_SUITE_P(OtherToolsRead, PngSuite,
                         ::testing::Values("benign-phys-twice", "benign-trns-rgba", "invalid-palette", "grey1-trns",
                                           "grey1-trns-black"));

TEST(PngRead, BrokenFilesSetTheAbortFlag) {
  for (const char* name : {"invalid-crc32", "invalid-noend", "invalid-trunc", "invalid-zlib"}) {
    TLoaded l;
    Load(FixturePath(std::string("imaging/png/") + name + ".png"), l);
    EXPECT_TRUE(l.Aborting) << name;
  }
}

TEST(PngRead, NativePaletteAndGreyKeepTheirFormats) {
  TLoaded p;
  Load(FixturePath("imaging/png/basn3p08.png"), p, true);
  ASSERT_FALSE(p.Aborting);
  EXPECT_EQ(p.Bitmap.PixelFormat(), ie8p);
  EXPECT_EQ(p.Params.ColorMapCount, 256);
  EXPECT_EQ(codec_test::DiffCount(p.Bitmap, codec_test::ReadPNM(FixturePath("imaging/png/basn3p08.pnm"))), 0);
  TLoaded g;
  Load(FixturePath("imaging/png/basn0g16.png"), g, true);
  EXPECT_EQ(g.Bitmap.PixelFormat(), ie16g);
  EXPECT_EQ(codec_test::DiffCount(g.Bitmap, codec_test::ReadPNM(FixturePath("imaging/png/basn0g16.pnm"))), 0);
}

// The native load keeps indices and grey levels; a tRNS chunk still gives the alpha channel.
TEST(PngRead, NativeFormatsKeepTheirTransparency) {
  TLoaded p;
  Load(FixturePath("imaging/png/basn3p08-trns.png"), p, true);
  ASSERT_FALSE(p.Aborting);
  EXPECT_EQ(p.Bitmap.PixelFormat(), ie8p);
  ASSERT_TRUE(p.Bitmap.HasAlphaChannel());
  EXPECT_EQ(codec_test::AlphaDiffCount(p.Bitmap, codec_test::ReadPNM(FixturePath("imaging/png/basn3p08-trns.alpha.pgm"))),
            0);
  EXPECT_EQ(codec_test::DiffCount(p.Bitmap, codec_test::ReadPNM(FixturePath("imaging/png/basn3p08-trns.pnm"))), 0);
}

// Chunk bytes as a PNG holds them, with their CRC.
std::vector<uint8_t> Chunk(const std::string& Type, const std::string& Data) {
  std::vector<uint8_t> c(4);
  for (int i = 0; i < 4; ++i) c[size_t(i)] = uint8_t(Data.size() >> (24 - 8 * i));
  c.insert(c.end(), Type.begin(), Type.end());
  c.insert(c.end(), Data.begin(), Data.end());
  const uLong crc = crc32(crc32(0, nullptr, 0), c.data() + 4, uInt(c.size() - 4));
  for (int i = 0; i < 4; ++i) c.push_back(uint8_t(crc >> (24 - 8 * i)));
  return c;
}

// tEXt and zTXt hold Latin-1 text, iTXt UTF-8: both arrive as UTF-8.
TEST(PngRead, TextChunksArriveAsUtf8) {
  std::vector<uint8_t> f = codec_test::ReadAll(FixturePath("imaging/png/basn0g08.png"));
  std::vector<uint8_t> text = Chunk("tEXt", std::string("Titel\xE9") + '\0' + "caf\xE9 \xB0");
  std::vector<uint8_t> itxt = Chunk("iTXt", std::string("Note") + '\0' + '\0' + '\0' + '\0' + '\0' + "\xE2\x82\xAC 5");
  f.insert(f.begin() + 33, itxt.begin(), itxt.end());
  f.insert(f.begin() + 33, text.begin(), text.end());
  TLoaded l;
  l.LoadBytes(f);
  ASSERT_FALSE(l.Aborting);
  ASSERT_EQ(l.Params.PNGTextKeys->Count(), 2);
  EXPECT_EQ(l.Params.PNGTextKeys->Strings(0), "Titel\xC3\xA9");
  EXPECT_EQ(l.Params.PNGTextValues->Strings(0), "caf\xC3\xA9 \xC2\xB0");
  EXPECT_EQ(l.Params.PNGTextKeys->Strings(1), "Note");
  EXPECT_EQ(l.Params.PNGTextValues->Strings(1), "\xE2\x82\xAC 5");
}

// Compressed text inflates within a total bound: 40 zTXt and iTXt chunks of 4 MB of text,
// each a few kilobytes in the file, once kept 160 MB (and 1000 of them 4 GB). The first chunks stay whole, in file
// order with the plain ones; what passes the bound is left out, and the picture loads.
TEST(PngRead, CompressedTextIsBounded) {
  auto deflated = [](const std::string& Text) {
    std::vector<uint8_t> out(compressBound(uLong(Text.size())));
    uLongf n = uLongf(out.size());
    compress2(out.data(), &n, reinterpret_cast<const Bytef*>(Text.data()), uLong(Text.size()), 9);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
  };
  const std::string big = deflated(std::string(4 << 20, 'a'));
  std::vector<uint8_t> chunks;
  auto add = [&](const std::vector<uint8_t>& C) { chunks.insert(chunks.end(), C.begin(), C.end()); };
  // Empty chunks (no keyword at all) are left out.
  add(Chunk("tEXt", ""));
  add(Chunk("zTXt", ""));
  add(Chunk("iTXt", ""));
  add(Chunk("zTXt", std::string("Small") + '\0' + '\0' + deflated("caf\xE9")));
  add(Chunk("tEXt", std::string("Plain") + '\0' + "text"));
  add(Chunk("iTXt", std::string("Wide") + '\0' + '\1' + '\0' + "en" + '\0' + '\0' + deflated("\xE2\x82\xAC")));
  for (int32_t i = 0; i < 40; ++i)
    add(i % 2 ? Chunk("zTXt", std::string("Big") + '\0' + '\0' + big)
              : Chunk("iTXt", std::string("Big") + '\0' + '\1' + '\0' + '\0' + '\0' + big));
  std::vector<uint8_t> f = codec_test::ReadAll(FixturePath("imaging/png/basn0g08.png"));
  f.insert(f.begin() + 33, chunks.begin(), chunks.end());
  TLoaded l;
  l.LoadBytes(f);
  ASSERT_FALSE(l.Aborting);
  EXPECT_EQ(l.Bitmap.Width(), 32);
  ASSERT_GE(l.Params.PNGTextKeys->Count(), 3);
  EXPECT_EQ(l.Params.PNGTextKeys->Strings(0), "Small");
  EXPECT_EQ(l.Params.PNGTextValues->Strings(0), "caf\xC3\xA9");
  EXPECT_EQ(l.Params.PNGTextValues->Strings(1), "text");
  EXPECT_EQ(l.Params.PNGTextKeys->Strings(2), "Wide");
  EXPECT_EQ(l.Params.PNGTextValues->Strings(2), "\xE2\x82\xAC");
  int64_t kept = 0;
  for (int32_t i = 0; i < l.Params.PNGTextValues->Count(); ++i) {
    const std::string& v = l.Params.PNGTextValues->Strings(i);
    kept += int64_t(v.size());
    if (i >= 3) { EXPECT_EQ(v.size(), size_t(4 << 20)); }
  }
  EXPECT_LE(kept, int64_t(16) << 20);
}

TEST(PngRead, TruncatedStreamsNeverCrash) {
  std::vector<uint8_t> data = codec_test::ReadAll(FixturePath("imaging/png/basn6a16.png"));
  for (size_t len = 0; len < data.size(); len += 37) {
    platform::TMemoryStream s;
    s.Write(data.data(), int64_t(len));
    s.SetPosition(0);
    TLoaded l;
    TIEProgressRec rec;
    rec.Aborting = &l.Aborting;
    ReadPNGStream(s, l.Bitmap, l.Params, false, rec);
    EXPECT_TRUE(l.Aborting) << len;
  }
}

// A file cut inside its image data: the rows read keep their alpha, the rows never read are
// opaque, both where the load makes the alpha channel and where the picture had one.
TEST(PngRead, RowsACutFileNeverReachedAreOpaque) {
  constexpr int32_t W = 64, H = 200;
  TIEBitmap src;
  ASSERT_TRUE(src.Allocate(W, H, ie24RGB));
  TIEBitmap* srcAlpha = src.GetAlphaChannel();
  for (int32_t y = 0; y < H; ++y) {
    auto* p = static_cast<uint8_t*>(src.ScanLine(y));
    auto* a = static_cast<uint8_t*>(srcAlpha->ScanLine(y));
    for (int32_t x = 0; x < W * 3; ++x) p[x] = uint8_t(x * 29 + y * 71 + (x * y >> 3));
    for (int32_t x = 0; x < W; ++x) a[x] = uint8_t((x * 7 + y * 13) % 200);
  }
  srcAlpha->Full = false;
  TIOParamsVals wp(nullptr);
  TIEProgressRec wrec;
  platform::TMemoryStream whole;
  WritePNGStream(whole, src, wp, wrec);
  for (const bool kept : {false, true}) {
    platform::TMemoryStream s;
    s.Write(whole.Memory(), whole.Size() / 2);
    s.SetPosition(0);
    TLoaded l;
    if (kept) {
      ASSERT_TRUE(l.Bitmap.Allocate(W, H, ie24RGB));
      l.Bitmap.GetAlphaChannel()->Fill(0);
    }
    TIEProgressRec rec;
    rec.Aborting = &l.Aborting;
    ReadPNGStream(s, l.Bitmap, l.Params, false, rec);
    ASSERT_TRUE(l.Aborting);
    ASSERT_TRUE(l.Bitmap.HasAlphaChannel());
    TIEBitmap* a = l.Bitmap.GetAlphaChannel();
    int32_t read = 0;
    while (read < H && std::memcmp(a->ScanLine(read), srcAlpha->ScanLine(read), W) == 0) ++read;
    EXPECT_GT(read, 0) << kept;
    EXPECT_LT(read, H) << kept;
    for (int32_t y = read; y < H; ++y) {
      const auto* r = static_cast<const uint8_t*>(a->ScanLine(y));
      for (int32_t x = 0; x < W; ++x) ASSERT_EQ(r[x], kept ? 0 : 255) << "row " << y << " kept " << kept;
    }
  }
}

// Fills the memory the heap hands out next with 0xA5: a block of Bytes, twice (a large first
// one is mapped afresh and given back to the system, the second comes from the heap).
void DirtyTheHeap(size_t Bytes) {
  static void* (*volatile Fill)(void*, int, size_t) = std::memset;
  for (int i = 0; i < 2; ++i) {
    void* p = std::malloc(Bytes);
    ASSERT_NE(p, nullptr);
    Fill(p, 0xA5, Bytes);
    std::free(p);
  }
}

// The rows a load never writes into a picture it makes are black, and opaque where the file
// has alpha; the padding of every row is cleared: the picture's memory is not cleared before
// the rows arrive, and the heap holds other bytes first. A file cut in its image data, an
// interlaced one cut in its last pass, and an interlaced one stopped by the abort flag in an
// early pass; pictures under 1 MB and over it, widths that leave row padding.
TEST(PngRead, RowsNeverWrittenAreBlackAndOpaque) {
  enum TStop { Cut, CutInterlaced, StoppedInPass };
  struct TCase {
    TStop Stop;
    int32_t W, H;
    bool Alpha;
  };
  const TCase cases[] = {{Cut, 61, 200, true},          {Cut, 611, 600, true},          {Cut, 61, 200, false},
                         {CutInterlaced, 61, 200, true}, {CutInterlaced, 611, 600, true}, {StoppedInPass, 61, 200, true},
                         {StoppedInPass, 611, 600, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "stop " << int(c.Stop) << ", " << c.W << " x " << c.H
                                    << (c.Alpha ? " with alpha" : ""));
    TIEBitmap src;
    ASSERT_TRUE(src.Allocate(c.W, c.H, ie24RGB));
    for (int32_t y = 0; y < c.H; ++y) {
      auto* p = static_cast<uint8_t*>(src.ScanLine(y));
      for (int32_t x = 0; x < c.W * 3; ++x) p[x] = uint8_t(x * 29 + y * 71 + (x * y >> 3) + 1);
    }
    if (c.Alpha) {
      for (int32_t y = 0; y < c.H; ++y)
        for (int32_t x = 0; x < c.W; ++x) static_cast<uint8_t*>(src.GetAlphaChannel()->ScanLine(y))[x] = uint8_t(x * 7 + y);
      src.GetAlphaChannel()->Full = false;
    }
    TIOParamsVals wp(nullptr);
    wp.PNGInterlaced = c.Stop != Cut;
    TIEProgressRec wrec;
    platform::TMemoryStream file;
    WritePNGStream(file, src, wp, wrec);
    platform::TMemoryStream s;
    s.Write(file.Memory(), c.Stop == Cut ? file.Size() / 2 : c.Stop == CutInterlaced ? file.Size() * 17 / 20 : file.Size());
    s.SetPosition(0);

    TLoaded l;
    struct TStopper {
      std::atomic<bool>* Aborting;
      void Progress(platform::TObject*, int32_t Percent) {
        if (Percent >= 30) *Aborting = true;
      }
    } stopper{&l.Aborting};
    if (c.Stop == StoppedInPass) l.Rec.fOnProgress = TIEProgressEvent(&stopper, &TStopper::Progress);
    DirtyTheHeap(size_t(c.W) * c.H * 4 + (size_t(1) << 20));
    l.Load(s);
    ASSERT_TRUE(l.Aborting);
    ASSERT_EQ(l.Bitmap.Height(), c.H);
    ASSERT_EQ(l.Bitmap.HasAlphaChannel(), c.Alpha);
    TIEBitmap* a = c.Alpha ? l.Bitmap.GetAlphaChannel() : nullptr;
    auto rowRead = [&](int32_t y) {
      return std::memcmp(l.Bitmap.ScanLine(y), src.ScanLine(y), size_t(c.W) * 3) == 0 &&
             (!a || std::memcmp(a->ScanLine(y), src.GetAlphaChannel()->ScanLine(y), size_t(c.W)) == 0);
    };
    int32_t read = 0;
    while (read < c.H && rowRead(read)) ++read;
    if (c.Stop == StoppedInPass)
      EXPECT_EQ(read, 0);
    else
      EXPECT_GT(read, 0);
    EXPECT_LT(read, c.H);
    for (int32_t y = 0; y < c.H; ++y) {
      const auto* p = static_cast<const uint8_t*>(l.Bitmap.ScanLine(y));
      for (int32_t i = y < read ? c.W * 3 : 0; i < l.Bitmap.RowLen(); ++i) ASSERT_EQ(p[i], 0) << "row " << y << " byte " << i;
      if (!a) continue;
      const auto* r = static_cast<const uint8_t*>(a->ScanLine(y));
      for (int32_t x = y < read ? c.W : 0; x < a->RowLen(); ++x)
        ASSERT_EQ(r[x], x < c.W ? 255 : 0) << "alpha row " << y << " byte " << x;
    }
  }
}

// A text chunk that declares about a gigabyte in a small file, before the image data or
// after it: refused at its header, with the abort flag; after the image data the rows read
// stay, as in the intact file.
TEST(PngRead, ChunksLongerThanTheFileAbortAtTheirHeader) {
  const std::vector<uint8_t> data = codec_test::ReadAll(FixturePath("imaging/png/basn6a08.png"));
  TLoaded whole;
  Load(FixturePath("imaging/png/basn6a08.png"), whole);
  ASSERT_FALSE(whole.Aborting);
  auto chunkAt = [&](const char* type) {
    for (size_t i = 8; i + 8 <= data.size(); i += 12 + (size_t(data[i]) << 24 | data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3]))
      if (std::memcmp(&data[i + 4], type, 4) == 0) return i;
    return data.size();
  };
  const uint8_t huge[] = {0x45, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'k', 0, 'v'};
  for (const char* before : {"IDAT", "IEND"}) {
    std::vector<uint8_t> f = data;
    f.insert(f.begin() + std::ptrdiff_t(chunkAt(before)), std::begin(huge), std::end(huge));
    platform::TMemoryStream s;
    s.Write(f.data(), int64_t(f.size()));
    s.SetPosition(0);
    TLoaded l;
    TIEProgressRec rec;
    rec.Aborting = &l.Aborting;
    ReadPNGStream(s, l.Bitmap, l.Params, false, rec);
    EXPECT_TRUE(l.Aborting) << before;
    if (std::string(before) == "IEND") {
      ASSERT_EQ(l.Bitmap.Width(), whole.Bitmap.Width());
      for (int32_t y = 0; y < whole.Bitmap.Height(); ++y)
        ASSERT_EQ(std::memcmp(l.Bitmap.ScanLine(y), whole.Bitmap.ScanLine(y), size_t(whole.Bitmap.Width()) * 3), 0) << y;
    }
  }
}

}  // namespace
