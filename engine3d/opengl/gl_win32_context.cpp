/*
 * Creates, activates and destroys OpenGL contexts on Windows, for windows, memory devices and
 * pbuffers. Extended pixel format selection needs a current context, so creation first makes a
 * temporary legacy context on a utility device, chooses a format with it, drops it and then builds
 * the real one. The temporary context lives in the same RC and DC fields as the final one, so
 * those must be cleared in between. DoActivate reloads entry points when the pixel format differs
 * from the last one seen, tracked in variables shared by all contexts. DoDestroyContext undoes
 * both kinds of creation.
 */
#include "engine3d/opengl/gl_win32_context.h"

#include <cstdio>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_window_tracking.h"
#include "platform/opengl/gl_platform.h"
#include "platform/opengl/pixel_format.h"
#include "platform/opengl/wgl_context.h"

namespace engine3d {

using namespace platform::gl;

// Format seen by the latest DoActivate. Zero is not a valid format index, so storing it makes the
// next activation load entry points again.
int32_t LastPixelFormat = 0;
// Vendor string from the last full load; DoActivate uses it to choose between a full and a
// WGL-only reload.
std::string LastVendor;
bool UseWindowTrackingHook = true;

namespace {

[[noreturn]] void RaiseLastOSError() {
  throw platform::EOSError("OS Error : " + SysErrorMessage(GetLastError()));
}

// Creating a context makes other contexts current at platform level for a while; the
// context current before (whatever it is) is current again afterwards.
class TKeepPlatformCurrent {
public:
  TKeepPlatformCurrent() : FDC(wglGetCurrentDC()), FRC(wglGetCurrentContext()) {}
  ~TKeepPlatformCurrent() {
    // With no earlier context, the thread is left with none, rather than with one that creation
    // made current.
    if (FRC)
      wglMakeCurrent(FDC, FRC);
    else
      wglMakeCurrent(nullptr, nullptr);
  }

private:
  HGLDC FDC;
  HGLRC FRC;
};

std::string AttribName(int32_t Key) {
  switch (Key) {
    case WGL_DRAW_TO_WINDOW_ARB: return "window";
    case WGL_DRAW_TO_PBUFFER_ARB: return "pbuffer";
    case WGL_ACCELERATION_ARB: return "acceleration";
    case WGL_DOUBLE_BUFFER_ARB: return "double";
    case WGL_STEREO_ARB: return "stereo";
    case WGL_PIXEL_TYPE_ARB: return "type";
    case WGL_COLOR_BITS_ARB: return "color";
    case WGL_ALPHA_BITS_ARB: return "alpha";
    case WGL_DEPTH_BITS_ARB: return "depth";
    case WGL_STENCIL_BITS_ARB: return "stencil";
    case WGL_ACCUM_BITS_ARB: return "accum";
    case WGL_AUX_BUFFERS_ARB: return "aux";
    case WGL_SAMPLE_BUFFERS_ARB: return "samplebuffers";
    case WGL_SAMPLES_ARB: return "samples";
    default: {
      char b[16];
      // A key without a name above, such as WGL_COLOR_SAMPLES_NV, is shown as at least four hex
      // digits.
      std::snprintf(b, sizeof b, "%04X", unsigned(Key));
      return b;
    }
  }
}

std::string DescribeAttribs(const std::vector<int32_t>& L) {
  std::string s;
  // Walks key and value pairs and stops before the closing 0. A list of WGL_COLOR_BITS_ARB, 24,
  // WGL_DEPTH_BITS_ARB, 16, 0 gives "color=24 depth=16".
  for (size_t i = 0; i + 1 < L.size(); i += 2) {
    if (!s.empty()) s += ' ';
    s += AttribName(L[i]) + '=';
    s += L[i] == WGL_ACCELERATION_ARB && L[i + 1] == WGL_FULL_ACCELERATION_ARB ? std::string("full")
                                                                                 : std::to_string(L[i + 1]);
  }
  return s;
}

bool IsCoverageMode(TGLAntiAliasing M) { return M == csa8x || M == csa8xHQ || M == csa16x || M == csa16xHQ; }

}  // namespace

// For the csa modes this is the coverage count; ColorSamplesOf gives the colour samples stored
// with it. So csa16x is 16 with 4, and csa16xHQ is 16 with 8. Modes without multisampling give 0.
int32_t SamplesOf(TGLAntiAliasing Mode) {
  switch (Mode) {
    case aa2x:
    case aa2xHQ: return 2;
    case aa4x:
    case aa4xHQ: return 4;
    case aa6x: return 6;
    case aa8x:
    case csa8x:
    case csa8xHQ: return 8;
    case aa16x:
    case csa16x:
    case csa16xHQ: return 16;
    default: return 0;
  }
}

int32_t ColorSamplesOf(TGLAntiAliasing Mode) {
  switch (Mode) {
    case csa8x:
    case csa16x: return 4;
    case csa8xHQ:
    case csa16xHQ: return 8;
    default: return 0;
  }
}

TGLWin32Context::TGLWin32Context() = default;

TGLWin32Context::~TGLWin32Context() {
  if (IsValid()) {
    try {
      DestroyContext();
    } catch (...) {
      // A destructor cannot report; the OS context and pbuffer are gone either way below.
    }
  }
  // DestroyContext may stop before it reaches them: freed by handle code run for another
  // context while this one, active, was set aside, it cannot be made current again.
  if (RC) wglDeleteContext(RC);
  // DoDestroyContext clears PBuffer on success, so this runs when it stopped early, for instance
  // after a failed context deletion. DC is then still the pbuffer's device.
  if (PBuffer) {
    platform::gl::wglReleasePbufferDCARB(PBuffer, DC);
    platform::gl::wglDestroyPbufferARB(PBuffer);
  }
}

// --- attribute lists ------------------------------------------------------------------

void TGLWin32Context::ClearIntAttribs() { FIntAttribs.assign(1, 0); }

// Keeps the list ending in a single 0: the old terminator becomes the key, and value and new
// terminator follow. {0} becomes {Key, Value, 0}. The list must already hold its terminator, as
// ClearIntAttribs leaves it.
void TGLWin32Context::AddIntAttrib(int32_t Key, int32_t Value) {
  FIntAttribs.back() = Key;
  FIntAttribs.push_back(Value);
  FIntAttribs.push_back(0);
}

// Overwrites the first pair with this key, or appends one if there is none, so a fallback can
// change a value without adding a duplicate key.
void TGLWin32Context::ChangeIntAttrib(int32_t Key, int32_t Value) {
  for (size_t i = 0; i + 1 < FIntAttribs.size(); i += 2)
    if (FIntAttribs[i] == Key) {
      FIntAttribs[i + 1] = Value;
      return;
    }
  AddIntAttrib(Key, Value);
}

void TGLWin32Context::DropIntAttrib(int32_t Key) {
  for (size_t i = 0; i + 1 < FIntAttribs.size(); i += 2)
    if (FIntAttribs[i] == Key) {
      // Key and value go together, which keeps later keys at even positions and the terminator
      // last. An absent key leaves the list unchanged.
      FIntAttribs.erase(FIntAttribs.begin() + ptrdiff_t(i), FIntAttribs.begin() + ptrdiff_t(i) + 2);
      return;
    }
}

void TGLWin32Context::ClearFloatAttribs() { FFloatAttribs.assign(1, 0.0f); }

// --- pixel formats --------------------------------------------------------------------

void TGLWin32Context::QueryFormats(HGLDC Device, uint32_t MaxFormats, int32_t* Formats, uint32_t& Count) {
  Count = 0;
  // A missing entry point and a failed call both count as no formats, so the caller's fallbacks go
  // on.
  if (!GL.wglChoosePixelFormatARB ||
      !GL.wglChoosePixelFormatARB(Device, FIntAttribs.data(), FFloatAttribs.data(), MaxFormats, Formats, &Count))
    Count = 0;
  // Each query leaves one line with its attributes and result count, such as "color=24 depth=16:
  // 0".
  FAttempts.push_back(DescribeAttribs(FIntAttribs) + ": " + std::to_string(Count));
}

// Extends the integer list that the caller has started with the drawing target, queries it, then
// relaxes it step by step until something matches. Count is 0 if every attempt fails. The caller
// must run ClearIntAttribs first.
void TGLWin32Context::ChooseWGLFormat(HGLDC Device, uint32_t MaxFormats, int32_t* Formats, uint32_t& Count,
                                      int32_t BufferCount) {
  AddIntAttrib(WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB);
  // Colour depths of 64 and 128 bits mean floating-point buffers, which the two extensions request
  // in different ways.
  if (ColorBits() == 64 || ColorBits() == 128) {
    if (GLFlags.ATI_texture_float) {
      AddIntAttrib(WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_FLOAT_ATI);
    } else {
      AddIntAttrib(WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB);
      AddIntAttrib(WGL_FLOAT_COMPONENTS_NV, 1);
    }
  }
  // The first colour buffer is not an auxiliary one, hence one fewer; ColorBufferName follows the
  // same numbering.
  if (BufferCount > 1) AddIntAttrib(WGL_AUX_BUFFERS_ARB, BufferCount - 1);
  AddIntAttrib(WGL_COLOR_BITS_ARB, ColorBits());
  if (AlphaBits() > 0) AddIntAttrib(WGL_ALPHA_BITS_ARB, AlphaBits());
  AddIntAttrib(WGL_DEPTH_BITS_ARB, DepthBits());
  if (StencilBits() > 0) AddIntAttrib(WGL_STENCIL_BITS_ARB, StencilBits());
  if (AccumBits() > 0) AddIntAttrib(WGL_ACCUM_BITS_ARB, AccumBits());
  if (AuxBuffers() > 0) AddIntAttrib(WGL_AUX_BUFFERS_ARB, AuxBuffers());
  // aaDefault adds no sample attributes and so accepts either kind, while aaNone asks explicitly
  // for zero sample buffers.
  if (AntiAliasing() != aaDefault && WGLFlags.ARB_multisample && GLFlags.ARB_multisample) {
    if (AntiAliasing() == aaNone) {
      AddIntAttrib(WGL_SAMPLE_BUFFERS_ARB, 0);
    } else {
      AddIntAttrib(WGL_SAMPLE_BUFFERS_ARB, 1);
      AddIntAttrib(WGL_SAMPLES_ARB, SamplesOf(AntiAliasing()));
      if (IsCoverageMode(AntiAliasing())) AddIntAttrib(WGL_COLOR_SAMPLES_NV, ColorSamplesOf(AntiAliasing()));
    }
  }
  ClearFloatAttribs();
  QueryFormats(Device, MaxFormats, Formats, Count);

  // Fallbacks, each only while nothing was found; the tests look at the properties.
  auto lowerDepthAndColour = [&] {
    // Because the tests read the requested values, the steps run in sequence. A request for 32-bit
    // depth and 32-bit colour tries depth 24, then depth 16, then colour 16 with depth still 16.
    if (Count == 0 && DepthBits() >= 32) {
      ChangeIntAttrib(WGL_DEPTH_BITS_ARB, 24);
      QueryFormats(Device, MaxFormats, Formats, Count);
    }
    if (Count == 0 && DepthBits() >= 24) {
      ChangeIntAttrib(WGL_DEPTH_BITS_ARB, 16);
      QueryFormats(Device, MaxFormats, Formats, Count);
    }
    if (Count == 0 && ColorBits() >= 24) {
      ChangeIntAttrib(WGL_COLOR_BITS_ARB, 16);
      QueryFormats(Device, MaxFormats, Formats, Count);
    }
  };
  lowerDepthAndColour();
  if (Count == 0 && AntiAliasing() != aaDefault) {
    // Multisampling is given up next. Depth goes back to the requested value, while a lowered
    // colour stays at 16 until the last attempt restores it.
    ChangeIntAttrib(WGL_DEPTH_BITS_ARB, DepthBits());
    DropIntAttrib(WGL_SAMPLE_BUFFERS_ARB);
    DropIntAttrib(WGL_SAMPLES_ARB);
    if (IsCoverageMode(AntiAliasing())) DropIntAttrib(WGL_COLOR_SAMPLES_NV);
    QueryFormats(Device, MaxFormats, Formats, Count);
  }
  // Repeats the lowering steps, now without sample attributes if they were dropped above.
  lowerDepthAndColour();
  if (Count == 0) {
    // Last attempt: the requested colour and depth again, but without insisting on full
    // acceleration.
    ChangeIntAttrib(WGL_COLOR_BITS_ARB, ColorBits());
    ChangeIntAttrib(WGL_DEPTH_BITS_ARB, DepthBits());
    DropIntAttrib(WGL_ACCELERATION_ARB);
    QueryFormats(Device, MaxFormats, Formats, Count);
  }
}

void TGLWin32Context::CreateLegacyContext(HGLDC Device) {
  // The flag makes CreateOnDevice skip its extended selection, which would otherwise call back
  // into this method without end.
  LegacyOnly = true;
  try {
    DoCreateContext(Device);
  } catch (const platform::Exception& e) {
    LegacyOnly = false;
    // Wraps the cause, keeping its class name and message in the text.
    throw platform::Exception(std::string("Unable to create legacy context\r\n") + e.ClassName() + ": " +
                              e.Message());
  }
  LegacyOnly = false;
}

void TGLWin32Context::DestroyContextCallback() { DestroyContext(); }

void TGLWin32Context::DoCreateContext(TGLOutputDevice Device) {
  // Declared first so that its destructor runs last, on success and on failure alike.
  TKeepPlatformCurrent keep;
  const TNativeWindow window = WindowFromDC(Device);
  // Ties the context to its window: the callback calls DestroyContext. DoDestroyContext removes
  // the entry again.
  if (UseWindowTrackingHook) TrackWindow(window, [this] { DestroyContextCallback(); });
  try {
    CreateOnDevice(Device);
  } catch (...) {
    // A context that was never made must not be destroyed with its window later.
    if (UseWindowTrackingHook) UntrackWindow(window);
    throw;
  }
}

// Picks a pixel format for Device, sets it and creates the context. The extended selection is
// tried first where it applies; if it yields nothing, the classic ChoosePixelFormat route follows.
// RC and DC are set at the very end, once creation has succeeded.
void TGLWin32Context::CreateOnDevice(HGLDC Device) {
  if (!EnsureOpenGLLoaded()) RaiseLastOSError();

  TPixelFormatDescriptor pfd;
  pfd.dwFlags = PFD_SUPPORT_OPENGL;
  const uint32_t objectType = GetObjectType(Device);
  if (objectType == 0) RaiseLastOSError();
  // Memory and metafile devices have no window to draw to, so they ask for bitmap drawing and
  // bypass the extended selection.
  const bool windowDevice = !(objectType == OBJ_METADC || objectType == OBJ_MEMDC || objectType == OBJ_ENHMETADC);
  pfd.dwFlags |= windowDevice ? PFD_DRAW_TO_WINDOW : PFD_DRAW_TO_BITMAP;
  if (Options().Contains(cfDoubleBuffer)) pfd.dwFlags |= PFD_DOUBLEBUFFER;
  if (Options().Contains(cfStereo)) pfd.dwFlags |= PFD_STEREO;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = uint8_t(ColorBits());
  pfd.cDepthBits = uint8_t(DepthBits());
  pfd.cStencilBits = uint8_t(StencilBits());
  pfd.cAccumBits = uint8_t(AccumBits());
  pfd.cAlphaBits = uint8_t(AlphaBits());
  pfd.cAuxBuffers = uint8_t(AuxBuffers());
  pfd.iLayerType = PFD_MAIN_PLANE;

  int32_t chosen = 0;
  if (!IsMesaDriver() && !LegacyOnly && windowDevice && WindowFromDC(Device) != 0) {
    // A window's pixel format can be set only once, so the temporary context goes on a separate
    // device and leaves the target's format open.
    HGLDC utility = CreateUtilityDC();
    if (!utility) RaiseLastOSError();
    bool activated = false;
    try {
      CreateLegacyContext(utility);
      // Creating the legacy context reset LastPixelFormat to 0, so this activation loads the entry
      // points and flags tested below.
      DoActivate();
      activated = true;
      DrainGLErrors();
      if (WGLFlags.ARB_pixel_format) {
        ClearIntAttribs();
        AddIntAttrib(WGL_DRAW_TO_WINDOW_ARB, 1);
        AddIntAttrib(WGL_STEREO_ARB, Options().Contains(cfStereo) ? 1 : 0);
        AddIntAttrib(WGL_DOUBLE_BUFFER_ARB, Options().Contains(cfDoubleBuffer) ? 1 : 0);
        int32_t formats[32];
        uint32_t count = 0;
        // The formats are asked for the real device, although the utility's context is the current
        // one.
        ChooseWGLFormat(Device, 32, formats, count, 1);
        if (count > 0) {
          chosen = formats[0];
          // A request without multisampling can still return multisampled formats. The first one
          // with no sample buffers wins: results of 1, 0, 1 select formats[1]. If none qualifies,
          // the last format stays chosen.
          if (WGLFlags.ARB_multisample && (AntiAliasing() == aaDefault || AntiAliasing() == aaNone) &&
              GL.wglGetPixelFormatAttribivARB) {
            chosen = formats[count - 1];
            for (uint32_t i = 0; i < count; ++i) {
              const int32_t key = WGL_SAMPLE_BUFFERS_ARB;
              int32_t value = 1;
              if (GL.wglGetPixelFormatAttribivARB(Device, formats[i], 0, 1, &key, &value) && value == 0) {
                chosen = formats[i];
                break;
              }
            }
          }
          // Setting is skipped when the device already has this format, since a window accepts no
          // second one.
          if (GetPixelFormat(Device) != chosen && !SetPixelFormat(Device, chosen, &pfd)) RaiseLastOSError();
        }
      }
    } catch (...) {
      // Deactivation is attempted only if activation succeeded. The fields are then cleared so
      // that this object keeps no handle of the temporary context.
      if (activated) DoDeactivate();
      DoDestroyContext();
      ReleaseDC(utility);
      RC = nullptr;
      DC = nullptr;
      throw;
    }
    if (activated) DoDeactivate();
    // Must precede ReleaseDC, because it uses DC, here the utility device, to find the tracked
    // window.
    DoDestroyContext();
    ReleaseDC(utility);
    RC = nullptr;
    DC = nullptr;
  }

  // Reached with 0 when the extended selection was skipped or found no format.
  if (chosen == 0) {
    chosen = ChoosePixelFormat(Device, pfd);
    int32_t softwareFallback = 0;
    // PFD_GENERIC_FORMAT marks the software implementation supplied with Windows, so its absence
    // counts as accelerated.
    auto accelerated = [&](int32_t Format) {
      TPixelFormatDescriptor d;
      return Format != 0 && DescribePixelFormat(Device, Format, sizeof d, &d) != 0 &&
             !(d.dwFlags & PFD_GENERIC_FORMAT);
    };
    if (windowDevice && !accelerated(chosen)) {
      // A software format is held in reserve while less demanding requests look for an accelerated
      // one.
      softwareFallback = chosen;
      chosen = 0;
    }
    if (chosen == 0) {
      // Tries 16-bit depth first, then 16-bit colour as well. If neither gives an accelerated
      // format, the reserve is used; with no reserve either, creation fails.
      pfd.cDepthBits = 16;
      chosen = ChoosePixelFormat(Device, pfd);
      if (!accelerated(chosen)) chosen = 0;
      if (chosen == 0) {
        pfd.cColorBits = 16;
        chosen = ChoosePixelFormat(Device, pfd);
      }
      if (!accelerated(chosen)) chosen = softwareFallback;
      if (chosen == 0) RaiseLastOSError();
    }
    DrainGLErrors();
  }

  // After the extended route the format is already set, so the comparison makes this a no-op.
  if (GetPixelFormat(Device) != chosen && !SetPixelFormat(Device, chosen, &pfd)) RaiseLastOSError();
  TPixelFormatDescriptor described;
  if (DescribePixelFormat(Device, chosen, sizeof described, &described) == 0) RaiseLastOSError();
  // Formats of this platform never need a palette.
  SetAcceleration((described.dwFlags & PFD_GENERIC_FORMAT) ? caSoftware : caHardware);
  HGLRC rc = wglCreateContext(Device);
  if (!rc) RaiseLastOSError();
  RC = rc;
  // Forces the next DoActivate to reload, even if the new context has the same format index as the
  // previous one.
  LastPixelFormat = 0;
  DC = Device;
}

// Makes a pbuffer context with the help of a temporary legacy context. Local variables hold the
// new handles, because RC and DC belong to the temporary context until dropTemporary has run.
void TGLWin32Context::DoCreateMemoryContext(TGLOutputDevice, int32_t Width, int32_t Height, int32_t BufferCount) {
  TKeepPlatformCurrent keep;
  HGLDC utility = CreateUtilityDC();
  if (!utility) RaiseLastOSError();
  HPBUFFERARB pbuffer = nullptr;
  HGLDC pbufferDC = nullptr;
  HGLRC rc = nullptr;
  int32_t format = 0;
  bool activated = false;
  auto dropTemporary = [&] {
    if (activated) DoDeactivate();
    // Skipped if the legacy context was never made. The utility device goes back after the context
    // on it is gone.
    if (RC) DoDestroyContext();
    ReleaseDC(utility);
    RC = nullptr;
    DC = nullptr;
  };
  try {
    CreateLegacyContext(utility);
    DoActivate();
    activated = true;
    DrainGLErrors();
    // The entry points are checked, not only the flags, before anything is called.
    if (!WGLFlags.ARB_pixel_format || !WGLFlags.ARB_pbuffer || !GL.wglChoosePixelFormatARB ||
        !GL.wglCreatePbufferARB || !GL.wglGetPbufferDCARB || !GL.wglReleasePbufferDCARB ||
        !GL.wglDestroyPbufferARB)
      throw platform::Exception("WGL_ARB_pbuffer support required.");
    // More than one colour buffer needs framebuffer objects with several draw buffers.
    if (BufferCount > 1 &&
        !(GL.glGenFramebuffers && GL.glBindFramebuffer && GL.glFramebufferRenderbuffer &&
          GL.glCheckFramebufferStatus && GL.glDeleteFramebuffers && GL.glGenRenderbuffers && GL.glBindRenderbuffer &&
          GL.glRenderbufferStorage && GL.glDeleteRenderbuffers && GL.glDrawBuffers))
      throw platform::Exception("GL_ATI_draw_buffers support required.");
    ClearIntAttribs();
    AddIntAttrib(WGL_DRAW_TO_PBUFFER_ARB, 1);
    int32_t formats[32];
    uint32_t count = 0;
    // Asks for one colour buffer even when more are wanted; the others come from
    // CreateColorFramebuffer.
    ChooseWGLFormat(utility, 32, formats, count, 1);
    if (count == 0) throw platform::Exception("Format not supported for pbuffer operation.");
    format = formats[0];
    const int32_t noAttribs[] = {0};
    pbuffer = GL.wglCreatePbufferARB(utility, format, Width, Height, noAttribs);
    if (!pbuffer) throw platform::Exception("Unabled to create pbuffer.");
    // If the device or context cannot be made, the pbuffer is given back here, device first,
    // before the outer handler drops the temporary context.
    try {
      pbufferDC = GL.wglGetPbufferDCARB(pbuffer);
      if (!pbufferDC) throw platform::Exception("Unabled to create pbuffer's DC.");
      rc = wglCreateContext(pbufferDC);
      if (!rc) throw platform::Exception("Unabled to create pbuffer's RC.");
    } catch (...) {
      if (pbufferDC) GL.wglReleasePbufferDCARB(pbuffer, pbufferDC);
      GL.wglDestroyPbufferARB(pbuffer);
      throw;
    }
    RaiseOnGLError();
  } catch (...) {
    if (rc) wglDeleteContext(rc);
    dropTemporary();
    throw;
  }
  // Comes before the assignments because it clears RC and DC.
  dropTemporary();
  PBuffer = pbuffer;
  DC = pbufferDC;
  RC = rc;
  // The format tells whether a software rasteriser serves it.
  TPixelFormatDescriptor described;
  DescribePixelFormat(DC, format, sizeof described, &described);
  SetAcceleration((described.dwFlags & PFD_GENERIC_FORMAT) ? caSoftware : caHardware);
  ColorBufferCount = 1;
  if (BufferCount > 1) {
    // Framebuffer objects are created in the current context, so the new one is activated for this
    // step and deactivated afterwards.
    DoActivate();
    try {
      CreateColorFramebuffer(Width, Height, BufferCount);
    } catch (...) {
      DoDeactivate();
      // Also gives back the pbuffer and any framebuffer begun, so a failed creation leaves no
      // context in this object.
      DoDestroyContext();
      throw;
    }
    DoDeactivate();
  }
}

void TGLWin32Context::CreateColorFramebuffer(int32_t Width, int32_t Height, int32_t BufferCount) {
  // Clamped to 1 to 4, so a request for 6 gives 4, the size of the attachment table below.
  const int32_t n = BufferCount < 1 ? 1 : BufferCount > 4 ? 4 : BufferCount;
  const GLenum colourFormat = ColorBits() == 128 ? GL_RGBA32F : ColorBits() == 64 ? GL_RGBA16F : GL_RGBA8;
  GLuint fbo = 0;
  GL.glGenFramebuffers(1, &fbo);
  // Stored at once so that DoDestroyContext can find the framebuffer if a later step throws.
  ColorFramebuffer = fbo;
  GL.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  GL.glGenRenderbuffers(n + 1, FFramebufferStorage);
  // Entries 0 to n-1 are colour buffers and entry n is the shared depth and stencil buffer. For n
  // = 2, entries 0 and 1 are colour and entry 2 is depth and stencil.
  for (int32_t i = 0; i <= n; ++i) {
    GL.glBindRenderbuffer(GL_RENDERBUFFER, FFramebufferStorage[i]);
    if (i < n) {
      GL.glRenderbufferStorage(GL_RENDERBUFFER, colourFormat, Width, Height);
      GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, FFramebufferStorage[i]);
    } else {
      GL.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, Width, Height);
      GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   FFramebufferStorage[i]);
    }
  }
  GL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // Set before the checks that can throw, because DeleteColorFramebuffer derives the number of
  // renderbuffers from it.
  ColorBufferCount = n;
  static const GLenum attachments[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                        GL_COLOR_ATTACHMENT3};
  GL.glDrawBuffers(n, attachments);
  GL.glReadBuffer(GL_COLOR_ATTACHMENT0);
  if (GL.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    throw platform::Exception("Format not supported for pbuffer operation.");
  RaiseOnGLError();
}

// The context that owns the framebuffer must be current; DoDestroyContext sees to that.
void TGLWin32Context::DeleteColorFramebuffer() {
  if (!ColorFramebuffer) return;
  // The renderbuffers belong to the share group and would outlive the context.
  GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLuint fbo = ColorFramebuffer;
  GL.glDeleteFramebuffers(1, &fbo);
  // The extra one is the depth and stencil buffer. The count has to be read before it is reset
  // below.
  GL.glDeleteRenderbuffers(ColorBufferCount + 1, FFramebufferStorage);
  for (uint32_t& r : FFramebufferStorage) r = 0;
  ColorFramebuffer = 0;
  ColorBufferCount = 1;
}

uint32_t TGLWin32Context::ColorBufferName(int32_t Index) const {
  static const GLenum classic[4] = {GL_FRONT_LEFT, GL_AUX0, GL_AUX1, GL_AUX2};
  // An index out of range falls back to the first buffer. Index 2 gives GL_COLOR_ATTACHMENT2 with
  // a framebuffer and GL_AUX1 without one.
  if (Index < 0 || Index > 3) Index = 0;
  return ColorFramebuffer ? GL_COLOR_ATTACHMENT0 + Index : classic[Index];
}

void TGLWin32Context::DoShareLists(TGLContext* Other) {
  auto* other = dynamic_cast<TGLWin32Context*>(Other);
  // The cast also yields null for a null Other, which is reported the same way.
  if (!other) throw platform::Exception("Incompatible contexts");
  if (RC != other->RC) wglShareLists(RC, other->RC);
}

void TGLWin32Context::DoDestroyContext() {
  // Runs while DC is still valid, since the window is looked up through it.
  if (UseWindowTrackingHook) UntrackWindow(WindowFromDC(DC));
  if (ColorFramebuffer && RC) {
    TKeepPlatformCurrent keep;
    // If the context cannot be made current, the framebuffer names are merely forgotten.
    if (wglMakeCurrent(DC, RC)) DeleteColorFramebuffer();
    ColorFramebuffer = 0;
    ColorBufferCount = 1;
  }
  if (RC && !wglDeleteContext(RC)) {
    // Cleared before throwing so that the same handle is not deleted again. PBuffer and DC stay
    // set for the destructor to release.
    RC = nullptr;
    throw EGLContext("Delete context failed");
  }
  if (PBuffer) {
    // The pbuffer's device goes back before the pbuffer itself.
    platform::gl::wglReleasePbufferDCARB(PBuffer, DC);
    platform::gl::wglDestroyPbufferARB(PBuffer);
    PBuffer = nullptr;
  }
  RC = nullptr;
  DC = nullptr;
}

void TGLWin32Context::DoActivate() {
  if (!wglMakeCurrent(DC, RC)) {
    // Read straight away, before another system call can replace the code.
    const uint32_t code = GetLastError();
    char text[32];
    std::snprintf(text, sizeof text, "%X", code);
    throw EGLContext(std::string("Context activation failed: ") + text + ", " + SysErrorMessage(code));
  }
  const int32_t pf = GetPixelFormat(DC);
  // Extension entry points can depend on the pixel format, so a change of format triggers a reload
  // while repeated activation with the same format skips it.
  if (pf != LastPixelFormat) {
    const GLubyte* v = GL.glGetString(GL_VENDOR);
    const std::string vendor = v ? reinterpret_cast<const char*>(v) : "";
    // A different vendor means a different driver, so everything is loaded and detected anew; with
    // the same vendor the WGL part is enough.
    if (vendor != LastVendor) {
      LoadGLEntryPoints();
      DetectGLCapabilities();
      LastVendor = vendor;
    } else {
      LoadWGLEntryPoints();
      DetectWGLCapabilities();
    }
    LastPixelFormat = pf;
  }
  if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && GLFlags.ARB_multisample &&
      GLFlags.NV_multisample_filter_hint)
    GL.glHint(0x8534 /* multisample filter hint */, GL_NICEST);
}

void TGLWin32Context::DoDeactivate() {
  if (!wglMakeCurrent(nullptr, nullptr)) throw platform::Exception("Context deactivation failed");
}

void TGLWin32Context::SwapBuffers() {
  // Without double buffering there is no back buffer to show, so the call does nothing.
  if (DC && Options().Contains(cfDoubleBuffer)) platform::gl::SwapBuffers(DC);
}

// --- module ---------------------------------------------------------------------------

namespace {
// Keeps repeated calls of InitGLWin32Context from registering the class twice.
bool gClassRegistered = false;
}

void InitGLWin32Context() {
  InitGLContexts();
  if (gClassRegistered) return;
  RegisterGLContextClass([] { return std::unique_ptr<TGLContext>(new TGLWin32Context); });
  gClassRegistered = true;
}

void DoneGLWin32Context() {
  // Drops what DoActivate remembered, so a later start does not compare against an earlier run.
  LastPixelFormat = 0;
  LastVendor.clear();
  // The context classes are forgotten with the manager (DoneGLContexts).
  gClassRegistered = false;
}

}  // namespace engine3d
