#include "engine3d/opengl/gl_errors.h"

#include <string>

#include "engine3d/opengl/gl_entry_points.h"

namespace engine3d {

void RaiseOnGLError() {
  const GLenum first = GL.glGetError();
  if (first == GL_NO_ERROR) return;
  try {
    for (int i = 0; i < 7; ++i)
      if (GL.glGetError() == GL_NO_ERROR) break;
  } catch (...) {
    // A failure while draining must not hide the first error.
  }
  const GLubyte* text = GL.gluErrorString(first);
  throw EOpenGLError(text ? std::string(reinterpret_cast<const char*>(text)) : std::string());
}

void DrainGLErrors() {
  for (int i = 0; i < 7; ++i)
    if (GL.glGetError() == GL_NO_ERROR) break;
}

}  // namespace engine3d
