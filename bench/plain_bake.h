// The peer of the bake benchmarks: the shading bake written plainly, one scalar step at a
// time as the algorithm reads. Its depth buffer is one block of cells of a depth and a face
// over the model's whole light space (2049 x 2049 and more), emptied before every build; every cell of a face's box
// is tested with both divisions; every texel's normal is normalised in extended
// precision. It gives the same bytes as ours (the benchmark checks before it times).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/depth_buffer.h"
#include "app/face_model.h"
#include "app/settings.h"
#include "app/shading_bake.h"
#include "platform/graphics/bitmap.h"

namespace plain_bake {

using app::TDbl3D;
using app::TOBJState;

// Shades a model's texture for one light direction, with optional self shadow. Run fills FDepth
// with the largest depth and its face for each light-space cell, marks the lit texels in a map,
// then shades every face's texels from Src into Dst. All three passes go through Triangle, which
// turns a box of integer positions into corner weights. FSpace and FDots must be set before the
// depth and lit passes read them. Dst's alpha byte carries state between the last steps: 0 for a
// texel no face covered, 255 for a covered one.
class TPlainShadingBake {
public:
  void Run(const TOBJState& M, platform::TBitmap& Src, platform::TBitmap& Dst, double CamX, double CamY, double CamZ,
           const app::TSettings& S) {
    const int32_t T = S.TextureSize;
    TDbl3D L{CamX, -CamZ, CamY};
    // With self shadow off the map starts at 255 everywhere and MarkLit is skipped, so Shade needs
    // no separate case.
    std::vector<uint8_t> Map(static_cast<size_t>(T) * T, S.SelfShadowOn ? 0 : 255);
    app::ComputeFaceDots(M, L, FDots);
    double A, B;
    app::LightAngles(L, A, B);
    FSpace = app::LightSpaceOf(M);
    BuildDepth(M, A, B);
    if (S.SelfShadowOn) MarkLit(M, A, B, T, Map);
    // The direction is reversed only now, because the face dots and light angles above come from
    // the original L.
    L = {-L.x, -L.y, -L.z};
    app::NormalizeDbl3DInPlace(L);
    Shade(M, L, Map, T, Src, Dst, S);
    // EdgeFill tells covered texels from empty ones by the alpha Shade leaves, so alpha can become
    // 255 everywhere only afterwards.
    EdgeFill(Dst, T);
    SetAlpha(Dst, T, 255);
  }

private:
  struct TCell {
    double Depth = app::EmptyDepth;
    // -1 equals no face index, so an empty cell cannot pass the own-face test in MarkLit.
    int32_t Face = -1;
  };
  app::TLightSpace FSpace;
  std::vector<TCell> FDepth;
  app::TDArray FDots;

  TCell& Cell(int32_t x, int32_t y) {
    const int32_t Side = 2 * FSpace.Half + 1;
    // Coordinates run from -Half to Half and x picks the block. With Half 1024, Side is 2049 and
    // cell (0, 0) lies at 1024 * 2049 + 1024 = 2099200.
    return FDepth[static_cast<size_t>(x + FSpace.Half) * Side + (y + FSpace.Half)];
  }

  // Gives the whole-number range around three corners, one wider at each end and clipped to
  // Lo..Hi. Corners -2.5, 0.2 and 3.7 give -3..4; Triangle's inside test drops the surplus.
  static void Box(double a, double b, double c, int32_t Lo, int32_t Hi, int32_t& From, int32_t& To) {
    From = std::max(Lo, static_cast<int32_t>(std::trunc(std::min({a, b, c}))) - 1);
    To = std::min(Hi, static_cast<int32_t>(std::trunc(std::max({a, b, c}))) + 1);
  }

  // Calls Fn(x, y, a, b) for the cells of the box inside the triangle; XOuter walks
  // columns outside (the depth buffer's order), else rows (a bitmap's order).
  template <class Fn>
  static void Triangle(const double X[3], const double Y[3], int32_t Lo, int32_t Hi, bool XOuter, Fn Visit) {
    int32_t lx, ux, ly, uy;
    Box(X[0], X[1], X[2], Lo, Hi, lx, ux);
    Box(Y[0], Y[1], Y[2], Lo, Hi, ly, uy);
    const double Det = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    // A triangle without area has no corner weights, and the divisions below would be by zero.
    if (Det == 0) return;
    auto One = [&](int32_t x, int32_t y) {
      // Here a is the weight of corner 1 and b that of corner 2; corner 0 gets the rest. Dividing
      // by the signed Det makes both windings work. For corners (0,0), (4,0), (0,4), Det is 16 and
      // point (1,2) gives a = 0.25, b = 0.5.
      const double a = ((x - X[0]) * (Y[2] - Y[0]) - (y - Y[0]) * (X[2] - X[0])) / Det;
      const double b = ((y - Y[0]) * (X[1] - X[0]) - (x - X[0]) * (Y[1] - Y[0])) / Det;
      if (a >= 0 && b >= 0 && a + b <= 1) Visit(x, y, a, b);
    };
    if (XOuter) {
      for (int32_t x = lx; x <= ux; ++x)
        for (int32_t y = ly; y <= uy; ++y) One(x, y);
    } else {
      for (int32_t y = ly; y <= uy; ++y)
        for (int32_t x = lx; x <= ux; ++x) One(x, y);
    }
  }

  void BuildDepth(const TOBJState& M, double A, double B) {
    const size_t Side = 2 * static_cast<size_t>(FSpace.Half) + 1;
    FDepth.resize(Side * Side);
    // The resize leaves existing cells as they are, so depths of an earlier bake have to be
    // overwritten here.
    std::fill(FDepth.begin(), FDepth.end(), TCell{});
    const int32_t Half = FSpace.Half;
    for (int32_t f = 0; f < M.Count; ++f) {
      // Faces up to 0.5 still cast shadow, though MarkLit lights only those below 0.
      if (FDots[f] > 0.5) continue;
      TDbl3D P[3];
      for (int32_t k = 0; k < 3; ++k) P[k] = app::ToLightSpace(M.Faces[f].V[k], A, B, FSpace.Scale);
      const double X[3] = {P[0].x, P[1].x, P[2].x}, Y[3] = {P[0].y, P[1].y, P[2].y};
      Triangle(X, Y, -Half, Half, true, [&](int32_t x, int32_t y, double a, double b) {
        const double z = P[0].z + a * (P[1].z - P[0].z) + b * (P[2].z - P[0].z);
        TCell& C = Cell(x, y);
        // The comparison is strict, so at equal depth the face with the lower index keeps the
        // cell.
        if (z > C.Depth) C = {z, f};
      });
    }
  }

  int32_t CellOf(double v) const {
    // Only NaN differs from itself; it would pass through the clamp and has no integer value.
    if (!(v == v)) return 0;
    // Clamping before the conversion keeps Cell's index inside the buffer for points beyond the
    // light space. Halves round to even by default: 2.5 gives 2.
    return static_cast<int32_t>(std::clamp(std::nearbyint(v), -double(FSpace.Half), double(FSpace.Half)));
  }

  void MarkLit(const TOBJState& M, double A, double B, int32_t T, std::vector<uint8_t>& Map) {
    for (int32_t f = 0; f < M.Count; ++f) {
      if (!(FDots[f] < 0)) continue;
      const app::TObjFace& F = M.Faces[f];
      TDbl3D P[3];
      double X[3], Y[3];
      for (int32_t k = 0; k < 3; ++k) {
        P[k] = app::ToLightSpace(F.V[k], A, B, FSpace.Scale);
        X[k] = T * F.UV[k].u, Y[k] = T * F.UV[k].v;
      }
      Triangle(X, Y, 0, T - 1, false, [&](int32_t x, int32_t y, double a, double b) {
        const double w = 1 - a - b;
        const double px = w * P[0].x + a * P[1].x + b * P[2].x, py = w * P[0].y + a * P[1].y + b * P[2].y;
        const double pz = w * P[0].z + a * P[1].z + b * P[2].z;
        const TCell& C = Cell(CellOf(px), CellOf(py));
        // A texel is lit if its own face holds the cell, or if it lies less than the bias below
        // the stored depth. With depth 10 and bias 2, a point at 9 is lit since 8 < 9. Texels are
        // only ever set, so one lit face suffices where faces overlap.
        if (C.Face == f || C.Depth - FSpace.Bias < pz) Map[static_cast<size_t>(y) * T + x] = 255;
      });
    }
  }

  static uint8_t ToByte(double v) {
    // The negated test sends NaN to 0 along with zero and negative values.
    if (!(v > 0)) return 0;
    return static_cast<uint8_t>(std::min(std::nearbyint(v), 255.0));
  }

  static void SetAlpha(platform::TBitmap& Bmp, int32_t T, uint8_t V) {
    for (int32_t y = 0; y < T; ++y) {
      uint8_t* p = Bmp.ScanLine(y);
      for (int32_t x = 0; x < T; ++x) p[x * 4 + 3] = V;
    }
  }

  void Shade(const TOBJState& M, const TDbl3D& L, const std::vector<uint8_t>& Map, int32_t T, platform::TBitmap& Src,
             platform::TBitmap& Dst, const app::TSettings& S) {
    SetAlpha(Dst, T, 0);
    for (int32_t f = 0; f < M.Count; ++f) {
      const app::TObjFace& F = M.Faces[f];
      double X[3], Y[3];
      for (int32_t k = 0; k < 3; ++k) X[k] = T * F.UV[k].u, Y[k] = T * F.UV[k].v;
      Triangle(X, Y, 0, T - 1, false, [&](int32_t x, int32_t y, double a, double b) {
        const double w = 1 - a - b;
        TDbl3D n{w * F.N[0].x + a * F.N[1].x + b * F.N[2].x, w * F.N[0].y + a * F.N[1].y + b * F.N[2].y,
                 w * F.N[0].z + a * F.N[1].z + b * F.N[2].z};
        app::NormalizeDbl3DInPlace(n);
        const double d = app::DotDbl3D(L, n);
        // The map alone is not enough: a normal turned away from the light gives d <= 0 and counts
        // as unlit.
        const int32_t Lit = d > 0 && Map[static_cast<size_t>(y) * T + x] == 255 ? 1 : 0;
        const double k = app::ShadeFactor(d, Lit, S);
        const uint8_t* s = Src.ScanLine(y) + x * 4;
        uint8_t* p = Dst.ScanLine(y) + x * 4;
        for (int32_t c = 0; c < 3; ++c) p[c] = ToByte(s[c] * k);
        p[3] = 255;
      });
    }
  }

  // Gives each uncovered texel the mean colour of the covered ones within two texels. Alpha is
  // left at 0, so filled texels never feed their neighbours and the scan order does not matter.
  static void EdgeFill(platform::TBitmap& Bmp, int32_t T) {
    for (int32_t y = 0; y < T; ++y)
      for (int32_t x = 0; x < T; ++x) {
        uint8_t* p = Bmp.ScanLine(y) + x * 4;
        if (p[3] != 0) continue;
        int32_t Sum[3] = {0, 0, 0}, n = 0;
        for (int32_t yy = std::max(0, y - 2); yy <= std::min(T - 1, y + 2); ++yy) {
          const uint8_t* Row = Bmp.ScanLine(yy);
          for (int32_t xx = std::max(0, x - 2); xx <= std::min(T - 1, x + 2); ++xx) {
            const uint8_t* q = Row + xx * 4;
            if (q[3] != 255) continue;
            Sum[0] += q[0], Sum[1] += q[1], Sum[2] += q[2];
            ++n;
          }
        }
        // With no covered texel in reach the old colour stays. Sums of 23 over 2 texels give 11.5,
        // rounded to 12.
        if (n > 0)
          for (int32_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::nearbyint(static_cast<double>(Sum[c]) / n));
      }
  }
};

}  // namespace plain_bake
