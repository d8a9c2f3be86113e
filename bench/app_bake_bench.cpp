// The baker's hot paths on the 2048-face default sphere: the shading bake (self shadow on)
// and the projection bake ("Sunrays") into 512, 1024 and 2048 textures, each also split
// into its fixed part (the light-space depth pass) and its per-texel work (the marking,
// with its lookups, and the raster). The shading
// bake is also held against a plain scalar bake of the same algorithm (bench/plain_bake.h)
// for time and peak memory, and against the plain single-precision bake of the same faces
// (bench/plain_shading_peer.h). Outputs are checksummed so that a fast but wrong build shows.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/depth_buffer.h"
#include "app/progress_pump.h"
#include "app/projection_bake.h"
#include "app/sculpt_reader.h"
#include "app/settings.h"
#include "app/shading_bake.h"
#include "peer_compare.h"
#include "plain_bake.h"
#include "plain_shading_peer.h"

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
    BuildLightDepth(Sphere(), Bf.FaceLightDot, A, B, Bf.Depth, T);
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

// The light-space depth pass as the bake of a T texture makes it (0: rasterised whatever
// the texture; 512: binned, the lookups then paying for the cells).
void BM_BuildLightDepth(benchmark::State& State) {
  TDArray Dots;
  const TDbl3D L{CamX, -CamZ, CamY};
  ComputeFaceDots(Sphere(), L, Dots);
  double A, B;
  LightAngles(L, A, B);
  const int32_t T = static_cast<int32_t>(State.range(0));
  for (auto _ : State) BuildLightDepth(Sphere(), Dots, A, B, Buffers().Depth, T);
  State.SetLabel(Buffers().Depth.Rasterised() ? "rasterised" : "binned");
}
BENCHMARK(BM_BuildLightDepth)->Arg(0)->Arg(512)->Unit(benchmark::kMillisecond);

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

// The shading bake against the plain bake, alternately. Both must give the same bytes.
struct TPeerRow {
  std::string Task;
  double Ours, Peer, Target;
  const char* Unit;
};
std::vector<TPeerRow>& PeerRows() {
  static std::vector<TPeerRow> Rows;
  return Rows;
}

// Ours and a peer alternately, as the benchmark's one iteration; the ratio as a counter.
template <class FOurs, class FPeer>
peer_compare::TMedians TimeAgainst(benchmark::State& State, FOurs RunOurs, FPeer RunPeer) {
  peer_compare::TMedians M;
  for (auto _ : State) {
    M = peer_compare::TimeAlternately(peer_compare::Rounds(21), RunOurs, RunPeer);
    State.SetIterationTime(M.Ours);
  }
  State.counters["ratio"] = M.Ratio();
  return M;
}

void BM_ShadingBakeVsPlain(benchmark::State& State) {
  const int32_t T = static_cast<int32_t>(State.range(0));
  TSettings S;
  S.TextureSize = T;
  platform::TBitmap Src, Ours, Plain;
  MakeTexture(Src, T, 0);
  MakeTexture(Ours, T, 1);
  MakeTexture(Plain, T, 1);
  TCountingPump Pump;
  plain_bake::TPlainShadingBake Peer;
  auto RunOurs = [&] { BakeShading(Sphere(), Src, Ours, Pump, CamX, CamY, CamZ, S, Buffers()); };
  auto RunPeer = [&] { Peer.Run(Sphere(), Src, Plain, CamX, CamY, CamZ, S); };
  RunOurs();
  RunPeer();
  for (int32_t y = 0; y < T; ++y)
    if (std::memcmp(Ours.ScanLine(y), Plain.ScanLine(y), static_cast<size_t>(T) * 4) != 0) {
      State.SkipWithError("the bakes differ");
      return;
    }
  const peer_compare::TMedians M = TimeAgainst(State, RunOurs, RunPeer);
  State.counters["plain_ms"] = M.Peer * 1e3;
  const std::string Side = std::to_string(T);
  PeerRows().push_back({Side + " x " + Side + " shading bake (2048 faces, self shadow) vs plain scalar bake",
                        M.Ours * 1e3, M.Peer * 1e3, T >= 1024 ? 0.8 : 1.0, "ms"});
}
BENCHMARK(BM_ShadingBakeVsPlain)->Arg(512)->Arg(1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The shading bake against the plain single-precision bake of the same faces, alternately;
// their results differ (another light, float arithmetic), the work is alike.
void BM_ShadingBakeVsPlainPeer(benchmark::State& State) {
  const int32_t T = static_cast<int32_t>(State.range(0));
  TSettings S;
  S.TextureSize = T;
  platform::TBitmap Src, Ours;
  MakeTexture(Src, T, 0);
  MakeTexture(Ours, T, 1);
  TCountingPump Pump;
  plain_shading::TPlainShadingBake Peer(Sphere(), T);
  auto RunOurs = [&] { BakeShading(Sphere(), Src, Ours, Pump, CamX, CamY, CamZ, S, Buffers()); };
  auto RunPeer = [&] { Peer.Run(); };
  RunOurs();
  RunPeer();
  const peer_compare::TMedians M = TimeAgainst(State, RunOurs, RunPeer);
  State.counters["peer_ms"] = M.Peer * 1e3;
  State.counters["peer_texels"] = static_cast<double>(Peer.Covered());
  const std::string Side = std::to_string(T);
  PeerRows().push_back({Side + " x " + Side + " shading bake (2048 faces, self shadow) vs plain bake (" + Side +
                            " x " + Side + " light depth map)",
                        M.Ours * 1e3, M.Peer * 1e3, 1.0, "ms"});
}
BENCHMARK(BM_ShadingBakeVsPlainPeer)->Arg(1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak resident memory of a child that makes the model and the textures and runs one bake,
// ours and the plain one alternately; "idle" makes the same but bakes nothing.
void BM_ShadingBakePeakMemory(benchmark::State& State) {
  const std::string T = std::to_string(State.range(0));
  std::vector<double> Ours, Plain, Idle;
  for (auto _ : State) {
    for (int32_t r = 0; r < peer_compare::Rounds(5); ++r) {
      Ours.push_back(static_cast<double>(peer_compare::PeakKiBOfChild({"", "--bake-child=ours:" + T})) / 1024);
      Plain.push_back(static_cast<double>(peer_compare::PeakKiBOfChild({"", "--bake-child=plain:" + T})) / 1024);
      Idle.push_back(static_cast<double>(peer_compare::PeakKiBOfChild({"", "--bake-child=idle:" + T})) / 1024);
    }
  }
  const double O = peer_compare::Median(Ours), P = peer_compare::Median(Plain), I = peer_compare::Median(Idle);
  if (O <= 0 || P <= 0 || I <= 0) {
    State.SkipWithError("a child bake failed");
    return;
  }
  State.counters["ours_MiB"] = O;
  State.counters["plain_MiB"] = P;
  State.counters["idle_MiB"] = I;
  State.counters["ratio"] = O / P;
  PeerRows().push_back({"peak memory of the " + T + " shading bake vs plain scalar bake", O, P, 1.3, "MiB"});
}
BENCHMARK(BM_ShadingBakePeakMemory)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

// The child of BM_ShadingBakePeakMemory: "ours:T", "plain:T" or "idle:T".
int RunChild(const char* Spec) {
  const char* Colon = std::strchr(Spec, ':');
  if (!Colon) return 2;
  const std::string Kind(Spec, Colon);
  const int32_t T = std::atoi(Colon + 1);
  if (T <= 0) return 2;
  TSettings S;
  S.TextureSize = T;
  platform::TBitmap Src, Dst;
  MakeTexture(Src, T, 0);
  MakeTexture(Dst, T, 1);
  Sphere();
  if (Kind == "ours") {
    TCountingPump Pump;
    TBakeBuffers B;
    BakeShading(Sphere(), Src, Dst, Pump, CamX, CamY, CamZ, S, B);
  } else if (Kind == "plain") {
    plain_bake::TPlainShadingBake Peer;
    Peer.Run(Sphere(), Src, Dst, CamX, CamY, CamZ, S);
  } else if (Kind != "idle") {
    return 2;
  }
  benchmark::DoNotOptimize(Checksum(Dst));
  std::printf("%ld\n", peer_compare::OwnPeakKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* Child = "--bake-child=";
  if (argc == 2 && std::strncmp(argv[1], Child, std::strlen(Child)) == 0) return RunChild(argv[1] + std::strlen(Child));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const TPeerRow& R : PeerRows()) peer_compare::PrintRow(R.Task, R.Ours, R.Peer, R.Unit, R.Target);
  return 0;
}
