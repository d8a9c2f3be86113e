#include "app/depth_buffer.h"

#include <emmintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>

namespace app {

namespace {

constexpr size_t LargePage = size_t(2) << 20;
constexpr size_t BufferBytes =
    (static_cast<size_t>(TLightDepthBuffer::Side) * TLightDepthBuffer::Side * sizeof(TDepthCell) + LargePage - 1) /
    LargePage * LargePage;

}  // namespace

TLightDepthBuffer::TLightDepthBuffer() : FStale(Side), FReady(Side), FWritten(Side), FEmptyColumn(Side) {
  void* p = std::aligned_alloc(LargePage, BufferBytes);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, BufferBytes, MADV_HUGEPAGE);
#endif
  FCells = static_cast<TDepthCell*>(p);
  std::uninitialized_fill_n(FCells, static_cast<size_t>(Side) * Side, TDepthCell{});
}

TLightDepthBuffer::~TLightDepthBuffer() { std::free(FCells); }

void TLightDepthBuffer::EmptyStale(int32_t x, int32_t y0, int32_t y1) {
  const TRange& S = FStale[static_cast<size_t>(x + Half)];
  y0 = std::max(y0, S.From), y1 = std::min(y1, S.To);
  if (y0 > y1) return;
  // A block copy of the 12-byte pattern runs at memory speed; a loop of cell stores does not.
  std::memcpy(static_cast<void*>(&At(x, y0)), FEmptyColumn.data(), static_cast<size_t>(y1 - y0 + 1) * sizeof(TDepthCell));
}

void TLightDepthBuffer::Extend(int32_t x, TRange& R, int32_t y0, int32_t y1) {
  if (R.Empty()) {
    EmptyStale(x, y0, y1);
    R = {y0, y1};
    return;
  }
  // The ready range stays one run of rows: the gap up to the new rows is readied too.
  if (y0 < R.From) EmptyStale(x, y0, R.From - 1), R.From = y0;
  if (y1 > R.To) EmptyStale(x, R.To + 1, y1), R.To = y1;
}

void TLightDepthBuffer::EndBuild() {
  for (int32_t x = -Half; x <= Half; ++x) {
    const size_t i = static_cast<size_t>(x + Half);
    TRange &S = FStale[i], &R = FReady[i], &W = FWritten[i];
    if (R.Empty()) {
      EmptyStale(x, S.From, S.To);
    } else {
      EmptyStale(x, S.From, R.From - 1);
      EmptyStale(x, R.To + 1, S.To);
    }
    S = W;
    R = TRange{};
    W = TRange{};
  }
}

void TLightDepthBuffer::Clear() {
  BeginBuild();
  EndBuild();
}

void TLightDepthBuffer::ClearAll() {
  for (TRange& S : FStale) S = {-Half, Half};
  Clear();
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
  Dots.assign(static_cast<size_t>(Model.Count), 0.0);
  for (int32_t f = 0; f < Model.Count; ++f) Dots[f] = DotDbl3D(d, Model.Faces[f].FaceN);
}

void LightAngles(const TDbl3D& L, double& A, double& B) {
  A = -std::atan2(std::sqrt(L.x * L.x + L.y * L.y), L.z);
  B = -std::atan2(L.y, L.x) - std::numbers::pi / 2;
}

TLightRotation::TLightRotation(double A, double B)
    : CosA(std::cos(A)), SinA(std::sin(A)), CosB(std::cos(B)), SinB(std::sin(B)) {}

TDbl3D TLightRotation::Apply(const TDbl3D& P) const {
  const double x = CosB * P.x - SinB * P.y;
  const double y1 = SinB * P.x + CosB * P.y;
  const double y = CosA * y1 - SinA * P.z;
  const double z = SinA * y1 + CosA * P.z;
  return {x * 1024, y * 1024, z * 1024};
}

TDbl3D ToLightSpace(const TDbl3D& P, double A, double B) { return TLightRotation(A, B).Apply(P); }

void BuildLightDepth(const TOBJState& Model, const TDArray& FaceLightDot, double A, double B,
                     TLightDepthBuffer& Buffer) {
  Buffer.BeginBuild();
  const TLightRotation Rot(A, B);
  constexpr int32_t H = TLightDepthBuffer::Half;
  for (int32_t f = 0; f < Model.Count; ++f) {
    if (FaceLightDot[f] > 0.5) continue;
    const TObjFace& F = Model.Faces[f];
    const TDbl3D P0 = Rot.Apply(F.V[0]), P1 = Rot.Apply(F.V[1]), P2 = Rot.Apply(F.V[2]);
    int32_t lx, ux, ly, uy;
    TriangleBox(P0.x, P1.x, P2.x, -H, H, lx, ux);
    TriangleBox(P0.y, P1.y, P2.y, -H, H, ly, uy);
    const TBarycentric Bc(P0.x, P0.y, P1.x, P1.y, P2.x, P2.y);
    if (Bc.Det == 0) continue;
    // Two cells at a time, with the operations of TBarycentric::WeightsAlongY and of the
    // interpolation as written, so the same weights and depths.
    const __m128d vy0 = _mm_set1_pd(Bc.y0), vdx1 = _mm_set1_pd(Bc.dx1), vdx2 = _mm_set1_pd(Bc.dx2),
                  vDet = _mm_set1_pd(Bc.Det), vz0 = _mm_set1_pd(P0.z), vdz1 = _mm_set1_pd(P1.z - P0.z),
                  vdz2 = _mm_set1_pd(P2.z - P0.z), Zero = _mm_setzero_pd(), One = _mm_set1_pd(1),
                  Two = _mm_set1_pd(2);
    for (int32_t x = lx; x <= ux; ++x) {
      int32_t y0 = ly, y1 = uy;
      Bc.SpanY(x, y0, y1);
      if (y0 > y1) continue;
      // Columns lie 24 KiB apart: the cells two columns ahead are asked for while this one runs.
      if (x + 2 <= ux)
        for (int32_t y = y0; y <= y1; y += 5) __builtin_prefetch(&Buffer.At(x + 2, y));
      Buffer.Ready(x, y0, y1);
      const double X = x - Bc.x0;
      const __m128d vXdy2 = _mm_set1_pd(X * Bc.dy2), vXdy1 = _mm_set1_pd(X * Bc.dy1);
      TDepthCell* Cell = &Buffer.At(x, y0);
      __m128d Yy = _mm_set_pd(y0 + 1, y0);
      bool Wrote = false;
      for (int32_t y = y0; y <= y1; y += 2, Cell += 2, Yy = _mm_add_pd(Yy, Two)) {
        const __m128d Y = _mm_sub_pd(Yy, vy0);
        const __m128d a = _mm_div_pd(_mm_sub_pd(vXdy2, _mm_mul_pd(Y, vdx2)), vDet);
        const __m128d b = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(Y, vdx1), vXdy1), vDet);
        const __m128d In =
            _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(a, Zero), _mm_cmpge_pd(b, Zero)), _mm_cmple_pd(_mm_add_pd(a, b), One));
        if (!_mm_movemask_pd(In)) continue;
        const __m128d z = _mm_add_pd(_mm_add_pd(vz0, _mm_mul_pd(a, vdz1)), _mm_mul_pd(b, vdz2));
        // The second cell's depth is read only when that cell exists.
        const bool Pair = y < y1;
        const __m128d Old = _mm_set_pd(Pair ? Cell[1].Depth : 0.0, Cell[0].Depth);
        int32_t Win = _mm_movemask_pd(_mm_and_pd(In, _mm_cmpgt_pd(z, Old)));
        if (!Pair) Win &= 1;
        if (!Win) continue;
        Wrote = true;
        if (Win & 1) {
          Cell[0].Depth = _mm_cvtsd_f64(z);
          Cell[0].Face = f;
        }
        if (Win & 2) {
          Cell[1].Depth = _mm_cvtsd_f64(_mm_unpackhi_pd(z, z));
          Cell[1].Face = f;
        }
      }
      // The span is at most a cell wider than the rows written: the next build empties
      // those few cells more.
      if (Wrote) Buffer.Touch(x, y0, y1);
    }
  }
  Buffer.EndBuild();
}

namespace {

// The texels of one row inside a face, with their cells, waiting for the cells' memory.
struct TPendingRow {
  std::vector<const TDepthCell*> Cell;
  std::vector<double> Z;
  std::vector<int32_t> X;
  int32_t N = 0, Y = 0, Face = -1;
  explicit TPendingRow(size_t Size) : Cell(Size), Z(Size), X(Size) {}
};

// RoundClamp(v, -1024, 1024) of two values: clamped first (not a number gives 0), then
// rounded to nearest even as RoundHalfEven does.
__m128i CellIndex(__m128d v) {
  constexpr double Hf = TLightDepthBuffer::Half;
  const __m128d Shift = _mm_set1_pd(4503599627370496.0), Sign = _mm_set1_pd(-0.0);
  __m128d c = _mm_min_pd(_mm_set1_pd(Hf), _mm_max_pd(_mm_set1_pd(-Hf), v));
  c = _mm_and_pd(c, _mm_cmpord_pd(v, v));
  const __m128d Mag = _mm_sub_pd(_mm_add_pd(_mm_andnot_pd(Sign, c), Shift), Shift);
  return _mm_cvttpd_epi32(_mm_or_pd(Mag, _mm_and_pd(Sign, c)));
}

}  // namespace

void MarkLitTexels(const TOBJState& Model, TSelfShadow& Map, const TDArray& FaceLightDot, double A, double B,
                   const TLightDepthBuffer& Buffer) {
  const int32_t T = Map.Size();
  const TLightRotation Rot(A, B);
  const size_t Len = static_cast<size_t>(std::max(T, 1));
  const __m128d Zero = _mm_setzero_pd(), One = _mm_set1_pd(1), Two = _mm_set1_pd(2);
  // Neighbouring texels lie cells apart in the 64 MiB buffer, so nearly every lookup
  // misses the caches: the cells of one row are asked for while the row two before is
  // tested, from face to face (the order of the marks makes no difference).
  TPendingRow Rows[3] = {TPendingRow(Len), TPendingRow(Len), TPendingRow(Len)};
  auto Test = [&](TPendingRow& R) {
    for (int32_t i = 0; i < R.N; ++i)
      if (R.Cell[i]->Face == R.Face || R.Cell[i]->Depth - 128 < R.Z[i]) Map.At(R.X[i], R.Y) = 255;
    R.N = 0;
  };
  int32_t Slot = 0;
  for (int32_t f = 0; f < Model.Count; ++f) {
    if (FaceLightDot[f] > 0) continue;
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
        const __m128i cx = CellIndex(Mix(P0x, P1x, P2x)), cy = CellIndex(Mix(P0y, P1y, P2y));
        double pz[2];
        _mm_storeu_pd(pz, Mix(P0z, P1z, P2z));
        int32_t ix[2], iy[2];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ix), cx);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(iy), cy);
        for (int32_t i = 0; i < 2; ++i) {
          if (!(Mask >> i & 1)) continue;
          const TDepthCell* Cell = &Buffer.At(ix[i], iy[i]);
          __builtin_prefetch(Cell);
          R.Cell[R.N] = Cell, R.Z[R.N] = pz[i], R.X[R.N] = x + i;
          ++R.N;
        }
      }
      Slot = Slot == 2 ? 0 : Slot + 1;
      Test(Rows[Slot]);  // filled two rows ago, or empty
    }
  }
  for (TPendingRow& R : Rows) Test(R);
}

}  // namespace app
