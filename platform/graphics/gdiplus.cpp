#include "platform/graphics/gdiplus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/graphics/coverage_path.h"
#include "platform/graphics/coverage_raster.h"
#include "platform/graphics/lines.h"
#include "platform/graphics/raster.h"
#include "platform/graphics/shapes.h"

namespace platform {

namespace gdip {

// A line to (X, Y), or an arc of the ellipse inscribed in (X, Y, W, H) from Start sweeping
// Sweep degrees clockwise; an element after the first is joined to the figure's last point.
struct TPathElement {
  bool IsArc = false;
  float X = 0, Y = 0, W = 0, H = 0, Start = 0, Sweep = 0;
};

struct TFigure {
  std::vector<TPathElement> Elements;
  bool Closed = false;
};

struct TGeometry {
  std::vector<TFigure> Figures;
  int32_t FillMode = 0;  // 0 even-odd, 1 winding
};

// Affine map (x, y) -> (x M11 + y M21 + DX, x M12 + y M22 + DY).
struct TMatrix {
  float M11 = 1, M12 = 0, M21 = 0, M22 = 1, DX = 0, DY = 0;
  bool IsIdentity() const { return M11 == 1 && M12 == 0 && M21 == 0 && M22 == 1 && DX == 0 && DY == 0; }
  double Determinant() const { return double(M11) * M22 - double(M12) * M21; }
};

}  // namespace gdip

struct GpObject {
  GpObject();
  virtual ~GpObject();
};

struct GpGraphics : GpObject {
  HDC DC = nullptr;
  int32_t Smoothing = SmoothingModeHighSpeed;
  gdip::TMatrix World;
  // Kept between calls for their buffers.
  coverage::TScanlineRaster Raster;
  coverage::TPolylines Path, Outline;
  // The aliased outlines and fills that follow the graphics layer's rules are drawn through
  // MaskDC into an 8-bit surface as large as the target, made on first use; what they
  // cover is index 255, and it is cleared again as it is composited.
  std::unique_ptr<TDIBSurface> MaskSurface;
  HDC MaskDC = nullptr;
  ~GpGraphics() override {
    if (MaskDC) DeleteDC(MaskDC);
  }
};

struct GpPen : GpObject {
  ARGB Color = 0;
  float Width = 1;
  int32_t Dash = DashStyleSolid;
  int32_t Join = LineJoinMiter;
  std::vector<float> DashArray;
};

struct GpBrush : GpObject {
  bool Hatched = false;
  int32_t Hatch = 0;
  ARGB Fore = 0;
  ARGB Back = 0;
};

struct GpPath : GpObject {
  gdip::TGeometry Geometry;
};

struct GpMatrix : GpObject {
  gdip::TMatrix M;
};

namespace {

int32_t GStartCount = 0;
uintptr_t GNextToken = 1;

// Every object alive, so that a handle from before a shut-down (or a stray pointer) is
// refused instead of followed.
std::unordered_set<const GpObject*>& Live() {
  static std::unordered_set<const GpObject*> live;
  return live;
}

template <class T>
bool Valid(const T* Obj) {
  return Obj && Live().count(Obj) != 0;
}

bool Finite(std::initializer_list<float> Values) {
  for (float v : Values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Float pixel bounds to integers without overflow (the surface limits them anyway).
int32_t ClampToInt(double V) {
  return static_cast<int32_t>(std::clamp(V, -1e9, 1e9));
}

// ----------------------------------------------------------------------------
// Bounds of a call's geometry in pixels

struct TBoundsF {
  double X0 = std::numeric_limits<double>::infinity(), Y0 = X0, X1 = -X0, Y1 = -X0;
  void Add(const gdip::TMatrix& M, double X, double Y) {
    const double tx = X * M.M11 + Y * M.M21 + M.DX, ty = X * M.M12 + Y * M.M22 + M.DY;
    X0 = std::min(X0, tx);
    Y0 = std::min(Y0, ty);
    X1 = std::max(X1, tx);
    Y1 = std::max(Y1, ty);
  }
  bool Empty() const { return !(X0 <= X1 && Y0 <= Y1); }
  // Pixels whose square can meet the bounds grown by Grow, with a pixel to spare.
  TRect Pixels(double Grow) const {
    return TRect{ClampToInt(std::floor(X0 - Grow - 0.5)) - 1, ClampToInt(std::floor(Y0 - Grow - 0.5)) - 1,
                 ClampToInt(std::ceil(X1 + Grow + 0.5)) + 2, ClampToInt(std::ceil(Y1 + Grow + 0.5)) + 2};
  }
};

TBoundsF GeometryBounds(const gdip::TGeometry& G, const gdip::TMatrix& M) {
  TBoundsF b;
  for (const gdip::TFigure& f : G.Figures)
    for (const gdip::TPathElement& e : f.Elements)
      if (e.IsArc) {
        b.Add(M, e.X, e.Y);
        b.Add(M, e.X + e.W, e.Y);
        b.Add(M, e.X, e.Y + e.H);
        b.Add(M, e.X + e.W, e.Y + e.H);
      } else {
        b.Add(M, e.X, e.Y);
      }
  return b;
}

double MatrixScale(const gdip::TMatrix& M) {
  return std::max(std::hypot(M.M11, M.M12), std::hypot(M.M21, M.M22));
}

coverage::TStrokeStyle StrokeOf(const GpPen& P) {
  coverage::TStrokeStyle s;
  // Pens thinner than a pixel draw one pixel wide.
  s.Width = std::max(1.0f, P.Width);
  s.Join = P.Join;
  switch (P.Dash) {
    case DashStyleDash: s.Dashes = {3, 1}; break;
    case DashStyleDot: s.Dashes = {1, 1}; break;
    case DashStyleDashDot: s.Dashes = {3, 1, 1, 1}; break;
    case DashStyleDashDotDot: s.Dashes = {3, 1, 1, 1, 1, 1}; break;
    case DashStyleCustom: s.Dashes.assign(P.DashArray.begin(), P.DashArray.end()); break;
    default: break;
  }
  return s;
}

// How far a stroke reaches beyond its path, in the path's own units.
double StrokeReach(const GpPen& P) {
  const double half = std::max(1.0f, P.Width) / 2;
  return P.Join == LineJoinMiter || P.Join == LineJoinMiterClipped ? half * 10 : half;
}

// ----------------------------------------------------------------------------
// Paint and compositing

struct TPaint {
  ARGB Fore = 0;
  ARGB Back = 0;
  const uint8_t* Pattern = nullptr;  // null: solid Fore
  bool Invisible() const { return (Fore >> 24) == 0 && (!Pattern || (Back >> 24) == 0); }
  ARGB At(int32_t X, int32_t Y) const {
    if (!Pattern) return Fore;
    return (Pattern[Y & 7] & (0x80 >> (X & 7))) ? Fore : Back;
  }
};

TPaint PenPaint(const GpPen& P) { return TPaint{P.Color, 0, nullptr}; }

TPaint BrushPaint(const GpBrush& B) {
  return TPaint{B.Fore, B.Back, B.Hatched ? HatchPattern(B.Hatch) : nullptr};
}

inline uint32_t Div255(uint32_t V) { return (V + 1 + (V >> 8)) >> 8; }  // exact for V < 65536
inline uint8_t Mix(uint32_t S, uint32_t D, uint32_t A) { return uint8_t(Div255(S * A + D * (255 - A) + 127)); }
inline uint32_t Opacity(uint32_t Coverage, ARGB C) { return Div255(Coverage * (C >> 24) + 127); }

// Mix of one colour into the three bytes at a pixel, all three at once: each byte in a 16-bit
// lane of one word, where S * A + D * (255 - A) + 127 and Div255's sum stay below 65536, so
// no lane carries into the next. The same bytes as Mix on each.
class TBlend3 {
public:
  TBlend3(uint32_t B, uint32_t G, uint32_t R, uint32_t A)
      : FAdd((Lanes(B, G, R) * A) + Lanes(127, 127, 127)), FKeep(255 - A) {}
  void operator()(uint8_t* P) const {
    const uint64_t v = FAdd + Lanes(P[0], P[1], P[2]) * FKeep;
    const uint64_t q = (v + Lanes(1, 1, 1) + ((v >> 8) & kLow)) >> 8;
    P[0] = uint8_t(q), P[1] = uint8_t(q >> 16), P[2] = uint8_t(q >> 32);
  }

private:
  static constexpr uint64_t kLow = 0x000000FF00FF00FFull;
  static constexpr uint64_t Lanes(uint64_t B, uint64_t G, uint64_t R) { return B | (G << 16) | (R << 32); }
  uint64_t FAdd;
  uint64_t FKeep;
};

// Source-over of one pixel value's colour; Colour is 0x00BBGGRR.
COLORREF BlendColor(COLORREF Dst, ARGB Src, uint32_t A) {
  const uint8_t r = Mix((Src >> 16) & 0xFF, GetRValue(Dst), A), g = Mix((Src >> 8) & 0xFF, GetGValue(Dst), A),
                b = Mix(Src & 0xFF, GetBValue(Dst), A);
  return RGB(r, g, b);
}

// An 8-bit surface whose colour table is the grey ramp i -> (i, i, i), as the graphics layer
// makes them: the entry nearest to a colour is the mean of its channels, rounded.
bool GreyRamp(const TDIBSurface& S) {
  if (S.BitCount() != 8) return false;
  const std::vector<TRGBQuad>& t = S.ColorTable();
  if (t.size() != 256) return false;
  for (size_t i = 0; i < 256; ++i)
    if (t[i].rgbRed != i || t[i].rgbGreen != i || t[i].rgbBlue != i) return false;
  return true;
}

// Composites the spans of one call onto the device context's surface, within its clip. A
// run of full coverage in an opaque colour is a plain fill; other runs blend pixel by pixel.
class TCompositor : public coverage::TSpanSink {
public:
  static constexpr int32_t kAhead = 4;

  TCompositor(TDeviceContext& DC, const TPaint& P)
      : FDC(DC), FSurface(*DC.Surface()), FPaint(P), FClipped(DC.ClipRegion() != nullptr),
        FBits(FSurface.BitCount()), FAlpha(P.Fore >> 24), FB(P.Fore & 0xFF), FG((P.Fore >> 8) & 0xFF),
        FR((P.Fore >> 16) & 0xFF) {
    if (!P.Pattern) FKind = FBits == 24 ? kRgb24 : FBits == 32 ? kRgb32 : GreyRamp(FSurface) ? kGrey8 : kSlow;
    for (int32_t i = 0; i < 48; i += 3) {
      FPattern[i] = uint8_t(FB);
      FPattern[i + 1] = uint8_t(FG);
      FPattern[i + 2] = uint8_t(FR);
    }
  }

  void Row(int32_t Y, const coverage::TSpan* Spans, size_t Count) override {
    uint8_t* row = FSurface.ScanLine(Y);
    // The rows are far apart in memory: ask for the ends of this row's spans a few rows on,
    // where the shape's edges most likely are by the time they are drawn.
    if (Y + kAhead < FSurface.Height()) {
      const uint8_t* ahead = FSurface.ScanLine(Y + kAhead);
      const int32_t step = (FBits + 7) / 8;
      __builtin_prefetch(ahead + int64_t(Spans[0].X0) * step, 1);
      __builtin_prefetch(ahead + int64_t(Spans[Count - 1].X1 - 1) * step, 1);
    }
    switch (FKind) {
      case kRgb24: Runs<kRgb24>(row, Y, Spans, Count); break;
      case kRgb32: Runs<kRgb32>(row, Y, Spans, Count); break;
      case kGrey8: Runs<kGrey8>(row, Y, Spans, Count); break;
      default: Runs<kSlow>(row, Y, Spans, Count); break;
    }
  }

private:
  enum TKind { kSlow, kRgb24, kRgb32, kGrey8 };

  template <TKind K>
  void Runs(uint8_t* Row, int32_t Y, const coverage::TSpan* Spans, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
      const coverage::TSpan& s = Spans[i];
      if (FClipped)
        raster::ForVisible(FDC, Y, s.X0, s.X1, [&](int32_t A, int32_t B) { Run<K>(Row, Y, A, B, s.Coverage); });
      else
        Run<K>(Row, Y, s.X0, s.X1, s.Coverage);
    }
  }

  template <TKind K>
  void Run(uint8_t* Row, int32_t Y, int32_t X0, int32_t X1, uint32_t Coverage) {
    if constexpr (K == kSlow) {
      Slow(Row, Y, X0, X1, Coverage);
      return;
    }
    const uint32_t a = FAlpha == 255 ? Coverage : Div255(Coverage * FAlpha + 127);
    if (!a) return;
    int32_t n = X1 - X0;
    // In locals: the pixel stores could otherwise be taken to change them.
    const uint32_t cb = FB, cg = FG, cr = FR;
    if constexpr (K == kRgb24) {
      uint8_t* px = Row + int64_t(X0) * 3;
      if (a == 255) {
        for (; n >= 16; n -= 16, px += 48) std::memcpy(px, FPattern, 48);
        for (; n > 0; --n, px += 3) std::memcpy(px, FPattern, 3);
        return;
      }
      const TBlend3 blend(cb, cg, cr, a);
      for (; n > 0; --n, px += 3) blend(px);
    } else if constexpr (K == kRgb32) {
      uint8_t* px = Row + int64_t(X0) * 4;
      if (a == 255) {
        // The fourth byte stays.
        const uint32_t rgb = cb | (cg << 8) | (cr << 16);
        for (; n > 0; --n, px += 4) {
          uint32_t v;
          std::memcpy(&v, px, 4);
          v = (v & 0xFF000000u) | rgb;
          std::memcpy(px, &v, 4);
        }
        return;
      }
      const TBlend3 blend(cb, cg, cr, a);
      for (; n > 0; --n, px += 4) blend(px);
    } else {
      uint8_t* px = Row + X0;
      if (a == 255) {
        std::memset(px, int((cr + cg + cb + 1) / 3), size_t(n));
        return;
      }
      for (; n > 0; --n, ++px) {
        const uint32_t d = *px;
        *px = uint8_t((Mix(cr, d, a) + Mix(cg, d, a) + Mix(cb, d, a) + 1) / 3);
      }
    }
  }

  // Hatches, and other formats through colours; palette surfaces take the nearest entry.
  void Slow(uint8_t* Row, int32_t Y, int32_t X0, int32_t X1, uint32_t Coverage) {
    for (int32_t x = X0; x < X1; ++x) {
      const ARGB src = FPaint.At(x, Y);
      const uint32_t a = Opacity(Coverage, src);
      if (!a) continue;
      const uint32_t v = ReadPixel(Row, x, FBits);
      if (a != FLastA || src != FLastSrc || v != FLastIn) {
        FLastA = a;
        FLastSrc = src;
        FLastIn = v;
        FLastOut = FSurface.ColorToPixel(TColor(BlendColor(FSurface.PixelToColor(v), src, a)));
      }
      WritePixel(Row, x, FBits, FLastOut);
    }
  }

  TDeviceContext& FDC;
  TDIBSurface& FSurface;
  TPaint FPaint;
  bool FClipped;
  int32_t FBits;
  TKind FKind = kSlow;
  uint32_t FAlpha, FB, FG, FR;
  uint8_t FPattern[48];  // 16 pixels of the colour, for runs of 24-bit pixels
  uint32_t FLastIn = 0, FLastOut = 0, FLastA = 256;
  ARGB FLastSrc = 0;
};

// The mask surface and its context for the current surface size.
bool PrepareMask(GpGraphics& G) {
  const TDIBSurface& s = *G.DC->Surface();
  if (G.MaskSurface && G.MaskSurface->Width() == s.Width() && G.MaskSurface->Height() == s.Height()) return true;
  if (G.MaskDC) DeleteDC(G.MaskDC);
  G.MaskDC = nullptr;
  G.MaskSurface = std::make_unique<TDIBSurface>();
  G.MaskSurface->Reallocate(s.Width(), s.Height(), 8);
  if (G.MaskSurface->Width() != s.Width() || G.MaskSurface->Height() != s.Height()) {
    G.MaskSurface.reset();
    return false;
  }
  G.MaskDC = CreateCompatibleDC(nullptr);
  SelectObject(G.MaskDC, G.MaskSurface.get());
  return true;
}

// Hands what the mask holds inside Box over as spans of full coverage, and clears it.
void MaskSpans(GpGraphics& G, const TRect& Box, coverage::TSpanSink& Sink) {
  if (Box.Right <= Box.Left) return;
  std::vector<coverage::TSpan> spans;
  for (int32_t y = Box.Top; y < Box.Bottom; ++y) {
    uint8_t* row = G.MaskSurface->ScanLine(y);
    spans.clear();
    for (int32_t x = Box.Left; x < Box.Right;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < Box.Right && row[x]) ++x;
      spans.push_back(coverage::TSpan{start, x, 255});
    }
    std::fill(row + Box.Left, row + Box.Right, uint8_t(0));
    if (!spans.empty()) Sink.Row(y, spans.data(), spans.size());
  }
}

GpStatus CheckGraphics(const GpGraphics* G) {
  if (GStartCount == 0) return GdiplusNotInitialized;
  if (!Valid(G)) return InvalidParameter;
  if (!G->DC || !G->DC->Surface()) return WrongState;
  return Ok;
}

bool Antialiased(const GpGraphics& G) {
  return G.Smoothing == SmoothingModeHighQuality || G.Smoothing == SmoothingModeAntiAlias || G.Smoothing == 5;
}

// Runs one drawing call: Render hands the spans of the pixels in Box (surface coordinates,
// already limited to the surface) to the sink, which composites them with Paint.
template <class Fn>
GpStatus Draw(GpGraphics& G, const TRect& Wanted, const TPaint& Paint, Fn&& Render) {
  if (Paint.Invisible()) return Ok;
  TRect box;
  if (!IntersectRect(box, Wanted, G.DC->Surface()->BoundsRect())) return Ok;
  TCompositor sink(*G.DC, Paint);
  return Render(box, sink);
}

// Draws through the mask: Paint draws on the mask context.
template <class Fn>
GpStatus DrawMasked(GpGraphics& G, const TRect& Wanted, const TPaint& Paint, Fn&& PaintMask) {
  return Draw(G, Wanted, Paint, [&](const TRect& Box, coverage::TSpanSink& Sink) {
    if (!PrepareMask(G)) return OutOfMemory;
    PaintMask();
    MaskSpans(G, Box, Sink);
    return Ok;
  });
}

// Curves flattened this close, in pixels: coverage then stays within a level of the exact
// area's.
constexpr double kFlatness = 1.0 / 256;

// The geometry's figures in G.Path, curves flattened for the world transform; only what
// can reach Box (surface pixels) grown by Reach (the path's own units) needs detail. Returns
// the flattening, for a stroke's round joins and dashes.
coverage::TFlattening Flatten(GpGraphics& G, const gdip::TGeometry& Geo, const TRect& Box, double Reach) {
  const gdip::TMatrix& m = G.World;
  // At least the largest factor by which the transform stretches a length.
  const double scale = std::sqrt(double(m.M11) * m.M11 + double(m.M12) * m.M12 + double(m.M21) * m.M21 +
                                 double(m.M22) * m.M22);
  coverage::TFlattening f;
  f.Tolerance = kFlatness / scale;
  // The box's corners taken back through the transform (which the caller found invertible).
  const double det = m.Determinant();
  coverage::TBoxD in{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (double x : {Box.Left - 2.0, Box.Right + 2.0})
    for (double y : {Box.Top - 2.0, Box.Bottom + 2.0}) {
      const double u = ((x - m.DX) * m.M22 - (y - m.DY) * m.M21) / det;
      const double v = ((y - m.DY) * m.M11 - (x - m.DX) * m.M12) / det;
      in = coverage::TBoxD{std::min(in.X0, u), std::min(in.Y0, v), std::max(in.X1, u), std::max(in.Y1, v)};
    }
  const double grow = Reach + 1;
  f.Interest = coverage::TBoxD{in.X0 - grow, in.Y0 - grow, in.X1 + grow, in.Y1 + grow};
  coverage::TPolylines& p = G.Path;
  p.Clear();
  for (const gdip::TFigure& fig : Geo.Figures) {
    p.EndFigure();
    for (const gdip::TPathElement& e : fig.Elements) {
      if (e.IsArc) {
        // An arc that starts a figure starts it where the arc starts.
        const double rx = double(e.W) / 2, ry = double(e.H) / 2;
        p.ArcTo(e.X + rx, e.Y + ry, rx, ry, e.Start, e.Sweep, f);
      } else {
        p.LineTo(coverage::TPointD{e.X, e.Y});
      }
    }
    if (fig.Closed) p.Close();
  }
  return f;
}

// Fills the figures of P (the path's own units) into Sink through the world transform.
void Rasterise(GpGraphics& G, coverage::TPolylines& P, const TRect& Box, coverage::TFillRule Rule,
               coverage::TSpanSink& Sink) {
  const gdip::TMatrix& m = G.World;
  // Pixel centres lie on integer coordinates here and in the middle of the rasteriser's pixels.
  P.Transform(m.M11, m.M12, m.M21, m.M22, double(m.DX) + 0.5, double(m.DY) + 0.5);
  G.Raster.Reset(Box, Antialiased(G));
  G.Raster.AddFigures(P.Points, P.Starts);
  G.Raster.Sweep(Rule, Sink);
}

GpStatus FillGeometry(GpGraphics& G, const GpBrush& B, const gdip::TGeometry& Geo, bool Rectangle = false) {
  const TBoundsF b = GeometryBounds(Geo, G.World);
  // A transform that flattens everything onto a line leaves no area.
  if (b.Empty() || G.World.Determinant() == 0) return Ok;
  return Draw(G, b.Pixels(0), BrushPaint(B), [&](const TRect& Box, coverage::TSpanSink& Sink) {
    // A rectangle that stays one, anti-aliased: its coverage straight from its sides.
    if (Rectangle && Antialiased(G) && G.World.M12 == 0 && G.World.M21 == 0) {
      coverage::SweepRectangle(b.X0 + 0.5, b.Y0 + 0.5, b.X1 + 0.5, b.Y1 + 0.5, Box, Sink);
      return Ok;
    }
    Flatten(G, Geo, Box, 0);
    Rasterise(G, G.Path, Box, Geo.FillMode == 1 ? coverage::TFillRule::NonZero : coverage::TFillRule::EvenOdd,
              Sink);
    return Ok;
  });
}

GpStatus StrokeGeometry(GpGraphics& G, const GpPen& P, const gdip::TGeometry& Geo) {
  const TBoundsF b = GeometryBounds(Geo, G.World);
  if (b.Empty() || G.World.Determinant() == 0) return Ok;
  const double reach = StrokeReach(P);
  return Draw(G, b.Pixels(reach * MatrixScale(G.World)), PenPaint(P),
              [&](const TRect& Box, coverage::TSpanSink& Sink) {
                const coverage::TFlattening f = Flatten(G, Geo, Box, reach);
                G.Outline.Clear();
                coverage::StrokeOutline(G.Path, StrokeOf(P), f, G.Outline);
                Rasterise(G, G.Outline, Box, coverage::TFillRule::NonZero, Sink);
                return Ok;
              });
}

// Aliased one-pixel solid outlines of integer points follow the graphics layer's own line
// rules (end points left out of open lines, every vertex of a closed one drawn).
bool GdiOutline(const GpGraphics& G, const GpPen& P) {
  return !Antialiased(G) && G.World.IsIdentity() && P.Width <= 1 && P.Dash == DashStyleSolid;
}

TRect PointsBox(const GpPoint* Points, int32_t Count) {
  TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t i = 0; i < Count; ++i) {
    r.Left = std::min(r.Left, Points[i].X);
    r.Top = std::min(r.Top, Points[i].Y);
    r.Right = std::max(r.Right, Points[i].X);
    r.Bottom = std::max(r.Bottom, Points[i].Y);
  }
  r.Right = ClampToInt(double(r.Right) + 1);
  r.Bottom = ClampToInt(double(r.Bottom) + 1);
  return r;
}

// Outline: 0 open polyline, 1 closed polygon, 2 the rectangle spanned by the two points.
GpStatus GdiOutlineDraw(GpGraphics& G, const GpPen& P, const GpPoint* Points, int32_t Count, int32_t Outline) {
  return DrawMasked(G, PointsBox(Points, Count), PenPaint(P), [&] {
    SelectObject(G.MaskDC, GetStockObject(WHITE_PEN));
    SelectObject(G.MaskDC, GetStockObject(NULL_BRUSH));
    if (Outline == 2)
      Rectangle(G.MaskDC, Points[0].X, Points[0].Y, Points[1].X + 1, Points[1].Y + 1);
    else if (Outline == 1)
      Polygon(G.MaskDC, Points, Count);
    else
      Polyline(G.MaskDC, Points, Count);
  });
}

gdip::TGeometry PolyGeometry(const GpPoint* Points, int32_t Count, bool Closed, int32_t FillMode) {
  gdip::TGeometry g;
  g.FillMode = FillMode;
  g.Figures.emplace_back();
  g.Figures.back().Closed = Closed;
  for (int32_t i = 0; i < Count; ++i) {
    gdip::TPathElement e;
    e.X = float(Points[i].X);
    e.Y = float(Points[i].Y);
    g.Figures.back().Elements.push_back(e);
  }
  return g;
}

gdip::TGeometry ArcGeometry(float X, float Y, float W, float H, float Start, float Sweep, bool Closed) {
  gdip::TGeometry g;
  g.Figures.emplace_back();
  g.Figures.back().Closed = Closed;
  g.Figures.back().Elements.push_back(gdip::TPathElement{true, X, Y, W, H, Start, Sweep});
  return g;
}

gdip::TGeometry RectGeometry(float X, float Y, float W, float H) {
  gdip::TGeometry g;
  g.Figures.emplace_back();
  g.Figures.back().Closed = true;
  g.Figures.back().Elements = {gdip::TPathElement{false, X, Y}, gdip::TPathElement{false, X + W, Y},
                               gdip::TPathElement{false, X + W, Y + H}, gdip::TPathElement{false, X, Y + H}};
  return g;
}

bool Integral(std::initializer_list<float> Values) {
  for (float v : Values)
    if (v != std::nearbyint(v) || std::fabs(v) > 1e9f) return false;
  return true;
}

// The figure new elements join: the last one unless it was closed.
gdip::TFigure& OpenFigure(GpPath& P) {
  if (P.Geometry.Figures.empty() || P.Geometry.Figures.back().Closed) P.Geometry.Figures.emplace_back();
  return P.Geometry.Figures.back();
}

template <class T, class... Args>
T* NewObject(Args&&... A) {
  return new (std::nothrow) T(std::forward<Args>(A)...);
}

template <class T>
GpStatus Delete(T* Obj) {
  if (!Valid(Obj)) return InvalidParameter;
  delete Obj;
  return Ok;
}

}  // namespace

GpObject::GpObject() { Live().insert(this); }
GpObject::~GpObject() { Live().erase(this); }

// ----------------------------------------------------------------------------
// Start-up

GpStatus GdiplusStartup(uintptr_t* Token, const GdiplusStartupInput* Input, void*) {
  if (!Token || !Input || Input->GdiplusVersion != 1) return InvalidParameter;
  ++GStartCount;
  *Token = GNextToken++;
  return Ok;
}

void GdiplusShutdown(uintptr_t) {
  if (GStartCount == 0 || --GStartCount > 0) return;
  std::vector<const GpObject*> left(Live().begin(), Live().end());
  for (const GpObject* o : left) delete o;
}

// ----------------------------------------------------------------------------
// Graphics and matrices

GpStatus GdipCreateFromHDC(HDC DC, GpGraphics** Graphics) {
  if (GStartCount == 0) return GdiplusNotInitialized;
  if (!Graphics) return InvalidParameter;
  *Graphics = nullptr;
  if (!DC || !DC->Surface()) return OutOfMemory;
  GpGraphics* g = NewObject<GpGraphics>();
  if (!g) return OutOfMemory;
  g->DC = DC;
  *Graphics = g;
  return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* Graphics) { return Delete(Graphics); }

GpStatus GdipSetSmoothingMode(GpGraphics* Graphics, int32_t Mode) {
  if (!Valid(Graphics) || Mode < SmoothingModeDefault || Mode > 5) return InvalidParameter;
  Graphics->Smoothing = Mode;
  return Ok;
}

GpStatus GdipGetDC(GpGraphics* Graphics, HDC* DC) {
  if (!Valid(Graphics) || !DC) return InvalidParameter;
  *DC = Graphics->DC;
  return Ok;
}

GpStatus GdipReleaseDC(GpGraphics* Graphics, HDC DC) {
  return Valid(Graphics) && DC == Graphics->DC ? Ok : InvalidParameter;
}

GpStatus GdipFlush(GpGraphics* Graphics, int32_t) { return Valid(Graphics) ? Ok : InvalidParameter; }

GpStatus GdipCreateMatrix(GpMatrix** Matrix) { return GdipCreateMatrix2(1, 0, 0, 1, 0, 0, Matrix); }

GpStatus GdipCreateMatrix2(float M11, float M12, float M21, float M22, float DX, float DY, GpMatrix** Matrix) {
  if (!Matrix || !Finite({M11, M12, M21, M22, DX, DY})) return InvalidParameter;
  *Matrix = NewObject<GpMatrix>();
  if (!*Matrix) return OutOfMemory;
  (*Matrix)->M = gdip::TMatrix{M11, M12, M21, M22, DX, DY};
  return Ok;
}

GpStatus GdipDeleteMatrix(GpMatrix* Matrix) { return Delete(Matrix); }

GpStatus GdipSetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix) {
  if (!Valid(Graphics) || !Valid(Matrix)) return InvalidParameter;
  Graphics->World = Matrix->M;
  return Ok;
}

GpStatus GdipGetWorldTransform(GpGraphics* Graphics, GpMatrix* Matrix) {
  if (!Valid(Graphics) || !Valid(Matrix)) return InvalidParameter;
  Matrix->M = Graphics->World;
  return Ok;
}

GpStatus GdipResetWorldTransform(GpGraphics* Graphics) {
  if (!Valid(Graphics)) return InvalidParameter;
  Graphics->World = gdip::TMatrix{};
  return Ok;
}

// ----------------------------------------------------------------------------
// Pens and brushes

GpStatus GdipCreatePen1(ARGB Color, float Width, int32_t Unit, GpPen** Pen) {
  if (GStartCount == 0) return GdiplusNotInitialized;
  if (!Pen) return InvalidParameter;
  *Pen = nullptr;
  if (!std::isfinite(Width) || Width < 0 || Unit < UnitWorld || Unit > UnitPixel) return InvalidParameter;
  GpPen* p = NewObject<GpPen>();
  if (!p) return OutOfMemory;
  p->Color = Color;
  p->Width = Width;
  *Pen = p;
  return Ok;
}

GpStatus GdipDeletePen(GpPen* Pen) { return Delete(Pen); }

GpStatus GdipSetPenWidth(GpPen* Pen, float Width) {
  if (!Valid(Pen) || !std::isfinite(Width) || Width < 0) return InvalidParameter;
  Pen->Width = Width;
  return Ok;
}

GpStatus GdipSetPenColor(GpPen* Pen, ARGB Color) {
  if (!Valid(Pen)) return InvalidParameter;
  Pen->Color = Color;
  return Ok;
}

GpStatus GdipSetPenDashStyle(GpPen* Pen, int32_t Style) {
  if (!Valid(Pen) || Style < DashStyleSolid || Style > DashStyleCustom) return InvalidParameter;
  Pen->Dash = Style;
  return Ok;
}

GpStatus GdipSetPenDashArray(GpPen* Pen, const float* Dashes, int32_t Count) {
  if (!Valid(Pen) || !Dashes || Count <= 0 || Count % 2 != 0) return InvalidParameter;
  for (int32_t i = 0; i < Count; ++i)
    if (!std::isfinite(Dashes[i]) || Dashes[i] <= 0) return InvalidParameter;
  Pen->DashArray.assign(Dashes, Dashes + Count);
  Pen->Dash = DashStyleCustom;
  return Ok;
}

GpStatus GdipSetPenLineJoin(GpPen* Pen, int32_t Join) {
  if (!Valid(Pen) || Join < LineJoinMiter || Join > LineJoinMiterClipped) return InvalidParameter;
  Pen->Join = Join;
  return Ok;
}

GpStatus GdipCreateSolidFill(ARGB Color, GpBrush** Brush) {
  if (GStartCount == 0) return GdiplusNotInitialized;
  if (!Brush) return InvalidParameter;
  *Brush = NewObject<GpBrush>();
  if (!*Brush) return OutOfMemory;
  (*Brush)->Fore = Color;
  return Ok;
}

GpStatus GdipCreateHatchBrush(int32_t Style, ARGB Fore, ARGB Back, GpBrush** Brush) {
  if (GStartCount == 0) return GdiplusNotInitialized;
  if (!Brush) return InvalidParameter;
  *Brush = nullptr;
  if (Style < HatchStyleHorizontal || Style > HatchStyleDiagonalCross) return InvalidParameter;
  GpBrush* b = NewObject<GpBrush>();
  if (!b) return OutOfMemory;
  b->Hatched = true;
  b->Hatch = Style;
  b->Fore = Fore;
  b->Back = Back;
  *Brush = b;
  return Ok;
}

GpStatus GdipDeleteBrush(GpBrush* Brush) { return Delete(Brush); }

// ----------------------------------------------------------------------------
// Paths

GpStatus GdipCreatePath(int32_t FillMode, GpPath** Path) {
  if (GStartCount == 0) return GdiplusNotInitialized;
  if (!Path) return InvalidParameter;
  *Path = nullptr;
  if (FillMode != FillModeAlternate && FillMode != FillModeWinding) return InvalidParameter;
  GpPath* p = NewObject<GpPath>();
  if (!p) return OutOfMemory;
  p->Geometry.FillMode = FillMode;
  *Path = p;
  return Ok;
}

GpStatus GdipDeletePath(GpPath* Path) { return Delete(Path); }

GpStatus GdipAddPathArc(GpPath* Path, float X, float Y, float Width, float Height, float StartAngle,
                        float SweepAngle) {
  if (!Valid(Path) || !Finite({X, Y, Width, Height, StartAngle, SweepAngle})) return InvalidParameter;
  OpenFigure(*Path).Elements.push_back(gdip::TPathElement{true, X, Y, Width, Height, StartAngle, SweepAngle});
  return Ok;
}

GpStatus GdipAddPathLine(GpPath* Path, float X1, float Y1, float X2, float Y2) {
  if (!Valid(Path) || !Finite({X1, Y1, X2, Y2})) return InvalidParameter;
  gdip::TFigure& f = OpenFigure(*Path);
  f.Elements.push_back(gdip::TPathElement{false, X1, Y1});
  f.Elements.push_back(gdip::TPathElement{false, X2, Y2});
  return Ok;
}

// ----------------------------------------------------------------------------
// Drawing

GpStatus GdipDrawLine(GpGraphics* Graphics, GpPen* Pen, float X1, float Y1, float X2, float Y2) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Pen) || !Finite({X1, Y1, X2, Y2})) return InvalidParameter;
  if (GdiOutline(*Graphics, *Pen) && Integral({X1, Y1, X2, Y2})) {
    const GpPoint pts[2] = {{int32_t(X1), int32_t(Y1)}, {int32_t(X2), int32_t(Y2)}};
    return GdiOutlineDraw(*Graphics, *Pen, pts, 2, 0);
  }
  gdip::TGeometry g;
  g.Figures.emplace_back();
  g.Figures.back().Elements = {gdip::TPathElement{false, X1, Y1}, gdip::TPathElement{false, X2, Y2}};
  return StrokeGeometry(*Graphics, *Pen, g);
}

GpStatus GdipDrawLinesI(GpGraphics* Graphics, GpPen* Pen, const GpPoint* Points, int32_t Count) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Pen) || !Points || Count < 2) return InvalidParameter;
  if (GdiOutline(*Graphics, *Pen)) return GdiOutlineDraw(*Graphics, *Pen, Points, Count, 0);
  return StrokeGeometry(*Graphics, *Pen, PolyGeometry(Points, Count, false, FillModeAlternate));
}

GpStatus GdipDrawPolygonI(GpGraphics* Graphics, GpPen* Pen, const GpPoint* Points, int32_t Count) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Pen) || !Points || Count < 2) return InvalidParameter;
  if (GdiOutline(*Graphics, *Pen)) return GdiOutlineDraw(*Graphics, *Pen, Points, Count, 1);
  return StrokeGeometry(*Graphics, *Pen, PolyGeometry(Points, Count, true, FillModeAlternate));
}

GpStatus GdipFillPolygonI(GpGraphics* Graphics, GpBrush* Brush, const GpPoint* Points, int32_t Count,
                          int32_t FillMode) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Brush) || !Points || Count < 3 || (FillMode != FillModeAlternate && FillMode != FillModeWinding))
    return InvalidParameter;
  GpGraphics& g = *Graphics;
  if (!Antialiased(g) && g.World.IsIdentity())
    // The graphics layer's polygon fill: the same pixels as its Polygon with a null pen.
    return DrawMasked(g, PointsBox(Points, Count), BrushPaint(*Brush), [&] {
      SelectObject(g.MaskDC, GetStockObject(NULL_PEN));
      SelectObject(g.MaskDC, GetStockObject(WHITE_BRUSH));
      SetPolyFillMode(g.MaskDC, FillMode == FillModeWinding ? WINDING : ALTERNATE);
      Polygon(g.MaskDC, Points, Count);
    });
  return FillGeometry(g, *Brush, PolyGeometry(Points, Count, true, FillMode));
}

GpStatus GdipFillRectangle(GpGraphics* Graphics, GpBrush* Brush, float X, float Y, float Width, float Height) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Brush) || !Finite({X, Y, Width, Height})) return InvalidParameter;
  if (Width <= 0 || Height <= 0) return Ok;
  GpGraphics& g = *Graphics;
  if (!Antialiased(g) && g.World.IsIdentity()) {
    // Pixels whose centres lie in [X, X + Width) x [Y, Y + Height).
    const TRect r{ClampToInt(std::ceil(X)), ClampToInt(std::ceil(Y)), ClampToInt(std::ceil(double(X) + Width)),
                  ClampToInt(std::ceil(double(Y) + Height))};
    return Draw(g, r, BrushPaint(*Brush), [&](const TRect& Box, coverage::TSpanSink& Sink) {
      const coverage::TSpan span{Box.Left, Box.Right, 255};
      for (int32_t y = Box.Top; y < Box.Bottom; ++y) Sink.Row(y, &span, 1);
      return Ok;
    });
  }
  return FillGeometry(g, *Brush, RectGeometry(X, Y, Width, Height), true);
}

GpStatus GdipDrawRectangle(GpGraphics* Graphics, GpPen* Pen, float X, float Y, float Width, float Height) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Pen) || !Finite({X, Y, Width, Height})) return InvalidParameter;
  if (Width < 0 || Height < 0) return Ok;
  if (GdiOutline(*Graphics, *Pen) && Integral({X, Y, Width, Height})) {
    const int32_t l = int32_t(X), t = int32_t(Y), r = int32_t(X + Width), b = int32_t(Y + Height);
    const GpPoint pts[2] = {{l, t}, {r, b}};
    return GdiOutlineDraw(*Graphics, *Pen, pts, 2, 2);
  }
  GpGraphics& g = *Graphics;
  const gdip::TMatrix& m = g.World;
  if (Antialiased(g) && Pen->Dash == DashStyleSolid &&
      (Pen->Join == LineJoinMiter || Pen->Join == LineJoinMiterClipped) && m.M12 == 0 && m.M21 == 0 &&
      m.Determinant() != 0) {
    // Square corners: the ring between the rectangle grown and shrunk by half the pen.
    const double h = std::max(1.0f, Pen->Width) / 2, hx = h * std::fabs(m.M11), hy = h * std::fabs(m.M22);
    const double x0 = X * m.M11 + m.DX + 0.5, x1 = (X + Width) * m.M11 + m.DX + 0.5;
    const double y0 = Y * m.M22 + m.DY + 0.5, y1 = (Y + Height) * m.M22 + m.DY + 0.5;
    const double l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
    const TRect want{ClampToInt(std::floor(l - hx)) - 1, ClampToInt(std::floor(t - hy)) - 1,
                     ClampToInt(std::ceil(r + hx)) + 1, ClampToInt(std::ceil(b + hy)) + 1};
    return Draw(g, want, PenPaint(*Pen), [&](const TRect& Box, coverage::TSpanSink& Sink) {
      const double outer[4] = {l - hx, t - hy, r + hx, b + hy}, inner[4] = {l + hx, t + hy, r - hx, b - hy};
      coverage::SweepRing(outer, inner, Box, Sink);
      return Ok;
    });
  }
  return StrokeGeometry(g, *Pen, RectGeometry(X, Y, Width, Height));
}

GpStatus GdipDrawEllipse(GpGraphics* Graphics, GpPen* Pen, float X, float Y, float Width, float Height) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Pen) || !Finite({X, Y, Width, Height})) return InvalidParameter;
  return StrokeGeometry(*Graphics, *Pen, ArcGeometry(X, Y, Width, Height, 0, 360, true));
}

GpStatus GdipFillEllipse(GpGraphics* Graphics, GpBrush* Brush, float X, float Y, float Width, float Height) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Brush) || !Finite({X, Y, Width, Height})) return InvalidParameter;
  return FillGeometry(*Graphics, *Brush, ArcGeometry(X, Y, Width, Height, 0, 360, true));
}

GpStatus GdipDrawArc(GpGraphics* Graphics, GpPen* Pen, float X, float Y, float Width, float Height, float StartAngle,
                     float SweepAngle) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Pen) || !Finite({X, Y, Width, Height, StartAngle, SweepAngle})) return InvalidParameter;
  return StrokeGeometry(*Graphics, *Pen, ArcGeometry(X, Y, Width, Height, StartAngle, SweepAngle, false));
}

GpStatus GdipDrawPath(GpGraphics* Graphics, GpPen* Pen, GpPath* Path) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Pen) || !Valid(Path)) return InvalidParameter;
  return StrokeGeometry(*Graphics, *Pen, Path->Geometry);
}

GpStatus GdipFillPath(GpGraphics* Graphics, GpBrush* Brush, GpPath* Path) {
  if (GpStatus st = CheckGraphics(Graphics); st != Ok) return st;
  if (!Valid(Brush) || !Valid(Path)) return InvalidParameter;
  return FillGeometry(*Graphics, *Brush, Path->Geometry);
}

}  // namespace platform
