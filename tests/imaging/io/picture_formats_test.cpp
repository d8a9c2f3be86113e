// The library's readers as the GUI layer's picture file formats: every format it reads is a
// picture format after start-up, and a picture loads such a file with the reader's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/imaging/codecs/codec_test_pnm.h"
#include "common/test_paths.h"
#include "imaging/io/ie_picture_formats.h"
#include "platform/graphics/picture.h"
#include "platform/rtl/sysutils.h"

namespace {

using imaging::TIEPictureBitmap;

// The first (newest) format listed for the extension.
const platform::TPictureFileFormat* Find(const std::vector<platform::TPictureFileFormat>& Formats,
                                         const std::string& Ext) {
  auto it = std::find_if(Formats.begin(), Formats.end(), [&](const auto& F) { return F.Extension == Ext; });
  return it == Formats.end() ? nullptr : &*it;
}

TEST(PictureFormats, EveryFormatTheLibraryReadsIsAPictureFormat) {
  const auto formats = platform::PictureFileFormats();
  struct Row {
    const char* Ext;
    const char* Description;
  };
  for (const Row& r : {Row{"png", "Portable Network Graphics"}, Row{"jpg", "JPEG Bitmap"}, Row{"jpeg", "JPEG Bitmap"},
                       Row{"tif", "TIFF Bitmap"}, Row{"gif", "CompuServe Bitmap"}, Row{"pcx", "PaintBrush"},
                       Row{"dcx", "Multipage PCX"}, Row{"bmp", "Windows Bitmap"}, Row{"ico", "Windows Icon"},
                       Row{"cur", "Windows Cursor"}, Row{"tga", "Targa Bitmap"},
                       Row{"pgm", "Portable Pixmap, GrayMap, BitMap"}, Row{"wbmp", "Wireless Bitmap"},
                       Row{"jp2", "JPEG2000"}, Row{"j2k", "JPEG2000 Code Stream"}, Row{"dcm", "DICOM Bitmap"},
                       Row{"nef", "Camera RAW"}, Row{"psd", "Photoshop PSD"}}) {
    const platform::TPictureFileFormat* f = Find(formats, r.Ext);
    ASSERT_NE(f, nullptr) << r.Ext;
    EXPECT_EQ(f->Description, r.Description) << r.Ext;
    EXPECT_EQ(f->GraphicClass, TIEPictureBitmap::StaticClass()) << r.Ext;
  }
  // Written only, or not read by a codec here.
  for (const char* ext : {"ps", "pdf", "wmf", "emf", "iev", "lyr", "all"}) EXPECT_EQ(Find(formats, ext), nullptr) << ext;
  // The GUI layer's own BMP stays listed, after the library's.
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.back().Extension, "bmp");
  EXPECT_EQ(formats.back().GraphicClass, platform::TBitmap::StaticClass());

  // The library's shut-down takes them away again.
  imaging::IEUnregisterPictureFormats();
  EXPECT_EQ(platform::PictureFileFormats().size(), 1u);
  imaging::IERegisterPictureFormats();
  EXPECT_EQ(platform::PictureFileFormats().size(), formats.size());
}

TEST(PictureFormats, APictureLoadsAFileThroughTheLibrary) {
  const std::string png = testing_support::FixturePath("imaging/png/basn2c08.png");
  const codec_test::TRef ref = codec_test::ReadPNM(testing_support::FixturePath("imaging/png/basn2c08.pnm"));
  ASSERT_TRUE(ref.Ok);
  platform::TPicture picture;
  int changes = 0;
  picture.OnChange = [&](platform::TObject*) { ++changes; };
  picture.LoadFromFile(png);
  EXPECT_EQ(changes, 1);
  ASSERT_NE(picture.Graphic(), nullptr);
  ASSERT_TRUE(picture.Graphic()->Is<TIEPictureBitmap>());
  auto* bmp = static_cast<platform::TBitmap*>(picture.Graphic());
  ASSERT_EQ(bmp->Width(), ref.Width);
  ASSERT_EQ(bmp->Height(), ref.Height);
  const int32_t bytes = platform::PixelFormatBits(bmp->PixelFormat()) / 8;
  ASSERT_GE(bytes, 3);
  int32_t worst = 0;
  for (int32_t y = 0; y < ref.Height; ++y) {
    const uint8_t* row = bmp->ScanLine(y);
    for (int32_t x = 0; x < ref.Width; ++x)
      for (int32_t c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(row[x * bytes + 2 - c] - ref.RGB[(y * ref.Width + x) * 3 + c]));
  }
  EXPECT_EQ(worst, 0);

  // A damaged file is refused and the picture keeps what it had.
  testing_support::TempDir dir;
  const std::string cut = dir.File("cut.PNG");
  {
    const std::vector<uint8_t> all = codec_test::ReadAll(png);
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), 100);
  }
  EXPECT_THROW(picture.LoadFromFile(cut), platform::EInvalidGraphic);
  EXPECT_EQ(picture.Graphic(), bmp);
  try {
    picture.LoadFromFile(dir.File("notes.txt"));
    FAIL();
  } catch (const platform::EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Unknown picture file extension (.txt)");
  }
}

}  // namespace
