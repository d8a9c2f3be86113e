// Layout and drawing of the memo text: each line is measured first (up to its wrap point,
// an LF or the end), then drawn with the offset and stretch of its paragraph alignment.
#include <algorithm>
#include <cmath>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/text/ie_memo_format.h"
#include "imaging/display/text/ie_text_control.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/text.h"
#include "platform/gui/input.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

using platform::TruncSat32;

void TIETextControl::ApplyCharFormat(TIECanvas& Canvas, int32_t Index) {
  platform::TFont* font = Canvas.GetFont();
  std::string name;
  int32_t height;
  platform::TFontStyles style;
  TColor color, back;
  platform::TBrushStyle backStyle;
  if (FMemoFixed) {
    name = DefaultFont->Name();
    height = DefaultFont->Height();
    style = DefaultFont->Style();
    color = DefaultFont->Color();
    back = DefaultBackBrush->Color();
    backStyle = DefaultBackBrush->Style();
  } else {
    const TIEMemoCharFormat& f = FormatOf(Index);
    name = platform::AnsiToUtf8(IEMemoFontName(f));
    height = IEMemoFontHeight(f);
    style = IEMemoFontStyles(IEMemoFontStyle(f));
    color = IEMemoFontColor(f);
    back = IEMemoBackColor(f);
    backStyle = IEMemoBackStyle(f);
  }
  // Runs for each glyph, so a property is set only when it differs. This also takes back the
  // colours InvertSelectionColors left from the glyph before, unless KeepColors is set.
  if (font->Name() != name) font->SetName(name);
  height = IEMemoBoundFontHeight(height);
  if (font->Height() != height) font->SetHeight(height);
  if (font->Style() != style) font->SetStyle(style);
  if (!KeepColors) {
    if (font->Color() != color) font->SetColor(color);
    if (Canvas.Brush->Color() != back) Canvas.Brush->SetColor(back);
  }
  if (Canvas.Brush->Style() != backStyle) Canvas.Brush->SetStyle(backStyle);
}

void TIETextControl::MeasureChar(TIECanvas& Canvas, int32_t Index) {
  ApplyCharFormat(Canvas, Index);
  const size_t i = size_t(Index);
  // Width 0 means not measured. Codes below 31 and 127, and the end slot, are measured as a space.
  if (CharWidth[i] == 0) {
    const unsigned char ch = Index < TextLen ? uint8_t((*Text)[i]) : 0;
    const bool control = ch < 31 || ch == 127;
    CharWidth[i] = uint16_t(std::clamp(Canvas.TextWidth(std::string(1, control ? ' ' : char(ch))), 0, 65535));
  }
  if (CharHeight[i] == 0) {
    if (FixedCharHeight != 0) {
      CharHeight[i] = uint16_t(std::clamp(FixedCharHeight, 0, 65535));
      CharLeading[i] = CharDescent[i] = 0;
    } else {
      platform::TTextMetric tm;
      platform::GetTextMetrics(Canvas.GetHandle(), &tm);
      CharHeight[i] = uint16_t(std::clamp(tm.tmHeight, 0, 65535));
      CharLeading[i] = uint8_t(std::min(std::abs(tm.tmInternalLeading), 255));
      CharDescent[i] = uint8_t(std::min(std::abs(tm.tmDescent), 255));
    }
  }
}

void TIETextControl::InvertSelectionColors(TIECanvas& Canvas) {
  // Flips the 24 colour bits, so white 0xFFFFFF becomes black 0; the brush is made solid because a
  // clear one would leave the selection without a background.
  Canvas.Brush->SetColor(Canvas.Brush->Color() ^ 0xFFFFFF);
  Canvas.GetFont()->SetColor(Canvas.GetFont()->Color() ^ 0xFFFFFF);
  Canvas.Brush->SetStyle(platform::TBrushStyle::bsSolid);
}

int32_t TIETextControl::AlignOffset(int32_t P, int32_t LineStart, int32_t Wt, int32_t Left, double& Stretch) {
  Stretch = 1.0;
  uint8_t align;
  if (FMemoFixed)
    align = DefaultAlign;
  else {
    // P is one past the line's last character. For a line ended by an LF or a wrap, the format of
    // that character decides; at the end of the text P is TextLen + 1, so a is TextLen and
    // CurrentFormat decides.
    const int32_t a = std::max(0, P - 1);
    align = IEMemoAlignment(a < TextLen ? FormatOf(a) : CurrentFormat);
  }
  if (align != iemaRight && align != iemaCenter && align != iemaJustify) return 0;
  // A trailing LF and one space before it do not count towards the width; a line with nothing else
  // has no offset.
  int32_t q = P - 1;
  if (q >= TextLen) --q;
  if (q >= LineStart && (*Text)[size_t(q)] == '\n') --q;
  if (q >= LineStart && (*Text)[size_t(q)] == ' ') --q;
  if (q < LineStart || q < 0) return 0;
  const int32_t L = CharX[size_t(q)], Wd = CharWidth[size_t(q)];
  // The offset is relative to the left inset, as Wt is; CharX already holds the inset.
  const int32_t lineEnd = L - Left + Wd;
  // With Wt 100, Left 5 and a last character at CharX 65 that is 10 wide, lineEnd is 70: right
  // gives 29, centre 15. Justified, Stretch is 89.5 / 60, about 1.49, which puts the last
  // character at 89, where right alignment puts it too.
  switch (align) {
    case iemaRight:
      return Wt - lineEnd - 1;
    case iemaCenter:
      return (Wt - lineEnd) / 2;
    default:
      // The stretched line ends where the same line right-aligned ends: its last character
      // starts at Wt - Wd - 1. Half a pixel more keeps that start whole after truncation.
      if (q + 1 < TextLen && (*Text)[size_t(q + 1)] != '\n' && L - Left > 0)
        Stretch = (Wt - Wd - 1 + 0.5) / (L - Left);
      // When an LF or the end of the text follows the last counted character, Stretch stays 1.0,
      // so a paragraph's short last line is not spread.
      return 0;
  }
}

void TIETextControl::OutputText(TIECanvas& Canvas, const platform::TRect& Clip, const platform::TRect& Visible,
                                int32_t X, int32_t Y, int32_t Width, int32_t Reach, const std::string& Text) {
  // Each glyph is its own call, and a large one costs as much off the canvas as on it.
  const int64_t r = std::max(Reach, 1);
  if (int64_t(X) + Width + r <= Visible.Left || int64_t(X) - r >= Visible.Right || int64_t(Y) + r <= Visible.Top ||
      int64_t(Y) - r >= Visible.Bottom)
    return;
  ++TextOutputs;
  Canvas.TextRectDirect(Clip, X, Y, Text);
}

// The loop walks a line twice. The measuring pass adds up widths and heights until an LF, the end
// or a wrap; startDrawing then goes back to the line's start with offset and stretch known, and
// the drawing pass writes the final CharX and CharY, places the caret and outputs the glyphs. All
// positions stay unzoomed until the loop has ended.
void TIETextControl::PaintTo(TIECanvas& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H) {
  TextOutputs = 0;
  if (W <= 1 || H <= 1) return;
  VisibleText.clear();
  SizeLayoutArrays();
  platform::TFont* font = Canvas.GetFont();

  Canvas.Pen->SetWidth(1);
  Canvas.Pen->SetColor(DefaultFont->Color());
  Canvas.Pen->SetStyle(BorderPen->Style());
  if (!KeepColors) Canvas.Pen->SetColor(BorderPen->Color());
  Canvas.Pen->SetMode(platform::TPenMode::pmCopy);
  Canvas.Brush->SetColor(FillBrush->Color());
  Canvas.Brush->SetStyle(FillBrush->Style());
  Canvas.Rectangle(X, Y, platform::Sat32(int64_t(X) + platform::RoundSat32(W * Zoom)),
                   platform::Sat32(int64_t(Y) + platform::RoundSat32(H * Zoom)));
  Canvas.Pen->SetStyle(platform::TPenStyle::psSolid);

  // Margins come from files: every step saturates.
  const int32_t Wt = TruncSat32(std::trunc(W - W * MarginRight / 100 - W * MarginLeft / 100) - 2);
  const int32_t Ht = TruncSat32(std::trunc(H - H * MarginBottom / 100 - H * MarginTop / 100) - 2);
  // One pixel on each side stays free inside the frame: W 200 with a left margin of 10 and a right
  // one of 5 percent gives left 21 and Wt 168.
  const int32_t left = TruncSat32(std::trunc(W * MarginLeft / 100) + 1);
  const int32_t top = TruncSat32(std::trunc(H * MarginTop / 100) + 1);
  const platform::TRect clip{TruncSat32(double(X) + left), TruncSat32(double(Y) + top),
                             TruncSat32(Wt * Zoom + X + left), TruncSat32(Ht * Zoom + Y + top)};
  // What of the clip the canvas shows: nothing outside it is drawn.
  const platform::TRect shown = Canvas.Canvas().ClipRect();
  const platform::TRect visible{std::max(clip.Left, shown.Left), std::max(clip.Top, shown.Top),
                                std::min(clip.Right, shown.Right), std::min(clip.Bottom, shown.Bottom)};
  const platform::HDC dc = Canvas.GetHandle();
  // Glyphs are placed by their baseline, so characters of different heights on one line share gy;
  // the old alignment is put back at the end.
  const uint32_t oldAlign = platform::SetTextAlign(dc, platform::TA_BASELINE);
  const bool zoomed = Zoom != 1.0;
  // Entries grow with the text drawn, gap fillers are drawn when the entries are.
  std::vector<TGlyphEntry> glyphs;
  if (zoomed) glyphs.reserve(size_t(TextLen));

  // From the line's offset on, s sums the plain widths, x is s times the stretch and the next
  // glyph's start, and e is the end of the glyph before.
  int32_t lineStart = 0, K = 0, x = 0, s = 0, e = 0, y = 0;
  int32_t lineH = 0, maxLead = 0, maxDesc = 0, wrap = -1, lastMeasured = -1;
  double stretch = 1.0;
  bool measuring = true, stop = false;
  auto startDrawing = [&](int32_t p) {
    measuring = false;
    K = lineStart;
    // AlignOffset reads the CharX and CharWidth the measuring pass has just written, so this must
    // come before the drawing pass overwrites them.
    x = s = AlignOffset(p, lineStart, Wt, left, stretch);
    e = 0;
  };
  auto nextLine = [&](int32_t start) {
    if (CollectText) VisibleText += '\n';
    y += lineH + LineSpacing;
    lineStart = K = start;
    measuring = true;
    // The new line starts with the metrics of the last measured character, so an empty line still
    // has a height.
    if (lastMeasured >= 0) {
      lineH = CharHeight[size_t(lastMeasured)];
      maxLead = CharLeading[size_t(lastMeasured)];
      maxDesc = CharDescent[size_t(lastMeasured)];
    }
    wrap = -1;
    x = s = e = 0;
    stretch = 1.0;
  };

  while (!stop) {
    CharX[size_t(K)] = x + left;
    CharY[size_t(K)] = top + y;
    const char ch = K < TextLen ? (*Text)[size_t(K)] : '\0';
    // The end slot, or a zero character in the text, is met twice: measuring, it starts the
    // drawing of the last line; drawing, it ends the loop.
    if (ch == '\0') {
      if (!measuring) break;
      startDrawing(K + 1);
      continue;
    }
    if (ch == '\n') {
      MeasureChar(Canvas, K);
      lastMeasured = K;
      if (measuring) {
        startDrawing(K + 1);
        continue;
      }
      // An LF before the caret puts it at the start of the next line for now; characters of that
      // line then move it on. Behind a final LF, where the loop ends, this alone places it.
      if (CaretPos == 0 && K == 0)
        CaretX = left, CaretY = top, CaretHeight = std::max<int32_t>(lineH, CharHeight[0]);
      else if (K < CaretPos)
        CaretX = left, CaretY = top + y + lineH, CaretHeight = lineH;
      if (K + 1 >= TextLen) break;
      nextLine(K + 1);
      continue;
    }
    if (!measuring && K == wrap) {
      nextLine(K);
      continue;
    }
    // Needed in the drawing pass too: the sizes are cached by then, but the font and colours must
    // be those of this character.
    MeasureChar(Canvas, K);
    lastMeasured = K;
    const int32_t cw = CharWidth[size_t(K)];
    if (measuring) {
      lineH = std::max<int32_t>(lineH, CharHeight[size_t(K)]);
      maxLead = std::max<int32_t>(maxLead, CharLeading[size_t(K)]);
      maxDesc = std::max<int32_t>(maxDesc, CharDescent[size_t(K)]);
      // With Wt 45 and characters 10 wide, "ab cd" overflows at K 4 (40 + 10 + 2), the search goes
      // back to the space at 2 and wrap is 3. The space stays on the upper line; a word with no
      // space before it on the line is split at K.
      if (x + cw + 2 >= Wt) {
        int32_t p = K;
        while (p > lineStart && (*Text)[size_t(p)] != ' ') --p;
        wrap = (*Text)[size_t(p)] == ' ' ? p + 1 : K;
        // Starting the next line at the same character would never end.
        if (wrap == lineStart) break;  // not even the first character fits
        startDrawing(wrap);
        continue;
      }
    } else {
      const int32_t gx = platform::Sat32(int64_t(X) + left + x);
      const int32_t gy = platform::Sat32(int64_t(Y) + top + y + lineH - maxLead);
      if (SelStart <= K && K < SelEnd) InvertSelectionColors(Canvas);
      if (zoomed) {
        glyphs.push_back({gx, gy, ch, K});
      } else {
        // A glyph reaches at most its line's height around its cell.
        const int32_t reach = std::max<int32_t>(lineH, CharHeight[size_t(K)]);
        // x and s differ only in a stretched line. At stretch 1.5 a first glyph 10 wide ends at 10
        // and the next starts at 15, so five spaces paint the back colour between.
        if (x != s && e < x) {
          // The spaces that paint a justified gap, one a pixel: only those that can show.
          const int64_t from = std::max<int64_t>(int64_t(X) + left + e, int64_t(visible.Left) - reach);
          const int64_t to = std::min<int64_t>(int64_t(X) + left + x, visible.Right);
          for (int64_t px = from; px < to; ++px) OutputText(Canvas, clip, visible, int32_t(px), gy, 0, reach, " ");
        }
        OutputText(Canvas, clip, visible, gx, gy, cw, reach, std::string(1, ch));
      }
      if (CollectText) {
        if (gy > Y + top + Ht) break;
        VisibleText += ch;
      }
      if (AutoSize && Visible() && Parent() && gy + maxDesc > Y + top + Ht) {
        SetHeight(TruncSat32((gy + maxDesc + lineH) * Zoom));
        stop = true;
      }
      if (K == CaretPos)
        CaretX = x + left, CaretY = top + y, CaretHeight = lineH;
      else if (K < CaretPos)
        CaretX = x + left + cw, CaretY = top + y, CaretHeight = lineH;
    }
    s += cw;
    e = x + cw;
    x = TruncSat32(s * stretch);
    ++K;
  }

  // Nothing was measured, as with an empty text: the caret stands at the top left with the height
  // of the canvas's current font.
  if (lastMeasured < 0) {
    CaretX = left;
    CaretY = top;
    platform::TTextMetric tm;
    platform::GetTextMetrics(dc, &tm);
    CaretHeight = tm.tmHeight;
  }
  if (zoomed) {
    DrawZoomedGlyphs(Canvas, glyphs, X, Y, clip, visible);
    // Scaled only now, since AlignOffset and the glyph entries work in unzoomed units; caret and
    // mouse code read client pixels.
    for (size_t i = 0; i < CharX.size(); ++i) {
      CharX[i] = TruncSat32(CharX[i] * Zoom);
      CharY[i] = TruncSat32(CharY[i] * Zoom);
    }
    CaretX = TruncSat32(CaretX * Zoom);
    CaretY = TruncSat32(CaretY * Zoom);
    CaretHeight = TruncSat32(CaretHeight * Zoom);
  }
  if (AutoSize && Visible() && Parent() && CaretY + CaretHeight > TruncSat32(Ht * Zoom))
    SetHeight(CaretY + CaretHeight + maxDesc);
  platform::SetTextAlign(dc, oldAlign);
  (void)font;
  // The caret's slot gets the caret's own position, so the line moves and CaretFromPoint find it
  // there, and LayoutIfPending sees a finished layout.
  const size_t c = size_t(std::clamp(CaretPos, 0, TextLen));
  CharX[c] = CaretX;
  CharY[c] = CaretY;
}

void TIETextControl::DrawZoomedGlyphs(TIECanvas& Canvas, const std::vector<TGlyphEntry>& Glyphs, int32_t X, int32_t Y,
                                      const platform::TRect& Clip, const platform::TRect& Visible) {
  platform::TFont* font = Canvas.GetFont();
  auto scaledX = [&](const TGlyphEntry& g) {
    return platform::Sat32(int64_t(X) + TruncSat32((double(g.X) - X) * Zoom));
  };
  for (size_t i = 0; i < Glyphs.size(); ++i) {
    const TGlyphEntry& g = Glyphs[i];
    ApplyCharFormat(Canvas, g.Index);
    const int32_t h = FMemoFixed ? DefaultFont->Height() : IEMemoFontHeight(FormatOf(g.Index));
    const int32_t zh = IEMemoBoundFontHeight(std::trunc(IEMemoBoundFontHeight(h) * Zoom));
    if (font->Height() != zh) font->SetHeight(zh);
    if (SelStart <= g.Index && g.Index < SelEnd) InvertSelectionColors(Canvas);
    const int32_t gx = scaledX(g), gy = platform::Sat32(int64_t(Y) + TruncSat32((double(g.Y) - Y) * Zoom));
    // A glyph of this height reaches at most twice its height around its pen position.
    const int32_t reach = platform::Sat32(2 * int64_t(std::abs(zh)) + 2);
    // The zoomed font's widths need not match the scaled positions, so spaces fill the way to the
    // next glyph of the line; the glyph is written after them, on top.
    if (i + 1 < Glyphs.size() && Glyphs[i + 1].Y == g.Y) {
      const int32_t next = scaledX(Glyphs[i + 1]);
      const int32_t step = std::max(1, Canvas.TextWidth(" "));
      // Only the spaces that can show: the first one at or before the visible area's left.
      int64_t px = gx;
      if (px < int64_t(Visible.Left) - reach) px += (int64_t(Visible.Left) - reach - px) / step * step;
      for (; px < next && px < Visible.Right; px += step)
        OutputText(Canvas, Clip, Visible, int32_t(px), gy, step, reach, " ");
    }
    OutputText(Canvas, Clip, Visible, gx, gy, 0, reach, std::string(1, g.Ch));
  }
}

void TIETextControl::PaintBackground() {
  if (FillBrush->Style() != platform::TBrushStyle::bsSolid && ViewBitmap) {
    // The picture under the control shows through a clear or hatched fill.
    const int32_t w = BackBitmap->Width(), h = BackBitmap->Height();
    platform::TCanvas* c = BackBitmap->Canvas();
    for (int32_t yy = 0; yy < h; ++yy) {
      const int32_t sy = Top() + yy;
      if (sy < 0 || sy >= ViewBitmap->Height()) continue;
      for (int32_t xx = 0; xx < w; ++xx) {
        const int32_t sx = Left() + xx;
        if (sx < 0 || sx >= ViewBitmap->Width()) continue;
        const TRGB p = ViewBitmap->GetPixel24(sx, sy);
        c->SetPixels(xx, yy, TColor(p.r | (p.g << 8) | (p.b << 16)));
      }
    }
  }
  if (FillBrush->Style() == platform::TBrushStyle::bsClear) return;
  platform::TCanvas* c = BackBitmap->Canvas();
  c->Brush()->SetColor(FillBrush->Color());
  c->Brush()->SetStyle(FillBrush->Style());
  c->FillRect(platform::TRect{0, 0, BackBitmap->Width(), BackBitmap->Height()});
}

void TIETextControl::PaintBackBitmap() {
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  if (BackBitmap->Width() != cw || BackBitmap->Height() != ch) BackBitmap->SetSize(cw, ch);
  PaintBackground();
  TIECanvas canvas(*BackBitmap->Canvas(), false, true);
  // PaintTo takes unzoomed sizes: a client 300 wide at Zoom 1.5 is laid out 200 wide.
  PaintTo(canvas, 0, 0, TruncSat32(cw / Zoom), TruncSat32(ch / Zoom));
}

void TIETextControl::Paint() {
  if (!Visible() || !Parent()) return;
  // The caret is made anew after the layout, as only then its place and height are known.
  platform::DestroyCaret();
  PaintBackBitmap();
  Canvas()->Draw(0, 0, BackBitmap.get());
  if (Focused()) {
    platform::CreateCaret(Handle(), 0, CaretHeight);
    platform::SetCaretPos(CaretX, CaretY);
    platform::ShowCaret(Handle());
  }
}

}  // namespace imaging
