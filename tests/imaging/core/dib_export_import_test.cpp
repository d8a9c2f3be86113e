// DIB export and import: the exported block read by netpbm, DIBs cut from BMP files written
// by ImageMagick and netpbm decoded (and drawn into DIB sections) as those tools decode them,
// hostile headers, the DIB-section and work bitmaps with their device context, the DIB
// drawing wrappers, and the bit-run routines.
#include <gtest/gtest.h>

#include "common/test_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/dib/ie_dib_bitmap.h"
#include "imaging/processing/ie_imports_drawing.h"
#include "platform/graphics/fill.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging_test;

namespace {

// Gives an empty vector when the file cannot be opened, which the size checks in the tests and in
// ReadPpm then catch.
std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A binary PPM with maxval 255: width, height and the RGB bytes.
struct Ppm {
  int32_t W = 0, H = 0;
  std::vector<uint8_t> Rgb;
};
// Reads only the plain header form, looked for in the first 64 bytes. Anything else, such as a
// comment in the header, another magic or too few pixel bytes, gives an empty Ppm, so callers test
// W before they use Rgb.
Ppm ReadPpm(const std::vector<uint8_t>& d) {
  Ppm p;
  std::string head(d.begin(), d.begin() + std::min<size_t>(d.size(), 64));
  std::istringstream in(head);
  std::string magic;
  int32_t maxval = 0;
  in >> magic >> p.W >> p.H >> maxval;
  // Exactly one whitespace byte separates maxval from the pixels. Skipping more would eat pixel
  // bytes that happen to have the value of a blank.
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

TEST(DIBExport, OneBitImageReadByNetpbm) {
  auto b = NewImage(Storage::Memory, 10, 5, ie1g);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 10; ++x) SetBytes(*b, x, y, {uint8_t((x * 3 + y) % 4 == 0 ? 1 : 0)});
  // A rectangle of four zeros exports the whole image. 96 dots per inch are 96 / 0.0254 = 3779.5
  // pixels per metre, cut to the 3779 checked below.
  const auto dib = _CopyBitmaptoDIBEx(*b, 0, 0, 0, 0, 96, 96);
  ASSERT_EQ(dib.size(), 72u);
  EXPECT_EQ(Le32(&dib[0]), 40u);
  EXPECT_EQ(dib[14], 1);  // biBitCount
  EXPECT_EQ(Le32(&dib[24]), 3779u);
  EXPECT_EQ(Le32(&dib[28]), 3779u);
  // The bottom image row comes first.
  EXPECT_EQ(dib[48] >> 7, GetBytes(*b, 0, 4)[0]);

  // A file header in front makes a BMP file for bmptopnm.
  std::vector<uint8_t> bmp = {'B', 'M'};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(uint8_t(v >> (8 * i)));
  };
  // The rest of the 14-byte file header: the file size, a reserved zero and the offset of the
  // rows, which is 14 + 40 for the two headers and 8 for the colour table.
  put32(uint32_t(14 + dib.size()));
  put32(0);
  put32(14 + 40 + 8);
  bmp.insert(bmp.end(), dib.begin(), dib.end());
  testing_support::TempDir dir;  // private: several test runs may share the temporary folder
  const std::string in = dir.File("dib_export.bmp"), out = dir.File("dib_export.ppm");
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  // The status is that of ppmtoppm, the last command of the pipe, which turns a bitmap or graymap
  // into the P6 form that ReadPpm expects.
  ASSERT_EQ(std::system(("bmptopnm " + in + " 2>/dev/null | ppmtoppm > " + out).c_str()), 0);
  const Ppm p = ReadPpm(ReadFile(out));
  ASSERT_EQ(p.W, 10);
  ASSERT_EQ(p.H, 5);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 10; ++x)
      ASSERT_EQ(p.Rgb[size_t(3 * (y * 10 + x))], GetBytes(*b, x, y)[0] ? 255 : 0) << x << "," << y;
}

TEST(DIBExport, OtherFormatsAndRectangles) {
  auto g = NewImage(Storage::Memory, 6, 4, ie16g);
  FillPattern(*g);
  const auto dib = _CopyBitmaptoDIBEx(*g, 0, 0, 0, 0, 300, 300);
  ASSERT_FALSE(dib.empty());
  EXPECT_EQ(dib[14], 24);
  TIEBitmap back;
  EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), back), 24);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(GetBytes(back, x, y), std::vector<uint8_t>(3, Pattern(ie16g, x, y)[1]));

  // A rectangle of a palette image, through the colour table.
  auto p = NewImage(Storage::File, 9, 7, ie8p);
  for (int32_t i = 0; i < 256; ++i) p->SetPaletteColor(i, IECreateRGB(uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)));
  FillPattern(*p);
  // Right and bottom are exclusive: 2 to 8 and 1 to 6 give 6 x 5 pixels. The DIB keeps 8 bits and
  // a colour table, but the import resolves the table, so r holds blue, green and red bytes.
  const auto rect = _CopyBitmaptoDIBEx(*p, 2, 1, 8, 6, 72, 72);
  TIEBitmap r;
  EXPECT_EQ(IECopyDIBToIEBitmap(rect.data(), int64_t(rect.size()), r), 8);
  ASSERT_EQ(r.Width(), 6);
  ASSERT_EQ(r.Height(), 5);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const TRGB c = p->GetPaletteColor(Pattern(ie8p, x + 2, y + 1)[0]);
      EXPECT_EQ(GetBytes(r, x, y), (std::vector<uint8_t>{c.b, c.g, c.r})) << x << "," << y;
    }
}

TEST(DIBImport, FilesFromOtherToolsDecodeAsTheyDo) {
  for (const char* name : {"dib_im_1", "dib_im_8", "dib_im_24", "dib_im_24_v5", "dib_pbm_1", "dib_pbm_4", "dib_pbm_8",
                           "dib_pbm_24", "dib_565", "dib_565_v5"}) {
    const auto file = ReadFile(Fixture(std::string(name) + ".bmp"));
    const Ppm ref = ReadPpm(ReadFile(Fixture(std::string(name) + ".ppm")));
    ASSERT_GT(file.size(), 14u) << name;
    ASSERT_GT(ref.W, 0) << name;
    TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    const int32_t bits = IECopyDIBToIEBitmap(file.data() + 14, int64_t(file.size() - 14), b);
    EXPECT_EQ(bits, file[28]) << name;
    ASSERT_EQ(b.Width(), ref.W) << name;
    ASSERT_EQ(b.Height(), ref.H) << name;
    // One-bit files stay ie1g; the others are decoded to ie24RGB. dib_565 must match its reference
    // exactly here, whereas the drawing test below allows it 4 levels.
    EXPECT_EQ(b.PixelFormat(), bits == 1 ? ie1g : ie24RGB) << name;
    for (int32_t y = 0; y < ref.H; ++y)
      for (int32_t x = 0; x < ref.W; ++x) {
        const uint8_t* e = &ref.Rgb[size_t(3 * (y * ref.W + x))];
        TRGB c;
        b.GetPixelRGB(x, y, c);
        ASSERT_EQ(c, IECreateRGB(e[0], e[1], e[2])) << name << " at " << x << "," << y;
      }
  }
}

namespace {

// A bottom-up DIB of the given header fields, table and rows.
std::vector<uint8_t> MakeDib(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t clrUsed,
                             const std::vector<uint8_t>& tail) {
  // Only the fields the tests vary are filled, at their offsets in the 40-byte header: width 4,
  // height 8, bit count 14, compression 16 and colours used 32, besides the fixed header size and
  // plane count. The tail holds whatever follows the header: masks or a colour table, then the
  // pixel data.
  std::vector<uint8_t> d(40, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  d[12] = 1;
  d[14] = uint8_t(bits);
  put32(16, compression);
  put32(32, clrUsed);
  d.insert(d.end(), tail.begin(), tail.end());
  return d;
}

}  // namespace

TEST(DIBImport, RulesAndHostileHeaders) {
  // 4 bits, 5 pixels: entries 1..5 of the table.
  std::vector<uint8_t> table;
  for (int i = 0; i < 16; ++i) table.insert(table.end(), {uint8_t(i * 10), uint8_t(i * 20), uint8_t(i * 5), 0});
  std::vector<uint8_t> tail = table;
  // Each byte holds two pixels, high half first, so 0x12 0x34 0x50 are the indices 1 to 5 and one
  // unused half; the fourth byte pads the row. Index 3 gives {30, 60, 15}. The colour count of 0
  // passed below stands for the full table of 16.
  tail.insert(tail.end(), {0x12, 0x34, 0x50, 0});
  TIEBitmap b;
  EXPECT_EQ(IECopyDIBToIEBitmap(MakeDib(5, 1, 4, 0, 0, tail).data(), int64_t(40 + tail.size()), b), 4);
  for (int32_t x = 0; x < 5; ++x)
    EXPECT_EQ(GetBytes(b, x, 0), (std::vector<uint8_t>{uint8_t((x + 1) * 10), uint8_t((x + 1) * 20), uint8_t((x + 1) * 5)}));

  // Indices beyond the entries present give black.
  tail = {1, 2, 3, 0, 4, 5, 6, 0};  // two entries
  tail.insert(tail.end(), {0, 1, 7, 200});
  auto dib = MakeDib(4, 1, 8, 0, 2, tail);
  EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), b), 8);
  EXPECT_EQ(GetBytes(b, 1, 0), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(GetBytes(b, 2, 0), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(GetBytes(b, 3, 0), (std::vector<uint8_t>{0, 0, 0}));

  // 16 bits without masks: 5-5-5, full fields become 255.
  dib = MakeDib(2, 1, 16, 0, 0, {0xFF, 0x7F, 0x00, 0x7C});
  EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), b), 16);
  EXPECT_EQ(GetBytes(b, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(GetBytes(b, 1, 0), (std::vector<uint8_t>{0, 0, 255}));

  // Masks that are empty or cover every bit: no shift goes wrong.
  for (uint32_t m : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    std::vector<uint8_t> t(12);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 4; ++k) t[size_t(4 * i + k)] = uint8_t(m >> (8 * k));
    t.insert(t.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    // Compression 3 means that three 4-byte masks follow the header, here the same mask for each
    // channel. The pixel has all bits set, so a mask of even one bit counts as full and gives 255;
    // an empty mask has no bits to scale and gives 0.
    dib = MakeDib(1, 1, 32, 3, 0, t);
    EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), b), 32);
    EXPECT_EQ(GetBytes(b, 0, 0), std::vector<uint8_t>(3, m ? 255 : 0)) << m;
  }

  // Rows the block does not hold, absurd sizes, unknown layouts: nothing decoded, no crash.
  TIEBitmap none;
  // The bit count is returned even when nothing is decoded, so a caller has to look at IsEmpty as
  // well. These rows would need 100 * 300 = 30000 bytes and the block holds 3.
  dib = MakeDib(100, 100, 24, 0, 0, {1, 2, 3});
  EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), none), 24);
  EXPECT_TRUE(none.IsEmpty());
  dib = MakeDib(0x7FFFFFFF, 0x7FFFFFFF, 1, 0, 0, {});
  EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), none), 1);
  EXPECT_TRUE(none.IsEmpty());
  dib = MakeDib(2, 2, 8, 1, 0, std::vector<uint8_t>(2000, 0));  // RLE8
  EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), none), 8);
  EXPECT_TRUE(none.IsEmpty());
  // A colour count this large, times 4 bytes an entry, overflows 32 bits, so it cannot be used
  // unchecked to find where the rows begin.
  dib = MakeDib(2, 2, 8, 0, 0xFFFFFFFF, std::vector<uint8_t>(64, 0));
  EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), none), 8);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), 20, none), -1);
}

TEST(DIBBitmaps, DibbitmapAndWorkBitmap) {
  TIEDibbitmap d;
  EXPECT_FALSE(d.Allocate(4, 4, ie8g));
  EXPECT_EQ(d.Width(), 0);
  ASSERT_TRUE(d.Allocate(33, 3, ie1g));
  EXPECT_EQ(d.RowLen(), 8);
  EXPECT_EQ(d.PaletteLength(), 0);
  EXPECT_EQ(d.PixelFormat(), ie1g);
  EXPECT_EQ(d.ScanLine(0), d.Bits() + 2 * 8);  // bottom-up
  static_cast<uint8_t*>(d.ScanLine(1))[0] = 0xA5;
  // A refused size leaves the old section in place, so d keeps its width and pixels, which the
  // copy below relies on.
  EXPECT_FALSE(d.CreateDIB(0, 5, 24));
  EXPECT_EQ(d.Width(), 33);
  TIEDibbitmap copy;
  EXPECT_TRUE(copy.Assign(&d));
  EXPECT_EQ(static_cast<uint8_t*>(copy.ScanLine(1))[0], 0xA5);

  TIEWorkBitmap empty(0, 10, 24);
  EXPECT_EQ(empty.Bits, nullptr);
  TIEWorkBitmap w(5, 4, 24);
  ASSERT_NE(w.Bits, nullptr);
  EXPECT_EQ(w.RowLen, 16);
  EXPECT_EQ(w.ScanLine(3), w.Bits);
  w.ScanLine(0)[0] = 77;
  // Asking for the size and depth the bitmap already has keeps its pixels; a fresh block would
  // lose the 77.
  w.SetSize(5, 4, 24);
  EXPECT_EQ(w.ScanLine(0)[0], 77);
  // A row longer than 2^31 - 1 bytes has no length to keep: the bitmap stays empty (the
  // length wrapped to -2^31 over a block of two gigabytes).
  for (int32_t bits : {8, 32}) {
    TIEWorkBitmap wide(INT32_MAX, 1, bits);
    EXPECT_EQ(wide.Bits, nullptr) << bits;
    EXPECT_EQ(wide.RowLen, 0) << bits;
  }
}

TEST(DIBBits, CopyBitsMatchesBitByBit) {
  std::vector<uint8_t> src(12);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + 11);
  for (int32_t so : {0, 3, 8, 13})
    for (int32_t dof : {0, 5, 16})
      for (int32_t n : {1, 7, 8, 24, 37}) {
        // Both buffers start with the same filler, so bits changed outside the copied run are
        // found too. The offsets mix whole bytes (0, 8, 16) with shifted ones (3, 5, 13), and the
        // lengths include runs too short to fill a byte.
        std::vector<uint8_t> a(14, 0x5A), b(14, 0x5A);
        IECopyBits(a.data(), src.data(), dof, int32_t(src.size()), n, so);
        IECopyBitByBit(b.data(), src.data(), dof, n, so);
        ASSERT_EQ(a, b) << so << " " << dof << " " << n;
      }
  uint8_t buf[2] = {0, 0};
  IESetBit(buf, 9, true);
  // Bits are counted from the top of each byte: bit 9 is the second of byte 1, 0x80 >> 1 = 0x40.
  EXPECT_EQ(buf[1], 0x40);
  EXPECT_NE(IEGetBit(buf, 9), 0);
  uint8_t row[6] = {1, 2, 3, 4, 5, 6};
  IESwapRB(row, 2);
  EXPECT_EQ(row[0], 3);
  EXPECT_EQ(row[5], 4);
}

TEST(DIBBits, RowBitDepth) {
  const TRGB pal[2] = {IECreateRGB(0, 0, 0), IECreateRGB(10, 20, 30)};
  const uint8_t bits[1] = {0xA0};  // 1 0 1 0
  uint8_t out[12] = {};
  // The result is the number of bytes the row takes: 4 pixels need 12 bytes at 24 bits and 2 at 4
  // bits, and 3 pixels take part of 1 byte at one bit. At 4 bits the indices 1 0 1 0 are kept, two
  // to a byte, as 0x10 0x10.
  EXPECT_EQ(IEConvertRowBitDepth(bits, out, 1, nullptr, 1, pal, 4, 24), 12);
  EXPECT_EQ(out[0], 30);  // blue first
  EXPECT_EQ(out[2], 10);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(IEConvertRowBitDepth(bits, out, 1, nullptr, 1, pal, 4, 4), 2);
  EXPECT_EQ(out[0], 0x10);
  EXPECT_EQ(out[1], 0x10);
  const uint8_t bytes[3] = {1, 0, 1};
  EXPECT_EQ(IEConvertRowBitDepth(bytes, out, 8, nullptr, 1, pal, 3, 1), 1);
  EXPECT_EQ(out[0], 0xA0);
}

TEST(DIBImport, VideoCaptureLayouts) {
  auto code = [](const char* c) { return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 | uint32_t(uint8_t(c[3])) << 24; };
  TRGB white, black, red;
  // In this video range luma runs from 16 (black) to 235 (white), and 128 means no colour in
  // either chroma value. Red is only bounded, which leaves room for rounding.
  IEYUVToBGR(235, 128, 128, white);
  IEYUVToBGR(16, 128, 128, black);
  IEYUVToBGR(81, 90, 240, red);
  EXPECT_EQ(white, IECreateRGB(255, 255, 255));
  EXPECT_EQ(black, IECreateRGB(0, 0, 0));
  EXPECT_GT(red.r, 240);
  EXPECT_LT(red.g, 10);
  const std::vector<uint8_t> rgbTop = {255, 255, 255}, rgbBlack = {0, 0, 0};
  struct Case {
    const char* Code;
    std::vector<uint8_t> Data;  // 2 x 2 pixels (4 x 2 for CLJR): top row white, bottom black
    bool BottomUp;
  };
  // In YUY2 luma comes before chroma in each pair of bytes, in UYVY after it. The cyuv data has
  // luma in the same places as UYVY but starts with the bottom row, so black comes first. I420 and
  // YV12 hold four luma bytes, then one byte of each chroma for the whole 2 x 2 block.
  const Case cases[] = {
      {"YUY2", {235, 128, 235, 128, 16, 128, 16, 128}, false},
      {"UYVY", {128, 235, 128, 235, 128, 16, 128, 16}, false},
      {"cyuv", {128, 16, 128, 16, 128, 235, 128, 235}, true},
      {"YVYU", {235, 128, 235, 128, 16, 128, 16, 128}, false},
      {"IYU2", {128, 235, 128, 128, 235, 128, 128, 16, 128, 128, 16, 128}, false},
      {"I420", {235, 235, 16, 16, 128, 128}, false},
      {"YV12", {235, 235, 16, 16, 128, 128}, false},
  };
  for (const Case& c : cases) {
    auto dib = MakeDib(2, 2, 16, code(c.Code), 0, c.Data);
    TIEBitmap b;
    EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), b), 16) << c.Code;
    ASSERT_EQ(b.Width(), 2) << c.Code;
    EXPECT_EQ(GetBytes(b, 1, 0), rgbTop) << c.Code;
    EXPECT_EQ(GetBytes(b, 0, 1), rgbBlack) << c.Code;
    // Cut short: nothing decoded.
    TIEBitmap cut;
    EXPECT_EQ(IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size() - 1), cut), 16) << c.Code;
    EXPECT_TRUE(cut.IsEmpty()) << c.Code;
  }
}

#include "platform/graphics/bitmap.h"

TEST(DIBBitmaps, GUIBitmapCopiesAndExpansion) {
  platform::TBitmap src;
  src.SetPixelFormat(platform::TPixelFormat::pf1bit);
  src.SetSize(11, 2);
  // Pixels run from the top bit: 0xA5 and 0xE0 give 1 0 1 0 0 1 0 1 and 1 1 1, the eleven values
  // of bits0 below. In row 1 only pixel 10 is set.
  src.ScanLine(0)[0] = 0xA5;
  src.ScanLine(0)[1] = 0xE0;
  src.ScanLine(1)[0] = 0x00;
  src.ScanLine(1)[1] = 0x20;
  auto clone = IECloneTBitmap(src);
  EXPECT_EQ(clone->PixelFormat(), platform::TPixelFormat::pf1bit);
  EXPECT_EQ(clone->Width(), 11);
  EXPECT_EQ(clone->ScanLine(0)[0], 0xA5);
  EXPECT_EQ(clone->ScanLine(1)[1], 0x20);

  platform::TBitmap wide;
  std::vector<int32_t> seen;
  // Collects the percentages reported. With two rows a step is 100 / 2.5 = 40, so the calls give
  // 40 and 80 and never 100.
  struct Sink {
    std::vector<int32_t>* Out;
    void On(platform::TObject*, int32_t p) { Out->push_back(p); }
  } sink{&seen};
  TIEProgressRec progress;
  progress.fOnProgress = TIEProgressEvent(&sink, &Sink::On);
  IEExpand1BitTBitmapTo24(src, wide, progress);
  ASSERT_EQ(wide.PixelFormat(), platform::TPixelFormat::pf24bit);
  const uint8_t bits0[11] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1};
  for (int32_t x = 0; x < 11; ++x) EXPECT_EQ(wide.ScanLine(0)[3 * x + 1], bits0[x] ? 255 : 0) << x;
  EXPECT_EQ(wide.ScanLine(1)[3 * 10], 255);
  EXPECT_EQ(wide.ScanLine(1)[3 * 9], 0);
  EXPECT_EQ(seen, (std::vector<int32_t>{40, 80}));  // Trunc(100 / (h + 0.5) * row)

  const auto file = ReadFile(Fixture("dib_pbm_8.bmp"));
  TIEDibbitmap d;
  EXPECT_EQ(IECopyDIBToDibbitmap(file.data() + 14, int64_t(file.size() - 14), d), 8);
  EXPECT_EQ(d.BitCount(), 24);
  const Ppm ref = ReadPpm(ReadFile(Fixture("dib_pbm_8.ppm")));
  // The last of the 13 pixels in row 6. The section holds blue first and the PPM red first, so
  // byte 0 is compared with byte 2.
  const uint8_t* px = static_cast<uint8_t*>(d.ScanLine(6)) + 3 * 12;
  const uint8_t* e = &ref.Rgb[size_t(3 * (6 * 13 + 12))];
  EXPECT_EQ(px[0], e[2]);
  EXPECT_EQ(px[2], e[0]);
}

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
    ASSERT_GT(file.size(), 54u);
    ASSERT_GT(ref.W, 0);
    TIEDibbitmap d;
    const int32_t bits = IECopyDIBToDibbitmap(file.data() + 14, int64_t(file.size() - 14), d);
    ASSERT_EQ(d.Width(), ref.W);
    ASSERT_EQ(d.Height(), ref.H);
    ASSERT_EQ(d.BitCount(), bits == 1 ? 1 : 24);
    int32_t bad = 0;
    for (int32_t y = 0; y < ref.H; ++y)
      for (int32_t x = 0; x < ref.W; ++x) {
        const uint8_t* e = &ref.Rgb[size_t(3 * (y * ref.W + x))];
        if (bits == 1) {
          const uint8_t* row = static_cast<uint8_t*>(d.ScanLine(y));
          bad += ((row[x / 8] >> (7 - x % 8)) & 1) != (e[0] != 0);
        } else {
          const std::vector<uint8_t> got = Px(d, x, y);
          for (int32_t k = 0; k < 3; ++k) bad += std::abs(int32_t(got[size_t(k)]) - e[2 - k]) > c.Tolerance;
        }
      }
    EXPECT_EQ(bad, 0);
  }
}

TEST(DIBDrawing, SectionIsMadeWhenTheDataCannotBeDrawn) {
  // A 5 x 3 header whose rows are missing, and one with a compression no drawing knows.
  const auto file = ReadFile(Fixture("dib_pbm_24.bmp"));
  std::vector<uint8_t> cut(file.begin() + 14, file.begin() + 14 + 40);
  cut[4] = 5;
  cut[8] = 3;
  std::vector<uint8_t> odd(file.begin() + 14, file.end());
  odd[16] = 9;
  for (auto* dib : {&cut, &odd}) {
    TIEDibbitmap d;
    // Unlike IECopyDIBToIEBitmap, which leaves its image empty, this makes the section from the
    // header and leaves it black when the rows cannot be drawn. A header cut short still gives -1
    // and no section.
    EXPECT_EQ(IECopyDIBToDibbitmap(dib->data(), int64_t(dib->size()), d), 24);
    EXPECT_EQ(d.BitCount(), 24);
    EXPECT_GT(d.Width(), 0);
    EXPECT_EQ(Px(d, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
  }
  TIEDibbitmap none;
  EXPECT_EQ(IECopyDIBToDibbitmap(cut.data(), 20, none), -1);
  EXPECT_EQ(none.Width(), 0);
}

TEST(DIBDrawing, SectionRowsAreTheDrawingSurface) {
  TIEDibbitmap d;
  EXPECT_EQ(d.DC(), nullptr);
  ASSERT_TRUE(d.CreateDIB(6, 4, 24));
  ASSERT_NE(d.DC(), nullptr);
  platform::HBRUSH red = platform::CreateSolidBrush(platform::RGB(255, 0, 0));
  // Right and bottom are exclusive, so the rectangle covers pixels 1 and 2 of row 1 alone, and its
  // neighbours to the right and below stay black. Drawing goes through the context and is read
  // back from the section's own rows.
  platform::FillRect(d.DC(), platform::Rect(1, 1, 3, 2), red);
  platform::DeleteObject(red);
  EXPECT_EQ(Px(d, 1, 1), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(Px(d, 2, 1), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(Px(d, 3, 1), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(Px(d, 1, 2), (std::vector<uint8_t>{0, 0, 0}));

  // One bit: white sets the bit, the colour table being black and white.
  TIEDibbitmap m;
  ASSERT_TRUE(m.CreateDIB(33, 2, 1));
  EXPECT_EQ(m.RowLen(), 8);
  platform::HBRUSH white = platform::CreateSolidBrush(platform::RGB(255, 255, 255));
  platform::FillRect(m.DC(), platform::Rect(8, 1, 16, 2), white);
  platform::DeleteObject(white);
  EXPECT_EQ(static_cast<uint8_t*>(m.ScanLine(1))[1], 0xFF);
  EXPECT_EQ(static_cast<uint8_t*>(m.ScanLine(0))[1], 0x00);

  // A copy has a surface of its own.
  TIEDibbitmap c;
  EXPECT_TRUE(c.Assign(&d));
  ASSERT_NE(c.DC(), nullptr);
  EXPECT_NE(c.DC(), d.DC());
  EXPECT_EQ(Px(c, 1, 1), (std::vector<uint8_t>{0, 0, 255}));
  // FreeDIB gives up the context with the section, so a context fetched earlier must not be used
  // after it.
  d.FreeDIB();
  EXPECT_EQ(d.DC(), nullptr);
}

TEST(DIBDrawing, DrawDibWrappersStretchIntoAContext) {
  const auto file = ReadFile(Fixture("bmp/im_rle8.bmp"));
  const Ppm ref = ReadPpm(ReadFile(Fixture("bmp/im_rle8.ppm")));
  const uint8_t* dib = file.data() + 14;
  const uint32_t off = uint32_t(file[10]) | uint32_t(file[11]) << 8;
  TIEDibbitmap d;
  ASSERT_TRUE(d.CreateDIB(2 * ref.W, 2 * ref.H, 24));
  TIEDrawDibHandle h = IEDrawDibOpen();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(IEDrawDibRealize(h, d.DC(), false), 0u);
  // The header and the rows are passed apart, the rows found by the offset in the file header.
  // Drawing at twice the size makes each source pixel a 2 x 2 block, so (x, y) must equal source
  // pixel (x / 2, y / 2) without blending.
  EXPECT_TRUE(IEDrawDibDraw(h, d.DC(), 0, 0, 2 * ref.W, 2 * ref.H, dib, file.data() + off, 0, 0, ref.W, ref.H, 0));
  EXPECT_TRUE(IEDrawDibClose(h));
  int32_t bad = 0;
  for (int32_t y = 0; y < 2 * ref.H; ++y)
    for (int32_t x = 0; x < 2 * ref.W; ++x) {
      const uint8_t* e = &ref.Rgb[size_t(3 * ((y / 2) * ref.W + x / 2))];
      bad += Px(d, x, y) != std::vector<uint8_t>{e[2], e[1], e[0]};
    }
  EXPECT_EQ(bad, 0);
  EXPECT_FALSE(IEDrawDibDraw(nullptr, d.DC(), 0, 0, 1, 1, dib, file.data() + off, 0, 0, 1, 1, 0));
  EXPECT_FALSE(IEDrawDibClose(nullptr));
}
