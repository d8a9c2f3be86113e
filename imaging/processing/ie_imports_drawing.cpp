// Drawing one TIEBitmap into another with opacity and alpha (the resampling path of
// CopyRectWithAlphaTo), and the canvas helpers of the imports.
#include "imaging/processing/ie_imports_drawing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "imaging/processing/resample/ie_resample.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics_objects.h"

namespace imaging {

// Draws a rectangle of one bitmap into a 24-bit one, with nearest-pixel scaling or, when a filter
// is given, by resampling and calling itself on the result. The destination's alpha channel is
// written first and the colours after it, both through the same tables of source columns and rows.
// The colours are copied, not blended: opacity goes into the destination's alpha alone. The rest
// of the code draws two kinds of hint box on a canvas, one of which first saves what it will
// cover, and passes DIB drawing calls on to the platform.
void TIEBitmap::CopyRectWithAlphaTo(TIEBitmap* Dest, int32_t DstX, int32_t DstY, int32_t Opacity,
                                    TResampleFilter Filter, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                                    int32_t SrcHeight, int32_t DstWidth, int32_t DstHeight) {
  if (!Dest || Dest == this || Dest->PixelFormat() != ie24RGB || DstWidth <= 0 || DstHeight <= 0) return;
  // An image given a size while it had no pixels has no rows to read or write.
  if (IsEmpty() || Dest->IsEmpty()) return;
  try {
    // Filtered scaling: the source rectangle is resampled to the destination size first and
    // then copied one to one. A single pixel has nothing to filter.
    if (Filter != rfNone && (SrcWidth != DstWidth || SrcHeight != DstHeight) && SrcWidth > 0 && SrcHeight > 0 &&
        (SrcWidth > 1 || SrcHeight > 1)) {
      TIEBitmap* alpha = HasAlphaChannel() ? GetAlphaChannel() : nullptr;
      // The last argument is true only for a 1-bit source without alpha whose width is not
      // enlarged.
      const auto scaled = IEResampleRectForDrawing(this, alpha, SrcX, SrcY, SrcWidth, SrcHeight, DstWidth, DstHeight,
                                                   Filter, PixelFormat() == ie1g && !alpha && SrcWidth >= DstWidth);
      if (!scaled) return;
      // The scaled image already has the destination size, so this call takes rfNone and steps by
      // exactly one pixel; it cannot resample again.
      scaled->CopyRectWithAlphaTo(Dest, DstX, DstY, Opacity, rfNone, 0, 0, DstWidth, DstHeight, DstWidth, DstHeight);
      return;
    }
    // 2.14 fixed-point steps; 64-bit so that hostile rectangles cannot overflow.
    auto step = [](int64_t s, int64_t d) { return int64_t(std::clamp(double(s) / d * 16384, -9e15, 9e15)); };
    // The divisors were checked to be positive on entry. Drawing 100 columns into 200 gives a step
    // of 8192, half a pixel; a source size of 0 gives step 0, so every position reads the first
    // column or row.
    const int64_t rv = step(SrcHeight, DstHeight), rh = step(SrcWidth, DstWidth);
    const int32_t x1 = std::max(DstX, 0);
    // Both ends are inclusive, and the sum is made in 64 bits because DstX + DstWidth can pass the
    // 32-bit range.
    const int32_t x2 = int32_t(std::min<int64_t>(int64_t(DstX) + DstWidth - 1, Dest->Width() - 1));
    const int32_t y1 = std::max(DstY, 0);
    const int32_t y2 = int32_t(std::min<int64_t>(int64_t(DstY) + DstHeight - 1, Dest->Height() - 1));
    if (x1 > x2 || y1 > y2) return;
    const int32_t SW = Width(), SH = Height();
    if (SW <= 0 || SH <= 0) return;
    // Source column and row of each destination column and row, kept inside the source.
    auto map = [](int64_t s, int64_t i, int64_t r, int32_t n) {
      // The range is tested in floating point first, so the integer product is formed only when
      // the result lies inside the source. With s = 10, i = 3 and r = 8192, v is 11.5 and the
      // column is 11.
      const double v = double(s) + double(i) * double(r) / 16384;
      return v < 0 ? 0 : v > n - 1 ? n - 1 : int32_t(s + ((i * r) >> 14));
    };
    std::vector<int32_t> cols(static_cast<size_t>(x2 - x1 + 1)), rows(static_cast<size_t>(y2 - y1 + 1));
    for (int32_t x = x1; x <= x2; ++x) cols[size_t(x - x1)] = map(SrcX, int64_t(x) - DstX, rh, SW);
    for (int32_t y = y1; y <= y2; ++y) rows[size_t(y - y1)] = map(SrcY, int64_t(y) - DstY, rv, SH);
    TIEBitmap* srcAlpha = HasAlphaChannel() ? GetAlphaChannel() : nullptr;
    if (srcAlpha && srcAlpha->IsEmpty()) srcAlpha = nullptr;
    // A destination without an alpha channel of its own (another image's channel, or one that
    // could not be made) takes the colours alone.
    TIEBitmap* dstAlpha = Dest->GetAlphaChannel();
    if (dstAlpha && dstAlpha->IsEmpty()) dstAlpha = nullptr;
    const uint8_t op = uint8_t(std::clamp(Opacity, 0, 255));
    if (dstAlpha) {
      if (srcAlpha && !srcAlpha->Full) {
        for (int32_t y = y1; y <= y2; ++y) {
          std::vector<uint8_t> a(static_cast<size_t>(srcAlpha->RowLen()));
          // The row is copied out before the destination row is asked for, so no source pointer is
          // held across the second ScanLine call.
          std::memcpy(a.data(), srcAlpha->ScanLine(rows[size_t(y - y1)]), a.size());
          uint8_t* d = static_cast<uint8_t*>(dstAlpha->ScanLine(y));
          // Opacity is a ceiling, not a factor: at 128, a source alpha of 200 becomes 128 and one
          // of 50 stays 50.
          for (int32_t x = x1; x <= x2; ++x) d[x] = std::min(a[size_t(cols[size_t(x - x1)])], op);
        }
        dstAlpha->Full = false;
      } else {
        dstAlpha->FillRect(x1, y1, x2, y2, op);
        // Writing 255 cannot make a full channel less than full, so the flag is cleared only for a
        // lower opacity.
        if (op != 255) dstAlpha->Full = false;
      }
      dstAlpha->FlushMappedRows();
    }
    const TIEPixelFormat pf = PixelFormat();
    if (pf != ie1g && pf != ie24RGB) return;
    std::vector<uint8_t> s(static_cast<size_t>(RowLen()));
    for (int32_t y = y1; y <= y2; ++y) {
      std::memcpy(s.data(), ScanLine(rows[size_t(y - y1)]), s.size());
      uint8_t* d = static_cast<uint8_t*>(Dest->ScanLine(y));
      for (int32_t x = x1; x <= x2; ++x) {
        const int32_t sx = cols[size_t(x - x1)];
        // The leftmost pixel is the highest bit: column 10 is tested in byte 1 with mask 0x20. A
        // set bit gives white, a clear one black.
        if (pf == ie1g)
          std::memset(d + size_t(x) * 3, (s[size_t(sx >> 3)] & (0x80 >> (sx & 7))) ? 255 : 0, 3);
        else
          std::memcpy(d + size_t(x) * 3, s.data() + size_t(sx) * 3, 3);
      }
    }
    Dest->FlushMappedRows();
  } catch (...) {
    // The copy never raises; whatever was drawn stays.
  }
}

void IEDrawHintBox(platform::TCanvas* Canvas, int32_t& x, int32_t& y, platform::TColor Color1,
                   platform::TColor Color2, int32_t LimitHeight, int32_t LimitWidth,
                   std::unique_ptr<platform::TBitmap>& Saved, const platform::TBrush* Brush,
                   const platform::TFont* Font, const std::string& Text) {
  if (!Canvas) return;
  if (Font) Canvas->SetFont(Font);
  if (Brush) Canvas->SetBrush(Brush);
  // Font and brush are set before this, since the measured size depends on the font.
  const int32_t w = Canvas->TextWidth(Text) + 12, h = Canvas->TextHeight(Text) + 12;
  x = std::max(x, 0);
  y = std::max(y, 0);
  // The far limit is applied last and wins: with w = 40 and LimitWidth = 100, x = 95 becomes 59,
  // while a box wider than the limit gets a negative x.
  if (x + w > LimitWidth - 1) x = LimitWidth - 1 - w;
  if (y + h > LimitHeight - 1) y = LimitHeight - 1 - h;
  if (!Saved) Saved = std::make_unique<platform::TBitmap>();
  Saved->SetPixelFormat(platform::TPixelFormat::pf24bit);
  Saved->SetSize(w, h);
  Saved->Canvas()->CopyMode = platform::cmSrcCopy;
  // This must come before the fill, or the copy would hold the box itself. It also takes in the
  // 6-pixel strip left and above the visible box, so it goes back at the returned x and y.
  Saved->Canvas()->CopyRect(platform::Rect(0, 0, w, h), *Canvas, platform::Rect(x, y, x + w, y + h));
  Canvas->FillRect(platform::Rect(x + 6, y + 6, x + w, y + h));
  IEDraw3DFrame(Canvas, x + 6, y + 6, x + w - 1, y + h - 1, Color2, Color1);
  Canvas->TextOut(x + 9, y + 9, Text);
}

void IEDrawTranslucentHintBox(platform::TCanvas* Canvas, int32_t& x, int32_t& y, const std::string& SizingText,
                              const std::string& Text) {
  if (!Canvas) return;
  platform::TFont* font = Canvas->Font();
  font->SetName("Arial");
  font->SetSize(9);
  font->SetColor(0x000000);
  // A SizingText wider than the texts shown keeps the box the same width while Text changes.
  const int32_t w = std::max(Canvas->TextWidth(SizingText), Canvas->TextWidth(Text)) + 12;
  const int32_t h = Canvas->TextHeight(Text) + 12;
  x = std::max(x, 0);
  y = std::max(y, 0);
  // Light yellow at half opacity over what is there.
  constexpr uint32_t fill = 0x60FFFF;
  constexpr int32_t opacity = 128;
  for (int32_t py = y + 6; py < y + h; ++py)
    for (int32_t px = x + 6; px < x + w; ++px) {
      const uint32_t c = uint32_t(Canvas->Pixels(px, py));
      uint32_t out = 0;
      for (int s = 0; s < 24; s += 8) {
        const int32_t d = int32_t((c >> s) & 0xFF), f = int32_t((fill >> s) & 0xFF);
        // Each channel moves about half way to the fill: a blue of 255 becomes 255 + (96 - 255) *
        // 128 / 255 = 176. Drawing again over the same place moves it further, as the pixels are
        // read back from the canvas.
        out |= uint32_t(d + (f - d) * opacity / 255) << s;
      }
      Canvas->SetPixels(px, py, platform::TColor(out));
    }
  IEDraw3DFrame(Canvas, x + 6, y + 6, x + w - 1, y + h - 1, 0xFFFFFF, 0x808080);
  // With a clear brush the text does not paint a background over the blended pixels. The brush
  // style and the font settings stay on the canvas afterwards.
  Canvas->Brush()->SetStyle(platform::TBrushStyle::bsClear);
  Canvas->TextOut(x + 9, y + 9, Text);
}

// The handle belongs to the caller, who passes it to the calls below and ends it with
// IEDrawDibClose.
TIEDrawDibHandle IEDrawDibOpen() { return platform::DrawDibOpen(); }
bool IEDrawDibClose(TIEDrawDibHandle Handle) { return platform::DrawDibClose(Handle); }
uint32_t IEDrawDibRealize(TIEDrawDibHandle Handle, platform::HDC DC, bool Background) {
  return platform::DrawDibRealize(Handle, DC, Background);
}
bool IEDrawDibDraw(TIEDrawDibHandle Handle, platform::HDC DC, int32_t DstX, int32_t DstY, int32_t DstWidth,
                   int32_t DstHeight, const void* Header, const void* Bits, int32_t SrcX, int32_t SrcY,
                   int32_t SrcWidth, int32_t SrcHeight, uint32_t Flags) {
  return platform::DrawDibDraw(Handle, DC, DstX, DstY, DstWidth, DstHeight, Header, Bits, SrcX, SrcY, SrcWidth,
                               SrcHeight, Flags);
}

}  // namespace imaging
