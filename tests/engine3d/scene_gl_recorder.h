// A recording fake of the OpenGL entry points the camera and the light set-up call, so
// their calls can be checked without a context.
#pragma once

#include <string>
#include <vector>

#include "engine3d/opengl/gl_entry_points.h"

namespace scenetest {

struct TGLCall {
  std::string Name;
  std::vector<double> Args;
};

std::vector<TGLCall>& RecordedCalls();

// Replaces the entry points while it lives and restores the table afterwards.
class TGLRecorder {
public:
  TGLRecorder();
  ~TGLRecorder();
  TGLRecorder(const TGLRecorder&) = delete;
  TGLRecorder& operator=(const TGLRecorder&) = delete;

  std::vector<TGLCall> Named(const std::string& Name) const;
  // The glLightfv/glLightf calls for one light and parameter.
  std::vector<TGLCall> Light(GLenum Light, GLenum Param) const;

private:
  engine3d::TGLEntryPoints FSaved;
};

}  // namespace scenetest
