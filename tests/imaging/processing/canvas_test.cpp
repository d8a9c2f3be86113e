// The anti-aliased canvas: when it draws through the anti-aliasing graphics library and
// when through the plain canvas, what each path puts on the pixels, and its failures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/processing/canvas/ie_canvas.h"
#include "imaging/core/canvas/ie_gdiplus.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/gdiplus_module.h"
#include "platform/rtl/sysutils.h"

using namespace imaging;
using platform::TBrushStyle;
using platform::TPenStyle;
using platform::TPoint;

namespace {

// Fills the rows from a linear congruential generator with a fixed seed; the unsigned arithmetic
// wraps. Two calls with the same size and format give identical bytes, which lets tests draw on
// separate bitmaps and compare them whole.
std::unique_ptr<platform::TBitmap> Noise(int32_t W, int32_t H, platform::TPixelFormat Pf = platform::TPixelFormat::pf24bit) {
  auto b = std::make_unique<platform::TBitmap>();
  b->SetPixelFormat(Pf);
  b->SetSize(W, H);
  uint32_t v = 12345;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t i = 0; i < platform::TDIBSurface::BytesPerRow(W, b->Surface().BitCount()); ++i) {
      v = v * 1103515245u + 12345u;
      b->ScanLine(y)[i] = uint8_t(v >> 16);
    }
  return b;
}

// Copies the rows from top to bottom through ScanLine, so row y starts at y * BytesPerRow in the
// result. Tests that look up single pixels in a saved copy rely on this layout.
std::vector<uint8_t> Bytes(platform::TBitmap& B) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < B.Height(); ++y)
    v.insert(v.end(), B.ScanLine(y), B.ScanLine(y) + platform::TDIBSurface::BytesPerRow(B.Width(), B.Surface().BitCount()));
  return v;
}

// Works for 24-bit bitmaps only: a pixel takes three bytes stored blue, green, red, and the result
// is turned round to red, green, blue.
std::vector<uint8_t> Rgb(platform::TBitmap& B, int32_t X, int32_t Y) {
  const uint8_t* p = B.ScanLine(Y) + 3 * X;
  return {p[2], p[1], p[0]};
}

// Draws the same thing through a plain canvas and through one over the graphics library.
template <class Fn>
void BothPaths(platform::TBitmap& Plain, platform::TBitmap& Lib, bool AntiAlias, Fn&& Draw) {
  {
    TIECanvas c(*Plain.Canvas(), AntiAlias, false);
    // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
    // comparison.
    ASSERT_FALSE(c.UseGDIPlus);
    Draw(c);
  }
  TIECanvas c(*Lib.Canvas(), AntiAlias, true);
  ASSERT_TRUE(c.UseGDIPlus);
  Draw(c);
}

// A view alive keeps the library loaded, as in a running program.
class DisplayCanvas : public ::testing::Test {
protected:
  // The view must exist before a test makes its canvas, because a canvas checks for the library
  // when it is constructed.
  void SetUp() override { FView = std::make_unique<TVoradIrView>(nullptr); }
  void TearDown() override { FView.reset(); }
  std::unique_ptr<TVoradIrView> FView;
};

}  // namespace

// Uses no fixture, since it has to begin with no view alive. The library is loaded by the first
// view, shared by the second and freed with the last, while GDIPlusRefCount follows the views.
TEST(DisplayCanvasLoading, ViewsHoldTheLibraryAndCanvasesUseItOnlyWhileLoaded) {
  auto b = Noise(10, 10);
  {
    TIECanvas c(*b->Canvas(), true, true);  // no view yet
    EXPECT_FALSE(c.UseGDIPlus);
    EXPECT_EQ(c.Graphics, nullptr);
    EXPECT_EQ(c.Pen->Handle(), nullptr);
  }
  auto first = std::make_unique<TVoradIrView>(nullptr);
  // Kept so that the module can still be asked for an entry point after the views are gone, when
  // the global handle no longer serves.
  const platform::HMODULE lib = GDIPlusLibrary;
  ASSERT_NE(lib, nullptr);
  auto second = std::make_unique<TVoradIrView>(nullptr);
  EXPECT_EQ(GDIPlusLibrary, lib);
  EXPECT_EQ(GDIPlusRefCount, 2);
  {
    TIECanvas c(*b->Canvas(), true, true);
    EXPECT_TRUE(c.UseGDIPlus);
    EXPECT_NE(c.Graphics, nullptr);
    EXPECT_NE(c.Pen->Handle(), nullptr);
    EXPECT_NE(c.Brush->Handle(), nullptr);
    // The last argument decides even while the library is loaded: false gives the plain canvas.
    TIECanvas plain(*b->Canvas(), true, false);
    EXPECT_FALSE(plain.UseGDIPlus);
  }
  first.reset();
  EXPECT_TRUE(IEGDIPlusLoaded());
  EXPECT_NE(platform::GetProcAddress(lib, "GdipFlush"), nullptr);
  second.reset();
  EXPECT_FALSE(IEGDIPlusLoaded());
  EXPECT_EQ(GDIPlusRefCount, 0);
  EXPECT_EQ(platform::GetProcAddress(lib, "GdipFlush"), nullptr);  // freed: loaded once, freed once
}

// Without the library everything draws through the plain canvas, views or not.
TEST(DisplayCanvasLoading, AMissingLibraryLeavesThePlainCanvas) {
  // This switch is global. It has to be off before the view is made, and it is turned on again
  // only after the view is gone, because later tests need the library.
  platform::SetGdiPlusLibraryPresent(false);
  auto view = std::make_unique<TVoradIrView>(nullptr);
  EXPECT_FALSE(IEGDIPlusAvailable());
  // The view is counted although nothing was loaded, so a count above 0 does not show that the
  // library can be used.
  EXPECT_EQ(GDIPlusRefCount, 1);
  auto a = Noise(30, 20), b = Noise(30, 20);
  {
    TIECanvas c(*a->Canvas(), true, true);
    EXPECT_FALSE(c.UseGDIPlus);
    c.Brush->SetTransparency(10);  // no effect on the plain canvas
    c.Pen->SetColor(platform::clRed);
    c.Ellipse(2, 2, 25, 15);
  }
  b->Canvas()->Pen()->SetColor(platform::clRed);
  b->Canvas()->Ellipse(2, 2, 25, 15);
  EXPECT_EQ(Bytes(*a), Bytes(*b));
  view.reset();
  platform::SetGdiPlusLibraryPresent(true);
}

// Aliased, the library's rectangles and polygons are the plain canvas's pixels.
TEST_F(DisplayCanvas, AliasedRectanglesAndPolygonsMatchThePlainCanvas) {
  // Covers an ordinary rectangle, the same kind with its corners swapped, a single pixel, one
  // reaching past the left and bottom edges of the 24 x 20 bitmap, and one a single column wide.
  const int32_t rects[][4] = {{2, 3, 20, 15}, {20, 15, 2, 3}, {0, 0, 1, 1}, {-4, 5, 8, 30}, {5, 5, 6, 20}};
  for (const auto& r : rects) {
    auto plain = Noise(24, 20), lib = Noise(24, 20);
    BothPaths(*plain, *lib, false, [&](TIECanvas& c) {
      c.Pen->SetColor(platform::RGB(200, 10, 30));
      c.Brush->SetColor(platform::RGB(5, 120, 240));
      c.Rectangle(r[0], r[1], r[2], r[3]);
    });
    EXPECT_EQ(Bytes(*plain), Bytes(*lib)) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
  }
  // A triangle, a concave shape with a notch at (12, 6), and an outline that crosses itself.
  const std::vector<std::vector<TPoint>> polygons = {
      {{2, 2}, {21, 4}, {9, 17}}, {{1, 1}, {22, 1}, {22, 18}, {12, 6}, {1, 18}}, {{3, 15}, {20, 2}, {20, 15}, {3, 2}}};
  for (const auto& pts : polygons) {
    auto plain = Noise(24, 20), lib = Noise(24, 20);
    // One colour for pen and brush: the library's fill covers the inner half of the outline.
    BothPaths(*plain, *lib, false, [&](TIECanvas& c) {
      c.Pen->SetColor(platform::RGB(9, 99, 199));
      c.Brush->SetColor(platform::RGB(9, 99, 199));
      // The second argument is the highest index, not the count: three points pass 2.
      c.Polygon(pts.data(), int32_t(pts.size()) - 1);
    });
    EXPECT_EQ(Bytes(*plain), Bytes(*lib));
  }
}

// Clear pens draw nothing on either path; clear and fully transparent brushes nothing on the library's.
TEST_F(DisplayCanvas, ClearPensAndTransparentBrushesLeaveThePixels) {
  for (bool gdiPlus : {false, true}) {
    auto b = Noise(30, 20);
    const std::vector<uint8_t> before = Bytes(*b);
    {
      TIECanvas c(*b->Canvas(), true, gdiPlus);
      c.Pen->SetStyle(TPenStyle::psClear);
      c.Pen->SetWidth(3);
      const TPoint pts[] = {{1, 1}, {25, 8}, {4, 17}};
      c.Polyline(pts, 2);
      c.MoveTo(0, 0);
      c.LineTo(29, 19);
      c.Arc(2, 2, 27, 17, 27, 10, 2, 10);
      // Closed shapes also fill their inside, so from here on the brush must be clear as well as
      // the pen.
      c.Brush->SetStyle(TBrushStyle::bsClear);
      c.Rectangle(3, 3, 20, 15);
      c.Ellipse(3, 3, 20, 15);
      c.Polygon(pts, 2);
      c.RoundRect(1, 1, 28, 18, 8, 8);
      // Transparency works only on the library's path; the plain canvas would fill the bitmap with
      // this solid brush.
      if (gdiPlus) {
        c.Brush->SetStyle(TBrushStyle::bsSolid);
        c.Brush->SetTransparency(0);
        c.FillRect(platform::TRect{0, 0, 30, 20});
      }
    }
    EXPECT_EQ(Bytes(*b), before) << gdiPlus;
  }
}

// A High below 0 (no points, or a count gone wrong) draws nothing on either path, and never
// reads before the points.
TEST_F(DisplayCanvas, PolygonsAndPolylinesOfNoPointsDrawNothing) {
  for (bool gdiPlus : {false, true}) {
    auto b = Noise(30, 20);
    const std::vector<uint8_t> before = Bytes(*b);
    {
      TIECanvas c(*b->Canvas(), true, gdiPlus);
      c.Brush->SetStyle(TBrushStyle::bsSolid);
      const TPoint pts[] = {{1, 1}, {25, 8}, {4, 17}};
      // Starting at pts + 2 leaves two real points in front of the pointer, so a read at index -1
      // or -2 would find usable coordinates and could show up as changed pixels. INT32_MIN covers
      // arithmetic on the index at the end of its range.
      for (int32_t high : {-1, -2, -3, INT32_MIN}) {
        c.Polygon(pts + 2, high);
        c.Polyline(pts + 2, high);
      }
    }
    EXPECT_EQ(Bytes(*b), before) << gdiPlus;
  }
}

TEST_F(DisplayCanvas, CrossBrushesHatchOverATransparentBackground) {
  auto b = Noise(20, 12);
  const std::vector<uint8_t> before = Bytes(*b);
  {
    TIECanvas c(*b->Canvas(), false, true);
    c.Brush->SetColor(platform::clBlue);
    c.Brush->SetStyle(TBrushStyle::bsCross);
    c.FillRect(platform::TRect{2, 1, 18, 11});  // pixel centres 2..16, 1..9
  }
  const int32_t stride = platform::TDIBSurface::BytesPerRow(20, 24);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      // The hatch repeats every 8 pixels counted from the bitmap's origin, not from the
      // rectangle's corner. Within the filled area that gives columns 4 and 12 and row 4; every
      // other pixel must keep its noise.
      const bool on = x >= 2 && x <= 16 && y >= 1 && y <= 9 && (x % 8 == 4 || y % 8 == 4);
      if (on)
        EXPECT_EQ(Rgb(*b, x, y), (std::vector<uint8_t>{0, 0, 255})) << x << "," << y;
      else
        EXPECT_EQ(std::memcmp(b->ScanLine(y) + 3 * x, before.data() + size_t(y) * stride + 3 * x, 3), 0)
            << x << "," << y;
    }
}

// A corner size larger than the rectangle is the rectangle's size.
TEST_F(DisplayCanvas, RoundRectCornersAreLimitedToTheRectangle) {
  auto big = Noise(40, 30), exact = Noise(40, 30);
  const auto draw = [](platform::TBitmap& B, int32_t W, int32_t H) {
    TIECanvas c(*B.Canvas(), true, true);
    c.Pen->SetColor(platform::clWhite);
    c.Brush->SetColor(platform::clNavy);
    // The corners are given in reverse, so the limit of 20 x 20 has to come from the ordered
    // rectangle, 5..25 by 2..22.
    c.RoundRect(25, 22, 5, 2, W, H);
  };
  draw(*big, 500, 400);
  draw(*exact, 20, 20);
  EXPECT_EQ(Bytes(*big), Bytes(*exact));
  // Two untouched bitmaps would also be equal, so the navy center proves that the shape was drawn.
  EXPECT_EQ(Rgb(*big, 15, 12), (std::vector<uint8_t>{0, 0, 128}));
}

// Both paths draw the arc counter-clockwise from the start direction to the end direction.
TEST_F(DisplayCanvas, ArcsRunTheSameWayOnBothPaths) {
  auto plain = Noise(44, 44), lib = Noise(44, 44);
  // Serves for both bitmaps, since they start with the same noise.
  const std::vector<uint8_t> before = Bytes(*plain);
  BothPaths(*plain, *lib, true, [](TIECanvas& c) {
    c.Pen->SetColor(platform::clWhite);
    c.Arc(2, 2, 42, 42, 42, 22, 22, 2);  // from 3 o'clock up to 12 o'clock
  });
  // Looks at a 3 x 3 block because the two paths need not touch exactly the same pixels along the
  // curve.
  const auto changedNear = [&](platform::TBitmap& B, int32_t X, int32_t Y) {
    const int32_t stride = platform::TDIBSurface::BytesPerRow(44, 24);
    for (int32_t y = Y - 1; y <= Y + 1; ++y)
      for (int32_t x = X - 1; x <= X + 1; ++x)
        if (std::memcmp(B.ScanLine(y) + 3 * x, before.data() + size_t(y) * stride + 3 * x, 3) != 0) return true;
    return false;
  };
  for (platform::TBitmap* b : {plain.get(), lib.get()}) {
    // The circle has its center at (22, 22) and radius 20, so its diagonal points lie about 14
    // pixels away on each axis: (36, 8) is on the quarter drawn. An arc running the other way
    // would pass the two lower points instead.
    EXPECT_TRUE(changedNear(*b, 36, 8));    // upper right
    EXPECT_FALSE(changedNear(*b, 8, 36));   // lower left
    EXPECT_FALSE(changedNear(*b, 36, 36));  // lower right
  }
}

TEST_F(DisplayCanvas, TransparencyBlendsAndGreyStaysGreyOnEightBitSurfaces) {
  auto b = Noise(4, 1);
  std::memset(b->ScanLine(0), 0, 12);
  {
    TIECanvas c(*b->Canvas(), false, true);
    c.Brush->SetColor(platform::clWhite);
    // White over black at 51 of 255 gives 255 * 51 / 255 = 51 in each channel.
    c.Brush->SetTransparency(51);  // a fifth
    // The fill stops one pixel short of an exclusive edge, so right 3 covers columns 0 and 1, and
    // bottom 2 is needed to cover row 0.
    c.FillRect(platform::TRect{0, 0, 3, 2});
  }
  EXPECT_EQ(Rgb(*b, 0, 0), (std::vector<uint8_t>{51, 51, 51}));
  EXPECT_EQ(Rgb(*b, 2, 0), (std::vector<uint8_t>{0, 0, 0}));  // right edge left out

  auto g = Noise(40, 40, platform::TPixelFormat::pf8bit);
  {
    TIECanvas c(*g->Canvas(), true, true);
    c.Pen->SetStyle(TPenStyle::psClear);
    c.Brush->SetColor(platform::RGB(77, 77, 77));
    c.Ellipse(4, 4, 36, 36);
  }
  // The ellipse has its center at (20, 20) and radius 16. The corners of this square are at most
  // about 11.3 away, well inside the blended edge, so each pixel must be exactly 77.
  for (int32_t y = 12; y < 28; ++y)
    for (int32_t x = 12; x < 28; ++x) EXPECT_EQ(g->ScanLine(y)[x], 77) << x << "," << y;
}

TEST_F(DisplayCanvas, PenPositionFollowsLineToButNotDrawLine) {
  auto b = Noise(20, 20);
  TIECanvas c(*b->Canvas(), true, true);
  c.MoveTo(3, 4);
  // Draws between its own two points and leaves the stored position at (3, 4), while the LineTo
  // below moves it to its end point.
  c.DrawLine(0, 0, 10, 10);
  EXPECT_EQ(c.PenX, 3);
  EXPECT_EQ(c.PenY, 4);
  c.LineTo(15, 9);
  EXPECT_EQ(c.PenX, 15);
  EXPECT_EQ(c.PenY, 9);
}

// When the library refuses to make an object, construction fails with the object's message.
TEST_F(DisplayCanvas, CreationFailuresRaiseTheirMessages) {
  // The tests below replace entries in the global function table, so a working copy is kept to put
  // back.
  const TIEGDIPlusEntries saved = GDIPlus;
  auto b = Noise(8, 8);
  // Runs Make with whatever entry was replaced just before the call, compares the message, then
  // restores the whole table, so each case starts with one broken entry. ADD_FAILURE records the
  // error without leaving, so the table is restored also when nothing is thrown.
  const auto expectRaise = [&](auto&& Make, const std::string& Message) {
    try {
      Make();
      ADD_FAILURE() << "no exception for " << Message;
    } catch (const platform::Exception& e) {
      EXPECT_EQ(e.Message(), Message);
    }
    GDIPlus = saved;
  };
  GDIPlus.GdipCreateFromHDC = [](platform::HDC, platform::GpGraphics** G) {
    *G = nullptr;
    return platform::OutOfMemory;
  };
  expectRaise([&] { TIECanvas c(*b->Canvas(), true, true); }, "Cannot create TIECanvas. GdipCreateFromHDC failed.");
  // The canvas constructor also makes its pen and brush, so a failure in either one comes out of
  // constructing the canvas, with the message of the object that failed.
  GDIPlus.GdipCreatePen1 = [](platform::ARGB, float, int32_t, platform::GpPen** P) {
    *P = nullptr;
    return platform::OutOfMemory;
  };
  expectRaise([&] { TIECanvas c(*b->Canvas(), true, true); }, "Cannot create TIEPen. GdipCreatePen1 failed.");
  GDIPlus.GdipCreateSolidFill = [](platform::ARGB, platform::GpBrush** B) {
    *B = nullptr;
    return platform::OutOfMemory;
  };
  expectRaise([&] { TIECanvas c(*b->Canvas(), true, true); }, "Cannot create TIEBrush. GdipCreateSolidFill failed.");
  // This canvas is built with the restored table and must succeed; the hatch brush is requested
  // only when the style changes, so the failure then comes from SetStyle.
  TIECanvas c(*b->Canvas(), true, true);
  GDIPlus.GdipCreateHatchBrush = [](int32_t, platform::ARGB, platform::ARGB, platform::GpBrush** B) {
    *B = nullptr;
    return platform::OutOfMemory;
  };
  expectRaise([&] { c.Brush->SetStyle(TBrushStyle::bsDiagCross); }, "Cannot create TIEBrush. GdipCreateHatchBrush failed.");
}
