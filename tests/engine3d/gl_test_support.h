// Helpers shared by the OpenGL tests: a private runtime directory for EGL and pixel reads.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace gltest {

// EGL and Mesa want a private runtime directory; give the process one when it has none.
inline void EnsureRuntimeDir() {
  if (std::getenv("XDG_RUNTIME_DIR")) return;
  std::string dir = "/tmp/ravelt-gl-XXXXXX";
  if (mkdtemp(dir.data())) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

}  // namespace gltest

#include "platform/opengl/gl_platform.h"
#include "platform/opengl/pixel_format.h"
#include "platform/opengl/wgl_context.h"

namespace gltest {

// A small pbuffer with its own context, current while the object lives.
class TLiveGLContext {
public:
  explicit TLiveGLContext(int32_t Width = 16, int32_t Height = 16) {
    using namespace platform::gl;
    EnsureRuntimeDir();
    Utility = CreateUtilityDC();
    const int32_t attribs[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_COLOR_BITS_ARB, 32, WGL_DEPTH_BITS_ARB, 24, 0};
    int32_t format = 0;
    uint32_t n = 0;
    if (!Utility || !wglChoosePixelFormatARB(Utility, attribs, nullptr, 1, &format, &n) || n == 0) return;
    PBuffer = wglCreatePbufferARB(Utility, format, Width, Height, nullptr);
    if (!PBuffer) return;
    DC = wglGetPbufferDCARB(PBuffer);
    RC = wglCreateContext(DC);
    Ok = RC && wglMakeCurrent(DC, RC);
  }
  ~TLiveGLContext() {
    using namespace platform::gl;
    wglMakeCurrent(nullptr, nullptr);
    if (RC) wglDeleteContext(RC);
    if (PBuffer) {
      wglReleasePbufferDCARB(PBuffer, DC);
      wglDestroyPbufferARB(PBuffer);
    }
    if (Utility) ReleaseDC(Utility);
  }
  TLiveGLContext(const TLiveGLContext&) = delete;
  TLiveGLContext& operator=(const TLiveGLContext&) = delete;

  bool Ok = false;
  platform::gl::HGLDC Utility = nullptr;
  platform::gl::HPBUFFERARB PBuffer = nullptr;
  platform::gl::HGLDC DC = nullptr;
  platform::gl::HGLRC RC = nullptr;
};

}  // namespace gltest

#include "engine3d/opengl/gl_capabilities.h"

namespace gltest {

// Keeps the process-wide capability flags of the driver for the tests that set their own.
class TKeepGLFlags {
public:
  TKeepGLFlags() : FGL(engine3d::GLFlags), FGLU(engine3d::GLUFlags), FWGL(engine3d::WGLFlags) {}
  ~TKeepGLFlags() {
    engine3d::GLFlags = FGL;
    engine3d::GLUFlags = FGLU;
    engine3d::WGLFlags = FWGL;
  }

private:
  engine3d::TGLFlags FGL;
  engine3d::TGLUFlags FGLU;
  engine3d::TWGLFlags FWGL;
};

}  // namespace gltest
