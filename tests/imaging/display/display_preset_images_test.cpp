// The preset frame pictures: the list the library's start-up builds, the PNG files it
// points to, and the shut-down that frees it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/display/ie_preset_images.h"
#include "common/test_paths.h"

namespace imaging {
namespace {

// What one preset must look like. PngcheckKind is text that pngcheck -v prints for the file, so
// its wording has to match that tool's.
struct Expected {
  int32_t Size;
  uint32_t Width, Height;
  uint8_t ColourType;
  platform::TRect Rect;
  const char* File;
  const char* PngcheckKind;
};

// The order is that of the library's list, since the tests pair both by index. Colour type 6 is
// RGB with alpha, 2 is RGB and 3 is a palette.
const Expected KExpected[4] = {
    {9376, 162, 159, 6, {18, 29, 140, 119}, "preset0_card.png", "162 x 159 image, 32-bit RGB+alpha"},
    {1055, 112, 100, 2, {13, 1, 95, 98}, "preset1_film.png", "112 x 100 image, 24-bit RGB"},
    {1252, 163, 108, 3, {30, 14, 147, 92}, "preset2_notebook.png", "163 x 108 image, 8-bit palette"},
    {3329, 150, 150, 3, {17, 17, 131, 131}, "preset3_frame.png", "150 x 150 image, 8-bit palette"},
};

// The list hands out untyped pointers, so the cast relies on each item being a TIEPresetImage. The
// reference must not be used after the list is freed.
const TIEPresetImage& Entry(int32_t i) { return *static_cast<TIEPresetImage*>(IEPresetImages()->Items(i)); }

// The first byte is widened before its shift because a value of 128 or more shifted by 24 does not
// fit a signed int; the other three fit.
uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The chunk types of a PNG file in order.
std::vector<std::string> ChunkTypes(const uint8_t* Data, int32_t Size) {
  std::vector<std::string> types;
  // Starts after the 8-byte signature. A chunk is length, type, data and CRC, so it takes 12 bytes
  // plus its data: IHDR at 8 has 13 data bytes, which puts the next chunk at 33. The CRC is not
  // checked.
  for (int32_t pos = 8; pos + 12 <= Size;) {
    const uint32_t length = BigEndian32(Data + pos);
    types.emplace_back(reinterpret_cast<const char*>(Data + pos + 4), 4);
    pos += 12 + int32_t(length);
  }
  return types;
}

bool Has(const std::vector<std::string>& Types, const char* Type) {
  for (const std::string& t : Types)
    if (t == Type) return true;
  return false;
}

TEST(DisplayPresetImages, StartUpBuildsTheFourEntries) {
  ASSERT_NE(IEPresetImages(), nullptr);
  ASSERT_EQ(IEPresetImages()->Count(), 4);
  int32_t total = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const TIEPresetImage& e = Entry(i);
    const Expected& x = KExpected[i];
    SCOPED_TRACE(x.File);
    EXPECT_EQ(e.Size, x.Size);
    EXPECT_EQ(e.FileType, 8);
    EXPECT_EQ(e.Rect, x.Rect);
    ASSERT_NE(e.Data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.Data), 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Offset 25 is the colour type in IHDR: 8 signature bytes, 8 for length and type, 4 each for
    // width and height, 1 for bit depth.
    EXPECT_EQ(e.Data[25], x.ColourType);
    std::vector<std::string> chunks = ChunkTypes(e.Data, e.Size);
    EXPECT_TRUE(Has(chunks, "bKGD"));
    EXPECT_TRUE(Has(chunks, "pHYs"));
    // Entries 2 and 3 both use a palette, but just entry 2 carries transparency for it.
    EXPECT_EQ(Has(chunks, "tRNS"), i == 2);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back(), "IEND");
    total += e.Size;
  }
  EXPECT_EQ(total, 15012);
}

TEST(DisplayPresetImages, EveryPictureDecodesToItsSize) {
  for (int32_t i = 0; i < 4; ++i) {
    const TIEPresetImage& e = Entry(i);
    SCOPED_TRACE(KExpected[i].File);
    png_image image{};
    // libpng's simplified reader requires a zeroed structure with the version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, e.Data, size_t(e.Size))) << image.message;
    EXPECT_EQ(image.width, KExpected[i].Width);
    EXPECT_EQ(image.height, KExpected[i].Height);
    // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: 4 bytes
    // per pixel here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    // The framed picture's area is opaque in every frame.
    const platform::TRect& r = e.Rect;
    // Rows are packed without padding (stride 0 above). Entry 0 has its centre at row (29 + 119) /
    // 2 = 74, column (18 + 140) / 2 = 79, so the pixel starts at (74 * 162 + 79) * 4 = 48268 and
    // its alpha is at 48271.
    const size_t centre = (size_t((r.Top + r.Bottom) / 2) * image.width + size_t((r.Left + r.Right) / 2)) * 4;
    EXPECT_EQ(pixels[centre + 3], 255);
  }
}

// The program embeds exactly the committed pictures.
TEST(DisplayPresetImages, EmbeddedBytesAreTheCommittedFiles) {
  for (int32_t i = 0; i < 4; ++i) {
    std::ifstream in(std::string(RAVELT_SOURCE_DIR) + "/imaging/display/ie_preset_images_data/" + KExpected[i].File,
                     std::ios::binary);
    ASSERT_TRUE(in) << KExpected[i].File;
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, std::string(reinterpret_cast<const char*>(Entry(i).Data), size_t(Entry(i).Size)))
        << KExpected[i].File;
  }
}

// An independent checker accepts every file with the described format.
TEST(DisplayPresetImages, PngcheckAcceptsEveryPicture) {
  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) GTEST_SKIP() << "pngcheck is not installed";
  testing_support::TempDir dir;
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(KExpected[i].File);
    const std::string path = dir.File(KExpected[i].File);
    {
      // The scope closes the file, so all bytes are written before pngcheck reads it.
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(Entry(i).Data), Entry(i).Size);
    }
    std::string output;
    // The echo puts pngcheck's exit status into the captured text; pclose would report the status
    // of the echo instead.
    FILE* p = popen(("pngcheck -v '" + path + "' 2>&1; echo \"exit $?\"").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (fgets(buf, sizeof buf, p)) output += buf;
    pclose(p);
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
    EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
    EXPECT_NE(output.find("(" + std::to_string(KExpected[i].Size) + " bytes)"), std::string::npos) << output;
    EXPECT_NE(output.find(KExpected[i].PngcheckKind), std::string::npos) << output;
    EXPECT_NE(output.find("chunk bKGD"), std::string::npos) << output;
    EXPECT_NE(output.find("chunk pHYs"), std::string::npos) << output;
  }
}

TEST(DisplayPresetImages, ShutDownFreesTheList) {
  IEPresetImUnitFinal();
  EXPECT_EQ(IEPresetImages(), nullptr);
  IEPresetImUnitFinal();  // a second shut-down finds nothing to free
  EXPECT_EQ(IEPresetImages(), nullptr);
  // The list is shared by the whole process, so it is built again for tests that run after this
  // one.
  IEPresetImUnitInit();
  ASSERT_NE(IEPresetImages(), nullptr);
  EXPECT_EQ(IEPresetImages()->Count(), 4);
}

}  // namespace
}  // namespace imaging
