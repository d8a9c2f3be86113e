// The baker's window on an X display (run under xvfb-run): the time from the program's
// start-up (and from the process's start) to the first frame of the 3D view that shows the
// uploaded texture, and frames
// per second while a left drag orbits the camera. Without a display both skip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/main_window.h"
#include "app/program_start.h"
#include "bench_runtime_dir.h"
#include "engine3d/viewer/scene_viewer.h"
#include "platform/gui/application.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/timer.h"
#include "platform/opengl/gl_platform.h"
#include "platform/system/registry.h"

namespace {

using Clock = std::chrono::steady_clock;

app::TMainFrm* GForm = nullptr;
platform::TTimer* GTick = nullptr;
double GStartupSeconds = 0;
double GSinceProcessStart = -1;
std::string GFailure;

// Seconds since the process began (Linux: /proc), or -1 when unknown.
double SecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat"), uptime("/proc/uptime");
  std::string line;
  double up = 0;
  if (!std::getline(stat, line) || !(uptime >> up)) return -1;
  // Field 22 (start time in clock ticks after boot) follows the command name's ")".
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  unsigned long long ticks = 0;
  if (!(rest >> ticks)) return -1;
  const long hz = sysconf(_SC_CLK_TCK);
  return hz > 0 ? up - static_cast<double>(ticks) / hz : -1;
}

int Frames() { return GForm->GLSceneViewer1->Buffer()->FrameCount(); }

template <class F>
bool PumpUntil(F Condition, int Rounds = 20000) {
  for (int i = 0; i < Rounds; ++i) {
    if (Condition()) return true;
    platform::Application->HandleMessage();
  }
  return Condition();
}

// Starts the program and shows its window once per process; the first call is timed.
bool EnsureWindow() {
  if (GForm) return true;
  if (!GFailure.empty()) return false;
  if (!std::getenv("DISPLAY")) {
    GFailure = "no X display (run under xvfb-run)";
    return false;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  UsePrivateRuntimeDir();
  // The settings stay in memory, away from the user's own.
  platform::SetRegistryStoreForTesting(std::make_shared<platform::TMemoryRegistryStore>());
  const auto start = Clock::now();
  app::ProgramStartup();
  platform::Application->Initialize();
  GForm = new app::TMainFrm(nullptr);
  GForm->AfterConstruction();
  GTick = new platform::TTimer(nullptr);  // keeps the loop turning for idle uploads
  GTick->SetInterval(1);
  GTick->OnTimer = [](platform::TObject*) {};
  GForm->Show();
  if (!PumpUntil([] { return Frames() > 0 && !GForm->TextureDirty; })) {
    GFailure = "the 3D view drew no frame";
    return false;
  }
  // The frame after the upload is the first that shows the texture.
  const int uploaded = Frames();
  GForm->GLSceneViewer1->Invalidate();
  if (!PumpUntil([&] { return Frames() > uploaded; })) {
    GFailure = "the 3D view drew no frame after the upload";
    return false;
  }
  GStartupSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  GSinceProcessStart = SecondsSinceProcessStart();
  if (!platform::gl::OpenGLPlatformHasWindows()) {
    GFailure = "OpenGL does not run on the X display";
    return false;
  }
  return true;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  if (!EnsureWindow()) {
    state.SkipWithError(GFailure.c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(GStartupSeconds);
  state.counters["startup_ms"] = GStartupSeconds * 1000;
  // Includes loading the program and its libraries (clock-tick resolution).
  if (GSinceProcessStart >= 0) state.counters["since_exec_ms"] = GSinceProcessStart * 1000;
}

void BM_OrbitFrames(benchmark::State& state) {
  if (!EnsureWindow()) {
    state.SkipWithError(GFailure.c_str());
    return;
  }
  engine3d::TGLSceneViewer* view = GForm->GLSceneViewer1;
  const int x0 = view->ClientWidth() / 2, y0 = view->ClientHeight() / 2;
  platform::InjectMouseDown(view, platform::TMouseButton::mbLeft, x0, y0);
  int step = 0;
  for (auto _ : state) {
    // Back and forth across the view, three pixels a frame.
    ++step;
    const int x = x0 + ((step / 40) % 2 ? 40 - step % 40 : step % 40) * 3;
    const int before = Frames();
    platform::InjectMouseMove(view, x, y0, {platform::TShiftStateItem::ssLeft});
    if (!PumpUntil([&] { return Frames() > before; })) {
      state.SkipWithError("the view stopped drawing");
      break;
    }
  }
  platform::InjectMouseUp(view, platform::TMouseButton::mbLeft, x0, y0);
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
