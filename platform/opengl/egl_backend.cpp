/*
 * Runs a single process-wide OpenGL backend on top of EGL and answers queries about its devices,
 * formats and errors. InitOpenGLPlatform, or else the first call of Backend, opens an X11 or
 * surfaceless display, creates a root context, reads the driver's strings and turns the display's
 * configurations into a numbered list of pixel formats. The backend sits in one slot that is
 * filled and emptied under a lock, while the last error and the current context and device are
 * kept per thread. DoneOpenGLPlatform tears it all down, after which the backend can be opened
 * anew.
 */
#include "platform/opengl/egl_backend.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "platform/rtl/numbers.h"

namespace platform::gl {

namespace {

// A static inside the function is built at first use, so the slot also works when called during
// the start-up of other static objects.
std::unique_ptr<TBackend>& BackendSlot() {
  static std::unique_ptr<TBackend> slot;
  return slot;
}

std::recursive_mutex& InitLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Separate for each thread: an error set on one thread is not seen on another, and EGL too keeps
// its current context per thread.
thread_local uint32_t tLastError = ERROR_SUCCESS;
thread_local HGLRC tCurrentRC = nullptr;
thread_local HGLDC tCurrentDC = nullptr;

// Compares whole words of a space-separated list. A plain substring search would find
// EGL_EXT_pixel_format inside EGL_EXT_pixel_format_float; here the lengths 20 and 26 differ, so it
// is no match. A null list, as a failed query gives, holds nothing.
bool HasToken(const char* List, const char* Name) {
  if (!List) return false;
  const size_t n = std::strlen(Name);
  for (const char* p = List; *p;) {
    while (*p == ' ') ++p;
    const char* e = p;
    while (*e && *e != ' ') ++e;
    if (size_t(e - p) == n && std::strncmp(p, Name, n) == 0) return true;
    p = e;
  }
  return false;
}

EGLint ConfigAttrib(EGLDisplay Dpy, EGLConfig C, EGLint Attr) {
  EGLint v = 0;
  // A failed query reads as 0, which the callers take as a missing capability or a size of none.
  if (!eglGetConfigAttrib(Dpy, C, Attr, &v)) return 0;
  return v;
}

uint8_t ShiftOf(int32_t Below) { return uint8_t(Below); }

// Formats from the display's configurations: OpenGL-renderable RGB configurations with
// channels of at most 8 bits and fixed-point components, without duplicates.
void BuildFormats(TBackend& B, bool HasFloatExt) {
  EGLint n = 0;
  // Asked twice: first for the count alone, then for the configurations. The second call may
  // return fewer, hence the second resize.
  eglGetConfigs(B.Dpy, nullptr, 0, &n);
  std::vector<EGLConfig> configs(size_t(std::max(n, 0)));
  if (n > 0) eglGetConfigs(B.Dpy, configs.data(), n, &n);
  configs.resize(size_t(std::max(n, 0)));

  using TKey = std::tuple<int, int, int, int, int, int, int, bool>;
  // The last part of the key tells window from pbuffer entries, so one configuration can give one
  // of each. Among configurations with equal keys the first one listed is kept.
  std::set<TKey> seen;
  std::vector<TFormatInfo> windows, pbuffers;
  for (EGLConfig c : configs) {
    if (!(ConfigAttrib(B.Dpy, c, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT)) continue;
    if (ConfigAttrib(B.Dpy, c, EGL_COLOR_BUFFER_TYPE) != EGL_RGB_BUFFER) continue;
    // Asked only where the extension exists: elsewhere the query would fail, read as 0 and throw
    // out every configuration.
    if (HasFloatExt &&
        ConfigAttrib(B.Dpy, c, EGL_COLOR_COMPONENT_TYPE_EXT) != EGL_COLOR_COMPONENT_TYPE_FIXED_EXT)
      continue;
    const int r = ConfigAttrib(B.Dpy, c, EGL_RED_SIZE), g = ConfigAttrib(B.Dpy, c, EGL_GREEN_SIZE),
              b = ConfigAttrib(B.Dpy, c, EGL_BLUE_SIZE), a = ConfigAttrib(B.Dpy, c, EGL_ALPHA_SIZE);
    // At most 8 bits a channel keeps the sum within 32 and each shift within 24, as a 32-bit pixel
    // needs.
    if (r > 8 || g > 8 || b > 8 || a > 8) continue;
    const int depth = ConfigAttrib(B.Dpy, c, EGL_DEPTH_SIZE), stencil = ConfigAttrib(B.Dpy, c, EGL_STENCIL_SIZE);
    const int samples = ConfigAttrib(B.Dpy, c, EGL_SAMPLES);
    const EGLint surfaces = ConfigAttrib(B.Dpy, c, EGL_SURFACE_TYPE);

    TFormatInfo f;
    f.Config = c;
    f.SampleBuffers = ConfigAttrib(B.Dpy, c, EGL_SAMPLE_BUFFERS);
    f.Samples = samples;
    TPixelFormatDescriptor& d = f.Pfd;
    d.iPixelType = PFD_TYPE_RGBA;
    d.cColorBits = uint8_t(r + g + b + a);
    d.cRedBits = uint8_t(r);
    d.cGreenBits = uint8_t(g);
    d.cBlueBits = uint8_t(b);
    d.cAlphaBits = uint8_t(a);
    // Channels are packed alpha, red, green, blue from the top, as in a 32-bit DIB.
    d.cBlueShift = 0;
    // Each shift is the number of bits below the channel: 8 bits each give green 8, red 16 and
    // alpha 24; a 5-6-5 layout gives green 5 and red 11.
    d.cGreenShift = ShiftOf(b);
    d.cRedShift = ShiftOf(b + g);
    d.cAlphaShift = ShiftOf(b + g + r);
    d.cDepthBits = uint8_t(depth);
    d.cStencilBits = uint8_t(stencil);
    d.iLayerType = PFD_MAIN_PLANE;
    d.dwFlags = PFD_SUPPORT_OPENGL;
    // Relies on OpenDisplay having set Info.Software before it calls BuildFormats.
    if (B.Info.Software) d.dwFlags |= PFD_GENERIC_FORMAT;

    // Without an X display there are no windows to draw to, so the list then holds pbuffer formats
    // only.
    if ((surfaces & EGL_WINDOW_BIT) && B.XDisplay) {
      if (seen.insert(TKey{r, g, b, a, depth, stencil, samples, true}).second) {
        TFormatInfo w = f;
        w.Window = true;
        w.Pfd.dwFlags |= PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER | PFD_SWAP_EXCHANGE;
        windows.push_back(w);
      }
    }
    if (surfaces & EGL_PBUFFER_BIT) {
      if (seen.insert(TKey{r, g, b, a, depth, stencil, samples, false}).second) {
        TFormatInfo p = f;
        p.Pbuffer = true;
        p.MaxPbufferWidth = ConfigAttrib(B.Dpy, c, EGL_MAX_PBUFFER_WIDTH);
        p.MaxPbufferHeight = ConfigAttrib(B.Dpy, c, EGL_MAX_PBUFFER_HEIGHT);
        p.MaxPbufferPixels = ConfigAttrib(B.Dpy, c, EGL_MAX_PBUFFER_PIXELS);
        pbuffers.push_back(p);
      }
    }
  }
  // Window formats first, as a display lists its on-screen formats before the others.
  B.Formats = std::move(windows);
  // The order settles the format numbers callers use, which are index + 1: after 3 window formats
  // the first pbuffer format is number 4.
  B.Formats.insert(B.Formats.end(), pbuffers.begin(), pbuffers.end());
}

// Lets a caller set the error and return false in one statement.
bool Fail(uint32_t Code) {
  SetLastError(Code);
  return false;
}

bool OpenDisplay(TBackend& B, Display* XDisplay) {
  // The function belongs to an extension, so it is looked up at run time and may be missing.
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return Fail(ERROR_NOT_SUPPORTED);
  B.XDisplay = XDisplay;
  // A null X display selects Mesa's surfaceless platform, which needs no window system.
  B.Dpy = XDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, XDisplay, nullptr)
                   : getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (B.Dpy == EGL_NO_DISPLAY) {
    SetLastEGLError();
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(B.Dpy, &major, &minor)) {
    // Here and in the failures below the error is fetched before any further EGL call, as
    // eglGetError reports on the latest call only and eglTerminate would replace it.
    SetLastEGLError();
    B.Dpy = EGL_NO_DISPLAY;
    return false;
  }
  // EGL starts each thread with OpenGL ES as its API; without this the root context would not be a
  // desktop OpenGL one. The binding holds for the calling thread only.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    SetLastEGLError();
    eglTerminate(B.Dpy);
    B.Dpy = EGL_NO_DISPLAY;
    return false;
  }
  const char* exts = eglQueryString(B.Dpy, EGL_EXTENSIONS);
  B.NoConfigContext = HasToken(exts, "EGL_KHR_no_config_context") || HasToken(exts, "EGL_MESA_configless_context");
  B.Surfaceless = HasToken(exts, "EGL_KHR_surfaceless_context");
  const bool floatExt = HasToken(exts, "EGL_EXT_pixel_format_float");

  // The root context: every later context shares with it, so all contexts share lists.
  const EGLint ctxAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  EGLConfig rootConfig = nullptr;
  if (!B.NoConfigContext) {
    EGLint n = 0;
    const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    // The call can succeed with no match, so the count is tested as well.
    if (!eglChooseConfig(B.Dpy, want, &rootConfig, 1, &n) || n < 1) {
      SetLastEGLError();
      eglTerminate(B.Dpy);
      B.Dpy = EGL_NO_DISPLAY;
      return false;
    }
  }
  B.Root = eglCreateContext(B.Dpy, B.NoConfigContext ? EGL_NO_CONFIG_KHR : rootConfig, EGL_NO_CONTEXT,
                            ctxAttribs);
  if (B.Root == EGL_NO_CONTEXT) {
    SetLastEGLError();
    eglTerminate(B.Dpy);
    B.Dpy = EGL_NO_DISPLAY;
    return false;
  }

  // Read the driver's strings in the root context, then restore whatever was current.
  EGLDisplay prevDpy = eglGetCurrentDisplay();
  EGLContext prevCtx = eglGetCurrentContext();
  EGLSurface prevDraw = eglGetCurrentSurface(EGL_DRAW), prevRead = eglGetCurrentSurface(EGL_READ);
  // Needs a context current without a surface. Where that is not possible the strings stay empty
  // and the driver counts as hardware.
  if (B.Surfaceless && eglMakeCurrent(B.Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, B.Root)) {
    auto str = [](GLenum name) {
      const GLubyte* s = glGetString(name);
      return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    B.Info.Vendor = str(GL_VENDOR);
    B.Info.Renderer = str(GL_RENDERER);
    B.Info.Version = str(GL_VERSION);
    // Releases the root context, which would otherwise stay current on this thread and could not
    // be made current on another.
    eglMakeCurrent(B.Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (prevCtx != EGL_NO_CONTEXT && prevDpy != EGL_NO_DISPLAY) eglMakeCurrent(prevDpy, prevDraw, prevRead, prevCtx);
  const std::string& r = B.Info.Renderer;
  // Recognises Mesa's software renderers by name; the comparison is case-sensitive.
  B.Info.Software = r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
                    r.find("Software Rasterizer") != std::string::npos || r.find("swrast") != std::string::npos;

  BuildFormats(B, floatExt);
  return true;
}

}  // namespace

// Calling again with the same display succeeds and changes nothing; a different one is refused
// until DoneOpenGLPlatform. Since Backend opens a surfaceless display by itself, a program that
// wants windows has to call this with its X display before anything that goes through Backend.
bool InitOpenGLPlatform(Display* XDisplay) {
  std::lock_guard<std::recursive_mutex> guard(InitLock());
  auto& slot = BackendSlot();
  if (slot) {
    if (slot->XDisplay == XDisplay) return true;
    return Fail(ERROR_INVALID_PARAMETER);
  }
  auto b = std::make_unique<TBackend>();
  // The slot is filled only after full success, so a failed attempt leaves it empty and can be
  // repeated.
  if (!OpenDisplay(*b, XDisplay)) return false;
  slot = std::move(b);
  return true;
}

void DoneOpenGLPlatform() {
  std::lock_guard<std::recursive_mutex> guard(InitLock());
  auto& slot = BackendSlot();
  if (!slot) return;
  TBackend& B = *slot;
  // EGL puts off destroying a context or surface that is still current, so this thread's are
  // released first. The call and the two resets below act on the calling thread only.
  eglMakeCurrent(B.Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  tCurrentRC = nullptr;
  tCurrentDC = nullptr;
  for (TGLRenderContext* rc : B.Contexts) {
    eglDestroyContext(B.Dpy, rc->Context);
    delete rc;
  }
  for (TGLPbuffer* pb : B.Pbuffers) {
    eglDestroySurface(B.Dpy, pb->Surface);
    delete pb;
  }
  for (TGLDevice* dc : B.Devices) delete dc;
  for (auto& w : B.Windows)
    if (w.second->Surface != EGL_NO_SURFACE) eglDestroySurface(B.Dpy, w.second->Surface);
  // The root goes after the contexts made to share with it, and the display last, since the
  // destroy calls above need it initialised.
  eglDestroyContext(B.Dpy, B.Root);
  eglTerminate(B.Dpy);
  slot.reset();
}

// Looks at the slot directly and so opens nothing, unlike the queries below, which go through
// Backend and may open a surfaceless display.
bool OpenGLPlatformReady() { return BackendSlot() != nullptr; }

bool OpenGLPlatformHasWindows() {
  TBackend* b = Backend();
  return b && b->XDisplay;
}

Display* OpenGLPlatformXDisplay() {
  TBackend* b = Backend();
  return b ? b->XDisplay : nullptr;
}

// The reference points into the backend and ends with DoneOpenGLPlatform; when no backend can be
// opened it refers to an empty record instead.
const TGLDriverInfo& GLDriverInfo() {
  static const TGLDriverInfo none;
  TBackend* b = Backend();
  return b ? b->Info : none;
}

TBackend* Backend() {
  auto& slot = BackendSlot();
  // The result is not needed here: after a failure the slot is still empty, the caller gets null,
  // and the thread's last error holds the reason.
  if (!slot) InitOpenGLPlatform(nullptr);
  return slot.get();
}

// Looks the handle up by address and never reads through it, so a stale or made-up handle can be
// tested. A pbuffer's device counts only once it has been handed out.
bool KnownDevice(TBackend& B, HGLDC DC) {
  if (!DC) return false;
  if (B.Devices.count(DC)) return true;
  for (TGLPbuffer* pb : B.Pbuffers)
    if (pb->DC.get() == DC && pb->DCHandedOut) return true;
  return false;
}

const TFormatInfo* FormatInfo(TBackend& B, int32_t Format) {
  // Formats are numbered from 1: with 5 of them, 1 to 5 are accepted, while 0 and 6 set the error
  // and give null. 0 is also what DeviceFormat returns for a device without a format.
  if (Format < 1 || size_t(Format) > B.Formats.size()) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  return &B.Formats[size_t(Format - 1)];
}

// A window or pbuffer device takes its format from the object it draws to, so devices on the same
// object agree; a utility device carries its own.
int32_t DeviceFormat(const TGLDevice& DC) {
  switch (DC.Kind) {
    case TDeviceKind::dkWindow: return DC.Window ? DC.Window->Format : 0;
    case TDeviceKind::dkPbuffer: return DC.PBuffer ? DC.PBuffer->Format : 0;
    case TDeviceKind::dkUtility: return DC.Format;
  }
  return 0;
}

// EGL_NO_SURFACE is the regular answer for a utility device, and also that for a window or pbuffer
// device with no object behind it.
EGLSurface DeviceSurface(const TGLDevice& DC) {
  switch (DC.Kind) {
    case TDeviceKind::dkWindow: return DC.Window ? DC.Window->Surface : EGL_NO_SURFACE;
    case TDeviceKind::dkPbuffer: return DC.PBuffer ? DC.PBuffer->Surface : EGL_NO_SURFACE;
    case TDeviceKind::dkUtility: return EGL_NO_SURFACE;
  }
  return EGL_NO_SURFACE;
}

uint32_t GetLastError() { return tLastError; }
void SetLastError(uint32_t Code) { tLastError = Code; }
// Call this straight after the EGL call that failed: reading the EGL error also resets it. EGL
// codes share the variable with the ERROR_ codes, and SysErrorMessage knows both.
void SetLastEGLError() { tLastError = uint32_t(eglGetError()); }
// Returned by reference, so that callers can set the calling thread's value as well as read it.
HGLRC& ThreadCurrentRC() { return tCurrentRC; }
HGLDC& ThreadCurrentDC() { return tCurrentDC; }

std::string SysErrorMessage(uint32_t Code) {
  switch (Code) {
    case ERROR_SUCCESS: return "The operation completed successfully";
    case ERROR_INVALID_HANDLE: return "The handle is invalid";
    case ERROR_INVALID_DATA: return "The data is invalid";
    case ERROR_NOT_SUPPORTED: return "The request is not supported";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect";
    case ERROR_INVALID_PIXEL_FORMAT: return "The pixel format is invalid";
    case ERROR_NO_SYSTEM_RESOURCES: return "Insufficient system resources exist to complete the requested service";
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED: the display cannot be initialised";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS: the resource is in use by another thread";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC: out of resources";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE: unknown or invalid attribute";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG: invalid configuration";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT: invalid context";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE: the current surface is no longer valid";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY: invalid display";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH: arguments are inconsistent";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP: invalid native pixmap";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW: invalid native window";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER: invalid parameter";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE: invalid surface";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST: the context was lost";
    // Other codes are shown in hexadecimal, padded to eight digits: 0x1234 ends the text as
    // $00001234.
    default: return "Unknown error $" + IntToHex(Code, 8);
  }
}

}  // namespace platform::gl
