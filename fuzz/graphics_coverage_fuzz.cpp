// Hostile paths for the anti-aliasing library's scanline rasteriser: coordinates taken as
// raw floats (NaN, infinities, huge and tiny values), degenerate and repeated segments, arcs
// of any size and sweep, cubics, fills by either rule and strokes of any width, join and
// dash pattern. The first byte chooses between the rasteriser alone, whose spans are checked
// (within the clip, rows in order, spans sorted and coverage 1..255), and the library's flat
// interface drawing onto a small 8, 24 or 32-bit surface under a world transform.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/coverage_path.h"
#include "platform/graphics/coverage_raster.h"
#include "platform/graphics/gdiplus.h"

using namespace platform;

namespace {

// Each input splits into a flag byte and a stream of parameters, which TInput hands out in order
// and pads with zeros once it is spent. LLVMFuzzerTestOneInput passes the flags and the stream to
// one of two drivers, which read the fixed settings first and then add path segments until no
// bytes are left. Rasteriser sweeps the finished shape into TCheck, which aborts on a malformed
// row. FlatInterface wraps Draw in the library's start-up and shut-down, so Draw must release its
// objects before it returns.
class TInput {
public:
  TInput(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool More() const { return FPos < FSize; }
  // Past the end this returns 0 without moving, so a loop that reads until the input ends must
  // test More().
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  // The first byte read is the most significant: 3F 80 00 00 gives 0x3F800000, which is 1.0f.
  // Copying the bits lets every pattern through, NaN and infinities included.
  float Float() {
    uint32_t v = 0;
    for (int32_t i = 0; i < 4; ++i) v = v << 8 | Byte();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

struct TCheck : coverage::TSpanSink {
  TRect Clip;
  int32_t Last = INT32_MIN;
  void Row(int32_t Y, const coverage::TSpan* Spans, size_t Count) override {
    if (Y <= Last || Y < Clip.Top || Y >= Clip.Bottom || Count == 0) std::abort();
    Last = Y;
    // Starts at the clip's left edge and then holds the previous span's end, so one comparison
    // catches both a span left of the clip and an overlap. Spans that touch, such as 3..5 and
    // 5..8, pass.
    int32_t prev = Clip.Left;
    for (size_t i = 0; i < Count; ++i) {
      const coverage::TSpan& s = Spans[i];
      if (s.X0 < prev || s.X0 >= s.X1 || s.X1 > Clip.Right || s.Coverage < 1 || s.Coverage > 255) std::abort();
      prev = s.X1;
    }
  }
};

void Rasteriser(TInput& R, uint8_t Flags) {
  // Sizes run from 1 to 64, so the clip is not empty, and its origin from -128 to 127, so it may
  // lie at negative coordinates.
  const int32_t w = 1 + R.Byte() % 64, h = 1 + R.Byte() % 64, left = int8_t(R.Byte()), top = int8_t(R.Byte());
  const TRect clip{left, top, left + w, top + h};
  coverage::TStrokeStyle style;
  style.Width = std::fabs(double(R.Float()));
  style.Join = R.Byte() % 4;
  if (Flags & 4)
    for (int32_t n = 2 * (1 + R.Byte() % 3); n > 0; --n) style.Dashes.push_back(std::fabs(double(R.Float())));
  coverage::TFlattening f;
  // An infinite or NaN width counts as no reach, which keeps the box of interest finite.
  const double reach = std::isfinite(style.Width) ? style.Width * style.MiterLimit : 0;
  f.Interest = coverage::TBoxD{clip.Left - reach - 2, clip.Top - reach - 2, clip.Right + reach + 2,
                               clip.Bottom + reach + 2};
  coverage::TPolylines path;
  while (R.More()) {
    const uint8_t op = R.Byte() % 5;
    // Read for every operation, so even a Close uses up eight coordinate bytes. Braces fix the
    // order: X comes before Y.
    const coverage::TPointD p{R.Float(), R.Float()};
    switch (op) {
      case 0: path.MoveTo(p); break;
      case 1: path.LineTo(p); break;
      case 2: {
        const double rx = R.Float(), ry = R.Float(), start = R.Float(), sweep = R.Float();
        // Only the radii and angles are screened; the centre may still be NaN or infinite.
        if (std::isfinite(rx) && std::isfinite(ry) && std::isfinite(start) && std::isfinite(sweep))
          path.ArcTo(p.X, p.Y, rx, ry, start, sweep, f);
        break;
      }
      case 3: {
        const coverage::TPointD c2{R.Float(), R.Float()}, end{R.Float(), R.Float()};
        path.CubicTo(p, c2, end, f);
        break;
      }
      default: path.Close(); break;
    }
  }
  coverage::TPolylines outline;
  // Without a finite width above 0 and below 1e6 the path itself is filled, even when the stroke
  // flag is set.
  const bool stroke = (Flags & 2) && std::isfinite(style.Width) && style.Width > 0 && style.Width < 1e6;
  if (stroke) coverage::StrokeOutline(path, style, f, outline);
  const coverage::TPolylines& shape = stroke ? outline : path;
  coverage::TScanlineRaster raster;
  raster.Reset(clip, (Flags & 8) != 0);
  raster.AddFigures(shape.Points, shape.Starts);
  TCheck check;
  check.Clip = clip;
  raster.Sweep((Flags & 16) ? coverage::TFillRule::NonZero : coverage::TFillRule::EvenOdd, check);
}

void Draw(TInput& R, uint8_t Flags);

// The library is started for each input, and its shut-down frees what the input made.
void FlatInterface(TInput& R, uint8_t Flags) {
  uintptr_t token = 0;
  GdiplusStartupInput in;
  GdiplusStartup(&token, &in, nullptr);
  Draw(R, Flags);
  GdiplusShutdown(token);
}

void Draw(TInput& R, uint8_t Flags) {
  TBitmap b;
  const TPixelFormat formats[] = {TPixelFormat::pf8bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit};
  b.SetPixelFormat(formats[R.Byte() % 3]);
  const int32_t w = 1 + R.Byte() % 48, h = 1 + R.Byte() % 48;
  b.SetSize(w, h);
  GpGraphics* g = nullptr;
  if (GdipCreateFromHDC(b.Canvas()->Handle(), &g) != Ok) return;
  GdipSetSmoothingMode(g, (Flags & 8) ? SmoothingModeAntiAlias : SmoothingModeHighSpeed);
  if (Flags & 32) {
    GpMatrix* m = nullptr;
    // The braced list reads the six values in stream order, which function arguments would not
    // guarantee.
    const float v[6] = {R.Float(), R.Float(), R.Float(), R.Float(), R.Float(), R.Float()};
    if (GdipCreateMatrix2(v[0], v[1], v[2], v[3], v[4], v[5], &m) == Ok) {
      GdipSetWorldTransform(g, m);
      GdipDeleteMatrix(m);
    }
  }
  GpPen* pen = nullptr;
  const uint32_t red = R.Byte(), blue = R.Byte();
  const float width = R.Float();
  // Half-transparent, with no green: red 0x12 and blue 0x34 give 0x80120034.
  GdipCreatePen1(0x80000000u | red << 16 | blue, width, UnitPixel, &pen);
  // If the width read from the input yields no pen, a plain one two pixels wide stands in, so the
  // calls below have a pen to work on.
  if (!pen) GdipCreatePen1(0xFF102030u, 2, UnitPixel, &pen);
  const int32_t join = R.Byte() % 4, dash = R.Byte() % 6;
  GdipSetPenLineJoin(pen, join);
  GdipSetPenDashStyle(pen, dash);
  if (Flags & 4) {
    const float dashes[2] = {R.Float(), R.Float()};
    GdipSetPenDashArray(pen, dashes, 2);
  }
  GpBrush* brush = nullptr;
  if (Flags & 64)
    GdipCreateHatchBrush(R.Byte() % 6, 0xFFFFFFFFu, 0x40000000u, &brush);
  else
    GdipCreateSolidFill(0xC0000000u | R.Byte() << 8, &brush);
  GpPath* path = nullptr;
  GdipCreatePath((Flags & 16) ? FillModeWinding : FillModeAlternate, &path);
  while (R.More()) {
    const float x = R.Float(), y = R.Float(), a = R.Float(), c = R.Float();
    if (R.Byte() & 1) {
      const float start = R.Float(), sweep = R.Float();
      GdipAddPathArc(path, x, y, a, c, start, sweep);
    } else {
      GdipAddPathLine(path, x, y, a, c);
    }
  }
  GdipFillPath(g, brush, path);
  GdipDrawPath(g, pen, path);
  GdipDeletePath(path);
  GdipDeleteBrush(brush);
  GdipDeletePen(pen);
  // The graphics object draws on the bitmap's device context, so it goes before b is destroyed on
  // return.
  GdipDeleteGraphics(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  TInput r(Data + 1, Size - 1);
  if (Data[0] & 1)
    FlatInterface(r, Data[0]);
  else
    Rasteriser(r, Data[0]);
  return 0;
}
