// The engine's OpenGL error check.
#pragma once

#include "platform/rtl/sysutils.h"

namespace engine3d {

// A pending OpenGL error; the message is the GLU text of the first one.
class EOpenGLError : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EOpenGLError"; }
};

// Raises EOpenGLError when glGetError reports an error, after draining at most seven more.
void RaiseOnGLError();
// Calls glGetError until it returns 0, at most seven calls.
void DrainGLErrors();

}  // namespace engine3d
