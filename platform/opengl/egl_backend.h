// State of the OpenGL platform over EGL, shared by its modules (not for use outside
// platform/opengl).
#pragma once

// Keep Xlib's macros out of everything that includes this header.
#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/opengl/gl_platform.h"
#include "platform/opengl/wgl_types.h"

namespace platform::gl {

struct TFormatInfo {
  EGLConfig Config = nullptr;
  TPixelFormatDescriptor Pfd;
  int32_t Samples = 0;
  int32_t SampleBuffers = 0;
  bool Window = false;   // double-buffered window format
  bool Pbuffer = false;  // single-buffered pbuffer format
  int32_t MaxPbufferWidth = 0;
  int32_t MaxPbufferHeight = 0;
  int32_t MaxPbufferPixels = 0;
};

// A native window's drawable; shared by every device got for that window.
struct TWindowRecord {
  TNativeWindow Window = 0;
  int32_t Format = 0;
  EGLSurface Surface = EGL_NO_SURFACE;
  int32_t Devices = 0;
};

enum class TDeviceKind { dkWindow, dkUtility, dkPbuffer };

}  // namespace platform::gl

struct platform::gl::TGLDevice {
  TDeviceKind Kind = TDeviceKind::dkUtility;
  TWindowRecord* Window = nullptr;
  TGLPbuffer* PBuffer = nullptr;
  int32_t Format = 0;  // utility devices only; windows and pbuffers keep their own
};

struct platform::gl::TGLRenderContext {
  EGLContext Context = EGL_NO_CONTEXT;
  int32_t Format = 0;
};

struct platform::gl::TGLPbuffer {
  EGLSurface Surface = EGL_NO_SURFACE;
  int32_t Format = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::unique_ptr<TGLDevice> DC;
  bool DCHandedOut = false;
};

namespace platform::gl {

struct TBackend {
  EGLDisplay Dpy = EGL_NO_DISPLAY;
  Display* XDisplay = nullptr;
  EGLContext Root = EGL_NO_CONTEXT;
  bool NoConfigContext = false;
  bool Surfaceless = false;
  TGLDriverInfo Info;
  std::vector<TFormatInfo> Formats;
  std::set<TGLDevice*> Devices;
  std::set<TGLRenderContext*> Contexts;
  std::set<TGLPbuffer*> Pbuffers;
  std::map<TNativeWindow, std::unique_ptr<TWindowRecord>> Windows;
  int32_t SwapInterval = 1;
  std::recursive_mutex Lock;
};

// The backend, opening the surfaceless display on first use; null when that fails (the
// reason is in GetLastError).
TBackend* Backend();
// The format record, or null (sets ERROR_INVALID_PIXEL_FORMAT).
const TFormatInfo* FormatInfo(TBackend& B, int32_t Format);
// A live device: a window or utility device not yet released, or the device of a pbuffer
// while it is handed out (between wglGetPbufferDCARB and wglReleasePbufferDCARB).
bool KnownDevice(TBackend& B, HGLDC DC);
// The device's format: the window's, the pbuffer's or the utility device's own.
int32_t DeviceFormat(const TGLDevice& DC);
// The drawable a context renders to on this device (EGL_NO_SURFACE for utility devices).
EGLSurface DeviceSurface(const TGLDevice& DC);
// Records the current EGL error as the thread's last error.
void SetLastEGLError();
// Current context and device of the calling thread, as wglMakeCurrent left them.
HGLRC& ThreadCurrentRC();
HGLDC& ThreadCurrentDC();

}  // namespace platform::gl
