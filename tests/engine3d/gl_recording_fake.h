// A recording fake of the engine's entry-point table: while a TGLRecorder lives, the calls
// the state cache and the texture-coordinate wrappers make are written down as text
// ("glEnable(0BE2)") instead of reaching a driver.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/opengl/gl_entry_points.h"

namespace gltest {

// Swaps entries of the engine's global GL table for functions that turn each call into a line of
// text. Constructing a TGLRecorder saves the table, empties the shared list and installs the
// fakes; code that then calls through GL reaches a fake, which formats its arguments and passes
// the string to Rec, and Take hands the list over in call order. The list is a static inside an
// inline function, so all source files including this header share one list, and so do all
// recorders. Nothing here locks it.
inline std::vector<std::string>& RecordedCalls() {
  static std::vector<std::string> calls;
  return calls;
}

// Pads to at least four upper-case digits, so 0xBE2 becomes "0BE2"; larger values simply grow, up
// to the eight digits of a 32-bit value.
inline std::string Hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}
// %g keeps six significant digits and drops trailing zeros: 1.0 is written "1" and 0.5 is written
// "0.5". Expected strings have to use the same form.
inline std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
inline void Rec(std::string s) { RecordedCalls().push_back(std::move(s)); }

namespace fake {
inline void APIENTRY Enable(GLenum c) { Rec("glEnable(" + Hex(c) + ")"); }
inline void APIENTRY Disable(GLenum c) { Rec("glDisable(" + Hex(c) + ")"); }
// Reads four floats whatever p is, so v must point to at least four.
inline void APIENTRY Materialfv(GLenum f, GLenum p, const GLfloat* v) {
  Rec("glMaterialfv(" + Hex(f) + "," + Hex(p) + "," + Num(v[0]) + "," + Num(v[1]) + "," + Num(v[2]) + "," +
      Num(v[3]) + ")");
}
inline void APIENTRY Materiali(GLenum f, GLenum p, GLint v) {
  Rec("glMateriali(" + Hex(f) + "," + Hex(p) + "," + std::to_string(v) + ")");
}
inline void APIENTRY BlendFunc(GLenum s, GLenum d) { Rec("glBlendFunc(" + Hex(s) + "," + Hex(d) + ")"); }
inline void APIENTRY AlphaFunc(GLenum f, GLclampf r) { Rec("glAlphaFunc(" + Hex(f) + "," + Num(r) + ")"); }
inline void APIENTRY DepthFunc(GLenum f) { Rec("glDepthFunc(" + Hex(f) + ")"); }
inline void APIENTRY DepthRange(GLclampd n, GLclampd f) { Rec("glDepthRange(" + Num(n) + "," + Num(f) + ")"); }
inline void APIENTRY DepthMask(GLboolean f) { Rec("glDepthMask(" + std::to_string(int(f)) + ")"); }
inline void APIENTRY BindTexture(GLenum t, GLuint n) { Rec("glBindTexture(" + Hex(t) + "," + std::to_string(n) + ")"); }
// The four flags are written without commas: red, green and blue on with alpha off gives
// "glColorMask(1110)".
inline void APIENTRY ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  Rec("glColorMask(" + std::to_string(int(r)) + std::to_string(int(g)) + std::to_string(int(b)) +
      std::to_string(int(a)) + ")");
}
inline void APIENTRY FrontFace(GLenum m) { Rec("glFrontFace(" + Hex(m) + ")"); }
inline void APIENTRY MatrixMode(GLenum m) { Rec("glMatrixMode(" + Hex(m) + ")"); }
// Only the fact of the load is recorded; the matrix values are not, so tests cannot compare them
// through this text.
inline void APIENTRY LoadMatrixf(const GLfloat*) { Rec("glLoadMatrixf"); }
inline void APIENTRY LoadIdentity() { Rec("glLoadIdentity"); }
inline void APIENTRY PolygonMode(GLenum f, GLenum m) { Rec("glPolygonMode(" + Hex(f) + "," + Hex(m) + ")"); }
inline void APIENTRY TexCoord2f(GLfloat s, GLfloat t) { Rec("glTexCoord2f(" + Num(s) + "," + Num(t) + ")"); }
inline void APIENTRY TexCoord2fv(const GLfloat* v) { Rec("glTexCoord2fv(" + Num(v[0]) + "," + Num(v[1]) + ")"); }
inline void APIENTRY MultiTexCoord2fARB(GLenum u, GLfloat s, GLfloat t) {
  Rec("glMultiTexCoord2fARB(" + Hex(u) + "," + Num(s) + "," + Num(t) + ")");
}
inline void APIENTRY ActiveTextureARB(GLenum u) { Rec("glActiveTextureARB(" + Hex(u) + ")"); }
inline void APIENTRY ClientActiveTextureARB(GLenum u) { Rec("glClientActiveTextureARB(" + Hex(u) + ")"); }
// Stride and pointer are left out, as an address would differ from run to run.
inline void APIENTRY TexCoordPointer(GLint n, GLenum t, GLsizei, const void*) {
  Rec("glTexCoordPointer(" + std::to_string(n) + "," + Hex(t) + ")");
}
inline void APIENTRY EnableClientState(GLenum c) { Rec("glEnableClientState(" + Hex(c) + ")"); }
inline void APIENTRY DisableClientState(GLenum c) { Rec("glDisableClientState(" + Hex(c) + ")"); }
// The value is written in hex because it is usually an enum: sphere mapping on S reads
// "glTexGeni(2000,2500,2402)".
inline void APIENTRY TexGeni(GLenum c, GLenum p, GLint v) {
  Rec("glTexGeni(" + Hex(c) + "," + Hex(p) + "," + Hex(unsigned(v)) + ")");
}
}  // namespace fake

// Installs the fake for its lifetime and restores the table afterwards.
class TGLRecorder {
public:
  // Saved is copied in the initialiser list, before the body overwrites anything. Entries not
  // assigned below keep their previous pointers and are not recorded.
  TGLRecorder() : Saved(engine3d::GL) {
    using namespace engine3d;
    // Drops calls left by an earlier recorder, which would otherwise show up in this one's first
    // Take.
    RecordedCalls().clear();
    GL.glEnable = fake::Enable;
    GL.glDisable = fake::Disable;
    GL.glMaterialfv = fake::Materialfv;
    GL.glMateriali = fake::Materiali;
    GL.glBlendFunc = fake::BlendFunc;
    GL.glAlphaFunc = fake::AlphaFunc;
    GL.glDepthFunc = fake::DepthFunc;
    GL.glDepthRange = fake::DepthRange;
    GL.glDepthMask = fake::DepthMask;
    GL.glBindTexture = fake::BindTexture;
    GL.glColorMask = fake::ColorMask;
    GL.glFrontFace = fake::FrontFace;
    GL.glMatrixMode = fake::MatrixMode;
    GL.glLoadMatrixf = fake::LoadMatrixf;
    GL.glLoadIdentity = fake::LoadIdentity;
    GL.glPolygonMode = fake::PolygonMode;
    GL.glTexCoord2f = fake::TexCoord2f;
    GL.glTexCoord2fv = fake::TexCoord2fv;
    GL.glMultiTexCoord2fARB = fake::MultiTexCoord2fARB;
    GL.glActiveTextureARB = fake::ActiveTextureARB;
    GL.glClientActiveTextureARB = fake::ClientActiveTextureARB;
    GL.glTexCoordPointer = fake::TexCoordPointer;
    GL.glEnableClientState = fake::EnableClientState;
    GL.glDisableClientState = fake::DisableClientState;
    GL.glTexGeni = fake::TexGeni;
  }
  // Puts the whole table back, so any other change made to GL during the recorder's life is undone
  // too. Nested recorders must therefore end in reverse order.
  ~TGLRecorder() { engine3d::GL = Saved; }
  // A copy would write its saved table back a second time when it ended, possibly over a newer
  // one.
  TGLRecorder(const TGLRecorder&) = delete;
  TGLRecorder& operator=(const TGLRecorder&) = delete;

  // The calls recorded since the last Take, and forget them.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(RecordedCalls());
    return out;
  }

private:
  engine3d::TGLEntryPoints Saved;
};

}  // namespace gltest
