// Start-up and shut-down of the OpenGL platform, its last-error code, the OpenGL and GLU
// libraries and the run-time look-up of entry points.
//
// Everything renders through Mesa's EGL on one display per process: the surfaceless
// platform when no X display is given (tests, off-screen work), the X11 platform when the
// program shows windows. All contexts share display lists and textures with a hidden root
// context, because EGL can share only when a context is created.
#pragma once

#include <cstdint>
#include <string>

#include "platform/opengl/wgl_types.h"

typedef struct _XDisplay Display;

namespace platform::gl {

// Opens the display: X11 when XDisplay is given, surfaceless otherwise. Called once at
// start-up (or lazily by the first call that needs it, which opens the surfaceless
// display). True when the display and the root context exist; false leaves the reason in
// GetLastError. A second call with another X display fails with ERROR_INVALID_PARAMETER.
bool InitOpenGLPlatform(Display* XDisplay = nullptr);
// Destroys every remaining context, surface and the root context and closes the display.
void DoneOpenGLPlatform();
bool OpenGLPlatformReady();
// True when the display was opened on the X11 platform.
bool OpenGLPlatformHasWindows();
Display* OpenGLPlatformXDisplay();

// Facts about the driver behind the display, read from the root context.
struct TGLDriverInfo {
  std::string Vendor;
  std::string Renderer;
  std::string Version;
  // A software rasteriser (llvmpipe, softpipe): formats report no hardware acceleration.
  bool Software = false;
};
const TGLDriverInfo& GLDriverInfo();

// Last error of the calling thread, as the window system keeps it.
uint32_t GetLastError();
void SetLastError(uint32_t Code);
// Text of an error code ("EGL_BAD_MATCH: ...", "Invalid pixel format").
std::string SysErrorMessage(uint32_t Code);

// Loads one of the OpenGL libraries by the name the engine uses ("OpenGL32.dll",
// "GLU32.dll"; other names are taken as file names of shared objects). Null on failure.
void* LoadGLLibrary(const std::string& Name);
void FreeGLLibrary(void* Handle);

// The entry point of that name for the current context, or null. Unlike the raw EGL
// look-up (which returns a stub for any name), a name is answered only when the current
// context's version or extension list offers it; the WGL extension functions of this
// platform are answered whenever their extension is listed.
void* wglGetProcAddress(const char* Name);

}  // namespace platform::gl
