// Our TIFF files read by the libtiff tools, ImageMagick and exiftool (libtiff-tools,
// imagemagick, libimage-exiftool-perl).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "tests/imaging/codecs/codec_test_pnm.h"
#include "tests/imaging/codecs/roundtrip_pictures.h"
#include "tests/imaging/codecs/tiff_strips_util.h"

using namespace imaging;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

std::unique_ptr<TIEBitmap> Picture(int32_t W, int32_t H, int32_t Seed) {
  auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      b->SetPixel24(x, y, TRGB{uint8_t(x * 5 + Seed), uint8_t(y * 9 + x), uint8_t((x * y + Seed) & 255)});
  return b;
}

std::unique_ptr<TIEBitmap> TwoColours(int32_t W, int32_t H) {
  auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      b->SetPixel24(x, y, ((x / 4 + y / 3) % 3 == 0) ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
  return b;
}

void WritePPM(const std::string& Path, TIEBitmap& B) {
  std::ofstream f(Path, std::ios::binary);
  f << "P6\n" << B.Width() << " " << B.Height() << "\n255\n";
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) {
      const TRGB c = B.GetPixel24(x, y);
      f.put(char(c.r)).put(char(c.g)).put(char(c.b));
    }
}

// Writes B as a new file or inserts it into Path; returns the page count.
int32_t WriteTIFF(const std::string& Path, TIEBitmap* B, TIOParamsVals& P, bool Insert = false) {
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  TIEWideFileStream f(Path, Insert ? platform::fmOpenReadWrite : platform::fmCreate);
  const int32_t pages = WriteTIFFStream(f, Insert, B, P, rec);
  EXPECT_FALSE(aborting);
  return pages;
}

// tiffinfo's report with the strip data read, and its exit code.
std::string TiffInfo(const std::string& Path) { return RunCommand("tiffinfo -D " + Path + " 2>&1; echo rc=$?"); }

std::string AE(const std::string& A, const std::string& B) {
  return RunCommand("compare -metric AE " + A + " " + B + " null: 2>&1");
}

}  // namespace

// Every coding the writer offers passes tiffinfo and tiffdump and decodes in ImageMagick to
// the source.
TEST(TIFFWriteInterop, ToolsReadEveryCoding) {
  TempDir dir;
  auto rgb = Picture(123, 77, 0);
  auto bw = TwoColours(101, 64);
  WritePPM(dir.File("rgb.ppm"), *rgb);
  WritePPM(dir.File("bw.ppm"), *bw);
  struct TCase {
    uint8_t Compression;
    bool Bilevel;
    const char* Says;
  };
  const TCase cases[] = {{0, false, "None"},       {5, false, "LZW"},         {8, false, "PackBits"},
                         {9, false, "Deflate"},    {0, true, "None"},         {1, true, "CCITT RLE"},
                         {2, true, "CCITT Group 3"}, {3, true, "CCITT Group 3"}, {4, true, "CCITT Group 4"},
                         {5, true, "LZW"},         {8, true, "PackBits"},     {9, true, "Deflate"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Says) + (c.Bilevel ? " bilevel" : ""));
    TIOParamsVals p(nullptr);
    p.TIFFCompression = c.Compression;
    if (c.Bilevel) p.BitsPerSample = 1, p.SamplesPerPixel = 1;
    const std::string path = dir.File("out.tif");
    WriteTIFF(path, c.Bilevel ? bw.get() : rgb.get(), p);
    const std::string info = TiffInfo(path);
    EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    EXPECT_NE(info.find(c.Says), std::string::npos) << info;
    EXPECT_NE(RunCommand("tiffdump " + path + " 2>&1").find("Directory 0"), std::string::npos);
    EXPECT_EQ(AE(dir.File(c.Bilevel ? "bw.ppm" : "rgb.ppm"), path), "0");
  }
}

namespace {

void WritePGM(const std::string& Path, TIEBitmap& Plane) {
  std::ofstream f(Path, std::ios::binary);
  f << "P5\n" << Plane.Width() << " " << Plane.Height() << "\n255\n";
  for (int32_t y = 0; y < Plane.Height(); ++y)
    f.write(static_cast<const char*>(Plane.ScanLine(y)), Plane.Width());
}

// The picture with an alpha plane that runs from clear to opaque across it.
std::unique_ptr<TIEBitmap> WithAlpha(int32_t W, int32_t H) {
  auto b = Picture(W, H, 4);
  TIEBitmap* a = b->GetAlphaChannel();
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = uint8_t((x * 255 / (W - 1) + y) & 255);
  a->Full = false;
  return b;
}

}  // namespace

// Pages with alpha pass tiffinfo in every lossless coding, and ImageMagick reads back both the
// colours and the alpha plane.
TEST(TIFFWriteInterop, ToolsReadTheAlphaPlane) {
  TempDir dir;
  auto src = WithAlpha(45, 31);
  WritePPM(dir.File("rgb.ppm"), *src);
  WritePGM(dir.File("alpha.pgm"), *src->GetAlphaChannel());
  for (uint8_t coding : {0, 5, 8, 9}) {
    SCOPED_TRACE(int(coding));
    TIOParamsVals p(nullptr);
    p.TIFFCompression = coding;
    const std::string path = dir.File("rgba.tif");
    WriteTIFF(path, src.get(), p);
    const std::string info = TiffInfo(path);
    EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_NE(info.find("Extra Samples: 1<unassoc-alpha>"), std::string::npos) << info;
    RunCommand("convert " + path + " -alpha off " + dir.File("back.ppm"));
    EXPECT_EQ(AE(dir.File("rgb.ppm"), dir.File("back.ppm")), "0");
    RunCommand("convert " + path + " -alpha extract " + dir.File("back.pgm"));
    EXPECT_EQ(AE(dir.File("alpha.pgm"), dir.File("back.pgm")), "0");
  }
}

namespace {

// A smooth picture, so that a lossy coding stays close to it.
std::unique_ptr<TIEBitmap> Smooth(int32_t W, int32_t H) {
  auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      b->SetPixel24(x, y, TRGB{uint8_t(40 + x * 2), uint8_t(200 - y * 2), uint8_t(90 + (x + y) / 2)});
  return b;
}

double PSNR(const std::string& A, const std::string& B) {
  const std::string out = RunCommand("compare -metric PSNR " + A + " " + B + " null: 2>&1");
  return out.rfind("inf", 0) == 0 ? 1000 : std::atof(out.c_str());
}

}  // namespace

// JPEG pages (new and old style, of a height that is no whole number of chroma blocks) and
// CIELab pages pass tiffinfo and decode in ImageMagick
// like what the JPEG codec writes for the same picture (new style: the same pixels; old
// style, whose chroma libtiff upsamples its own way: within 40 dB), CIELab (one byte for
// each of L, a and b) within 38 dB of the source.
TEST(TIFFWriteInterop, ToolsReadJPEGAndCIELabPages) {
  TempDir dir;
  auto src = Smooth(96, 61);
  WritePPM(dir.File("src.ppm"), *src);
  struct TCase {
    uint8_t Compression;
    uint8_t ColorSpace;  // TIFFJPEGColorSpace, or the CIELab photometric for Compression 0 and 5
    const char* Says;
    bool SameAsJPEG;
  };
  const TCase cases[] = {{7, 2, "YCbCr", true},          {7, 0, "RGB color", true}, {7, 1, "min-is-black", true},
                         {6, 2, "Old-style JPEG", false}, {0, 7, "CIE L*a*b*", false}, {5, 7, "CIE L*a*b*", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Compression) + " " + std::to_string(c.ColorSpace));
    TIOParamsVals p(nullptr);
    p.TIFFCompression = c.Compression;
    const bool lab = c.Compression != 6 && c.Compression != 7;
    if (lab)
      p.TIFFPhotometric = c.ColorSpace;
    else
      p.TIFFJPEGColorSpace = c.ColorSpace;
    const std::string path = dir.File("out.tif");
    WriteTIFF(path, src.get(), p);
    const std::string info = TiffInfo(path);
    EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_NE(info.find(c.Says), std::string::npos) << info;
    if (lab) {
      // Compared in RGB: ImageMagick compares a CIELab page channel by channel otherwise.
      RunCommand("convert " + path + " " + dir.File("lab.ppm"));
      EXPECT_GT(PSNR(dir.File("src.ppm"), dir.File("lab.ppm")), 38);
      continue;
    }
    TIOParamsVals jp(nullptr);
    jp.JPEGQuality = p.TIFFJPEGQuality;
    jp.JPEGColorSpace = c.ColorSpace;
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    {
      TIEWideFileStream f(dir.File("codec.jpg"), platform::fmCreate);
      WriteJPEGStream(f, *src, jp, rec);
    }
    ASSERT_FALSE(aborting);
    if (c.SameAsJPEG)
      EXPECT_EQ(AE(dir.File("codec.jpg"), path), "0");
    else
      EXPECT_GT(PSNR(dir.File("codec.jpg"), path), 40);
  }
}

// A 2000 x 1000 RGB page is written in strips of 90 rows.
TEST(TIFFWriteInterop, StripLayout) {
  TempDir dir;
  auto rgb = Picture(2000, 1000, 3);
  WritePPM(dir.File("src.ppm"), *rgb);
  TIOParamsVals p(nullptr);
  WriteTIFF(dir.File("big.tif"), rgb.get(), p);
  const std::string info = TiffInfo(dir.File("big.tif"));
  EXPECT_NE(info.find("Rows/Strip: 90"), std::string::npos) << info;
  EXPECT_EQ(AE(dir.File("src.ppm"), dir.File("big.tif")), "0");
}

// Pictures whose rows are longer than a strip's half megabyte (one row a strip) pass tiffinfo
// with their data read, and libtiff decodes every coding to the source's bytes: tiffcp writes
// them out uncompressed, whose rows are compared here byte for byte. (ImageMagick's policy
// refuses pictures this wide.)
TEST(TIFFWriteInterop, WidePicturesReadBackThroughLibtiff) {
  TempDir dir;
  struct TCase {
    const char* What;
    int32_t Width, Height;
    uint8_t Compression;
  };
  const TCase cases[] = {{"400000 x 1 uncompressed", 400000, 1, 0},
                         {"200000 x 3 uncompressed", 200000, 3, 0},
                         {"200000 x 3 PackBits", 200000, 3, 8},
                         {"200000 x 3 LZW", 200000, 3, 5},
                         {"200000 x 3 deflate", 200000, 3, 9}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto src = Picture(c.Width, c.Height, 7);
    TIOParamsVals p(nullptr);
    p.TIFFCompression = c.Compression;
    const std::string path = dir.File("wide.tif"), plain = dir.File("plain.tif");
    WriteTIFF(path, src.get(), p);
    const std::string info = TiffInfo(path);
    EXPECT_NE(info.find("rc=0"), std::string::npos) << info.substr(0, 2000);
    EXPECT_EQ(info.find("Error"), std::string::npos) << info.substr(0, 2000);
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info.substr(0, 2000);
    std::remove(plain.c_str());
    RunCommand("tiffcp -c none " + path + " " + plain + " 2>&1");
    tiff_strips::TPage page;
    ASSERT_TRUE(tiff_strips::ReadPage(plain, page));
    ASSERT_EQ(page.Width, c.Width);
    ASSERT_EQ(page.Height, c.Height);
    ASSERT_EQ(page.SamplesPerPixel, 3);
    ASSERT_EQ(page.BitsPerSample, 8);
    const std::vector<std::vector<uint8_t>> rows = tiff_strips::PlainRows(page);
    ASSERT_EQ(int32_t(rows.size()), c.Height);
    for (int32_t y = 0; y < c.Height; ++y) {
      const auto* px = static_cast<const uint8_t*>(src->ScanLine(y));  // blue, green, red
      int32_t differ = 0;
      for (int32_t x = 0; x < c.Width; ++x)
        for (int32_t k = 0; k < 3; ++k) differ += rows[size_t(y)][size_t(x) * 3 + size_t(k)] != px[x * 3 + 2 - k];
      EXPECT_EQ(differ, 0) << "row " << y;
    }
  }
}

// A page inserted first or last into ImageMagick's three-page file: four pages, ours in
// place, the others' pixels unchanged.
TEST(TIFFWriteInterop, InsertIntoThreePages) {
  TempDir dir;
  for (int i = 0; i < 3; ++i) WritePPM(dir.File("p" + std::to_string(i) + ".ppm"), *Picture(40 + i, 30, 50 * i));
  auto ours = Picture(33, 21, 7);
  WritePPM(dir.File("ours.ppm"), *ours);
  for (int32_t index : {0, 10}) {
    SCOPED_TRACE(index);
    const std::string path = dir.File("three.tif");
    RunCommand("convert " + dir.File("p0.ppm") + " " + dir.File("p1.ppm") + " " + dir.File("p2.ppm") +
               " -compress lzw " + path);
    ASSERT_TRUE(testing_support::ToolInstalled("convert"));
    for (int i = 0; i < 3; ++i)
      RunCommand("convert '" + path + "[" + std::to_string(i) + "]' " + dir.File("before" + std::to_string(i) + ".ppm"));
    TIOParamsVals p(nullptr);
    p.TIFFImageIndex = index;
    EXPECT_EQ(WriteTIFF(path, ours.get(), p, true), 4);
    const std::string info = TiffInfo(path);
    EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
    size_t dirs = 0;
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1))
      ++dirs;
    EXPECT_EQ(dirs, 4u);
    const int32_t oursAt = index == 0 ? 0 : 3;
    EXPECT_EQ(AE(dir.File("ours.ppm"), "'" + path + "[" + std::to_string(oursAt) + "]'"), "0");
    for (int i = 0; i < 3; ++i) {
      const int32_t now = i + (index == 0 ? 1 : 0);
      RunCommand("convert '" + path + "[" + std::to_string(now) + "]' " + dir.File("after.ppm"));
      EXPECT_EQ(RunCommand("cmp " + dir.File("before" + std::to_string(i) + ".ppm") + " " + dir.File("after.ppm") +
                           " && echo same"),
                "same\n");
    }
  }
}

// Files of libtiff's tools pass the TIFF probe and are not taken for camera RAW files.
TEST(TIFFWriteInterop, ProbesOnLibtiffFiles) {
  TempDir dir;
  WritePPM(dir.File("src.ppm"), *Picture(20, 10, 1));
  RunCommand("convert " + dir.File("src.ppm") + " " + dir.File("im.tif") + " && tiffcp -c zip " + dir.File("im.tif") +
             " " + dir.File("cp.tif") + " && tiffcp -B " + dir.File("im.tif") + " " + dir.File("be.tif"));
  for (const char* name : {"im.tif", "cp.tif", "be.tif"}) {
    SCOPED_TRACE(name);
    platform::TMemoryStream s;
    s.LoadFromFile(dir.File(name));
    EXPECT_TRUE(IsTIFF(s));
    EXPECT_FALSE(IsCameraRAWTIFF(s));
  }
}

namespace {

// The tags exiftool reports with -n, one "name: value" a line.
std::string ExifTags(const std::string& Path) {
  return RunCommand(
      "exiftool -n -s -Make -Model -Orientation -Software -Artist -DateTime -ExposureTime -FNumber -ISO "
      "-ExposureProgram -DateTimeOriginal -ExposureCompensation -MeteringMode -Flash -FocalLength -ColorSpace "
      "-WhiteBalance -LensModel -InteropIndex -GPSVersionID -GPSLatitudeRef -GPSLatitude -GPSLongitudeRef -GPSLongitude "
      "-GPSAltitudeRef -GPSAltitude -GPSMapDatum " +
      Path + " 2>&1");
}

const char* KExifArgs =
    "-Make='Camera Maker' -Model='Model X' -Software=Imager -Artist='A. Person' -DateTimeOriginal='2024:05:06 "
    "07:08:09' -ExposureTime=0.008 -FNumber=5.6 -ISO=200 -ExposureProgram#=2 -ExposureCompensation=-0.7 "
    "-MeteringMode#=5 -Flash#=16 -FocalLength=35 -ColorSpace#=1 -WhiteBalance#=0 -LensModel='Lens 35mm' -InteropIndex=R98 "
    "-GPSVersionID=2.2.0.0 -GPSLatitudeRef=N -GPSLatitude=48.858222 -GPSLongitudeRef=E -GPSLongitude=2.2945 "
    "-GPSAltitudeRef=0 -GPSAltitude=35.5 -GPSMapDatum=WGS-84";

// The first page of a TIFF file through our reader into B and P (its alpha too unless NoAlpha);
// true when it aborted.
bool ReadTIFFFile(const std::string& Path, TIEBitmap& B, TIOParamsVals& P, bool NoAlpha = true) {
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  platform::TMemoryStream in;
  in.LoadFromFile(Path);
  int32_t pages = 0;
  TIEMask* mask = nullptr;
  ReadTIFFStream(&B, in, pages, NoAlpha, mask, rec, P, false, false, false);
  IEAdoptTransparencyMask(B, mask);
  return aborting;
}

}  // namespace

// EXIF and GPS tags that exiftool wrote into a JPEG and a little- and a big-endian TIFF are
// read into the params and written back by the TIFF writer, and loaded and saved as JPEG by
// the I/O component: exiftool reports the same values of our files, tags without a field
// (lens model, interoperability index) included.
TEST(TIFFWriteInterop, ExifRoundTripThroughExiftool) {
  TempDir dir;
  WritePPM(dir.File("src.ppm"), *Picture(32, 24, 2));
  RunCommand("convert " + dir.File("src.ppm") + " " + dir.File("a.jpg") + " && convert " + dir.File("src.ppm") +
             " " + dir.File("a.tif") + " && tiffcp -B " + dir.File("a.tif") + " " + dir.File("b.tif"));
  RunCommand(std::string("exiftool -q -overwrite_original ") + KExifArgs + " " + dir.File("a.jpg") + " " +
             dir.File("a.tif") + " " + dir.File("b.tif"));
  for (const char* name : {"a.jpg", "a.tif", "b.tif"}) {
    SCOPED_TRACE(name);
    const std::string source = dir.File(name);
    const std::string expected = ExifTags(source);
    ASSERT_NE(expected.find("GPSLatitude"), std::string::npos) << expected;
    ASSERT_NE(expected.find("InteropIndex"), std::string::npos) << expected;
    TIEBitmap b;
    TIOParamsVals p(nullptr);
    bool aborted = false;
    if (std::string(name) == "a.jpg") {
      std::atomic<bool> aborting{false};
      TIEProgressRec rec;
      rec.Aborting = &aborting;
      platform::TMemoryStream in;
      in.LoadFromFile(source);
      ReadJPEGStream(in, b, p, false, rec);
      aborted = aborting;
    } else {
      aborted = ReadTIFFFile(source, b, p);
    }
    ASSERT_FALSE(aborted);
    ASSERT_TRUE(p.HasEXIFData);
    EXPECT_EQ(p.EXIFMake, "Camera Maker");
    EXPECT_DOUBLE_EQ(p.EXIFExposureTime, 0.008);
    EXPECT_DOUBLE_EQ(p.EXIFFNumber, 5.6);
    EXPECT_EQ(p.GetEXIFISOSpeedRatings(0), 200);
    EXPECT_EQ(p.EXIFGPSLatitudeRef, "N");
    p.TIFFCompression = 0;
    WriteTIFF(dir.File("ours.tif"), &b, p);
    EXPECT_EQ(ExifTags(dir.File("ours.tif")), expected);
    // Loaded and saved as JPEG by the I/O component, which rebuilds the EXIF segment.
    TVoradIrIO io(nullptr);
    io.LoadFromFile(source);
    io.SaveToFile(dir.File("ours.jpg"));
    EXPECT_EQ(ExifTags(dir.File("ours.jpg")), expected);
    const std::string info = TiffInfo(dir.File("ours.tif"));
    EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
  }
}

// The IPTC records, XMP packet and ICC profile of a page exiftool wrote, and an imaging
// annotation block, go through a load and a save: exiftool reads the same values from our
// file, the annotation block byte for byte, and so does our reader.
TEST(TIFFWriteInterop, MetadataBlocksSurviveARoundTrip) {
  TempDir dir;
  TIEBitmap b;
  TIOParamsVals p(nullptr);
  ASSERT_FALSE(ReadTIFFFile(testing_support::FixturePath("imaging/tiff/reader/meta-blocks.tif"), b, p));
  // A text mark with its text, in the annotation blocks' record layout.
  std::vector<uint8_t> annot = {0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 164, 0, 0, 0};
  annot.resize(annot.size() + 164, 0);
  annot[16] = 7;
  const std::string text = "note";
  const uint8_t named[] = {6, 0, 0, 0, 12, 0, 0, 0, 'O', 'i', 'A', 'n', 'T', 'e', 'x', 't', 21, 0, 0, 0,
                           0, 0, 0, 0, 232, 3, 0, 0, 76, 29, 0, 0, 4, 0, 0, 0};
  annot.insert(annot.end(), std::begin(named), std::end(named));
  annot.insert(annot.end(), text.begin(), text.end());
  annot.push_back(0);
  p.GetImagingAnnot()->LoadFromBuffer(annot.data(), int64_t(annot.size()));
  ASSERT_EQ(p.GetImagingAnnot()->Count(), 1);
  const std::vector<uint8_t> saved = p.GetImagingAnnot()->SaveToBuffer();
  WriteTIFF(dir.File("ours.tif"), &b, p);
  const std::string tags = "-Keywords -Title -ProfileDescription ";
  const std::string source = testing_support::FixturePath("imaging/tiff/reader/meta-blocks.tif");
  EXPECT_EQ(RunCommand("exiftool -s -s -s " + tags + dir.File("ours.tif")),
            RunCommand("exiftool -s -s -s " + tags + source));
  EXPECT_EQ(RunCommand("exiftool -s -s -s -Keywords " + dir.File("ours.tif")), "first, second\n");
  // exiftool gives the block's bytes as decimal numbers.
  std::string bytes;
  for (uint8_t v : saved) bytes += (bytes.empty() ? "" : " ") + std::to_string(v);
  EXPECT_EQ(RunCommand("exiftool -b -WangAnnotation " + dir.File("ours.tif")), bytes);
  const std::string info = TiffInfo(dir.File("ours.tif"));
  EXPECT_NE(info.find("rc=0"), std::string::npos) << info;

  TIEBitmap again;
  TIOParamsVals q(nullptr);
  ASSERT_FALSE(ReadTIFFFile(dir.File("ours.tif"), again, q));
  EXPECT_EQ(q.XMPPacket, p.XMPPacket);
  EXPECT_EQ(q.IPTCInfo->SaveToBuffer(false), p.IPTCInfo->SaveToBuffer(false));
  EXPECT_EQ(q.GetInputICCProfile()->RawData(), p.GetInputICCProfile()->RawData());
  EXPECT_EQ(q.GetImagingAnnot()->SaveToBuffer(), saved);
}

namespace {

// A page of each pixel layout the writer keeps, filled with distinct values, and the raw
// samples ImageMagick should give of it (Format and depth as its "convert" takes them).
struct TLayout {
  const char* What;
  std::unique_ptr<TIEBitmap> Bitmap;
  int32_t Samples, Bits;  // params asked for
  std::string Raw;        // "gray", "rgb", "rgba", "cmyk"
  int32_t RawDepth;
  std::string Expected;
};

std::vector<TLayout> Layouts() {
  const int32_t W = 29, H = 13;
  std::vector<TLayout> out;
  auto add = [&](const char* What, TIEPixelFormat F, int32_t Samples, int32_t Bits, const char* Raw, int32_t Depth) {
    TLayout l{What, std::make_unique<TIEBitmap>(W, H, F), Samples, Bits, Raw, Depth, {}};
    out.push_back(std::move(l));
    return out.back().Bitmap.get();
  };
  auto put16 = [](std::string& S, uint32_t V) { S.push_back(char(V)), S.push_back(char(V >> 8)); };
  TIEBitmap* grey = add("grey 8", ie8g, 1, 8, "gray", 8);
  TIEBitmap* grey16 = add("grey 16", ie16g, 1, 16, "gray", 16);
  TIEBitmap* pal = add("palette 8", ie8p, 1, 8, "rgb", 8);
  TIEBitmap* pal4 = add("palette 4 of an RGB picture", ie24RGB, 1, 4, "rgb", 8);
  TIEBitmap* two = add("two colours as a 1-bit palette", ie24RGB, 1, 1, "rgb", 8);
  TIEBitmap* cmyk = add("CMYK", ieCMYK, 4, 8, "cmyk", 8);
  TIEBitmap* rgb48 = add("RGB 16", ieRGB48, 3, 16, "rgb", 16);
  TIEBitmap* ga = add("grey and alpha", ie8g, 1, 8, "rgba", 8);
  for (int32_t i = 0; i < 256; ++i) pal->SetPaletteColor(i, TRGB{uint8_t(i * 3), uint8_t(255 - i), uint8_t(i ^ 0x5A)});
  TIEBitmap* alpha = ga->GetAlphaChannel();
  alpha->Full = false;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t i = y * W + x;
      const uint8_t g = uint8_t(i * 7);
      grey->SetPixel8(x, y, g);
      ga->SetPixel8(x, y, g);
      static_cast<uint8_t*>(alpha->ScanLine(y))[x] = uint8_t(255 - i);
      grey16->SetPixel16(x, y, uint16_t(i * 331));
      static_cast<uint8_t*>(pal->ScanLine(y))[x] = uint8_t(i * 5);
      pal4->SetPixel24(x, y, TRGB{uint8_t(i % 16 * 16), uint8_t(100 + i % 16), uint8_t(200 - i % 16 * 3)});
      two->SetPixel24(x, y, (x + y) % 3 ? TRGB{200, 30, 10} : TRGB{20, 180, 240});
      auto* c = static_cast<uint8_t*>(cmyk->ScanLine(y)) + 4 * x;
      c[0] = uint8_t(i * 3), c[1] = uint8_t(i * 5), c[2] = uint8_t(255 - i), c[3] = uint8_t(i * 11);
      rgb48->SetPixel48(x, y, TRGB48{uint16_t(i * 173), uint16_t(65535 - i * 97), uint16_t(i * 401)});
    }
  for (TLayout& l : out)
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        TIEBitmap& b = *l.Bitmap;
        TRGB c;
        if (l.Raw == "gray" && l.RawDepth == 8) {
          l.Expected.push_back(char(b.GetPixel8(x, y)));
        } else if (l.Raw == "gray") {
          put16(l.Expected, b.GetPixel16(x, y));
        } else if (l.Raw == "cmyk") {
          // The bitmap holds ink inverted (255 no ink); the file and ImageMagick ink itself.
          const auto* ink = static_cast<uint8_t*>(b.ScanLine(y)) + 4 * x;
          for (int32_t k = 0; k < 4; ++k) l.Expected.push_back(char(255 - ink[k]));
        } else if (l.RawDepth == 16) {
          const TRGB48 p = b.GetPixel48(x, y);
          put16(l.Expected, p.r), put16(l.Expected, p.g), put16(l.Expected, p.b);
        } else if (l.Raw == "rgba") {
          const uint8_t v = b.GetPixel8(x, y);
          l.Expected += {char(v), char(v), char(v), char(static_cast<uint8_t*>(b.GetAlphaChannel()->ScanLine(y))[x])};
        } else {
          b.GetPixelRGB(x, y, c);
          l.Expected += {char(c.r), char(c.g), char(c.b)};
        }
      }
  return out;
}

}  // namespace

// Every layout the writer keeps (grey, 16-bit grey, palettes of 8, 4 and 1 bits, CMYK, 16-bit
// RGB, grey with alpha), in every lossless coding, passes tiffinfo and decodes in ImageMagick
// to the source's samples.
TEST(TIFFWriteInterop, ToolsReadEveryLayout) {
  TempDir dir;
  for (TLayout& l : Layouts())
    for (uint8_t coding : {0, 5, 8, 9}) {
      SCOPED_TRACE(std::string(l.What) + " coding " + std::to_string(coding));
      TIOParamsVals p(nullptr);
      p.SamplesPerPixel = l.Samples;
      p.BitsPerSample = l.Bits;
      p.TIFFCompression = coding;
      // A 1-bit page keeps its colours as a palette (it is black and white otherwise).
      if (l.Bits == 1) p.TIFFPhotometric = 3;
      const std::string path = dir.File("layout.tif");
      WriteTIFF(path, l.Bitmap.get(), p);
      const std::string info = TiffInfo(path);
      EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
      EXPECT_EQ(info.find("Error"), std::string::npos) << info;
      EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
      const std::string raw = RunCommand("convert " + path + " -depth " + std::to_string(l.RawDepth) +
                                         " -endian LSB " + l.Raw + ":- 2>&1");
      EXPECT_TRUE(raw == l.Expected) << raw.size() << " bytes, " << l.Expected.size() << " expected";
    }
}

namespace {

// A page as our reader loads it: native pixel format, alpha adopted.
struct TLoaded {
  TIEBitmap Bitmap;
  bool Aborted = false;
};

void LoadTIFF(const std::string& Path, TLoaded& Out) {
  TIOParamsVals p(nullptr);
  p.NativePixelFormat = true;
  Out.Aborted = ReadTIFFFile(Path, Out.Bitmap, p, false);
}

}  // namespace

// 16-bit grey, 16-bit RGB and CMYK pages, and RGB pages written as CMYK or CIELab, keep their
// alpha in every lossless coding: tiffinfo sees an unassociated alpha sample, ImageMagick reads
// the samples and the alpha (x 257 on 16-bit pages) back as written, tiff2rgba the alpha of
// 16-bit RGB pages, and a planar copy of the
// page (libtiff's tiffcp at 8 bits, ImageMagick at 16; neither makes one of 16-bit grey and
// alpha, which the reader's own tests build) loads in our reader to the same pixels and alpha as
// the page itself.
TEST(TIFFWriteInterop, ToolsReadTheAlphaOfEveryLayout) {
  TempDir dir;
  struct TCase {
    const char* What;
    TIEPixelFormat Format;
    int32_t Samples, Bits;
    uint8_t Photometric;
    const char* Raw;     // ImageMagick's raw samples with alpha, for the layouts stored as they are
    const char* Planar;  // the command that makes a planar copy
  };
  const char* tiffcp = "tiffcp -p separate ";
  const TCase cases[] = {{"16-bit grey", ie16g, 1, 16, 1, "graya", nullptr},
                         {"16-bit RGB", ieRGB48, 3, 16, 2, "rgba", "convert -interlace Plane "},
                         {"CMYK", ieCMYK, 4, 8, 5, "cmyka", tiffcp},
                         {"RGB as CMYK", ie24RGB, 3, 8, 5, nullptr, tiffcp},
                         {"RGB as CIELab", ie24RGB, 3, 8, 7, nullptr, tiffcp}};
  const int32_t W = 37, H = 19;
  for (const TCase& c : cases) {
    TIEBitmap src(W, H, c.Format);
    for (int32_t y = 0; y < H; ++y) {
      auto* row = static_cast<uint8_t*>(src.ScanLine(y));
      for (int32_t i = 0; i < src.RowLen(); ++i) row[i] = uint8_t(i * 7 + y * 13);
    }
    TIEBitmap* alpha = src.GetAlphaChannel();
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) static_cast<uint8_t*>(alpha->ScanLine(y))[x] = uint8_t(x * 7 + y * 11);
    alpha->Full = false;
    TIEBitmap opaque;
    EXPECT_TRUE(opaque.Assign(&src));
    opaque.RemoveAlphaChannel();
    // The alpha plane, and the samples as ImageMagick gives them (little-endian words at 16 bits).
    std::string alphaBytes, expected;
    const bool wide = c.Bits == 16;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const uint8_t a = static_cast<uint8_t*>(alpha->ScanLine(y))[x];
        alphaBytes.push_back(char(a));
        auto put = [&](uint32_t V) {
          expected.push_back(char(V));
          if (wide) expected.push_back(char(V >> 8));
        };
        if (c.Format == ie16g) {
          put(src.GetPixel16(x, y));
        } else if (c.Format == ieRGB48) {
          const TRGB48 p = src.GetPixel48(x, y);
          put(p.r), put(p.g), put(p.b);
        } else {
          // The bitmap holds ink inverted (255 no ink).
          const auto* ink = static_cast<uint8_t*>(src.ScanLine(y)) + 4 * x;
          for (int32_t k = 0; k < 4; ++k) put(255 - ink[k]);
        }
        put(wide ? a * 257u : a);
      }
    for (uint8_t coding : {0, 5, 8, 9}) {
      SCOPED_TRACE(std::string(c.What) + " coding " + std::to_string(coding));
      const std::string path = dir.File("alpha.tif"), plain = dir.File("plain.tif"), planar = dir.File("planar.tif");
      for (TIEBitmap* b : {&src, &opaque}) {
        TIOParamsVals p(nullptr);
        p.SamplesPerPixel = c.Samples;
        p.BitsPerSample = c.Bits;
        p.TIFFPhotometric = c.Photometric;
        p.TIFFCompression = coding;
        WriteTIFF(b == &src ? path : plain, b, p);
      }
      const std::string info = TiffInfo(path);
      EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
      EXPECT_EQ(info.find("Error"), std::string::npos) << info;
      EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
      EXPECT_NE(info.find("Extra Samples: 1<unassoc-alpha>"), std::string::npos) << info;
      EXPECT_TRUE(RunCommand("convert " + path + " -alpha extract -depth 8 gray:-") == alphaBytes);
      if (c.Raw) {
        const std::string raw = RunCommand("convert " + path + " -depth " + std::to_string(c.Bits) + " -endian LSB " +
                                           c.Raw + ":- 2>&1");
        EXPECT_TRUE(raw == expected) << raw.size() << " bytes, " << expected.size() << " expected";
      } else {
        // The colours are those of the same page without alpha.
        const std::string colours = " -alpha off -depth 8 rgb:-";
        EXPECT_EQ(RunCommand("convert " + path + colours), RunCommand("convert " + plain + colours));
      }
      if (c.Format == ieRGB48) {
        // libtiff's RGBA interface keeps the alpha of RGB pages (and premultiplies the colours).
        RunCommand("tiff2rgba " + path + " " + dir.File("rgba.tif"));
        EXPECT_TRUE(RunCommand("convert " + dir.File("rgba.tif") + " -alpha extract -depth 8 gray:-") == alphaBytes);
      }
      if (!c.Planar) continue;
      RunCommand(c.Planar + path + " " + planar + " 2>&1");
      ASSERT_NE(RunCommand("tiffinfo " + planar + " 2>&1").find("separate image planes"), std::string::npos);
      TLoaded chunky, separate;
      LoadTIFF(path, chunky);
      LoadTIFF(planar, separate);
      ASSERT_FALSE(chunky.Aborted);
      ASSERT_FALSE(separate.Aborted);
      ASSERT_EQ(separate.Bitmap.PixelFormat(), chunky.Bitmap.PixelFormat());
      ASSERT_TRUE(separate.Bitmap.HasAlphaChannel());
      const size_t bytes = size_t((W * chunky.Bitmap.BitCount() + 7) / 8);
      for (int32_t y = 0; y < H; ++y) {
        ASSERT_EQ(std::memcmp(separate.Bitmap.ScanLine(y), chunky.Bitmap.ScanLine(y), bytes), 0) << y;
        ASSERT_EQ(std::memcmp(separate.Bitmap.GetAlphaChannel()->ScanLine(y), alpha->ScanLine(y), size_t(W)), 0) << y;
      }
    }
  }
}

namespace {

// A binary netpbm file of W x H pixels, Channels samples each from Sample(x, y, channel).
void WriteNetpbm(const std::string& Path, int32_t W, int32_t H, int32_t Channels, int32_t MaxVal,
                 const std::function<uint32_t(int32_t, int32_t, int32_t)>& Sample) {
  std::ofstream f(Path, std::ios::binary);
  f << (Channels == 3 ? "P6\n" : "P5\n") << W << " " << H << "\n" << MaxVal << "\n";
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      for (int32_t c = 0; c < Channels; ++c) {
        const uint32_t v = Sample(x, y, c);
        if (MaxVal > 255) f.put(char(v >> 8));
        f.put(char(v));
      }
}

}  // namespace

// Pages whose 24-bit bitmap is larger than their data: 6000 x 6000 uncompressed grey and
// palette, 5000 x 5000 uncompressed 16-bit grey (small pictures enlarged by ImageMagick's
// -sample and netpbm's pamenlarge, so each pixel is known), and ImageMagick's white
// 6000 x 6000 grey page in deflate strips, load whole through our reader.
TEST(TIFFReadInterop, LargePagesOfNarrowSamplesLoad) {
  TempDir dir;
  auto grey8 = [](int32_t x, int32_t y, int32_t) { return uint32_t((x * 4 + y) & 255); };
  auto grey16 = [](int32_t x, int32_t y, int32_t) { return uint32_t((x * 1000 + y * 300) & 0xFFFF); };
  auto colour = [](int32_t x, int32_t y, int32_t c) {
    const uint32_t i = uint32_t((x + y) % 50);
    return c == 0 ? i * 5 : c == 1 ? 255 - i * 5 : i * 2;
  };
  WriteNetpbm(dir.File("g8.pgm"), 60, 60, 1, 255, grey8);
  WriteNetpbm(dir.File("g16.pgm"), 50, 50, 1, 65535, grey16);
  WriteNetpbm(dir.File("pal.ppm"), 60, 60, 3, 255, colour);
  RunCommand("convert " + dir.File("g8.pgm") + " -sample 6000x6000 -type Grayscale -depth 8 -compress none " +
             dir.File("g8.tif") + " && convert " + dir.File("g16.pgm") +
             " -sample 5000x5000 -type Grayscale -depth 16 -compress none " + dir.File("g16.tif") +
             " && pamenlarge 100 " + dir.File("pal.ppm") + " 2>/dev/null | pamtotiff > " + dir.File("pal.tif") +
             " 2>/dev/null && convert -size 6000x6000 xc:white -type Grayscale -depth 8 -compress zip " +
             dir.File("white.tif"));
  struct TCase {
    const char* Name;
    const char* Layout;  // what tiffinfo must report, so that the page is the one meant
    int32_t Side, Scale;
    std::function<uint32_t(int32_t, int32_t, int32_t)> Sample;  // 8-bit r, g, b of the small picture
  };
  const std::vector<TCase> cases = {
      {"g8.tif", "min-is-black", 6000, 100, grey8},
      {"g16.tif", "Bits/Sample: 16", 5000, 100, [&](int32_t x, int32_t y, int32_t c) { return grey16(x, y, c) >> 8; }},
      {"pal.tif", "palette color", 6000, 100, colour},
      {"white.tif", "AdobeDeflate", 6000, 6000, [](int32_t, int32_t, int32_t) { return 255u; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(RunCommand("tiffinfo " + dir.File(c.Name) + " 2>&1").find(c.Layout), std::string::npos);
    TIEBitmap b;
    TIOParamsVals p(nullptr);
    ASSERT_FALSE(ReadTIFFFile(dir.File(c.Name), b, p));
    ASSERT_EQ(b.Width(), c.Side);
    ASSERT_EQ(b.Height(), c.Side);
    for (int32_t y = 0; y < c.Side; y += 37)
      for (int32_t x = 0; x < c.Side; x += 41) {
        const TRGB px = b.GetPixel24(x, y);
        const int32_t sx = x / c.Scale, sy = y / c.Scale;
        ASSERT_EQ(px.r, c.Sample(sx, sy, 0)) << x << "," << y;
        ASSERT_EQ(px.g, c.Sample(sx, sy, 1)) << x << "," << y;
        ASSERT_EQ(px.b, c.Sample(sx, sy, 2)) << x << "," << y;
      }
  }
}

// What the I/O component saves, every pixel format in every coding (the round-trip table of the
// unit tests), passes tiffinfo with its data read, and tiff2rgba decodes it to the picture the
// component loads back: the same 8-bit colours (16-bit samples within a level), JPEG pages within
// a JPEG's error. CMYK and CIELab pages (libtiff turns them into RGB by formulas of its own) and
// pages with alpha (which it gives multiplied, ToolsReadTheAlphaPlane reads them) are only decoded.
TEST(TIFFRoundTripInterop, ToolsReadWhatTheComponentSaves) {
  using namespace roundtrip_pictures;
  TempDir dir;
  const std::string path = dir.File("page.tif"), rgba = dir.File("rgba.tif"), ppm = dir.File("rgba.ppm");
  for (const TPictureCase& pic : PictureCases())
    for (const TCoding& coding : TIFFCodings()) {
      SCOPED_TRACE(std::string(pic.Name) + ", " + coding.Name);
      const std::unique_ptr<TIEBitmap> source = MakePicture(pic);
      TVoradIrIO writer(nullptr);
      EXPECT_TRUE(writer.IEBitmap()->Assign(source.get()));
      DescribeFormat(writer.Params(), pic.Format);
      writer.Params().TIFFCompression = uint8_t(coding.Code);
      writer.SaveToFile(path);
      ASSERT_FALSE(writer.Aborting);
      const std::string info = TiffInfo(path);
      EXPECT_NE(info.find("rc=0"), std::string::npos) << info;
      EXPECT_EQ(info.find("Error"), std::string::npos) << info;
      // libtiff warns of every old-style JPEG page.
      const std::string decoded = RunCommand("tiff2rgba " + path + " " + rgba + " 2>&1; echo rc=$?");
      ASSERT_NE(decoded.find("rc=0"), std::string::npos) << decoded;
      EXPECT_EQ(decoded.find("Error"), std::string::npos) << decoded;
      if (pic.Format == ieCMYK || pic.Format == ieCIELab || pic.Alpha) continue;
      ASSERT_EQ(RunCommand("convert " + rgba + " -alpha off -depth 8 " + ppm + " 2>&1"), "");
      const codec_test::TRef tools = codec_test::ReadPNM(ppm);
      TVoradIrIO reader(nullptr);
      reader.LoadFromFile(path);
      ASSERT_FALSE(reader.Aborting);
      TIEBitmap& ours = *reader.IEBitmap();
      ASSERT_EQ(tools.Width, ours.Width());
      ASSERT_EQ(tools.Height, ours.Height());
      const bool lossy = coding.Lossy && TIFFTakesJPEG(pic.Format);
      int64_t sum = 0;
      int32_t worst = 0;
      for (int32_t y = 0; y < ours.Height(); ++y)
        for (int32_t x = 0; x < ours.Width(); ++x) {
          uint8_t px[3];
          codec_test::PixelRGB(ours, x, y, px);
          for (int32_t c = 0; c < 3; ++c) {
            const int32_t d = std::abs(px[c] - tools.RGB[(size_t(y) * tools.Width + size_t(x)) * 3 + size_t(c)]);
            sum += d;
            worst = std::max(worst, d);
          }
        }
      // libtiff upsamples the chroma of old-style JPEG pages its own way.
      if (lossy)
        EXPECT_LE(sum / (int64_t(ours.Width()) * ours.Height() * 3), 6);
      else
        EXPECT_LE(worst, pic.Format == ie16g || pic.Format == ieRGB48 ? 1 : 0);
    }
}

namespace {

// Path decodes in libtiff (tiff2rgba) to what our reader gives, but for libtiff's own chroma
// upsampling: no channel more than 24 levels apart, 4 at most on average.
void ExpectDecodesAsLibtiffDoes(const std::string& Path) {
  TempDir dir;
  const std::string rgba = dir.File("rgba.tif"), ppm = dir.File("rgba.ppm");
  const std::string decoded = RunCommand("tiff2rgba " + Path + " " + rgba + " 2>&1; echo rc=$?");
  ASSERT_NE(decoded.find("rc=0"), std::string::npos) << decoded;
  ASSERT_EQ(RunCommand("convert " + rgba + " -alpha off -depth 8 " + ppm + " 2>&1"), "");
  TVoradIrIO io(nullptr);
  io.LoadFromFile(Path);
  ASSERT_FALSE(io.Aborting);
  const codec_test::TRef tools = codec_test::ReadPNM(ppm);
  ASSERT_EQ(tools.Width, io.IEBitmap()->Width());
  ASSERT_EQ(tools.Height, io.IEBitmap()->Height());
  EXPECT_LE(codec_test::MaxChannelDiff(*io.IEBitmap(), tools), 24);
  int64_t sum = 0;
  for (int32_t y = 0; y < tools.Height; ++y)
    for (int32_t x = 0; x < tools.Width; ++x) {
      uint8_t px[3];
      codec_test::PixelRGB(*io.IEBitmap(), x, y, px);
      for (int32_t c = 0; c < 3; ++c) sum += std::abs(px[c] - tools.RGB[(size_t(y) * tools.Width + size_t(x)) * 3 + size_t(c)]);
    }
  EXPECT_LE(sum / (int64_t(tools.Width) * tools.Height * 3), 4);
}

}  // namespace

// The old-style JPEG pages in restart intervals that the reader's tests load decode in libtiff
// (tiff2rgba) to what our reader gives, but for libtiff's own chroma upsampling.
TEST(TIFFReadInterop, OldStyleJPEGRestartIntervalPagesDecodeAsLibtiffDoes) {
  for (const char* name : {"ojpeg-restart.tif", "ojpeg-restart-rst.tif", "ojpeg-restart-tag.tif", "ojpeg-restart-two.tif"}) {
    SCOPED_TRACE(name);
    ExpectDecodesAsLibtiffDoes(testing_support::FixturePath(std::string("imaging/tiff/reader/") + name));
  }
}

namespace {

// A little-endian one-page TIFF around Jpeg (a YCbCr stream of Width x Height): an old-style
// JPEG page whose interchange block is the whole stream and whose one strip is the stream
// itself or, with AfterScanHeader, the coded data after the stream's scan header.
std::vector<uint8_t> OneStripOldJPEGPage(const std::vector<uint8_t>& Jpeg, uint32_t Width, uint32_t Height,
                                         bool AfterScanHeader) {
  size_t sos = 0;
  while (sos + 1 < Jpeg.size() && !(Jpeg[sos] == 0xFF && Jpeg[sos + 1] == 0xDA)) ++sos;
  const size_t data =
      !AfterScanHeader ? 0 : sos + 4 < Jpeg.size() ? sos + 2 + size_t(Jpeg[sos + 2] << 8 | Jpeg[sos + 3]) : 0;
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
  f.insert(f.end(), Jpeg.begin(), Jpeg.end());
  const uint32_t at = 8, dir = uint32_t(f.size());
  auto put = [&](size_t At, uint32_t V, int32_t N) {
    for (int32_t k = 0; k < N; ++k) f[At + size_t(k)] = uint8_t(V >> (8 * k));
  };
  const uint32_t entries[][4] = {{256, 4, 1, Width},     {257, 4, 1, Height},
                                 {258, 3, 1, 8},        {259, 3, 1, 6},
                                 {262, 3, 1, 6},        {273, 4, 1, uint32_t(at + data)},
                                 {277, 3, 1, 3},        {278, 4, 1, Height},
                                 {279, 4, 1, uint32_t(Jpeg.size() - data)}, {513, 4, 1, at},
                                 {514, 4, 1, uint32_t(Jpeg.size())}};
  const size_t n = sizeof entries / sizeof entries[0];
  f.resize(f.size() + 2 + 12 * n + 4, 0);
  put(4, dir, 4);
  put(dir, uint32_t(n), 2);
  for (size_t i = 0; i < n; ++i) {
    put(dir + 2 + 12 * i, entries[i][0], 2);
    put(dir + 4 + 12 * i, entries[i][1], 2);
    put(dir + 6 + 12 * i, entries[i][2], 4);
    put(dir + 10 + 12 * i, entries[i][3], entries[i][1] == 3 ? 2 : 4);
  }
  return f;
}

}  // namespace

// A one-strip old-style JPEG page inside its interchange stream (the strip at the coded data
// after the scan header) decodes in libtiff (tiff2rgba) to what our reader gives, but for
// libtiff's own chroma upsampling.
TEST(TIFFReadInterop, OneStripOldStyleJPEGPageDecodesAsLibtiffDoes) {
  TempDir dir;
  const std::string path = dir.File("one-strip.tif");
  tiff_strips::WriteFile(path, OneStripOldJPEGPage(tiff_strips::ReadFile(
                                   testing_support::FixturePath("imaging/tiff/reader/ojpeg.jpg")), 37, 23, true));
  ExpectDecodesAsLibtiffDoes(path);
}

// A one-strip old-style JPEG page whose strip is its whole interchange stream, at 4:2:0 and in
// restart intervals (the stream of a committed page), decodes in libtiff (tiff2rgba) to what our
// reader gives: it loaded black with the abort flag. (libtiff takes no progressive stream in an
// old-style page; the reader's tests compare that one with ImageMagick's decode.)
TEST(TIFFReadInterop, OneStripOldStyleJPEGPageThatIsItsWholeStreamDecodesAsLibtiffDoes) {
  const std::string folder = testing_support::FixturePath("imaging/tiff/reader/");
  const std::vector<uint8_t> page = tiff_strips::ReadFile(folder + "ojpeg-restart.tif");
  // That page's interchange stream lies at offset 8 and ends with the first EOI marker (coded
  // data stuff every 0xFF byte).
  size_t length = 0;
  while (8 + length + 1 < page.size() && !(page[8 + length] == 0xFF && page[8 + length + 1] == 0xD9)) ++length;
  length += 2;
  ASSERT_LE(8 + length, page.size());
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Jpeg;
    uint32_t Width, Height;
  };
  const TCase cases[] = {
      {"4:2:0", tiff_strips::ReadFile(folder + "ojpeg-strip0.jpg"), 32, 64},
      {"restart intervals", std::vector<uint8_t>(page.begin() + 8, page.begin() + 8 + int64_t(length)), 64, 256}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string path = dir.File("whole-stream.tif");
    tiff_strips::WriteFile(path, OneStripOldJPEGPage(c.Jpeg, c.Width, c.Height, false));
    ExpectDecodesAsLibtiffDoes(path);
  }
}

// Pages of every coding libtiff writes, in strips of 16 rows (tiffcp, from ImageMagick's noise),
// cut at a quarter, a half and three quarters, and cut by another program while they load (the
// progress handler at the first event): each load is flagged or raises, never reported whole.
TEST(TIFFReadInterop, FilesOfEachCodingCutShortAreNeverReportedWhole) {
  TempDir dir;
  const std::string rgb = dir.File("noise.ppm"), bw = dir.File("noise.pbm");
  ASSERT_EQ(RunCommand("convert -size 384x256 xc:gray +noise Random -depth 8 " + rgb + " 2>&1"), "");
  ASSERT_EQ(RunCommand("convert " + rgb + " -threshold 50% " + bw + " 2>&1"), "");
  RunCommand("ppm2tiff " + rgb + " " + dir.File("rgb.tif") + " 2>&1");
  RunCommand("convert " + bw + " -compress None " + dir.File("bw.tif") + " 2>&1");
  struct TCase {
    const char* Coding;
    bool Bilevel;
  };
  for (const TCase c : {TCase{"none", false}, TCase{"lzw", false}, TCase{"lzw:2", false}, TCase{"zip", false},
                        TCase{"packbits", false}, TCase{"jpeg", false}, TCase{"g3", true}, TCase{"g3:2d", true},
                        TCase{"g4", true}, TCase{"packbits", true}}) {
    SCOPED_TRACE(std::string(c.Coding) + (c.Bilevel ? " bilevel" : ""));
    const std::string path = dir.File("page.tif");
    ASSERT_EQ(RunCommand(std::string("tiffcp -c ") + c.Coding + " -r 16 " + dir.File(c.Bilevel ? "bw.tif" : "rgb.tif") +
                         " " + path + " 2>&1"),
              "");
    const std::vector<uint8_t> whole = codec_test::ReadAll(path);
    ASSERT_GT(whole.size(), size_t(10000));
    roundtrip_pictures::ExpectCutsFlagged(whole, {whole.size() / 4, whole.size() / 2, whole.size() * 3 / 4},
                                          whole.size() / 2);
  }
}
