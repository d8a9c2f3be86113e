/*
 * Checks the image parameter record through its public fields: starting values, setters that write
 * several fields at once, deep copying with Assign, and the two resets. The tests build their own
 * records, so no state passes between them. The copy and reset tests first move fields off their
 * defaults, then make one call, then compare what had to change with what had to stay.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"

namespace {

using namespace imaging;

TEST(ParamsRecord, DefaultsWithAndWithoutOwner) {
  TIOParamsVals free(nullptr);
  EXPECT_EQ(free.DpiX, 0);
  EXPECT_EQ(free.DpiY, 0);
  EXPECT_EQ(free.Width, 0);
  EXPECT_EQ(free.TIFFOrientation, 1);
  EXPECT_EQ(free.EXIFOrientation, 0);
  EXPECT_EQ(free.JPEGQuality, 80);
  EXPECT_EQ(free.PSTitle, "No Title");
  EXPECT_EQ(free.ICOSizes[0][0], 64);
  EXPECT_EQ(free.ICOBitCount[0], 8);
  EXPECT_EQ(free.ICOBitCount[1], 0);
  EXPECT_EQ(free.EXIFBrightnessValue, -1000);

  // The record held by an io object starts at 300 dpi, while the ownerless one above starts at 0.
  TVoradIrIO io(nullptr);
  EXPECT_EQ(io.Params().DpiX, 300);
  EXPECT_EQ(io.Params().DpiY, 300);
}

TEST(ParamsRecord, MirroredSetters) {
  TIOParamsVals p(nullptr);
  p.SetImageIndex(3);
  for (int32_t v : {p.ImageIndex, p.TIFFImageIndex, p.GIFImageIndex, p.DCXImageIndex, p.ICOImageIndex,
                    p.CURImageIndex})
    EXPECT_EQ(v, 3);
  p.SetImageCount(5);
  for (int32_t v : {p.ImageCount, p.TIFFImageCount, p.GIFImageCount, p.AVIFrameCount}) EXPECT_EQ(v, 5);
  p.SetTIFFOrientation(6);
  EXPECT_EQ(p.EXIFOrientation, 6);
  p.SetGetThumbnail(true);
  EXPECT_TRUE(p.JPEGGetExifThumbnail);
  p.SetDpiX(72);
  EXPECT_EQ(p.EXIFXResolution, 72.0);
  // A codec may write one mirror directly: the others keep their own value.
  p.GIFImageIndex = 9;
  EXPECT_EQ(p.ImageIndex, 3);
}

TEST(ParamsRecord, AssignCopiesDeeply) {
  auto src = std::make_unique<TIOParamsVals>(nullptr);
  src->ColorMapCount = 16;
  src->ColorMap = std::make_unique<TRGB[]>(16);
  // Entry i holds i, 2i and 255 - i, so entry 5 is 5, 10, 250; a shifted entry or swapped
  // component would show.
  for (uint8_t i = 0; i < 16; ++i) src->ColorMap[i] = TRGB{i, static_cast<uint8_t>(i * 2), static_cast<uint8_t>(255 - i)};
  src->JPEGMarkerList->AddMarker(0xE2, "abc", 3);
  src->GIFComments->Add("hello");
  { const uint8_t raw[3] = {1, 2, 3}; src->GetInputICCProfile()->LoadFromBuffer(raw, 3); }
  // The source's index fields disagree here (1 and 4), so the checks after the copy can tell which
  // one decides.
  src->TIFFImageIndex = 1;
  src->CURImageIndex = 4;
  // Nonzero, so that the 0 read from the copy proves the field was skipped.
  src->JPEGWarningTot = 7;

  TIOParamsVals dst(nullptr);
  dst.Assign(*src);
  src.reset();  // the copy owns its own blocks

  // Stops the test before the loop reads a color map that is missing or too short.
  ASSERT_EQ(dst.ColorMapCount, 16);
  for (uint8_t i = 0; i < 16; ++i)
    EXPECT_EQ(dst.ColorMap[i], (TRGB{i, static_cast<uint8_t>(i * 2), static_cast<uint8_t>(255 - i)}));
  ASSERT_EQ(dst.JPEGMarkerList->Count(), 1);
  EXPECT_EQ(dst.JPEGMarkerList->MarkerData(0).size(), 3u);
  EXPECT_EQ(dst.GIFComments->Strings(0), "hello");
  ASSERT_TRUE(dst.HasInputICCProfile());
  EXPECT_EQ(dst.GetInputICCProfile()->RawData().size(), 3u);
  // All six index fields end equal to the source's cursor index.
  EXPECT_EQ(dst.ImageIndex, 4);
  EXPECT_EQ(dst.TIFFImageIndex, 4);
  EXPECT_EQ(dst.JPEGWarningTot, 0);  // not copied
}

TEST(ParamsRecord, ResetInfoKeepsWriterSettings) {
  TIOParamsVals p(nullptr);
  p.JPEGQuality = 55;
  p.PNGCompression = 9;
  p.TGACompressed = false;
  p.PDFTitle = "t";
  p.HasEXIFData = true;
  p.EXIFMake = "m";
  p.EXIFExposureTime = 0.5;
  p.AddEXIFTag(33434);
  p.IPTCInfo->AddItem(2, 5, "x");
  p.JPEGMarkerList->AddMarker(0xE0, "J", 1);
  p.GetInputICCProfile();
  p.TIFFDocumentName = "doc";
  p.XMPPacket = "<x/>";

  p.ResetInfo();

  EXPECT_EQ(p.JPEGQuality, 55);
  EXPECT_EQ(p.PNGCompression, 9);
  EXPECT_FALSE(p.TGACompressed);
  EXPECT_EQ(p.PDFTitle, "t");
  EXPECT_FALSE(p.HasEXIFData);
  EXPECT_EQ(p.EXIFMake, "");
  EXPECT_EQ(p.EXIFExposureTime, -1);
  EXPECT_TRUE(p.EXIFTags.empty());
  EXPECT_EQ(p.IPTCInfo->Count(), 0);
  EXPECT_EQ(p.JPEGMarkerList->Count(), 0);
  EXPECT_FALSE(p.HasInputICCProfile());
  EXPECT_EQ(p.TIFFDocumentName, "");
  EXPECT_EQ(p.XMPPacket, "");
}

TEST(ParamsRecord, ResetEXIFDropsOnlyTheFirstExifMarker) {
  TIOParamsVals p(nullptr);
  // The length is passed because the data holds zero bytes: four letters, two zeros, then the
  // letter at index 6.
  p.JPEGMarkerList->AddMarker(0xE1, "Exif\0\0A", 7);
  p.JPEGMarkerList->AddMarker(0xE1, "Exif\0\0B", 7);
  // Has the same marker code but other leading bytes, so ResetEXIF must leave it.
  p.JPEGMarkerList->AddMarker(0xE1, "http", 4);
  p.ResetEXIF();
  ASSERT_EQ(p.JPEGMarkerList->Count(), 2);
  EXPECT_EQ(p.JPEGMarkerList->MarkerData(0)[6], 'B');
}

}  // namespace
