// Loading vector objects: an IEV stream of 80,000 seeded mixed objects (lines, boxes,
// ellipses, texts, polylines) read from memory into a vector view (target: under a second),
// and 80,000 objects appended one by one. The object count after each load shows a fast but
// wrong build.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging_bench_support.h"
#include "platform/gui/forms.h"
#include "platform/rtl/stream.h"

namespace {

using namespace imaging;

// The scene appends seeded records to a view once, saves them to a memory stream and empties the
// view; the load benchmark then reads that stream again and again. The append benchmark shares the
// same view but clears it itself, so neither depends on what the other left behind.
constexpr int32_t kObjects = 80000;

struct TScene {
  platform::TForm* Form = nullptr;
  TVoradIrVect* View = nullptr;
  platform::TMemoryStream Stream;

  TScene() {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(700);
    Form->SetClientHeight(500);
    View = new TVoradIrVect(Form);
    View->SetBounds(0, 0, 640, 480);
    View->SetParent(Form);
    if (!View->GetIEBitmap()->Allocate(640, 480, ie24RGB)) std::abort();
    View->ObjAutoUndo = false;
    std::mt19937 rng(20261213);
    for (int32_t i = 0; i < kObjects; ++i) View->AppendObject(Record(rng, i));
    // The stream is written while the view holds all the objects; clearing it first would save an
    // empty set.
    View->SaveToStreamIEV(Stream);
    View->RemoveAllObjects();
  }
  ~TScene() { delete Form; }

  // The kind follows I % 5, so I = 8 gives the text "Object 8". Polylines take four more numbers
  // from Rng than the others, so the same stream needs the same seed and the same order of calls.
  static TIEVObjectRec Record(std::mt19937& Rng, int32_t I) {
    auto coord = [&](int32_t Range) { return int32_t(Rng() % uint32_t(Range)); };
    TIEVObjectRec r;
    const int32_t x = coord(500), y = coord(400);
    r.X1 = x, r.Y1 = y, r.X2 = x + 10 + coord(100), r.Y2 = y + 10 + coord(60);
    r.PenColor = TColor(Rng() & 0xFFFFFF);
    r.BrushColor = TColor(Rng() & 0xFFFFFF);
    switch (I % 5) {
      case 0: r.Kind = ievkLINE; break;
      case 1: r.Kind = ievkBOX; break;
      case 2: r.Kind = ievkELLIPSE; break;
      case 3:
        r.Kind = ievkTEXT;
        r.Text = "Object " + std::to_string(I);
        break;
      default:
        r.Kind = ievkPOLYLINE;
        r.PolyPoints = {{0, 0}, {coord(50), coord(50)}, {coord(50), coord(50)}};
        r.PolyBaseX2 = r.PolyBaseY2 = 50;
        break;
    }
    return r;
  }

  void Load() {
    // Saving and each load move the position on, so without the rewind a load would not start at
    // the beginning of the stream.
    Stream.SetPosition(0);
    View->LoadFromStreamIEV(Stream);
  }
};

TScene* Scene = nullptr;

void BM_LoadVectorStream80k(benchmark::State& state) {
  for (auto _ : state) Scene->Load();
  state.counters["objects"] = double(Scene->View->ObjectsCount());
  state.counters["stream KB"] = double(Scene->Stream.Size()) / 1024;
}
BENCHMARK(BM_LoadVectorStream80k)->Unit(benchmark::kMillisecond);

// One box record, since 1 % 5 is 1, is built up front and appended each time, so making records is
// not timed. Clearing happens while the clock is paused, and the objects of the last iteration
// stay for the counter.
void BM_AppendObjects80k(benchmark::State& state) {
  std::mt19937 rng(7);
  const TIEVObjectRec r = TScene::Record(rng, 1);
  for (auto _ : state) {
    state.PauseTiming();
    Scene->View->RemoveAllObjects();
    state.ResumeTiming();
    for (int32_t i = 0; i < kObjects; ++i) Scene->View->AppendObject(r);
  }
  state.counters["objects"] = double(Scene->View->ObjectsCount());
}
BENCHMARK(BM_AppendObjects80k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return imaging_bench::RunViewBenchmarks(
      argc, argv, [] { Scene = new TScene; }, [] { delete Scene; });
}
