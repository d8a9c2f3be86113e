#include "app/shading_bake.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/progress_pump.h"
#include "app/settings.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

namespace app {

namespace {

// Frees the lit-texel map on every way out of a bake.
struct TShadowMapScope {
  TSelfShadow& Map;
  ~TShadowMapScope() { Map.Free(); }
};

uint8_t RoundToByte(double V) {
  // Not a number counts as 0.
  if (!(V > 0)) return 0;
  if (V >= 255) return 255;
  return static_cast<uint8_t>(RoundHalfEven(V));
}

}  // namespace

void RequireTexture(platform::TBitmap& Bitmap, int32_t Size) {
  if (Bitmap.PixelFormat() != platform::TPixelFormat::pf32bit || Bitmap.Width() < Size || Bitmap.Height() < Size)
    throw platform::EInvalidOperation("Texture bitmap does not match the texture size");
}

double ShadeFactor(double Dot, int32_t Lit, const TSettings& Settings) {
  return Lit * Dot * Settings.DiffuseLevel + Settings.AmbientLevel;
}

void SetColorAlpha(platform::TBitmap& Bitmap, uint8_t Value) {
  RequireTexture(Bitmap, 0);
  // Alpha is the fourth byte of every pixel: four pixels at a time by mask.
  const __m128i Keep = _mm_set1_epi32(0x00FFFFFF), Alpha = _mm_set1_epi32(static_cast<int32_t>(Value) << 24);
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    int32_t x = 0;
    for (; x + 4 <= W; x += 4) {
      __m128i* q = reinterpret_cast<__m128i*>(p + x * 4);
      _mm_storeu_si128(q, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(q), Keep), Alpha));
    }
    for (; x < W; ++x) p[x * 4 + 3] = Value;
  }
}

namespace {

// Alpha 255 for every pixel of a row.
void OpaqueRow(uint8_t* p, int32_t W) {
  const __m128i Alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int32_t x = 0;
  for (; x + 4 <= W; x += 4) {
    __m128i* q = reinterpret_cast<__m128i*>(p + x * 4);
    _mm_storeu_si128(q, _mm_or_si128(_mm_loadu_si128(q), Alpha));
  }
  for (; x < W; ++x) p[x * 4 + 3] = 255;
}

// The edge fill; with Opaque, every alpha 255 afterwards, each row set as soon as the fill
// no longer reads it (while it is still in the caches).
void EdgeFill(platform::TBitmap& Bitmap, bool Opaque) {
  RequireTexture(Bitmap, 0);
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  std::vector<uint8_t*> Rows(static_cast<size_t>(H));
  for (int32_t y = 0; y < H; ++y) Rows[y] = Bitmap.ScanLine(y);
  // Filled pixels keep alpha 0 and painted ones never change, so the sums are over the
  // painted pixels as they were before the pass: per column, the blue, green, red and
  // count of the painted pixels of the five rows around the current one, moved down a
  // row at a time while consecutive rows need them.
  std::vector<int32_t> Col(static_cast<size_t>(W) * 4);
  auto AddRow = [&](int32_t y, int32_t Sign) {
    if (y < 0 || y >= H) return;
    const uint8_t* q = Rows[y];
    for (int32_t x = 0; x < W; ++x, q += 4) {
      if (q[3] != 255) continue;
      int32_t* c = &Col[static_cast<size_t>(x) * 4];
      c[0] += Sign * q[0], c[1] += Sign * q[1], c[2] += Sign * q[2], c[3] += Sign;
    }
  };
  auto HasUnpainted = [&](const uint8_t* Row) {
    const __m128i AlphaBits = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t x = 0;
    for (; x + 4 <= W; x += 4) {
      const __m128i A = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + x * 4)), AlphaBits);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(A, _mm_setzero_si128())) != 0) return true;
    }
    for (; x < W; ++x)
      if (Row[x * 4 + 3] == 0) return true;
    return false;
  };
  bool Window = false;  // Col holds the rows around y - 1
  // Nothing from step y on reads the rows above y - 2.
  auto Done = [&](int32_t y) {
    if (Opaque && y >= 3) OpaqueRow(Rows[y - 3], W);
  };
  for (int32_t y = 0; y < H; ++y) {
    if (!HasUnpainted(Rows[y])) {
      Window = false;
      Done(y);
      continue;
    }
    if (Window) {
      AddRow(y + 2, 1);
      AddRow(y - 3, -1);
    } else {
      std::fill(Col.begin(), Col.end(), 0);
      for (int32_t yy = y - 2; yy <= y + 2; ++yy) AddRow(yy, 1);
      Window = true;
    }
    uint8_t* Row = Rows[y];
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* p = Row + x * 4;
      if (p[3] != 0) continue;
      int32_t Sum[4] = {0, 0, 0, 0};
      for (int32_t xx = std::max(x - 2, 0); xx <= std::min(x + 2, W - 1); ++xx) {
        const int32_t* c = &Col[static_cast<size_t>(xx) * 4];
        Sum[0] += c[0], Sum[1] += c[1], Sum[2] += c[2], Sum[3] += c[3];
      }
      const int32_t n = Sum[3];
      if (n == 0) continue;
      for (int32_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(RoundHalfEven(static_cast<double>(Sum[c]) / n));
    }
    Done(y);
  }
  if (Opaque)
    for (int32_t y = std::max(H - 3, 0); y < H; ++y) OpaqueRow(Rows[y], W);
}

}  // namespace

void EdgeFillTexture(platform::TBitmap& Bitmap) { EdgeFill(Bitmap, false); }

void EdgeFillTextureOpaque(platform::TBitmap& Bitmap) { EdgeFill(Bitmap, true); }

namespace {

// Where a texel is not lit the shade factor is the ambient level exactly, whatever the
// normal: the channel values are then the same doubles on every path.
void ShadeAmbient(const uint8_t* s, uint8_t* p, const TSettings& Settings) {
  const double k = Settings.AmbientLevel;
  p[0] = RoundToByte(s[0] * k);
  p[1] = RoundToByte(s[1] * k);
  p[2] = RoundToByte(s[2] * k);
  p[3] = 255;
}

// The shade of one texel worked out in double precision; false, with nothing written,
// unless that gives the same bytes as the extended-precision normal: the two differ by
// far less than 1e-9 in the dot product and in every channel value, so the bytes agree
// whenever the dot is not that close to 0 and no channel of a lit texel that close to a
// rounding tie.
bool QuickShade(const TDbl3D& L, const TDbl3D& n, bool MapLit, const uint8_t* s, uint8_t* p,
                const TSettings& Settings) {
  constexpr double Margin = 1e-9;
  if (!MapLit) {
    ShadeAmbient(s, p, Settings);
    return true;
  }
  const double Len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(Len > 1e-100) || !(Len < 1e100)) return false;
  const double d = (L.x * n.x + L.y * n.y + L.z * n.z) / Len;
  if (!(std::fabs(d) > Margin)) return false;
  if (d < 0) {
    ShadeAmbient(s, p, Settings);
    return true;
  }
  const double k = d * Settings.DiffuseLevel + Settings.AmbientLevel;
  double v[3];
  for (int32_t c = 0; c < 3; ++c) {
    v[c] = s[c] * k;
    if (std::fabs(std::fabs(v[c] - RoundHalfEven(v[c])) - 0.5) <= Margin) return false;
  }
  p[0] = RoundToByte(v[0]);
  p[1] = RoundToByte(v[1]);
  p[2] = RoundToByte(v[2]);
  p[3] = 255;
  return true;
}

// Two lanes: the divisions and square roots that dominate run no faster per lane in wider
// registers, and two lanes need no processor check. Lane masks are kept as the two bits
// of a movemask.
__m128d LaneMask(int32_t Bits) { return _mm_castsi128_pd(_mm_set_epi64x(-(Bits >> 1 & 1), -(Bits & 1))); }
__m128d Abs(__m128d v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }

// Two neighbouring texels of one row shaded at once, with the margins of QuickShade. Bit
// i of the result is set for a lane inside the triangle that still needs the exact path;
// the other inside lanes are written.
struct TShadeRow {
  __m128d N0x, N0y, N0z, N1x, N1y, N1z, N2x, N2y, N2z, Lx, Ly, Lz, Diff, Amb;

  TShadeRow(const TObjFace& F, const TDbl3D& L, const TSettings& S)
      : N0x(_mm_set1_pd(F.N[0].x)), N0y(_mm_set1_pd(F.N[0].y)), N0z(_mm_set1_pd(F.N[0].z)),
        N1x(_mm_set1_pd(F.N[1].x)), N1y(_mm_set1_pd(F.N[1].y)), N1z(_mm_set1_pd(F.N[1].z)),
        N2x(_mm_set1_pd(F.N[2].x)), N2y(_mm_set1_pd(F.N[2].y)), N2z(_mm_set1_pd(F.N[2].z)),
        Lx(_mm_set1_pd(L.x)), Ly(_mm_set1_pd(L.y)), Lz(_mm_set1_pd(L.z)), Diff(_mm_set1_pd(S.DiffuseLevel)),
        Amb(_mm_set1_pd(S.AmbientLevel)) {}

  static __m128d Mix(__m128d w, __m128d a, __m128d b, __m128d c0, __m128d c1, __m128d c2) {
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(w, c0), _mm_mul_pd(a, c1)), _mm_mul_pd(b, c2));
  }

  uint32_t Shade2(__m128d a, __m128d b, const uint8_t* MapRow, const uint8_t* s, uint8_t* p) const {
    const __m128d Zero = _mm_setzero_pd(), One = _mm_set1_pd(1), Margin = _mm_set1_pd(1e-9);
    const int32_t In = _mm_movemask_pd(
        _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(a, Zero), _mm_cmpge_pd(b, Zero)), _mm_cmple_pd(_mm_add_pd(a, b), One)));
    if (!In) return 0;
    const int32_t MapLit = (MapRow[0] == 255 ? 1 : 0) | (MapRow[1] == 255 ? 2 : 0);
    int32_t Ok = In, Lit = 0;
    __m128d k = Amb;
    if (In & MapLit) {
      const __m128d w = _mm_sub_pd(_mm_sub_pd(One, a), b);
      const __m128d nx = Mix(w, a, b, N0x, N1x, N2x), ny = Mix(w, a, b, N0y, N1y, N2y),
                    nz = Mix(w, a, b, N0z, N1z, N2z);
      const __m128d Len =
          _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, nx), _mm_mul_pd(ny, ny)), _mm_mul_pd(nz, nz)));
      const __m128d d = _mm_div_pd(
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(Lx, nx), _mm_mul_pd(Ly, ny)), _mm_mul_pd(Lz, nz)), Len);
      const int32_t Sure = _mm_movemask_pd(_mm_and_pd(
          _mm_and_pd(_mm_cmpgt_pd(Len, _mm_set1_pd(1e-100)), _mm_cmplt_pd(Len, _mm_set1_pd(1e100))),
          _mm_cmpgt_pd(Abs(d), Margin)));
      Ok &= ~MapLit | Sure;
      Lit = MapLit & _mm_movemask_pd(_mm_cmpgt_pd(d, Zero));
      // Unlit lanes add +0 to the ambient level, which leaves it as it is.
      k = _mm_add_pd(_mm_and_pd(LaneMask(Lit), _mm_mul_pd(d, Diff)), Amb);
    }
    const __m128d Shift = _mm_set1_pd(4503599627370496.0), Half = _mm_set1_pd(0.5), Max = _mm_set1_pd(255);
    // Both pixels' channels as 32-bit integers, then per channel one vector over the two.
    const __m128i Z = _mm_setzero_si128();
    const __m128i Px16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), Z);
    const __m128i Lo = _mm_unpacklo_epi16(Px16, Z), Hi = _mm_unpackhi_epi16(Px16, Z);
    const __m128i BG = _mm_unpacklo_epi32(Lo, Hi), RA = _mm_unpackhi_epi32(Lo, Hi);
    int32_t NearTie = 0;
    // One channel of both pixels: shaded, rounded to nearest even, clamped to 0 .. 255.
    // Written out three times rather than looped, so that it stays in registers.
    auto Channel = [&](__m128i Src) {
      const __m128d v = _mm_mul_pd(_mm_cvtepi32_pd(Src), k);
      const __m128d r = _mm_sub_pd(_mm_add_pd(v, Shift), Shift);
      NearTie |= _mm_movemask_pd(_mm_cmpngt_pd(Abs(_mm_sub_pd(Abs(_mm_sub_pd(v, r)), Half)), Margin));
      return _mm_cvttpd_epi32(_mm_min_pd(_mm_and_pd(_mm_cmpgt_pd(v, Zero), r), Max));
    };
    const __m128i OutB = Channel(BG), OutG = Channel(_mm_unpackhi_epi64(BG, BG)), OutR = Channel(RA);
    Ok &= ~(Lit & NearTie);
    const __m128i Pg = _mm_unpacklo_epi32(OutB, OutG);
    const __m128i Pa = _mm_unpacklo_epi32(OutR, _mm_set1_epi32(255));
    const __m128i Px = _mm_packs_epi32(_mm_unpacklo_epi64(Pg, Pa), _mm_unpackhi_epi64(Pg, Pa));
    const __m128i Bytes = _mm_packus_epi16(Px, Px);
    if (Ok == 3) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), Bytes);
    } else if (Ok == 1) {
      const int32_t v = _mm_cvtsi128_si32(Bytes);
      std::memcpy(p, &v, 4);
    } else if (Ok == 2) {
      const int32_t v = _mm_cvtsi128_si32(_mm_srli_si128(Bytes, 4));
      std::memcpy(p + 4, &v, 4);
    }
    return static_cast<uint32_t>(In & ~Ok);
  }
};

}  // namespace

void RasterShade(const TDbl3D& L, const TOBJState& Model, const TSelfShadow& Map, TProgressPump& Pump,
                 platform::TBitmap& Dest, platform::TBitmap& Source, const TSettings& Settings) {
  const int32_t T = Map.Size();
  RequireTexture(Dest, T);
  RequireTexture(Source, T);
  SetColorAlpha(Dest, 0);
  std::vector<uint8_t*> DRows(static_cast<size_t>(T)), SRows(static_cast<size_t>(T));
  for (int32_t y = 0; y < T; ++y) DRows[y] = Dest.ScanLine(y), SRows[y] = Source.ScanLine(y);
  for (int32_t f = 0; f < Model.Count; ++f) {
    Pump.SetPosition(f);
    Pump.ProcessMessages();
    const TObjFace& F = Model.Faces[f];
    const double X0 = T * F.UV[0].u, Y0 = T * F.UV[0].v, X1 = T * F.UV[1].u, Y1 = T * F.UV[1].v;
    const double X2 = T * F.UV[2].u, Y2 = T * F.UV[2].v;
    int32_t lx, ux, ly, uy;
    TriangleBox(X0, X1, X2, 0, T - 1, lx, ux);
    TriangleBox(Y0, Y1, Y2, 0, T - 1, ly, uy);
    const TBarycentric Bc(X0, Y0, X1, Y1, X2, Y2);
    if (Bc.Det == 0) continue;
    const TShadeRow Row(F, L, Settings);
    const __m128d vx0 = _mm_set1_pd(Bc.x0), vdy1 = _mm_set1_pd(Bc.dy1), vdy2 = _mm_set1_pd(Bc.dy2),
                  vDet = _mm_set1_pd(Bc.Det), Two = _mm_set1_pd(2);
    for (int32_t y = ly; y <= uy; ++y) {
      int32_t x0 = lx, x1 = ux;
      Bc.SpanX(y, x0, x1);
      if (x0 > x1) continue;
      const uint8_t* MapRow = Map.Row(y);
      // Rows lie 4 KiB and more apart, beyond what the processor guesses: the next row's
      // pixels are asked for while this one is shaded.
      if (y < uy)
        for (int32_t x = x0; x <= x1 + 1; x += 16) {
          __builtin_prefetch(SRows[y + 1] + x * 4);
          __builtin_prefetch(DRows[y + 1] + x * 4, 1);
        }
      // The texel (x, y) by the description: the corner normals interpolated, normalised
      // in extended precision, and the shade rounded per channel.
      auto Exact = [&](int32_t x, double a, double b, bool TryQuick) {
        const double w = 1 - a - b;
        TDbl3D n{w * F.N[0].x + a * F.N[1].x + b * F.N[2].x, w * F.N[0].y + a * F.N[1].y + b * F.N[2].y,
                 w * F.N[0].z + a * F.N[1].z + b * F.N[2].z};
        const uint8_t* s = SRows[y] + x * 4;
        uint8_t* p = DRows[y] + x * 4;
        const bool MapLit = MapRow[x] == 255;
        if (TryQuick && QuickShade(L, n, MapLit, s, p, Settings)) return;
        NormalizeDbl3DInPlace(n);
        const double d = DotDbl3D(L, n);
        const int32_t Lit = d > 0 && MapLit ? 1 : 0;
        const double k = ShadeFactor(d, Lit, Settings);
        p[0] = RoundToByte(s[0] * k);
        p[1] = RoundToByte(s[1] * k);
        p[2] = RoundToByte(s[2] * k);
        p[3] = 255;
      };
      // The weights with the operations of TBarycentric::WeightsAlongX.
      const double Yr = y - Bc.y0, Ydx2 = Yr * Bc.dx2, Ydx1 = Yr * Bc.dx1;
      const __m128d vYdx2 = _mm_set1_pd(Ydx2), vYdx1 = _mm_set1_pd(Ydx1);
      __m128d Xx = _mm_set_pd(x0 + 1, x0);
      int32_t x = x0;
      for (; x + 1 <= x1; x += 2, Xx = _mm_add_pd(Xx, Two)) {
        const __m128d Xr = _mm_sub_pd(Xx, vx0);
        const __m128d a = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(Xr, vdy2), vYdx2), vDet);
        const __m128d b = _mm_div_pd(_mm_sub_pd(vYdx1, _mm_mul_pd(Xr, vdy1)), vDet);
        const uint32_t Slow = Row.Shade2(a, b, MapRow + x, SRows[y] + x * 4, DRows[y] + x * 4);
        if (!Slow) continue;
        double A2[2], B2[2];
        _mm_storeu_pd(A2, a);
        _mm_storeu_pd(B2, b);
        for (int32_t i = 0; i < 2; ++i)
          if (Slow >> i & 1) Exact(x + i, A2[i], B2[i], false);
      }
      if (x == x1) {
        const double Xr = x - Bc.x0;
        const double a = (Xr * Bc.dy2 - Ydx2) / Bc.Det, b = (Ydx1 - Xr * Bc.dy1) / Bc.Det;
        if (InsideWeights(a, b)) Exact(x, a, b, true);
      }
    }
  }
  EdgeFillTextureOpaque(Dest);
}

void BakeShading(const TOBJState& Model, platform::TBitmap& Source, platform::TBitmap& Dest, TProgressPump& Pump,
                 double CameraX, double CameraY, double CameraZ, const TSettings& Settings, TBakeBuffers& Buffers) {
  TBusyScope Busy(Pump);
  RequireTexture(Source, Settings.TextureSize);
  RequireTexture(Dest, Settings.TextureSize);
  Pump.SetMax(Model.Count);
  Pump.SetPosition(0);
  Pump.ProcessMessages();
  TDbl3D L{CameraX, -CameraZ, CameraY};
  TShadowMapScope MapScope{Buffers.Shadow};
  Buffers.Shadow.Alloc(Settings.TextureSize);
  ComputeFaceDots(Model, L, Buffers.FaceLightDot);
  double A, B;
  LightAngles(L, A, B);
  // Without self shadow nothing reads the depth buffer.
  if (Settings.SelfShadowOn) {
    // The map is all 0 since Alloc.
    BuildLightDepth(Model, Buffers.FaceLightDot, A, B, Buffers.Depth, Settings.TextureSize);
    MarkLitTexels(Model, Buffers.Shadow, Buffers.FaceLightDot, A, B, Buffers.Depth);
  } else {
    Buffers.Shadow.Fill(255);
  }
  L = {-L.x, -L.y, -L.z};
  NormalizeDbl3DInPlace(L);
  RasterShade(L, Model, Buffers.Shadow, Pump, Dest, Source, Settings);
  Pump.SetPosition(0);
}

}  // namespace app
