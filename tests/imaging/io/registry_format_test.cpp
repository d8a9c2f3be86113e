#include <gtest/gtest.h>

#include <memory>

#include "imaging/codecs/hdphoto/hdphoto_codec.h"
#include "imaging/io/ie_format_registry.h"
#include "platform/imaging_component/imaging_component.h"

namespace {

using namespace imaging;

TEST(FormatRegistry, ExtensionLookupIgnoresCaseAndDot) {
  TIEFileFormatInfo* tga = IEFileFormatGetInfo(ioTGA);
  ASSERT_NE(tga, nullptr);
  for (const char* ext : {".TGA", "tga", "Tga", "pix", ".vst"}) EXPECT_EQ(IEFileFormatGetFromExt(ext), tga) << ext;
  EXPECT_EQ(IEFileFormatGetFromExt(""), nullptr);
  EXPECT_EQ(IEFileFormatGetFromExt("."), nullptr);
  EXPECT_EQ(IEFileFormatGetFromExt("xyz"), nullptr);
}

TEST(FormatRegistry, BuiltInRowsInOrderWithTheirExtensions) {
  const TIEFileType order[] = {1, 2, 3, 4, 5, 21, 6, 7, 8, 28, 9, 10, 11, 12, 16, 13, 14, 17, 18, 19, 20, 24, 25, 26, 27, 29};
  const int32_t extCount[] = {6, 1, 4, 1, 3, 0, 1, 1, 1, 3, 1, 1, 6, 4, 1, 1, 3, 2, 1, 1, 13, 1, 1, 1, 1, 2};
  ASSERT_EQ(IEFileFormats.size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(IEFileFormats[i]->FileType, order[i]) << "row " << i;
    EXPECT_TRUE(IEFileFormats[i]->InternalFormat);
    EXPECT_EQ(IEFileFormatGetExtCount(order[i]), extCount[i]) << "id " << order[i];
  }
  EXPECT_EQ(IEFileFormatGetExt(ioRAW, 12), "SR2");
  EXPECT_EQ(IEFileFormatGetExt(ioRAW, 13), "");
  EXPECT_EQ(IEFileFormatGetExt(ioTIFF, 0), "TIF");
  EXPECT_EQ(IEFileFormatGetInfo(ioTGA)->FullName, "Targa Bitmap");
  EXPECT_EQ(IEFileFormatGetInfo(ioPNG)->DialogPage, 128);
  // AVI is handled by extension only.
  EXPECT_EQ(IEFileFormatGetInfo(ioAVI), nullptr);
  EXPECT_EQ(IEFileFormatGetInfo(ioHDP)->FullName, "Microsoft HD Photo");
  EXPECT_EQ(IEFileFormatGetFromExt("wdp"), IEFileFormatGetInfo(ioHDP));
}

// The HD Photo row is listed only while the platform imaging component can be created.
TEST(FormatRegistry, HDPhotoRowNeedsTheImagingComponent) {
  platform::SetImagingComponentPresent(false);
  IEWICResetAvailable();
  IEInitFileFormats();
  EXPECT_EQ(IEFileFormatGetInfo(ioHDP), nullptr);
  EXPECT_EQ(IEFileFormatGetFromExt("hdp"), nullptr);
  platform::SetImagingComponentPresent(true);
  IEWICResetAvailable();
  IEInitFileFormats();
  EXPECT_NE(IEFileFormatGetInfo(ioHDP), nullptr);
}

TEST(FormatRegistry, RoutinesSayWhatCanBeReadAndWritten) {
  for (TIEFileType id : {ioPS, ioPDF}) {
    EXPECT_EQ(IEFileFormatGetInfo(id)->ReadFunction, nullptr) << id;
    EXPECT_NE(IEFileFormatGetInfo(id)->WriteFunction, nullptr) << id;
  }
  for (TIEFileType id : {ioCUR, ioDICOM, ioWMF, ioEMF, ioRAW}) {
    EXPECT_NE(IEFileFormatGetInfo(id)->ReadFunction, nullptr) << id;
    EXPECT_EQ(IEFileFormatGetInfo(id)->WriteFunction, nullptr) << id;
  }
}

TEST(FormatRegistry, AddedRowIsFoundAfterBuiltInsAndRemoved) {
  auto row = std::make_unique<TIEFileFormatInfo>();
  row->FileType = 100;
  row->Extensions = "TGA;ZZQ";
  IEFileFormatAdd(std::move(row));
  auto dup = std::make_unique<TIEFileFormatInfo>();
  dup->FileType = ioPNG;
  dup->Extensions = "PNG";
  TIEFileFormatInfo* dupPtr = dup.get();
  IEFileFormatAdd(std::move(dup));

  EXPECT_EQ(IEFileFormatGetFromExt("zzq")->FileType, 100);
  EXPECT_EQ(IEFileFormatGetFromExt("tga")->FileType, ioTGA);  // the first row listing it
  EXPECT_NE(IEFileFormatGetInfo(ioPNG), dupPtr);

  IEFileFormatRemove(100);
  EXPECT_EQ(IEFileFormatGetInfo(100), nullptr);
  IEFileFormatRemove(100);  // absent: nothing happens
  // The duplicate is the last row: remove it without touching the built-in PNG row.
  IEFileFormats.pop_back();
  EXPECT_EQ(IEFileFormatGetInfo(ioPNG)->FullName, "Portable Network Graphics");
}

}  // namespace
