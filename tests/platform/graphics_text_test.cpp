// Font records, TFont, text metrics and text output with the test face and a real face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/text.h"

using namespace platform;

namespace {

// No fill is done here: the tests rely on a newly sized bitmap being white.
std::unique_ptr<TBitmap> White(int32_t w, int32_t h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(TPixelFormat::pf24bit);
  b->SetSize(w, h);
  return b;
}

std::vector<std::string> Mask(TBitmap& b) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < b.Height(); ++y) {
    std::string r;
    for (int32_t x = 0; x < b.Width(); ++x) {
      const TColor c = b.Canvas()->Pixels(x, y);
      // Any other colour becomes '?', so a blended glyph edge or a wrong brush colour breaks the
      // comparison instead of passing as ink or background.
      r += c == clWhite ? '.' : c == clBlack ? '#' : c == clRed ? 'o' : '?';
    }
    rows.push_back(r);
  }
  return rows;
}

// Test face, 4 pixels high: ascent 3, descent 1, advance 2, glyphs 1 x 3 boxes.
void UseTestFace(TCanvas& c, int32_t height = -4) {
  c.Font()->SetName(kTestFaceName);
  c.Font()->SetHeight(height);
  c.Font()->SetColor(clBlack);
}

}  // namespace

TEST(GraphicsText, LogicalFontRecordFieldByField) {
  uint8_t bytes[60];
  // Each byte holds its offset plus one, so a field's value tells where it was read. lfItalic is
  // 21 because it sits at offset 20, and lfHeight is 0x04030201 because the low byte comes first.
  for (int i = 0; i < 60; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  TLogFont lf;
  lf.ReadFrom(bytes);
  EXPECT_EQ(lf.lfHeight, 0x04030201);
  EXPECT_EQ(lf.lfWidth, 0x08070605);
  EXPECT_EQ(lf.lfEscapement, 0x0C0B0A09);
  EXPECT_EQ(lf.lfOrientation, 0x100F0E0D);
  EXPECT_EQ(lf.lfWeight, 0x14131211);
  EXPECT_EQ(lf.lfItalic, 21);
  EXPECT_EQ(lf.lfCharSet, 24);
  EXPECT_EQ(lf.lfPitchAndFamily, 28);
  EXPECT_EQ(static_cast<uint8_t>(lf.lfFaceName[0]), 29);
  uint8_t out[60];
  lf.WriteTo(out);
  // Comparing all 60 bytes also covers the fields not checked one by one above.
  EXPECT_EQ(std::memcmp(bytes, out, 60), 0);
  lf.SetFaceName(std::string(40, 'x'));
  // The name starts at offset 28 and has 32 bytes, so 40 characters are cut to 31 to leave room
  // for the terminating zero.
  EXPECT_EQ(lf.FaceName().size(), 31u);
}

TEST(GraphicsText, FontAndRecordConvertBothWays) {
  TFont f;
  f.SetName("Arial");
  f.SetSize(8);
  // 8 points at 96 pixels per inch are 10.67 pixels, rounded to 11. The negative sign asks for
  // character height rather than cell height.
  EXPECT_EQ(f.Height(), -11);
  EXPECT_EQ(f.Size(), 8);
  f.SetStyle({TFontStyle::fsBold, TFontStyle::fsUnderline});
  f.SetCharset(SYMBOL_CHARSET);
  f.SetOrientation(450);
  const TLogFont lf = f.LogFont();
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfItalic, 0);
  // The font has one angle, in tenths of a degree, and the record must carry it as the escapement
  // too.
  EXPECT_EQ(lf.lfEscapement, 450);
  EXPECT_EQ(lf.lfCharSet, SYMBOL_CHARSET);
  EXPECT_EQ(lf.FaceName(), "Arial");
  TLogFont r = lf;
  r.lfWeight = 650;  // below 700 is not bold
  // The underline flag is still set from the copied record, so the expected style is italic and
  // underline, with bold lost through the weight.
  r.lfItalic = 1;
  r.lfHeight = 20;
  TFont g;
  int changes = 0;
  g.OnChange = [&](TObject*) { ++changes; };
  g.SetLogFont(r);
  // The record changes several properties at once, yet listeners must hear of it a single time.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(g.Style(), (TFontStyles{TFontStyle::fsItalic, TFontStyle::fsUnderline}));
  EXPECT_EQ(g.Height(), 20);
  EXPECT_EQ(g.Name(), "Arial");
  EXPECT_EQ(g.Charset(), SYMBOL_CHARSET);
}

TEST(GraphicsText, TestFaceLandsOnItsMetrics) {
  auto b = White(8, 6);
  TCanvas& c = *b->Canvas();
  UseTestFace(c);
  TTextMetric tm;
  ASSERT_TRUE(GetTextMetrics(c.Handle(), &tm));
  EXPECT_EQ(tm.tmHeight, 4);
  EXPECT_EQ(tm.tmAscent, 3);
  EXPECT_EQ(tm.tmDescent, 1);
  EXPECT_EQ(tm.tmInternalLeading, 0);
  // The space has no ink but still takes its advance: 3 characters * 2 = 6.
  EXPECT_EQ(c.TextWidth("A B"), 6);
  EXPECT_EQ(c.TextHeight("A B"), 4);
  // A starts at x = 1, the space at 3 and B at 5. Row 4 is the blank descent, and the pen ends at
  // 1 + 6 = 7 with y unchanged.
  c.TextOut(1, 1, "A B");
  EXPECT_EQ(Mask(*b), (std::vector<std::string>{"........", ".#...#..", ".#...#..", ".#...#..", "........",
                                                 "........"}));
  EXPECT_EQ(c.PenPos(), Point(7, 1));
  TGlyphMetrics gm;
  ASSERT_TRUE(GetGlyphMetrics(c.Handle(), U'A', &gm));
  EXPECT_EQ(gm.gmBlackBoxX, 1u);
  EXPECT_EQ(gm.gmBlackBoxY, 3u);
  // The origin's y is measured upwards from the baseline, so 3 puts the top of the box a full
  // ascent above it.
  EXPECT_EQ(gm.gmptGlyphOrigin, Point(0, 3));
  EXPECT_EQ(gm.gmCellIncX, 2);
}

TEST(GraphicsText, Alignments) {
  struct Case { uint32_t Align; int32_t x, y; std::vector<std::string> Want; };
  const Case cases[] = {
      {TA_TOP | TA_LEFT, 1, 1, {"........", ".#.#....", ".#.#....", ".#.#....", "........"}},
      {TA_BASELINE | TA_LEFT, 1, 4, {"........", ".#.#....", ".#.#....", ".#.#....", "........"}},
      {TA_BOTTOM | TA_LEFT, 1, 5, {"........", ".#.#....", ".#.#....", ".#.#....", "........"}},
      {TA_BASELINE | TA_CENTER, 5, 4, {"........", "...#.#..", "...#.#..", "...#.#..", "........"}},
      {TA_TOP | TA_RIGHT, 7, 1, {"........", "...#.#..", "...#.#..", "...#.#..", "........"}},
  };
  // The cell top is at row 1 throughout: the baseline is 1 + 3 = 4 and the bottom 1 + 4 = 5. "AB"
  // is 4 wide, so centring on 5 and ending at 7 both start at x = 3.
  for (const Case& k : cases) {
    // A new bitmap for each case keeps ink and the alignment setting from carrying over.
    auto b = White(8, 5);
    TCanvas& c = *b->Canvas();
    UseTestFace(c);
    SetTextAlign(c.Handle(), k.Align);
    c.TextOut(k.x, k.y, "AB");
    EXPECT_EQ(Mask(*b), k.Want) << k.Align;
  }
}

TEST(GraphicsText, TextRectClipsAndFillsWhenTheBrushIsNotClear) {
  auto b = White(8, 5);
  TCanvas& c = *b->Canvas();
  UseTestFace(c);
  c.Brush()->SetColor(clRed);
  // B would start at x = 3, the exclusive right edge, so it is clipped away. The fill covers the
  // whole rectangle, not just the text cells.
  c.TextRect(Rect(0, 0, 3, 5), 1, 1, "AB");
  EXPECT_EQ(Mask(*b), (std::vector<std::string>{"ooo.....", "o#o.....", "o#o.....", "o#o.....", "ooo....."}));
  auto t = White(8, 5);
  TCanvas& k = *t->Canvas();
  UseTestFace(k);
  k.Brush()->SetStyle(TBrushStyle::bsClear);
  // The glyphs cover rows 1 to 3 and the rectangle ends before row 3, so their last row is
  // missing. The clear brush leaves the background white.
  k.TextRect(Rect(0, 0, 8, 3), 1, 1, "AB");
  EXPECT_EQ(Mask(*t), (std::vector<std::string>{"........", ".#.#....", ".#.#....", "........", "........"}));
  // ExtTextOut with explicit advances.
  auto d = White(8, 5);
  UseTestFace(*d->Canvas());
  // A stays at x = 1 and B moves to 1 + 4 = 5, where the face's own advance would put it at 3.
  const int32_t dx[2] = {4, 2};
  ExtTextOut(d->Canvas()->Handle(), 1, 1, 0, nullptr, "AB", dx);
  EXPECT_EQ(Mask(*d)[2], ".#...#..");
}

TEST(GraphicsText, Escapement900RunsUpwards) {
  auto b = White(12, 12);
  TCanvas& c = *b->Canvas();
  UseTestFace(c);
  // At 90 degrees the line runs up and each glyph's top-to-bottom direction runs right. The 1 x 3
  // box of A therefore becomes 3 x 1, in columns 5 to 7.
  c.Font()->SetOrientation(900);
  c.Brush()->SetStyle(TBrushStyle::bsClear);
  c.TextOut(5, 10, "AB");
  // A's box runs right of the reference point at row 9, B's two rows higher.
  EXPECT_EQ(Mask(*b), (std::vector<std::string>{"............", "............", "............", "............",
                                                 "............", "............", "............", ".....###....",
                                                 "............", ".....###....", "............", "............"}));
}

// On an opaque background a turned line paints every pixel whose centre falls in its box,
// turned about the reference point, and nothing else.
TEST(GraphicsText, TurnedLinesPaintTheirWholeTurnedBox) {
  const std::string text = "Turned line";
  for (int32_t tenths : {0, 300, 900, 1350, 2255, 3330}) {
    auto b = White(140, 140);
    TCanvas& c = *b->Canvas();
    c.Brush()->SetColor(clWhite);
    c.FillRect(TRect{0, 0, 140, 140});
    c.Font()->SetName("Tahoma");
    c.Font()->SetHeight(-16);
    c.Font()->SetColor(clBlack);
    // With background and text both black, glyph shapes vanish and only the outline of the turned
    // box is tested.
    c.Brush()->SetColor(clBlack);
    // Measured before the font is turned, since the check below needs the size of the upright box.
    const double w = c.TextWidth(text), h = c.TextHeight(text);
    c.Font()->SetOrientation(tenths);
    c.TextOut(70, 70, text);
    const double a = tenths * 3.14159265358979323846 / 1800, cs = std::cos(a), sn = std::sin(a);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 140; ++y)
      for (int32_t x = 0; x < 140; ++x) {
        // Turns the pixel centre back into the line's own frame, with u along the text and v down
        // from its top. Screen y grows downwards, so at 900 the pixel just above the reference
        // point has dy = -0.5 and u = 0.5, which is inside.
        const double dx = x + 0.5 - 70, dy = y + 0.5 - 70, u = dx * cs - dy * sn, v = dx * sn + dy * cs;
        // The smallest of the signed distances to the four sides is positive only inside the box.
        const double inside = std::min({u, w - u, v, h - v});
        // Centres this close to a side could fall either way through rounding, so they are not
        // counted.
        if (std::abs(inside) < 0.01) continue;  // on the edge
        if ((c.Pixels(x, y) == clBlack) != (inside > 0)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << tenths;
  }
}

// Over a transparent background the line's cells go onto 24 and 32-bit pixels directly;
// over an opaque background of the surface's own colour they go through the colour
// conversions. Both must give the same pixels, at every angle, blended or not.
TEST(GraphicsText, TransparentTextMatchesOpaqueTextOverItsOwnBackground) {
  for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit})
    for (const uint8_t quality : {uint8_t(0), uint8_t(ANTIALIASED_QUALITY)})
      for (int32_t tenths : {0, 300, 900, 1350, 2255, 3330}) {
        TBitmap pictures[2];
        for (int32_t opaque = 0; opaque < 2; ++opaque) {
          TBitmap& b = pictures[opaque];
          b.SetPixelFormat(format);
          b.SetSize(120, 120);
          TCanvas& c = *b.Canvas();
          // This brush colour is also the text background in the solid case. It must stay
          // unchanged until TextOut, or the two pictures would differ.
          c.Brush()->SetColor(TColor(0x3060C0));
          c.FillRect(TRect{0, 0, 120, 120});
          TLogFont lf = c.Font()->LogFont();
          lf.SetFaceName("Tahoma");
          lf.lfHeight = -15;
          lf.lfQuality = quality;
          lf.lfEscapement = lf.lfOrientation = tenths;
          c.Font()->SetLogFont(lf);
          c.Font()->SetColor(TColor(0x20D0F0));
          c.Brush()->SetStyle(opaque ? TBrushStyle::bsSolid : TBrushStyle::bsClear);
          c.TextOut(60, 60, "Wg 123.45 pixels");
        }
        int32_t differ = 0, changed = 0;
        for (int32_t y = 0; y < 120; ++y)
          for (int32_t x = 0; x < 120; ++x) {
            differ += pictures[0].Canvas()->Pixels(x, y) != pictures[1].Canvas()->Pixels(x, y);
            // Two blank pictures would match as well, so this count proves that text was really
            // drawn.
            changed += pictures[0].Canvas()->Pixels(x, y) != TColor(0x3060C0);
          }
        EXPECT_EQ(differ, 0) << int(format) << " quality " << int(quality) << " at " << tenths;
        EXPECT_GT(changed, 100) << int(format) << " quality " << int(quality) << " at " << tenths;
      }
}

TEST(GraphicsText, RealFaceAdvancesAndMetrics) {
  auto b = White(200, 40);
  TCanvas& c = *b->Canvas();
  c.Font()->SetName("Tahoma");
  c.Font()->SetHeight(-16);
  EXPECT_EQ(SubstituteFaceName("Tahoma"), "DejaVu Sans");
  EXPECT_EQ(SubstituteFaceName("MS Sans Serif"), "DejaVu Sans");
  const std::string s = "Hello, World";
  int32_t sum = 0;
  for (char ch : s) sum += c.TextWidth(std::string(1, ch));
  // Drawing steps from glyph to glyph by whole advances, so a string must be exactly as wide as
  // its characters measured singly, with no kerning between pairs.
  EXPECT_EQ(c.TextWidth(s), sum);
  EXPECT_LT(c.TextWidth("i"), c.TextWidth("W"));  // a proportional face, not the box face
  TTextMetric tm;
  GetTextMetrics(c.Handle(), &tm);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(c.TextHeight(s), tm.tmHeight);
  EXPECT_GE(tm.tmHeight, 16);
  // A height of -16 fixes the character height at 16, and whatever the cell has beyond that is
  // internal leading.
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 16);
  // Positive heights ask for the cell height.
  c.Font()->SetHeight(20);
  EXPECT_NEAR(c.TextHeight("x"), 20, 1);
  // Back to the height that tm was measured at, because the limits below use tm.tmHeight.
  c.Font()->SetHeight(-16);
  // Drawn glyphs stay inside the cell at the reference point.
  c.Font()->SetColor(clBlack);
  c.TextOut(10, 5, "Hg");
  // The starting values lie beyond the possible extremes, so the first black pixel replaces all
  // four.
  int32_t minY = 99, maxY = -1, minX = 999, maxX = -1;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 200; ++x)
      if (c.Pixels(x, y) == clBlack) {
        minY = std::min(minY, y); maxY = std::max(maxY, y);
        minX = std::min(minX, x); maxX = std::max(maxX, x);
      }
  EXPECT_GE(minY, 5);
  EXPECT_LT(maxY, 5 + tm.tmHeight);
  EXPECT_GE(minX, 10);
  // The extra 2 pixels allow the last glyph to lean a little past its advance.
  EXPECT_LT(maxX, 10 + c.TextWidth("Hg") + 2);
  TGlyphMetrics gm;
  GetGlyphMetrics(c.Handle(), U'l', &gm);
  // The black box leaves out the blank space at the sides of the letter, so it is narrower than
  // the advance.
  EXPECT_LT(static_cast<int32_t>(gm.gmBlackBoxX), gm.gmCellIncX);
  EXPECT_GT(gm.gmBlackBoxY, 8u);
}

// Heights from files and zoom, spacing arrays and reference points of any size: the face is
// made at a bounded height and the line is laid out or skipped, never sized from a wrapped value.
TEST(GraphicsText, HostileHeightsSpacingAndPositionsAreBounded) {
  // Far past what the engine's fixed-point metrics hold (they wrapped to a negative height).
  std::vector<int32_t> heights = {INT32_MIN, INT32_MAX};
  // Adds 2^20 to 2^30 in both signs; 2^31 would not fit in int32_t. INT32_MIN, already in the
  // list, is the awkward one, since its absolute value does not fit either.
  for (int32_t k = 20; k <= 30; ++k) heights.insert(heights.end(), {int32_t(1) << k, -(int32_t(1) << k)});
  for (const char* face : {kTestFaceName, "Tahoma"})
    for (int32_t h : heights) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(h));
      auto b = White(16, 8);
      TCanvas& c = *b->Canvas();
      c.Font()->SetName(face);
      c.Font()->SetHeight(h);
      c.Font()->SetColor(clBlack);
      TTextMetric tm;
      ASSERT_TRUE(GetTextMetrics(c.Handle(), &tm));
      EXPECT_GT(tm.tmHeight, 0);
      EXPECT_GE(tm.tmAscent, 0);
      // The bound applies to the cell, which can be taller than the character height asked for,
      // hence the factor of two.
      EXPECT_LE(tm.tmHeight, 2 * kMaxFontHeight);
      if (h == INT32_MIN || h == INT32_MAX) {
        EXPECT_NO_THROW(c.TextOut(2, 2, "h"));
        // Adding even a modest text width to this x passes INT32_MAX, so the line has to be
        // skipped or worked out in a wider type.
        EXPECT_NO_THROW(c.TextOut(INT32_MAX - 4, INT32_MIN + 4, "h"));
      }
    }
  auto b = White(16, 8);
  TCanvas& c = *b->Canvas();
  UseTestFace(c);
  // The advances add up to 6,442,450,941, well past 32 bits. Only A, at x = 1, is within the
  // surface.
  const int32_t dx[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
  EXPECT_NO_THROW(ExtTextOut(c.Handle(), 1, 1, 0, nullptr, "ABC", dx));
  // What lies inside the surface is still drawn as before.
  const int32_t small[2] = {4, 4};
  ExtTextOut(c.Handle(), 1, 1, 0, nullptr, "AB", small);
  // The bitmap still carries whatever the previous call drew, so this also shows that B and C did
  // not wrap round into the row.
  EXPECT_EQ(Mask(*b)[2], ".#...#..........");
}

TEST(GraphicsText, Utf8AndStrayBytes) {
  // C3 A9 is a complete two-byte UTF-8 sequence and gives a single character.
  EXPECT_EQ(DecodeText("a\xC3\xA9"), std::u32string(U"a\u00E9"));
  // 80 cannot begin a UTF-8 sequence, so that byte alone is read as Windows-1252 and decoding goes
  // on normally at z.
  EXPECT_EQ(DecodeText("\x80z"), std::u32string(U"\u20ACz"));  // Windows-1252 euro
  // E2 announces three bytes but only two are there. Each is then read on its own as Windows-1252,
  // giving two characters rather than losing the input or reading past its end.
  EXPECT_EQ(DecodeText("\xE2\x82"), std::u32string(U"\u00E2\u201A"));  // truncated sequence
}
