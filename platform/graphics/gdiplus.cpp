#include "platform/graphics/gdiplus.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/graphics/gdiplus_raster.h"
#include "platform/graphics/lines.h"
#include "platform/graphics/raster.h"
#include "platform/graphics/shapes.h"

namespace platform {

struct GpObject {
  GpObject();
  virtual ~GpObject();
};

struct GpGraphics : GpObject {
  HDC DC = nullptr;
  int32_t Smoothing = SmoothingModeHighSpeed;
  gdip::TMatrix World;
  // Coverage of the call being drawn, as large as the surface; the aliased outlines and
  // fills that follow the graphics layer's rules are drawn into it through MaskDC.
  std::unique_ptr<gdip::TCoverageRaster> Raster;
  // Where the call being drawn may have left coverage.
  gdip::TRowExtents Touched;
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

gdip::TStroke StrokeOf(const GpPen& P) {
  gdip::TStroke s;
  s.Width = P.Width;
  s.Join = P.Join;
  switch (P.Dash) {
    case DashStyleDash: s.Dashes = {3, 1}; break;
    case DashStyleDot: s.Dashes = {1, 1}; break;
    case DashStyleDashDot: s.Dashes = {3, 1, 1, 1}; break;
    case DashStyleDashDotDot: s.Dashes = {3, 1, 1, 1, 1, 1}; break;
    case DashStyleCustom: s.Dashes = P.DashArray; break;
    default: break;
  }
  return s;
}

// How far a stroke reaches beyond its path.
double StrokeReach(const GpPen& P, const gdip::TMatrix& M) {
  const double half = std::max(1.0f, P.Width) * MatrixScale(M) / 2;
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

// Source-over of one pixel value's colour; Colour is 0x00BBGGRR.
COLORREF BlendColor(COLORREF Dst, ARGB Src, uint32_t A) {
  const uint8_t r = Mix((Src >> 16) & 0xFF, GetRValue(Dst), A), g = Mix((Src >> 8) & 0xFF, GetGValue(Dst), A),
                b = Mix(Src & 0xFF, GetBValue(Dst), A);
  return RGB(r, g, b);
}

inline bool Empty4(const uint32_t* P) {
  uint64_t a, b;
  std::memcpy(&a, P, 8);
  std::memcpy(&b, P + 2, 8);
  return (a | b) == 0;
}

// Full coverage as Qt paints it (the mask context's white leaves the fourth byte 0 and
// takes the pixel-by-pixel test).
inline bool Full4(const uint32_t* P) {
  uint64_t a, b;
  std::memcpy(&a, P, 8);
  std::memcpy(&b, P + 2, 8);
  return (a & b) == ~uint64_t(0);
}

// A solid paint's colour split up once per call.
struct TSolid {
  uint32_t Alpha, B, G, R;
  uint8_t Pattern[48];  // 16 pixels of the colour, for runs of 24-bit pixels
  explicit TSolid(const TPaint& P)
      : Alpha(P.Fore >> 24), B(P.Fore & 0xFF), G((P.Fore >> 8) & 0xFF), R((P.Fore >> 16) & 0xFF) {
    for (int32_t i = 0; i < 48; i += 3) {
      Pattern[i] = uint8_t(B);
      Pattern[i + 1] = uint8_t(G);
      Pattern[i + 2] = uint8_t(R);
    }
  }
};

// Composites [X0, X1) of row Y from its coverage and clears the coverage read.
void CompositeSpan(TDIBSurface& S, int32_t Y, int32_t X0, int32_t X1, uint32_t* Cov, const TPaint& P,
                   const TSolid& Solid) {
  uint8_t* row = S.ScanLine(Y);
  const int32_t bc = S.BitCount();
  if ((bc == 24 || bc == 32) && !P.Pattern) {
    // The common case, kept lean: one colour on a true-colour row.
    const int32_t step = bc / 8;
    const uint32_t alpha = Solid.Alpha, b = Solid.B, g = Solid.G, r = Solid.R;
    const uint8_t* pattern = Solid.Pattern;
    for (int32_t x = X0; x < X1; ++x) {
      // Most of a box is empty: step over it four pixels at a time.
      while (x + 4 <= X1 && Empty4(Cov + x)) x += 4;
      if (x >= X1) break;
      if (!Cov[x]) continue;
      uint8_t* px = row + int64_t(x) * step;
      const uint32_t c = Cov[x] & 0xFF;
      if (c == 255 && alpha == 255) {
        // The inside of an opaque shape: one run of plain stores.
        int32_t e = x + 1;
        while (e + 4 <= X1 && Full4(Cov + e)) e += 4;
        while (e < X1 && (Cov[e] & 0xFF) == 255) ++e;
        std::memset(Cov + x, 0, size_t(e - x) * 4);
        int32_t n = e - x;
        if (step == 3)
          for (; n >= 16; n -= 16, px += 48) std::memcpy(px, pattern, 48);
        for (; n > 0; --n, px += step) std::memcpy(px, pattern, 3);
        x = e - 1;
        continue;
      }
      Cov[x] = 0;
      const uint32_t a = alpha == 255 ? c : Div255(c * alpha + 127);
      if (a == 255) {
        px[0] = uint8_t(b);
        px[1] = uint8_t(g);
        px[2] = uint8_t(r);
      } else if (a) {
        px[0] = Mix(b, px[0], a);
        px[1] = Mix(g, px[1], a);
        px[2] = Mix(r, px[2], a);
      }
    }
    return;
  }
  // Hatches, and other formats through colours; palette surfaces take the nearest entry.
  uint32_t lastIn = 0, lastOut = 0, lastA = 256;
  ARGB lastSrc = 0;
  for (int32_t x = X0; x < X1; ++x) {
    if (!Cov[x]) continue;
    const uint32_t c = Cov[x] & 0xFF;
    Cov[x] = 0;
    const ARGB src = P.At(x, Y);
    const uint32_t a = Opacity(c, src);
    if (!a) continue;
    const uint32_t v = ReadPixel(row, x, bc);
    if (a != lastA || src != lastSrc || v != lastIn) {
      lastA = a;
      lastSrc = src;
      lastIn = v;
      lastOut = S.ColorToPixel(TColor(BlendColor(S.PixelToColor(v), src, a)));
    }
    WritePixel(row, x, bc, lastOut);
  }
}

// Brings the coverage inside Box onto the context's surface, within its clip, and clears it.
void Composite(GpGraphics& G, const TRect& Box, const TPaint& P) {
  TDIBSurface& s = *G.DC->Surface();
  uint32_t* bits = G.Raster->Bits();
  const int32_t w = G.Raster->Width();
  const bool clipped = G.DC->ClipRegion() != nullptr;
  // The surface's rows are far apart and mostly out of the cache, and so is the coverage
  // of a box's empty corners: ask for the rows a few ahead so that the scan does not stall
  // on them.
  constexpr int32_t kAhead = 4;
  const int32_t step = (s.BitCount() + 7) / 8;
  const gdip::TRowExtents& t = G.Touched;
  // Only the columns of each row that the call can have painted.
  auto columns = [&](int32_t y, int32_t& a, int32_t& b) {
    const int32_t i = y - t.Top;
    a = Box.Left;
    b = Box.Right;
    if (i >= 0 && i < t.Rows()) {
      a = std::max(a, t.X0[size_t(i)]);
      b = std::min(b, t.X1[size_t(i)]);
    }
    return a < b;
  };
  const TSolid solid(P);
  for (int32_t y = Box.Top; y < Box.Bottom; ++y) {
    int32_t a, b;
    if (y + kAhead < Box.Bottom && columns(y + kAhead, a, b)) {
      const uint8_t* ahead = s.ScanLine(y + kAhead);
      for (int64_t o = int64_t(a) * step; o < int64_t(b) * step; o += 64) __builtin_prefetch(ahead + o, 1);
      const uint32_t* covAhead = bits + int64_t(y + kAhead) * w;
      for (int32_t x = a; x < b; x += 16) __builtin_prefetch(covAhead + x, 1);
    }
    if (!columns(y, a, b)) continue;
    uint32_t* cov = bits + int64_t(y) * w;
    raster::ForVisible(*G.DC, y, a, b, [&](int32_t l, int32_t r) { CompositeSpan(s, y, l, r, cov, P, solid); });
    // What the clip hid is still there.
    if (clipped) std::fill(cov + a, cov + b, 0u);
  }
}

// The coverage buffer and the mask context for the current surface size.
bool PrepareRaster(GpGraphics& G) {
  const TDIBSurface& s = *G.DC->Surface();
  if (G.Raster && G.Raster->Width() == s.Width() && G.Raster->Height() == s.Height()) return true;
  if (G.MaskDC) DeleteDC(G.MaskDC);
  G.MaskDC = nullptr;
  G.MaskSurface.reset();
  G.Raster = gdip::CreateCoverageRaster(s.Width(), s.Height());
  if (!G.Raster) return false;
  // The mask context draws white into the same buffer, so its low byte reads as full coverage.
  G.MaskSurface = std::make_unique<TDIBSurface>();
  const int32_t stride = s.Width() * 4;
  G.MaskSurface->Borrow(reinterpret_cast<uint8_t*>(G.Raster->Bits()) + int64_t(s.Height() - 1) * stride, s.Width(),
                        s.Height(), 32, -stride);
  G.MaskDC = CreateCompatibleDC(nullptr);
  SelectObject(G.MaskDC, G.MaskSurface.get());
  return true;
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

// Runs one drawing call: Render fills the coverage of the pixels in Box (surface
// coordinates, already limited to the surface), which is then composited with Paint.
template <class Fn>
GpStatus Draw(GpGraphics& G, const TRect& Wanted, const TPaint& Paint, Fn&& Render) {
  if (Paint.Invisible()) return Ok;
  TRect box;
  if (!IntersectRect(box, Wanted, G.DC->Surface()->BoundsRect())) return Ok;
  if (!PrepareRaster(G)) return OutOfMemory;
  G.Touched.Whole(box);
  Render(box);
  Composite(G, box, Paint);
  return Ok;
}

GpStatus FillGeometry(GpGraphics& G, const GpBrush& B, const gdip::TGeometry& Geo) {
  const TBoundsF b = GeometryBounds(Geo, G.World);
  if (b.Empty()) return Ok;
  return Draw(G, b.Pixels(0), BrushPaint(B),
              [&](const TRect& box) { G.Raster->Fill(Geo, G.World, Antialiased(G), box); });
}

GpStatus StrokeGeometry(GpGraphics& G, const GpPen& P, const gdip::TGeometry& Geo) {
  const TBoundsF b = GeometryBounds(Geo, G.World);
  if (b.Empty()) return Ok;
  return Draw(G, b.Pixels(StrokeReach(P, G.World)), PenPaint(P),
              [&](const TRect& box) { G.Raster->Stroke(Geo, StrokeOf(P), G.World, Antialiased(G), box, G.Touched); });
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
  return Draw(G, PointsBox(Points, Count), PenPaint(P), [&](const TRect&) {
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
    return Draw(g, PointsBox(Points, Count), BrushPaint(*Brush), [&](const TRect&) {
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
    return Draw(g, r, BrushPaint(*Brush), [&](const TRect& box) {
      uint32_t* bits = g.Raster->Bits();
      for (int32_t y = box.Top; y < box.Bottom; ++y)
        std::fill(bits + int64_t(y) * g.Raster->Width() + box.Left, bits + int64_t(y) * g.Raster->Width() + box.Right,
                  0xFFFFFFFFu);
    });
  }
  return FillGeometry(g, *Brush, RectGeometry(X, Y, Width, Height));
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
  return StrokeGeometry(*Graphics, *Pen, RectGeometry(X, Y, Width, Height));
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
