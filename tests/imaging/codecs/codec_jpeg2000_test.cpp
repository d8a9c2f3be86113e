// JPEG 2000 reading and writing through the library adapter: files made by OpenJPEG's own
// tools against its decoder's output, the YCbCr path, our files read back, and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "tests/imaging/codecs/codec_samples.h"
#include "tests/imaging/codecs/codec_test_pnm.h"
#include "tests/imaging/ie_test_util.h"
#include "imaging/codecs/jpeg2000/j2k_library_adapter.h"
#include "imaging/codecs/jpeg2000/jpeg2000_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "common/test_paths.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

void ReadJ2K(platform::TStream& S, TIEBitmap& B, TIOParamsVals& P, bool Preview, TIEProgressRec& R) {
  ReadJPEG2000Stream(S, B, P, R, Preview);
}
using TJ2KRun = testing_support::TCodecRun<ReadJ2K>;
using codec_samples::SamePixels;
using codec_samples::TWriteRun;
using codec_test::ReadAll;

std::string J2KFixture(const std::string& Name) { return FixturePath("imaging/jpeg2000/" + Name); }

// Encodes Image losslessly in Format ("jp2", "jpc"), frees it and loads the result into Run.
void EncodeAndLoad(TJ2KImage* Image, const char* Format, TJ2KRun& Run) {
  platform::TMemoryStream s;
  TJ2KStream* js = J2KStreamOpen(s, "w+b");
  const int32_t rc = J2KImageEncode(Image, js, J2KFormatLookup(Format), "rate=1");
  J2KStreamClose(js);
  J2KImageDestroy(Image);
  ASSERT_EQ(rc, 0);
  s.SetPosition(0);
  Run.Load(s);
}

}  // namespace

// Every pixel is the sample OpenJPEG's decoder gives (12-bit samples scaled to 8 bits as
// ImageMagick scales them); subsampled components cover 2 x 2 pixels each. The opacity of
// RGBA files is kept, whether a JP2 file's channel definitions name it or a code stream just
// has a fourth component.
TEST(JPEG2000Read, FilesFromTheLibraryToolsMatchItsDecoder) {
  struct TCase {
    const char* File;
    const char* Reference;
    int32_t Bits;
    int32_t Samples;
    int32_t Step;
  };
  const TCase cases[] = {
      {"grey.j2k", "grey_j2k.pgm", 8, 1, 1},          {"grey.jp2", "grey_jp2.pgm", 8, 1, 1},
      {"grey12.jp2", "grey12_jp2_im.pgm", 12, 1, 1},  {"rgb.jp2", "rgb_jp2.ppm", 8, 3, 1},
      {"rgb_sub22.j2k", "rgb_sub22_j2k.ppm", 8, 3, 2}, {"rgba.jp2", "rgba_jp2.ppm", 8, 3, 1},
      {"rgba.j2k", "rgba_j2k.ppm", 8, 3, 1},          {"grey_tiles.j2k", "grey_j2k.pgm", 8, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    codec_samples::TSamples ref = codec_samples::ReadPNMSamples(J2KFixture(c.Reference));
    ASSERT_TRUE(ref.Ok);
    TJ2KRun run;
    run.LoadFile(J2KFixture(c.File));
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.PixelFormat(), ie24RGB);
    EXPECT_EQ(run.Params.BitsPerSample, c.Bits);
    EXPECT_EQ(run.Params.SamplesPerPixel, c.Samples);
    EXPECT_EQ(run.Params.ImageCount, 1);
    // The subsampled grid is one sample short of twice the component on each side.
    ASSERT_EQ(run.Bitmap.Width(), ref.Width * c.Step - (c.Step - 1));
    ASSERT_EQ(run.Bitmap.Height(), ref.Height * c.Step - (c.Step - 1));
    EXPECT_EQ(run.Params.Width, run.Bitmap.Width());
    codec_samples::TWorst w = codec_samples::CompareTop8(run.Bitmap, ref, c.Step);
    EXPECT_EQ(w.MaxErr, 0) << "worst at " << w.X << "," << w.Y;
    const bool rgba = std::string(c.File).rfind("rgba", 0) == 0;
    ASSERT_EQ(run.Bitmap.HasAlphaChannel(), rgba);
    if (rgba) {
      const codec_test::TRef alpha = codec_test::ReadPNM(J2KFixture("rgba_alpha.pgm"));
      ASSERT_TRUE(alpha.Ok);
      EXPECT_EQ(codec_test::AlphaDiffCount(run.Bitmap, alpha), 0);
    }
  }
}

TEST(JPEG2000Read, ColourTables) {
  EXPECT_EQ(IEJ2KCrToR[255], 178);
  EXPECT_EQ(IEJ2KCbToB[0], -227);
  EXPECT_EQ(IEJ2KCrToG[255], -91);
  EXPECT_EQ(IEJ2KCbToG[255], -44);
  EXPECT_EQ(IEJ2KCrToR[128], 0);
}

// A YCbCr image converts through the tables, each channel clamped.
TEST(JPEG2000Read, YCbCrImagesConvertThroughTheTables) {
  TJ2KCmptParams p;
  p.Width = 2;
  p.Height = 1;
  TJ2KCmptParams three[3] = {p, p, p};
  TJ2KImage* img = J2KImageCreate(3, three, kJ2KColorYCbCr);
  ASSERT_NE(img, nullptr);
  const int32_t y[2] = {100, 20}, cb[2] = {128, 255}, cr[2] = {255, 0};
  for (int32_t x = 0; x < 2; ++x) {
    J2KImageWriteCmptSample(img, 0, x, 0, y[x]);
    J2KImageWriteCmptSample(img, 1, x, 0, cb[x]);
    J2KImageWriteCmptSample(img, 2, x, 0, cr[x]);
  }
  TJ2KRun run;
  ASSERT_NO_FATAL_FAILURE(EncodeAndLoad(img, "jp2", run));
  ASSERT_FALSE(run.Aborting);
  ASSERT_EQ(run.Bitmap.PixelFormat(), ie24RGB);
  const TRGB a = run.Bitmap.GetPixel24(0, 0), b = run.Bitmap.GetPixel24(1, 0);
  // R 100 + 178, G 100 + 0 - 91, B 100 + 0; then R 20 - 179, G 20 - 44 + 91, B 20 + 225.
  EXPECT_EQ(std::vector<int>({a.r, a.g, a.b}), std::vector<int>({255, 9, 100}));
  EXPECT_EQ(std::vector<int>({b.r, b.g, b.b}), std::vector<int>({0, 67, 245}));
}

// What we write reads back: lossless 24-bit, 1-bit as a 1-bit gray image, gray by the weights.
TEST(JPEG2000Write, LosslessFilesReadBackExactly) {
  for (int32_t kind : {0, 1}) {
    SCOPED_TRACE(kind);
    TIEBitmap src(23, 17, ie24RGB);
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 23; ++x) src.SetPixel24(x, y, TRGB{uint8_t(x * 11), uint8_t(y * 15), uint8_t(x ^ y)});
    platform::TMemoryStream s;
    TWriteRun w;
    WriteJPEG2000Stream(s, src, w.Params, w.Rec, kind);
    ASSERT_FALSE(w.Aborting);
    s.SetPosition(0);
    EXPECT_EQ(kind == 0 ? IsJP2(s) : IsJ2K(s), true);
    TJ2KRun run;
    run.Load(s);
    ASSERT_FALSE(run.Aborting);
    EXPECT_TRUE(SamePixels(run.Bitmap, src));
  }
}

TEST(JPEG2000Write, BilevelImagesBecomeOneBitGray) {
  TIEBitmap src(13, 5, ie1g);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 13; ++x) imaging_test::SetBytes(src, x, y, {uint8_t((x * y + x) % 3 == 0)});
  platform::TMemoryStream s;
  TWriteRun w;
  w.Params.J2000ColorSpace = 1;
  WriteJPEG2000Stream(s, src, w.Params, w.Rec, 1);
  ASSERT_FALSE(w.Aborting);
  EXPECT_EQ(w.Params.J2000ColorSpace, 0);
  EXPECT_EQ(w.Params.BitsPerSample, 1);
  s.SetPosition(0);
  TJ2KRun run;
  run.Load(s);
  ASSERT_FALSE(run.Aborting);
  ASSERT_EQ(run.Bitmap.PixelFormat(), ie1g);
  EXPECT_EQ(run.Params.BitsPerSample, 1);
  EXPECT_TRUE(SamePixels(run.Bitmap, src));
}

namespace {

// A 1-bit picture whose row bytes are (x * 7 + y * 13) mod 256: fine detail everywhere.
void FillBusy(TIEBitmap& B) {
  for (int32_t y = 0; y < B.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(B.ScanLine(y));
    for (int32_t x = 0; x < (B.Width() + 7) / 8; ++x) row[x] = uint8_t(x * 7 + y * 13);
  }
}

}  // namespace

// Busy 1-bit pictures save losslessly, in both kinds, and read back exactly, behind bytes the
// stream held before: their code under the wavelet levels took more than the library's output
// buffer for the tile ("Cannot encode tile"), and the save failed. Random bits and a flat and
// a dithered picture (which saved before, and still code as they did) read back too.
TEST(JPEG2000Write, BusyBilevelPicturesSaveLosslessly) {
  struct TCase {
    const char* Name;
    int32_t Width, Height;
  };
  for (const TCase c : {TCase{"busy", 256, 129}, TCase{"busy, wide", 1000, 40}, TCase{"random", 300, 200},
                        TCase{"flat", 256, 129}, TCase{"dithered", 256, 129}})
    for (int32_t kind : {0, 1}) {
      SCOPED_TRACE(std::string(c.Name) + (kind == 0 ? " jp2" : " code stream"));
      TIEBitmap src(c.Width, c.Height, ie1g);
      if (std::string(c.Name).rfind("busy", 0) == 0) {
        FillBusy(src);
      } else {
        uint32_t seed = 17;
        for (int32_t y = 0; y < c.Height; ++y) {
          auto* row = static_cast<uint8_t*>(src.ScanLine(y));
          for (int32_t x = 0; x < (c.Width + 7) / 8; ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = c.Name[0] == 'r' ? uint8_t(seed >> 16) : c.Name[0] == 'f' ? 0xFF : uint8_t(y & 1 ? 0xAA : 0x55);
          }
        }
      }
      platform::TMemoryStream s;
      s.Write("head", 4);
      TWriteRun w;
      WriteJPEG2000Stream(s, src, w.Params, w.Rec, kind);
      ASSERT_FALSE(w.Aborting);
      s.SetPosition(4);
      TJ2KRun run;
      run.Load(s);
      ASSERT_FALSE(run.Aborting);
      ASSERT_EQ(run.Bitmap.PixelFormat(), ie1g);
      EXPECT_TRUE(SamePixels(run.Bitmap, src));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 4), "head");
    }
}

// An encode the library gives up on halfway leaves the caller's stream as it was (77 header
// bytes were in it): the busy picture coded with the wavelet levels, straight through the
// library adapter, behind bytes the stream held before.
TEST(JPEG2000Write, FailedEncodeWritesNothing) {
  TJ2KCmptParams cp;
  cp.Width = 256;
  cp.Height = 129;
  cp.Precision = 1;
  TIEBitmap busy(256, 129, ie1g);
  FillBusy(busy);
  for (const char* format : {"jp2", "jpc"}) {
    SCOPED_TRACE(format);
    TJ2KImage* image = J2KImageCreate(1, &cp, kJ2KColorGray);
    ASSERT_NE(image, nullptr);
    for (int32_t y = 0; y < 129; ++y) {
      const auto* in = static_cast<const uint8_t*>(busy.ScanLine(y));
      int32_t* out = J2KImageCmptRow(image, 0, y);
      for (int32_t x = 0; x < 256; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
    }
    platform::TMemoryStream s;
    s.Write("head", 4);
    TJ2KStream* js = J2KStreamOpen(s, "w+b");
    const int32_t rc = J2KImageEncode(image, js, J2KFormatLookup(format), "rate=1");
    J2KStreamClose(js);
    J2KImageDestroy(image);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(s.Size(), 4);
    EXPECT_EQ(s.Position(), 4);
  }
}

TEST(JPEG2000Write, GrayUsesTheGrayWeightsAndOpacityAddsAComponent) {
  TIEBitmap src(4, 2, ie24RGB);
  src.Fill(0);
  src.SetPixel24(1, 0, TRGB{0, 0, 255});  // red 255 -> 255 * 21 / 100 = 53
  src.SetPixel24(2, 0, TRGB{255, 255, 255});
  {
    platform::TMemoryStream s;
    TWriteRun w;
    w.Params.J2000ColorSpace = 0;
    WriteJPEG2000Stream(s, src, w.Params, w.Rec, 0);
    ASSERT_FALSE(w.Aborting);
    s.SetPosition(0);
    TJ2KRun run;
    run.Load(s);
    ASSERT_FALSE(run.Aborting);
    EXPECT_EQ(run.Params.SamplesPerPixel, 1);
    EXPECT_EQ(run.Bitmap.GetPixel24(1, 0).g, 53);
    EXPECT_EQ(run.Bitmap.GetPixel24(2, 0).g, 255);
  }
  src.GetAlphaChannel()->Fill(255);
  src.GetAlphaChannel()->SetPixel8(3, 1, 7);
  src.GetAlphaChannel()->Full = false;
  platform::TMemoryStream s;
  TWriteRun w;
  WriteJPEG2000Stream(s, src, w.Params, w.Rec, 0);
  ASSERT_FALSE(w.Aborting);
  s.SetPosition(0);
  TJ2KStream* js = J2KStreamOpen(s, "rb");
  TJ2KImage* img = J2KImageDecode(js, -1, nullptr);
  J2KStreamClose(js);
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(J2KImageNumCmpts(img), 4);
  EXPECT_EQ(J2KImageCmptType(img, 3), kJ2KTypeOpacity);
  EXPECT_EQ(J2KImageReadCmpt(img, 3).Get(1, 3), 7);
  J2KImageDestroy(img);
}

// Every pixel of a gray component is its sample scaled as IEJ2KScaleTo8 scales one, whatever
// the precision (through the table up to 16 bits, directly above) and sign, and a subsampled
// component covers HStep x VStep pixels with each sample (the rows it repeats are copies).
TEST(JPEG2000Read, GraySamplesScaleAsOneSampleDoes) {
  struct TCase {
    int32_t Precision;
    bool Signed;
    int32_t HStep, VStep;
  };
  for (const TCase& c : {TCase{4, false, 1, 1}, TCase{4, true, 1, 1}, TCase{12, true, 2, 3},
                         TCase{16, false, 3, 2}, TCase{16, true, 1, 1}, TCase{20, true, 1, 4}}) {
    SCOPED_TRACE(std::to_string(c.Precision) + (c.Signed ? " signed " : " unsigned ") + std::to_string(c.HStep) +
                 "x" + std::to_string(c.VStep));
    TJ2KCmptParams p;
    p.Width = 40;
    p.Height = 3;
    p.Precision = c.Precision;
    p.Signed = c.Signed;
    p.HStep = c.HStep;
    p.VStep = c.VStep;
    TJ2KImage* img = J2KImageCreate(1, &p, kJ2KColorGray);
    ASSERT_NE(img, nullptr);
    // Values from the lowest to the highest of the range, a different spread in each row.
    const int64_t lo = c.Signed ? -(int64_t(1) << (c.Precision - 1)) : 0, span = (int64_t(1) << c.Precision) - 1;
    auto value = [&](int32_t X, int32_t Y) { return int32_t(lo + span * ((X * (Y + 1)) % 40) / 39); };
    for (int32_t y = 0; y < p.Height; ++y)
      for (int32_t x = 0; x < p.Width; ++x) J2KImageWriteCmptSample(img, 0, x, y, value(x, y));
    TJ2KRun run;
    ASSERT_NO_FATAL_FAILURE(EncodeAndLoad(img, "jpc", run));
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.Width(), p.Width * c.HStep);
    ASSERT_EQ(run.Bitmap.Height(), p.Height * c.VStep);
    int32_t wrong = 0;
    for (int32_t y = 0; y < run.Bitmap.Height(); ++y)
      for (int32_t x = 0; x < run.Bitmap.Width(); ++x) {
        const uint8_t want = IEJ2KScaleTo8(value(x / c.HStep, y / c.VStep), c.Precision, c.Signed);
        const TRGB got = run.Bitmap.GetPixel24(x, y);
        if (got.r != want || got.g != want || got.b != want) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Bad input sets the abort flag and leaves the bitmap alone; previews fill only the parameters.
TEST(JPEG2000Read, FailuresAndPreview) {
  const std::vector<uint8_t> good = ReadAll(J2KFixture("rgb.jp2"));
  ASSERT_GT(good.size(), 200u);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
  };
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  std::vector<uint8_t> cut(good.begin(), good.begin() + 120);
  std::vector<uint8_t> badSiz = ReadAll(J2KFixture("grey.j2k"));
  badSiz[8] = badSiz[9] = badSiz[10] = badSiz[11] = 0;  // zero grid width
  // Found by fuzzing: 149 bytes declaring 58164 tiles of a 2326568 x 33 grid.
  const std::vector<uint8_t> tiles = ReadAll(J2KFixture("fuzz_many_tiles.j2k"));
  for (const TCase& c : {TCase{"jpeg", jpeg}, TCase{"truncated", cut}, TCase{"zero width", badSiz},
                         TCase{"many tiles", tiles}}) {
    SCOPED_TRACE(c.Name);
    TJ2KRun run;
    EXPECT_TRUE(run.Bitmap.Allocate(3, 3, ie8g));
    run.LoadBytes(c.Data);
    EXPECT_TRUE(run.Aborting);
    EXPECT_EQ(run.Bitmap.Width(), 3);
    EXPECT_EQ(run.Bitmap.PixelFormat(), ie8g);
  }
  TJ2KRun preview;
  preview.LoadBytes(good, true);
  EXPECT_FALSE(preview.Aborting);
  EXPECT_TRUE(preview.Bitmap.IsEmpty());
  EXPECT_EQ(preview.Params.Width, 40);
  EXPECT_EQ(preview.Params.Height, 33);
  EXPECT_EQ(preview.Params.SamplesPerPixel, 3);
}

namespace {
struct TBudget {
  explicit TBudget(int64_t Bytes) { IESetLoadBudget(Bytes); }
  ~TBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
};
}  // namespace

// However far a picture compresses, a complete code stream loads: a uniform 4000 x 4000 picture
// in 188 bytes. What bounds the decode is the memory budget of loads, which each of the decoder's
// sample planes (32 bits a sample) must keep: a declared grid past it is refused before anything
// is decoded, whatever few bytes carry it (148 bytes of widely spaced samples found by fuzzing
// declare a 9699328 x 14 grid).
TEST(JPEG2000Read, PicturesWithinTheMemoryBudgetLoadAtAnyRatio) {
  const std::vector<uint8_t> blank = ReadAll(J2KFixture("blank_4000.j2k"));
  ASSERT_LT(blank.size(), 400u);
  {
    TJ2KRun run;
    run.LoadBytes(blank);
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.Width(), 4000);
    ASSERT_EQ(run.Bitmap.Height(), 4000);
    for (const int32_t at : {0, 1999, 3999}) {
      const TRGB p = run.Bitmap.GetPixel24(at, 3999 - at);
      EXPECT_EQ(std::vector<int>({p.r, p.g, p.b}), std::vector<int>({255, 255, 255})) << at;
    }
  }
  const std::vector<uint8_t> grid = ReadAll(J2KFixture("fuzz_large_grid.j2k"));
  TBudget budget(4000 * 4000 * 4 - 1);
  for (const auto* data : {&blank, &grid}) {
    TJ2KRun run;
    EXPECT_TRUE(run.Bitmap.Allocate(3, 3, ie8g));
    run.LoadBytes(*data);
    EXPECT_TRUE(run.Aborting);
    EXPECT_EQ(run.Bitmap.Width(), 3);
  }
}

// A code stream too short for the grid it declares is refused before anything is decoded or
// drawn: each tile needs a tile-part and each precinct of its full resolution a packet. The 148
// bytes found by fuzzing declare three tiles of a 9699328 x 14 grid, within the default budget,
// and hold 16 bytes of one: they loaded as 135 million pixels, most never coded. What we write
// of long thin pictures, which need many precincts, loads whatever its ratio.
TEST(JPEG2000Read, CodeStreamsTooShortForTheirGridAreRefused) {
  const std::vector<uint8_t> tiled = ReadAll(J2KFixture("grey_tiles.j2k"));
  // The first of its nine tile-parts, then the end of the code stream.
  std::vector<uint8_t> oneTile;
  for (size_t i = 0; i + 10 <= tiled.size(); ++i)
    if (tiled[i] == 0xFF && tiled[i + 1] == 0x90) {
      const size_t psot = size_t(tiled[i + 6]) << 24 | size_t(tiled[i + 7]) << 16 | size_t(tiled[i + 8]) << 8 | tiled[i + 9];
      oneTile.assign(tiled.begin(), tiled.begin() + int64_t(i + psot));
      oneTile.insert(oneTile.end(), {0xFF, 0xD9});
      break;
    }
  ASSERT_FALSE(oneTile.empty());
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
  };
  for (const TCase& c : {TCase{"found by fuzzing", ReadAll(J2KFixture("fuzz_large_grid.j2k"))},
                         TCase{"one tile of nine", oneTile}}) {
    SCOPED_TRACE(c.Name);
    platform::TPointerStream s(c.Data.data(), int64_t(c.Data.size()));
    TVoradIrIO io(nullptr);
    io.LoadFromStreamFormat(s, ioJ2K);
    EXPECT_TRUE(io.Aborting);
    EXPECT_LE(int64_t(io.IEBitmap()->Width()) * io.IEBitmap()->Height(), 40 * 33);
  }
  struct TSize {
    int32_t Width, Height;
  };
  for (const TIEFileType type : {ioJ2K, ioJP2})
    for (const TSize size : {TSize{100000, 1}, TSize{2, 70000}, TSize{40000, 4}}) {
      SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height));
      platform::TMemoryStream m;
      {
        TVoradIrIO io(nullptr);
        EXPECT_TRUE(io.IEBitmap()->Allocate(size.Width, size.Height, ie24RGB));
        io.IEBitmap()->Fill(0x808080);
        io.SaveToStream(m, type);
        ASSERT_FALSE(io.Aborting);
      }
      ASSERT_LT(m.Size(), 1000);
      m.SetPosition(0);
      TVoradIrIO io(nullptr);
      io.LoadFromStream(m);
      ASSERT_FALSE(io.Aborting);
      ASSERT_EQ(io.IEBitmap()->Width(), size.Width);
      ASSERT_EQ(io.IEBitmap()->Height(), size.Height);
      const TRGB last = io.IEBitmap()->GetPixel24(size.Width - 1, size.Height - 1);
      EXPECT_EQ(std::vector<int>({last.r, last.g, last.b}), std::vector<int>({128, 128, 128}));
    }
}

TEST(JPEG2000Probes, SignaturesAndPosition) {
  std::vector<uint8_t> jp2 = ReadAll(J2KFixture("rgb.jp2"));
  std::vector<uint8_t> j2k = ReadAll(J2KFixture("grey.j2k"));
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0x51, 0xFF, 0x4F};
  jp2.insert(jp2.begin(), 5, 0);
  platform::TPointerStream a(jp2.data(), int64_t(jp2.size()));
  a.SetPosition(5);
  EXPECT_TRUE(IsJP2(a));
  EXPECT_FALSE(IsJ2K(a));
  EXPECT_EQ(a.Position(), 5);
  platform::TPointerStream b(j2k.data(), int64_t(j2k.size()));
  EXPECT_TRUE(IsJ2K(b));
  EXPECT_FALSE(IsJP2(b));
  platform::TPointerStream c(jpeg.data(), int64_t(jpeg.size()));
  EXPECT_FALSE(IsJ2K(c));
  EXPECT_EQ(c.Position(), 0);
  // Read from a position inside a larger stream.
  TJ2KRun run;
  a.SetPosition(5);
  run.Load(a);
  EXPECT_FALSE(run.Aborting);
  EXPECT_EQ(run.Bitmap.Width(), 40);
}

TEST(JPEG2000Write, RefusedSettingsFailVisibly) {
  TIEBitmap src(8, 8, ie24RGB);
  src.Fill(0);
  struct TCase {
    const char* Name;
    int32_t ColorSpace;
    double Rate;
  };
  for (const TCase& c : {TCase{"colour space 3", 3, 1.0}, TCase{"rate 0", 1, 0.0}}) {
    SCOPED_TRACE(c.Name);
    platform::TMemoryStream s;
    TWriteRun w;
    w.Params.J2000ColorSpace = uint8_t(c.ColorSpace);
    w.Params.J2000Rate = c.Rate;
    WriteJPEG2000Stream(s, src, w.Params, w.Rec, 0);
    EXPECT_TRUE(w.Aborting);
  }
  // A one-pixel image still encodes (fewer decomposition levels).
  TIEBitmap one(1, 1, ie24RGB);
  one.SetPixel24(0, 0, TRGB{1, 2, 3});
  platform::TMemoryStream s;
  TWriteRun w;
  WriteJPEG2000Stream(s, one, w.Params, w.Rec, 1);
  ASSERT_FALSE(w.Aborting);
  s.SetPosition(0);
  TJ2KRun run;
  run.Load(s);
  ASSERT_FALSE(run.Aborting);
  EXPECT_EQ(run.Bitmap.GetPixel24(0, 0).r, 3);
}
