// Start-up and shut-down of the engine's OpenGL binding, in the order they must run.
#pragma once

namespace engine3d {

// Registers the rendering context class with a new context manager and puts the
// texture-coordinate wrappers on the null mapping. The OpenGL platform opens its display
// on first use (surfaceless); a program that shows windows calls
// platform::gl::InitOpenGLPlatform with its X display before this.
void InitEngineOpenGL();
// Terminates the context manager, forgets the detected driver, releases the wrappers' unit
// list and the OpenGL libraries.
void DoneEngineOpenGL();

}  // namespace engine3d
