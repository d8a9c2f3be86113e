// The texture unit selected around code that may raise. The engine keeps the first unit
// selected between its calls; a call that selects another one to bind or set up a texture there
// runs texture-needed code meanwhile (the texture's picture is fetched as its name is), so it
// selects the unit through a scope that selects the first one again however the call ends.
#pragma once

#include <GL/gl.h>

#include "engine3d/opengl/gl_entry_points.h"

namespace engine3d {

inline void SelectTextureUnit(GLenum Unit) {
  if (GL.glActiveTextureARB)
    GL.glActiveTextureARB(Unit);
  else if (GL.glActiveTexture)
    GL.glActiveTexture(Unit);
}

class TTextureUnitScope {
public:
  explicit TTextureUnitScope(GLenum Unit) { SelectTextureUnit(Unit); }
  ~TTextureUnitScope() { SelectTextureUnit(GL_TEXTURE0); }
  TTextureUnitScope(const TTextureUnitScope&) = delete;
  TTextureUnitScope& operator=(const TTextureUnitScope&) = delete;
};

}  // namespace engine3d
