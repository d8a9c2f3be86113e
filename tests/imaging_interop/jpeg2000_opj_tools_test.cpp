// Our JPEG 2000 files read by OpenJPEG's own tools, and theirs by us (libopenjp2-tools).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/jpeg2000/jpeg2000_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/core/streams/ie_streams.h"
#include "tests/imaging/codecs/codec_samples.h"

using namespace imaging;
using codec_samples::TSamples;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// Adapter for TCodecRun, which takes its reader as a template argument with Preview ahead of the
// progress record; ReadJPEG2000Stream wants those two the other way round.
void ReadJ2K(platform::TStream& S, TIEBitmap& B, TIOParamsVals& P, bool Preview, TIEProgressRec& R) {
  ReadJPEG2000Stream(S, B, P, R, Preview);
}

// A picture with smooth areas and detail, drawn by ImageMagick.
TSamples Picture(const TempDir& Dir) {
  // The file stays in Dir under this name, and the lossy test later hands it to opj_compress so
  // that both encoders start from the same samples.
  const std::string ppm = Dir.File("picture.ppm");
  RunCommand("convert -size 160x120 plasma:fractal -seed 11 -blur 0x1 -depth 8 " + ppm);
  return codec_samples::ReadPNMSamples(ppm);
}

// The caller owns the returned bitmap. S must have three channels, since channels 0 to 2 are read
// for each pixel.
TIEBitmap* ToBitmap(const TSamples& S) {
  auto* b = new TIEBitmap(S.Width, S.Height, ie24RGB);
  // Channel 2 goes in first because TRGB is initialised in blue, green, red order.
  for (int32_t y = 0; y < S.Height; ++y)
    for (int32_t x = 0; x < S.Width; ++x)
      b->SetPixel24(x, y, TRGB{uint8_t(S.At(x, y, 2)), uint8_t(S.At(x, y, 1)), uint8_t(S.At(x, y, 0))});
  return b;
}

// Peak signal-to-noise ratio in decibels for 8-bit samples, from the mean squared error. An error
// of 1 in every sample gives 10 * log10(65025), about 48.1 dB; identical pictures divide by zero
// and give infinity. B needs at least as many samples as A.
double PSNR(const TSamples& A, const TSamples& B) {
  double se = 0;
  for (size_t i = 0; i < A.V.size(); ++i) se += (double(A.V[i]) - B.V[i]) * (double(A.V[i]) - B.V[i]);
  return 10 * std::log10(255.0 * 255.0 / (se / double(A.V.size())));
}

// Writes Bitmap as a JP2 file at the rate and decodes it with opj_decompress.
TSamples OurFileDecodedByOpenJPEG(const TempDir& Dir, TIEBitmap& Bitmap, double Rate, const std::string& Name) {
  codec_samples::TWriteRun w;
  w.Params.J2000Rate = Rate;
  {
    // The inner block destroys the stream before opj_decompress opens the file by name.
    TIEWideFileStream f(Dir.File(Name + ".jp2"), platform::fmCreate);
    WriteJPEG2000Stream(f, Bitmap, w.Params, w.Rec, 0);
  }
  // An ASSERT macro returns without a value and cannot be used in a function that returns one, so
  // the callers assert Ok on the result instead.
  EXPECT_FALSE(w.Aborting);
  RunCommand("opj_decompress -i " + Dir.File(Name + ".jp2") + " -o " + Dir.File(Name + ".ppm") + " >/dev/null 2>&1");
  return codec_samples::ReadPNMSamples(Dir.File(Name + ".ppm"));
}

}  // namespace

TEST(JPEG2000Interop, LosslessFileDecodesExactlyWithOpenJPEG) {
  TempDir dir;
  const TSamples src = Picture(dir);
  ASSERT_TRUE(src.Ok);
  std::unique_ptr<TIEBitmap> b(ToBitmap(src));
  // Rate 1.0 has to select lossless coding, as the comparison below allows no difference at all.
  const TSamples back = OurFileDecodedByOpenJPEG(dir, *b, 1.0, "lossless");
  ASSERT_TRUE(back.Ok);
  EXPECT_EQ(back.V, src.V);
}

// At a rate of 0.1 our file is as good as opj_compress's at a ratio of 10.
TEST(JPEG2000Interop, LossyFileReachesTheToolsQuality) {
  TempDir dir;
  const TSamples src = Picture(dir);
  ASSERT_TRUE(src.Ok);
  std::unique_ptr<TIEBitmap> b(ToBitmap(src));
  // The rate is a fraction of the raw size, where the tool's -r is a ratio: 0.1 matches -r 10. The
  // picture has 160 * 120 * 3 = 57600 samples, so the target is about 5760 bytes and the limit at
  // the end is 7200.
  const TSamples ours = OurFileDecodedByOpenJPEG(dir, *b, 0.1, "lossy");
  ASSERT_TRUE(ours.Ok);
  RunCommand("opj_compress -i " + dir.File("picture.ppm") + " -o " + dir.File("tool.jp2") + " -r 10 >/dev/null 2>&1");
  RunCommand("opj_decompress -i " + dir.File("tool.jp2") + " -o " + dir.File("tool.ppm") + " >/dev/null 2>&1");
  const TSamples tool = codec_samples::ReadPNMSamples(dir.File("tool.ppm"));
  ASSERT_TRUE(tool.Ok);
  const double psnrOurs = PSNR(src, ours), psnrTool = PSNR(src, tool);
  // Half a decibel of slack: if the tool reaches 40 dB, ours passes from 39.5 up.
  EXPECT_GE(psnrOurs, psnrTool - 0.5) << "ours " << psnrOurs << " dB, opj_compress " << psnrTool << " dB";
  // A lossless file would score infinity and pass the check above without testing the lossy path,
  // so a ceiling is needed.
  EXPECT_LT(psnrOurs, 80.0) << "not lossy";
  // The size follows the rate: about a tenth of the samples.
  EXPECT_LT(std::filesystem::file_size(dir.File("lossy.jp2")), src.V.size() / 8);
}

TEST(JPEG2000Interop, BilevelFileIsOneBitForOpenJPEG) {
  struct TCase {
    const char* Name;
    int32_t Width, Height;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    uint32_t (*Bit)(int32_t X, int32_t Y);
  };
  // The busy picture's lossless code outgrows the library's buffer under the wavelet levels and
  // is written without them: OpenJPEG reads that file to the same bits.
  const TCase cases[] = {
      {"checkerboard", 9, 7, [](int32_t X, int32_t Y) { return uint32_t((X + Y) % 2); }},
      {"busy", 256, 129, [](int32_t X, int32_t Y) { return uint32_t(((X / 8 * 7 + Y * 13) & 0xFF) >> (7 - X % 8) & 1); }}};
  // The busy formula makes one byte value for each run of eight pixels and reads it from the top
  // bit down. At Y = 1, X = 8 to 15 the value is 7 + 13 = 20, binary 00010100, so only X = 11 and
  // X = 13 are set.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new folder for each case, so output left by the previous case cannot be mistaken for this
    // one's.
    TempDir dir;
    TIEBitmap b(c.Width, c.Height, ie1g);
    for (int32_t y = 0; y < c.Height; ++y)
      for (int32_t x = 0; x < c.Width; ++x) imaging_test::SetBytes(b, x, y, {uint8_t(c.Bit(x, y))});
    codec_samples::TWriteRun w;
    {
      TIEWideFileStream f(dir.File("bits.j2k"), platform::fmCreate);
      WriteJPEG2000Stream(f, b, w.Params, w.Rec, 1);
    }
    ASSERT_FALSE(w.Aborting);
    const std::string info = RunCommand("opj_dump -i " + dir.File("bits.j2k") + " 2>/dev/null");
    // The line end is part of the search text, otherwise a precision such as 16 would match as
    // well.
    EXPECT_NE(info.find("prec=1\n"), std::string::npos) << info;
    RunCommand("opj_decompress -i " + dir.File("bits.j2k") + " -o " + dir.File("bits.pgm") + " >/dev/null 2>&1");
    const TSamples s = codec_samples::ReadPNMSamples(dir.File("bits.pgm"));
    ASSERT_TRUE(s.Ok);
    // Mismatches are counted and checked once, as the busy picture has 33024 pixels. The decoded
    // samples are expected as 0 and 1, not stretched to 255.
    int32_t wrong = 0;
    for (int32_t y = 0; y < c.Height; ++y)
      for (int32_t x = 0; x < c.Width; ++x) wrong += s.At(x, y, 0) != c.Bit(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

// The shared code stream against opj_decompress's decode of it.
TEST(JPEG2000Interop, SharedCodeStream) {
  const std::string file = testing_support::SharedFixturePath("jpeg2000/goodstuff.j2k");
  // The file lives outside this source tree, so its absence skips the test and does not fail it.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared fixtures beside this checkout";
  TempDir dir;
  RunCommand("opj_decompress -i " + file + " -o " + dir.File("ref.ppm") + " >/dev/null 2>&1");
  const TSamples ref = codec_samples::ReadPNMSamples(dir.File("ref.ppm"));
  ASSERT_TRUE(ref.Ok);
  testing_support::TCodecRun<ReadJ2K> run;
  run.LoadFile(file);
  ASSERT_FALSE(run.Aborting);
  // The result carries the largest error and where it occurs; zero means our decode agrees with
  // the tool's at every compared sample.
  const codec_samples::TWorst w = codec_samples::CompareTop8(run.Bitmap, ref, 1);
  EXPECT_EQ(w.MaxErr, 0) << "worst at " << w.X << "," << w.Y;
}

// Our files as ImageMagick reads them: an RGBA picture keeps its opacity in both kinds of file,
// and a two-colour picture written with 1-bit colour channels is black and white (0 and 255).
// The "scalable by resolution" option gives the RLCP progression (opj_dump: prg=0x1).
TEST(JPEG2000Interop, ImageMagickReadsOpacityAndOneBitChannels) {
  TempDir dir;
  TIEBitmap rgba(12, 9, ie24RGB);
  TIEBitmap* alpha = rgba.GetAlphaChannel();
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      // The factors keep each value within a byte over the 12 by 9 picture: red ends at 220, green
      // at 200, and opacity at 11 * 21 + 8 = 239.
      rgba.SetPixel24(x, y, TRGB{uint8_t(x * 20), uint8_t(y * 25), uint8_t(200 - x * 10)});
      static_cast<uint8_t*>(alpha->ScanLine(y))[x] = uint8_t(x * 21 + y);
    }
  alpha->Full = false;
  TIEBitmap two(12, 9, ie24RGB);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      // Black wherever x or y is a multiple of 3, so the first row and column are black, while
      // (2,2) gives 4 % 3 = 1 and is white.
      const uint8_t v = (x * y) % 3 ? 255 : 0;
      two.SetPixel24(x, y, TRGB{v, v, v});
    }
  struct TCase {
    const char* Name;
    TIEBitmap* Source;
    // Kind is passed on as the writer's last argument: 0 goes with the .jp2 names and 1 with the
    // .j2k ones.
    int32_t Kind, Bits, Scalable;
  };
  for (const TCase& c : {TCase{"rgba.jp2", &rgba, 0, 8, 0}, TCase{"rgba.j2k", &rgba, 1, 8, 1},
                         TCase{"two.jp2", &two, 0, 1, 0}, TCase{"two.j2k", &two, 1, 1, 1}}) {
    SCOPED_TRACE(c.Name);
    codec_samples::TWriteRun w;
    w.Params.BitsPerSample = c.Bits;
    w.Params.J2000ProgressionOrder = c.Scalable;
    const std::string file = dir.File(c.Name);
    {
      TIEWideFileStream f(file, platform::fmCreate);
      WriteJPEG2000Stream(f, *c.Source, w.Params, w.Rec, c.Kind);
    }
    ASSERT_FALSE(w.Aborting);
    const std::string info = RunCommand("opj_dump -i " + file + " 2>/dev/null");
    // "prg=0" alone would also match "prg=0x1", so the line end is needed to tell the two
    // progressions apart.
    EXPECT_NE(info.find(c.Scalable ? "prg=0x1" : "prg=0\n"), std::string::npos) << info;
    // Opacity is dropped here so that the colours are compared on their own; a second run extracts
    // it for the RGBA files.
    RunCommand("convert " + file + " -alpha off -depth 8 " + dir.File("im.ppm"));
    const TSamples colours = codec_samples::ReadPNMSamples(dir.File("im.ppm"));
    ASSERT_TRUE(colours.Ok);
    TIEWideFileStream f(file, platform::fmOpenRead);
    testing_support::TCodecRun<ReadJ2K> ours;
    ours.Load(f);
    ASSERT_FALSE(ours.Aborting);
    // The check works both ways: the RGBA files must load with an alpha channel and the two-colour
    // ones must not gain one.
    ASSERT_EQ(ours.Bitmap.HasAlphaChannel(), c.Source == &rgba);
    TSamples alphaRef;
    if (c.Source == &rgba) {
      RunCommand("convert " + file + " -alpha extract -depth 8 " + dir.File("a.pgm"));
      alphaRef = codec_samples::ReadPNMSamples(dir.File("a.pgm"));
      ASSERT_TRUE(alphaRef.Ok);
    }
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 12; ++x) {
        // Colours are compared without tolerance, so the writer's default rate, left unchanged
        // here, must reproduce them exactly.
        const TRGB want = c.Source->GetPixel24(x, y), got = ours.Bitmap.GetPixel24(x, y);
        EXPECT_EQ(colours.At(x, y, 0), want.r) << x << "," << y;
        EXPECT_EQ(got.r, want.r) << x << "," << y;
        EXPECT_EQ(got.b, want.b) << x << "," << y;
        if (c.Source == &rgba) {
          const uint8_t a = static_cast<const uint8_t*>(alpha->ScanLine(y))[x];
          EXPECT_EQ(alphaRef.At(x, y, 0), a) << x << "," << y;
          EXPECT_EQ(static_cast<const uint8_t*>(ours.Bitmap.GetAlphaChannel()->ScanLine(y))[x], a) << x << "," << y;
        }
      }
  }
}

// A uniform picture that opj_compress codes in a few hundred bytes loads whole, at any ratio.
TEST(JPEG2000Interop, UniformPictureOfTheToolsLoads) {
  TempDir dir;
  RunCommand("convert -size 4000x4000 'xc:rgb(200,120,40)' -depth 8 " + dir.File("blank.ppm"));
  RunCommand("opj_compress -i " + dir.File("blank.ppm") + " -o " + dir.File("blank.j2k") + " >/dev/null 2>&1");
  // Confirms the premise: 48 million bytes of samples in under 1000, a ratio above 48000 to 1. A
  // reader that judged the dimensions by the file's length would refuse such a file.
  ASSERT_LT(std::filesystem::file_size(dir.File("blank.j2k")), 1000u);
  TIEWideFileStream f(dir.File("blank.j2k"), platform::fmOpenRead);
  testing_support::TCodecRun<ReadJ2K> run;
  run.Load(f);
  ASSERT_FALSE(run.Aborting);
  // Both sizes are asserted because the loop below indexes 4000 rows of 4000 pixels directly and
  // would run past a smaller bitmap.
  ASSERT_EQ(run.Bitmap.Width(), 4000);
  ASSERT_EQ(run.Bitmap.Height(), 4000);
  int64_t other = 0;
  for (int32_t y = 0; y < 4000; ++y) {
    const auto* row = static_cast<const uint8_t*>(run.Bitmap.ScanLine(y));
    // Rows hold blue, green, red, so rgb(200,120,40) is stored as 40, 120, 200. Counting the wrong
    // pixels avoids 16 million separate expectations.
    for (int32_t x = 0; x < 4000; ++x) other += row[3 * x] != 40 || row[3 * x + 1] != 120 || row[3 * x + 2] != 200;
  }
  EXPECT_EQ(other, 0);
}
