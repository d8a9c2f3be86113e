/*
 * Tests the pair of bitmaps that makes up a texture, one for colour and one 8-bit alpha plane:
 * creating and resetting it, copying it, and converting it to and from an image. Several tests
 * first spoil or mark single alpha bytes, so that a step which forgets the alpha plane shows up.
 * The UV grid serves as a known picture, as its red line at 256 tells a drawn texture from a blank
 * white one. The last tests cover the file name chosen for saving and the errors raised when a
 * file cannot be written or read.
 */
#include <gtest/gtest.h>

#include "app/imaging_adapter.h"
#include "app/texture_bitmaps.h"
#include "app_test_support.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/file_utils.h"

using namespace app;
using app_test::PixelAt;

namespace {

struct TRgb {
  uint8_t r, g, b;
};

// Uses EXPECT, so one wrong channel does not hide the others. The position is added to the message
// because callers check many points through these same lines.
void ExpectColour(platform::TBitmap& Bmp, int32_t x, int32_t y, TRgb Want) {
  const app_test::TPx p = PixelAt(Bmp, x, y);
  EXPECT_EQ(p.r, Want.r) << "at " << x << "," << y;
  EXPECT_EQ(p.g, Want.g) << "at " << x << "," << y;
  EXPECT_EQ(p.b, Want.b) << "at " << x << "," << y;
}

constexpr TRgb Red{255, 0, 0}, Blue{0, 0, 255}, Black{0, 0, 0}, Grey{128, 128, 128}, White{255, 255, 255};

}  // namespace

TEST(TextureBitmaps, ResetDrawsTheUVGridAndOpaqueAlpha) {
  TBitmapPtr C, A;
  CreateTexturePair(C, A, 512, true);
  ASSERT_EQ(C->Width(), 512);
  ASSERT_EQ(A->Height(), 512);
  EXPECT_EQ(A->PixelFormat(), platform::TPixelFormat::pf8bit);
  // One position and the colour expected there. Lines are two pixels wide, on both sides of a
  // multiple of 16: 15 and 16 are grey, 31 and 32 black, 63 and 64 blue, 255 and 256 red. Where
  // several spacings meet the coarser colour wins, so 256 is red although it is also a multiple of
  // 64. The outer edges 0 and 511 are red.
  struct Line {
    int32_t p;
    TRgb c;
  } Columns[] = {{0, Red},  {15, Grey},  {16, Grey},  {31, Black}, {32, Black}, {63, Blue}, {64, Blue},
                 {255, Red}, {256, Red}, {495, Grey}, {496, Grey}, {511, Red},   {17, White}, {100, White}};
  for (const Line& L : Columns) {
    // The other coordinate, 100, lies on no grid line, so the colour comes from the line under
    // test alone.
    ExpectColour(*C, L.p, 100, L.c);  // vertical lines
    ExpectColour(*C, 100, L.p, L.c);  // horizontal lines
  }
  for (int32_t y = 0; y < 512; ++y)
    for (int32_t x = 0; x < 512; ++x) ASSERT_EQ(A->ScanLine(y)[x], 255);

  // One transparent byte shows that a reset refills the alpha plane as well as the colour.
  A->ScanLine(3)[4] = 0;
  ResetTexture(*C, *A, 512, false);
  ExpectColour(*C, 255, 100, White);
  ExpectColour(*C, 0, 0, White);
  EXPECT_EQ(A->ScanLine(3)[4], 255);
}

TEST(TextureBitmaps, CopyPair) {
  TBitmapPtr C, A, C2, A2;
  CreateTexturePair(C, A, 512, true);
  // The target is made without the grid, so the red found at 256 can only come from the copy.
  CreateTexturePair(C2, A2, 512, false);
  A->ScanLine(7)[9] = 33;
  CopyTexturePair(*C, *A, *C2, *A2, 512);
  ExpectColour(*C2, 256, 100, Red);
  EXPECT_EQ(A2->ScanLine(7)[9], 33);
}

TEST(TextureBitmaps, PictureWithoutAlphaLoadsOpaque) {
  TBitmapPtr C, A;
  CreateTexturePair(C, A, 512, true);
  for (int32_t y = 0; y < 512; ++y) std::memset(A->ScanLine(y), 0, 512);  // stale transparency
  imaging::TIEBitmap Image(512, 512, imaging::ie24RGB);
  for (int32_t y = 0; y < 512; ++y) {
    uint8_t* p = static_cast<uint8_t*>(Image.ScanLine(y));
    // Bytes are stored blue, green, red, so pixel 200 has to arrive as red 200, green 20, blue 10.
    for (int32_t x = 0; x < 512; ++x) p[x * 3] = 10, p[x * 3 + 1] = 20, p[x * 3 + 2] = static_cast<uint8_t>(x);
  }
  TexturePairFromImage(Image, *C, *A);
  ExpectColour(*C, 200, 7, TRgb{200, 20, 10});
  for (int32_t y = 0; y < 512; ++y)
    for (int32_t x = 0; x < 512; ++x) ASSERT_EQ(A->ScanLine(y)[x], 255);

  // With an alpha channel its bytes arrive as they are.
  Image.GetAlphaChannel()->SetPixel8(5, 6, 77);
  TexturePairFromImage(Image, *C, *A);
  EXPECT_EQ(A->ScanLine(6)[5], 77);
  // The neighbour stays opaque, so only the byte that was set differs.
  EXPECT_EQ(A->ScanLine(6)[4], 255);
}

TEST(TextureBitmaps, ImageToSaveCarriesColourAndAlpha) {
  TBitmapPtr C, A;
  CreateTexturePair(C, A, 512, true);
  A->ScanLine(10)[20] = 5;
  imaging::TIEBitmap Image;
  TextureToImage(*C, A.get(), Image);
  ASSERT_EQ(Image.PixelFormat(), imaging::ie24RGB);
  ASSERT_EQ(Image.Width(), 512);
  // Row 100, column 256, at three bytes a pixel.
  const uint8_t* p = static_cast<const uint8_t*>(Image.ScanLine(100)) + 256 * 3;
  EXPECT_EQ(p[0], 0);  // blue, green, red of the red grid line
  EXPECT_EQ(p[2], 255);
  ASSERT_TRUE(Image.HasAlphaChannel());
  // The arguments are x, then y, the reverse of ScanLine(10)[20] above.
  EXPECT_EQ(Image.GetAlphaValue(20, 10), 5);
  EXPECT_EQ(Image.GetAlphaValue(21, 10), 255);

  imaging::TIEBitmap NoAlpha;
  TextureToImage(*C, nullptr, NoAlpha);
  // Without an alpha bitmap the image must get no alpha channel at all, not an opaque one.
  EXPECT_FALSE(NoAlpha.HasAlphaChannel());
}

TEST(TextureBitmaps, SaveNames) {
  // Only a png ending, in either case, is kept, in lower case; another ending or none becomes
  // .tga. The dot in the folder name dir.v2 is not taken for an extension, and Image is the bare
  // name without folder or ending.
  struct Case {
    const char* In;
    const char* Out;
    bool Png;
    const char* Image;
  } Cases[] = {
      {"a.PNG", "a.png", true, "a"},
      {"b.jpg", "b.tga", false, "b"},
      {"c", "c.tga", false, "c"},
      {"/tmp/dir.v2/d.Png", "/tmp/dir.v2/d.png", true, "d"},
      {"e.tga", "e.tga", false, "e"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.In);
    bool Png = false;
    std::string ImageName;
    EXPECT_EQ(TextureSaveName(c.In, Png, ImageName), c.Out);
    EXPECT_EQ(Png, c.Png);
    EXPECT_EQ(ImageName, c.Image);
  }
}

TEST(TextureBitmaps, FailedSaveRaises) {
  TBitmapPtr C, A;
  CreateTexturePair(C, A, 512, true);
  testing_support::TempDir Dir;
  // A folder that does not exist cannot take the file, whatever the writer.
  EXPECT_THROW(SaveTexture(Dir.File("missing/a.png"), *C, A.get()), platform::Exception);
  EXPECT_THROW(SaveTexture(Dir.File("missing/b.jpg"), *C, A.get()), platform::Exception);
}

TEST(TextureBitmaps, FailedLoadRaisesAndKeepsThePair) {
  TBitmapPtr C, A;
  CreateTexturePair(C, A, 512, true);
  EXPECT_THROW(LoadTexture(*C, *A, app_test::AppFixture("no_such_texture.png"), 512), platform::Exception);
  // The grid is still there, so the failed load has not touched the pair.
  ExpectColour(*C, 256, 100, Red);
  EXPECT_EQ(A->ScanLine(0)[0], 255);
}
