// Binary form streams on arbitrary bytes, read into a root as a form is, and into a scene as
// its own form: scenes with their objects, behaviours and effects, materials, textures,
// libraries and viewers. A stream must load or raise a platform exception, leaving nothing it
// created behind (a leak shows under ASan); what loaded into the root must write, read back and
// write the same bytes again; its scenes are then drawn, in one memory context the run keeps
// (proxies draw their masters, which may hold proxies; textures upload their images, whose
// sizes the form gives). The objects'
// binary form data ("CubeSize", "PointParams", "Color", coordinates) is also read directly:
// each reads its fixed size or raises, never past the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine3d/base/color.h"
#include "engine3d/base/coordinates.h"
#include "engine3d/objects/cube.h"
#include "engine3d/objects/points.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/texture/gl_texture.h"
#include "form_stream_support.h"
#include "platform/rtl/stream.h"
#include "scene_count_check.h"

namespace {

engine3d::TGLWin32Context* gContext = nullptr;

// Draws the objects of every scene Root holds, as a frame's pass would (without a camera):
// within the scenes' budgets whatever the form asks for. The budgets are lowered (cVertexBudget
// and cProxiedBudget a scene, cBlankBudget for the blank images) so that an input draws in a
// moment on the software driver under the sanitizers; they hold as the default ones do, and a
// drawing that escapes them shows as a slow or large input. What a scene keeps of what it draws
// must be what a walk of its tree finds. What a drawing raises ends it; the context is left as
// it was for the next input.
constexpr int64_t cVertexBudget = int64_t{1} << 16;
constexpr int64_t cProxiedBudget = int64_t{1} << 14;
constexpr int64_t cBlankBudget = int64_t{16} << 20;
void DrawScenes(platform::TComponent& Root) {
  using namespace engine3d;
  if (!gContext) return;
  for (int32_t i = 0; i < Root.ComponentCount(); ++i) {
    auto* scene = dynamic_cast<TGLScene*>(Root.Components(i));
    if (!scene) continue;
    scenecheck::CheckSceneCounts(*scene);
    scene->GeneratedVertexBudget = cVertexBudget;
    scene->ProxiedObjectBudget = cProxiedBudget;
    TRenderContextInfo rci;
    ClearRenderContextInfo(rci);
    rci.scene = scene;
    rci.stateCache = &gContext->GLStates();
    rci.objectsSorting = scene->ObjectsSorting() == osInherited ? osNone : scene->ObjectsSorting();
    rci.visibilityCulling = scene->VisibilityCulling() == vcInherited ? vcNone : scene->VisibilityCulling();
    GL.glMatrixMode(GL_MODELVIEW);
    GLint depth = 0;
    GL.glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    try {
      scene->Objects()->Render(rci);
    } catch (const platform::Exception&) {
    }
    GLint after = 0;
    GL.glMatrixMode(GL_MODELVIEW);
    GL.glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    for (; after > depth; --after) GL.glPopMatrix();
    DrainGLErrors();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    static std::string dir = "/tmp/ravelt-fuzz-XXXXXX";
    if (mkdtemp(dir.data())) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  formfuzz::InitFormClasses();
  engine3d::InitGLWin32Context();
  engine3d::TGLTexture::BlankImageBudget = cBlankBudget;
  gContext = new engine3d::TGLWin32Context();
  gContext->CreateMemoryContext(nullptr, 16, 16, 1);
  gContext->Activate();
  return 0;
}

namespace {

template <class Read>
void Try(const uint8_t* data, size_t size, Read R) {
  platform::TMemoryStream s;
  if (size) s.WriteBuffer(data, static_cast<int64_t>(size));
  s.SetPosition(0);
  try {
    R(s);
  } catch (const platform::Exception&) {
  }
}

void ReadWholeForm(const std::string& Bytes) {
  std::string written;
  {
    platform::TComponent root(nullptr);
    try {
      formfuzz::ReadForm(Bytes, root);
    } catch (const platform::Exception&) {
      if (root.ComponentCount() != 0) std::abort();  // a refused form left something built
      return;
    }
    written = formfuzz::WriteForm(root);
  }
  platform::TComponent again(nullptr);
  formfuzz::ReadForm(written, again);  // what we wrote must read
  if (formfuzz::WriteForm(again) != written) std::abort();
  DrawScenes(again);
}

// The stream as a scene's own form: the scene reads it with its owner as the root, so what
// the stream holds belongs to the owner; a refused stream leaves the owner with the scene alone.
void ReadIntoScene(const std::string& Bytes) {
  platform::TComponent owner(nullptr);
  auto* scene = new engine3d::TGLScene(&owner);
  try {
    formfuzz::ReadForm(Bytes, *scene);
  } catch (const platform::Exception&) {
    if (owner.ComponentCount() != 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadWholeForm(std::string(reinterpret_cast<const char*>(data), size));
  // The textures the form sized, uploaded without pixels, gave their reserve back when they went.
  if (engine3d::TGLTexture::BlankImagesReserved() != 0) std::abort();
  ReadIntoScene(std::string(reinterpret_cast<const char*>(data), size));
  Try(data, size, [](platform::TStream& s) {
    engine3d::TGLCube cube(nullptr);
    cube.ReadCubeSize(s);
    (void)cube.HalfExtents();
  });
  Try(data, size, [](platform::TStream& s) {
    engine3d::TGLPointParameters p(nullptr);
    p.ReadData(s);
    (void)p.PointParamsStored();
  });
  Try(data, size, [](platform::TStream& s) {
    engine3d::TGLColor c(nullptr);
    c.ReadData(s);
  });
  Try(data, size, [](platform::TStream& s) {
    engine3d::TGLCoordinates3 c(nullptr);
    c.ReadData(s);
  });
  return 0;
}
