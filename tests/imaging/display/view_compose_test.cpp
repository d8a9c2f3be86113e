// The composition of layers and backgrounds into the back buffer, and the merging of
// layers; the ImageMagick comparisons run the tool on the same files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/io/ie_io.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/picture.h"
#include "tests/imaging/codecs/codec_test_pnm.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using testing_support::RunCommand;
using testing_support::TempDir;
using viewtest::ViewTest;

namespace {

TRGB At(TIEBitmap* B, int32_t X, int32_t Y) { return B->GetPixel24(X, Y); }
bool Is(const TRGB& P, uint8_t R, uint8_t G, uint8_t B) { return P.r == R && P.g == G && P.b == B; }

// A new layer of W x H at (X, Y) filled with one colour (red, green, blue).
TIELayer* AddLayer(TVoradIrView* V, int32_t W, int32_t H, int32_t X, int32_t Y, uint8_t R, uint8_t G, uint8_t B) {
  TIELayer* l = V->Layer(V->AddLayer());
  EXPECT_TRUE(l->Bitmap->Allocate(W, H, ie24RGB));
  l->Bitmap->Fill(double(uint32_t(R) | uint32_t(G) << 8 | uint32_t(B) << 16));
  l->PosX = X;
  l->PosY = Y;
  V->Update();
  return l;
}

// A hidden 8-bit mask layer of W x H at (X, Y), all 0, for the layer below it.
TIELayer* AddMaskLayer(TVoradIrView* V, int32_t W, int32_t H, int32_t X, int32_t Y) {
  TIELayer* mask = AddLayer(V, W, H, X, Y, 0, 0, 0);
  EXPECT_TRUE(mask->Bitmap->Allocate(W, H, ie8g));
  mask->Bitmap->Fill(0);
  mask->IsMask = true;
  mask->Visible = false;
  return mask;
}

void FillImage(TVoradIrView* V, int32_t W, int32_t H, uint8_t R, uint8_t G, uint8_t B) {
  EXPECT_TRUE(V->GetIEBitmap()->Allocate(W, H, ie24RGB));
  V->GetIEBitmap()->Fill(double(uint32_t(R) | uint32_t(G) << 8 | uint32_t(B) << 16));
  V->Update();
}

// Largest channel difference between an image and a reference of the same size; 1000 when
// the sizes differ.
int32_t MaxDiff(TIEBitmap& B, const codec_test::TRef& Ref, int32_t X0 = 0, int32_t Y0 = 0) {
  if (!Ref.Ok || X0 + Ref.Width > B.Width() || Y0 + Ref.Height > B.Height()) return 1000;
  int32_t worst = 0;
  for (int32_t y = 0; y < Ref.Height; ++y)
    for (int32_t x = 0; x < Ref.Width; ++x) {
      const TRGB p = B.GetPixel24(X0 + x, Y0 + y);
      const uint8_t* r = &Ref.RGB[(size_t(y) * Ref.Width + x) * 3];
      worst = std::max({worst, std::abs(p.r - r[0]), std::abs(p.g - r[1]), std::abs(p.b - r[2])});
    }
  return worst;
}

}  // namespace

// A layer at PosX = -10 widens the merge by 10 pixels on the left; layer 0 moves right.
TEST_F(ViewTest, RenderLayersToGrowsForLayersLeftOfLayerZero) {
  TVoradIrView* v = MakeView();
  v->SetBackground(0x00102030);
  FillImage(v, 30, 20, 200, 0, 0);
  AddLayer(v, 15, 6, -10, 4, 0, 0, 250);
  TIEBitmap out;
  v->RenderLayersTo(&out);
  ASSERT_EQ(out.Width(), 40);
  ASSERT_EQ(out.Height(), 20);
  EXPECT_TRUE(Is(At(&out, 0, 4), 0, 0, 250));    // the layer's left edge at x = 0
  EXPECT_TRUE(Is(At(&out, 14, 9), 0, 0, 250));
  EXPECT_TRUE(Is(At(&out, 15, 9), 200, 0, 0));   // layer 0 from x = 10
  EXPECT_TRUE(Is(At(&out, 10, 0), 200, 0, 0));
  EXPECT_TRUE(Is(At(&out, 9, 0), 0x30, 0x20, 0x10));  // new area: the background
  // The view's own geometry is back as it was.
  EXPECT_EQ(v->ZoomX, 100);
  EXPECT_EQ(v->BitmapWidth, 30);
}

TEST_F(ViewTest, FlattenLayersMergesIntoLayerZero) {
  TVoradIrView* v = MakeView();
  FillImage(v, 12, 8, 10, 20, 30);
  AddLayer(v, 4, 4, 2, 3, 255, 255, 0);
  v->FlattenLayers();
  ASSERT_EQ(v->GetLayerCount(), 1);
  TIEBitmap* b = v->GetIEBitmap();
  ASSERT_EQ(b->Width(), 12);
  EXPECT_TRUE(Is(At(b, 2, 3), 255, 255, 0));
  EXPECT_TRUE(Is(At(b, 6, 3), 10, 20, 30));
}

TEST_F(ViewTest, LayersBelowTheMinimumSizeAreNotDrawn) {
  TVoradIrView* v = MakeView();
  FillImage(v, 10, 10, 0, 0, 0);
  AddLayer(v, 1, 1, 4, 4, 255, 255, 255);
  TIEBitmap out;
  v->RenderLayersTo(&out);
  EXPECT_TRUE(Is(At(&out, 4, 4), 0, 0, 0));
  v->LayersMinDrawSize = 1;
  v->RenderLayersTo(&out);
  EXPECT_TRUE(Is(At(&out, 4, 4), 255, 255, 255));
}

// A mask layer right above a layer limits its alpha to the mask's grey levels.
TEST_F(ViewTest, MaskLayerLimitsTheLayerBelow) {
  TVoradIrView* v = MakeView();
  FillImage(v, 8, 4, 0, 0, 0);
  AddLayer(v, 8, 4, 0, 0, 200, 200, 200);
  TIELayer* mask = AddMaskLayer(v, 8, 4, 0, 0);
  for (int32_t x = 0; x < 8; ++x)
    for (int32_t y = 0; y < 4; ++y) mask->Bitmap->SetPixel8(x, y, x < 4 ? 0 : 255);
  TIEBitmap out;
  v->RenderLayersTo(&out);
  EXPECT_TRUE(Is(At(&out, 1, 1), 0, 0, 0));
  // Mask 255: alpha 255, which the renderer's blend (a / 256) leaves one step short.
  EXPECT_TRUE(Is(At(&out, 6, 1), 199, 199, 199));
}

// A mask layer that covers only part of its layer hides the rest of it: rows and columns
// outside the mask get alpha 0, not the mask's edge.
TEST_F(ViewTest, PartialMaskHidesWhatItDoesNotCover) {
  TVoradIrView* v = MakeView();
  FillImage(v, 20, 20, 0, 0, 0);
  AddLayer(v, 20, 20, 0, 0, 255, 255, 255);
  AddMaskLayer(v, 10, 5, 5, 5)->Bitmap->Fill(255);
  TIEBitmap out;
  v->RenderLayersTo(&out);
  EXPECT_EQ(At(&out, 8, 7).r, 254);  // under the mask: full alpha, one step short
  for (const auto& p : {platform::TPoint{8, 2}, platform::TPoint{8, 15}, platform::TPoint{2, 7},
                        platform::TPoint{17, 7}, platform::TPoint{1, 1}})
    EXPECT_EQ(At(&out, p.X, p.Y).r, 0) << p.X << "," << p.Y;
}

// Outside layer 0: mode 1 caps the layer's alpha, mode 2 checkers grey on even coordinate
// sums, mode 3 lightens.
TEST_F(ViewTest, LayersOutsideModes) {
  TVoradIrView* v = MakeView(60, 40);
  v->SetBackground(0);
  FillImage(v, 10, 10, 100, 100, 100);
  AddLayer(v, 10, 4, 6, 2, 0, 0, 255);  // four columns lie right of layer 0
  v->SetZoomProperty(100);
  v->LayersOutsideValue = 60;

  v->LayersOutsideMode = 1;
  TIEBitmap out;
  v->RenderLayersTo(&out);
  ASSERT_EQ(out.Width(), 16);
  // Inside layer 0 the layer keeps alpha 255; the renderer's blend divides by 256, so full
  // blue over black lands one step short.
  EXPECT_TRUE(Is(At(&out, 8, 3), 0, 0, 254));
  // Alpha 60 over the background (black).
  EXPECT_EQ(At(&out, 13, 3).b, 255 * 60 / 256);
  EXPECT_EQ(At(&out, 13, 3).r, 0);

  for (uint8_t mode : {2, 3}) {
    v->LayersOutsideMode = mode;
    v->Update();
    v->Paint();
    TIEBitmap* bb = v->BackBuffer();
    const int32_t* d = v->Layer(0)->DrawnRect;
    const int32_t l = d[0], t = d[1];
    const TRGB inside = At(bb, l + 2, t + 2);
    EXPECT_TRUE(Is(inside, 100, 100, 100)) << int(mode);
    const int32_t y = t + 3, xEven = l + 12 + ((l + 12 + y) % 2), xOdd = xEven + 1;
    if (mode == 2) {
      EXPECT_TRUE(Is(At(bb, xEven, y), 128, 128, 128));
      EXPECT_TRUE(Is(At(bb, xOdd, y), 0, 0, 255));
    } else {
      EXPECT_TRUE(Is(At(bb, xEven, y), 60, 60, 255));
      EXPECT_TRUE(Is(At(bb, 0, 0), 60, 60, 60));  // the background outside is lightened too  // the background outside is lightened too
    }
  }
}

// A layer turned by 90 degrees is drawn from its turned copy, placed around its centre.
TEST_F(ViewTest, RotatedLayerIsDrawnTurned) {
  TVoradIrView* v = MakeView();
  FillImage(v, 20, 20, 0, 0, 0);
  TIELayer* l = AddLayer(v, 8, 2, 6, 9, 255, 0, 0);
  l->SetRotation(90);
  TIEBitmap out;
  v->RenderLayersTo(&out);
  // 8 x 2 turned around its centre: a vertical bar 2 wide and 8 high around (10, 10).
  int32_t minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (int32_t y = 0; y < out.Height(); ++y)
    for (int32_t x = 0; x < out.Width(); ++x)
      if (At(&out, x, y).r > 200) {  // drawn through its turned alpha: 254
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  EXPECT_EQ(maxX - minX + 1, 2);
  EXPECT_EQ(maxY - minY + 1, 8);
  EXPECT_NEAR((minX + maxX) / 2.0, 10, 1);
  EXPECT_NEAR((minY + maxY) / 2.0, 10, 1);
  EXPECT_EQ(l->Rotation(), 90);
  EXPECT_EQ(l->PosX, 6);  // the placement of the pass is put back
}

// A rotated layer shown far larger than the view is turned at what the view shows, not at its
// shown size (a 4 x 4 image shown at 3000 x 3000 was turned as 9 megapixels on every paint);
// it still covers the view with its colour.
TEST_F(ViewTest, RotatedLayerIsTurnedAtTheSizeTheViewShows) {
  for (const int32_t zoom : {100, 25}) {
    SCOPED_TRACE(zoom);
    TVoradIrView* v = MakeView(100, 100);
    FillImage(v, 20, 20, 0, 0, 0);
    TIELayer* l = AddLayer(v, 4, 4, -1500, -1500, 0, 0, 255);
    l->Width = l->Height = 3000;
    l->SetRotation(30);
    v->SetZoom(zoom);
    v->BackBufferDirty = true;
    v->Paint();
    TIEBitmap* bb = v->BackBuffer();
    // The copy's columns: at most the view's, or the shown size times the zoom.
    EXPECT_LE(l->DrawnRect[6], std::min(bb->Width(), 3000 * zoom / 100) * 3 / 2);
    EXPECT_GT(l->DrawnRect[6], 0);
    EXPECT_EQ(l->Width, 3000);  // the shown size of the pass is put back
    if (zoom == 100) {
      const TRGB p = At(bb, 50, 50);  // drawn through its turned alpha: 254
      EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b > 250);
    }
    delete Form;
    Form = nullptr;
  }
}

// A magnifier layer shows the area around its centre enlarged by its rate, stretched from layer
// 0 (source 0) or copied from what is composed under it (source 1); an ellipse leaves its
// corners to the layers below. Its own image follows its shown size, but never beyond what the
// view can show: a size of 20000 columns (layers files may store up to 2^24) keeps the image
// within the view.
TEST_F(ViewTest, MagnifierLayers) {
  const struct {
    uint8_t Source, Shape;
    int32_t Width, Height;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 20, 20}, {1, 0, 20000, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Source) << " " << int(c.Shape) << " " << c.Width);
    TVoradIrView* v = MakeView(200, 200);
    v->SetCenter(false);
    LoadPattern(v, 100, 100);
    TIELayer* m = AddLayer(v, 20, 20, 40, 40, 255, 0, 255);
    m->Magnifier.Enabled = true;
    m->Magnifier.Rate = 2;
    m->Magnifier.Source = c.Source;
    m->Magnifier.Shape = c.Shape;
    m->Width = c.Width;
    m->Height = c.Height;
    v->SetLayersCurrent(0);
    v->BackBufferDirty = true;
    v->Paint();
    TIEBitmap* bb = v->BackBuffer();
    TIEBitmap* image = v->Layer(0)->Bitmap;
    if (c.Width > 100) {
      EXPECT_LE(m->Bitmap->Width(), bb->Width());
      EXPECT_EQ(m->Bitmap->Height(), 40);
      continue;
    }
    // Centre (50, 50); ten screen pixels around it fill the twenty of the layer.
    const TRGB corner = At(bb, 40, 40), inside = At(bb, 50, 50);
    if (c.Shape == 1) {
      EXPECT_TRUE(Is(corner, At(image, 40, 40).r, At(image, 40, 40).g, At(image, 40, 40).b));
    } else {
      EXPECT_TRUE(Is(corner, At(image, 45, 45).r, At(image, 45, 45).g, At(image, 45, 45).b));
    }
    EXPECT_TRUE(Is(inside, At(image, 50, 50).r, At(image, 50, 50).g, At(image, 50, 50).b));
    // The last column: the area's last (source 1) or the column after it (source 0 takes
    // the area's right edge in).
    const int32_t last = c.Source == 1 ? 54 : 55;
    if (c.Shape == 0) {
      EXPECT_TRUE(Is(At(bb, 59, 50), At(image, last, 50).r, At(image, last, 50).g, At(image, last, 50).b));
    }
    EXPECT_TRUE(Is(At(bb, 61, 50), At(image, 61, 50).r, At(image, 61, 50).g, At(image, 61, 50).b));
    delete Form;
    Form = nullptr;
  }
}

// A magnifier whose image cannot take 24-bit pixels (8-bit grey in a GUI bitmap, as a mask
// layer's image is made, which that storage cannot convert) is left as it is instead of having
// 24-bit rows written into its 8-bit ones.
TEST_F(ViewTest, MagnifierWhoseImageCannotTakeTwentyFourBits) {
  TVoradIrView* v = MakeView(200, 200);
  v->SetCenter(false);
  LoadPattern(v, 100, 100);
  TIELayer* m = AddLayer(v, 20, 20, 40, 40, 255, 0, 255);
  EXPECT_TRUE(m->Bitmap->SetLocation(ieTBitmap));
  ASSERT_TRUE(m->Bitmap->Allocate(51, 46, ie8g));
  m->Bitmap->Fill(77);
  m->Magnifier.Enabled = true;
  v->SetLayersCurrent(0);
  v->BackBufferDirty = true;
  v->Paint();
  EXPECT_EQ(m->Bitmap->PixelFormat(), ie8g);
  ASSERT_EQ(m->Bitmap->Width(), 51);
  for (int32_t y = 0; y < 46; ++y)
    for (int32_t x = 0; x < 51; ++x) ASSERT_EQ(m->Bitmap->GetPixel8(x, y), 77) << x << "," << y;
}

// ClipToBackground draws only the part of a layer that lies over layer 0.
TEST_F(ViewTest, ClipToBackgroundCutsTheLayerAtLayerZero) {
  for (bool clip : {false, true}) {
    TVoradIrView* v = MakeView(200, 200);
    v->SetCenter(false);
    v->SetBackground(0);
    FillImage(v, 100, 60, 10, 10, 10);
    TIELayer* l = AddLayer(v, 30, 10, 85, -5, 0, 0, 250);
    l->ClipToBackground = clip;
    v->SetLayersCurrent(0);
    v->BackBufferDirty = true;
    v->Paint();
    TIEBitmap* bb = v->BackBuffer();
    EXPECT_TRUE(Is(At(bb, 90, 2), 0, 0, 250)) << clip;
    EXPECT_TRUE(Is(At(bb, 105, 2), 0, 0, clip ? 0 : 250)) << clip;
    EXPECT_TRUE(Is(At(bb, 90, 6), 10, 10, 10)) << clip;
    EXPECT_EQ(l->DrawnRect[0], 85) << clip;
    EXPECT_EQ(l->DrawnRect[2], clip ? 15 : 30) << clip;
    delete Form;
    Form = nullptr;
  }
}

// --- backgrounds -----------------------------------------------------------------------------

namespace {
// The background painter on a 24-bit GUI bitmap of W x H, an image rectangle given.
std::unique_ptr<TIEBitmap> Painted(TIEBackgroundStyle Style, TColor Color, int32_t W, int32_t H,
                                   platform::TRect Image, platform::TBrushStyle Chess = platform::TBrushStyle::bsSolid) {
  auto b = std::make_unique<TIEBitmap>();
  EXPECT_TRUE(b->SetLocation(ieTBitmap));
  EXPECT_TRUE(b->Allocate(W, H, ie24RGB));
  b->Fill(0x123456);
  IEPaintBackground(false, b->GetCanvas(), b->GetTBitmap(), Style, Color, 0, 0, W, H, Image.Left, Image.Top,
                    Image.Right, Image.Bottom, 16, Chess);
  return b;
}
}  // namespace

TEST(ViewBackground, ChessboardCellsOfBothKinds) {
  const platform::TRect none = platform::Rect(0, 0, 0, 0);
  // Pixel kind: the first cell is 17 x 17 in the colour, the next 16 wide inverted.
  auto px = Painted(iebsChessboard, 0xFFFFFF, 60, 40, none);
  EXPECT_TRUE(Is(At(px.get(), 16, 16), 255, 255, 255));
  EXPECT_TRUE(Is(At(px.get(), 17, 0), 0, 0, 0));
  EXPECT_TRUE(Is(At(px.get(), 32, 0), 0, 0, 0));
  EXPECT_TRUE(Is(At(px.get(), 33, 0), 255, 255, 255));
  EXPECT_TRUE(Is(At(px.get(), 0, 17), 0, 0, 0));
  EXPECT_TRUE(Is(At(px.get(), 17, 17), 255, 255, 255));
  // Brush kind (any other brush style): 16 x 16 cells, the first one inverted.
  auto br = Painted(iebsChessboard, 0xFFFFFF, 60, 40, none, platform::TBrushStyle::bsClear);
  EXPECT_TRUE(Is(At(br.get(), 15, 15), 0, 0, 0));
  EXPECT_TRUE(Is(At(br.get(), 16, 0), 255, 255, 255));
  EXPECT_TRUE(Is(At(br.get(), 0, 16), 255, 255, 255));
  EXPECT_TRUE(Is(At(br.get(), 16, 16), 0, 0, 0));
}

TEST(ViewBackground, PhotoLikeFramesTheImageOnGrey) {
  const platform::TRect image = platform::Rect(10, 8, 42, 30);
  auto b = Painted(iebsPhotoLike, 0xFFFFFF, 60, 40, image);
  EXPECT_TRUE(Is(At(b.get(), 2, 2), 0xB0, 0xB0, 0xB0));
  EXPECT_TRUE(Is(At(b.get(), 59, 39), 0xB0, 0xB0, 0xB0));
  EXPECT_TRUE(Is(At(b.get(), 9, 7), 0, 0, 0));    // the outline, one pixel outside the image
  EXPECT_TRUE(Is(At(b.get(), 42, 30), 0, 0, 0));
  EXPECT_TRUE(Is(At(b.get(), 10, 8), 255, 255, 255));  // the chessboard from the image's corner
  EXPECT_TRUE(Is(At(b.get(), 27, 8), 0, 0, 0));
  EXPECT_TRUE(Is(At(b.get(), 8, 20), 0xB0, 0xB0, 0xB0));  // none outside the image
}

TEST(ViewBackground, DiagonalsAreInvertedAndCroppedNeedsTwoPixels) {
  auto d = Painted(iebsDiagonals, 0xFFFFFF, 20, 20, platform::Rect(0, 0, 0, 0));
  EXPECT_TRUE(Is(At(d.get(), 5, 5), 0, 0, 0));
  EXPECT_TRUE(Is(At(d.get(), 15, 5), 0, 0, 0));  // from (20, 0) towards (0, 20), the end left out
  EXPECT_TRUE(Is(At(d.get(), 14, 5), 255, 255, 255));
  EXPECT_TRUE(Is(At(d.get(), 5, 6), 255, 255, 255));
  auto c = Painted(iebsCropped, 0xFFFFFF, 20, 20, platform::Rect(5, 5, 6, 6));
  const uint32_t face = platform::ColorToRGB(platform::clBtnFace);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x)
      ASSERT_TRUE(Is(At(c.get(), x, y), face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF)) << x << "," << y;
}

// The gradient runs from the colour at the top to the end colour at the bottom; the shadow
// styles darken beside and below the image only; a wallpaper is drawn once, stretched or
// tiled from (0, 0) over the style.
TEST(ViewBackground, GradientShadowsAndWallpaper) {
  platform::TBitmap tile;
  tile.SetPixelFormat(platform::TPixelFormat::pf24bit);
  tile.SetSize(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) tile.Canvas()->SetPixels(x, y, TColor(0x10 * (x + 1) + 0x1000 * (y + 1)));
  platform::TPicture picture;
  picture.SetBitmap(&tile);
  const auto tileAt = [](int32_t X, int32_t Y) { return TRGB{0, uint8_t(0x10 * (Y + 1)), uint8_t(0x10 * (X + 1))}; };
  const platform::TRect image = platform::Rect(10, 10, 40, 30);
  const auto paint = [&](TIEBackgroundStyle Style, TIEWallPaperStyle Wall, bool WithWall) {
    auto b = std::make_unique<TIEBitmap>();
    EXPECT_TRUE(b->SetLocation(ieTBitmap));
    EXPECT_TRUE(b->Allocate(60, 40, ie24RGB));
    b->Fill(0x123456);
    IEPaintBackground(false, b->GetCanvas(), b->GetTBitmap(), Style, 0xFFFFFF, 0, 0, 60, 40, image.Left, image.Top,
                      image.Right, image.Bottom, 16, platform::TBrushStyle::bsSolid, 0xFF0000,
                      WithWall ? &picture : nullptr, Wall);
    return b;
  };
  const auto white = [](const TRGB& P) { return Is(P, 255, 255, 255); };

  auto g = paint(iebsGradient, iewoNormal, false);
  EXPECT_TRUE(white(At(g.get(), 30, 0)));
  EXPECT_LE(At(g.get(), 30, 39).r, 10);
  EXPECT_LE(At(g.get(), 30, 39).g, 10);
  EXPECT_EQ(At(g.get(), 30, 39).b, 255);
  EXPECT_NEAR(At(g.get(), 30, 20).r, 128, 12);
  EXPECT_EQ(At(g.get(), 0, 20).r, At(g.get(), 59, 20).r);  // rows are even

  for (TIEBackgroundStyle style : {iebsCropShadow, iebsSoftShadow}) {
    auto s = paint(style, iewoNormal, false);
    EXPECT_LT(At(s.get(), 41, 20).r, 255) << int(style);  // right of the image
    EXPECT_LT(At(s.get(), 25, 31).r, 255) << int(style);  // below it
    EXPECT_TRUE(white(At(s.get(), 1, 1))) << int(style);
    EXPECT_TRUE(white(At(s.get(), 58, 2))) << int(style);
  }

  auto normal = paint(iebsSolid, iewoNormal, true);
  auto tiled = paint(iebsSolid, iewoTile, true);
  auto stretched = paint(iebsSolid, iewoStretch, true);
  for (int32_t y = 0; y < 40; y += 3)
    for (int32_t x = 0; x < 60; x += 5) {
      const TRGB t = tileAt(x % 3, y % 2);
      ASSERT_TRUE(Is(At(tiled.get(), x, y), t.r, t.g, t.b)) << x << "," << y;
      const TRGB n = x < 3 && y < 2 ? tileAt(x, y) : TRGB{255, 255, 255};
      ASSERT_TRUE(Is(At(normal.get(), x, y), n.r, n.g, n.b)) << x << "," << y;
      const TRGB st = tileAt(x / 20, y / 20);
      ASSERT_TRUE(Is(At(stretched.get(), x, y), st.r, st.g, st.b)) << x << "," << y;
    }
}

// Changing the wallpaper or its style refreshes the view: the next paint composes anew.
TEST_F(ViewTest, WallpaperChangesRefreshTheView) {
  TVoradIrView* v = MakeView(100, 100);
  v->SetBackground(0xFFFFFF);
  FillImage(v, 20, 20, 0, 0, 0);
  platform::TBitmap tile;
  tile.SetPixelFormat(platform::TPixelFormat::pf24bit);
  tile.SetSize(4, 4);
  tile.Canvas()->Brush()->SetColor(0x00FF00);
  tile.Canvas()->FillRect(platform::Rect(0, 0, 4, 4));
  platform::TPicture picture;
  picture.SetBitmap(&tile);
  v->Paint();
  EXPECT_FALSE(v->BackBufferDirty);
  v->SetWallPaper(&picture);
  EXPECT_TRUE(v->BackBufferDirty);
  v->Paint();
  EXPECT_TRUE(Is(At(v->BackBuffer(), 2, 2), 0, 255, 0));
  EXPECT_TRUE(Is(At(v->BackBuffer(), 10, 10), 255, 255, 255));
  v->SetWallPaperStyle(iewoTile);
  EXPECT_EQ(v->WallPaperStyle(), iewoTile);
  EXPECT_TRUE(v->BackBufferDirty);
  v->Paint();
  EXPECT_TRUE(Is(At(v->BackBuffer(), 10, 10), 0, 255, 0));
  v->SetWallPaper(nullptr);
  v->Paint();
  EXPECT_TRUE(Is(At(v->BackBuffer(), 2, 2), 255, 255, 255));
}

// Zoomed in on a strip so wide that its zoomed width passes the 32-bit range, a layer's far
// edge lies where the conversions saturate: its placement stays inside the range (the nudge
// onto its pixels overflowed) and the layer is drawn.
TEST_F(ViewTest, LayerOfAStripPastTheThirtyTwoBitRangeAtTheLargestZoom) {
  TVoradIrView* v = MakeView(100, 100);
  FillImage(v, 3000000, 1, 200, 0, 0);
  TIELayer* l = AddLayer(v, 3000000, 1, 0, 0, 0, 255, 0);
  v->SetZoomProperty(IEMaxZoom);
  v->SetViewX(2000000000);
  ASSERT_GT(v->ViewX, 1000000000);
  v->Paint();
  EXPECT_GE(l->ScreenRect.Right, l->ScreenRect.Left);
  EXPECT_GT(l->DrawnRect[2], 0);
  EXPECT_TRUE(Is(At(v->BackBuffer(), 5, 0), 0, 255, 0));
}

// A tiled wallpaper whose graphic has no width or height (an enhanced metafile whose frame is
// 0.1 mm wide rounds to 0 pixels) covers nothing: the paint ends, the background shows.
TEST_F(ViewTest, TiledWallpaperOfNoSizePaintsNothing) {
  std::ifstream in(testing_support::FixturePath("graphics/metafile/shapes.emf"), std::ios::binary);
  const std::vector<uint8_t> emf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(emf.size(), 40u);
  for (const size_t edge : {size_t(32), size_t(36)}) {
    SCOPED_TRACE(edge == 32 ? "0.1 mm wide" : "0.1 mm high");
    // The frame in 0.01 mm (left, top, right, bottom at 24): its right or bottom edge moved to
    // 10 past its left or top.
    std::vector<uint8_t> bytes = emf;
    const size_t from = edge - 8;
    const uint32_t moved = (uint32_t(bytes[from]) | uint32_t(bytes[from + 1]) << 8 | uint32_t(bytes[from + 2]) << 16 |
                        uint32_t(bytes[from + 3]) << 24) + 10;
    for (size_t k = 0; k < 4; ++k) bytes[edge + k] = uint8_t(moved >> (8 * k));
    platform::TMetafile mf;
    mf.LoadFromBytes(bytes.data(), bytes.size());
    ASSERT_EQ(edge == 32 ? mf.Width() : mf.Height(), 0);
    platform::TPicture picture;
    picture.SetGraphic(&mf);
    TVoradIrView* v = MakeView(100, 100);
    v->SetBackground(0x00336699);
    FillImage(v, 20, 20, 0, 0, 0);
    v->SetWallPaper(&picture);
    v->SetWallPaperStyle(iewoTile);
    v->Paint();
    EXPECT_TRUE(Is(At(v->BackBuffer(), 2, 2), 0x99, 0x66, 0x33));
    delete Form;
    Form = nullptr;
  }
}

// --- against ImageMagick ----------------------------------------------------------------------

namespace {
struct TMagickFiles {
  TempDir Dir;
  std::string Path(const std::string& N) const { return Dir.Path() + "/" + N; }
  codec_test::TRef Run(const std::string& Args) {
    RunCommand("convert " + Args + " -depth 8 ppm:'" + Path("want.ppm") + "' 2>&1");
    return codec_test::ReadPNM(Path("want.ppm"));
  }
};

void LoadInto(TVoradIrView* V, const std::string& File) {
  V->GetIO()->LoadFromFile(File);
  V->Update();
}
}  // namespace

// Opaque layers merge exactly as ImageMagick composes the same files.
TEST_F(ViewTest, RenderLayersToEqualsImageMagickCompositeInterop) {
  TMagickFiles f;
  RunCommand("convert -size 40x30 gradient:'#ff8000-#0040c0' -depth 8 -type TrueColor '" + f.Path("base.png") + "'");
  RunCommand("convert -size 20x15 plasma:fractal -seed 5 -depth 8 -type TrueColor '" + f.Path("top.png") + "'");
  TVoradIrView* v = MakeView();
  v->SetBackground(0x00102030);
  LoadInto(v, f.Path("base.png"));
  ASSERT_EQ(v->AddLayer(), 1);
  LoadInto(v, f.Path("top.png"));
  v->GetCurrentLayer()->PosX = -10;
  v->GetCurrentLayer()->PosY = 5;
  TIEBitmap out;
  v->RenderLayersTo(&out);
  const codec_test::TRef want = f.Run("-size 50x30 xc:'#302010' '" + f.Path("base.png") + "' -geometry +10+0 -composite '" +
                                      f.Path("top.png") + "' -geometry +0+5 -composite");
  ASSERT_TRUE(want.Ok);
  EXPECT_EQ(out.Width(), want.Width);
  EXPECT_EQ(MaxDiff(out, want), 0);
}

// Translucent layers (alpha, and alpha capped by the opacity) within one level of
// ImageMagick's "over".
TEST_F(ViewTest, TranslucentLayersMatchImageMagickOverInterop) {
  TMagickFiles f;
  RunCommand("convert -size 32x24 gradient:'#10e0a0-#f02000' -depth 8 -type TrueColor '" + f.Path("base.png") + "'");
  RunCommand("convert -size 20x16 gradient:'#ffff00-#0000ff' -alpha set -channel A -fx 'i/w' +channel -depth 8 "
             "-type TrueColorAlpha '" + f.Path("top.png") + "'");
  for (int32_t opacity : {255, 128}) {
    TVoradIrView* v = MakeView();
    LoadInto(v, f.Path("base.png"));
    ASSERT_EQ(v->AddLayer(), 1);
    LoadInto(v, f.Path("top.png"));
    ASSERT_TRUE(v->GetIEBitmap()->HasAlphaChannel());
    v->GetCurrentLayer()->PosX = 6;
    v->GetCurrentLayer()->PosY = 4;
    v->GetCurrentLayer()->Opacity = opacity;
    TIEBitmap out;
    v->RenderLayersTo(&out);
    // The layer's opacity caps its alpha (the renderer blends with min(opacity, alpha)).
    const std::string top = "\\( '" + f.Path("top.png") + "' -channel A -fx 'min(u," + std::to_string(opacity) +
                            "/255)' +channel \\)";
    const codec_test::TRef want = f.Run("'" + f.Path("base.png") + "' " + top + " -geometry +6+4 -compose over -composite");
    EXPECT_LE(MaxDiff(out, want), 1) << opacity;
    delete Form;
    Form = nullptr;
  }
}

// The back buffer at 200 % with rfNone is ImageMagick's -scale 200% of the merge, cropped
// to the scrolled window.
TEST_F(ViewTest, BackBufferAtTwiceIsImageMagickScaleInterop) {
  TMagickFiles f;
  RunCommand("convert -size 80x60 plasma:fractal -seed 3 -depth 8 -type TrueColor '" + f.Path("base.png") + "'");
  RunCommand("convert -size 12x9 gradient:'#ff0000-#00ff00' -depth 8 -type TrueColor '" + f.Path("top.png") + "'");
  TVoradIrView* v = MakeView(100, 100);
  v->SetZoomFilter(rfBicubic);  // a placed layer at 100 % draws unfiltered; zoomed ones use rfNone below
  LoadInto(v, f.Path("base.png"));
  ASSERT_EQ(v->AddLayer(), 1);
  LoadInto(v, f.Path("top.png"));
  v->GetCurrentLayer()->PosX = 30;
  v->GetCurrentLayer()->PosY = 21;
  v->SetZoomFilter(rfNone);
  v->SetZoomProperty(200);
  v->SetViewXY(40, 30);
  v->Paint();
  ASSERT_EQ(v->ViewX, 40);
  ASSERT_EQ(v->ImageOffsetX, 0);
  const codec_test::TRef want = f.Run("'" + f.Path("base.png") + "' '" + f.Path("top.png") +
                                      "' -geometry +30+21 -composite -scale 200% -crop " +
                                      std::to_string(v->ExtentX()) + "x" + std::to_string(v->ExtentY()) + "+40+30 +repage");
  ASSERT_TRUE(want.Ok);
  EXPECT_EQ(MaxDiff(*v->BackBuffer(), want), 0);
}
