// Reads pixels back from the current OpenGL context (call from a view's PostRender, before
// the swap), tightly packed RGBA rows from the bottom up as OpenGL gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine3d/opengl/gl_entry_points.h"

namespace guix11 {

inline void ReadRGBA(int X, int Y, int Width, int Height, std::vector<uint8_t>& Out) {
  Out.assign(static_cast<size_t>(Width) * Height * 4, 0);
  engine3d::GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  engine3d::GL.glReadPixels(X, Y, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Out.data());
}

}  // namespace guix11
