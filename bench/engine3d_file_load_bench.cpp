// Engine files loaded by name against the same bytes loaded from memory: a mesh file (the
// application's sphere model at 2,048 and at 131,072 faces) and an object-list archive of many
// small lists. Reading by name must cost little more than reading the bytes (the file stream
// is buffered); the memory load is the reference. Also the archivable list's appends and the
// edge index of a large connectivity, both of which used to grow with the square of the count.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine3d/base/base_startup.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_lists.h"
#include "engine3d/mesh/base_mesh.h"
#include "engine3d/mesh/face_groups.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/scene/silhouette.h"
#include "platform/rtl/stream.h"

namespace {

using namespace engine3d;

// Sets up the engine once, base before mesh classes. The static's initialiser runs on the first
// call only, so whatever needs the engine can call this freely.
bool Started() {
  static const bool started = [] {
    InitEngineBase();
    InitGLVectorFileObjects();
    return true;
  }();
  return started;
}

// The process id in the name keeps benchmark runs at the same time from overwriting each other's
// files.
std::string TempName(const std::string& Name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/ravelt-bench-" + std::to_string(getpid()) + "-" + Name;
}

// An n x n latitude/longitude sphere, three unshared vertices a face, as the application
// builds its model.
void BuildSphere(TGLBaseMesh& Mesh, int32_t N) {
  TMeshObject* m = TMeshObject::CreateOwned(Mesh.MeshObjects());
  m->Mode = momFaceGroups;
  // Point on the unit sphere: a counts round the longitude, b runs from the south pole (0) through
  // the equator (N / 2) to the north pole (N).
  auto at = [N](int32_t a, int32_t b) {
    const double lat = M_PI * (static_cast<double>(b) / N - 0.5), lon = 2 * M_PI * a / N;
    return TAffineVector{static_cast<float>(std::cos(lat) * std::cos(lon)), static_cast<float>(std::sin(lat)),
                         static_cast<float>(std::cos(lat) * std::sin(lon))};
  };
  auto* g = new TFGVertexIndexList(m->FaceGroups());
  g->Mode = fgmmTriangles;
  for (int32_t b = 0; b < N; ++b)
    for (int32_t a = 0; a < N; ++a) {
      // Two triangles a cell, so N = 32 gives 32 * 32 * 2 = 2,048 faces and N = 256 gives 131,072.
      // In the first and last rows one triangle of each cell collapses at the pole; these still
      // count as faces.
      const TAffineVector p[6] = {at(a, b), at(a + 1, b), at(a + 1, b + 1), at(a, b), at(a + 1, b + 1), at(a, b + 1)};
      for (const TAffineVector& v : p) {
        // What Add returns for the new vertex goes straight into the index list, so vertices and
        // indices grow together.
        g->VertexIndices()->Add(m->Vertices()->Add(v));
        m->TexCoords()->Add({v.X * 0.5f + 0.5f, v.Y * 0.5f + 0.5f, 0});
      }
    }
}

// The file once per size, removed at exit.
struct TMeshFile {
  // The engine must be started before the mesh is made. The same mesh is then saved twice, to disk
  // and to memory, which gives both benchmarks the same content to load.
  explicit TMeshFile(int32_t N) : Name(TempName("sphere" + std::to_string(N) + ".glsm")) {
    Started();
    TGLFreeForm mesh(nullptr);
    BuildSphere(mesh, N);
    mesh.SaveToFile(Name);
    platform::TMemoryStream m;
    mesh.SaveToStream(Name, m);
    Bytes.assign(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
  }
  ~TMeshFile() { std::remove(Name.c_str()); }
  std::string Name, Bytes;
};

// The first call builds both sizes, whichever is asked for. The benchmarks call this before their
// timed loop, so neither building nor saving counts. Any N other than 32 gets the large file.
const TMeshFile& MeshFile(int32_t N) {
  static TMeshFile small(32), large(256);
  return N == 32 ? small : large;
}

void BM_MeshFromFile(benchmark::State& state) {
  const TMeshFile& f = MeshFile(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    // A new mesh each round means that nothing loaded earlier is reused; its making and
    // destruction are part of the time.
    TGLFreeForm mesh(nullptr);
    mesh.LoadFromFile(f.Name);
    benchmark::DoNotOptimize(mesh.MeshObjects()->GetItem(0)->Vertices()->Count());
  }
  // The rate is based on the in-memory size here and in the memory benchmark, so the two can be
  // compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.Bytes.size()));
}
BENCHMARK(BM_MeshFromFile)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_MeshFromMemory(benchmark::State& state) {
  const TMeshFile& f = MeshFile(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    TGLFreeForm mesh(nullptr);
    // Made inside the loop because a load reads the stream to its end; a fresh one starts at the
    // first byte again.
    platform::TStringStream s(f.Bytes);
    mesh.LoadFromStream(f.Name, s);
    benchmark::DoNotOptimize(mesh.MeshObjects()->GetItem(0)->Vertices()->Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.Bytes.size()));
}
BENCHMARK(BM_MeshFromMemory)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

// 40,000 lists of three vectors each in one object-list archive.
struct TArchiveFile {
  TArchiveFile() : Name(TempName("lists.bin")) {
    Started();
    TPersistentObjectList list;
    for (int32_t i = 0; i < 40000; ++i) {
      auto* item = new TAffineVectorList;
      // The running number in the third vector makes the lists differ from one another.
      item->AddThree({1, 2, 3}, {4, 5, 6}, {static_cast<float>(i), 0, 0});
      list.Add(item);
    }
    list.SaveToFile(Name);
    Bytes = list.SaveToString();
    // The items come from plain new, so the list is cleared with CleanFree, and only after both
    // copies have been written.
    list.CleanFree();
  }
  ~TArchiveFile() { std::remove(Name.c_str()); }
  std::string Name, Bytes;
};

const TArchiveFile& ArchiveFile() {
  static TArchiveFile f;
  return f;
}

void BM_ArchiveFromFile(benchmark::State& state) {
  const TArchiveFile& f = ArchiveFile();
  for (auto _ : state) {
    TPersistentObjectList list;
    list.LoadFromFile(f.Name);
    benchmark::DoNotOptimize(list.Count());
    // Each round's loaded items are released inside the loop, so the time covers freeing as well
    // as reading, in this benchmark and the memory one alike.
    list.CleanFree();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.Bytes.size()));
}
BENCHMARK(BM_ArchiveFromFile)->Unit(benchmark::kMillisecond);

void BM_ArchiveFromMemory(benchmark::State& state) {
  const TArchiveFile& f = ArchiveFile();
  for (auto _ : state) {
    TPersistentObjectList list;
    list.LoadFromString(f.Bytes);
    benchmark::DoNotOptimize(list.Count());
    list.CleanFree();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.Bytes.size()));
}
BENCHMARK(BM_ArchiveFromMemory)->Unit(benchmark::kMillisecond);

void BM_ObjectListAppends(benchmark::State& state) {
  TIntegerList item;
  for (auto _ : state) {
    TPersistentObjectList list;
    // The same stack object is added every time, which leaves the allocation of items out of the
    // measurement. For that reason the list must not free its items, and CleanFree is not called
    // here. The list starts empty each round, so its growth is timed from the beginning.
    for (int64_t i = 0; i < state.range(0); ++i) list.Add(&item);
    benchmark::DoNotOptimize(list.Capacity());
  }
}
BENCHMARK(BM_ObjectListAppends)->Arg(200000)->Unit(benchmark::kMillisecond);

// Builds a flat grid of side x side cells, two triangles each, from shared vertices. Side 200
// makes 201 * 201 = 40,401 vertices and 80,000 faces. Filling in the vertices is timed along with
// the faces.
void BM_ConnectivityEdges(benchmark::State& state) {
  const auto side = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    TConnectivity c(false);
    for (int32_t y = 0; y <= side; ++y)
      for (int32_t x = 0; x <= side; ++x) c.Vertices().Add({static_cast<float>(x), static_cast<float>(y), 0});
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) {
        // Index of the cell's lowest corner; a row holds side + 1 vertices. With side 200, the
        // cell at x = 1, y = 2 has a = 403 and faces (403, 404, 604) and (605, 604, 404). They
        // share the edge 404-604 and run along it in opposite directions, so both wind the same
        // way.
        const int32_t a = y * (side + 1) + x;
        c.AddIndexedFace(a, a + 1, a + side + 1);
        c.AddIndexedFace(a + side + 2, a + side + 1, a + 1);
      }
    benchmark::DoNotOptimize(c.EdgeCount());
  }
  state.counters["faces"] = 2.0 * side * side;
}
BENCHMARK(BM_ConnectivityEdges)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
