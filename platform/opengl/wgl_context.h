// Devices, rendering contexts, pbuffers and buffer swaps.
#pragma once

#include <cstdint>
#include <string>

#include "platform/opengl/wgl_types.h"

namespace platform::gl {

// Devices ---------------------------------------------------------------------------

// The device of a native window (X11 display only); the same window always has the same
// pixel format. Null on failure.
HGLDC GetWindowDC(TNativeWindow Window);
// A device without a drawable, standing for the hidden utility window: any format can be
// set on it and a context made current on it renders nowhere.
HGLDC CreateUtilityDC();
// Releases a device got from GetWindowDC or CreateUtilityDC. False for a pbuffer's device
// (those go back with wglReleasePbufferDCARB) or an unknown handle.
bool ReleaseDC(HGLDC DC);
// OBJ_DC for window and utility devices, OBJ_MEMDC for pbuffer devices, 0 for a bad handle.
uint32_t GetObjectType(HGLDC DC);
TNativeWindow WindowFromDC(HGLDC DC);
bool IsValidDC(HGLDC DC);

// Native windows of the X display the platform was started with (false without one).
bool IsWindow(TNativeWindow Window);
// Child is a descendant of Parent at any depth.
bool IsChildWindow(TNativeWindow Parent, TNativeWindow Child);

// Contexts -------------------------------------------------------------------------

// A context for the device's pixel format. Every context shares lists with every other
// context of the process.
HGLRC wglCreateContext(HGLDC DC);
// Releases the context first when it is current on the calling thread.
bool wglDeleteContext(HGLRC RC);
// Makes the context current on the device for the calling thread; (null, null) releases.
bool wglMakeCurrent(HGLDC DC, HGLRC RC);
HGLRC wglGetCurrentContext();
HGLDC wglGetCurrentDC();
// True when both contexts exist (they already share through the root context).
bool wglShareLists(HGLRC RC1, HGLRC RC2);
// Shows the back buffer of a window device; nothing to do for other devices.
bool SwapBuffers(HGLDC DC);

// WGL extension functions -------------------------------------------------------------

// The WGL extensions this platform offers, blank-separated.
const char* wglGetExtensionsStringARB(HGLDC DC);
bool wglSwapIntervalEXT(int32_t Interval);
int32_t wglGetSwapIntervalEXT();

HPBUFFERARB wglCreatePbufferARB(HGLDC DC, int32_t Format, int32_t Width, int32_t Height,
                                const int32_t* Attribs);
HGLDC wglGetPbufferDCARB(HPBUFFERARB PBuffer);
int32_t wglReleasePbufferDCARB(HPBUFFERARB PBuffer, HGLDC DC);
bool wglDestroyPbufferARB(HPBUFFERARB PBuffer);
bool wglQueryPbufferARB(HPBUFFERARB PBuffer, int32_t Attribute, int32_t* Value);

// Counts of live objects, so tests can check that what was acquired was released.
struct TGLPlatformCounts {
  int32_t Devices = 0;
  int32_t Contexts = 0;
  int32_t Pbuffers = 0;
};
TGLPlatformCounts GLPlatformCounts();

}  // namespace platform::gl
