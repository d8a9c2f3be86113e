// A stand-alone pbuffer with its own context, used by image code.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "platform/opengl/wgl_types.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

class EGLPixelBuffer : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EGLPixelBuffer"; }
};

class TGLPixelBuffer {
public:
  TGLPixelBuffer() = default;
  // Restores the previous context and releases the pbuffer (the class library's Destroy).
  ~TGLPixelBuffer();
  TGLPixelBuffer(const TGLPixelBuffer&) = delete;
  TGLPixelBuffer& operator=(const TGLPixelBuffer&) = delete;

  // Creates the pbuffer and its context, makes it current and makes one texture name.
  void Initialize(int32_t AWidth, int32_t AHeight);
  void RestorePreviousContext();

  int32_t Width = 0;
  int32_t Height = 0;
  GLuint TextureID = 0;
  platform::gl::HGLDC PBufferDC = nullptr;
  platform::gl::HGLRC PBufferRC = nullptr;
  platform::gl::HPBUFFERARB PBuffer = nullptr;

private:
  void Release();

  platform::gl::HGLDC FOldDC = nullptr;
  platform::gl::HGLRC FOldRC = nullptr;
  // The device used to choose the format when no context was current; ours to release.
  platform::gl::HGLDC FOwnDC = nullptr;
};

}  // namespace engine3d
