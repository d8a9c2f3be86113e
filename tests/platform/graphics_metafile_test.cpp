// The metafile graphic: files written by other software played against that software's own
// rendering (within a tolerance for its anti-aliasing), records built here played against
// the primitives they stand for, and hostile records.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/shapes.h"
#include "platform/graphics/text.h"
#include "platform/rtl/sysutils.h"

using namespace platform;

namespace {

std::string Fixture(const std::string& name) {
  return std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/graphics/metafile/" + name;
}

std::unique_ptr<TBitmap> Make(int32_t w, int32_t h, TColor fill = clWhite) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(fill);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// Red, green, blue of a pixel.
std::vector<int32_t> Rgb(TBitmap& b, int32_t x, int32_t y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

// A binary PPM's pixels, red first.
struct Ppm {
  int32_t W = 0, H = 0;
  std::vector<uint8_t> Rgb;
};
Ppm ReadPpm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  Ppm p;
  int32_t maxv = 0;
  f >> magic >> p.W >> p.H >> maxv;
  f.get();
  p.Rgb.resize(size_t(p.W) * p.H * 3);
  f.read(reinterpret_cast<char*>(p.Rgb.data()), std::streamsize(p.Rgb.size()));
  EXPECT_TRUE(f.good() && magic == "P6") << path;
  return p;
}

// How far our aliased pixels are from an anti-aliased reference. Both pictures are first
// averaged over 3 x 3 pixels, so a one-pixel line that the reference spreads over two half-
// covered pixels weighs the same in both; a pixel's distance is then the smallest largest-
// channel difference to the averaged reference pixels around it (3 x 3), which forgives an
// edge rounded to the neighbouring pixel.
struct TDiff {
  int32_t Worst = 0, X = 0, Y = 0;
  int32_t Over = 0;  // pixels farther than the tolerance
};
std::vector<int32_t> BoxAverage(const std::vector<int32_t>& Rgb, int32_t W, int32_t H) {
  std::vector<int32_t> out(Rgb.size());
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      for (int32_t k = 0; k < 3; ++k) {
        int32_t sum = 0, n = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t sx = x + dx, sy = y + dy;
            if (sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
            sum += Rgb[size_t(3 * (sy * W + sx) + k)];
            ++n;
          }
        out[size_t(3 * (y * W + x) + k)] = sum / n;
      }
  return out;
}
TDiff Compare(TBitmap& Got, const Ppm& Ref, int32_t Tolerance) {
  const int32_t W = Ref.W, H = Ref.H;
  std::vector<int32_t> g(size_t(W) * H * 3), r(Ref.Rgb.begin(), Ref.Rgb.end());
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const std::vector<int32_t> p = Rgb(Got, x, y);
      std::copy(p.begin(), p.end(), g.begin() + 3 * (y * W + x));
    }
  g = BoxAverage(g, W, H);
  r = BoxAverage(r, W, H);
  TDiff d;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      int32_t best = 256;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t rx = x + dx, ry = y + dy;
          if (rx < 0 || ry < 0 || rx >= W || ry >= H) continue;
          int32_t m = 0;
          for (int32_t k = 0; k < 3; ++k)
            m = std::max(m, std::abs(g[size_t(3 * (y * W + x) + k)] - r[size_t(3 * (ry * W + rx) + k)]));
          best = std::min(best, m);
        }
      if (best > Tolerance) ++d.Over;
      if (best > d.Worst) d = TDiff{best, x, y, d.Over};
    }
  return d;
}

// --- an enhanced metafile built record by record -----------------------------------------

class TEmf {
public:
  // Frame w x h pixels at 96 per inch, the recording device 96 per inch too.
  TEmf(int32_t w, int32_t h) {
    Rec(1, {0, 0, w - 1, h - 1, 0, 0, int32_t(w * 2540 / 96), int32_t(h * 2540 / 96), 0x464D4520, 0x10000, 0, 0,
            16, 0, 0, 0, 96 * 10, 96 * 10, 254, 254});
  }
  TEmf& Rec(uint32_t Type, const std::vector<int32_t>& Fields, const std::vector<uint8_t>& Tail = {}) {
    const size_t at = Data.size();
    Put(Type);
    Put(uint32_t(8 + 4 * Fields.size() + ((Tail.size() + 3) & ~size_t(3))));
    for (int32_t f : Fields) Put(uint32_t(f));
    Data.insert(Data.end(), Tail.begin(), Tail.end());
    Data.resize(at + Get(at + 4), 0);
    return *this;
  }
  std::vector<uint8_t> Done() {
    Rec(14, {0, 16, 20});
    return Data;
  }
  TEmf& Brush(int32_t Index, TColor C, uint32_t Style = 0) { return Rec(39, {Index, int32_t(Style), int32_t(C), 0}); }
  TEmf& Pen(int32_t Index, TColor C, int32_t Width = 0, uint32_t Style = 0) {
    return Rec(38, {Index, int32_t(Style), Width, 0, int32_t(C)});
  }
  TEmf& Select(int32_t Index) { return Rec(37, {Index}); }

private:
  void Put(uint32_t v) {
    for (int i = 0; i < 4; ++i) Data.push_back(uint8_t(v >> (8 * i)));
  }
  uint32_t Get(size_t at) const {
    return uint32_t(Data[at]) | uint32_t(Data[at + 1]) << 8 | uint32_t(Data[at + 2]) << 16 | uint32_t(Data[at + 3]) << 24;
  }
  std::vector<uint8_t> Data;
};

constexpr int32_t kNullPen = int32_t(0x80000008), kNullBrush = int32_t(0x80000005);

std::unique_ptr<TBitmap> Play(const std::vector<uint8_t>& bytes, int32_t w, int32_t h, TColor fill = clWhite) {
  TMetafile m;
  m.LoadFromBytes(bytes.data(), bytes.size());
  auto b = Make(w, h, fill);
  m.Play(*b->Canvas()->Handle(), Rect(0, 0, w, h));
  return b;
}

// First differing pixel of two bitmaps, "" when equal.
std::string Differs(TBitmap& a, TBitmap& b) {
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (Rgb(a, x, y) != Rgb(b, x, y)) return std::to_string(x) + "," + std::to_string(y);
  return "";
}

}  // namespace

TEST(Metafile, FilesFromOtherSoftwareDrawAsItRendersThem) {
  // inkscape's export of an SVG drawing and libEMF's drawing calls, each against inkscape's
  // own rendering of the file. Ours is aliased and the reference anti-aliased: compared as
  // Compare says, every pixel is within 48 levels except at most 60 (wide pens end round
  // here where inkscape ends them flat). Measured worst pixels: clip.emf 33, clip.wmf 14,
  // gdi_figures 41, gdi_state 28 levels, none over 48; shapes.emf has 38 pixels over (worst
  // 185) and shapes.wmf 34 (worst 159), all at the ends of its wide polyline.
  const struct {
    const char* File;
    const char* Reference;
    bool Enhanced;
  } cases[] = {{"shapes.emf", "shapes_emf_ref.ppm", true},
               {"shapes.wmf", "shapes_wmf_ref.ppm", false},
               {"clip.emf", "clip_emf_ref.ppm", true},
               {"clip.wmf", "clip_wmf_ref.ppm", false},
               {"gdi_figures.emf", "gdi_figures_emf_ref.ppm", true},
               {"gdi_state.emf", "gdi_state_emf_ref.ppm", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TMetafile m;
    m.LoadFromFile(Fixture(c.File));
    EXPECT_EQ(m.Enhanced(), c.Enhanced);
    EXPECT_NEAR(m.Width(), 200, 1);
    EXPECT_NEAR(m.Height(), 150, 1);
    auto b = Make(200, 150);
    ASSERT_TRUE(m.Play(*b->Canvas()->Handle(), Rect(0, 0, 200, 150)));
    const TDiff d = Compare(*b, ReadPpm(Fixture(c.Reference)), 48);
    EXPECT_LE(d.Over, 60) << "worst " << d.Worst << " at " << d.X << "," << d.Y << ", " << d.Over << " over 48";
    RecordProperty(std::string("worst_") + c.File, d.Worst);
    RecordProperty(std::string("over_") + c.File, d.Over);
  }
}

TEST(Metafile, TextLandsWhereItsRendererPutsIt) {
  // libEMF's text in DejaVu Sans, by its top-left corner and by its baseline: the box of each
  // text's pixels against the box in inkscape's rendering (glyphs rasterise differently; their
  // extent agrees within two pixels).
  TMetafile m;
  m.LoadFromFile(Fixture("gdi_text.emf"));
  auto b = Make(200, 150);
  ASSERT_TRUE(m.Play(*b->Canvas()->Handle(), Rect(0, 0, 200, 150)));
  const Ppm ref = ReadPpm(Fixture("gdi_text_emf_ref.ppm"));
  // Pixels mostly of the text colour: blue (0, 0, 160) or red (160, 0, 0).
  auto box = [](auto&& Pixel, bool Blue) {
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < 150; ++y)
      for (int32_t x = 0; x < 200; ++x) {
        const std::vector<int32_t> p = Pixel(x, y);
        const int32_t ink = Blue ? p[2] - p[0] : p[0] - p[2];
        if (ink < 100) continue;
        r = TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
      }
    return r;
  };
  auto ours = [&](int32_t x, int32_t y) { return Rgb(*b, x, y); };
  auto theirs = [&](int32_t x, int32_t y) {
    const uint8_t* p = &ref.Rgb[size_t(3 * (y * 200 + x))];
    return std::vector<int32_t>{p[0], p[1], p[2]};
  };
  for (bool blue : {true, false}) {
    SCOPED_TRACE(blue ? "top-left text" : "baseline text");
    const TRect a = box(ours, blue), e = box(theirs, blue);
    EXPECT_NEAR(a.Left, e.Left, 2);
    EXPECT_NEAR(a.Top, e.Top, 2);
    EXPECT_NEAR(a.Right, e.Right, 2);
    EXPECT_NEAR(a.Bottom, e.Bottom, 2);
  }
}

TEST(Metafile, RejectsWhatIsNoMetafileAndKeepsWhatItHad) {
  TMetafile m;
  m.LoadFromFile(Fixture("shapes.emf"));
  const std::vector<uint8_t> junk(200, 7);
  EXPECT_THROW(m.LoadFromBytes(junk.data(), junk.size()), EInvalidGraphic);
  EXPECT_THROW(m.LoadFromBytes(junk.data(), 10), EInvalidGraphic);
  EXPECT_TRUE(m.Enhanced());
  EXPECT_EQ(m.Width(), 200);
}

// A metafile read from a stream stops after its end record and is complete; one the stream ends
// inside keeps the records it holds, draws them, and is not complete.
TEST(Metafile, StreamsAreReadUpToTheEndRecord) {
  for (const char* name : {"shapes.emf", "shapes.wmf", "gdi_text.emf", "clip.wmf"}) {
    SCOPED_TRACE(name);
    TMemoryStream file;
    file.LoadFromFile(Fixture(name));
    const int64_t size = file.Size();
    file.SetSize(size + 40);
    std::memset(static_cast<uint8_t*>(file.Memory()) + size, 0x55, 40);
    file.SetPosition(0);
    TMetafile m;
    m.LoadFromStream(file);
    EXPECT_TRUE(m.Complete());
    EXPECT_EQ(file.Position(), size);

    TMemoryStream cut;
    cut.WriteBuffer(file.Memory(), size - 1);
    cut.SetPosition(0);
    TMetafile part;
    part.LoadFromStream(cut);
    EXPECT_FALSE(part.Complete());
    EXPECT_EQ(part.Enhanced(), m.Enhanced());
    EXPECT_EQ(part.Width(), m.Width());
    auto b = Make(part.Width(), part.Height());
    EXPECT_TRUE(part.Play(*b->Canvas()->Handle(), Rect(0, 0, b->Width(), b->Height())));
  }
}

TEST(Metafile, RecordsDrawAsThePrimitivesTheyName) {
  // Each record against the primitive it names, drawn straight on a second bitmap.
  const struct {
    const char* Name;
    uint32_t Type;
    std::vector<int32_t> Fields;
    void (*Direct)(HDC);
  } cases[] = {
      {"rectangle", 43, {5, 6, 30, 20}, [](HDC dc) { Rectangle(dc, 5, 6, 30, 20); }},
      {"ellipse", 42, {5, 6, 30, 20}, [](HDC dc) { Ellipse(dc, 5, 6, 30, 20); }},
      {"round rectangle", 44, {5, 6, 30, 20, 8, 6}, [](HDC dc) { RoundRect(dc, 5, 6, 30, 20, 8, 6); }},
      {"pie", 47, {4, 4, 34, 28, 34, 16, 19, 4}, [](HDC dc) { Pie(dc, 4, 4, 34, 28, 34, 16, 19, 4); }},
      {"chord", 46, {4, 4, 34, 28, 34, 16, 4, 16}, [](HDC dc) { Chord(dc, 4, 4, 34, 28, 34, 16, 4, 16); }},
      {"arc", 45, {4, 4, 34, 28, 4, 16, 34, 16}, [](HDC dc) { Arc(dc, 4, 4, 34, 28, 4, 16, 34, 16); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TEmf e(40, 30);
    e.Pen(1, RGB(0, 0, 200), 3).Select(1).Brush(2, RGB(200, 0, 0)).Select(2).Rec(c.Type, c.Fields);
    auto got = Play(e.Done(), 40, 30);
    auto want = Make(40, 30);
    HDC dc = want->Canvas()->Handle();
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 200));
    HBRUSH brush = CreateSolidBrush(RGB(200, 0, 0));
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
    c.Direct(dc);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(brush);
    EXPECT_EQ(Differs(*got, *want), "");
  }
}

TEST(Metafile, MappingModesAndTheFrame) {
  // An anisotropic window of 100 x 100 units over a 50 x 25 viewport; the frame played
  // twice as large: unit (40, 40) - (80, 80) lands on pixels (40, 20) - (80, 40).
  TEmf e(50, 25);
  e.Rec(17, {8}).Rec(9, {100, 100}).Rec(11, {50, 25}).Select(kNullPen).Brush(1, RGB(0, 128, 0)).Select(1);
  e.Rec(43, {40, 40, 80, 80});
  auto b = Play(e.Done(), 100, 50);
  EXPECT_EQ(Rgb(*b, 40, 20), (std::vector<int32_t>{0, 128, 0}));
  EXPECT_EQ(Rgb(*b, 79, 39), (std::vector<int32_t>{0, 128, 0}));
  EXPECT_EQ(Rgb(*b, 80, 39), (std::vector<int32_t>{255, 255, 255}));
  EXPECT_EQ(Rgb(*b, 39, 20), (std::vector<int32_t>{255, 255, 255}));

  // Metric units: y grows upwards from the viewport origin; 1 mm at this device is 96/25.4 px.
  TEmf m(100, 100);
  m.Rec(17, {2}).Rec(12, {0, 100}).Select(kNullPen).Brush(1, RGB(0, 0, 255)).Select(1);
  m.Rec(43, {0, 100, 100, 0});  // 0..10 mm upwards from the bottom
  auto c = Play(m.Done(), 100, 100);
  EXPECT_EQ(Rgb(*c, 1, 98), (std::vector<int32_t>{0, 0, 255}));
  EXPECT_EQ(Rgb(*c, 36, 63), (std::vector<int32_t>{0, 0, 255}));
  EXPECT_EQ(Rgb(*c, 40, 50), (std::vector<int32_t>{255, 255, 255}));
}

TEST(Metafile, SavedStatesAndClipping) {
  // A clip and a brush set after SaveDC end at RestoreDC; an excluded rectangle stays clear.
  TEmf e(40, 20);
  e.Select(kNullPen).Brush(1, RGB(255, 0, 0)).Brush(2, RGB(0, 0, 255)).Select(1);
  e.Rec(33, {}).Rec(30, {0, 0, 10, 10}).Select(2).Rec(43, {0, 0, 40, 20}).Rec(34, {-1});
  e.Rec(29, {30, 0, 40, 20}).Rec(43, {20, 0, 40, 20});
  auto b = Play(e.Done(), 40, 20);
  EXPECT_EQ(Rgb(*b, 5, 5), (std::vector<int32_t>{0, 0, 255}));      // inside the saved clip
  EXPECT_EQ(Rgb(*b, 15, 5), (std::vector<int32_t>{255, 255, 255}));  // outside it
  EXPECT_EQ(Rgb(*b, 25, 5), (std::vector<int32_t>{255, 0, 0}));      // red brush restored
  EXPECT_EQ(Rgb(*b, 35, 5), (std::vector<int32_t>{255, 255, 255}));  // excluded

  // A region clip (device units) and a clip path.
  TEmf r(40, 20);
  std::vector<int32_t> rgn{32, 1, 1, 16, 0, 0, 10, 10, 0, 0, 10, 10};
  std::vector<uint8_t> bytes(rgn.size() * 4);
  std::memcpy(bytes.data(), rgn.data(), bytes.size());
  r.Select(kNullPen).Brush(1, RGB(0, 0, 0)).Select(1).Rec(75, {int32_t(bytes.size()), 5}, bytes);
  r.Rec(43, {0, 0, 40, 20}).Rec(75, {0, 5});
  r.Rec(59, {}).Rec(43, {20, 0, 30, 10}).Rec(60, {}).Rec(67, {5}).Rec(43, {0, 0, 40, 20});
  auto c = Play(r.Done(), 40, 20);
  EXPECT_EQ(Rgb(*c, 5, 5), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(Rgb(*c, 15, 5), (std::vector<int32_t>{255, 255, 255}));
  EXPECT_EQ(Rgb(*c, 25, 5), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(Rgb(*c, 25, 15), (std::vector<int32_t>{255, 255, 255}));

  // Playback keeps to its rectangle and leaves the context as it was.
  TEmf f(10, 10);
  f.Select(kNullPen).Brush(1, RGB(0, 0, 0)).Select(1).Rec(43, {-100, -100, 100, 100});
  TMetafile m;
  const auto fb = f.Done();
  m.LoadFromBytes(fb.data(), fb.size());
  auto d = Make(30, 30);
  HDC dc = d->Canvas()->Handle();
  const int32_t rop = dc->Rop2;
  m.Play(*dc, Rect(10, 10, 20, 20));
  EXPECT_EQ(Rgb(*d, 10, 10), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(Rgb(*d, 19, 19), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(Rgb(*d, 9, 15), (std::vector<int32_t>{255, 255, 255}));
  EXPECT_EQ(Rgb(*d, 20, 15), (std::vector<int32_t>{255, 255, 255}));
  EXPECT_EQ(dc->ClipRegion(), nullptr);
  EXPECT_EQ(dc->Rop2, rop);
}

TEST(Metafile, DibRecordsAndRunLengthData) {
  // STRETCHDIBITS of a 2 x 2 24-bit DIB, and of a 4 x 2 RLE8 DIB whose second row skips
  // its last two pixels (they keep the background).
  auto dib = [](uint16_t bits, uint32_t compression, int32_t w, const std::vector<uint8_t>& colours,
                const std::vector<uint8_t>& data, int32_t x) {
    std::vector<int32_t> hdr{40, w, 2, int32_t(1 | bits << 16), int32_t(compression), int32_t(data.size()), 0, 0,
                             int32_t(colours.size() / 4), 0};
    std::vector<uint8_t> tail(hdr.size() * 4);
    std::memcpy(tail.data(), hdr.data(), tail.size());
    tail.insert(tail.end(), colours.begin(), colours.end());
    const int32_t cbBmi = int32_t(tail.size());
    tail.insert(tail.end(), data.begin(), data.end());
    // Bounds, x, y, source x, y, cx, cy, offsets (header at 80), usage, rop, dest cx, cy.
    return std::make_pair(std::vector<int32_t>{0, 0, 0, 0, x, 0, 0, 0, w, 2, 80, cbBmi, 80 + cbBmi, int32_t(data.size()),
                                               0, int32_t(SRCCOPY), 2 * w, 4},
                          tail);
  };
  TEmf e(20, 4);
  auto rgb = dib(24, BI_RGB, 2, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}, 0);
  e.Rec(81, rgb.first, rgb.second);
  // Colour 1 blue, 2 yellow; row 0 (bottom): 4 x colour 1; row 1: 2 x colour 2, end of line.
  auto rle = dib(8, BI_RLE8, 4, {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 0}, {4, 1, 0, 0, 2, 2, 0, 0, 0, 1}, 8);
  e.Rec(81, rle.first, rle.second);
  auto b = Play(e.Done(), 20, 4, RGB(9, 9, 9));
  EXPECT_EQ(Rgb(*b, 0, 0), (std::vector<int32_t>{0, 0, 255}));  // the top row, stored last
  EXPECT_EQ(Rgb(*b, 3, 1), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(Rgb(*b, 1, 3), (std::vector<int32_t>{255, 0, 0}));
  EXPECT_EQ(Rgb(*b, 8, 0), (std::vector<int32_t>{255, 255, 0}));
  EXPECT_EQ(Rgb(*b, 11, 1), (std::vector<int32_t>{255, 255, 0}));
  EXPECT_EQ(Rgb(*b, 12, 0), (std::vector<int32_t>{9, 9, 9}));  // skipped
  EXPECT_EQ(Rgb(*b, 15, 3), (std::vector<int32_t>{0, 0, 255}));
}

TEST(Metafile, WindowsMetafileObjectsAndPlaceableSize) {
  // A placeable file: box 0..1440 x 0..720 at 1440 units per inch is 96 x 48 pixels. Objects
  // take the lowest free slot: after deleting slot 0 the next brush is slot 0 again.
  std::vector<uint16_t> w{0xCDD7, 0x9AC6, 0, 0, 0, 1440, 720, 1440, 0, 0, 0};
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= w[size_t(i)];
  w[10] = sum;
  std::vector<uint16_t> body{1, 9, 0x300, 0, 0, 3, 0, 0, 0};
  auto rec = [&](uint16_t f, std::vector<uint16_t> p) {
    body.push_back(uint16_t(3 + p.size()));
    body.push_back(0);
    body.push_back(f);
    body.insert(body.end(), p.begin(), p.end());
  };
  rec(0x02FC, {0, 0x00FF, 0x0000, 0});       // brush 0: red
  rec(0x02FC, {0, 0xFF00, 0x0000, 0});       // brush 1: green
  rec(0x01F0, {0});                          // delete 0
  rec(0x02FC, {0, 0x0000, 0x00FF, 0});       // brush 0 again: blue
  rec(0x02FA, {5, 0, 0, 0, 0});              // a null pen in slot 2
  rec(0x012D, {2});
  rec(0x012D, {0});
  rec(0x041B, {720, 720, 0, 0});             // left half: bottom, right, top, left
  rec(0x012D, {1});
  rec(0x041B, {720, 1440, 0, 720});
  rec(0, {});
  std::vector<uint8_t> bytes;
  for (uint16_t v : w) bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8));
  for (uint16_t v : body) bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8));
  TMetafile m;
  m.LoadFromBytes(bytes.data(), bytes.size());
  EXPECT_FALSE(m.Enhanced());
  EXPECT_EQ(m.Width(), 96);
  EXPECT_EQ(m.Height(), 48);
  auto b = Make(96, 48);
  m.Play(*b->Canvas()->Handle(), Rect(0, 0, 96, 48));
  EXPECT_EQ(Rgb(*b, 10, 10), (std::vector<int32_t>{0, 0, 255}));
  EXPECT_EQ(Rgb(*b, 80, 40), (std::vector<int32_t>{0, 255, 0}));
}

TEST(Metafile, HostileRecordsEndQuickly) {
  // Counts far beyond the record, huge extents and pens, deep SaveDC, a zero window, a
  // singular world transform, text in a huge font, and records whose size runs past the file.
  TEmf e(50, 50);
  e.Rec(4, {0, 0, 0, 0, 0x7FFFFFFF, 1, 1});                     // polyline of 2^31 points
  e.Rec(8, {0, 0, 0, 0, 0x40000000, 0x40000000, 3, 1, 1, 2, 2}); // poly-polygon counts
  e.Pen(1, RGB(0, 0, 0), 0x7FFFFFFF).Select(1);
  e.Rec(42, {-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
  for (int i = 0; i < 2000; ++i) e.Rec(33, {});
  e.Rec(17, {8}).Rec(9, {0, 0}).Rec(11, {0x7FFFFFFF, 0x7FFFFFFF});
  e.Rec(35, {0, 0, 0, 0, 0, 0});
  e.Rec(2, {0, 0, 0, 0, 4, 0, 0, 0x7FFFFFF, 0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 5, 5});
  e.Rec(34, {-100000}).Rec(34, {1}).Rec(37, {0x7FFFFFFF}).Rec(40, {-1});
  // Text in a font far taller than the surface, many characters, far off to the right.
  std::vector<int32_t> font{2, -1000000, 0, 0, 0, 400, 0, 0};
  std::vector<uint8_t> face(92 - 28 + 4, 0);
  std::vector<uint8_t> fontTail(font.size() * 4);
  std::memcpy(fontTail.data(), font.data(), fontTail.size());
  fontTail.insert(fontTail.end(), face.begin(), face.end());
  e.Rec(82, {}, fontTail).Select(2);
  std::vector<uint8_t> chars;
  for (int i = 0; i < 400; ++i) chars.push_back(uint8_t('!' + i % 90)), chars.push_back(0);
  e.Rec(84, {0, 0, 0, 0, 1, 0, 0, 9000000, 20, 400, 76, 0, 0, 0, 0, 0, 0}, chars);
  // Opaque text whose rectangle spans nearly all coordinates.
  e.Rec(84, {0, 0, 0, 0, 1, 0, 0, 5, 5, 400, 76, int32_t(ETO_OPAQUE), -0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF, 0},
        chars);
  std::vector<uint8_t> bytes = e.Done();
  TMetafile m;
  m.LoadFromBytes(bytes.data(), bytes.size());
  auto b = Make(50, 50);
  EXPECT_TRUE(m.Play(*b->Canvas()->Handle(), Rect(0, 0, 50, 50)));
  // A record claiming more bytes than the file holds ends the playing.
  bytes[bytes.size() - 16] = 0xFF;
  m.LoadFromBytes(bytes.data(), bytes.size());
  EXPECT_TRUE(m.Play(*b->Canvas()->Handle(), Rect(0, 0, 50, 50)));
}
