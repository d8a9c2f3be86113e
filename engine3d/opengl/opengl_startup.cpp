/*
 * Runs the start-up steps of the OpenGL binding and undoes them in exactly the opposite order, so
 * each module outlives the ones started after it.
 */
#include "engine3d/opengl/opengl_startup.h"

#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "engine3d/opengl/tex_coord_mapping.h"

namespace engine3d {

void InitEngineOpenGL() {
  InitOpenGL1x();
  InitGLContexts();
  InitTexCoordMapping();
  InitGLWin32Context();
}

void DoneEngineOpenGL() {
  DoneGLWin32Context();
  DoneTexCoordMapping();
  DoneGLContexts();
  DoneOpenGL1x();
}

}  // namespace engine3d
