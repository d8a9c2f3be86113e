// Frames of proxies against the same groups drawn as plain objects, through a scene buffer's
// memory context (each frame ends with glFinish). What a frame of proxies costs must follow
// what the pass draws, not the proxies times their master's tree:
// - 10,000 proxies of a group of 10 cubes against 10,000 copies of the group: the same
//   110,000 cubes drawn each frame, by proxies or as plain objects;
// - 2,000 and 20,000 proxies of a group of 4,096 dummy cubes: the pass draws what the scene
//   leaves its proxies (TGLScene::ProxiedObjectBudget objects), so the two frames cost the
//   same, and an object drawn through a proxy costs what a plain one does (the plain peer is
//   16 copies of the group: copies of all 20,000 would need some 200 GB);
// - reading the form of 20,000 such proxies against the same form with a plain dummy cube in
//   place of each proxy.
// Ours and the peer run alternately, round after round (RAVELT_BENCH_ROUNDS), and the medians
// are compared (bench/peer_compare.h).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench_runtime_dir.h"
#include "engine3d/engine_startup.h"
#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/objects/cube.h"
#include "engine3d/objects/dummy_cube.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "peer_compare.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/stream.h"

namespace {

using namespace engine3d;

void StartEngine() {
  static bool started = false;
  if (started) return;
  UsePrivateRuntimeDir();
  InitEngine3D();
  started = true;
}

// A scene drawn through a buffer of its own; what the last pass's proxies drew is kept.
class TFrames {
public:
  TFrames() {
    Camera = Scene.Objects()->AddNewChild<TGLCamera>();
    Camera->Position()->SetPoint(0, 0, 10);
    Buffer.Resize(64, 64);
    Buffer.CreateContext(nullptr, true, 1);
    Buffer.SetCamera(Camera);
    Buffer.WrapUpRendering = [this](platform::TObject*, TRenderContextInfo& rci) {
      GL.glFinish();
      ProxiedObjects = rci.proxiedObjects;
      ProxiesCut = rci.proxiesCut;
    };
  }
  ~TFrames() { Buffer.SetCamera(nullptr); }
  TFrames(const TFrames&) = delete;
  TFrames& operator=(const TFrames&) = delete;

  TGLBaseSceneObject* Root() { return Scene.Objects(); }
  void Frame() { Buffer.Render(); }
  // The objects a frame draws: the scene's own shown ones and what its proxies drew.
  int64_t DrawnObjects() const { return Scene.Objects()->DrawnTree().Objects - 1 + ProxiedObjects; }

  TGLScene Scene{nullptr};
  TGLCamera* Camera = nullptr;
  TGLSceneBuffer Buffer;
  int64_t ProxiedObjects = 0, ProxiesCut = 0;
};

// The objects are made without an owner (their parents free them): a component tells each of
// the components it owns of every other one it gains or loses, so that a scene of many objects
// owned by one component takes a time that grows with their square to make and to free.
template <class T>
T* Child(TGLBaseSceneObject* Parent) {
  auto* o = new T(nullptr);
  Parent->AddChild(o);
  return o;
}

template <class T>
TGLBaseSceneObject* Group(TGLBaseSceneObject* Parent, int32_t Size) {
  auto* group = Child<TGLDummyCube>(Parent);
  for (int32_t i = 0; i < Size; ++i) Child<T>(group)->Position()->SetPoint(float(i % 7), float(i % 5), 0);
  return group;
}

void Proxies(TGLBaseSceneObject* Parent, TGLBaseSceneObject* Master, int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) {
    auto* p = Child<TGLProxyObject>(Parent);
    p->Position()->SetPoint(float(i % 11), float(i % 13), 0);
    p->SetMasterObject(Master);
  }
}

void Report(const char* What, const TFrames& F, double Seconds) {
  std::printf("%s: %.1f ms a frame, %lld objects drawn, %lld proxies cut\n", What, Seconds * 1e3,
              static_cast<long long>(F.DrawnObjects()), static_cast<long long>(F.ProxiesCut));
}

void CompareFrames(int Rounds) {
  {
    TFrames proxies, plain;
    Proxies(proxies.Root(), Group<TGLCube>(proxies.Root(), 10), 10000);
    for (int32_t i = 0; i <= 10000; ++i) Group<TGLCube>(plain.Root(), 10);
    proxies.Frame();
    plain.Frame();
    const auto m = peer_compare::TimeAlternately(Rounds, [&] { proxies.Frame(); }, [&] { plain.Frame(); });
    Report("10,000 proxies of a group of 10 cubes", proxies, m.Ours);
    Report("10,001 groups of 10 cubes", plain, m.Peer);
    peer_compare::PrintRow("frame: 10,000 proxies of a 10-cube group / the groups as plain objects", m.Ours * 1e3,
                           m.Peer * 1e3, "ms", 1.5);
  }
  TFrames plain;
  for (int i = 0; i < 16; ++i) Group<TGLDummyCube>(plain.Root(), 4096);
  plain.Frame();
  double frame2000 = 0;
  for (const int32_t count : {2000, 20000}) {
    TFrames proxies;
    Proxies(proxies.Root(), Group<TGLDummyCube>(proxies.Root(), 4096), count);
    proxies.Frame();
    const auto m = peer_compare::TimeAlternately(Rounds, [&] { proxies.Frame(); }, [&] { plain.Frame(); });
    const std::string what = std::to_string(count) + " proxies of a group of 4,096 dummy cubes";
    Report(what.c_str(), proxies, m.Ours);
    Report("16 groups of 4,096 dummy cubes", plain, m.Peer);
    const double ours = m.Ours / static_cast<double>(proxies.DrawnObjects()) * 1e9;
    const double peer = m.Peer / static_cast<double>(plain.DrawnObjects()) * 1e9;
    peer_compare::PrintRow("per object drawn: " + what + " / the groups as plain objects", ours, peer, "ns", 1.5);
    if (count == 2000) frame2000 = m.Ours;
    else
      peer_compare::PrintRow("frame: 20,000 / 2,000 proxies of a group of 4,096 dummy cubes", m.Ours * 1e3,
                             frame2000 * 1e3, "ms", 1.5);
  }
}

// A form of a scene holding a group of 4,096 dummy cubes and Count proxies of it, or as many
// plain dummy cubes in their place.
std::string GroupForm(int32_t Count, bool AsProxies) {
  platform::TComponent form(nullptr);
  form.SetName("Form1");
  auto* scene = new TGLScene(&form);
  scene->SetName("GLScene1");
  auto* group = new TGLDummyCube(&form);
  group->SetName("Group");
  scene->Objects()->AddChild(group);
  for (int32_t i = 0; i < 4096; ++i) {
    auto* d = new TGLDummyCube(&form);
    d->SetName("D" + std::to_string(i));
    group->AddChild(d);
  }
  for (int32_t i = 0; i < Count; ++i) {
    TGLBaseSceneObject* o = AsProxies ? static_cast<TGLBaseSceneObject*>(new TGLProxyObject(&form))
                                      : new TGLDummyCube(&form);
    o->SetName("P" + std::to_string(i));
    scene->Objects()->AddChild(o);
    if (AsProxies) static_cast<TGLProxyObject*>(o)->SetMasterObject(group);
  }
  platform::TStringStream s;
  platform::TWriter w(s);
  w.WriteRootComponent(&form);
  return s.DataString();
}

void ReadForm(const std::string& Bytes) {
  platform::TComponent form(nullptr);
  platform::TStringStream s(Bytes);
  platform::TReader r(s);
  r.ReadRootComponent(&form);
}

void CompareFormReads(int Rounds) {
  const std::string proxies = GroupForm(20000, true), plain = GroupForm(20000, false);
  const auto m = peer_compare::TimeAlternately(Rounds, [&] { ReadForm(proxies); }, [&] { ReadForm(plain); });
  std::printf("form of 20,000 proxies of a group of 4,096 dummy cubes: %zu bytes\n", proxies.size());
  peer_compare::PrintRow("read: the form of 20,000 proxies of a 4,096-object group / plain objects in their place",
                         m.Ours * 1e3, m.Peer * 1e3, "ms", 1.5);
}

void BM_ProxyFrame(benchmark::State& state) {
  StartEngine();
  TFrames f;
  Proxies(f.Root(), Group<TGLCube>(f.Root(), 10), static_cast<int32_t>(state.range(0)));
  f.Frame();
  for (auto _ : state) f.Frame();
  state.counters["objects"] = static_cast<double>(f.DrawnObjects());
}
BENCHMARK(BM_ProxyFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  StartEngine();
  const int rounds = peer_compare::Rounds(5);
  CompareFrames(rounds);
  CompareFormReads(peer_compare::Rounds(3));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
