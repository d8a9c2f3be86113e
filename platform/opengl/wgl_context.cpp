/*
 * Implements devices, rendering contexts, pbuffers and buffer swaps on top of EGL. Handles are
 * plain pointers, so a call that is given one looks it up in the backend's registries, under the
 * backend's recursive lock, before reading through it. A device leads to a format number and an
 * EGL surface, a context remembers the format it was made for, and wglMakeCurrent joins the two
 * and records the pair for the calling thread. The working order is device, pixel format, context,
 * make current, swap.
 */
#include "platform/opengl/wgl_context.h"

#include <algorithm>

#include "platform/opengl/egl_backend.h"

namespace platform::gl {

namespace {

// Gives bool functions a one-statement failure exit; those returning a handle or a number set the
// code themselves.
bool Fail(uint32_t Code) {
  SetLastError(Code);
  return false;
}

// Lets go of the calling thread's context when it renders to the given surface, so the
// surface can be destroyed.
void ReleaseIfCurrentOn(TBackend& B, EGLSurface S) {
  // A reference to the thread's record, so assigning null to dc below clears the record itself.
  HGLDC& dc = ThreadCurrentDC();
  // Surfaces are compared rather than devices, because several devices of one window share its
  // surface. Without the EGL_NO_SURFACE test a device that has no surface would match a call for a
  // missing one.
  if (dc && S != EGL_NO_SURFACE && DeviceSurface(*dc) == S) {
    eglMakeCurrent(B.Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    dc = nullptr;
    ThreadCurrentRC() = nullptr;
  }
}

}  // namespace

HGLDC GetWindowDC(TNativeWindow Window) {
  TBackend* B = Backend();
  if (!B) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!B->XDisplay || Window == 0) {
    SetLastError(B->XDisplay ? ERROR_INVALID_HANDLE : ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // The record belongs to the window, not to the device, so each device of the same window sees
  // the same format and surface. The first request finds an empty slot and fills it.
  auto& slot = B->Windows[Window];
  if (!slot) {
    slot = std::make_unique<TWindowRecord>();
    slot->Window = Window;
  }
  auto* dc = new TGLDevice;
  dc->Kind = TDeviceKind::dkWindow;
  dc->Window = slot.get();
  // ReleaseDC takes this count down again and drops the window's record at zero.
  ++slot->Devices;
  B->Devices.insert(dc);
  return dc;
}

HGLDC CreateUtilityDC() {
  TBackend* B = Backend();
  if (!B) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  auto* dc = new TGLDevice;
  // No window record is attached, so code must test Kind before it follows DC->Window.
  dc->Kind = TDeviceKind::dkUtility;
  B->Devices.insert(dc);
  return dc;
}

bool ReleaseDC(HGLDC DC) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  // A pbuffer's device is never inserted in Devices and is therefore refused here; its pbuffer
  // owns it, and deleting it here would free it twice.
  if (!DC || !B->Devices.count(DC)) return Fail(ERROR_INVALID_HANDLE);
  if (ThreadCurrentDC() == DC) {
    // The context stays current on the drawable; only our record of the device goes.
    ThreadCurrentDC() = nullptr;
  }
  if (DC->Kind == TDeviceKind::dkWindow) {
    TWindowRecord* w = DC->Window;
    // Two GetWindowDC calls for one window give a count of 2: the first release leaves 1 and keeps
    // the surface, the second reaches 0 and destroys it with the record.
    if (--w->Devices == 0) {
      if (w->Surface != EGL_NO_SURFACE) {
        ReleaseIfCurrentOn(*B, w->Surface);
        eglDestroySurface(B->Dpy, w->Surface);
      }
      B->Windows.erase(w->Window);
    }
  }
  B->Devices.erase(DC);
  delete DC;
  return true;
}

uint32_t GetObjectType(HGLDC DC) {
  TBackend* B = Backend();
  if (!B) return 0;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!KnownDevice(*B, DC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return DC->Kind == TDeviceKind::dkPbuffer ? OBJ_MEMDC : OBJ_DC;
}

TNativeWindow WindowFromDC(HGLDC DC) {
  TBackend* B = Backend();
  if (!B) return 0;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  // Kind has to be tested before DC->Window is followed, since only window devices have a record.
  // The other kinds give 0.
  if (!KnownDevice(*B, DC) || DC->Kind != TDeviceKind::dkWindow) return 0;
  return DC->Window->Window;
}

bool IsValidDC(HGLDC DC) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  return KnownDevice(*B, DC);
}

HGLRC wglCreateContext(HGLDC DC) {
  TBackend* B = Backend();
  if (!B) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!KnownDevice(*B, DC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const int32_t format = DeviceFormat(*DC);
  // A pixel format must be set on the device first: without an entry for its number there is no
  // EGL configuration to create the context from.
  const TFormatInfo* f = FormatInfo(*B, format);
  if (!f) return nullptr;
  // The compatibility profile keeps the fixed-function calls and display lists available.
  const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                            EGL_NONE};
  // Passing Root as the share context puts each new context in one share group, which is why
  // wglShareLists has only handles to check.
  EGLContext c = eglCreateContext(B->Dpy, f->Config, B->Root, attribs);
  if (c == EGL_NO_CONTEXT) {
    SetLastEGLError();
    return nullptr;
  }
  auto* rc = new TGLRenderContext;
  rc->Context = c;
  // Kept so that wglMakeCurrent can compare it with the device's format.
  rc->Format = format;
  B->Contexts.insert(rc);
  return rc;
}

bool wglDeleteContext(HGLRC RC) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!RC || !B->Contexts.count(RC)) return Fail(ERROR_INVALID_HANDLE);
  // EGL puts off destroying a context that is still current, and the thread records would point to
  // a deleted object, so both are let go first.
  if (ThreadCurrentRC() == RC) {
    eglMakeCurrent(B->Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    ThreadCurrentRC() = nullptr;
    ThreadCurrentDC() = nullptr;
  }
  const bool ok = eglDestroyContext(B->Dpy, RC->Context);
  if (!ok) SetLastEGLError();
  // The handle is forgotten even when EGL reported a failure, so RC is invalid after either
  // result.
  B->Contexts.erase(RC);
  delete RC;
  return ok;
}

bool wglMakeCurrent(HGLDC DC, HGLRC RC) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  // A null context releases whatever is current; DC is not looked at in this case.
  if (!RC) {
    if (!eglMakeCurrent(B->Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
      SetLastEGLError();
      return false;
    }
    ThreadCurrentRC() = nullptr;
    ThreadCurrentDC() = nullptr;
    return true;
  }
  if (!B->Contexts.count(RC) || !KnownDevice(*B, DC)) return Fail(ERROR_INVALID_HANDLE);
  EGLSurface s = DeviceSurface(*DC);
  // The utility device skips the format comparison, but needs an EGL that can make a context
  // current without a surface.
  if (DC->Kind == TDeviceKind::dkUtility) {
    if (!B->Surfaceless) return Fail(ERROR_NOT_SUPPORTED);
  } else {
    // Format numbers must be equal: a context made for format 3 is refused on a device set to
    // format 4.
    if (DeviceFormat(*DC) != RC->Format) return Fail(ERROR_INVALID_PIXEL_FORMAT);
    if (s == EGL_NO_SURFACE) return Fail(ERROR_INVALID_PIXEL_FORMAT);
  }
  if (!eglMakeCurrent(B->Dpy, s, s, RC->Context)) {
    SetLastEGLError();
    return false;
  }
  // Recorded only after EGL has agreed, so a failed call leaves the earlier pair in place.
  ThreadCurrentRC() = RC;
  ThreadCurrentDC() = DC;
  return true;
}

HGLRC wglGetCurrentContext() { return ThreadCurrentRC(); }
HGLDC wglGetCurrentDC() { return ThreadCurrentDC(); }

bool wglShareLists(HGLRC RC1, HGLRC RC2) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!RC1 || !RC2 || !B->Contexts.count(RC1) || !B->Contexts.count(RC2)) return Fail(ERROR_INVALID_HANDLE);
  return true;
}

bool SwapBuffers(HGLDC DC) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!KnownDevice(*B, DC)) return Fail(ERROR_INVALID_HANDLE);
  // A window whose surface has not been created yet also counts as success, with nothing shown.
  if (DC->Kind != TDeviceKind::dkWindow || DC->Window->Surface == EGL_NO_SURFACE) return true;
  if (!eglSwapBuffers(B->Dpy, DC->Window->Surface)) {
    SetLastEGLError();
    return false;
  }
  return true;
}

const char* wglGetExtensionsStringARB(HGLDC) {
  TBackend* B = Backend();
  if (!B) return "";
  // The multisample extension is listed only when at least one format has sample buffers. Both
  // results are string literals, so the caller must not free them.
  const bool multisample =
      std::any_of(B->Formats.begin(), B->Formats.end(), [](const TFormatInfo& f) { return f.SampleBuffers > 0; });
  return multisample
             ? "WGL_ARB_extensions_string WGL_ARB_multisample WGL_ARB_pbuffer WGL_ARB_pixel_format WGL_EXT_swap_control"
             : "WGL_ARB_extensions_string WGL_ARB_pbuffer WGL_ARB_pixel_format WGL_EXT_swap_control";
}

bool wglSwapIntervalEXT(int32_t Interval) {
  TBackend* B = Backend();
  if (!B) return false;
  if (Interval < 0) return Fail(ERROR_INVALID_DATA);
  // EGL applies the interval to the surface of the current context, so one must be current.
  if (!ThreadCurrentRC()) return Fail(ERROR_INVALID_HANDLE);
  if (!eglSwapInterval(B->Dpy, Interval)) {
    SetLastEGLError();
    return false;
  }
  B->SwapInterval = Interval;
  return true;
}

int32_t wglGetSwapIntervalEXT() {
  TBackend* B = Backend();
  // 0 can mean either an interval of 0 or no backend.
  return B ? B->SwapInterval : 0;
}

HPBUFFERARB wglCreatePbufferARB(HGLDC DC, int32_t Format, int32_t Width, int32_t Height, const int32_t* Attribs) {
  TBackend* B = Backend();
  if (!B) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!KnownDevice(*B, DC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const TFormatInfo* f = FormatInfo(*B, Format);
  if (!f) return nullptr;
  if (!f->Pbuffer) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  if (Width <= 0 || Height <= 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  EGLint largest = EGL_FALSE;
  // The list holds key/value pairs ended by a 0 key, and a null list is empty. For example
  // {WGL_PBUFFER_LARGEST_ARB, 1, 0} sets largest to EGL_TRUE; another key fails the whole call.
  for (const int32_t* a = Attribs; a && *a; a += 2) {
    if (a[0] != WGL_PBUFFER_LARGEST_ARB) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    largest = a[1] ? EGL_TRUE : EGL_FALSE;
  }
  const EGLint attribs[] = {EGL_WIDTH, Width, EGL_HEIGHT, Height, EGL_LARGEST_PBUFFER, largest, EGL_NONE};
  EGLSurface s = eglCreatePbufferSurface(B->Dpy, f->Config, attribs);
  if (s == EGL_NO_SURFACE) {
    SetLastEGLError();
    return nullptr;
  }
  auto* pb = new TGLPbuffer;
  pb->Surface = s;
  pb->Format = Format;
  // With the largest option EGL may grant less than was asked, so the real size is read back. The
  // requested size is the starting value in case a query fails.
  EGLint w = Width, h = Height;
  eglQuerySurface(B->Dpy, s, EGL_WIDTH, &w);
  eglQuerySurface(B->Dpy, s, EGL_HEIGHT, &h);
  pb->Width = w;
  pb->Height = h;
  // The pbuffer owns its device, and the device points back to it without owning it.
  pb->DC = std::make_unique<TGLDevice>();
  pb->DC->Kind = TDeviceKind::dkPbuffer;
  pb->DC->PBuffer = pb;
  B->Pbuffers.insert(pb);
  return pb;
}

HGLDC wglGetPbufferDCARB(HPBUFFERARB PBuffer) {
  TBackend* B = Backend();
  if (!B) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!PBuffer || !B->Pbuffers.count(PBuffer)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A flag rather than a count: two calls return the same device, and a single release undoes
  // both.
  PBuffer->DCHandedOut = true;
  return PBuffer->DC.get();
}

int32_t wglReleasePbufferDCARB(HPBUFFERARB PBuffer, HGLDC DC) {
  TBackend* B = Backend();
  if (!B) return 0;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!PBuffer || !B->Pbuffers.count(PBuffer) || PBuffer->DC.get() != DC || !PBuffer->DCHandedOut) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The device itself stays alive until the pbuffer is destroyed, so it can be handed out again.
  PBuffer->DCHandedOut = false;
  return 1;
}

bool wglDestroyPbufferARB(HPBUFFERARB PBuffer) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!PBuffer || !B->Pbuffers.count(PBuffer)) return Fail(ERROR_INVALID_HANDLE);
  // Must come before the surface is destroyed and while the device can still be read.
  ReleaseIfCurrentOn(*B, PBuffer->Surface);
  if (ThreadCurrentDC() == PBuffer->DC.get()) ThreadCurrentDC() = nullptr;
  eglDestroySurface(B->Dpy, PBuffer->Surface);
  B->Pbuffers.erase(PBuffer);
  // This frees the pbuffer's device too, so a handle got from wglGetPbufferDCARB ends here.
  delete PBuffer;
  return true;
}

bool wglQueryPbufferARB(HPBUFFERARB PBuffer, int32_t Attribute, int32_t* Value) {
  TBackend* B = Backend();
  if (!B) return false;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  if (!PBuffer || !B->Pbuffers.count(PBuffer)) return Fail(ERROR_INVALID_HANDLE);
  if (!Value) return Fail(ERROR_INVALID_PARAMETER);
  switch (Attribute) {
    case WGL_PBUFFER_WIDTH_ARB: *Value = PBuffer->Width; return true;
    case WGL_PBUFFER_HEIGHT_ARB: *Value = PBuffer->Height; return true;
    // Loss of the contents is never reported.
    case WGL_PBUFFER_LOST_ARB: *Value = 0; return true;
    default: return Fail(ERROR_INVALID_DATA);
  }
}

TGLPlatformCounts GLPlatformCounts() {
  TGLPlatformCounts c;
  TBackend* B = Backend();
  if (!B) return c;
  std::lock_guard<std::recursive_mutex> guard(B->Lock);
  // Pbuffer devices are not in this number, because they are held by their pbuffers.
  c.Devices = int32_t(B->Devices.size());
  c.Contexts = int32_t(B->Contexts.size());
  c.Pbuffers = int32_t(B->Pbuffers.size());
  return c;
}

}  // namespace platform::gl
