// HD Photo through the platform imaging component: files of the reference encoder against
// their sources, our files read back, options, make and model, the component switched off,
// and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/hdphoto/hdphoto_codec.h"
#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"
#include "platform/imaging_component/imaging_component.h"
#include "platform/imaging_component/wmp_codec.h"
#include "platform/rtl/sysutils.h"
#include "tests/imaging/codecs/codec_samples.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

void ReadHDP(platform::TStream& S, TIEBitmap& B, TIOParamsVals& P, bool Preview, TIEProgressRec& R) {
  ReadHDPhotoStream(S, B, P, R, Preview);
}
using THDPRun = testing_support::TCodecRun<ReadHDP>;
using codec_samples::TSamples;
using codec_samples::TWriteRun;

std::string HDPFixture(const std::string& Name) { return FixturePath("imaging/hdphoto/" + Name); }

// One sample of a decoded bitmap at its own precision (ie1g: 0 black, 255 white).
uint32_t Sample(TIEBitmap& B, int32_t x, int32_t y, int32_t c) {
  switch (B.PixelFormat()) {
    case ie8g: return B.GetPixel8(x, y);
    case ie16g: return B.GetPixel16(x, y);
    case ieRGB48: {
      const TRGB48 p = B.GetPixel48(x, y);
      return c == 0 ? p.r : c == 1 ? p.g : p.b;
    }
    default: {
      TRGB p;
      B.GetPixelRGB(x, y, p);
      return c == 0 ? p.r : c == 1 ? p.g : p.b;
    }
  }
}

// Rows of B whose every sample equals the reference (Shift drops low bits of the reference).
int32_t MatchingRows(TIEBitmap& B, const TSamples& Ref, int32_t Channels, int32_t Shift = 0) {
  for (int32_t y = 0; y < Ref.Height; ++y)
    for (int32_t x = 0; x < Ref.Width; ++x)
      for (int32_t c = 0; c < Channels; ++c) {
        const uint32_t want = Ref.At(x, y, Ref.Channels == 3 ? c : 0);
        const uint32_t scaled = Shift == 8 ? (want * 255 + 32767) / 65535 : want;
        if (Sample(B, x, y, c) != scaled) return y;
      }
  return Ref.Height;
}

double PSNR(TIEBitmap& B, const TSamples& Ref) {
  double sum = 0;
  for (int32_t y = 0; y < Ref.Height; ++y)
    for (int32_t x = 0; x < Ref.Width; ++x)
      for (int32_t c = 0; c < 3; ++c) {
        const double d = double(Sample(B, x, y, c)) - Ref.At(x, y, c);
        sum += d * d;
      }
  const double mse = sum / (double(Ref.Width) * Ref.Height * 3);
  return mse == 0 ? 1e9 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A bitmap of Format holding the reference's samples.
void FillFrom(TIEBitmap& B, const TSamples& Ref, TIEPixelFormat Format) {
  ASSERT_TRUE(B.Allocate(Ref.Width, Ref.Height, Format));
  for (int32_t y = 0; y < Ref.Height; ++y)
    for (int32_t x = 0; x < Ref.Width; ++x) {
      std::vector<uint8_t> px;
      auto at = [&](int32_t c) { return Ref.At(x, y, Ref.Channels == 3 ? c : 0); };
      switch (Format) {
        case ie1g: px = {uint8_t(at(0) ? 1 : 0)}; break;
        case ie8g: px = {uint8_t(at(0))}; break;
        case ie16g: px = {uint8_t(at(0)), uint8_t(at(0) >> 8)}; break;
        case ieRGB48:
          for (int32_t c = 0; c < 3; ++c) px.insert(px.end(), {uint8_t(at(c)), uint8_t(at(c) >> 8)});
          break;
        case ieCMYK: px = {uint8_t(at(0)), uint8_t(at(1)), uint8_t(at(2)), uint8_t(x * 7)}; break;
        default: px = {uint8_t(at(2)), uint8_t(at(1)), uint8_t(at(0))}; break;
      }
      imaging_test::SetBytes(B, x, y, px);
    }
}

std::vector<uint8_t> Write(TIEBitmap& B, TWriteRun& W) {
  platform::TMemoryStream s;
  WriteHDPhotoStream(s, B, W.Params, W.Rec);
  std::vector<uint8_t> out(size_t(s.Size()));
  s.SetPosition(0);
  s.Read(out.data(), int64_t(out.size()));
  return out;
}

// Switches the component off for one test and back on after it, with the cached answer
// forgotten both times.
struct TComponentOff {
  TComponentOff() {
    platform::SetImagingComponentPresent(false);
    IEWICResetAvailable();
  }
  ~TComponentOff() {
    platform::SetImagingComponentPresent(true);
    IEWICResetAvailable();
  }
};

}  // namespace

TEST(HDPhotoRead, LosslessFilesOfTheReferenceEncoderEqualTheirSources) {
  struct TCase {
    const char* File;
    const char* Source;
    TIEPixelFormat Format;
    int32_t Channels, Bits;
  };
  const TCase cases[] = {
      {"bgr24.wdp", "rgb.ppm", ie24RGB, 3, 8},     {"gray8.wdp", "gray.pgm", ie8g, 1, 8},
      {"gray16.wdp", "gray16.pgm", ie16g, 1, 16},  {"rgb48.wdp", "rgb48.ppm", ieRGB48, 3, 16},
      {"bw.wdp", "bw.pgm", ie1g, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture(c.Source));
    ASSERT_TRUE(ref.Ok);
    THDPRun run;
    run.Params.NativePixelFormat = true;
    run.LoadFile(HDPFixture(c.File));
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.PixelFormat(), c.Format);
    ASSERT_EQ(run.Bitmap.Width(), ref.Width);
    ASSERT_EQ(run.Bitmap.Height(), ref.Height);
    EXPECT_EQ(MatchingRows(run.Bitmap, ref, c.Channels), ref.Height);
    EXPECT_EQ(run.Params.BitsPerSample, c.Bits);
    EXPECT_EQ(run.Params.SamplesPerPixel, c.Channels);
    EXPECT_EQ(run.Params.Width, ref.Width);
    EXPECT_EQ(run.Params.OriginalHeight, ref.Height);
  }
}

// Without native formats everything but black and white comes as 8-bit RGB; 16-bit samples
// are rounded to 8 bits.
TEST(HDPhotoRead, WithoutNativeFormatsFramesLoadAsRGB) {
  struct TCase {
    const char* File;
    const char* Source;
    TIEPixelFormat Format;
    int32_t Shift;
  };
  const TCase cases[] = {
      {"gray8.wdp", "gray.pgm", ie24RGB, 0},
      {"gray16.wdp", "gray16.pgm", ie24RGB, 8},
      {"rgb48.wdp", "rgb48.ppm", ie24RGB, 8},
      {"bw.wdp", "bw.pgm", ie1g, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture(c.Source));
    THDPRun run;
    run.LoadFile(HDPFixture(c.File));
    ASSERT_FALSE(run.Aborting);
    ASSERT_EQ(run.Bitmap.PixelFormat(), c.Format);
    EXPECT_EQ(MatchingRows(run.Bitmap, ref, c.Format == ie1g ? 1 : 3, c.Shift), ref.Height);
  }
}

// Frames in pixel formats without a bitmap of their own (5-5-5, 5-6-5, 16-bit RGBA, CMYK with
// alpha) load as 24-bit RGB, native formats or not, as the reference decoder decodes them.
TEST(HDPhotoRead, OtherPixelFormatsLoadAsRGB) {
  struct TCase {
    const char* File;
    int32_t Tolerance;  // CMYK: the rounding of the ink formula
  };
  for (const TCase c : {TCase{"bgr555", 0}, TCase{"bgr565", 0}, TCase{"rgba64", 1}, TCase{"cmyka40", 1}}) {
    for (const bool native : {false, true}) {
      SCOPED_TRACE(std::string(c.File) + (native ? " native" : ""));
      THDPRun run;
      run.Params.NativePixelFormat = native;
      run.LoadFile(HDPFixture(std::string(c.File) + ".wdp"));
      ASSERT_FALSE(run.Aborting);
      ASSERT_EQ(run.Bitmap.PixelFormat(), ie24RGB);
      const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture(std::string(c.File) + "_dec.ppm"));
      ASSERT_TRUE(ref.Ok);
      ASSERT_EQ(run.Bitmap.Width(), ref.Width);
      int32_t worst = 0;
      for (int32_t y = 0; y < ref.Height; ++y)
        for (int32_t x = 0; x < ref.Width; ++x)
          for (int32_t k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int32_t(Sample(run.Bitmap, x, y, k)) - int32_t(ref.At(x, y, k))));
      EXPECT_LE(worst, c.Tolerance);
    }
  }
}

// Frames of the high-range formats load as 24-bit RGB, native formats or not: fixed point,
// half and float samples (grey, RGB and RGB with planar alpha) hold linear light and go through
// the sRGB curve, RGBE through its shared exponent, 10-bit samples drop two bits, 16-bit CMYK
// takes the ink formula. Each file was made by the reference encoder (16-bit CMYK by its
// library) from the picture it is compared with; RGBE keeps 8 bits for the brightest channel
// only, so the others lose more.
TEST(HDPhotoRead, HighRangeFormatsLoadAsRGB) {
  struct TCase {
    const char* File;
    const char* Source;
    int32_t Tolerance;
  };
  const TCase cases[] = {
      {"gray16fixed", "gray.pgm", 1},  {"gray32fixed", "gray.pgm", 1},   {"rgb48fixed", "rgb.ppm", 1},
      {"rgb96fixed", "rgb.ppm", 1},    {"rgba64fixed", "rgb.ppm", 1},    {"rgba128fixed", "rgb.ppm", 1},
      {"gray16half", "gray.pgm", 1},   {"rgb48half", "rgb.ppm", 1},      {"rgba64half", "rgb.ppm", 1},
      {"gray32float", "gray.pgm", 1},  {"rgb128float", "rgb.ppm", 1},    {"rgba128float", "rgb.ppm", 1},
      {"rgbe32", "rgb.ppm", 12},       {"bgr101010", "rgb.ppm", 0},      {"bgrx32", "rgb.ppm", 0},
      {"cmyk64", "rgb.ppm", 1},        {"cmyka80", "rgb.ppm", 1},
  };
  for (const TCase& c : cases) {
    const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture(c.Source));
    ASSERT_TRUE(ref.Ok);
    for (const bool native : {false, true}) {
      SCOPED_TRACE(std::string(c.File) + (native ? " native" : ""));
      THDPRun run;
      run.Params.NativePixelFormat = native;
      run.LoadFile(HDPFixture(std::string(c.File) + ".wdp"));
      ASSERT_FALSE(run.Aborting);
      ASSERT_EQ(run.Bitmap.PixelFormat(), ie24RGB);
      ASSERT_EQ(run.Bitmap.Width(), ref.Width);
      ASSERT_EQ(run.Bitmap.Height(), ref.Height);
      int32_t worst = 0, wx = 0, wy = 0;
      for (int32_t y = 0; y < ref.Height; ++y)
        for (int32_t x = 0; x < ref.Width; ++x)
          for (int32_t k = 0; k < 3; ++k) {
            const int32_t d = std::abs(int32_t(Sample(run.Bitmap, x, y, k)) - int32_t(ref.At(x, y, ref.Channels == 3 ? k : 0)));
            if (d > worst) worst = d, wx = x, wy = y;
          }
      EXPECT_LE(worst, c.Tolerance) << "worst at " << wx << "," << wy;
    }
  }
}

TEST(HDPhotoRead, LossyFileDecodesAsTheReferenceDecoderDoes) {
  const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture("bgr24_q90_dec.ppm"));
  THDPRun run;
  run.LoadFile(HDPFixture("bgr24_q90.wdp"));
  ASSERT_FALSE(run.Aborting);
  EXPECT_EQ(MatchingRows(run.Bitmap, ref, 3), ref.Height);
}

// The probe reads the first directory: all five container tags, "II" only, any version word.
TEST(HDPhotoProbe, KnowsTheContainerByItsFirstDirectory) {
  const std::vector<uint8_t> file = codec_test::ReadAll(HDPFixture("bgr24_q90.wdp"));
  ASSERT_GT(file.size(), 8u);
  auto probe = [](std::vector<uint8_t> d) {
    platform::TMemoryStream s;
    s.Write(d.data(), int64_t(d.size()));
    s.SetPosition(0);
    const bool r = IsHDPhoto(s);
    EXPECT_EQ(s.Position(), 0);
    return r;
  };
  EXPECT_TRUE(probe(file));
  EXPECT_TRUE(probe(codec_test::ReadAll(HDPFixture("bw.wdp"))));
  std::vector<uint8_t> v42 = file;
  v42[2] = 42, v42[3] = 0;
  EXPECT_TRUE(probe(v42));
  std::vector<uint8_t> mm = file;
  mm[0] = mm[1] = 'M';
  EXPECT_FALSE(probe(mm));
  // Rename the pixel-format tag (0xBC01): one of the five is missing.
  std::vector<uint8_t> noTag = file;
  const uint32_t ifd = noTag[4] | noTag[5] << 8 | noTag[6] << 16 | uint32_t(noTag[7]) << 24;
  const uint32_t n = noTag[ifd] | noTag[ifd + 1] << 8;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* e = noTag.data() + ifd + 2 + 12 * i;
    if (e[0] == 0x01 && e[1] == 0xBC) e[0] = 0x7F;
  }
  EXPECT_FALSE(probe(noTag));
  EXPECT_FALSE(probe(std::vector<uint8_t>(file.begin(), file.begin() + 8)));
  EXPECT_FALSE(probe(codec_test::ReadAll(HDPFixture("rgb.ppm"))));
}

TEST(HDPhotoWrite, LosslessFilesReadBackEqual) {
  struct TCase {
    const char* Source;
    TIEPixelFormat Format;
    int32_t Channels;
  };
  const TCase cases[] = {
      {"rgb.ppm", ie24RGB, 3}, {"gray.pgm", ie8g, 1},     {"gray16.pgm", ie16g, 1},
      {"rgb48.ppm", ieRGB48, 3}, {"bw.pgm", ie1g, 1},     {"rgb.ppm", ieCMYK, 4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Source) + " " + std::to_string(c.Format));
    const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture(c.Source));
    TIEBitmap b;
    FillFrom(b, ref, c.Format);
    TWriteRun w;
    w.Params.HDPLossless = true;
    const std::vector<uint8_t> file = Write(b, w);
    ASSERT_FALSE(w.Aborting);
    THDPRun run;
    run.Params.NativePixelFormat = true;
    run.LoadBytes(file);
    ASSERT_FALSE(run.Aborting);
    EXPECT_TRUE(codec_samples::SamePixels(run.Bitmap, b));
  }
}

// The default quality (0.9) keeps at least the fidelity the reference encoder reaches there.
TEST(HDPhotoWrite, DefaultQualityReachesTheReferenceEncodersPSNR) {
  const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture("rgb.ppm"));
  std::ifstream f(HDPFixture("bgr24_q90_psnr.txt"));
  double referencePSNR = 0;
  f >> referencePSNR;
  ASSERT_GT(referencePSNR, 30);
  TIEBitmap b;
  FillFrom(b, ref, ie24RGB);
  TWriteRun w;
  EXPECT_DOUBLE_EQ(w.Params.HDPQuality, 0.9);
  const std::vector<uint8_t> lossy = Write(b, w);
  w.Params.HDPLossless = true;
  const std::vector<uint8_t> lossless = Write(b, w);
  EXPECT_LT(lossy.size(), lossless.size());
  THDPRun run;
  run.LoadBytes(lossy);
  ASSERT_FALSE(run.Aborting);
  const double psnr = PSNR(run.Bitmap, ref);
  EXPECT_GE(psnr, referencePSNR);
  EXPECT_LT(psnr, 1e9);
}

// The EXIF group goes into the file's directory and its EXIF and GPS directories, and comes
// back on reading, with the resolution.
TEST(HDPhotoWrite, TheEXIFGroupGoesIntoTheFileAndBack) {
  const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture("gray.pgm"));
  TIEBitmap b;
  FillFrom(b, ref, ie8g);
  TWriteRun w;
  w.Params.HDPLossless = true;
  codec_samples::SetCameraEXIF(w.Params);
  w.Params.SetDpiX(300);
  w.Params.SetDpiY(150);
  const std::vector<uint8_t> file = Write(b, w);
  ASSERT_FALSE(w.Aborting);
  THDPRun run;
  run.LoadBytes(file);
  ASSERT_FALSE(run.Aborting);
  EXPECT_EQ(MatchingRows(run.Bitmap, ref, 1), ref.Height);
  const TIOParamsVals& r = run.Params;
  EXPECT_TRUE(r.HasEXIFData);
  EXPECT_EQ(r.EXIFMake, "Ravelt Optics");
  EXPECT_EQ(r.EXIFModel, "Sculptor 2");
  EXPECT_EQ(r.EXIFDateTime, "2024:05:06 07:08:09");
  EXPECT_EQ(r.EXIFArtist, "A. Person");
  EXPECT_EQ(r.EXIFCopyright, "(c) Ravelt");
  EXPECT_EQ(r.EXIFOrientation, 6);
  EXPECT_DOUBLE_EQ(r.EXIFExposureTime, 0.008);
  EXPECT_EQ(r.EXIFDateTimeOriginal, "2024:05:06 07:08:09");
  EXPECT_EQ(r.EXIFGPSLatitudeRef, "N");
  EXPECT_DOUBLE_EQ(r.EXIFGPSLatitude[1], 30);
  EXPECT_EQ(r.DpiX, 300);
  EXPECT_EQ(r.DpiY, 150);
}

// A page without an EXIF group keeps the values of its own tags, as the TIFF writer keeps them:
// orientation, date, artist and copyright besides make and model.
TEST(HDPhotoWrite, APageWithoutEXIFKeepsItsTagValues) {
  TIEBitmap b(6, 5, ie24RGB);
  b.Fill(0);
  TWriteRun w;
  w.Params.HasEXIFData = false;
  w.Params.EXIFMake = "Ravelt Optics";
  w.Params.EXIFModel = "Sculptor 2";
  w.Params.EXIFDateTime = "2024:05:06 07:08:09";
  w.Params.EXIFArtist = "A. Person";
  w.Params.EXIFCopyright = "(c) Ravelt";
  w.Params.SetTIFFOrientation(6);
  const std::vector<uint8_t> file = Write(b, w);
  ASSERT_FALSE(w.Aborting);
  THDPRun run;
  run.LoadBytes(file);
  ASSERT_FALSE(run.Aborting);
  const TIOParamsVals& r = run.Params;
  EXPECT_EQ(r.EXIFMake, "Ravelt Optics");
  EXPECT_EQ(r.EXIFModel, "Sculptor 2");
  EXPECT_EQ(r.EXIFDateTime, "2024:05:06 07:08:09");
  EXPECT_EQ(r.EXIFArtist, "A. Person");
  EXPECT_EQ(r.EXIFCopyright, "(c) Ravelt");
  EXPECT_EQ(r.EXIFOrientation, 6);
}

// The writer starts where the stream stands and leaves it where the picture ends; the reader
// reads it from there and stops at the same place.
TEST(HDPhotoWrite, WritesAtTheStreamPositionAndEndsAfterThePicture) {
  const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture("gray.pgm"));
  TIEBitmap b;
  FillFrom(b, ref, ie8g);
  TWriteRun w;
  w.Params.HDPLossless = true;
  platform::TMemoryStream s;
  s.Write("head", 4);
  WriteHDPhotoStream(s, b, w.Params, w.Rec);
  ASSERT_FALSE(w.Aborting);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 4), "head");
  s.SetPosition(4);
  EXPECT_TRUE(IsHDPhoto(s));
  THDPRun run;
  run.Load(s);
  EXPECT_EQ(MatchingRows(run.Bitmap, ref, 1), ref.Height);
  EXPECT_EQ(s.Position(), s.Size());
}

// Pixel formats the container cannot hold are written from a 24-bit copy, and load back as one
// (an assertion stopped the save).
TEST(HDPhotoWrite, FormatsTheContainerCannotHoldAreWrittenAsRGB) {
  for (TIEPixelFormat f : {ie8p, ie32f, ieCIELab, ie32RGB}) {
    SCOPED_TRACE(int(f));
    TIEBitmap b;
    ASSERT_TRUE(b.Allocate(4, 3, f));
    b.Fill(0);
    TWriteRun w;
    w.Params.HDPLossless = true;
    platform::TMemoryStream s;
    s.Write("ab", 2);
    WriteHDPhotoStream(s, b, w.Params, w.Rec);
    EXPECT_FALSE(w.Aborting);
    EXPECT_EQ(s.Position(), s.Size());
    s.SetPosition(2);
    THDPRun run;
    run.Params.NativePixelFormat = true;
    run.Load(s);
    EXPECT_FALSE(run.Aborting);
    EXPECT_EQ(run.Bitmap.PixelFormat(), ie24RGB);
    EXPECT_EQ(run.Bitmap.Width(), 4);
  }
}

TEST(HDPhotoComponent, AvailabilityIsAskedOnceAndCached) {
  IEWICResetAvailable();
  const int64_t before = platform::ImagingFactoryCreations();
  EXPECT_TRUE(IEWICAvailable());
  EXPECT_EQ(platform::ImagingFactoryCreations(), before + 1);
  EXPECT_EQ(platform::OleInitCount(), 0);
  platform::SetImagingComponentPresent(false);
  EXPECT_TRUE(IEWICAvailable());
  EXPECT_EQ(platform::ImagingFactoryCreations(), before + 1);
  platform::SetImagingComponentPresent(true);
}

TEST(HDPhotoComponent, MissingComponentAbortsReadingAndWriting) {
  TComponentOff off;
  EXPECT_FALSE(IEWICAvailable());
  THDPRun run;
  run.LoadFile(HDPFixture("gray8.wdp"));
  EXPECT_TRUE(run.Aborting);
  EXPECT_TRUE(run.Bitmap.IsEmpty());
  TIEBitmap b;
  ASSERT_TRUE(b.Allocate(4, 3, ie24RGB));
  TWriteRun w;
  EXPECT_TRUE(Write(b, w).empty());
  EXPECT_TRUE(w.Aborting);
}

TEST(HDPhotoRead, DamagedFilesSetTheAbortFlag) {
  // Not a file of the component: the bitmap stays as it was.
  {
    THDPRun run;
    run.LoadBytes(codec_test::ReadAll(HDPFixture("rgb.ppm")));
    EXPECT_TRUE(run.Aborting);
    EXPECT_TRUE(run.Bitmap.IsEmpty());
  }
  // Cut short: the rows decoded before the data ran out stay (a spatially ordered file holds
  // its top rows whole).
  const std::vector<uint8_t> file = codec_test::ReadAll(HDPFixture("tall_spatial.wdp"));
  const TSamples ref = codec_samples::ReadPNMSamples(HDPFixture("tall.ppm"));
  {
    THDPRun whole;
    whole.LoadBytes(file);
    ASSERT_FALSE(whole.Aborting);
    EXPECT_EQ(MatchingRows(whole.Bitmap, ref, 3), ref.Height);
  }
  THDPRun run;
  run.LoadBytes(std::vector<uint8_t>(file.begin(), file.begin() + long(file.size() * 3 / 4)));
  EXPECT_TRUE(run.Aborting);
  ASSERT_EQ(run.Bitmap.Height(), ref.Height);
  const int32_t kept = MatchingRows(run.Bitmap, ref, 3);
  EXPECT_GE(kept, 16);
  EXPECT_LT(kept, ref.Height);
  // What was not decoded is black, not whatever the memory held.
  for (int32_t y = kept + 16; y < ref.Height; ++y) EXPECT_EQ(run.Bitmap.GetPixel24(y % ref.Width, y).g, 0) << y;
}

// Data on which the library's own decoder or header parser crashes costs the load, not the
// program.
TEST(HDPhotoRead, DecoderCrashOnHostileDataSetsTheAbortFlag) {
  for (const char* file : {"entropy_overrun.wdp", "orientation_assert.wdp"}) {
    SCOPED_TRACE(file);
    THDPRun run;
    run.LoadFile(HDPFixture(file));
    EXPECT_TRUE(run.Aborting);
  }
  THDPRun after;
  after.LoadFile(HDPFixture("gray8.wdp"));
  EXPECT_FALSE(after.Aborting);
}

// A decoding process that waits instead of working (as one would on a lock another thread of
// the program held when it was forked) is stopped after the wall-clock limit: the load ends with
// the abort flag instead of waiting for ever.
TEST(HDPhotoRead, ADecodingProcessThatWaitsIsStopped) {
  platform::wic_detail::TWmpIsolation& isolation = platform::wic_detail::WmpIsolation();
  const platform::wic_detail::TWmpIsolation saved = isolation;
  isolation.WallLimit = std::chrono::milliseconds(300);
  isolation.BeforeWork = [] { pause(); };
  THDPRun run;
  run.LoadFile(HDPFixture("gray8.wdp"));
  isolation = saved;
  EXPECT_TRUE(run.Aborting);
  THDPRun after;
  after.LoadFile(HDPFixture("gray8.wdp"));
  EXPECT_FALSE(after.Aborting);
}

// A frame larger than the memory rules allow is refused before pixels are allocated.
TEST(HDPhotoRead, FramesOverTheMemoryLimitAreRefused) {
  IESetAllocationLimit(1000);
  THDPRun run;
  run.LoadFile(HDPFixture("bgr24.wdp"));
  IESetAllocationLimit(-1);
  EXPECT_TRUE(run.Aborting);
  EXPECT_TRUE(run.Bitmap.IsEmpty());
}
