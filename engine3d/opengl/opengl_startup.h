// Start-up and shut-down of the engine's OpenGL binding, in the order they must run.
#pragma once

namespace engine3d {

// The binding's start-up steps in the engine's order: InitOpenGL1x (the x87 control word),
// InitGLContexts (the context manager), InitTexCoordMapping (the null mapping),
// InitGLWin32Context (the context class). The engine's full sequence may call them one by
// one between the other modules' steps instead. The OpenGL platform opens its display on
// first use (surfaceless); a program that shows windows calls
// platform::gl::InitOpenGLPlatform with its X display before any of this.
void InitEngineOpenGL();
// The shut-down steps in reverse order: the detected driver is forgotten, the manager
// terminated, the wrappers' unit list and the OpenGL libraries released.
void DoneEngineOpenGL();

}  // namespace engine3d
