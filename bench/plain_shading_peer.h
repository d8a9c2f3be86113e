// The plain texture-space shading bake that the shading bake is held against: Lambert
// ambient and diffuse light from one direction, self shadow from an S x S orthographic light
// depth map of floats rasterised afresh each bake, then one pass over each face's texels in
// a T x T texture cleared each bake. Single precision throughout, each triangle's whole box
// tested pixel by pixel. Its faces are those of a face model (corners, normals, texture
// coordinates), so both bakes work on the same 2048 faces.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/face_model.h"

namespace plain_shading {

struct TV3 {
  float x, y, z;
};
inline TV3 operator-(TV3 a, TV3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TV3 Cross(TV3 a, TV3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Dot(TV3 a, TV3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline TV3 Norm(TV3 a) {
  const float l = std::sqrt(Dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

template <class F>
void Raster(float x0, float y0, float x1, float y1, float x2, float y2, int W, int H, F f) {
  const int minx = std::max(0, (int)std::floor(std::min({x0, x1, x2})));
  const int maxx = std::min(W - 1, (int)std::ceil(std::max({x0, x1, x2})));
  const int miny = std::max(0, (int)std::floor(std::min({y0, y1, y2})));
  const int maxy = std::min(H - 1, (int)std::ceil(std::max({y0, y1, y2})));
  const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (std::fabs(area) < 1e-12f) return;
  const float ia = 1 / area;
  for (int y = miny; y <= maxy; y++)
    for (int x = minx; x <= maxx; x++) {
      const float px = x + .5f, py = y + .5f;
      const float w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) * ia;
      const float w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) * ia, w2 = 1 - w0 - w1;
      if (w0 >= 0 && w1 >= 0 && w2 >= 0) f(x, y, w0, w1, w2);
    }
}

class TPlainShadingBake {
public:
  TPlainShadingBake(const app::TOBJState& Model, int T, int S = 1024) : FT(T), FS(S) {
    for (const app::TObjFace& f : Model.Faces) {
      TFace g;
      for (int k = 0; k < 3; ++k) {
        g.P[k] = {float(f.V[k].x), float(f.V[k].y), float(f.V[k].z)};
        g.N[k] = {float(f.N[k].x), float(f.N[k].y), float(f.N[k].z)};
        g.U[k] = float(f.UV[k].u) * T;
        g.V[k] = float(f.UV[k].v) * T;
      }
      FFaces.push_back(g);
    }
    FDepth.resize(size_t(S) * S);
    FTex.resize(size_t(T) * T);
  }

  void Run() {
    const TV3 L = Norm({0.4f, 0.5f, 0.77f}), U = Norm(Cross(L, {0, 1, 0.01f})), Vv = Cross(L, U);
    const int S = FS, T = FT;
    auto toLight = [&](TV3 p, float& x, float& y, float& z) {
      x = (Dot(p, U) * 0.35f + 0.5f) * S;
      y = (Dot(p, Vv) * 0.35f + 0.5f) * S;
      z = Dot(p, L);
    };
    std::fill(FDepth.begin(), FDepth.end(), -1e30f);
    std::fill(FTex.begin(), FTex.end(), 0);
    for (const TFace& t : FFaces) {
      float x[3], y[3], z[3];
      for (int k = 0; k < 3; k++) toLight(t.P[k], x[k], y[k], z[k]);
      Raster(x[0], y[0], x[1], y[1], x[2], y[2], S, S, [&](int px, int py, float w0, float w1, float w2) {
        const float d = w0 * z[0] + w1 * z[1] + w2 * z[2];
        float& D = FDepth[size_t(py) * S + px];
        if (d > D) D = d;
      });
    }
    for (const TFace& t : FFaces)
      Raster(t.U[0], t.V[0], t.U[1], t.V[1], t.U[2], t.V[2], T, T, [&](int px, int py, float w0, float w1, float w2) {
        const TV3 p = {w0 * t.P[0].x + w1 * t.P[1].x + w2 * t.P[2].x, w0 * t.P[0].y + w1 * t.P[1].y + w2 * t.P[2].y,
                       w0 * t.P[0].z + w1 * t.P[1].z + w2 * t.P[2].z};
        const TV3 n = {w0 * t.N[0].x + w1 * t.N[1].x + w2 * t.N[2].x, w0 * t.N[0].y + w1 * t.N[1].y + w2 * t.N[2].y,
                       w0 * t.N[0].z + w1 * t.N[1].z + w2 * t.N[2].z};
        const float diff = std::max(0.f, Dot(n, L) / std::sqrt(Dot(n, n) + 1e-20f));
        float lx, ly, lz;
        toLight(p, lx, ly, lz);
        const int sx = std::clamp((int)lx, 0, S - 1), sy = std::clamp((int)ly, 0, S - 1);
        const float lit = (lz >= FDepth[size_t(sy) * S + sx] - 0.01f) ? 1.f : 0.f;
        const float c = std::min(1.f, 0.3f + 0.7f * diff * lit);
        const uint8_t g = (uint8_t)(c * 255);
        FTex[size_t(py) * T + px] = 0xff000000u | g << 16 | g << 8 | g;
      });
  }

  // Texels the last bake covered, so that the work cannot be left out.
  size_t Covered() const {
    return size_t(std::count_if(FTex.begin(), FTex.end(), [](uint32_t p) { return p != 0; }));
  }

private:
  struct TFace {
    TV3 P[3], N[3];
    float U[3], V[3];
  };
  int FT, FS;
  std::vector<TFace> FFaces;
  std::vector<float> FDepth;
  std::vector<uint32_t> FTex;
};

}  // namespace plain_shading
