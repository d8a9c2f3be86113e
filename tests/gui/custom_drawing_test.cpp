// Custom-drawn controls: Paint draws through the canvas onto the window surface, and
// the window shows exactly those pixels.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/screen_capture.h"

using namespace platform;

namespace {

// Quarters in four colours and a one-pixel black frame.
class TQuarters : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  int Paints = 0;
  // Index i gives column i % 2 and row i / 2. At 40 x 20, i = 3 fills from (20, 10) to the far
  // corner. The frame comes last, over the fills, and takes the brush colour, so black has to be
  // set first.
  void Paint() override {
    ++Paints;
    TCanvas* c = Canvas();
    const int32_t w = ClientWidth(), h = ClientHeight();
    const TColor colours[4] = {clRed, clLime, clBlue, static_cast<TColor>(0x00336699)};
    for (int i = 0; i < 4; ++i) {
      c->Brush()->SetColor(colours[i]);
      c->FillRect(Bounds((i % 2) * w / 2, (i / 2) * h / 2, w / 2, h / 2));
    }
    c->Brush()->SetColor(clBlack);
    c->FrameRect(Rect(0, 0, w, h));
  }
};

// Turns a TColor into a surface pixel with alpha forced to full. The tests mostly force alpha on
// the surface side too, so that only the colour is compared.
uint32_t Px(TColor C) { return 0xFF000000u | ColorToPixel(C); }

class CustomDrawingTest : public guitest::GuiTest {};

TEST_F(CustomDrawingTest, PaintIsCallableDirectlyAndDrawsOnTheSurface) {
  TQuarters q(nullptr);
  q.SetBounds(0, 0, 40, 20);
  // The message alone makes the control paint, without a form or a visible window.
  q.Perform(WM_PAINT);
  const TWindowSurface& s = q.Surface();
  ASSERT_EQ(s.Width(), 40);
  ASSERT_EQ(s.Height(), 20);
  EXPECT_EQ(s.Pixel(0, 0) | 0xFF000000u, Px(clBlack));
  EXPECT_EQ(s.Pixel(5, 5) | 0xFF000000u, Px(clRed));
  EXPECT_EQ(s.Pixel(25, 5) | 0xFF000000u, Px(clLime));
  EXPECT_EQ(s.Pixel(5, 15) | 0xFF000000u, Px(clBlue));
  // A TColor keeps red in its low byte and a surface pixel keeps blue there, so 0x336699 comes out
  // as 0x996633.
  EXPECT_EQ(s.Pixel(25, 15) | 0xFF000000u, 0xFF996633u);
}

TEST_F(CustomDrawingTest, TheWindowShowsTheCanvasPixelsExactly) {
  TForm* f = MakeForm(200, 100);
  auto* q = new TQuarters(f);
  q->SetBounds(10, 10, 64, 32);
  q->SetParent(f);
  f->Show();
  // Brings the surface up to date before the window is grabbed, so both hold the same picture.
  q->Repaint();
  TWindowSurface shot;
  ASSERT_TRUE(GrabControl(q, shot));
  ASSERT_EQ(shot.Width(), 64);
  ASSERT_EQ(shot.Height(), 32);
  // Counting the differences gives one result for all 64 x 32 pixels instead of a failure for
  // each.
  int32_t diffs = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x)
      diffs += (shot.Pixel(x, y) | 0xFF000000u) != (q->Surface().Pixel(x, y) | 0xFF000000u);
  EXPECT_EQ(diffs, 0);
}

TEST_F(CustomDrawingTest, InvalidateMarksWithoutPaintingAndUpdatePaintsOnce) {
  TForm* f = MakeForm(200, 100);
  auto* q = new TQuarters(f);
  q->SetBounds(0, 0, 20, 20);
  q->SetParent(f);
  f->Show();
  // Clears any paint left over from showing the form, so the count below starts from a settled
  // state.
  q->Update();
  const int before = q->Paints;
  q->Invalidate();
  EXPECT_TRUE(q->PaintPending());
  EXPECT_EQ(q->Paints, before);
  q->Update();
  // The pending mark yields one paint and is then gone, which is why another Update adds nothing.
  EXPECT_EQ(q->Paints, before + 1);
  EXPECT_FALSE(q->PaintPending());
  q->Update();  // nothing marked
  EXPECT_EQ(q->Paints, before + 1);
  // The background is never erased for a paint.
  EXPECT_EQ(q->Perform(WM_ERASEBKGND), 1);
}

TEST_F(CustomDrawingTest, SurfaceFollowsTheClientSizeAndBorder) {
  TQuarters q(nullptr);
  q.SetBounds(0, 0, 30, 30);
  q.SetBorderSize(2);
  q.Perform(WM_PAINT);
  // The border takes 2 pixels on each side: 30 - 4 = 26. After the resize the surface is 50 - 4 =
  // 46 by 10 - 4 = 6.
  EXPECT_EQ(q.Surface().Width(), 26);
  q.SetBounds(0, 0, 50, 10);
  q.Perform(WM_PAINT);
  EXPECT_EQ(q.Surface().Width(), 46);
  EXPECT_EQ(q.Surface().Height(), 6);
}

TEST_F(CustomDrawingTest, PanelsDrawTheirBevel) {
  TPanel p(nullptr);
  p.SetBounds(0, 0, 10, 10);
  p.Perform(WM_PAINT);
  EXPECT_EQ(p.Surface().Pixel(0, 0), 0xFFFFFFFFu);    // raised: light top-left
  EXPECT_EQ(p.Surface().Pixel(9, 9), 0xFFA0A0A0u);    // dark bottom-right
  EXPECT_EQ(p.Surface().Pixel(5, 5), Px(clBtnFace));   // face
}

TEST_F(CustomDrawingTest, ImageShowsItsPictureAndRepaintsWhenItChanges) {
  TImage img(nullptr);
  img.SetBounds(0, 0, 8, 8);
  img.SetColor(clWhite);
  TBitmap* bmp = img.Picture()->Bitmap();
  bmp->SetPixelFormat(TPixelFormat::pf24bit);
  bmp->SetSize(4, 4);
  bmp->Canvas()->Brush()->SetColor(clBlue);
  bmp->Canvas()->FillRect(Rect(0, 0, 4, 4));
  // Nothing invalidates the image explicitly here; drawing on the bitmap's canvas has to mark it
  // for painting.
  img.Update();
  EXPECT_EQ(img.Surface().Pixel(1, 1) | 0xFF000000u, Px(clBlue));
  // Uncentred, the 4 x 4 bitmap covers only pixels 0 to 3, so the control's own colour shows here.
  EXPECT_EQ(img.Surface().Pixel(6, 6) | 0xFF000000u, Px(clWhite));
  img.SetCenter(true);
  img.Update();
  // Centred, the picture starts at (8 - 4) / 2 = 2 and covers 2 to 5, so (1, 1) turns into
  // background.
  EXPECT_EQ(img.Surface().Pixel(1, 1) | 0xFF000000u, Px(clWhite));
  EXPECT_EQ(img.Surface().Pixel(3, 3) | 0xFF000000u, Px(clBlue));
  img.SetStretch(true);
  img.Update();
  // Stretched, the picture reaches the corners, even with centring still on.
  EXPECT_EQ(img.Surface().Pixel(7, 0) | 0xFF000000u, Px(clBlue));
}

TEST_F(CustomDrawingTest, SpeedButtonDrawsTheFirstGlyphCentred) {
  TSpeedButton b(nullptr);
  b.SetBounds(0, 0, 24, 24);
  TBitmap g;
  g.SetPixelFormat(TPixelFormat::pf24bit);
  g.SetSize(16, 8);  // two 8 x 8 states
  g.Canvas()->Brush()->SetColor(clRed);
  g.Canvas()->FillRect(Rect(0, 0, 8, 8));
  g.Canvas()->Brush()->SetColor(clLime);
  g.Canvas()->FillRect(Rect(8, 0, 16, 8));
  b.SetGlyph(&g);
  // Splits the 16-pixel bitmap into two 8-pixel states, of which the enabled button shows the
  // first.
  b.NumGlyphs = 2;
  b.Update();
  EXPECT_EQ(b.Surface().Pixel(8, 8) | 0xFF000000u, Px(clRed));
  // The glyph starts at (24 - 8) / 2 = 8, so 15 is its last row and column.
  EXPECT_EQ(b.Surface().Pixel(15, 15) | 0xFF000000u, Px(clRed));
  // Lime here would mean that the second state was drawn next to the first.
  EXPECT_NE(b.Surface().Pixel(16, 8) | 0xFF000000u, Px(clLime));
}

// The caption is drawn in the font's colour (grey when disabled), beside the glyph.
TEST_F(CustomDrawingTest, SpeedButtonDrawsItsCaptionBesideTheGlyph) {
  // Counts pixels of one colour over the full height, in columns from Left up to but not including
  // Right.
  auto Count = [](const TWindowSurface& S, uint32_t Colour, int32_t Left, int32_t Right) {
    int32_t n = 0;
    for (int32_t y = 0; y < S.Height(); ++y)
      for (int32_t x = Left; x < Right; ++x) n += (S.Pixel(x, y) | 0xFF000000u) == Colour;
    return n;
  };
  TSpeedButton b(nullptr);
  b.SetBounds(0, 0, 60, 24);
  b.Font()->SetColor(clBlack);
  b.SetCaption("Bake");
  b.Update();
  // Columns 2 to 57 leave out the button's edges, which may use the same colours. The low
  // threshold avoids depending on the exact shape of the letters.
  EXPECT_GT(Count(b.Surface(), Px(clBlack), 2, 58), 10);
  b.SetEnabled(false);
  b.Update();
  EXPECT_EQ(Count(b.Surface(), Px(clBlack), 2, 58), 0);
  EXPECT_GT(Count(b.Surface(), Px(clGrayText), 2, 58), 10);

  TBitmap g;
  g.SetPixelFormat(TPixelFormat::pf24bit);
  g.SetSize(8, 8);
  g.Canvas()->Brush()->SetColor(clRed);
  g.Canvas()->FillRect(Rect(0, 0, 8, 8));
  b.SetEnabled(true);
  b.SetGlyph(&g);
  b.Update();
  // The glyph moved left of the middle to make room for the text on its right.
  int32_t FirstRed = -1;
  // Row 12 is the middle of the 24-pixel button, so it crosses the 8-pixel glyph, and the first
  // red pixel is the glyph's left edge.
  for (int32_t x = 0; x < 60 && FirstRed < 0; ++x)
    if ((b.Surface().Pixel(x, 12) | 0xFF000000u) == Px(clRed)) FirstRed = x;
  ASSERT_GE(FirstRed, 0);
  // A glyph without a caption would be centred at (60 - 8) / 2 = 26.
  EXPECT_LT(FirstRed, 26);
  // No text may lie left of the glyph or over its 8 columns; all of it belongs to the right.
  EXPECT_EQ(Count(b.Surface(), Px(clBlack), 2, FirstRed + 8), 0);
  EXPECT_GT(Count(b.Surface(), Px(clBlack), FirstRed + 8, 58), 10);
}

}  // namespace
