/*
 * Fills the shared GL table by name, asking the registered overrides first and the platform's WGL
 * lookup second, so a context must be current when the table is loaded. Separately it holds two
 * library handles, which are kept both set or both null between calls; loading them does not touch
 * the table.
 */
#include "engine3d/opengl/gl_entry_points.h"

#include <map>

#include "platform/opengl/gl_platform.h"

namespace engine3d {

TGLEntryPoints GL;

namespace {

void* GLLibraryHandle = nullptr;
void* GLULibraryHandle = nullptr;

// Built on first use, so an override can be registered even during static initialisation.
std::map<std::string, void*>& Overrides() {
  static std::map<std::string, void*> overrides;
  return overrides;
}

}  // namespace

void* GetGLProcAddress(const char* Name) {
  auto it = Overrides().find(Name);
  if (it != Overrides().end()) return it->second;
  return platform::gl::wglGetProcAddress(Name);
}

// The table itself is unchanged until the next load.
void OverrideGLProcAddress(const std::string& Name, void* Proc) {
  if (Proc)
    Overrides()[Name] = Proc;
  else
    Overrides().erase(Name);
}

void LoadGLEntryPoints() {
// A name not found overwrites its member with null, so no pointer survives from the previous
// context.
#define ENGINE3D_LOAD(t, n) GL.n = reinterpret_cast<t>(GetGLProcAddress(#n));
  ENGINE3D_GL_LOOKED_UP_ENTRY_POINTS(ENGINE3D_LOAD)
#undef ENGINE3D_LOAD
  LoadWGLEntryPoints();
}

void LoadWGLEntryPoints() {
#define ENGINE3D_LOAD_WGL(n) GL.n = reinterpret_cast<decltype(GL.n)>(GetGLProcAddress(#n));
  ENGINE3D_WGL_ENTRY_POINTS(ENGINE3D_LOAD_WGL)
#undef ENGINE3D_LOAD_WGL
}

void InitOpenGL1x() {
#if defined(__i386__) || defined(__x86_64__)
  const uint16_t word = 0x133F;
  __asm__ __volatile__("fldcw %0" : : "m"(word));
#endif
}

void DoneOpenGL1x() { UnloadOpenGLLibraries(); }

uint16_t X87ControlWord() {
  uint16_t word = 0;
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
#endif
  return word;
}

bool IsMesaDriver() { return GetGLProcAddress("glResizeBuffersMESA") != nullptr; }

bool OpenGLLibrariesLoaded() { return GLLibraryHandle && GLULibraryHandle; }

bool EnsureOpenGLLoaded() {
  if (OpenGLLibrariesLoaded()) return true;
  return LoadOpenGLLibraries("OpenGL32.dll", "GLU32.dll");
}

// The old pair is released first, so a failed load leaves neither library held.
bool LoadOpenGLLibraries(const std::string& GLName, const std::string& GLUName) {
  UnloadOpenGLLibraries();
  GLLibraryHandle = platform::gl::LoadGLLibrary(GLName);
  GLULibraryHandle = platform::gl::LoadGLLibrary(GLUName);
  if (OpenGLLibrariesLoaded()) return true;
  UnloadOpenGLLibraries();
  return false;
}

// Clearing the handles makes a repeated call harmless.
void UnloadOpenGLLibraries() {
  if (GLLibraryHandle) platform::gl::FreeGLLibrary(GLLibraryHandle);
  if (GLULibraryHandle) platform::gl::FreeGLLibrary(GLULibraryHandle);
  GLLibraryHandle = nullptr;
  GLULibraryHandle = nullptr;
}

}  // namespace engine3d
