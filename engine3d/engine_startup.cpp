/*
 * Brings the engine's modules up in one fixed order and takes them down in exactly the reverse.
 * One table pairs each module's start with its shut-down, and both directions walk that same
 * table, so a new module needs a single entry placed after whatever it depends on. A use count
 * shared by InitEngine3D and FinalEngine3D lets calls nest: only the first start and the last
 * paired shut-down run the steps.
 */
#include "engine3d/engine_startup.h"

#include "engine3d/base/color.h"
#include "engine3d/cadencer/cadencer.h"
#include "engine3d/base/coordinates.h"
#include "engine3d/base/file_io.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_lists.h"
#include "engine3d/base/xcollection.h"
#include "engine3d/material/material_startup.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/objects/objects_startup.h"
#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "engine3d/scene/scene_startup.h"
#include "engine3d/texture/texture_startup.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "engine3d/viewer/scene_viewer.h"

namespace engine3d {

TEngineStepHook OnEngineStep = nullptr;

namespace {
// InitEngine3D calls not yet paired by FinalEngine3D; steps run only as it leaves zero or returns
// to it.
int32_t GEngineUseCount = 0;
}

const std::vector<TEngineStartupStep>& EngineStartupSteps() {
  // Function-local so that nothing runs before main.
  static const std::vector<TEngineStartupStep> steps = {
      {"GLCrossPlatform", InitApplicationFileIO, FinalApplicationFileIO},
      {"VectorGeometry", InitVectorGeometry, FinalVectorGeometry},
      {"PersistentClasses", InitPersistentClasses, FinalPersistentClasses},
      {"XCollection", InitXCollection, FinalXCollection},
      {"VectorLists", InitVectorLists, FinalVectorLists},
      {"OpenGL1x", InitOpenGL1x, DoneOpenGL1x},
      {"GLContext", InitGLContexts, DoneGLContexts},
      {"GLColor", InitGLColor, FinalGLColor},
      {"GLCoordinates", InitGLCoordinates, FinalGLCoordinates},
      {"XOpenGL", InitTexCoordMapping, DoneTexCoordMapping},
      {"GLTexture", InitEngineTextures, FinalEngineTextures},
      {"GLMaterial", InitEngineMaterials, FinalEngineMaterials},
      {"GLSceneGraph",
       [] {
         InitSceneGraph();
         InitGLOffscreenViewers();
       },
       [] {
         // This entry covers two modules, so their reverse order has to be kept by hand here.
         FinalGLOffscreenViewers();
         DoneSceneGraph();
       }},
      {"GLWin32Context", InitGLWin32Context, DoneGLWin32Context},
      {"GLWin32Viewer", InitGLSceneViewer, DoneGLSceneViewer},
      {"GLObjects", InitGLObjects, FinalGLObjects},
      {"GLCadencer", InitGLCadencer, FinalGLCadencer},
      {"GLMesh", InitGLMesh, FinalGLMesh},
      {"GLVectorFileObjects", InitGLVectorFileObjects, FinalGLVectorFileObjects},
  };
  return steps;
}

void InitEngine3D() {
  // The count rises before the steps run, so a nested call made by a step returns at once.
  if (GEngineUseCount++ > 0) return;
  for (const TEngineStartupStep& s : EngineStartupSteps()) {
    if (OnEngineStep) OnEngineStep(s.Module, true);
    s.Init();
  }
}

void FinalEngine3D() {
  // An unpaired call stops at zero without decrementing, so the count cannot go negative. After
  // two starts, the first call takes 2 to 1 and returns; the second reaches 0 and shuts down.
  if (GEngineUseCount == 0 || --GEngineUseCount > 0) return;
  const auto& steps = EngineStartupSteps();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (OnEngineStep) OnEngineStep(it->Module, false);
    if (it->Final) it->Final();
  }
}

}  // namespace engine3d
