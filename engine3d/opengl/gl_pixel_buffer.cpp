/*
 * Creates an off-screen pbuffer with its own rendering context and hands the thread back to the
 * earlier context when done. Initialize records the current device and context, borrows a utility
 * device if none is current, then builds pbuffer, device and context in that order. Each step
 * needs the handle from the one before. The new context stays current until RestorePreviousContext
 * or the destructor runs.
 */
#include "engine3d/opengl/gl_pixel_buffer.h"

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "platform/opengl/wgl_context.h"

namespace engine3d {

using namespace platform::gl;

TGLPixelBuffer::~TGLPixelBuffer() {
  // Switching away first means the pbuffer's context is no longer current when Release deletes it.
  RestorePreviousContext();
  Release();
}

void TGLPixelBuffer::Release() {
  // The context goes first, then the device, then the pbuffer, because the device is returned
  // through the pbuffer handle.
  if (PBuffer) {
    if (PBufferRC) wglDeleteContext(PBufferRC);
    if (PBufferDC) platform::gl::wglReleasePbufferDCARB(PBuffer, PBufferDC);
    platform::gl::wglDestroyPbufferARB(PBuffer);
  }
  PBuffer = nullptr;
  PBufferRC = nullptr;
  PBufferDC = nullptr;
  if (FOwnDC) ReleaseDC(FOwnDC);
  FOwnDC = nullptr;
}

void TGLPixelBuffer::RestorePreviousContext() {
  if (FOldDC && FOldRC)
    wglMakeCurrent(FOldDC, FOldRC);
  else
    wglMakeCurrent(nullptr, nullptr);
}

void TGLPixelBuffer::Initialize(int32_t AWidth, int32_t AHeight) {
  Width = AWidth;
  Height = AHeight;
  // Read before anything here changes the current context; RestorePreviousContext depends on these
  // two values.
  FOldDC = wglGetCurrentDC();
  FOldRC = wglGetCurrentContext();
  HGLDC dc = FOldDC;
  if (!dc) {
    FOwnDC = CreateUtilityDC();
    dc = FOwnDC;
  }
  if (!dc) throw EGLPixelBuffer("PixelBuffer->wglGetCurrentDC->Couldn't obtain valid device context");

  // The extension entry points are checked before they are called.
  if (!GL.wglChoosePixelFormatARB || !GL.wglCreatePbufferARB || !GL.wglGetPbufferDCARB)
    throw EGLPixelBuffer("PixelBuffer->wglChoosePixelFormatARB->No suitable pixelformat found");
  const int32_t attribs[] = {WGL_SUPPORT_OPENGL_ARB, 1, WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_COLOR_BITS_ARB, 24,
                             WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 24, WGL_DOUBLE_BUFFER_ARB, 0, 0};
  int32_t formats[65];
  uint32_t count = 0;
  if (!GL.wglChoosePixelFormatARB(dc, attribs, nullptr, 65, formats, &count) || count == 0)
    throw EGLPixelBuffer("PixelBuffer->wglChoosePixelFormatARB->No suitable pixelformat found");

  // Texture binding attributes belong to an extension this platform may not offer.
  const int32_t textureAttribs[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB,
                                    WGL_TEXTURE_2D_ARB, 0};
  const int32_t noAttribs[] = {0};
  PBuffer = GL.wglCreatePbufferARB(dc, formats[0], Width, Height,
                                   WGLFlags.ARB_render_texture ? textureAttribs : noAttribs);
  if (!PBuffer) throw EGLPixelBuffer("PixelBuffer->wglCreatePBufferARB->Couldn't obtain valid handle");
  PBufferDC = GL.wglGetPbufferDCARB(PBuffer);
  if (!PBufferDC) {
    // Release also nulls the handles, so the destructor's later call finds nothing to free twice.
    Release();
    throw EGLPixelBuffer("PixelBuffer->wglGetPBufferDCARB->Couldn't obtain valid DC for PBuffer");
  }
  PBufferRC = wglCreateContext(PBufferDC);
  if (!PBufferRC) {
    Release();
    throw EGLPixelBuffer("PixelBuffer->wglGetPBufferDCARB->Couldn't create rendercontext for PBuffer");
  }
  wglMakeCurrent(PBufferDC, PBufferRC);
  // The texture name belongs to the pbuffer's context, which was made current just above.
  GL.glGenTextures(1, &TextureID);
}

}  // namespace engine3d
