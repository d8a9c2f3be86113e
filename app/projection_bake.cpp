/*
 * Paints a model's texture by projecting the source picture onto it along one of six axis
 * directions. BakeFromSource holds the pump busy, marks the lit texels in the caller's buffers
 * unless BakeType is 1, and calls ProjectSourceToTexture. That one walks the faces in texture
 * space, interpolates each texel's picture position from the face's corners and samples the
 * picture there. Alpha tells painted texels from the rest until the edges have been filled.
 */
#include "app/projection_bake.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/progress_pump.h"
#include "app/settings.h"
#include "app/shading_bake.h"
#include "platform/rtl/sysutils.h"

namespace app {

// The first three numbers of a row use each axis from 0 to 2 once. The rows come in pairs with the
// same axes and opposite last signs.
const TSourceDirEntry SourceDirTable[6] = {
    {1, 0, 2, 1, -1, 1},   {1, 0, 2, 1, 1, -1},  {2, 1, 0, -1, -1, -1},
    {2, 1, 0, 1, -1, 1},   {2, 0, 1, 1, -1, -1}, {2, 0, 1, -1, -1, 1},
};

namespace {

double Axis(const TDbl3D& P, int32_t i) { return i == 0 ? P.x : i == 1 ? P.y : P.z; }

// The sign picks the rising or the falling encoding, so a negative one mirrors the axis.
double Enc(int32_t Sign, double v) { return Sign > 0 ? CoordToPixelAsc(v) : CoordToPixelDesc(v); }

// Frees the lit-texel map on every way out of the bake, exceptions included.
struct TShadowMapScope {
  TSelfShadow& Map;
  ~TShadowMapScope() { Map.Free(); }
};

}  // namespace

TPicturePoint PicturePoint(const TSourceDirEntry& E, const TDbl3D& P) {
  return {Enc(E.XSign, Axis(P, E.XAxis)), Enc(E.YSign, Axis(P, E.YAxis)), Enc(E.DepthSign, Axis(P, E.DepthAxis))};
}

TDbl3D ProjectionDirection(const TSourceDirEntry& E) {
  TDbl3D d;
  const double s = E.DepthSign;
  (E.DepthAxis == 0 ? d.x : E.DepthAxis == 1 ? d.y : d.z) = s;
  return d;
}

namespace {

// The source picture's rows looked up once: the bake samples it once per texel.
struct TSourceRows {
  // The row pointers lead into Source, which must stay alive and keep its size while they are in
  // use.
  int32_t W, H;
  std::vector<const uint8_t*> Rows;
  explicit TSourceRows(platform::TBitmap& Source) : W(Source.Width()), H(Source.Height()), Rows(std::max(H, 0)) {
    for (int32_t y = 0; y < H; ++y) Rows[y] = Source.ScanLine(y);
  }
};

// How far past the picture's edge, in picture pixels, a position still takes the edge pixel. A
// texel's picture position is interpolated from its face's corners, (1-a-b)*p0 + a*p1 + b*p2,
// and for a corner on the edge that sum can come out a rounding step beyond it; positions truly
// outside the picture are whole fractions of a pixel away.
constexpr double EdgeSlack = 1e-6;

// With Last = 511, a value of 511.0000005 becomes 511, while 511.01 is returned as it is and
// counts as outside. A NaN also passes through unchanged.
double SnapToEdge(double V, int32_t Last) {
  if (V < 0 && V > -EdgeSlack) return 0;
  if (V > Last && V < Last + EdgeSlack) return Last;
  return V;
}

TBGR Sample(const TSourceRows& S, double px, double py, const TSourcePlacement& Pl) {
  const int32_t W = S.W, H = S.H;
  // With no offset and a width of 1, px = 0 falls on column 0 and px = 255/256 on column W - 1. A
  // width of 0 gives no finite position, and the test below then returns white.
  const double sx = SnapToEdge((W - 1) * (256 * px - 255 * Pl.SrcOffsetX) / (255 * Pl.SrcWidth), W - 1);
  const double sy = SnapToEdge((H - 1) * (256 * py - 255 * Pl.SrcOffsetY) / (255 * Pl.SrcHeight), H - 1);
  // Written so that a position that is not a number falls outside too.
  if (!(sx >= 0 && sx <= W - 1 && sy >= 0 && sy <= H - 1)) return {255, 255, 255};
  // The values are not negative here, so the cast rounds down.
  const int32_t ix = static_cast<int32_t>(sx), iy = static_cast<int32_t>(sy);
  const double fx = sx - ix, fy = sy - iy;
  auto Px = [&](int32_t x, int32_t y) { return S.Rows[y] + static_cast<size_t>(x) * 4; };
  auto Out = [](double v) { return static_cast<uint8_t>(RoundHalfEven(v)); };
  const uint8_t* p00 = Px(ix, iy);
  // A neighbour is read only where its fraction is not 0. On the last column or row the fraction
  // is 0, so nothing past the picture is touched.
  if (fx != 0 && fy != 0) {
    const uint8_t *p10 = Px(ix + 1, iy), *p01 = Px(ix, iy + 1), *p11 = Px(ix + 1, iy + 1);
    // The four weights add up to 1: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and 0.125.
    const double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    auto Ch = [&](int c) { return Out(p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11); };
    return {Ch(0), Ch(1), Ch(2)};
  }
  if (fx != 0) {
    const uint8_t* p10 = Px(ix + 1, iy);
    auto Ch = [&](int c) { return Out(p00[c] * (1 - fx) + p10[c] * fx); };
    return {Ch(0), Ch(1), Ch(2)};
  }
  if (fy != 0) {
    const uint8_t* p01 = Px(ix, iy + 1);
    auto Ch = [&](int c) { return Out(p00[c] * (1 - fy) + p01[c] * fy); };
    return {Ch(0), Ch(1), Ch(2)};
  }
  return {p00[0], p00[1], p00[2]};
}

}  // namespace

// Builds the row table anew for each call, which suits single samples; the bake keeps one table
// for all its texels.
TBGR SampleSource(platform::TBitmap& Source, double px, double py, const TSourcePlacement& Pl) {
  return Sample(TSourceRows(Source), px, py, Pl);
}

void ProjectSourceToTexture(const TOBJState& Model, const TSelfShadow& Map, const TSourceDirEntry& Entry,
                            TProgressPump& Pump, platform::TBitmap& Dest, platform::TBitmap& Source,
                            const TSourcePlacement& Placement, int32_t BakeType, int32_t TextureSize) {
  const int32_t T = TextureSize;
  RequireTexture(Dest, T);
  // The map is not read for BakeType 1, so its size matters only for the other types.
  if (BakeType != 1 && Map.Size() != T) throw platform::EInvalidOperation("Lit-texel map does not match the texture size");
  RequireTexture(Source, 0);
  // Marks every texel as unpainted.
  SetColorAlpha(Dest, 0);
  std::vector<uint8_t*> Rows(static_cast<size_t>(T));
  for (int32_t y = 0; y < T; ++y) Rows[y] = Dest.ScanLine(y);
  std::vector<double> WA(static_cast<size_t>(std::max(T, 1))), WB(WA.size());
  const TSourceRows SourceRows(Source);
  for (int32_t f = 0; f < Model.Count; ++f) {
    Pump.SetPosition(f);
    Pump.ProcessMessages();
    const TObjFace& F = Model.Faces[f];
    const TPicturePoint Q0 = PicturePoint(Entry, F.V[0]), Q1 = PicturePoint(Entry, F.V[1]),
                        Q2 = PicturePoint(Entry, F.V[2]);
    const double X0 = T * F.UV[0].u, Y0 = T * F.UV[0].v, X1 = T * F.UV[1].u, Y1 = T * F.UV[1].v;
    const double X2 = T * F.UV[2].u, Y2 = T * F.UV[2].v;
    int32_t lx, ux, ly, uy;
    TriangleBox(X0, X1, X2, 0, T - 1, lx, ux);
    TriangleBox(Y0, Y1, Y2, 0, T - 1, ly, uy);
    const TBarycentric Bc(X0, Y0, X1, Y1, X2, Y2);
    // A face without area in the texture has no usable weights and paints nothing.
    if (Bc.Det == 0) continue;
    for (int32_t y = ly; y <= uy; ++y) {
      int32_t x0 = lx, x1 = ux;
      // Narrows the row to the part the face can cover; InsideWeights still decides for each
      // texel.
      Bc.SpanX(y, x0, x1);
      if (x0 > x1) continue;
      Bc.WeightsAlongX(y, x0, x1 - x0 + 1, WA.data(), WB.data());
      for (int32_t x = x0; x <= x1; ++x) {
        const double a = WA[x - x0], b = WB[x - x0];
        if (!InsideWeights(a, b)) continue;
        // Only texels marked 255 are lit. The others keep alpha 0 and are left to the edge fill.
        if (BakeType != 1 && Map.At(x, y) != 255) continue;
        // The weights a and b belong to corners 1 and 2, and corner 0 takes the rest.
        const double w = 1 - a - b;
        const double px = w * Q0.px + a * Q1.px + b * Q2.px;
        const double py = w * Q0.py + a * Q1.py + b * Q2.py;
        // A position outside the picture yields white, which is written with alpha 255 like any
        // other colour and so counts as painted.
        const TBGR c = Sample(SourceRows, px, py, Placement);
        uint8_t* p = Rows[y] + x * 4;
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
      }
    }
  }
  // Has to run before alpha is set to 255 everywhere, since that wipes out the difference between
  // painted and unpainted texels.
  EdgeFillTexture(Dest);
  SetColorAlpha(Dest, 255);
}

void BakeFromSource(const TOBJState& Model, const TSourceDirEntry& Entry, TProgressPump& Pump,
                    platform::TBitmap& Dest, platform::TBitmap& Source, const TSourcePlacement& Placement,
                    const TSettings& Settings, TBakeBuffers& Buffers) {
  TBusyScope Busy(Pump);
  RequireTexture(Dest, Settings.TextureSize);
  RequireTexture(Source, 0);
  Pump.SetMax(Model.Count);
  Pump.SetPosition(0);
  Pump.ProcessMessages();
  // Declared ahead of Alloc, so the map is also freed when a later step throws.
  TShadowMapScope MapScope{Buffers.Shadow};
  Buffers.Shadow.Alloc(Settings.TextureSize);
  if (Settings.BakeType != 1) {
    // The light shines along the projection axis, so the lit texels are those the picture can
    // reach.
    const TDbl3D L = ProjectionDirection(Entry);
    // The order matters: the face dots feed the depth map, and both feed the marking of lit
    // texels.
    ComputeFaceDots(Model, L, Buffers.FaceLightDot);
    double A, B;
    LightAngles(L, A, B);
    BuildLightDepth(Model, Buffers.FaceLightDot, A, B, Buffers.Depth, Settings.TextureSize);
    Buffers.Shadow.Fill(0);
    MarkLitTexels(Model, Buffers.Shadow, Buffers.FaceLightDot, A, B, Buffers.Depth);
  }
  ProjectSourceToTexture(Model, Buffers.Shadow, Entry, Pump, Dest, Source, Placement, Settings.BakeType,
                         Settings.TextureSize);
  // A position of 0 is not held back by the pump, so the bar resets at once, even while still
  // busy.
  Pump.SetPosition(0);
}

}  // namespace app
