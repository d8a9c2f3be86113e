// DIBs drawn into a DIB-section bitmap through the graphics layer: run-length and plain files
// written by other tools against their decodes, the section's own device context, the
// DIB drawing wrappers, and the export's debug-log lines.
#include <gtest/gtest.h>

#include "common/test_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/dib/ie_dib_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_imports_drawing.h"
#include "platform/graphics/fill.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using namespace imaging_test;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers check the size or
// the parsed picture.
std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A width of 0 marks a picture that could not be parsed.
struct Ppm {
  int32_t W = 0, H = 0;
  std::vector<uint8_t> Rgb;
};
// Only the first 64 bytes go through the text stream, which is enough for a short header without
// comment lines. The samples are then copied straight from d, and a wrong magic, a maximum other
// than 255 or too few samples returns an empty Ppm.
Ppm ReadPpm(const std::vector<uint8_t>& d) {
  Ppm p;
  std::istringstream in(std::string(d.begin(), d.begin() + std::min<size_t>(d.size(), 64)));
  std::string magic;
  int32_t maxval = 0;
  in >> magic >> p.W >> p.H >> maxval;
  // tellg stops right after the maximum value, and the 1 skips the single whitespace byte before
  // the samples.
  const size_t off = size_t(in.tellg()) + 1;
  if (magic != "P6" || maxval != 255 || d.size() < off + size_t(p.W) * p.H * 3) return Ppm{};
  p.Rgb.assign(d.begin() + long(off), d.begin() + long(off) + long(p.W) * p.H * 3);
  return p;
}

std::string Fixture(const std::string& name) { return std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/imaging/" + name; }

// Blue, green, red of pixel (x, y) of a 24-bit section.
std::vector<uint8_t> Px(TIEDibbitmap& d, int32_t x, int32_t y) {
  const uint8_t* p = static_cast<uint8_t*>(d.ScanLine(y)) + 3 * x;
  return {p[0], p[1], p[2]};
}

}  // namespace

TEST(DIBDrawing, FilesFromOtherToolsDrawAsTheyDecode) {
  // Run-length files (ImageMagick's RLE8, a hand-made RLE4) and plain ones, against the
  // decode ImageMagick or netpbm made of each. Five-bit and six-bit channels are widened to
  // eight bits by repeating their top bits, netpbm scales them: up to 4 levels apart.
  const struct {
    const char* Name;
    int32_t Tolerance;
  } cases[] = {{"bmp/im_rle8", 0}, {"bmp/rle4", 0},   {"dib_pbm_1", 0}, {"dib_pbm_4", 0},
               {"dib_pbm_8", 0},   {"dib_pbm_24", 0}, {"dib_565", 4}};
  for (const auto& c : cases) {
    const std::string name = c.Name;
    SCOPED_TRACE(name);
    const auto file = ReadFile(Fixture(std::string(name) + ".bmp"));
    const Ppm ref = ReadPpm(ReadFile(Fixture(std::string(name) + ".ppm")));
    // 54 is the 14-byte file header plus a 40-byte info header. The check must come before data()
    // + 14 is used.
    ASSERT_GT(file.size(), 54u);
    ASSERT_GT(ref.W, 0);
    TIEDibbitmap d;
    // A DIB in memory starts at the info header, so the file header is skipped. The returned bit
    // count selects how the pixels are compared below.
    const int32_t bits = IECopyDIBToDibbitmap(file.data() + 14, int64_t(file.size() - 14), d);
    ASSERT_EQ(d.Width(), ref.W);
    ASSERT_EQ(d.Height(), ref.H);
    // One-bit sources keep a one-bit section, and deeper ones are drawn into 24 bits.
    ASSERT_EQ(d.BitCount(), bits == 1 ? 1 : 24);
    int32_t bad = 0;
    for (int32_t y = 0; y < ref.H; ++y)
      for (int32_t x = 0; x < ref.W; ++x) {
        const uint8_t* e = &ref.Rgb[size_t(3 * (y * ref.W + x))];
        if (bits == 1) {
          const uint8_t* row = static_cast<uint8_t*>(d.ScanLine(y));
          // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. A set bit must match
          // a non-zero reference sample.
          bad += ((row[x / 8] >> (7 - x % 8)) & 1) != (e[0] != 0);
        } else {
          const std::vector<uint8_t> got = Px(d, x, y);
          // The section holds blue first and the reference red first, so channel k is compared
          // with e[2 - k]. Here bad counts channels, while the one-bit branch counts pixels.
          for (int32_t k = 0; k < 3; ++k) bad += std::abs(int32_t(got[size_t(k)]) - e[2 - k]) > c.Tolerance;
        }
      }
    EXPECT_EQ(bad, 0);
  }
}

TEST(DIBDrawing, SectionIsMadeWhenTheDataCannotBeDrawn) {
  // A 5 x 3 header whose rows are missing, and one with a compression no drawing knows.
  const auto file = ReadFile(Fixture("dib_pbm_24.bmp"));
  // Just the 40-byte info header is kept. Bytes 4 and 8 are the low bytes of its width and height.
  std::vector<uint8_t> cut(file.begin() + 14, file.begin() + 14 + 40);
  cut[4] = 5;
  cut[8] = 3;
  std::vector<uint8_t> odd(file.begin() + 14, file.end());
  // Offset 16 of the info header is the compression field.
  odd[16] = 9;
  for (auto* dib : {&cut, &odd}) {
    TIEDibbitmap d;
    EXPECT_EQ(IECopyDIBToDibbitmap(dib->data(), int64_t(dib->size()), d), 24);
    EXPECT_EQ(d.BitCount(), 24);
    EXPECT_GT(d.Width(), 0);
    // The section exists but nothing was drawn into it, so its pixels are black.
    EXPECT_EQ(Px(d, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
  }
  TIEDibbitmap none;
  // 20 bytes cannot hold the 40-byte header, so the size is unknown: the result is -1 and no
  // section is made.
  EXPECT_EQ(IECopyDIBToDibbitmap(cut.data(), 20, none), -1);
  EXPECT_EQ(none.Width(), 0);
}

TEST(DIBDrawing, SectionRowsAreTheDrawingSurface) {
  TIEDibbitmap d;
  EXPECT_EQ(d.DC(), nullptr);
  ASSERT_TRUE(d.CreateDIB(6, 4, 24));
  ASSERT_NE(d.DC(), nullptr);
  platform::HBRUSH red = platform::CreateSolidBrush(platform::RGB(255, 0, 0));
  // The right and bottom edges are excluded, so this paints only (1, 1) and (2, 1). The checks at
  // (3, 1) and (1, 2) pin both edges.
  platform::FillRect(d.DC(), platform::Rect(1, 1, 3, 2), red);
  platform::DeleteObject(red);
  EXPECT_EQ(Px(d, 1, 1), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(Px(d, 2, 1), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(Px(d, 3, 1), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(Px(d, 1, 2), (std::vector<uint8_t>{0, 0, 0}));

  // One bit: white sets the bit, the colour table being black and white.
  TIEDibbitmap m;
  ASSERT_TRUE(m.CreateDIB(33, 2, 1));
  // Rows are padded to whole 32-bit words: 33 bits need two words, or 8 bytes.
  EXPECT_EQ(m.RowLen(), 8);
  platform::HBRUSH white = platform::CreateSolidBrush(platform::RGB(255, 255, 255));
  // Pixels 8 to 15 are exactly byte 1 of the row, so the fill must give 0xFF there and leave row 0
  // untouched.
  platform::FillRect(m.DC(), platform::Rect(8, 1, 16, 2), white);
  platform::DeleteObject(white);
  EXPECT_EQ(static_cast<uint8_t*>(m.ScanLine(1))[1], 0xFF);
  EXPECT_EQ(static_cast<uint8_t*>(m.ScanLine(0))[1], 0x00);

  // A copy has a surface of its own.
  TIEDibbitmap c;
  c.Assign(&d);
  ASSERT_NE(c.DC(), nullptr);
  EXPECT_NE(c.DC(), d.DC());
  EXPECT_EQ(Px(c, 1, 1), (std::vector<uint8_t>{0, 0, 255}));
  d.FreeDIB();
  EXPECT_EQ(d.DC(), nullptr);
}

TEST(DIBDrawing, DrawDibWrappersStretchIntoAContext) {
  const auto file = ReadFile(Fixture("bmp/im_rle8.bmp"));
  const Ppm ref = ReadPpm(ReadFile(Fixture("bmp/im_rle8.ppm")));
  const uint8_t* dib = file.data() + 14;
  // The offset of the pixel data is stored low byte first at byte 10 of the file. Two of its bytes
  // are enough for an offset below 65536.
  const uint32_t off = uint32_t(file[10]) | uint32_t(file[11]) << 8;
  TIEDibbitmap d;
  ASSERT_TRUE(d.CreateDIB(2 * ref.W, 2 * ref.H, 24));
  TIEDrawDibHandle h = IEDrawDibOpen();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(IEDrawDibRealize(h, d.DC(), false), 0u);
  // Header and pixel data are passed as separate pointers, followed by the source rectangle. The
  // destination is twice as large each way.
  EXPECT_TRUE(IEDrawDibDraw(h, d.DC(), 0, 0, 2 * ref.W, 2 * ref.H, dib, file.data() + off, 0, 0, ref.W, ref.H, 0));
  EXPECT_TRUE(IEDrawDibClose(h));
  int32_t bad = 0;
  for (int32_t y = 0; y < 2 * ref.H; ++y)
    for (int32_t x = 0; x < 2 * ref.W; ++x) {
      // Doubling repeats pixels without blending, so destination (5, 3) must equal source (2, 1)
      // exactly.
      const uint8_t* e = &ref.Rgb[size_t(3 * ((y / 2) * ref.W + x / 2))];
      bad += Px(d, x, y) != std::vector<uint8_t>{e[2], e[1], e[0]};
    }
  EXPECT_EQ(bad, 0);
  // A null handle is refused by both calls, with false as the result.
  EXPECT_FALSE(IEDrawDibDraw(nullptr, d.DC(), 0, 0, 1, 1, dib, file.data() + off, 0, 0, 1, 1, 0));
  EXPECT_FALSE(IEDrawDibClose(nullptr));
}

TEST(DIBDrawing, ExportWritesItsStepsToTheDebugLog) {
  const std::string log =
      (std::filesystem::temp_directory_path() / ("ravelt-dib-" + std::to_string(::getpid()) + ".log")).string();
  // A log left by an earlier process with the same id would add lines to the comparison.
  std::filesystem::remove(log);
  IEIODebugLogFile = log;
  auto b = NewImage(Storage::Memory, 10, 5, ie16g);
  // The four zeros select the whole image, as the size checked below shows.
  const auto dib = _CopyBitmaptoDIBEx(*b, 0, 0, 0, 0, 96, 96);
  auto g = NewImage(Storage::Memory, 3, 2, ie8g);
  _CopyBitmaptoDIBEx(*g, 0, 0, 0, 0, 96, 96);
  // The log name is global, so it is cleared before the file is read and later tests do not write
  // to it.
  IEIODebugLogFile.clear();
  std::vector<std::string> lines;
  std::ifstream f(log);
  for (std::string line; std::getline(f, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(line.find(" : ") + 3));
  }
  std::filesystem::remove(log);
  // The 16-bit grey image is exported as 24-bit: 10 pixels take 30 bytes, padded to 32 per row.
  // With the 40-byte header and 4 more bytes that makes 40 + 160 + 4 = 204.
  EXPECT_EQ(dib.size(), size_t(40 + 32 * 5 + 4));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "_CopyBitmaptoDIBEx: begin",
                       "_CopyBitmaptoDIBEx: not supported pixel format, converting to 24bit and recurse",
                       "_CopyBitmaptoDIBEx: begin",
                       "_CopyBitmaptoDIBEx: allocate 204 bytes",
                       "_CopyBitmaptoDIBEx: ie24RGB",
                       "_CopyBitmaptoDIBEx: begin",
                       "_CopyBitmaptoDIBEx: allocate 1076 bytes",
                       "_CopyBitmaptoDIBEx: ie8g or ie8p",
                   }));
}
