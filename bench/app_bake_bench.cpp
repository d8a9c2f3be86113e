// The baker's hot paths on the 2048-face default sphere: the shading bake (self shadow on)
// and the projection bake ("Sunrays") into 512, 1024 and 2048 textures, each also split
// into its fixed part (clearing the 2049 x 2049 depth buffer) and its per-texel work.
// Outputs are checksummed so that a fast but wrong build shows.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "app/depth_buffer.h"
#include "app/progress_pump.h"
#include "app/projection_bake.h"
#include "app/sculpt_reader.h"
#include "app/settings.h"
#include "app/shading_bake.h"

namespace {

using namespace app;

// Counts how often a window's message loop would be entered (at most once per 20 ms).
class TCountingPump : public TProgressPump {
public:
  int64_t Pumps = 0;

protected:
  void DoProcessMessages() override { ++Pumps; }
};

const TOBJState& Sphere() {
  static const TOBJState Model = [] {
    TOBJState M;
    TProgressPump Pump;
    MakeDefaultSphere(M, Pump);
    return M;
  }();
  return Model;
}

TBakeBuffers& Buffers() {
  static TBakeBuffers B;
  return B;
}

void MakeTexture(platform::TBitmap& Bmp, int32_t T, uint8_t Seed) {
  Bmp.SetPixelFormat(platform::TPixelFormat::pf32bit);
  Bmp.SetSize(T, T);
  for (int32_t y = 0; y < T; ++y) {
    uint8_t* p = Bmp.ScanLine(y);
    for (int32_t x = 0; x < T; ++x)
      p[x * 4] = static_cast<uint8_t>(x + Seed), p[x * 4 + 1] = static_cast<uint8_t>(y), p[x * 4 + 2] = 200, p[x * 4 + 3] = 255;
  }
}

uint64_t Checksum(platform::TBitmap& Bmp) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < Bmp.Height(); y += 3) {
    const uint8_t* p = Bmp.ScanLine(y);
    for (int32_t x = 0; x < Bmp.Width() * 4; x += 7) h = (h ^ p[x]) * 1099511628211ull;
  }
  return h;
}

// Camera of the main window at (0, 0, 3).
constexpr double CamX = 0, CamY = 0, CamZ = 3;

// The set-up of the per-texel benchmarks: the sphere's light-space depth for light L in the
// shared buffers, and a T x T lit-texel map that Mark() fills from it.
struct TLitTexels {
  double A = 0, B = 0;
  TSelfShadow Map;
  TLitTexels(const TDbl3D& L, int32_t T) {
    TBakeBuffers& Bf = Buffers();
    ComputeFaceDots(Sphere(), L, Bf.FaceLightDot);
    LightAngles(L, A, B);
    BuildLightDepth(Sphere(), Bf.FaceLightDot, A, B, Bf.Depth);
    Map.Alloc(T);
  }
  void Mark() {
    Map.Fill(0);
    MarkLitTexels(Sphere(), Map, Buffers().FaceLightDot, A, B, Buffers().Depth);
  }
};

void BM_ShadingBake(benchmark::State& State) {
  const int32_t T = static_cast<int32_t>(State.range(0));
  TSettings S;
  S.TextureSize = T;
  platform::TBitmap Src, Dst;
  MakeTexture(Src, T, 0);
  MakeTexture(Dst, T, 1);
  TCountingPump Pump;
  BakeShading(Sphere(), Src, Dst, Pump, CamX, CamY, CamZ, S, Buffers());  // first use made outside the timing
  Pump.Pumps = 0;
  for (auto _ : State) BakeShading(Sphere(), Src, Dst, Pump, CamX, CamY, CamZ, S, Buffers());
  State.counters["checksum"] = static_cast<double>(Checksum(Dst) % 1000000007);
  State.counters["pumps/bake"] = static_cast<double>(Pump.Pumps) / static_cast<double>(State.iterations());
}
BENCHMARK(BM_ShadingBake)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_ProjectionBakeSunrays(benchmark::State& State) {
  const int32_t T = static_cast<int32_t>(State.range(0));
  TSettings S;
  S.TextureSize = T;
  S.BakeType = 0;
  platform::TBitmap Src, Dst;
  MakeTexture(Src, 256, 3);
  MakeTexture(Dst, T, 1);
  TCountingPump Pump;
  for (auto _ : State)
    BakeFromSource(Sphere(), SourceDirTable[4], Pump, Dst, Src, TSourcePlacement{}, S, Buffers());
  State.counters["checksum"] = static_cast<double>(Checksum(Dst) % 1000000007);
}
BENCHMARK(BM_ProjectionBakeSunrays)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

// Fixed part: every cell of the depth buffer emptied (a build empties only what earlier
// builds wrote, as it goes; BM_BuildLightDepth includes that).
void BM_ClearDepthBufferAll(benchmark::State& State) {
  for (auto _ : State) {
    Buffers().Depth.ClearAll();
    benchmark::DoNotOptimize(Buffers().Depth.At(0, 0));
  }
}
BENCHMARK(BM_ClearDepthBufferAll)->Unit(benchmark::kMillisecond);

// The light-space rasterisation with the clear of what the previous build wrote.
void BM_BuildLightDepth(benchmark::State& State) {
  TDArray Dots;
  const TDbl3D L{CamX, -CamZ, CamY};
  ComputeFaceDots(Sphere(), L, Dots);
  double A, B;
  LightAngles(L, A, B);
  for (auto _ : State) BuildLightDepth(Sphere(), Dots, A, B, Buffers().Depth);
}
BENCHMARK(BM_BuildLightDepth)->Unit(benchmark::kMillisecond);

// Per-texel work of the shading bake: the lit-texel marking and the shading raster.
void BM_ShadingPerTexel(benchmark::State& State) {
  const int32_t T = static_cast<int32_t>(State.range(0));
  TSettings S;
  S.TextureSize = T;
  platform::TBitmap Src, Dst;
  MakeTexture(Src, T, 0);
  MakeTexture(Dst, T, 1);
  TDbl3D L{CamX, -CamZ, CamY};
  TLitTexels Lit(L, T);
  TDbl3D Ln{-L.x, -L.y, -L.z};
  NormalizeDbl3DInPlace(Ln);
  TProgressPump Pump;
  for (auto _ : State) {
    Lit.Mark();
    RasterShade(Ln, Sphere(), Lit.Map, Pump, Dst, Src, S);
  }
  State.counters["checksum"] = static_cast<double>(Checksum(Dst) % 1000000007);
}
BENCHMARK(BM_ShadingPerTexel)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

// Per-texel work of the "Sunrays" projection: the lit-texel marking and the sampling raster.
void BM_ProjectionPerTexel(benchmark::State& State) {
  const int32_t T = static_cast<int32_t>(State.range(0));
  platform::TBitmap Src, Dst;
  MakeTexture(Src, 256, 3);
  MakeTexture(Dst, T, 1);
  const TSourceDirEntry& Entry = SourceDirTable[4];
  TLitTexels Lit(ProjectionDirection(Entry), T);
  TProgressPump Pump;
  for (auto _ : State) {
    Lit.Mark();
    ProjectSourceToTexture(Sphere(), Lit.Map, Entry, Pump, Dst, Src, TSourcePlacement{}, 0, T);
  }
  State.counters["checksum"] = static_cast<double>(Checksum(Dst) % 1000000007);
}
BENCHMARK(BM_ProjectionPerTexel)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

// The responsiveness pump alone: once per face, as the bakes call it.
void BM_PumpPerFace(benchmark::State& State) {
  TCountingPump Pump;
  for (auto _ : State) {
    for (int32_t f = 0; f < Sphere().Count; ++f) {
      Pump.SetPosition(f);
      Pump.ProcessMessages();
    }
  }
  benchmark::DoNotOptimize(Pump.Pumps);
}
BENCHMARK(BM_PumpPerFace)->Unit(benchmark::kMicrosecond);

void BM_ComputeModelNormals(benchmark::State& State) {
  TOBJState M = Sphere();
  TProgressPump Pump;
  for (auto _ : State) ComputeModelNormals(M, Pump);
}
BENCHMARK(BM_ComputeModelNormals)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
