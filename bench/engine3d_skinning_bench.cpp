// Skinning of a mesh: a chain of 24 bones posed from an interpolated frame and a grid of
// vertices weighted on one, two or four bones, deformed with normal normalising, as an
// actor does before drawing each frame. The checksum of the skinned vertices is reported
// so that a fast but wrong build shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine3d/animation/skeleton.h"
#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/base_startup.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/mesh_startup.h"

namespace {

using namespace engine3d;

constexpr int32_t cBones = 24;

void AddFrame(TSkeleton* S, float Phase) {
  auto* f = new TSkeletonFrame();
  for (int32_t i = 0; i < cBones; ++i) {
    f->Position.Add({i == 0 ? 0.0f : 1.0f, 0, 0});
    f->Rotation.Add({0.05f * std::sin(Phase + i), 0.1f * std::cos(Phase * 2 + i), 0.08f * std::sin(Phase - i)});
  }
  f->SetOwner(S->Frames());
  S->Frames()->Add(f);
}

void BM_Skinning(benchmark::State& state) {
  static const bool started = [] {
    InitEngineBase();
    InitGLVectorFileObjects();
    return true;
  }();
  (void)started;
  const int32_t vertices = static_cast<int32_t>(state.range(0));
  const int32_t bonesPerVertex = static_cast<int32_t>(state.range(1));

  TGLFreeForm mesh(nullptr);
  TSkeleton* s = mesh.Skeleton();
  TSkeletonBoneList* parent = s->RootBones();
  for (int32_t id = 0; id < cBones; ++id) {
    TSkeletonBone* b = TSkeletonBone::CreateOwned(parent);
    b->BoneID = id;
    parent = b;
  }
  AddFrame(s, 0);
  AddFrame(s, 1.3f);
  s->RootBones()->PrepareGlobalMatrices();

  TSkeletonMeshObject* m = TSkeletonMeshObject::CreateOwned(mesh.MeshObjects());
  m->BonesPerVertex = bonesPerVertex;
  m->VerticeBoneWeightCount = m->VerticeBoneWeightCapacity = vertices;
  m->ResizeVerticesBonesWeights();
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int32_t i = 0; i < vertices; ++i) {
    const float x = static_cast<float>(i % 1000) * cBones / 1000.0f;
    m->Vertices()->Add({x, static_cast<float>(i / 1000) * 0.01f, 0.1f});
    m->Normals()->Add({0, 0, 1});
    const int32_t near = std::min(cBones - 1, static_cast<int32_t>(x));
    for (int32_t k = 0; k < bonesPerVertex; ++k)
      m->SetVerticeBoneWeight(i, k, {std::min(cBones - 1, near + k), 1.0f / bonesPerVertex + (next() % 8) * 0.001f});
  }
  m->PrepareBoneMatrixInvertedMeshes();

  float t = 0;
  for (auto _ : state) {
    s->Lerp(0, 1, t);
    s->MorphMesh(true);
    t = t >= 1 ? 0 : t + 0.125f;
    benchmark::DoNotOptimize(m->Vertices()->List());
  }
  // The checksum is of one fixed pose, whatever the iteration count.
  s->Lerp(0, 1, 0.5f);
  s->MorphMesh(true);
  double sum = 0;
  for (int32_t i = 0; i < vertices; ++i) sum += m->Vertices()->List()[i].X + m->Vertices()->List()[i].Y;
  state.counters["checksum"] = sum;
  state.SetItemsProcessed(state.iterations() * vertices);
}

BENCHMARK(BM_Skinning)->Args({10000, 1})->Args({10000, 2})->Args({10000, 4})->Args({100000, 2});

}  // namespace

BENCHMARK_MAIN();
