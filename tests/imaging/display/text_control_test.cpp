// The memo editor with the test face (advance 5, ascent 8, descent 2 at height -10): word
// wrap, justification, fixed format, zoomed gaps, formats of the selection, the clipboard
// blocks, keys and caret moves.
#include <limits>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "imaging/display/text/ie_memo_format.h"
#include "imaging/display/text/ie_memo_object.h"
#include "imaging/display/text/ie_text_control.h"
#include "imaging/display/text/ie_text_edit.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "platform/graphics/font_engine.h"
#include "platform/gui/input.h"
#include "platform/gui/messages.h"
#include "platform/system/clipboard.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using platform::clBlack;
using platform::clRed;
using platform::clWhite;

namespace {

void UseTestFace(TIETextControl& C) {
  C.DefaultFont->SetName(platform::kTestFaceName);
  C.DefaultFont->SetHeight(-10);
  C.DefaultFont->SetColor(clBlack);
  C.FillBrush->SetColor(clWhite);
  C.FillBrush->SetStyle(platform::TBrushStyle::bsSolid);
  C.BorderPen->SetStyle(platform::TPenStyle::psClear);
  C.DefaultBackBrush->SetStyle(platform::TBrushStyle::bsClear);
}

// '#' black, 'o' red, '.' white, '?' anything else.
std::string Row(platform::TBitmap& B, int32_t Y) {
  std::string r;
  for (int32_t x = 0; x < B.Width(); ++x) {
    const platform::TColor c = B.Canvas()->Pixels(x, Y);
    r += c == clBlack ? '#' : c == clRed ? 'o' : c == clWhite ? '.' : '?';
  }
  return r;
}

// An ownerless control, as the object painter uses it, drawn on a white bitmap.
class MemoLayout : public ::testing::Test {
protected:
  void SetUp() override { UseTestFace(C); }

  void Load(const std::string& Text, uint8_t Align = iemaLeft) {
    C.Text = Text;
    C.DefaultAlign = Align;
    C.LoadText();
  }

  void Draw(int32_t W, int32_t H, int32_t BW = 0, int32_t BH = 0) {
    B = std::make_unique<platform::TBitmap>();
    B->SetPixelFormat(platform::TPixelFormat::pf24bit);
    B->SetSize(BW ? BW : W, BH ? BH : H);
    B->Canvas()->Brush()->SetColor(clWhite);
    B->Canvas()->FillRect(platform::TRect{0, 0, B->Width(), B->Height()});
    TIECanvas canvas(*B->Canvas(), false, false);
    // What the canvas's own font measures (the caret of an empty text) is the test face too:
    // this suite runs without the windowing layer, which a real face would need.
    canvas.GetFont()->SetName(platform::kTestFaceName);
    canvas.GetFont()->SetHeight(-10);
    C.PaintTo(canvas, 0, 0, W, H);
  }

  TIETextControl C{nullptr};
  std::unique_ptr<platform::TBitmap> B;
};

TEST_F(MemoLayout, TwoWordsWrapAfterTheSpace) {
  Load("ab cd");
  C.CollectText = true;
  Draw(27, 30);  // text width 25: "ab c" fits, "ab cd" does not
  EXPECT_EQ(C.VisibleText, "ab \ncd");
  EXPECT_EQ(C.CharY[3], C.CharY[0] + 10);
  EXPECT_EQ(C.CharX[3], 1);
  // Line boxes end on the baselines 11 and 21.
  EXPECT_EQ(Row(*B, 5), ".####.####.................");
  EXPECT_EQ(Row(*B, 15), ".####.####.................");
}

TEST_F(MemoLayout, WordWiderThanTheAreaBreaksWhereItOverflows) {
  Load("abcdef");
  C.CollectText = true;
  Draw(22, 30);
  EXPECT_EQ(C.VisibleText, "abc\ndef");
}

TEST_F(MemoLayout, NothingFitsStopsTheLayout) {
  Load("abc");
  C.CollectText = true;
  Draw(6, 30);
  EXPECT_EQ(C.VisibleText, "");
}

// A stretched line ends where the same line right-aligned would.
TEST_F(MemoLayout, JustifiedParagraphStretchesAllButItsLastLine) {
  Load("ab cd ef", iemaJustify);
  Draw(32, 30);
  EXPECT_EQ(Row(*B, 5), ".####..####........####..####...");
  EXPECT_EQ(Row(*B, 15), ".####.####......................");
  Load("ab cd", iemaRight);
  Draw(32, 30);
  EXPECT_EQ(Row(*B, 5), ".....####.####......####.####...");
}

// The area between the insets is [left, left + Wt): a right-aligned line's advance ends one
// pixel before its end, a centred one sits in its middle.
TEST_F(MemoLayout, RightAndCentreAlignmentWithinTheInsets) {
  struct Case {
    uint8_t Align;
    double Margin;
    const char* Ink;
  } cases[] = {
      // left 1, Wt 27
      {iemaRight, 0, ".................####.####..."},
      {iemaCenter, 0, ".........####.####..........."},
      // 20% of 29 on both sides: left 6, Wt 15, the area is [6, 21)
      {iemaRight, 20, "..........####.####.........."},
      {iemaCenter, 20, "........####.####............"},
  };
  for (const Case& c : cases) {
    Load("ab", c.Align);
    C.MarginLeft = C.MarginRight = c.Margin;
    Draw(29, 20);
    EXPECT_EQ(Row(*B, 5), c.Ink) << int(c.Align) << " margins " << c.Margin;
  }
}

TEST_F(MemoLayout, FixedFormatDrawsEveryCharacterInTheDefaultFont) {
  Load("ab");
  TIEMemoCharFormat big = C.CharFormats[0];
  IEMemoSetFontHeight(big, -20);
  IEMemoSetFontColor(big, clRed);
  C.CharFormats[0] = big;
  C.SetMemoFixed(true);
  Draw(40, 30);
  EXPECT_EQ(Row(*B, 3), ".####.####..............................");
  EXPECT_EQ(Row(*B, 2), "........................................");
}

TEST_F(MemoLayout, ZoomedJustifiedGapsTakeTheBackground) {
  C.DefaultBackBrush->SetColor(clRed);
  C.DefaultBackBrush->SetStyle(platform::TBrushStyle::bsSolid);
  Load("ab cd ef", iemaJustify);
  C.Zoom = 2;
  Draw(32, 30, 64, 60);
  // b covers 14..22 and the space's cell starts at 26: the gap between them is filled.
  const std::string r = Row(*B, 9);
  EXPECT_EQ(r.substr(14, 9), "#########") << r;
  EXPECT_EQ(r.substr(23, 3), "ooo") << r;
  EXPECT_EQ(C.CharX[1], 14);
}

// Only the glyphs (and gap-filling spaces) that can show are handed to the canvas: a long
// memo laid out far beyond a small bitmap draws what the bitmap shows, and those pixels are
// the ones the whole drawing gives there. Plain and zoomed, left and justified, with a
// selection and a glyph background.
TEST_F(MemoLayout, OnlyWhatCanShowIsDrawn) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += i % 7 == 6 ? "W " : "W";
  C.DefaultBackBrush->SetColor(clRed);
  C.DefaultBackBrush->SetStyle(platform::TBrushStyle::bsSolid);
  for (const double zoom : {1.0, 2.0}) {
    for (const uint8_t align : {uint8_t(iemaLeft), uint8_t(iemaJustify)}) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", align " << int(align));
      Load(text, align);
      C.Zoom = zoom;
      C.SelStart = 3;
      C.SelEnd = 40;
      const int32_t W = 205, H = 400;
      Draw(W, H, int32_t(W * zoom) + 4, int32_t(H * zoom) + 4);
      const int64_t whole = C.TextOutputs;
      std::vector<std::string> rows;
      for (int32_t y = 0; y < 40; ++y) rows.push_back(Row(*B, y).substr(0, 50));
      Draw(W, H, 50, 40);
      EXPECT_LT(C.TextOutputs * 10, whole);
      for (int32_t y = 0; y < 40; ++y) EXPECT_EQ(Row(*B, y), rows[size_t(y)]) << y;
    }
  }
}

TEST_F(MemoLayout, EmptyTextPutsTheCaretAtTheTextAreaCorner) {
  Load("");
  Draw(30, 30);
  EXPECT_EQ(C.CaretX, 1);
  EXPECT_EQ(C.CaretY, 1);
  EXPECT_EQ(C.CaretHeight, 10);
}

// --- formats -----------------------------------------------------------------------------

TEST_F(MemoLayout, LoadTextGivesEveryCharacterOneDefaultFormat) {
  Load("abc");
  ASSERT_EQ(C.CharFormats.size(), 1u);
  EXPECT_EQ(IEMemoUseCount(C.CharFormats[0]), 3);
  EXPECT_EQ(IEMemoFontName(C.CharFormats[0]), platform::kTestFaceName);
  EXPECT_EQ(IEMemoFontHeight(C.CharFormats[0]), -10);
  EXPECT_EQ(*C.CharFormatIndex, (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(MemoLayout, TypedCharactersShareEqualFormatsAndPurgeRenumbers) {
  Load("");
  EXPECT_TRUE(C.CharFormats.empty());
  C.InsertChar('a');
  C.ToggleSelectionStyle(iemsBold);
  C.InsertChar('b');
  C.ToggleSelectionStyle(iemsBold);
  C.InsertChar('c');
  EXPECT_EQ(*C.Text, "abc");
  ASSERT_EQ(C.CharFormats.size(), 2u);
  EXPECT_EQ(*C.CharFormatIndex, (std::vector<uint32_t>{0, 1, 0}));
  C.DeleteChar(0);
  C.DeleteChar(1);
  C.PurgeFormats();
  ASSERT_EQ(C.CharFormats.size(), 1u);
  EXPECT_EQ(IEMemoFontStyle(C.CharFormats[0]), iemsBold);
  EXPECT_EQ(*C.CharFormatIndex, (std::vector<uint32_t>{0}));
}

TEST_F(MemoLayout, StyleToggleFollowsTheFirstSelectedCharacter) {
  for (const bool firstBold : {true, false}) {
    Load("abc");
    C.SelStart = 0;
    C.SelEnd = 1;
    if (firstBold) C.ToggleSelectionStyle(iemsBold);  // a bold, b and c plain
    else {
      C.SelStart = 1;
      C.SelEnd = 2;
      C.ToggleSelectionStyle(iemsBold);  // b bold
    }
    C.SelStart = 0;
    C.SelEnd = 3;
    C.ToggleSelectionStyle(iemsBold);
    for (int32_t i = 0; i < 3; ++i) {
      TIEMemoCharFormat f;
      ASSERT_TRUE(C.GetCharFormat(i, f));
      EXPECT_EQ(IEMemoFontStyle(f), firstBold ? 0 : iemsBold) << firstBold << " char " << i;
    }
  }
}

TEST_F(MemoLayout, GrowAndShrinkStepTheHeightAwayFromZero) {
  struct Case {
    int32_t Height;
    bool Grow;
    int32_t Expected;
  } cases[] = {{-12, true, -13}, {-12, false, -11}, {12, true, 13}, {12, false, 11},
               {1, false, 1},    {-1, false, -1},   {0, true, 1},      {0, false, 1},
               // a forged height grows no further than the largest one drawn
               {INT32_MIN, true, -IEMemoMaxFontHeight}, {INT32_MAX, true, IEMemoMaxFontHeight}};
  for (const Case& c : cases) {
    Load("a");
    IEMemoSetFontHeight(C.CurrentFormat, c.Height);
    c.Grow ? C.GrowSelectionFont() : C.ShrinkSelectionFont();
    EXPECT_EQ(IEMemoFontHeight(C.CurrentFormat), c.Expected) << c.Height << (c.Grow ? " grow" : " shrink");
  }
}

TEST_F(MemoLayout, ParagraphAlignmentCoversTheCaretsParagraphOnly) {
  Load("ab\ncd\nef");
  C.CaretPos = 4;
  C.SetParagraphAlign(iemaRight);
  std::string aligns;
  for (int32_t i = 0; i < C.TextLen; ++i) {
    TIEMemoCharFormat f;
    C.GetCharFormat(i, f);
    aligns += char('0' + IEMemoAlignment(f));
  }
  EXPECT_EQ(aligns, "00011000");
  EXPECT_EQ(IEMemoAlignment(C.CurrentFormat), iemaRight);
}

TEST_F(MemoLayout, DeletingAnEmptySelectionKeepsTheCaret) {
  Load("abc");
  C.CaretPos = 2;
  C.DeleteSelection();
  EXPECT_EQ(C.CaretPos, 2);
  C.SelStart = 1;
  C.SelEnd = 3;
  C.DeleteSelection();
  EXPECT_EQ(*C.Text, "a");
  EXPECT_EQ(C.CaretPos, 1);
  EXPECT_EQ(C.SelEnd, 0);
}

// --- clipboard ---------------------------------------------------------------------------

class MemoClipboard : public MemoLayout {
protected:
  void SetUp() override {
    MemoLayout::SetUp();
    platform::ResetClipboardForTesting();
  }
  void TearDown() override { platform::ResetClipboardForTesting(); }
  static std::string Get(uint32_t Format) {
    std::string b;
    EXPECT_TRUE(platform::OpenClipboard(0));
    platform::GetClipboardData(Format, b);
    platform::CloseClipboard();
    return b;
  }
  static void Put(const std::string& Text, const std::string& Memo) {
    ASSERT_TRUE(platform::OpenClipboard(0));
    platform::EmptyClipboard();
    platform::SetClipboardData(platform::CF_TEXT, Text);
    platform::SetClipboardData(IETextMemoClipboardFormat(), Memo);
    platform::CloseClipboard();
  }
};

TEST_F(MemoClipboard, CopyWritesCrLfTextAndTheFormatBlockAndPasteRestoresBoth) {
  Load("xa\nby");
  TIEMemoCharFormat red = C.CurrentFormat;
  IEMemoSetFontColor(red, clRed);
  C.SetCharFormat(3, red);
  C.SelStart = 1;
  C.SelEnd = 4;
  C.CopyToClipboard();
  EXPECT_EQ(Get(platform::CF_TEXT), std::string("a\r\nb\0", 5));
  const std::string memo = Get(IETextMemoClipboardFormat());
  ASSERT_EQ(memo.size(), 844u);
  EXPECT_EQ(memo.substr(0, 4), std::string("a\nb\0", 4));

  TIETextControl other(nullptr);
  UseTestFace(other);
  other.LoadText();
  other.PasteFromClipboard();
  ASSERT_TRUE(other.Text);
  EXPECT_EQ(*other.Text, "a\nb");
  TIEMemoCharFormat f;
  ASSERT_TRUE(other.GetCharFormat(2, f));
  EXPECT_EQ(IEMemoFontColor(f), clRed);
  ASSERT_TRUE(other.GetCharFormat(0, f));
  EXPECT_EQ(IEMemoFontColor(f), clBlack);
}

TEST_F(MemoClipboard, DamagedMemoBlockFallsBackToTheText) {
  const std::string cases[] = {
      std::string("ab"),                     // no terminating zero
      std::string("ab\0", 3) + std::string(559, 'x'),  // one byte short of two records
      std::string("\xff\xfe", 2),
  };
  for (const std::string& memo : cases) {
    Put(std::string("x\r\ny\0", 5), memo);
    Load("");
    C.PasteFromClipboard();
    ASSERT_TRUE(C.Text);
    EXPECT_EQ(*C.Text, "x\ny") << memo.size();
  }
}

namespace {

// What a control holds: text, caret, indexes, the formats with their use counts and the
// current format.
struct TMemoState {
  std::string Text;
  int32_t TextLen, CaretPos;
  std::vector<uint32_t> Index;
  std::vector<std::string> Formats;
  std::string Current;
};

void ExpectSame(const TMemoState& A, const TMemoState& B) {
  EXPECT_EQ(A.Text, B.Text);
  EXPECT_EQ(A.TextLen, B.TextLen);
  EXPECT_EQ(A.CaretPos, B.CaretPos);
  EXPECT_EQ(A.Index, B.Index);
  EXPECT_TRUE(A.Formats == B.Formats) << A.Formats.size() << " " << B.Formats.size();
  EXPECT_TRUE(A.Current == B.Current);
}

std::string FormatBytes(const TIEMemoCharFormat& F) { return std::string(F.Bytes, F.Bytes + F.RecordSize); }

TMemoState StateOf(const TIETextControl& C) {
  TMemoState s{C.Text.value_or(""), C.TextLen, C.CaretPos, C.CharFormatIndex.value_or(std::vector<uint32_t>{}), {},
               FormatBytes(C.CurrentFormat)};
  for (const TIEMemoCharFormat& f : C.CharFormats) s.Formats.push_back(FormatBytes(f));
  return s;
}

// A format per colour value.
TIEMemoCharFormat Coloured(const TIETextControl& C, uint32_t Colour) {
  TIEMemoCharFormat f = C.CurrentFormat;
  IEMemoSetFontColor(f, platform::TColor(Colour));
  return f;
}

// The editor as it was, one character at a time: the reference for the bulk edits.
void InsertOneByOne(TIETextControl& C, const std::string& Chars, const std::vector<TIEMemoCharFormat>* Formats) {
  for (size_t i = 0; i < Chars.size(); ++i) {
    if (Formats) C.CurrentFormat = (*Formats)[i];
    C.InsertChar(Chars[i]);
  }
}

// The purge as it was: one renumbering of the whole index per dropped format.
void PurgeOneByOne(TIETextControl& C) {
  for (size_t i = C.CharFormats.size(); i-- > 0;) {
    if (IEMemoUseCount(C.CharFormats[i]) != 0) continue;
    C.CharFormats.erase(C.CharFormats.begin() + std::ptrdiff_t(i));
    for (uint32_t& x : *C.CharFormatIndex)
      if (x > i) --x;
  }
}

}  // namespace

// Pasting a block, deleting a selection and purging formats give what the character-by-
// character edits gave, on small texts with mixed, repeated and new formats, a caret at the
// start, middle and end, and stray indexes past the formats.
TEST_F(MemoClipboard, BulkEditsMatchTheEditsOneCharacterAtATime) {
  const std::string block = "ab\ncdeab";
  std::vector<TIEMemoCharFormat> formats;
  for (uint32_t c : {1u, 2u, 1u, 3u, 0u, 2u, 4u, 4u}) formats.push_back(Coloured(C, c));
  for (int32_t caret : {0, 3, 6}) {
    for (const bool memo : {true, false}) {
      SCOPED_TRACE(testing::Message() << caret << " " << memo);
      TIETextControl ref(nullptr);
      UseTestFace(ref);
      ref.Text = "xyz\nuv";
      ref.LoadText();
      ref.SetCharFormat(1, Coloured(ref, 2));
      ref.CaretPos = caret;
      InsertOneByOne(ref, memo ? block : "ab\ncd", memo ? &formats : nullptr);

      TIETextControl c(nullptr);
      UseTestFace(c);
      c.Text = "xyz\nuv";
      c.LoadText();
      c.SetCharFormat(1, Coloured(c, 2));
      c.CaretPos = caret;
      Put(memo ? "" : std::string("ab\r\ncd\0", 7), memo ? IEMemoClipboardBlock(block, formats) : "");
      c.PasteFromClipboard();
      ExpectSame(StateOf(c), StateOf(ref));

      for (const auto& [a, b] : {std::pair{2, 7}, std::pair{0, 1}, std::pair{5, 100}, std::pair{-3, 2}}) {
        for (int32_t i = std::min(b, ref.TextLen) - 1; i >= std::max(a, 0); --i) ref.DeleteChar(i);
        ref.CaretPos = std::clamp(a, 0, ref.TextLen);
        c.SelStart = a;
        c.SelEnd = b;
        c.DeleteSelection();
        SCOPED_TRACE(testing::Message() << a << " " << b);
        ExpectSame(StateOf(c), StateOf(ref));
      }
      (*ref.CharFormatIndex)[0] = 40;  // past the formats
      (*c.CharFormatIndex)[0] = 40;
      PurgeOneByOne(ref);
      c.PurgeFormats();
      ExpectSame(StateOf(c), StateOf(ref));
    }
  }
}

// Long memos: deleting the first half of 80,000 characters, pasting 40,000 in front of
// 40,000 and pasting 20,000 characters of a format each took seconds (every character moved
// the rest of the text and searched the formats); the results are those of the small cases.
TEST_F(MemoClipboard, LongMemosEditInLinearTime) {
  std::string text(80000, 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = ' ';
  Load(text);
  C.SelStart = 0;
  C.SelEnd = 40000;
  C.DeleteSelection();
  EXPECT_EQ(*C.Text, text.substr(40000));
  EXPECT_EQ(C.CharFormatIndex->size(), 40000u);
  EXPECT_EQ(IEMemoUseCount(C.CharFormats[0]), 40000);

  Put(std::string(40000, 'b') + '\0', "");
  C.CaretPos = 0;
  C.PasteFromClipboard();
  EXPECT_EQ(*C.Text, std::string(40000, 'b') + text.substr(40000));
  EXPECT_EQ(C.CaretPos, 40000);
  EXPECT_EQ(IEMemoUseCount(C.CharFormats[0]), 80000);

  std::vector<TIEMemoCharFormat> formats;
  for (uint32_t i = 0; i < 20000; ++i) formats.push_back(Coloured(C, i + 1));
  Put("", IEMemoClipboardBlock(std::string(20000, 'c'), formats));
  C.CaretPos = 10;
  C.PasteFromClipboard();
  ASSERT_EQ(C.CharFormats.size(), 20001u);
  EXPECT_EQ(C.TextLen, 100000);
  for (uint32_t i : {0u, 1u, 19999u}) {
    EXPECT_EQ((*C.CharFormatIndex)[10 + i], i + 1);
    EXPECT_EQ(IEMemoFontColor(C.CharFormats[i + 1]), platform::TColor(i + 1));
    EXPECT_EQ(IEMemoUseCount(C.CharFormats[i + 1]), 1);
  }
  C.SelStart = 10;
  C.SelEnd = 20010;
  C.DeleteSelection();
  C.PurgeFormats();
  EXPECT_EQ(C.CharFormats.size(), 1u);
  EXPECT_EQ(*C.Text, std::string(40000, 'b') + text.substr(40000));
}

// Heights from another process's block reach the font engine bounded; the records keep
// what they hold.
TEST_F(MemoClipboard, ForgedFontHeightsAreDrawnBounded) {
  struct Case {
    int32_t Stored;
    double Zoom;
    int32_t CharHeight, CanvasHeight;
  } cases[] = {
      {-10, 1, 10, -10},
      {-10, 4, 10, -40},
      {-1000, 4, 1000, -IEMemoMaxFontHeight},
      {-100000000, 1, IEMemoMaxFontHeight, -IEMemoMaxFontHeight},
      {100000000, 1, IEMemoMaxFontHeight, IEMemoMaxFontHeight},
      {INT32_MIN, 1, IEMemoMaxFontHeight, -IEMemoMaxFontHeight},
      {INT32_MAX, 2, IEMemoMaxFontHeight, IEMemoMaxFontHeight},
  };
  for (const Case& c : cases) {
    Load("");
    TIEMemoCharFormat f = C.CurrentFormat;
    IEMemoSetFontHeight(f, c.Stored);
    Put("", IEMemoClipboardBlock("a", {f}));
    C.PasteFromClipboard();
    ASSERT_EQ(C.TextLen, 1);
    C.Zoom = c.Zoom;
    Draw(1100, 30, 8, 8);  // wide enough for one glyph of the largest height
    EXPECT_EQ(C.CharHeight[0], c.CharHeight) << c.Stored << " zoom " << c.Zoom;
    EXPECT_EQ(B->Canvas()->Font()->Height(), c.CanvasHeight) << c.Stored << " zoom " << c.Zoom;
    EXPECT_EQ(IEMemoFontHeight(C.CharFormats[C.CharFormatIndex->at(0)]), c.Stored);
  }
}

TEST_F(MemoClipboard, EmptySelectionCopiesNothing) {
  Put("keep", "");
  Load("abc");
  C.CopyToClipboard();
  EXPECT_EQ(Get(platform::CF_TEXT), "keep");
}

TEST(MemoClipboardBlock, ReaderAcceptsExactlyTheBlocksCopyWrites) {
  std::vector<TIEMemoCharFormat> f(2);
  IEMemoSetFontHeight(f[1], -7);
  const std::string block = IEMemoClipboardBlock("ab", f);
  ASSERT_EQ(block.size(), 563u);
  std::string chars;
  std::vector<TIEMemoCharFormat> got;
  ASSERT_TRUE(IEReadMemoClipboardBlock(block, chars, got));
  EXPECT_EQ(chars, "ab");
  EXPECT_EQ(IEMemoFontHeight(got[1]), -7);
  EXPECT_FALSE(IEReadMemoClipboardBlock(block.substr(0, 562), chars, got));
  EXPECT_TRUE(chars.empty());
  EXPECT_TRUE(got.empty());
}

TEST(MemoFormatRecord, NameIsLengthPrefixedAndBackStyleIsChecked) {
  TIEMemoCharFormat f;
  IEMemoSetFontName(f, std::string(300, 'n'));
  EXPECT_EQ(f.Bytes[4], 255);
  EXPECT_EQ(IEMemoFontName(f).size(), 255u);
  IEMemoSetFontName(f, "Ab");
  EXPECT_EQ(f.Bytes[4], 2);
  EXPECT_EQ(f.Bytes[7], 0);
  f.Bytes[276] = 200;
  EXPECT_EQ(IEMemoBackStyle(f), platform::TBrushStyle::bsClear);
  TIEMemoCharFormat g = f;
  IEMemoSetUseCount(g, 9);
  EXPECT_TRUE(IEMemoSameFormat(f, g));
}

// --- keys and caret on a parented control -------------------------------------------------------

class MemoKeys : public viewtest::ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(200);
    Form->SetClientHeight(200);
    M = new TIETextControl(Form);
    UseTestFace(*M);
    M->SetBounds(0, 0, 27, 40);
    M->SetParent(Form);
  }
  void TearDown() override {
    platform::NoteKeyState(platform::VK_SHIFT, false);
    platform::NoteKeyState(platform::VK_CONTROL, false);
    ViewTest::TearDown();
  }
  void Load(const std::string& Text) {
    M->Text = Text;
    M->LoadText();
    Paint();
  }
  void Paint() { M->Perform(platform::WM_PAINT); }
  void Key(uint16_t VK, bool Shift = false, bool Ctrl = false) {
    platform::NoteKeyState(platform::VK_SHIFT, Shift);
    platform::NoteKeyState(platform::VK_CONTROL, Ctrl);
    M->Perform(platform::WM_KEYDOWN, VK);
    platform::NoteKeyState(platform::VK_SHIFT, false);
    platform::NoteKeyState(platform::VK_CONTROL, false);
    Paint();
  }
  void Type(const std::string& S) {
    for (char c : S) M->Perform(platform::WM_CHAR, uint8_t(c));
    Paint();
  }
  TIETextControl* M = nullptr;
};

TEST_F(MemoKeys, CaretMovesFollowTheWrappedLines) {
  Load("ab cd");  // "ab " over "cd"
  using namespace platform;
  struct Step {
    uint16_t Key;
    bool Ctrl;
    int32_t Caret;
  } steps[] = {{VK_RIGHT, false, 1}, {VK_DOWN, false, 4}, {VK_UP, false, 1},  {VK_END, false, 2},
               {VK_END, true, 5},    {VK_HOME, false, 3}, {VK_LEFT, false, 2}, {VK_HOME, true, 0},
               {VK_RIGHT, true, 2},  {VK_LEFT, true, 0},  {VK_UP, false, 0}};
  for (const Step& s : steps) {
    Key(s.Key, false, s.Ctrl);
    EXPECT_EQ(M->CaretPos, s.Caret) << "key " << s.Key << (s.Ctrl ? " with Ctrl" : "");
  }
}

// Keys that arrive when the text has no layout (before the first paint, or after a change
// that asked for no repaint) lay it out first: Up moved nowhere on the empty layout.
TEST_F(MemoKeys, KeysWithoutALayoutLayTheTextOutFirst) {
  Load("ab cd");  // "ab " over "cd"
  M->TCustomControl::Update();  // the pending paint done
  M->CaretPos = 5;
  M->InsertChar('e');  // "ab " over "cde"; no repaint asked for
  ASSERT_FALSE(M->PaintPending());
  M->Perform(platform::WM_KEYDOWN, platform::VK_UP);
  EXPECT_LT(M->CaretPos, 3);
  M->Perform(platform::WM_KEYDOWN, platform::VK_DOWN);
  EXPECT_GE(M->CaretPos, 3);
}

TEST_F(MemoKeys, ShiftArrowsSelectAndTypingReplacesTheSelection) {
  Load("ab cd");
  Key(platform::VK_RIGHT, true);
  Key(platform::VK_RIGHT, true);
  EXPECT_EQ(M->SelStart, 0);
  EXPECT_EQ(M->SelEnd, 2);
  Key(platform::VK_LEFT, true);
  EXPECT_EQ(M->SelEnd, 1);
  Type("X");
  EXPECT_EQ(*M->Text, "Xb cd");
  EXPECT_EQ(M->SelEnd, 0);
  Key(platform::VK_RIGHT);
  Key(platform::VK_BACK);
  Key(platform::VK_DELETE);
  EXPECT_EQ(*M->Text, "Xcd");
  Key(platform::VK_RETURN);
  EXPECT_EQ(*M->Text, "X\ncd");
  Key(platform::VK_INSERT);
  Type("QR");
  EXPECT_EQ(*M->Text, "X\nQR");
}

TEST_F(MemoKeys, CtrlShortcutsFormatAndCopyThroughTheClipboard) {
  platform::ResetClipboardForTesting();
  Load("ab");
  Key(platform::VK_END, true, true);  // select all
  Key('B', false, true);
  TIEMemoCharFormat f;
  M->GetCharFormat(1, f);
  EXPECT_EQ(IEMemoFontStyle(f), iemsBold);
  Key('J', false, true);
  M->GetCharFormat(0, f);
  EXPECT_EQ(IEMemoAlignment(f), iemaJustify);
  Key('X', false, true);
  EXPECT_EQ(*M->Text, "");
  Key('V', false, true);
  Key('V', false, true);
  EXPECT_EQ(*M->Text, "abab");
  M->GetCharFormat(3, f);
  EXPECT_EQ(IEMemoFontStyle(f), iemsBold);
  platform::ResetClipboardForTesting();
}

TEST_F(MemoKeys, DragSelectsEvenWhenMovesArriveBeforeTheRepaint) {
  Load("ab cd");
  using namespace platform;
  M->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 5));
  M->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(7, 5));
  M->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(12, 5));
  M->Perform(WM_LBUTTONUP, 0, MakeLParam(12, 5));
  EXPECT_EQ(M->SelStart, 0);
  EXPECT_EQ(M->SelEnd, 2);
  EXPECT_EQ(M->CaretPos, 2);
}

TEST_F(MemoKeys, DoubleClickSelectsTheWordUnderThePointer) {
  Load("ab cd");  // "ab " over "cd", glyphs 5 pixels wide from x = 1
  using namespace platform;
  struct Case {
    int32_t X, Y, SelStart, SelEnd;
  } cases[] = {
      {3, 5, 0, 2},    // first letter of the text
      {8, 5, 0, 2},    // last letter of the first word
      {3, 15, 3, 5},   // first letter of the second word
      {8, 15, 3, 5},   // inside the second word
      {12, 5, 0, 2},   // the space after the first word
  };
  for (const Case& c : cases) {
    const LPARAM at = MakeLParam(c.X, c.Y);
    M->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
    M->Perform(WM_LBUTTONUP, 0, at);
    M->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    M->Perform(WM_LBUTTONUP, 0, at);
    Paint();
    EXPECT_EQ(M->SelStart, c.SelStart) << c.X << "," << c.Y;
    EXPECT_EQ(M->SelEnd, c.SelEnd) << c.X << "," << c.Y;
  }
}

TEST_F(MemoKeys, AutoSizeGrowsTheControlToTheText) {
  M->AutoSize = true;
  Load("ab cd ef gh");
  Paint();
  EXPECT_GT(M->Height(), 40);
  EXPECT_GE(M->Height(), 4 * 10);
}

TEST_F(MemoKeys, OneLineEditSwallowsTabAndWantsNavigationKeys) {
  auto* e = new TIEEdit(Form);
  e->SetParent(Form);
  e->Perform(platform::WM_CHAR, 'a');
  e->Perform(platform::WM_CHAR, '\t');
  EXPECT_EQ(e->Text(), "a");
  EXPECT_EQ(e->Perform(platform::CM_WANTSPECIALKEY, platform::VK_TAB), 1);
  EXPECT_EQ(e->Perform(platform::CM_WANTSPECIALKEY, platform::VK_LEFT), 1);
  EXPECT_EQ(e->Perform(platform::CM_WANTSPECIALKEY, platform::VK_RETURN), 0);
}

}  // namespace

namespace {

// "ab cd" in the 10-pixel test face, black on a clear background, no border.
TIEVObjectRec MemoObject() {
  TIEVObjectRec o;
  o.Kind = ievkMEMO;
  o.Text = "ab cd";
  platform::TLogFont lf;
  lf.lfHeight = -10;
  lf.SetFaceName(platform::kTestFaceName);
  o.Font = lf;
  o.PenColor = clBlack;
  o.BrushColor = clWhite;
  o.BrushStyle = platform::TBrushStyle::bsSolid;
  o.MemoTextBackStyle = uint8_t(platform::TBrushStyle::bsClear);
  o.MemoBorderStyle = uint8_t(platform::TPenStyle::psClear);
  o.MemoFixed = 0;
  return o;
}

// Paints O into a white 40 x 30 picture with its box at (3, 2), 27 x 25.
void PaintMemo(TIEVObjectRec& O, platform::TBitmap& B, std::string& Visible) {
  B.SetPixelFormat(platform::TPixelFormat::pf24bit);
  B.SetSize(40, 30);
  TIECanvas canvas(*B.Canvas(), false, false);
  IEPaintMemoObject(O, canvas, 3, 2, 27, 25, 1.0, false, true, Visible);
}

TEST(MemoObjectPainting, ObjectTextIsLaidOutAndHandedBack) {
  TIEVObjectRec o = MemoObject();
  platform::TBitmap b;
  std::string visible;
  PaintMemo(o, b, visible);
  EXPECT_EQ(visible, "ab \ncd");
  ASSERT_TRUE(o.Text);
  EXPECT_EQ(*o.Text, "ab cd");
  ASSERT_TRUE(o.MemoCharIndex);
  EXPECT_EQ(o.MemoCharIndex->size(), 5u);
  ASSERT_EQ(o.MemoFormats.size(), 1u);
  EXPECT_EQ(IEMemoFontName(o.MemoFormats[0]), platform::kTestFaceName);
  EXPECT_EQ(Row(b, 8), "....####.####...........................");
}

// Margins read from a file are percentages of the box: out-of-range ones are held to it, so
// the text never starts outside the box nor lays out over a wrapped width.
TEST(MemoObjectPainting, StoredMarginsStayWithinTheBox) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { double Left, Right; std::string Visible; };
  const Case cases[] = {{-50, 0, "ab \ncd"}, {nan, nan, "ab \ncd"}, {1e300, 1e300, ""}, {-1e300, 0, "ab \ncd"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Left);
    TIEVObjectRec o = MemoObject();
    o.MemoMarginLeft = k.Left;
    o.MemoMarginRight = k.Right;
    platform::TBitmap b;
    std::string visible;
    PaintMemo(o, b, visible);
    EXPECT_EQ(visible, k.Visible);
    for (int32_t y = 0; y < 30; ++y) EXPECT_EQ(Row(b, y).substr(0, 3), "...") << y;
  }
}

}  // namespace
