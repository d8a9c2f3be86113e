// Writing EXIF blocks: what the block builder writes reads back field by field, an outside
// tool reads it, and a load-then-save through the I/O component keeps the camera's tags.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "imaging/metadata/tiff_ifd.h"
#include "platform/rtl/stream.h"

using namespace imaging;
using testing_support::RunCommand;
using testing_support::ToolInstalled;

namespace {

std::string Fixture(const std::string& name) {
  return testing_support::FixturePath("imaging/jpeg/" + name);
}

// A record with a value in every kind of field the writer handles.
void FillAll(TIOParamsVals& p) {
  p.HasEXIFData = true;
  p.EXIFImageDescription = "desc";
  p.EXIFMake = "Make";
  p.EXIFModel = "Model";
  p.SetEXIFOrientation(6);
  p.SetEXIFXResolution(299.5);
  p.SetEXIFYResolution(300);
  p.EXIFResolutionUnit = 2;
  p.EXIFSoftware = "sw";
  p.EXIFArtist = "artist";
  p.EXIFDateTime = "2020:01:02 03:04:05";
  p.SetEXIFWhitePoint(0, 0.3127);
  p.SetEXIFWhitePoint(1, 0.329);
  p.EXIFYCbCrPositioning = 1;
  p.EXIFCopyright = "(c)";
  p.SetEXIFExposureTime(1.0 / 250);
  p.SetEXIFFNumber(2.8);
  p.SetEXIFExposureProgram(2);
  p.SetEXIFISOSpeedRatings(0, 400);
  p.EXIFVersion = "0230";
  p.EXIFDateTimeOriginal = "2020:01:02 03:04:05";
  p.SetEXIFBrightnessValue(-1);
  p.SetEXIFExposureBiasValue(-0.5);
  p.SetEXIFFlash(16);
  p.SetEXIFFocalLength(35);
  p.SetEXIFColorSpace(1);
  p.SetEXIFPixelXDimension(640);
  p.SetEXIFPixelYDimension(480);
  p.SetEXIFSceneType(1);
  p.EXIFUserComment = u"hello";
  p.EXIFUserCommentCode = std::string("ASCII\0\0\0", 8);
  p.EXIFRating = 3;
  p.EXIFXPTitle = u"Title \u00e9";
  p.EXIFWhiteBalance = 0;
  p.EXIFDigitalZoomRatio = 1.5;
  p.EXIFImageUniqueID = "uid";
  p.EXIFGPSVersionID = "2.2.0.0";
  p.EXIFGPSLatitudeRef = "N";
  p.EXIFGPSLatitude = {48, 30, 15.25};
  p.EXIFGPSLongitudeRef = "E";
  p.EXIFGPSLongitude = {2, 17, 40};
  p.EXIFGPSAltitudeRef = "1";
  p.EXIFGPSAltitude = 35.5;
  p.EXIFGPSDateStamp = "2020:01:02";
}

}  // namespace

TEST(MetaExifWrite, EveryFieldKindReadsBack) {
  TIOParamsVals a(nullptr);
  FillAll(a);
  const std::vector<uint8_t> block = IESaveEXIFToBuffer(a, true);
  ASSERT_GE(block.size(), 14u);
  EXPECT_TRUE(IEIsEXIFBlock(block.data(), int64_t(block.size())));
  EXPECT_EQ(std::string(block.begin() + 6, block.begin() + 10), std::string("II*\0", 4));
  TIOParamsVals b(nullptr);
  ASSERT_TRUE(IELoadEXIFFromBuffer(block.data(), int64_t(block.size()), b));
  EXPECT_TRUE(b.HasEXIFData);
  EXPECT_EQ(b.EXIFImageDescription, "desc");
  EXPECT_EQ(b.EXIFMake, "Make");
  EXPECT_EQ(b.EXIFModel, "Model");
  EXPECT_EQ(b.EXIFOrientation, 6);
  EXPECT_DOUBLE_EQ(b.EXIFXResolution, 299.5);
  EXPECT_EQ(b.DpiX, 299);
  EXPECT_EQ(b.EXIFResolutionUnit, 2);
  EXPECT_EQ(b.EXIFSoftware, "sw");
  EXPECT_EQ(b.EXIFArtist, "artist");
  EXPECT_EQ(b.EXIFDateTime, "2020:01:02 03:04:05");
  EXPECT_NEAR(b.EXIFWhitePoint[0], 0.3127, 1e-6);
  EXPECT_EQ(b.EXIFPrimaryChromaticities[0], -1);
  EXPECT_EQ(b.EXIFYCbCrPositioning, 1);
  EXPECT_EQ(b.EXIFCopyright, "(c)");
  EXPECT_DOUBLE_EQ(b.EXIFExposureTime, 1.0 / 250);
  EXPECT_DOUBLE_EQ(b.EXIFFNumber, 2.8);
  EXPECT_EQ(b.EXIFExposureProgram, 2);
  EXPECT_EQ(b.EXIFISOSpeedRatings[0], 400);
  EXPECT_EQ(b.EXIFVersion, "0230");
  EXPECT_DOUBLE_EQ(b.EXIFBrightnessValue, -1);
  EXPECT_DOUBLE_EQ(b.EXIFExposureBiasValue, -0.5);
  EXPECT_EQ(b.EXIFMaxApertureValue, -1000);
  EXPECT_EQ(b.EXIFFlash, 16);
  EXPECT_EQ(b.EXIFColorSpace, 1);
  EXPECT_EQ(b.EXIFPixelXDimension, 640);
  EXPECT_EQ(b.EXIFSceneType, 1);
  EXPECT_EQ(b.EXIFUserComment, u"hello");
  EXPECT_EQ(b.EXIFUserCommentCode, std::string("ASCII\0\0\0", 8));
  EXPECT_EQ(b.EXIFRating, 3);
  EXPECT_EQ(b.EXIFXPTitle, u"Title \u00e9");
  EXPECT_EQ(b.EXIFWhiteBalance, 0);
  EXPECT_EQ(b.EXIFContrast, -1);
  EXPECT_DOUBLE_EQ(b.EXIFDigitalZoomRatio, 1.5);
  EXPECT_EQ(b.EXIFImageUniqueID, "uid");
  EXPECT_EQ(b.EXIFGPSVersionID, "2.2.0.0");
  EXPECT_EQ(b.EXIFGPSLatitudeRef, "N");
  EXPECT_DOUBLE_EQ(b.EXIFGPSLatitude[2], 15.25);
  EXPECT_EQ(b.EXIFGPSLongitudeRef, "E");
  EXPECT_DOUBLE_EQ(b.EXIFGPSLongitude[1], 17);
  EXPECT_EQ(b.EXIFGPSAltitudeRef, "1");
  EXPECT_DOUBLE_EQ(b.EXIFGPSAltitude, 35.5);
  EXPECT_EQ(b.EXIFGPSDateStamp, "2020:01:02");
  // The presence list is rebuilt by the setters: listed exactly where a value is present.
  for (uint16_t tag : {33434, 33437, 34850, 37379, 37380, 37385, 37386, 40961, 40962, 40963, 41729})
    EXPECT_TRUE(b.HasEXIFTag(tag)) << tag;
  for (uint16_t tag : {37122, 37377, 37381, 41486}) EXPECT_FALSE(b.HasEXIFTag(tag)) << tag;
}

// Midnight, sea level without a reference and a DOP of 0 are values: a GPS directory holds
// its time stamp, altitude and DOP whatever they are.
TEST(MetaExifWrite, ZeroGPSTimeAltitudeAndDOPAreWritten) {
  TIOParamsVals a(nullptr);
  a.HasEXIFData = true;
  a.EXIFGPSVersionID = "2.2.0.0";
  a.EXIFGPSTimeStamp = {0, 0, 0};
  a.EXIFGPSAltitude = 0;
  a.EXIFGPSDOP = 0;
  const std::vector<uint8_t> block = IESaveEXIFToBuffer(a, false);
  platform::TPointerStream s(block.data(), int64_t(block.size()));
  TIFFIFDReader ifd0(s, true, 0);
  int32_t n = 0;
  ASSERT_TRUE(ifd0.TIFFLoadIFD(0, uint32_t(block[4] | block[5] << 8 | block[6] << 16 | block[7] << 24), n));
  TIFFIFDReader gps(s, true, 0);
  ASSERT_TRUE(gps.TIFFLoadIFD(0, uint32_t(ifd0.TIFFGetInteger(34853, 0)), n));
  for (uint16_t tag : {6, 7, 11}) {
    SCOPED_TRACE(tag);
    const int32_t i = gps.TIFFFindTag(tag);
    ASSERT_GE(i, 0);
    EXPECT_EQ(gps.Entries[size_t(i)].Type, 5);
    EXPECT_EQ(gps.TIFFGetRational(tag, -1), 0);
  }
  EXPECT_EQ(gps.Entries[size_t(gps.TIFFFindTag(7))].Count, 3);
}

// A user comment without a code is written as UNICODE (any text survives); with the ASCII
// code the text goes as the ANSI code page with a closing zero.
TEST(MetaExifWrite, UserCommentCodes) {
  struct TCase {
    std::string Code;
    std::u16string Text;
    std::string Stored;  // the tag's bytes
  };
  const TCase cases[] = {
      {"", u"\u03a9 \u2713", std::string("UNICODE\0\xa9\x03 \0\x13\x27", 14)},
      {std::string("ASCII\0\0\0", 8), u"caf\u00e9", std::string("ASCII\0\0\0caf\xe9\0", 13)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    TIOParamsVals a(nullptr);
    a.HasEXIFData = true;
    a.EXIFUserCommentCode = c.Code;
    a.EXIFUserComment = c.Text;
    const std::vector<uint8_t> block = IESaveEXIFToBuffer(a, true);
    TIOParamsVals b(nullptr);
    ASSERT_TRUE(IELoadEXIFFromBuffer(block.data(), int64_t(block.size()), b));
    EXPECT_EQ(b.EXIFUserComment, c.Text);
    EXPECT_EQ(b.EXIFUserCommentCode, c.Stored.substr(0, 8));
    const std::string raw(block.begin(), block.end());
    EXPECT_NE(raw.find(c.Stored), std::string::npos);
  }
}

TEST(MetaExifWrite, WithoutExifDataOnlyDescriptionAndResolution) {
  TIOParamsVals a(nullptr);
  a.EXIFImageDescription = "only";
  a.EXIFMake = "not written";
  a.SetDpiX(200);
  a.SetDpiY(100);
  const std::vector<uint8_t> block = IESaveEXIFToBuffer(a, false);
  ASSERT_GE(block.size(), 8u);
  EXPECT_EQ(block[0], 'I');
  std::vector<uint8_t> withHeader = {'E', 'x', 'i', 'f', 0, 0};
  withHeader.insert(withHeader.end(), block.begin(), block.end());
  TIOParamsVals b(nullptr);
  ASSERT_TRUE(IELoadEXIFFromBuffer(withHeader.data(), int64_t(withHeader.size()), b));
  EXPECT_EQ(b.EXIFImageDescription, "only");
  EXPECT_EQ(b.EXIFMake, "");
  EXPECT_DOUBLE_EQ(b.EXIFXResolution, 200);
  EXPECT_DOUBLE_EQ(b.EXIFYResolution, 100);
  EXPECT_EQ(b.EXIFResolutionUnit, 2);
}

TEST(MetaExifWrite, ThumbnailWrittenAsSecondDirectory) {
  TIOParamsVals a(nullptr);
  a.HasEXIFData = true;
  a.EXIFMake = "T";
  TIEBitmap* t = a.GetEXIFBitmap();
  ASSERT_TRUE(t->Allocate(32, 24, ie24RGB));
  t->Fill(TColor(0x0000FF));
  const std::vector<uint8_t> block = IESaveEXIFToBuffer(a, true);
  TIOParamsVals b(nullptr);
  ASSERT_TRUE(IELoadEXIFFromBuffer(block.data(), int64_t(block.size()), b));
  ASSERT_NE(b.EXIFBitmap(), nullptr);
  EXPECT_EQ(b.EXIFBitmap()->Width(), 32);
  EXPECT_EQ(b.EXIFBitmap()->Height(), 24);
  EXPECT_EQ(b.EXIFMake, "T");

  // With an orientation the upright thumbnail survives a write and a read unturned: a
  // left half red, right half blue, stays so.
  TIOParamsVals o(nullptr);
  o.HasEXIFData = true;
  o.SetEXIFOrientation(6);
  TIEBitmap* u = o.GetEXIFBitmap();
  ASSERT_TRUE(u->Allocate(32, 16, ie24RGB));
  for (int32_t y = 0; y < 16; ++y) {
    auto* row = static_cast<uint8_t*>(u->ScanLine(y));
    for (int32_t x = 0; x < 32; ++x) {
      row[3 * x] = x < 16 ? 0 : 255;
      row[3 * x + 1] = 0;
      row[3 * x + 2] = x < 16 ? 255 : 0;
    }
  }
  for (int round = 0; round < 2; ++round) {
    const std::vector<uint8_t> ob = IESaveEXIFToBuffer(o, true);
    TIOParamsVals back(nullptr);
    ASSERT_TRUE(IELoadEXIFFromBuffer(ob.data(), int64_t(ob.size()), back));
    TIEBitmap* t2 = back.EXIFBitmap();
    ASSERT_TRUE(t2 && t2->Width() == 32 && t2->Height() == 16) << round;
    const auto* row = static_cast<const uint8_t*>(t2->ScanLine(8));
    EXPECT_GT(row[3 * 2 + 2], 200) << round;  // red on the left
    EXPECT_GT(row[3 * 29], 200) << round;     // blue on the right
    EXPECT_TRUE(o.GetEXIFBitmap()->Assign(t2));
  }
}

// The interop check: an outside tool reads what the writer built, after a load and a save
// through the I/O component, and the keywords and caption of the IPTC block survive too.
TEST(MetaExifWrite, LoadThenSaveKeepsToolWrittenTags) {
  testing_support::TempDir dir;
  const std::string out = dir.File("out.jpg");
  {
    TVoradIrIO io(nullptr);
    io.LoadFromFile(Fixture("meta.jpeg"));
    ASSERT_FALSE(io.Aborting);
    ASSERT_TRUE(io.Params().HasEXIFData);
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting);
  }
  TVoradIrIO again(nullptr);
  again.LoadFromFile(out);
  ASSERT_FALSE(again.Aborting);
  const TIOParamsVals& p = again.Params();
  EXPECT_EQ(p.EXIFMake, "TestMake");
  EXPECT_EQ(p.EXIFModel, "TestModel");
  EXPECT_DOUBLE_EQ(p.EXIFExposureTime, 1.0 / 125);
  EXPECT_DOUBLE_EQ(p.EXIFFNumber, 5.6);
  EXPECT_EQ(p.EXIFGPSLatitudeRef, "N");
  EXPECT_DOUBLE_EQ(p.EXIFGPSLatitude[0] + p.EXIFGPSLatitude[1] / 60 + p.EXIFGPSLatitude[2] / 3600, 48.5);
  if (!ToolInstalled("exiftool")) GTEST_SKIP() << "exiftool not installed";
  const std::string info = RunCommand("exiftool -a -G1 '" + out + "'");
  for (const char* want : {"TestMake", "TestModel", "1/125", "5.6", "48 deg 30' 0.00\" N", "ravelt comment"})
    EXPECT_NE(info.find(want), std::string::npos) << want << "\n" << info;
  EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
}

// The resolution unit travels with its values: 28 per centimetre stays 28 per centimetre
// through a load and a save, and a DPI set before saving is written in centimetres too;
// ImageMagick reads the same resolution. The block holds every tag exiftool requires.
TEST(MetaExifWriteInterop, ResolutionUnitAndRequiredTagsForOutsideTools) {
  if (!ToolInstalled("exiftool") || !ToolInstalled("identify")) GTEST_SKIP() << "exiftool or ImageMagick missing";
  testing_support::TempDir dir;
  const struct {
    int32_t SetDpi;  // 0: as loaded
    double Exif, PerInch;
  } cases[] = {{0, 28, 71.12}, {150, 150 / 2.54, 150}};
  for (const auto& c : cases) {
    const std::string out = dir.File("out" + std::to_string(c.SetDpi) + ".jpg");
    TVoradIrIO io(nullptr);
    io.LoadFromFile(Fixture("aspect-exif28cm.jpeg"));
    ASSERT_FALSE(io.Aborting);
    if (c.SetDpi) {
      io.Params().SetDpiX(c.SetDpi);
      io.Params().SetDpiY(c.SetDpi);
    }
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting);
    double x = 0, y = 0;
    char unit[8] = {};
    const std::string tags = RunCommand("exiftool -s -s -s -XResolution -YResolution -ResolutionUnit '" + out + "'");
    ASSERT_EQ(std::sscanf(tags.c_str(), "%lf %lf %7s", &x, &y, unit), 3) << tags;
    EXPECT_NEAR(x, c.Exif, 1e-6) << c.SetDpi;
    EXPECT_NEAR(y, c.Exif, 1e-6) << c.SetDpi;
    EXPECT_STREQ(unit, "cm") << c.SetDpi;
    const std::string im = RunCommand("identify -units PixelsPerInch -format '%x %y' '" + out + "'");
    ASSERT_EQ(std::sscanf(im.c_str(), "%lf %lf", &x, &y), 2) << im;
    EXPECT_NEAR(x, c.PerInch, 1e-3) << im;
    EXPECT_NEAR(y, c.PerInch, 1e-3) << im;
    const std::string check = RunCommand("exiftool -validate -warning -error -a '" + out + "'");
    EXPECT_NE(check.find("Validate                        : OK"), std::string::npos) << check;
    const std::string size = RunCommand("exiftool -s -s -s -ExifImageWidth -ExifImageHeight '" + out + "'");
    EXPECT_EQ(size, "150\n103\n");
  }
}

TEST(MetaExifWrite, SettersKeepThePresenceList) {
  TIOParamsVals p(nullptr);
  p.SetEXIFBrightnessValue(-1);  // only -1000 is absent for it
  EXPECT_TRUE(p.HasEXIFTag(37379));
  p.SetEXIFBrightnessValue(-1000);
  EXPECT_FALSE(p.HasEXIFTag(37379));
  p.SetEXIFCompressedBitsPerPixel(4);
  EXPECT_TRUE(p.HasEXIFTag(37122));
  p.SetEXIFCompressedBitsPerPixel(0);
  EXPECT_FALSE(p.HasEXIFTag(37122));
  p.SetEXIFPixelXDimension(0);
  p.SetEXIFMeteringMode(-1);
  EXPECT_TRUE(p.EXIFTags.empty());
  p.SetEXIFXResolution(299.7);
  EXPECT_EQ(p.DpiX, 299);
  EXPECT_DOUBLE_EQ(p.EXIFXResolution, 299.7);
}

TEST(MetaExifWrite, ResetDropsOnlyTheFirstExifMarker) {
  TIOParamsVals p(nullptr);
  const uint8_t exif1[8] = {'E', 'x', 'i', 'f', 0, 0, 1, 1}, exif2[8] = {'E', 'x', 'i', 'f', 0, 0, 2, 2};
  const uint8_t notExif[5] = {'E', 'x', 'i', 'f', 0};  // too short for the header
  p.JPEGMarkerList->AddMarker(0xE1, notExif, 5);
  p.JPEGMarkerList->AddMarker(0xE1, exif1, 8);
  p.JPEGMarkerList->AddMarker(0xE1, exif2, 8);
  p.ResetEXIF();
  ASSERT_EQ(p.JPEGMarkerList->Count(), 2);
  EXPECT_EQ(p.JPEGMarkerList->MarkerData(0).size(), 5u);
  EXPECT_EQ(p.JPEGMarkerList->MarkerData(1)[6], 2);
}

TEST(MetaExifWrite, CopyKeepsEachGPSFieldApart) {
  TIOParamsVals a(nullptr), b(nullptr);
  FillAll(a);
  a.EXIFGPSDestLatitudeRef = "S";
  a.EXIFGPSDestLongitudeRef = "W";
  a.TIFFImageDescription = "from tiff";
  IECopyEXIF(a, b);
  EXPECT_EQ(b.EXIFGPSDestLatitudeRef, "S");
  EXPECT_EQ(b.EXIFGPSDestLongitudeRef, "W");
  EXPECT_EQ(b.EXIFGPSLatitudeRef, "N");
  EXPECT_EQ(b.EXIFImageDescription, "from tiff");
  EXPECT_FALSE(b.HasEXIFData);  // not part of the copy
  EXPECT_EQ(b.EXIFTags, a.EXIFTags);
}

TEST(MetaExifWrite, TIFFHeaderSearchAndStreamRead) {
  TIOParamsVals a(nullptr);
  FillAll(a);
  const std::vector<uint8_t> tiff = IESaveEXIFToBuffer(a, false);
  std::vector<uint8_t> bytes(37, 'x');
  bytes.insert(bytes.end(), tiff.begin(), tiff.end());
  platform::TPointerStream s(bytes.data(), int64_t(bytes.size()));
  EXPECT_EQ(IEFindTIFFHeader(s), 37);
  EXPECT_EQ(s.Position(), 0);
  s.SetPosition(37);
  TIOParamsVals b(nullptr);
  EXPECT_TRUE(IEReadTIFFEXIF(s, b));
  EXPECT_EQ(s.Position(), 37);
  EXPECT_EQ(b.EXIFMake, "Make");
  // The variant for camera files also takes the thumbnail.
  ASSERT_TRUE(a.GetEXIFBitmap()->Allocate(20, 10, ie24RGB));
  a.GetEXIFBitmap()->Fill(TColor(0xFFFFFF));
  const std::vector<uint8_t> withThumb = IESaveEXIFToBuffer(a, false);
  platform::TPointerStream t(withThumb.data(), int64_t(withThumb.size()));
  TIOParamsVals c(nullptr);
  EXPECT_TRUE(IEReadTIFFEXIFAndThumbnail(t, c));
  EXPECT_EQ(t.Position(), 0);
  ASSERT_NE(c.EXIFBitmap(), nullptr);
  EXPECT_EQ(c.EXIFBitmap()->Width(), 10);  // as stored: turned back from the upright 20 x 10
  const std::vector<uint8_t> none(64, 'I');
  platform::TPointerStream n(none.data(), int64_t(none.size()));
  EXPECT_EQ(IEFindTIFFHeader(n), -1);
}

namespace {

// A TIFF structure of up to two pages: page 0 uncompressed, page 1 an old-style JPEG page,
// as camera files hold their previews. A page of width 0 is left out.
std::vector<uint8_t> CameraStructure(int32_t W0, int32_t H0, uint8_t Grey0, int32_t W1, int32_t H1) {
  platform::TMemoryStream s;
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  TIOParamsVals p(nullptr);
  p.HasEXIFData = true;
  p.EXIFMake = "Camera";
  TIEBitmap first(std::max(W0, 1), std::max(H0, 1), ie24RGB);
  first.Fill(TColor(Grey0 * 0x010101));
  WriteTIFFStream(s, false, W0 > 0 ? &first : nullptr, p, rec);
  if (W1 > 0) {
    TIEBitmap second(W1, H1, ie24RGB);
    second.Fill(TColor(0x3366CC));
    TIOParamsVals q(nullptr);
    q.TIFFImageIndex = 1;
    q.TIFFCompression = 6;
    s.SetPosition(0);
    WriteTIFFStream(s, true, &second, q, rec);
  }
  EXPECT_FALSE(abort.load());
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

}  // namespace

// The thumbnail of a camera file's structure is the narrower of its first two pages that the
// TIFF reader gives in thumbnail mode (at most 400 pixels a side) and that is not all black:
// uncompressed pages count as well as JPEG ones.
TEST(MetaExifWrite, ThumbnailIsChosenBetweenTheFirstTwoPages) {
  struct TCase {
    const char* What;
    int32_t W0, H0;
    uint8_t Grey0;
    int32_t W1, H1;
    int32_t Width;  // of the thumbnail kept, 0 for none
  };
  const TCase cases[] = {
      {"uncompressed first page alone", 40, 30, 200, 0, 0, 40},
      {"narrower first page", 40, 30, 200, 80, 60, 40},
      {"narrower second page", 60, 40, 200, 30, 20, 30},
      {"first page over 400 pixels", 500, 30, 200, 80, 60, 80},
      {"black first page", 40, 30, 0, 80, 60, 80},
      {"structure without a picture", 0, 0, 0, 80, 60, 80},
      {"black first page alone", 40, 30, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<uint8_t> bytes = CameraStructure(c.W0, c.H0, c.Grey0, c.W1, c.H1);
    std::vector<uint8_t> inFile(100, 'x');
    inFile.insert(inFile.end(), bytes.begin(), bytes.end());
    platform::TPointerStream s(inFile.data(), int64_t(inFile.size()));
    s.SetPosition(100);
    TIOParamsVals p(nullptr);
    EXPECT_TRUE(IEReadTIFFEXIFAndThumbnail(s, p));
    EXPECT_EQ(s.Position(), 100);
    EXPECT_EQ(p.EXIFMake, "Camera");
    TIEBitmap* t = p.EXIFBitmap();
    EXPECT_EQ(t ? t->Width() : 0, c.Width);
  }
}

// Reading a structure's EXIF group from a stream reads its directories, not the whole file.
TEST(MetaExifWrite, StreamReadTakesOnlyTheDirectories) {
  class TCounting : public platform::TMemoryStream {
  public:
    int64_t Read(void* Buffer, int64_t Count) override {
      const int64_t n = platform::TMemoryStream::Read(Buffer, Count);
      Bytes += n;
      return n;
    }
    int64_t Bytes = 0;
  };
  TIOParamsVals a(nullptr);
  FillAll(a);
  const std::vector<uint8_t> block = IESaveEXIFToBuffer(a, false);
  TCounting s;
  s.WriteBuffer(block.data(), int64_t(block.size()));
  const std::vector<uint8_t> pixels(4 << 20, 7);
  s.WriteBuffer(pixels.data(), int64_t(pixels.size()));
  s.SetPosition(0);
  TIOParamsVals b(nullptr);
  EXPECT_TRUE(IEReadTIFFEXIF(s, b));
  EXPECT_EQ(b.EXIFMake, "Make");
  EXPECT_LT(s.Bytes, int64_t(block.size()) * 4);
}

namespace {

// A JPEG of Bitmap with an EXIF block built from Exif's fields.
std::vector<uint8_t> JpegWithExif(TIEBitmap& Bitmap, const TIOParamsVals& Exif, int32_t JfifDpi = 0) {
  TIOParamsVals p(nullptr);
  p.SetDpiX(JfifDpi);
  p.SetDpiY(JfifDpi);
  const std::vector<uint8_t> block = IESaveEXIFToBuffer(Exif, true);
  p.JPEGMarkerList->AddMarker(0xE1, block.data(), int32_t(block.size()));
  platform::TMemoryStream s;
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  WriteJPEGStream(s, Bitmap, p, rec);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

bool LoadJpeg(const std::vector<uint8_t>& Bytes, TIEBitmap& B, TIOParamsVals& P) {
  platform::TPointerStream s(Bytes.data(), int64_t(Bytes.size()));
  std::atomic<bool> abort{false};
  TIEProgressRec rec;
  rec.Aborting = &abort;
  ReadJPEGStream(s, B, P, false, rec);
  return !abort.load();
}

}  // namespace

// The reader turns the image by the EXIF orientation when asked, and reports it upright.
TEST(MetaExifWrite, OrientationAppliedOnLoadWhenAsked) {
  TIEBitmap img;
  ASSERT_TRUE(img.Allocate(40, 16, ie24RGB));
  img.Fill(TColor(0x808080));
  TIOParamsVals exif(nullptr);
  exif.HasEXIFData = true;
  exif.SetEXIFOrientation(6);
  const std::vector<uint8_t> file = JpegWithExif(img, exif);
  for (bool adjust : {false, true}) {
    TIEBitmap b;
    TIOParamsVals p(nullptr);
    p.JPEGEnableAdjustOrientation = adjust;
    ASSERT_TRUE(LoadJpeg(file, b, p));
    EXPECT_EQ(b.Width(), adjust ? 16 : 40);
    EXPECT_EQ(p.EXIFOrientation, adjust ? 1 : 6);
  }
}

// A thumbnail wider than 400 pixels is not decoded; the EXIF tags still load.
TEST(MetaExifWrite, LargeThumbnailIsLeftOut) {
  TIOParamsVals a(nullptr);
  a.HasEXIFData = true;
  a.EXIFMake = "Big";
  ASSERT_TRUE(a.GetEXIFBitmap()->Allocate(640, 8, ie24RGB));
  a.GetEXIFBitmap()->Fill(TColor(0));
  const std::vector<uint8_t> block = IESaveEXIFToBuffer(a, true);
  TIOParamsVals b(nullptr);
  ASSERT_TRUE(IELoadEXIFFromBuffer(block.data(), int64_t(block.size()), b));
  EXPECT_EQ(b.EXIFMake, "Big");
  EXPECT_TRUE(b.EXIFBitmap() == nullptr || b.EXIFBitmap()->IsEmpty());
}

// Numbers far outside the integer range (found by fuzzing): a resolution that does not fit
// saturates, and a sub-directory pointer of a floating type is not followed.
TEST(MetaExifWrite, OutOfRangeNumbersStayDefined) {
  TIEBitmap img;
  ASSERT_TRUE(img.Allocate(8, 8, ie24RGB));
  img.Fill(TColor(0));
  TIOParamsVals exif(nullptr);
  exif.HasEXIFData = true;
  exif.SetEXIFXResolution(1e12);
  exif.SetEXIFYResolution(1e12);
  exif.EXIFResolutionUnit = 3;
  TIEBitmap b;
  TIOParamsVals p(nullptr);
  ASSERT_TRUE(LoadJpeg(JpegWithExif(img, exif, 1), b, p));
  EXPECT_EQ(p.DpiX, INT32_MAX);

  // IFD0 with one entry: tag 34665 as a double at offset 26, value -4.5e68.
  std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                0x69, 0x87, 12, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0};
  const double huge = -4.5e68;
  uint8_t bits[8];
  std::memcpy(bits, &huge, 8);
  block.insert(block.end(), bits, bits + 8);
  TIOParamsVals q(nullptr);
  EXPECT_TRUE(IELoadEXIFFromBuffer(block.data(), int64_t(block.size()), q));
}

// Records changed by the caller are written as a new APP13 block that an outside tool reads,
// next to the EXIF block and an XMP packet.
TEST(MetaExifWrite, ChangedIPTCAndXMPWrittenForOutsideTools) {
  testing_support::TempDir dir;
  const std::string out = dir.File("iptc.jpg");
  {
    TVoradIrIO io(nullptr);
    io.LoadFromFile(Fixture("iptc.jpeg"));
    ASSERT_FALSE(io.Aborting);
    ASSERT_GT(io.Params().IPTCInfo->Count(), 0);
    EXPECT_FALSE(io.Params().IPTCInfo->UserChanged);
    io.Params().IPTCInfo->AddItem(2, 25, "gamma");
    io.Params().XMPPacket = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                            "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>image/jpeg</dc:format>"
                            "</rdf:Description></rdf:RDF></x:xmpmeta>";
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting);
  }
  TVoradIrIO again(nullptr);
  again.LoadFromFile(out);
  ASSERT_FALSE(again.Aborting);
  const TIEIPTCInfoList& l = *again.Params().IPTCInfo;
  std::vector<std::string> keywords;
  for (int32_t i = 0; i < l.Count(); ++i)
    if (l.RecordNumber(i) == 2 && l.DataSet(i) == 25) keywords.push_back(l.Items(i).Data);
  EXPECT_EQ(keywords, (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_NE(again.Params().XMPPacket.find("image/jpeg"), std::string::npos);
  if (!ToolInstalled("exiftool")) GTEST_SKIP() << "exiftool not installed";
  const std::string info = RunCommand("exiftool -Keywords -Caption-Abstract -XMP:Format '" + out + "'");
  EXPECT_NE(info.find("alpha, beta, gamma"), std::string::npos) << info;
  EXPECT_NE(info.find("A caption"), std::string::npos) << info;
  EXPECT_NE(info.find("image/jpeg"), std::string::npos) << info;
}
