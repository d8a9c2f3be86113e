// Frames per second of a scene like the application's: one object of 2048 textured, lit
// triangles (a 1024 x 1024 texture uploaded once), an omni light at the camera, rendered
// headless through a scene buffer's memory context at 800 x 600 and 1920 x 1080. Each
// frame ends with glFinish so that the time is the driver's real work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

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

namespace {

using namespace engine3d;

constexpr int32_t cGrid = 32;  // 32 x 32 quads = 2048 triangles
constexpr int32_t cTextureSize = 1024;

// A wavy sheet of textured triangles; the texture is made and uploaded on the first build.
class TTexturedSheet : public TGLBaseSceneObject {
public:
  using TGLBaseSceneObject::TGLBaseSceneObject;
  ~TTexturedSheet() override = default;

  void BuildGeometry(TRenderContextInfo& rci) override {
    if (!Texture) Upload();
    rci.stateCache->EnableState(gsTexture2D);
    rci.stateCache->BindTextureCached(0, GL_TEXTURE_2D, Texture->Handle());
    GL.glBegin(GL_TRIANGLES);
    auto vertex = [](int32_t i, int32_t j) {
      const float u = static_cast<float>(i) / cGrid, v = static_cast<float>(j) / cGrid;
      const float z = 0.1f * std::sin(u * 12) * std::cos(v * 9);
      GL.glTexCoord2f(u, v);
      GL.glNormal3f(-1.2f * std::cos(u * 12) * std::cos(v * 9) * 0.1f, 0.9f * std::sin(u * 12) * std::sin(v * 9) * 0.1f, 1);
      GL.glVertex3f(u * 2 - 1, v * 2 - 1, z);
    };
    for (int32_t j = 0; j < cGrid; ++j)
      for (int32_t i = 0; i < cGrid; ++i) {
        vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1);
        vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1);
      }
    GL.glEnd();
    rci.stateCache->DisableState(gsTexture2D);
  }

  std::unique_ptr<TGLTextureHandle> Texture;

private:
  void Upload() {
    Texture = std::make_unique<TGLTextureHandle>();
    Texture->AllocateHandle();
    GL.glBindTexture(GL_TEXTURE_2D, Texture->Handle());
    std::vector<uint8_t> texels(static_cast<size_t>(cTextureSize) * cTextureSize * 4);
    for (int32_t y = 0; y < cTextureSize; ++y)
      for (int32_t x = 0; x < cTextureSize; ++x) {
        uint8_t* p = &texels[(static_cast<size_t>(y) * cTextureSize + x) * 4];
        p[0] = static_cast<uint8_t>(x ^ y);
        p[1] = static_cast<uint8_t>(x * 3);
        p[2] = static_cast<uint8_t>(y * 5);
        p[3] = 255;
      }
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cTextureSize, cTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    texels.data());
  }
};

void StartEngine() {
  static bool started = false;
  if (started) return;
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    std::string dir = "/tmp/ravelt-bench-XXXXXX";
    if (mkdtemp(dir.data())) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  InitEngineBase();
  InitEngineOpenGL();
  started = true;
}

void BM_SceneFrames(benchmark::State& state) {
  StartEngine();
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  TGLScene scene(nullptr);
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  camera->Position()->SetPoint(0, 0, 3);
  camera->AddNewChild<TGLLightSource>()->SetLightStyle(lsOmni);
  auto* sheet = scene.Objects()->AddNewChild<TTexturedSheet>();
  sheet->SetTurnAngle(20);
  auto buffer = std::make_unique<TGLSceneBuffer>();
  buffer->Resize(w, h);
  try {
    buffer->CreateContext(nullptr, true, 1);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  buffer->SetCamera(camera);
  buffer->WrapUpRendering = [](platform::TObject*, TRenderContextInfo&) { GL.glFinish(); };
  buffer->Render();  // compiles the list and uploads the texture
  for (auto _ : state) buffer->Render();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  buffer->RenderingContext()->Activate();
  sheet->DestroyHandles();
  sheet->Texture.reset();
  buffer->RenderingContext()->Deactivate();
}

BENCHMARK(BM_SceneFrames)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
