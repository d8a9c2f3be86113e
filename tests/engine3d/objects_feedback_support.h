// Runs geometry code in OpenGL feedback mode on a live pbuffer context and returns what
// the driver saw: one entry per primitive with its vertices.
#pragma once

#include <functional>
#include <vector>

#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/tex_coord_mapping.h"

namespace objtest {

struct TFeedbackPrimitive {
  GLenum Token;                   // GL_POLYGON_TOKEN, GL_LINE_TOKEN, GL_POINT_TOKEN...
  std::vector<float> Vertices;    // x, y, z per vertex (window coordinates)
  size_t VertexCount() const { return Vertices.size() / 3; }
};

// Orthographic view of [-Extent, Extent] on every axis so nothing is clipped.
inline std::vector<TFeedbackPrimitive> Feedback(const std::function<void()>& Draw, float Extent = 10) {
  using engine3d::GL;
  std::vector<GLfloat> buf(1 << 16);
  GL.glMatrixMode(GL_PROJECTION);
  GL.glLoadIdentity();
  GL.glOrtho(-Extent, Extent, -Extent, Extent, -Extent, Extent);
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glLoadIdentity();
  GL.glDisable(GL_CULL_FACE);
  ::glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D, buf.data());
  GL.glRenderMode(GL_FEEDBACK);
  Draw();
  const GLint n = GL.glRenderMode(GL_RENDER);
  std::vector<TFeedbackPrimitive> out;
  for (GLint i = 0; i < n;) {
    const auto token = static_cast<GLenum>(buf[i++]);
    TFeedbackPrimitive p{token, {}};
    int count = 0;
    if (token == GL_POLYGON_TOKEN)
      count = static_cast<int>(buf[i++]);
    else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
      count = 2;
    else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
             token == GL_COPY_PIXEL_TOKEN)
      count = 1;
    else if (token == GL_PASS_THROUGH_TOKEN) {
      ++i;
      continue;
    }
    for (int k = 0; k < count; ++k, i += 3) p.Vertices.insert(p.Vertices.end(), &buf[i], &buf[i] + 3);
    out.push_back(std::move(p));
  }
  return out;
}

inline size_t CountVertices(const std::vector<TFeedbackPrimitive>& P) {
  size_t n = 0;
  for (const auto& p : P) n += p.VertexCount();
  return n;
}

}  // namespace objtest
