// Our HD Photo files read by the reference tools (libjxr-tools, exiftool), and the reference
// encoder's lossy quality against ours on the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/io/ie_io.h"
#include "tests/imaging/codecs/codec_samples.h"
#include "tests/imaging/codecs/codec_test_pnm.h"
#include "tests/imaging/codecs/roundtrip_pictures.h"

using namespace imaging;
using codec_samples::TSamples;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// Pictures with smooth areas and detail, drawn by ImageMagick; 120 rows is not a whole number
// of 16-row bands.
TSamples Picture(const TempDir& Dir, const std::string& Name, const std::string& Options) {
  const std::string file = Dir.File(Name);
  RunCommand("convert -size 160x120 plasma:fractal -seed 11 -blur 0x1 " + Options + " " + file);
  return codec_samples::ReadPNMSamples(file);
}

std::unique_ptr<TIEBitmap> ToBitmap(const TSamples& S, TIEPixelFormat Format) {
  auto b = std::make_unique<TIEBitmap>(S.Width, S.Height, Format);
  for (int32_t y = 0; y < S.Height; ++y)
    for (int32_t x = 0; x < S.Width; ++x) {
      auto at = [&](int32_t c) { return S.At(x, y, S.Channels == 3 ? c : 0); };
      switch (Format) {
        case ie8g: b->SetPixel8(x, y, uint8_t(at(0))); break;
        case ie16g: b->SetPixel16(x, y, uint16_t(at(0))); break;
        case ieRGB48: b->SetPixel48(x, y, TRGB48{uint16_t(at(0)), uint16_t(at(1)), uint16_t(at(2))}); break;
        default: b->SetPixel24(x, y, TRGB{uint8_t(at(2)), uint8_t(at(1)), uint8_t(at(0))}); break;
      }
    }
  return b;
}

void WriteFile(const std::string& Path, TIEBitmap& Bitmap, codec_samples::TWriteRun& W) {
  TIEWideFileStream f(Path, platform::fmCreate);
  WriteHDPhotoStream(f, Bitmap, W.Params, W.Rec);
  EXPECT_FALSE(W.Aborting);
}

double PSNR(const TSamples& A, const TSamples& B) {
  double se = 0;
  for (size_t i = 0; i < A.V.size(); ++i) se += (double(A.V[i]) - B.V[i]) * (double(A.V[i]) - B.V[i]);
  return se == 0 ? 1e9 : 10 * std::log10(255.0 * 255.0 / (se / double(A.V.size())));
}

}  // namespace

TEST(HDPhotoInterop, LosslessFilesDecodeExactlyWithTheReferenceDecoder) {
  struct TCase {
    const char* Name;
    const char* Options;
    TIEPixelFormat Format;
    const char* DecodeAs;
  };
  const TCase cases[] = {
      {"rgb.ppm", "-depth 8", ie24RGB, "9"},
      {"gray.pgm", "-colorspace gray -depth 8", ie8g, "2"},
      {"gray16.pgm", "-colorspace gray -depth 16", ie16g, "3"},
      {"rgb48.ppm", "-depth 16", ieRGB48, "10"},
  };
  TempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSamples src = Picture(dir, c.Name, c.Options);
    ASSERT_TRUE(src.Ok);
    std::unique_ptr<TIEBitmap> b = ToBitmap(src, c.Format);
    codec_samples::TWriteRun w;
    w.Params.HDPLossless = true;
    const std::string wdp = dir.File(std::string(c.Name) + ".wdp");
    WriteFile(wdp, *b, w);
    // The decoder writes 16-bit netpbm samples in the wrong byte order: TIFF carries them.
    const std::string tif = dir.File("back.tif"), out = dir.File(std::string("back_") + c.Name);
    RunCommand("JxrDecApp -i " + wdp + " -o " + tif + " -c " + c.DecodeAs + " >/dev/null 2>&1");
    RunCommand("convert " + tif + " -depth " + (src.MaxVal > 255 ? "16 " : "8 ") + out);
    const TSamples back = codec_samples::ReadPNMSamples(out);
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(back.V, src.V);
  }
}

// At the default quality our file is at least as close to the picture as the reference
// encoder's file at the same quality.
TEST(HDPhotoInterop, DefaultQualityReachesTheReferenceEncoder) {
  TempDir dir;
  const TSamples src = Picture(dir, "rgb.ppm", "-depth 8");
  ASSERT_TRUE(src.Ok);
  std::unique_ptr<TIEBitmap> b = ToBitmap(src, ie24RGB);
  codec_samples::TWriteRun w;
  WriteFile(dir.File("ours.wdp"), *b, w);
  RunCommand("convert " + dir.File("rgb.ppm") + " BMP3:" + dir.File("rgb.bmp"));
  RunCommand("JxrEncApp -i " + dir.File("rgb.bmp") + " -o " + dir.File("ref.wdp") + " -c 0 -q 0.9 >/dev/null 2>&1");
  for (const char* f : {"ours", "ref"})
    RunCommand(std::string("JxrDecApp -i ") + dir.File(std::string(f) + ".wdp") + " -o " +
               dir.File(std::string(f) + ".pnm") + " -c 9 >/dev/null 2>&1");
  const TSamples ours = codec_samples::ReadPNMSamples(dir.File("ours.pnm"));
  const TSamples ref = codec_samples::ReadPNMSamples(dir.File("ref.pnm"));
  ASSERT_TRUE(ours.Ok && ref.Ok);
  const double oursPSNR = PSNR(src, ours), refPSNR = PSNR(src, ref);
  EXPECT_GE(oursPSNR, refPSNR);
  EXPECT_LT(oursPSNR, 1e9);
}

// The EXIF group of our file is read by exiftool, and the reference decoder still decodes the
// file the tags were copied into.
TEST(HDPhotoInterop, TheEXIFGroupIsReadByExiftool) {
  TempDir dir;
  const TSamples src = Picture(dir, "gray.pgm", "-colorspace gray -depth 8");
  std::unique_ptr<TIEBitmap> b = ToBitmap(src, ie8g);
  codec_samples::TWriteRun w;
  w.Params.HDPLossless = true;
  codec_samples::SetCameraEXIF(w.Params);
  WriteFile(dir.File("meta.wdp"), *b, w);
  EXPECT_EQ(RunCommand("exiftool -n -s -s -s -Make -Model -Artist -Copyright -Orientation -ExposureTime "
                       "-DateTimeOriginal -GPSLatitudeRef -GPSLatitude " +
                       dir.File("meta.wdp")),
            "Ravelt Optics\nSculptor 2\nA. Person\n(c) Ravelt\n6\n0.008\n2024:05:06 07:08:09\nN\n48.5\n");
  RunCommand("JxrDecApp -i " + dir.File("meta.wdp") + " -o " + dir.File("back.tif") + " -c 2 >/dev/null 2>&1");
  RunCommand("convert " + dir.File("back.tif") + " -depth 8 " + dir.File("back.pgm"));
  const TSamples back = codec_samples::ReadPNMSamples(dir.File("back.pgm"));
  ASSERT_TRUE(back.Ok);
  EXPECT_EQ(back.V, src.V);
}

// A page without an EXIF group keeps its own tags in our file, as exiftool reads them.
TEST(HDPhotoInterop, PageTagsWithoutEXIFAreReadByExiftool) {
  TempDir dir;
  const TSamples src = Picture(dir, "rgb.ppm", "-depth 8");
  std::unique_ptr<TIEBitmap> b = ToBitmap(src, ie24RGB);
  codec_samples::TWriteRun w;
  w.Params.HasEXIFData = false;
  w.Params.EXIFMake = "Ravelt Optics";
  w.Params.EXIFDateTime = "2024:05:06 07:08:09";
  w.Params.EXIFArtist = "A. Person";
  w.Params.EXIFCopyright = "(c) Ravelt";
  w.Params.SetTIFFOrientation(8);
  WriteFile(dir.File("page.wdp"), *b, w);
  EXPECT_EQ(RunCommand("exiftool -n -s -s -s -Make -ModifyDate -Artist -Copyright -Orientation " + dir.File("page.wdp")),
            "Ravelt Optics\n2024:05:06 07:08:09\nA. Person\n(c) Ravelt\n8\n");
}

namespace {

// The samples of a picture as the reference decoder writes them: bilevel as 0 or 255, CMYK as
// ink (the bitmap's inverted), 16-bit samples whole.
std::vector<uint32_t> SamplesOf(TIEBitmap& B) {
  std::vector<uint32_t> v;
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    for (int32_t x = 0; x < B.Width(); ++x) switch (B.PixelFormat()) {
        case ie1g: v.push_back((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0); break;
        case ie8g: v.push_back(row[x]); break;
        case ie16g: v.push_back(reinterpret_cast<const uint16_t*>(row)[x]); break;
        case ieRGB48:
          for (int32_t c = 0; c < 3; ++c) v.push_back(reinterpret_cast<const uint16_t*>(row)[3 * x + c]);
          break;
        case ieCMYK:
          for (int32_t c = 0; c < 4; ++c) v.push_back(255u - row[4 * x + c]);
          break;
        default:
          for (int32_t c = 2; c >= 0; --c) v.push_back(row[3 * x + c]);
          break;
      }
  }
  return v;
}

}  // namespace

// What the I/O component saves, every pixel format losslessly and at the default quality (the
// round-trip table of the unit tests), the reference decoder decodes: lossless files to the
// picture's samples (pixel formats the container cannot hold to the picture's 24-bit copy),
// lossy ones (bilevel pictures are always lossless) to what our reader loads from them.
TEST(HDPhotoInterop, TheReferenceDecoderReadsWhatTheComponentSaves) {
  using namespace roundtrip_pictures;
  TempDir dir;
  const std::string wdp = dir.File("pic.wdp"), tif = dir.File("back.tif"), raw = dir.File("back.raw");
  for (bool lossless : {true, false})
    for (const TPictureCase& pic : PictureCases()) {
      SCOPED_TRACE(std::string(pic.Name) + (lossless ? ", lossless" : ", default quality"));
      const std::unique_ptr<TIEBitmap> source = MakePicture(pic);
      TVoradIrIO writer(nullptr);
      EXPECT_TRUE(writer.IEBitmap()->Assign(source.get()));
      writer.Params().HDPLossless = lossless;
      writer.SaveToFile(wdp);
      ASSERT_FALSE(writer.Aborting);
      TVoradIrIO reader(nullptr);
      reader.Params().NativePixelFormat = true;
      reader.LoadFromFile(wdp);
      ASSERT_FALSE(reader.Aborting);
      const TIEPixelFormat f = reader.IEBitmap()->PixelFormat();
      const char* as = f == ie1g ? "1" : f == ie8g ? "2" : f == ie16g ? "3" : f == ieRGB48 ? "10" : f == ieCMYK ? "17" : "9";
      std::remove(tif.c_str());
      RunCommand("JxrDecApp -i " + wdp + " -o " + tif + " -c " + as + " >/dev/null 2>&1");
      const bool wide = f == ie16g || f == ieRGB48;
      const char* kind = f == ieCMYK ? "cmyk" : f == ie1g || f == ie8g || f == ie16g ? "gray" : "rgb";
      RunCommand("convert " + tif + " -endian MSB -depth " + (wide ? "16 " : "8 ") + kind + ":" + raw + " 2>&1");
      const std::vector<uint8_t> bytes = codec_test::ReadAll(raw);
      std::vector<uint32_t> tools;
      for (size_t i = 0; i + (wide ? 1 : 0) < bytes.size(); i += wide ? 2 : 1)
        tools.push_back(wide ? uint32_t(bytes[i]) << 8 | bytes[i + 1] : bytes[i]);
      std::unique_ptr<TIEBitmap> want = std::make_unique<TIEBitmap>();
      EXPECT_TRUE(want->Assign(lossless || pic.Format == ie1g ? source.get() : reader.IEBitmap()));
      if (want->PixelFormat() != f) {
        EXPECT_TRUE(want->ConvertToPixelFormat(f));
      }
      EXPECT_EQ(tools, SamplesOf(*want));
    }
}
