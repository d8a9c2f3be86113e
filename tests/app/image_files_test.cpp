// The baker's image files through the imaging library: sculpt maps by extension, the TGA
// author, texture saving and loading. Skipped while the library's file I/O is not
// connected to the baker.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/imaging_adapter.h"
#include "app/sculpt_reader.h"
#include "app/texture_bitmaps.h"
#include "app_test_support.h"
#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/sysutils.h"

using namespace app;
using app_test::TCountingPump;
using testing_support::RunCommand;
using testing_support::ToolInstalled;

namespace {

class ImageFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping in SetUp keeps gtest from running the test body, so the bodies can use the library
    // without asking again.
    if (!ImageFileIOAvailable()) GTEST_SKIP() << "image file input/output is not connected yet";
  }
};

// Binary mode keeps the bytes as stored, which the offset checks below depend on. A file that
// cannot be opened gives an empty string, so callers check the size before indexing.
std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

bool HaveConvert() { return ToolInstalled("convert"); }

// ImageMagick's decode of a file as binary PPM, parsed.
bool DecodeWithConvert(const std::string& File, int32_t& W, int32_t& H, std::string& Rgb) {
  // The single quotes protect blanks in the path, so the path itself must hold no single quote.
  // The 8-bit depth gives one byte per sample.
  const std::string Ppm = RunCommand("convert '" + File + "' -depth 8 ppm:-");
  int Max = 0, Used = 0;
  // %n is not counted in sscanf's result, so 3 means width, height and maximum were all read. Used
  // is then the length of the header up to the maximum.
  if (std::sscanf(Ppm.c_str(), "P6 %d %d %d%n", &W, &H, &Max, &Used) != 3 || Max != 255) return false;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could eat
  // samples whose value happens to be that of a blank or line feed.
  Rgb = Ppm.substr(static_cast<size_t>(Used) + 1);
  // The exact size lets the caller index W * H * 3 bytes without further checks.
  return Rgb.size() == static_cast<size_t>(W) * H * 3;
}

}  // namespace

TEST_F(ImageFiles, SculptMapsByExtension) {
  for (const char* Name : {"plane_64x64", "sphere_64x64", "torus_256x64", "cylinder_32x128"})
    for (const char* Ext : {".png", ".bmp"}) {
      SCOPED_TRACE(std::string(Name) + Ext);
      const app_test::TPoints Pts = app_test::LoadPoints(std::string(Name) + ".points.txt");
      TOBJState M;
      TCountingPump Pump;
      LoadSculptMap(M, app_test::AppFixture(std::string(Name) + Ext), Pump);
      ASSERT_EQ(M.Count, 2048);
      // The first and last faces pin both ends of the grid: corner 0 of face 2047 is the far point
      // (Columns, Rows), which lies one past the last cell.
      EXPECT_EQ(M.Faces[0].V[0].x, Pts.At(0, 0).x);
      EXPECT_EQ(M.Faces[0].V[2].y, Pts.At(1, 0).y);
      EXPECT_EQ(M.Faces[2047].V[0].z, Pts.At(Pts.Columns, Pts.Rows).z);
    }
}

TEST_F(ImageFiles, TgaAuthorSelectsTheDecoding) {
  struct Case {
    const char* File;
    // 1 means the file's author selects the tagged decoding, 0 the plain one; a file that cannot
    // be loaded gives -1, checked after the loop.
    int32_t Result;
    TDbl3D P;
  } Cases[] = {
      {"uniform_64x64_vendril.tga", 1, {1, -1, 0}},
      // Saved before the writer gave the extension area's size (0 there).
      {"uniform_64x64_vendril_size0.tga", 1, {1, -1, 0}},
      {"uniform_64x64_other.tga", 0, {128.0 / 127, -126.0 / 127, 1.0 / 127}},
      {"uniform_64x64.png", 0, {128.0 / 127, -126.0 / 127, 1.0 / 127}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    platform::TBitmap Bmp;
    EXPECT_EQ(LoadImageToBitmap(app_test::AppFixture(C.File), Bmp), C.Result);
    TOBJState M;
    TCountingPump Pump;
    LoadSculptMap(M, app_test::AppFixture(C.File), Pump);
    ASSERT_EQ(M.Count, 2048);
    // The expected point is the same all over a uniform map, so one corner of one face is enough
    // to tell the two decodings apart.
    EXPECT_DOUBLE_EQ(M.Faces[5].V[1].x, C.P.x);
    EXPECT_DOUBLE_EQ(M.Faces[5].V[1].y, C.P.y);
    EXPECT_DOUBLE_EQ(M.Faces[5].V[1].z, C.P.z);
  }
  platform::TBitmap Bmp;
  EXPECT_EQ(LoadImageToBitmap(app_test::AppFixture("no_such.png"), Bmp), -1);
}

TEST_F(ImageFiles, SavedPngCarriesItsTextAtLevelNine) {
  TBitmapPtr C, A;
  CreateTexturePair(C, A, 512, true);
  testing_support::TempDir Dir;
  // The returned name is the one really written: the extension comes back in lower case.
  EXPECT_EQ(SaveTexture(Dir.File("a.PNG"), *C, A.get()), Dir.File("a.png"));
  const std::string Png = ReadAll(Dir.File("a.png"));
  ASSERT_GT(Png.size(), 64u);
  // The first IDAT chunk's zlib header tells the level: FLEVEL 3 is the best compression.
  const size_t Idat = Png.find("IDAT");
  ASSERT_NE(Idat, std::string::npos);
  // Idat is the offset of the four type letters, so +4 is zlib's first header byte and +5 its flag
  // byte, with FLEVEL in the top two bits: 0xDA >> 6 = 3. Without the cast a signed char would
  // shift as a negative number.
  EXPECT_EQ(static_cast<uint8_t>(Png[Idat + 5]) >> 6, 3);
  // The checks above need no outside tool, so they come before this skip.
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick not installed";
  const std::string Info = RunCommand("identify -verbose '" + Dir.File("a.png") + "'");
  EXPECT_NE(Info.find("Author: VENDRIL PROJECT"), std::string::npos) << Info;
  EXPECT_NE(Info.find("ImageName: a"), std::string::npos) << Info;
}

// The texture's alpha reaches the PNG: colour type 6 (RGBA), and the alpha bytes read back.
TEST_F(ImageFiles, SavedPngKeepsTheTextureAlpha) {
  TBitmapPtr C, A;
  CreateTexturePair(C, A, 512, true);
  // 0 and 128 are set at different places: the half value would be lost if alpha were reduced to
  // on and off, and the places would differ if rows were flipped.
  A->ScanLine(10)[20] = 0;
  A->ScanLine(300)[400] = 128;
  testing_support::TempDir Dir;
  SaveTexture(Dir.File("t.png"), *C, A.get());
  const std::string Png = ReadAll(Dir.File("t.png"));
  ASSERT_GT(Png.size(), 26u);
  // Offset 25 is 8 signature bytes, 4 of chunk length, 4 of type, 4 of width, 4 of height and 1 of
  // bit depth.
  EXPECT_EQ(static_cast<uint8_t>(Png[25]), 6);  // IHDR colour type
  TBitmapPtr C2, A2;
  CreateTexturePair(C2, A2, 512, false);
  LoadTexture(*C2, *A2, Dir.File("t.png"), 512);
  EXPECT_EQ(A2->ScanLine(10)[20], 0);
  EXPECT_EQ(A2->ScanLine(300)[400], 128);
  // The neighbour was not touched, so it must still be opaque.
  EXPECT_EQ(A2->ScanLine(300)[401], 255);
}

TEST_F(ImageFiles, SavedTgaDecodesPixelEqualWithItsExtensionArea) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick not installed";
  TBitmapPtr C, A;
  CreateTexturePair(C, A, 512, true);
  testing_support::TempDir Dir;
  // A .jpg request is written as TGA under the changed name, and the next check makes sure no file
  // is left under the requested one.
  EXPECT_EQ(SaveTexture(Dir.File("b.jpg"), *C, nullptr), Dir.File("b.tga"));
  EXPECT_FALSE(platform::FileExists(Dir.File("b.jpg")));
  int32_t W = 0, H = 0;
  std::string Rgb;
  ASSERT_TRUE(DecodeWithConvert(Dir.File("b.tga"), W, H, Rgb));
  ASSERT_EQ(W, 512);
  ASSERT_EQ(H, 512);
  for (int32_t y = 0; y < 512; ++y)
    for (int32_t x = 0; x < 512; ++x) {
      const app_test::TPx p = app_test::PixelAt(*C, x, y);
      // Rows are packed top to bottom without padding: pixel (3, 2) starts at (2 * 512 + 3) * 3 =
      // 3081.
      const size_t i = (static_cast<size_t>(y) * 512 + x) * 3;
      // ASSERT stops at the first differing pixel instead of reporting up to 262144 of them.
      ASSERT_TRUE(static_cast<uint8_t>(Rgb[i]) == p.r && static_cast<uint8_t>(Rgb[i + 1]) == p.g &&
                  static_cast<uint8_t>(Rgb[i + 2]) == p.b)
          << x << "," << y;
    }
  // Footer: extension area offset, then the signature; author at +2, job name at +379.
  const std::string Tga = ReadAll(Dir.File("b.tga"));
  ASSERT_GE(Tga.size(), 26u + 495u);
  ASSERT_EQ(Tga.substr(Tga.size() - 18, 16), "TRUEVISION-XFILE");
  // The footer is the last 26 bytes and begins with the extension area's offset, low byte first.
  const size_t Ext = static_cast<uint8_t>(Tga[Tga.size() - 26]) | static_cast<uint8_t>(Tga[Tga.size() - 25]) << 8 |
                     static_cast<uint8_t>(Tga[Tga.size() - 24]) << 16 | static_cast<size_t>(Tga[Tga.size() - 23]) << 24;
  // The area's 495 bytes must lie inside the file before the fields are read through a raw
  // pointer.
  ASSERT_LT(Ext + 495, Tga.size());
  EXPECT_STREQ(Tga.c_str() + Ext + 2, "VENDRIL PROJECT");
  EXPECT_STREQ(Tga.c_str() + Ext + 379, "b");
}

TEST_F(ImageFiles, TextureLoadStretchesAndIsOpaque) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick not installed";
  testing_support::TempDir Dir;
  ASSERT_EQ(std::system(("convert -size 300x100 xc:'rgb(10,200,30)' '" + Dir.File("wide.png") + "'").c_str()), 0);
  TBitmapPtr C, A;
  CreateTexturePair(C, A, 512, true);
  // Alpha is cleared first, so the 255 expected below can come from nothing but the load.
  for (int32_t y = 0; y < 512; ++y) std::memset(A->ScanLine(y), 0, 512);
  LoadTexture(*C, *A, Dir.File("wide.png"), 512);
  // The source is 3:1 and the target square: opposite corners would miss the colour if the picture
  // were fitted with borders instead of stretched.
  for (const auto& [x, y] : {std::pair{0, 0}, {511, 511}, {300, 400}}) {
    const app_test::TPx p = app_test::PixelAt(*C, x, y);
    EXPECT_EQ(p.r, 10);
    EXPECT_EQ(p.g, 200);
    EXPECT_EQ(p.b, 30);
    EXPECT_EQ(A->ScanLine(y)[x], 255);
  }
}

// A forged header of a few bytes declaring gigapixels: the program keeps the library's memory
// budget and says which limit the picture passed.
TEST_F(ImageFiles, PictureOverTheMemoryBudgetIsRefusedWithTheLimit) {
  const std::string File = testing_support::FixturePath("imaging/budget/huge-rgba16.png");
  imaging::TIEBitmap Image;
  try {
    LoadImageFile(File, Image, nullptr);
    // Reached only when nothing is thrown. An exception of another type passes the handler and
    // fails the test too.
    FAIL() << "loaded";
  } catch (const platform::EInvalidGraphic& E) {
    // The size in the message is 1000000 * 4000 pixels at 3 bytes each = 12000000000.
    EXPECT_EQ(E.Message(), "Cannot read the image file " + File +
                                         ": Image of 1000000 x 4000 pixels not loaded: its 12000000000 bytes "
                                         "are over the limit of 1080000000 bytes");
  }
}
