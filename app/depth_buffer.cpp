#include "app/depth_buffer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace app {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// Whether the face of plane P, inside at (x, y), takes the cell from the face of code Old
// (0: empty) as the rasteriser decides: by a greater depth. z is P's depth there when
// ZKnown; the depths' bounds decide where they do not overlap, and an empty cell goes to a
// Quick face whatever its depth.
bool Takes(const TFacePlane& P, double z, bool ZKnown, const std::vector<TFacePlane>& Planes, uint32_t Old,
           int32_t x, int32_t y) {
  if (Old == 0) return P.Quick || (ZKnown ? z : P.DepthAt(x, y)) > EmptyDepth;
  const TFacePlane& O = Planes[Old - 1];
  if (P.ZLo > O.ZHi) return true;
  if (P.ZHi < O.ZLo) return false;
  return (ZKnown ? z : P.DepthAt(x, y)) > O.DepthAt(x, y);
}

}  // namespace

TDepthCell TLightDepthBuffer::At(int32_t x, int32_t y) const {
  if (!Kept(x, y)) return {};
  const uint32_t Code = !FRasterised ? BinnedCode(x, y)
                        : FWide      ? Codes<uint32_t>()[Index(x, y)]
                                     : Codes<uint16_t>()[Index(x, y)];
  if (Code == 0) return {};
  const int32_t f = static_cast<int32_t>(Code - 1);
  return {FPlanes[static_cast<size_t>(f)].DepthAt(x, y), f};
}

void TLightDepthBuffer::ClearAll() {
  Begin(FSpace, 0, -1, 0, -1, 0);
  MakeBins();
}

void TLightDepthBuffer::Begin(const TLightSpace& Space, int32_t X0, int32_t X1, int32_t Y0, int32_t Y1,
                              int32_t FaceCount) {
  FSpace = Space;
  if (X0 > X1 || Y0 > Y1) X0 = 0, X1 = -1, Y0 = 0, Y1 = -1;
  FX0 = X0, FX1 = X1, FY0 = Y0, FY1 = Y1;
  FPlanes.resize(static_cast<size_t>(std::max(FaceCount, 0)));
  FFaces.clear();
  // Codes are face + 1; the narrow ones hold up to 65535.
  FWide = FaceCount > 0xFFFF;
}

void TLightDepthBuffer::AddFace(int32_t f, const TFacePlane& Plane) {
  FPlanes[static_cast<size_t>(f)] = Plane;
  FFaces.push_back(f);
}

void TLightDepthBuffer::StartCodes() {
  FRasterised = true;
  const size_t Cells = static_cast<size_t>(FX1 - FX0 + 1) * static_cast<size_t>(FY1 - FY0 + 1);
  if (FWide) {
    FNarrow.clear();
    FWideCodes.assign(Cells, 0);
  } else {
    FWideCodes.clear();
    FNarrow.assign(Cells, 0);
  }
}

void TLightDepthBuffer::MakeBins() {
  FRasterised = false;
  FNarrow.clear();
  FWideCodes.clear();
  const int32_t Cols = FX1 < FX0 ? 0 : ((FX1 - FX0) >> BinShift) + 1;
  FBinRows = FY1 < FY0 ? 0 : ((FY1 - FY0) >> BinShift) + 1;
  FBinStart.assign(static_cast<size_t>(Cols) * FBinRows + 1, 0);
  // Counted first, then placed: every face goes into each bin its box reaches.
  for (int32_t Pass = 0; Pass < 2; ++Pass) {
    for (int32_t f : FFaces) {
      const TFacePlane& P = FPlanes[static_cast<size_t>(f)];
      for (int32_t bx = (P.BoxX0 - FX0) >> BinShift; bx <= (P.BoxX1 - FX0) >> BinShift; ++bx)
        for (int32_t by = (P.BoxY0 - FY0) >> BinShift; by <= (P.BoxY1 - FY0) >> BinShift; ++by) {
          const size_t i = static_cast<size_t>(bx) * FBinRows + by;
          if (Pass == 0)
            ++FBinStart[i + 1];
          else
            FBinFaces[static_cast<size_t>(FBinStart[i]++)] = f;
        }
    }
    if (Pass == 0) {
      for (size_t i = 1; i < FBinStart.size(); ++i) FBinStart[i] += FBinStart[i - 1];
      FBinFaces.assign(static_cast<size_t>(FBinStart.back()), 0);
    } else {
      // Each start moved on to the next bin's: shift back.
      for (size_t i = FBinStart.size() - 1; i > 0; --i) FBinStart[i] = FBinStart[i - 1];
      FBinStart[0] = 0;
    }
  }
}

uint32_t TLightDepthBuffer::BinnedCode(int32_t x, int32_t y) const {
  const size_t Bin = static_cast<size_t>((x - FX0) >> BinShift) * FBinRows + static_cast<size_t>((y - FY0) >> BinShift);
  uint32_t Best = 0;
  for (int32_t k = FBinStart[Bin]; k < FBinStart[Bin + 1]; ++k) {
    const int32_t g = FBinFaces[static_cast<size_t>(k)];
    const TFacePlane& P = FPlanes[static_cast<size_t>(g)];
    if (x < P.BoxX0 || x > P.BoxX1 || y < P.BoxY0 || y > P.BoxY1) continue;
    // The inside test of the rasteriser, with its operations.
    const double X = x - P.x0, Y = y - P.y0;
    const double na = X * P.dy2 - Y * P.dx2, nb = Y * P.dx1 - X * P.dy1;
    bool SureIn = false;
    if (P.Quick) {
      const bool Neg = P.Det < 0;
      const double sa = Neg ? -na : na, sb = Neg ? -nb : nb, ss = Neg ? -(na + nb) : na + nb;
      if (sa < -P.Tiny || sb < -P.Tiny || ss > P.SumOut) continue;
      SureIn = sa >= 0 && sb >= 0 && ss < P.SumIn;
    }
    double z = 0;
    if (!SureIn) {
      const double a = na / P.Det, b = nb / P.Det;
      if (!InsideWeights(a, b)) continue;
      z = P.z0 + a * P.dz1 + b * P.dz2;
    }
    if (Takes(P, z, !SureIn, FPlanes, Best, x, y)) Best = static_cast<uint32_t>(g) + 1;
  }
  return Best;
}

void TSelfShadow::Alloc(int32_t Size) {
  FSize = Size;
  FBytes.assign(static_cast<size_t>(Size) * Size, 0);
}

void TSelfShadow::Free() {
  // The memory stays for the next bake: fresh pages every time cost more than the bake's
  // own marking.
  FBytes.clear();
  FSize = 0;
}

void TSelfShadow::Fill(uint8_t Value) { std::fill(FBytes.begin(), FBytes.end(), Value); }

void ComputeFaceDots(const TOBJState& Model, const TDbl3D& Direction, TDArray& Dots) {
  TDbl3D d;
  NormalizeDbl3D(Direction, d);
  // A face seen edge-on is edge-on whatever the rounding of the model's turn (a quarter turn
  // leaves a normal 2.5e-20 off its axis) and of the direction's length: a dot within a few
  // units of rounding of the two lengths counts as 0, so that "dot < 0" does not mark half of
  // such faces as turned towards the light.
  constexpr double EdgeOn = 64 * std::numeric_limits<double>::epsilon();
  const double dLength = std::sqrt(DotDbl3D(d, d));
  Dots.assign(static_cast<size_t>(Model.Count), 0.0);
  for (int32_t f = 0; f < Model.Count; ++f) {
    const TDbl3D& n = Model.Faces[f].FaceN;
    const double Dot = DotDbl3D(d, n);
    const double Tolerance = EdgeOn * dLength * std::sqrt(DotDbl3D(n, n));
    Dots[f] = std::isfinite(Tolerance) && std::fabs(Dot) <= Tolerance ? 0.0 : Dot;
  }
}

void LightAngles(const TDbl3D& L, double& A, double& B) {
  A = -std::atan2(std::sqrt(L.x * L.x + L.y * L.y), L.z);
  B = -std::atan2(L.y, L.x) - std::numbers::pi / 2;
}

TLightRotation::TLightRotation(double A, double B, double Scale)
    : CosA(std::cos(A)), SinA(std::sin(A)), CosB(std::cos(B)), SinB(std::sin(B)), Scale(Scale) {}

TDbl3D TLightRotation::Apply(const TDbl3D& P) const {
  const double x = CosB * P.x - SinB * P.y;
  const double y1 = SinB * P.x + CosB * P.y;
  const double y = CosA * y1 - SinA * P.z;
  const double z = SinA * y1 + CosA * P.z;
  return {x * Scale, y * Scale, z * Scale};
}

TDbl3D ToLightSpace(const TDbl3D& P, double A, double B, double Scale) { return TLightRotation(A, B, Scale).Apply(P); }

TLightSpace LightSpaceOf(const TOBJState& Model) {
  // A turn keeps a corner's distance from the origin, so a buffer out to the farthest
  // corner holds the model from every direction. Corners that are not finite are left to
  // the lookups, which clamp them.
  double R = 0;
  for (int32_t f = 0; f < Model.Count; ++f)
    for (const TDbl3D& V : Model.Faces[f].V) {
      const double d = std::hypot(V.x, V.y, V.z);
      if (std::isfinite(d)) R = std::max(R, d);
    }
  TLightSpace S;
  S.Scale = R <= 2 ? 1024 : 2048 / R;
  S.Half = static_cast<int32_t>(std::ceil(R * S.Scale)) + 2;
  S.Bias = S.Scale / 8;
  return S;
}

namespace {

// The cells the texel marking can look up: the light-space box of the faces it marks, with
// two cells of margin for the rounding of the interpolated points, or all of them when a
// corner lies far outside the buffer or is not a number. X0 > X1 when it marks no face.
void LookupBox(const TOBJState& Model, const TDArray& FaceLightDot, const TLightRotation& Rot, int32_t H,
               int32_t& X0, int32_t& X1, int32_t& Y0, int32_t& Y1) {
  constexpr double Far = 1e6;
  double Lx = Far, Hx = -Far, Ly = Far, Hy = -Far;
  for (int32_t f = 0; f < Model.Count; ++f) {
    if (!(FaceLightDot[f] < 0)) continue;
    for (const TDbl3D& V : Model.Faces[f].V) {
      const TDbl3D P = Rot.Apply(V);
      if (!(std::fabs(P.x) < Far && std::fabs(P.y) < Far)) {
        X0 = Y0 = -H, X1 = Y1 = H;
        return;
      }
      Lx = std::min(Lx, P.x), Hx = std::max(Hx, P.x), Ly = std::min(Ly, P.y), Hy = std::max(Hy, P.y);
    }
  }
  auto Cell = [H](double v) { return static_cast<int32_t>(std::clamp(v, -double(H), double(H))); };
  X0 = Cell(std::floor(Lx) - 2), X1 = Cell(std::ceil(Hx) + 2);
  Y0 = Cell(std::floor(Ly) - 2), Y1 = Cell(std::ceil(Hy) + 2);
  if (Lx > Hx) X0 = 0, X1 = -1;
}

// The plane of a face whose box of cells is Box.
//
// A Quick face's cells can be told inside or outside by the signs of the weights'
// numerators and their sum against the determinant, without the two divisions: with finite
// corners within 1e5 and |Det| well inside the range, a numerator of the wrong sign beyond
// Tiny gives a negative weight, and a sum more than 1e-9 of |Det| away from it puts a + b,
// whatever the three roundings, on the same side of 1. With its depths above -65000 and
// within 1e6, every inside cell's depth lies above EmptyDepth.
//
// The depth z0 + a dz1 + b dz2 at a cell inside, with a, b and 1 - a - b not below -1e-15,
// lies within the corners' depths but for the roundings of the differences, products and
// sums: far less than 1e-6 with depths within 1e6.
TFacePlane FacePlane(const TBarycentric& Bc, const TDbl3D& P0, const TDbl3D& P1, const TDbl3D& P2,
                     const int32_t (&Box)[4]) {
  const double D = std::fabs(Bc.Det);
  TFacePlane Pl{Bc.x0, Bc.y0, Bc.dx1, Bc.dy1, Bc.dx2, Bc.dy2, Bc.Det, P0.z, P1.z - P0.z, P2.z - P0.z,
                -Infinity, Infinity, Bc.Tiny, D * (1 - 1e-9), D * (1 + 1e-9), Box[0], Box[1], Box[2], Box[3], false};
  auto Bounded = [](double z) { return std::fabs(z) < 1e6; };
  if (Bounded(P0.z) && Bounded(P1.z) && Bounded(P2.z)) {
    Pl.ZLo = std::min({P0.z, P1.z, P2.z}) - 1e-6;
    Pl.ZHi = std::max({P0.z, P1.z, P2.z}) + 1e-6;
    Pl.Quick = Bc.Spannable && D >= 1e-200 && D <= 1e200 && std::min({P0.z, P1.z, P2.z}) > -65000;
  }
  return Pl;
}

// The light-space corners, barycentric set-up and clipped box of face f, false when it
// covers no kept cell.
bool FaceInLightSpace(const TObjFace& F, const TLightRotation& Rot, const TLightDepthBuffer& Buffer, TDbl3D (&P)[3],
                      int32_t (&Box)[4]) {
  for (int32_t k = 0; k < 3; ++k) P[k] = Rot.Apply(F.V[k]);
  const int32_t H = Buffer.Space().Half;
  TriangleBox(P[0].x, P[1].x, P[2].x, -H, H, Box[0], Box[1]);
  TriangleBox(P[0].y, P[1].y, P[2].y, -H, H, Box[2], Box[3]);
  // Cells the marking never looks up are not kept.
  Box[0] = std::max(Box[0], Buffer.X0()), Box[1] = std::min(Box[1], Buffer.X1());
  Box[2] = std::max(Box[2], Buffer.Y0()), Box[3] = std::min(Box[3], Buffer.Y1());
  return Box[0] <= Box[1] && Box[2] <= Box[3];
}

// The lanes of a pair of cells the signs left undecided, or that meet another face: the
// divisions and depths, out of the rasteriser's loop so that its registers stay its own.
template <class TCode>
[[gnu::noinline]] void PairSlow(__m128d na, __m128d nb, int32_t Lanes, int32_t In, const TFacePlane& Pl,
                                const std::vector<TFacePlane>& Planes, TCode Code, int32_t x, int32_t y, TCode* c) {
  double NA[2], NB[2];
  _mm_storeu_pd(NA, na);
  _mm_storeu_pd(NB, nb);
  for (int32_t i = 0; i < 2; ++i) {
    if (!(Lanes >> i & 1)) continue;
    const bool SureIn = In >> i & 1;
    double z = 0;
    if (!SureIn) {
      const double a = NA[i] / Pl.Det, b = NB[i] / Pl.Det;
      if (!InsideWeights(a, b)) continue;
      z = Pl.z0 + a * Pl.dz1 + b * Pl.dz2;
    }
    if (Takes(Pl, z, !SureIn, Planes, c[i], x, y + i)) c[i] = Code;
  }
}

// What tells, column by column, the cells that surely lie inside a Quick face: every one
// passes the rasteriser's sign test with both weights' numerators and their sum on the
// inside. A run's bounds come from the face's edges, a hundredth of a cell in from where
// they cross the column, and are then checked with the rasteriser's own operations at both
// ends of the run: each numerator, worked out as the rasteriser does, only grows or only
// shrinks along a column (every rounding step keeps the order), and their computed sum
// lies within Eps of a function of the row that does, so what holds at both ends, with 3 Eps
// to spare for the sum, holds at every cell between.
struct TInsideRuns {
  const TBarycentric& Bc;
  double s, SumIn, SumLimit;
  __m128d vy0, vdx1, vdx2, Sign;

  TInsideRuns(const TBarycentric& B, const TFacePlane& Pl, const int32_t (&Box)[4]) : Bc(B), SumIn(Pl.SumIn) {
    s = Bc.Det > 0 ? 1 : -1;
    // Five roundings, each within 2^-53 of a term no larger than Mag anywhere in the box.
    const double Xm = std::max(std::fabs(Box[0] - Bc.x0), std::fabs(Box[1] - Bc.x0));
    const double Ym = std::max(std::fabs(Box[2] - Bc.y0), std::fabs(Box[3] - Bc.y0)) + 1;
    const double Mag = Xm * (std::fabs(Bc.dy1) + std::fabs(Bc.dy2)) + Ym * (std::fabs(Bc.dx1) + std::fabs(Bc.dx2));
    SumLimit = SumIn - 3e-14 * Mag;
    vy0 = _mm_set1_pd(Bc.y0), vdx1 = _mm_set1_pd(Bc.dx1), vdx2 = _mm_set1_pd(Bc.dx2);
    Sign = _mm_set1_pd(Bc.Det < 0 ? -0.0 : 0.0);
  }

  // The run Ya .. Yb within y0 .. y1 of column x (X = x - x0); Ya > Yb when there is none.
  void Run(double X, int32_t y0, int32_t y1, int32_t& Ya, int32_t& Yb) const {
    Ya = y0, Yb = y0 - 1;
    const double Xdy2 = X * Bc.dy2, Xdy1 = X * Bc.dy1;
    double Lo = -1e300, Hi = 1e300;
    SpanDetail::Constrain(Bc.RkY[0], s * (Xdy2 + Bc.y0 * Bc.dx2), Lo, Hi);
    SpanDetail::Constrain(Bc.RkY[1], s * (-Bc.y0 * Bc.dx1 - Xdy1), Lo, Hi);
    SpanDetail::Constrain(Bc.RkY[2], SumIn - s * (Xdy2 - Xdy1 - Bc.y0 * (Bc.dx1 - Bc.dx2)), Lo, Hi);
    const double A = std::max(Lo + 0.01, static_cast<double>(y0)), B = std::min(Hi - 0.01, static_cast<double>(y1));
    if (!(A <= B)) return;
    const int32_t a = static_cast<int32_t>(SpanDetail::CeilSmall(A)), b = static_cast<int32_t>(SpanDetail::FloorSmall(B));
    if (a > b) return;
    const __m128d Y = _mm_sub_pd(_mm_set_pd(b, a), vy0);
    const __m128d na = _mm_sub_pd(_mm_set1_pd(Xdy2), _mm_mul_pd(Y, vdx2));
    const __m128d nb = _mm_sub_pd(_mm_mul_pd(Y, vdx1), _mm_set1_pd(Xdy1));
    const __m128d sa = _mm_xor_pd(na, Sign), sb = _mm_xor_pd(nb, Sign), ss = _mm_xor_pd(_mm_add_pd(na, nb), Sign);
    const __m128d Zero = _mm_setzero_pd();
    const __m128d Ok = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(sa, Zero), _mm_cmpge_pd(sb, Zero)),
                                  _mm_cmplt_pd(ss, _mm_set1_pd(SumLimit)));
    if (_mm_movemask_pd(Ok) == 3) Ya = a, Yb = b;
  }
};

// The cells c[0 .. n) of column x from row y on, all surely inside face Pl (code Code): an
// empty cell becomes the face's, another face's cell goes to it as Takes decides. Eight
// cells at a time where they are all empty or all one face's that the depth bounds decide.
template <class TCode>
void FillInside(TCode* c, int32_t n, TCode Code, const TFacePlane& Pl, const std::vector<TFacePlane>& Planes,
                int32_t x, int32_t y) {
  TCode Old = 0;
  int32_t Decided = 0;  // for Old: 1 taken by the bounds, -1 kept, 0 cell by cell
  auto Decide = [&](TCode o) {
    if (o == Old) return;
    Old = o;
    const TFacePlane& O = Planes[o - 1];
    Decided = Pl.ZLo > O.ZHi ? 1 : Pl.ZHi < O.ZLo ? -1 : 0;
  };
  constexpr int32_t Step = 16 / sizeof(TCode);
  const __m128i vCode = sizeof(TCode) == 2 ? _mm_set1_epi16(static_cast<int16_t>(Code))
                                           : _mm_set1_epi32(static_cast<int32_t>(Code));
  int32_t i = 0;
  while (i < n) {
    if (i + Step <= n) {
      __m128i* q = reinterpret_cast<__m128i*>(c + i);
      const __m128i v = _mm_loadu_si128(q);
      const TCode o = c[i];
      const __m128i First = sizeof(TCode) == 2 ? _mm_set1_epi16(static_cast<int16_t>(o))
                                               : _mm_set1_epi32(static_cast<int32_t>(o));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, First)) == 0xFFFF) {
        if (o != 0) Decide(o);
        if (o == 0 || Decided > 0) {
          _mm_storeu_si128(q, vCode);
          i += Step;
          continue;
        }
        if (Decided < 0) {
          i += Step;
          continue;
        }
      }
    }
    const int32_t End = std::min(n, i + Step);
    for (; i < End; ++i) {
      const TCode o = c[i];
      if (o == 0) {
        c[i] = Code;
        continue;
      }
      Decide(o);
      if (Decided > 0 || (Decided == 0 && Pl.DepthAt(x, y + i) > Planes[o - 1].DepthAt(x, y + i))) c[i] = Code;
    }
  }
}

template <class TCode>
void RasterDepth(const TOBJState& Model, const TLightRotation& Rot, TLightDepthBuffer& Buffer) {
  TCode* Codes = Buffer.Codes<TCode>();
  const std::vector<TFacePlane>& Planes = Buffer.Planes();
  const __m128d Zero = _mm_setzero_pd(), Two = _mm_set1_pd(2);
  for (int32_t f : Buffer.Faces()) {
    TDbl3D P[3];
    int32_t Box[4];
    FaceInLightSpace(Model.Faces[f], Rot, Buffer, P, Box);
    const TBarycentric Bc(P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y);
    const TFacePlane& Pl = Planes[static_cast<size_t>(f)];
    const TCode Code = static_cast<TCode>(f + 1);
    const bool Quick = Pl.Quick;
    const __m128d vy0 = _mm_set1_pd(Bc.y0), vdx1 = _mm_set1_pd(Bc.dx1), vdx2 = _mm_set1_pd(Bc.dx2),
                  Sign = _mm_set1_pd(Bc.Det < 0 ? -0.0 : 0.0), NegTiny = _mm_set1_pd(-Pl.Tiny),
                  SumIn = _mm_set1_pd(Pl.SumIn), SumOut = _mm_set1_pd(Pl.SumOut);
    const TInsideRuns Runs(Bc, Pl, Box);
    for (int32_t x = Box[0]; x <= Box[1]; ++x) {
      int32_t y0 = Box[2], y1 = Box[3];
      Bc.SpanY(x, y0, y1);
      if (y0 > y1) continue;
      // Columns lie a column of the kept box apart: the cells two columns ahead are asked
      // for while this one runs.
      if (x + 2 <= Box[1])
        for (int32_t y = y0; y <= y1; y += 32) __builtin_prefetch(Codes + Buffer.Index(x + 2, y), 1);
      TCode* Col = Codes + Buffer.Index(x, y0);
      // The numerators with the operations of TBarycentric::WeightsAlongY, so the same
      // weights and depths where the divisions are made.
      const double X = x - Bc.x0;
      const __m128d vXdy2 = _mm_set1_pd(X * Bc.dy2), vXdy1 = _mm_set1_pd(X * Bc.dy1);
      // Cells Yfrom .. Yto tested a pair at a time.
      auto Pairs = [&](int32_t Yfrom, int32_t Yto) {
        __m128d Yy = _mm_set_pd(Yfrom + 1, Yfrom);
        for (int32_t y = Yfrom; y <= Yto; y += 2, Yy = _mm_add_pd(Yy, Two)) {
          const __m128d Y = _mm_sub_pd(Yy, vy0);
          const __m128d na = _mm_sub_pd(vXdy2, _mm_mul_pd(Y, vdx2)), nb = _mm_sub_pd(_mm_mul_pd(Y, vdx1), vXdy1);
          int32_t Lanes = y < Yto ? 3 : 1, In = 0;
          if (Quick) {
            const __m128d sa = _mm_xor_pd(na, Sign), sb = _mm_xor_pd(nb, Sign);
            const __m128d ss = _mm_xor_pd(_mm_add_pd(na, nb), Sign);
            Lanes &= ~_mm_movemask_pd(
                _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(sa, NegTiny), _mm_cmplt_pd(sb, NegTiny)), _mm_cmpgt_pd(ss, SumOut)));
            if (!Lanes) continue;
            In = _mm_movemask_pd(
                _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(sa, Zero), _mm_cmpge_pd(sb, Zero)), _mm_cmplt_pd(ss, SumIn)));
          }
          TCode* c = Col + (y - y0);
          if (Lanes == 3 && In == 3 && c[0] == 0 && c[1] == 0) {
            c[0] = c[1] = Code;
            continue;
          }
          PairSlow(na, nb, Lanes, In, Pl, Planes, Code, x, y, c);
        }
      };
      int32_t Ya = y0, Yb = y0 - 1;
      if (Quick) Runs.Run(X, y0, y1, Ya, Yb);
      if (Ya > Yb) {
        Pairs(y0, y1);
        continue;
      }
      Pairs(y0, Ya - 1);
      FillInside(Col + (Ya - y0), Yb - Ya + 1, Code, Pl, Planes, x, Ya);
      Pairs(Yb + 1, y1);
    }
  }
}

// Lookups the marking will make (about the texels of the faces it marks) and cells the
// faces cover in light space: a lookup in the bins costs about as much as rasterising a
// dozen cells, so binning pays where the lookups are fewer than one cell in BinRatio (on
// the default sphere: textures up to 512, not from 1024).
constexpr double BinRatio = 12;

bool FewLookups(const TOBJState& Model, const TDArray& FaceLightDot, const TLightDepthBuffer& Buffer,
                int32_t TextureSize) {
  if (TextureSize <= 0) return false;
  const double T = TextureSize;
  double Lookups = 0, Cells = 0;
  for (int32_t f = 0; f < Model.Count; ++f) {
    if (!(FaceLightDot[f] < 0)) continue;
    const TDbl2D* UV = Model.Faces[f].UV;
    const double Area = (UV[1].u - UV[0].u) * (UV[2].v - UV[0].v) - (UV[2].u - UV[0].u) * (UV[1].v - UV[0].v);
    Lookups += std::fabs(Area) * T * T / 2;
  }
  for (int32_t f : Buffer.Faces()) {
    const TFacePlane& P = Buffer.Planes()[static_cast<size_t>(f)];
    const double Box = static_cast<double>(P.BoxX1 - P.BoxX0 + 1) * (P.BoxY1 - P.BoxY0 + 1);
    Cells += std::min(std::fabs(P.Det) / 2, Box);
  }
  // Not a number (a face without finite texture corners) rasterises.
  return Lookups * BinRatio < Cells;
}

}  // namespace

void BuildLightDepth(const TOBJState& Model, const TDArray& FaceLightDot, double A, double B,
                     TLightDepthBuffer& Buffer, int32_t TextureSize) {
  const TLightSpace Space = LightSpaceOf(Model);
  const TLightRotation Rot(A, B, Space.Scale);
  int32_t X0, X1, Y0, Y1;
  LookupBox(Model, FaceLightDot, Rot, Space.Half, X0, X1, Y0, Y1);
  Buffer.Begin(Space, X0, X1, Y0, Y1, Model.Count);
  for (int32_t f = 0; f < Model.Count; ++f) {
    if (FaceLightDot[f] > 0.5) continue;
    TDbl3D P[3];
    int32_t Box[4];
    if (!FaceInLightSpace(Model.Faces[f], Rot, Buffer, P, Box)) continue;
    const TBarycentric Bc(P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y);
    if (Bc.Det == 0) continue;
    Buffer.AddFace(f, FacePlane(Bc, P[0], P[1], P[2], Box));
  }
  if (FewLookups(Model, FaceLightDot, Buffer, TextureSize)) {
    Buffer.MakeBins();
    return;
  }
  Buffer.StartCodes();
  if (Buffer.Wide())
    RasterDepth<uint32_t>(Model, Rot, Buffer);
  else
    RasterDepth<uint16_t>(Model, Rot, Buffer);
}

namespace {

// The texels of one row inside a face, with their cells, waiting for the cells' memory.
struct TPendingRow {
  static constexpr size_t NoCell = ~size_t(0);
  std::vector<size_t> Cell;  // into the codes (0 when binned), or NoCell outside the kept box
  std::vector<int32_t> Cx, Cy, X;
  std::vector<double> Z;
  int32_t N = 0, Y = 0, Face = -1;
  explicit TPendingRow(size_t Size) : Cell(Size), Cx(Size), Cy(Size), X(Size), Z(Size) {}
};

// RoundClamp(v, -Half, Half) of two values: clamped first (not a number gives 0), then
// rounded to nearest even as RoundHalfEven does.
__m128i CellIndex(__m128d v, double Hf) {
  const __m128d Shift = _mm_set1_pd(4503599627370496.0), Sign = _mm_set1_pd(-0.0);
  __m128d c = _mm_min_pd(_mm_set1_pd(Hf), _mm_max_pd(_mm_set1_pd(-Hf), v));
  c = _mm_and_pd(c, _mm_cmpord_pd(v, v));
  const __m128d Mag = _mm_sub_pd(_mm_add_pd(_mm_andnot_pd(Sign, c), Shift), Shift);
  return _mm_cvttpd_epi32(_mm_or_pd(Mag, _mm_and_pd(Sign, c)));
}

template <class TCode, bool Binned>
void MarkWith(const TOBJState& Model, TSelfShadow& Map, const TDArray& FaceLightDot, const TLightRotation& Rot,
              const TLightDepthBuffer& Buffer) {
  const int32_t T = Map.Size();
  const TCode* Codes = Binned ? nullptr : Buffer.Codes<TCode>();
  const std::vector<TFacePlane>& Planes = Buffer.Planes();
  const size_t Len = static_cast<size_t>(std::max(T, 1));
  const __m128d Zero = _mm_setzero_pd(), One = _mm_set1_pd(1), Two = _mm_set1_pd(2);
  const double Hf = Buffer.Space().Half, Bias = Buffer.Space().Bias;
  // Neighbouring texels lie cells apart in the buffer, so most lookups miss the caches: the
  // cells of one row are asked for while the row two before is tested, from face to face
  // (the order of the marks makes no difference).
  TPendingRow Rows[3] = {TPendingRow(Len), TPendingRow(Len), TPendingRow(Len)};
  auto Test = [&](TPendingRow& R) {
    const uint32_t Own = static_cast<uint32_t>(R.Face) + 1;
    for (int32_t i = 0; i < R.N; ++i) {
      const uint32_t Code = R.Cell[i] == TPendingRow::NoCell ? 0
                            : Binned                         ? Buffer.BinnedCode(R.Cx[i], R.Cy[i])
                                                             : Codes[R.Cell[i]];
      if (Code == Own) {
        Map.At(R.X[i], R.Y) = 255;
        continue;
      }
      if (Code == 0) {
        if (EmptyDepth - Bias < R.Z[i]) Map.At(R.X[i], R.Y) = 255;
        continue;
      }
      // The other face's depth bounds decide most lookups without its depth worked out.
      const TFacePlane& O = Planes[Code - 1];
      if (O.ZHi - Bias < R.Z[i] || (!(O.ZLo - Bias >= R.Z[i]) && O.DepthAt(R.Cx[i], R.Cy[i]) - Bias < R.Z[i]))
        Map.At(R.X[i], R.Y) = 255;
    }
    R.N = 0;
  };
  int32_t Slot = 0;
  for (int32_t f = 0; f < Model.Count; ++f) {
    if (!(FaceLightDot[f] < 0)) continue;
    const TObjFace& F = Model.Faces[f];
    const double X0 = T * F.UV[0].u, Y0 = T * F.UV[0].v, X1 = T * F.UV[1].u, Y1 = T * F.UV[1].v;
    const double X2 = T * F.UV[2].u, Y2 = T * F.UV[2].v;
    int32_t lx, ux, ly, uy;
    TriangleBox(X0, X1, X2, 0, T - 1, lx, ux);
    TriangleBox(Y0, Y1, Y2, 0, T - 1, ly, uy);
    const TBarycentric Bc(X0, Y0, X1, Y1, X2, Y2);
    if (Bc.Det == 0) continue;
    const TDbl3D P0 = Rot.Apply(F.V[0]), P1 = Rot.Apply(F.V[1]), P2 = Rot.Apply(F.V[2]);
    const __m128d P0x = _mm_set1_pd(P0.x), P1x = _mm_set1_pd(P1.x), P2x = _mm_set1_pd(P2.x);
    const __m128d P0y = _mm_set1_pd(P0.y), P1y = _mm_set1_pd(P1.y), P2y = _mm_set1_pd(P2.y);
    const __m128d P0z = _mm_set1_pd(P0.z), P1z = _mm_set1_pd(P1.z), P2z = _mm_set1_pd(P2.z);
    const __m128d vx0 = _mm_set1_pd(Bc.x0), vdy1 = _mm_set1_pd(Bc.dy1), vdy2 = _mm_set1_pd(Bc.dy2),
                  vDet = _mm_set1_pd(Bc.Det);
    for (int32_t y = ly; y <= uy; ++y) {
      int32_t x0 = lx, x1 = ux;
      Bc.SpanX(y, x0, x1);
      if (x0 > x1) continue;
      TPendingRow& R = Rows[Slot];
      R.N = 0;
      R.Y = y;
      R.Face = f;
      // Two texels at a time, with the operations of TBarycentric::WeightsAlongX.
      const double Yr = y - Bc.y0;
      const __m128d vYdx2 = _mm_set1_pd(Yr * Bc.dx2), vYdx1 = _mm_set1_pd(Yr * Bc.dx1);
      __m128d Xx = _mm_set_pd(x0 + 1, x0);
      for (int32_t x = x0; x <= x1; x += 2, Xx = _mm_add_pd(Xx, Two)) {
        const __m128d Xr = _mm_sub_pd(Xx, vx0);
        const __m128d a = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(Xr, vdy2), vYdx2), vDet);
        const __m128d b = _mm_div_pd(_mm_sub_pd(vYdx1, _mm_mul_pd(Xr, vdy1)), vDet);
        const __m128d In =
            _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(a, Zero), _mm_cmpge_pd(b, Zero)), _mm_cmple_pd(_mm_add_pd(a, b), One));
        int32_t Mask = _mm_movemask_pd(In);
        if (x == x1) Mask &= 1;
        if (!Mask) continue;
        const __m128d w = _mm_sub_pd(_mm_sub_pd(One, a), b);
        auto Mix = [&](const __m128d& c0, const __m128d& c1, const __m128d& c2) {
          return _mm_add_pd(_mm_add_pd(_mm_mul_pd(w, c0), _mm_mul_pd(a, c1)), _mm_mul_pd(b, c2));
        };
        const __m128i cx = CellIndex(Mix(P0x, P1x, P2x), Hf), cy = CellIndex(Mix(P0y, P1y, P2y), Hf);
        double pz[2];
        _mm_storeu_pd(pz, Mix(P0z, P1z, P2z));
        int32_t ix[2], iy[2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ix), cx);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(iy), cy);
        for (int32_t i = 0; i < 2; ++i) {
          if (!(Mask >> i & 1)) continue;
          size_t Cell = TPendingRow::NoCell;
          if (Buffer.Kept(ix[i], iy[i])) {
            Cell = 0;
            if constexpr (!Binned) {
              Cell = Buffer.Index(ix[i], iy[i]);
              __builtin_prefetch(Codes + Cell);
            }
          }
          R.Cell[R.N] = Cell, R.Cx[R.N] = ix[i], R.Cy[R.N] = iy[i], R.Z[R.N] = pz[i], R.X[R.N] = x + i;
          ++R.N;
        }
      }
      Slot = Slot == 2 ? 0 : Slot + 1;
      Test(Rows[Slot]);  // filled two rows ago, or empty
    }
  }
  for (TPendingRow& R : Rows) Test(R);
}

}  // namespace

void MarkLitTexels(const TOBJState& Model, TSelfShadow& Map, const TDArray& FaceLightDot, double A, double B,
                   const TLightDepthBuffer& Buffer) {
  const TLightRotation Rot(A, B, Buffer.Space().Scale);
  if (!Buffer.Rasterised())
    MarkWith<uint16_t, true>(Model, Map, FaceLightDot, Rot, Buffer);
  else if (Buffer.Wide())
    MarkWith<uint32_t, false>(Model, Map, FaceLightDot, Rot, Buffer);
  else
    MarkWith<uint16_t, false>(Model, Map, FaceLightDot, Rot, Buffer);
}

}  // namespace app
