// Frames per second of a scene like the application's: one object of 2048 textured, lit
// triangles (a 1024 x 1024 texture uploaded once), an omni light at the camera, rendered
// headless through a scene buffer's memory context at 800 x 600 and 1920 x 1080. Each
// frame ends with glFinish so that the time is the driver's real work. With an X display
// (xvfb-run), the same scene is also drawn through a viewer into its window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_runtime_dir.h"
#include "engine3d/base/base_startup.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/opengl_startup.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/viewer/scene_viewer.h"
#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/opengl/gl_platform.h"

namespace {

using namespace engine3d;

// Times repeated renders of one textured sheet, either headless or inside a viewer's window. Both
// benchmarks get the same scene from BuildScene, hook glFinish into WrapUpRendering and render
// once before the timed loop, so the texture upload inside BuildGeometry stays out of the
// measurement. Afterwards the buffer's context must be active while the sheet's handles and
// texture are released. OpenGL platform state is shared by the whole process, so a window run
// cannot follow a headless one that opened the platform without windows.
constexpr int32_t cGrid = 32;  // 32 x 32 quads = 2048 triangles
constexpr int32_t cTextureSize = 1024;

// A wavy sheet of textured triangles; the texture is made and uploaded on the first build.
class TTexturedSheet : public TGLBaseSceneObject {
public:
  using TGLBaseSceneObject::TGLBaseSceneObject;
  ~TTexturedSheet() override = default;

  void BuildGeometry(TRenderContextInfo& rci) override {
    // Upload makes GL calls, so it waits until a build, when a context has to be current anyway. A
    // later build finds Texture set and reuses it.
    if (!Texture) Upload();
    rci.stateCache->EnableState(gsTexture2D);
    rci.stateCache->BindTextureCached(0, GL_TEXTURE_2D, Texture->Handle());
    GL.glBegin(GL_TRIANGLES);
    // Maps a grid corner to the sheet: (32, 0) gives u = 1, v = 0 and so x = 1, y = -1. Indices
    // run from 0 to cGrid inclusive, which makes 33 corners a side.
    auto vertex = [](int32_t i, int32_t j) {
      const float u = static_cast<float>(i) / cGrid, v = static_cast<float>(j) / cGrid;
      const float z = 0.1f * std::sin(u * 12) * std::cos(v * 9);
      GL.glTexCoord2f(u, v);
      GL.glNormal3f(-1.2f * std::cos(u * 12) * std::cos(v * 9) * 0.1f, 0.9f * std::sin(u * 12) * std::sin(v * 9) * 0.1f, 1);
      GL.glVertex3f(u * 2 - 1, v * 2 - 1, z);
    };
    // Each cell sends two triangles that share the diagonal from (i, j) to (i + 1, j + 1), both
    // counter-clockwise in the x-y plane: 32 x 32 x 6 = 6144 vertices.
    for (int32_t j = 0; j < cGrid; ++j)
      for (int32_t i = 0; i < cGrid; ++i) {
        vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1);
        vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1);
      }
    GL.glEnd();
    // Switched off again so that whatever is drawn next is not textured by accident.
    rci.stateCache->DisableState(gsTexture2D);
  }

  // Public because the benchmarks must reset it while a context is active. Left to the sheet's
  // destructor, it would be freed with the scene, after the buffer or viewer holding the context
  // has gone.
  std::unique_ptr<TGLTextureHandle> Texture;

private:
  void Upload() {
    Texture = std::make_unique<TGLTextureHandle>();
    Texture->AllocateHandle();
    GL.glBindTexture(GL_TEXTURE_2D, Texture->Handle());
    std::vector<uint8_t> texels(static_cast<size_t>(cTextureSize) * cTextureSize * 4);
    for (int32_t y = 0; y < cTextureSize; ++y)
      for (int32_t x = 0; x < cTextureSize; ++x) {
        // The bytes wrap at 256: x = 300, y = 5 gives 41, 132, 25 and an alpha of 255.
        uint8_t* p = &texels[(static_cast<size_t>(y) * cTextureSize + x) * 4];
        p[0] = static_cast<uint8_t>(x ^ y);
        p[1] = static_cast<uint8_t>(x * 3);
        p[2] = static_cast<uint8_t>(y * 5);
        p[3] = 255;
      }
    // Only level 0 is uploaded, and GL's default minifying filter wants mipmaps. Without this line
    // the texture would be incomplete and would not be sampled.
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cTextureSize, cTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    texels.data());
  }
};

TTexturedSheet* BuildScene(TGLScene& Scene, TGLCamera*& Camera);

void StartEngine() {
  // The benchmark library calls each benchmark function several times, but the engine must be set
  // up once per process.
  static bool started = false;
  if (started) return;
  UsePrivateRuntimeDir();
  InitEngineBase();
  InitEngineOpenGL();
  started = true;
}

void BM_SceneFrames(benchmark::State& state) {
  StartEngine();
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  TGLScene scene(nullptr);
  TGLCamera* camera = nullptr;
  TTexturedSheet* sheet = BuildScene(scene, camera);
  auto buffer = std::make_unique<TGLSceneBuffer>();
  buffer->Resize(w, h);
  // A machine without a usable OpenGL context reports a skipped run here instead of ending the
  // whole program.
  try {
    buffer->CreateContext(nullptr, true, 1);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  buffer->SetCamera(camera);
  // The hook runs as part of Render, so the wait for the driver is counted in each timed frame.
  buffer->WrapUpRendering = [](platform::TObject*, TRenderContextInfo&) { GL.glFinish(); };
  buffer->Render();  // compiles the list and uploads the texture
  for (auto _ : state) buffer->Render();
  // The library divides the count by the elapsed time: 500 frames in 2 seconds show as 250.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // GL names can only be deleted with their context current, and buffer is destroyed before scene
  // because it was declared later.
  buffer->RenderingContext()->Activate();
  sheet->DestroyHandles();
  sheet->Texture.reset();
  buffer->RenderingContext()->Deactivate();
}

// The scene of the headless run, built under a given root.
TTexturedSheet* BuildScene(TGLScene& Scene, TGLCamera*& Camera) {
  Camera = Scene.Objects()->AddNewChild<TGLCamera>();
  Camera->Position()->SetPoint(0, 0, 3);
  Camera->AddNewChild<TGLLightSource>()->SetLightStyle(lsOmni);
  auto* sheet = Scene.Objects()->AddNewChild<TTexturedSheet>();
  sheet->SetTurnAngle(20);
  return sheet;
}

void BM_SceneFramesInWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  // Qt picks its platform plugin when the application object is made, so this has to precede
  // InitGuiUnit. The 1 replaces any inherited value.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  StartEngine();
  if (!platform::Application) platform::InitGuiUnit();
  // A platform not yet opened is opened on the X display below, one opened without windows ends
  // the run, and one that already has windows, as on a repeated call, is used as it is.
  if (!platform::gl::OpenGLPlatformReady() || !platform::gl::OpenGLPlatformHasWindows()) {
    // The off-screen runs opened the platform without windows: this run needs its own process.
    if (platform::gl::OpenGLPlatformReady()) {
      state.SkipWithError("run alone (--benchmark_filter=InWindow) so OpenGL opens on the X display");
      return;
    }
    platform::gl::InitOpenGLPlatform(static_cast<Display*>(platform::TNativeWindowControl::NativeDisplay()));
  }
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  TGLScene scene(nullptr);
  TGLCamera* camera = nullptr;
  TTexturedSheet* sheet = BuildScene(scene, camera);
  auto* form = new platform::TForm(nullptr);
  form->SetClientWidth(w);
  form->SetClientHeight(h);
  auto* viewer = new TGLSceneViewer(form);
  viewer->SetBounds(0, 0, w, h);
  viewer->SetParent(form);
  viewer->SetCamera(camera);
  form->Show();
  // Pumps messages until the window has drawn its first frame, giving up after 200 rounds. Running
  // out is not itself an error: CanRender decides next.
  for (int i = 0; i < 200 && viewer->Buffer()->FrameCount() == 0; ++i) platform::Application->ProcessMessages();
  if (!viewer->CanRender()) {
    state.SkipWithError("the viewer has no OpenGL context");
    delete form;
    return;
  }
  viewer->Buffer()->WrapUpRendering = [](platform::TObject*, TRenderContextInfo&) { GL.glFinish(); };
  // Frames drawn while pumping ran without the glFinish hook, so one more with it comes before
  // timing.
  viewer->Buffer()->Render();
  for (auto _ : state) viewer->Buffer()->Render();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  viewer->Buffer()->RenderingContext()->Activate();
  sheet->DestroyHandles();
  sheet->Texture.reset();
  viewer->Buffer()->RenderingContext()->Deactivate();
  // The form owns the viewer and is deleted while scene, and so the camera the viewer uses, still
  // exists.
  delete form;
}

// Wall time is used because a frame may spend its time waiting in glFinish, which the thread's CPU
// time would miss.
BENCHMARK(BM_SceneFrames)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneFramesInWindow)
    ->Args({800, 600})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
