/*
 * Puts fakes in place of some OpenGL entry points and notes their calls in one list shared by the
 * whole program. Constructing a TGLRecorder empties that list and swaps the fakes into the
 * engine's global table; a call through the table then ends in Rec, with no drawing done. Named
 * and Light return copies from the list in call order.
 */
#include "scene_gl_recorder.h"

namespace scenetest {

std::vector<TGLCall>& RecordedCalls() {
  static std::vector<TGLCall> calls;
  return calls;
}

namespace {

void Rec(const char* Name, std::vector<double> Args) { RecordedCalls().push_back({Name, std::move(Args)}); }

void APIENTRY FakeFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  Rec("glFrustum", {l, r, b, t, n, f});
}
void APIENTRY FakeOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  Rec("glOrtho", {l, r, b, t, n, f});
}
// Copies all 16 elements, since the caller's matrix may be gone when a test looks.
void APIENTRY FakeMultMatrixf(const GLfloat* m) { Rec("glMultMatrixf", std::vector<double>(m, m + 16)); }
void APIENTRY FakeLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
                         GLdouble uy, GLdouble uz) {
  Rec("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
}
void APIENTRY FakeEnable(GLenum c) { Rec("glEnable", {double(c)}); }
void APIENTRY FakeDisable(GLenum c) { Rec("glDisable", {double(c)}); }
void APIENTRY FakePushMatrix() { Rec("glPushMatrix", {}); }
void APIENTRY FakePopMatrix() { Rec("glPopMatrix", {}); }
void APIENTRY FakeLightfv(GLenum l, GLenum p, const GLfloat* v) {
  // The pointer tells no length, so the parameter decides: 4 values for a position or colour, 3
  // for the spot direction, otherwise 1. Taking more could read past the caller's array.
  const int n = (p == GL_POSITION || p == GL_AMBIENT || p == GL_DIFFUSE || p == GL_SPECULAR) ? 4
                : p == GL_SPOT_DIRECTION                                                   ? 3
                                                                                           : 1;
  std::vector<double> a{double(l), double(p)};
  for (int i = 0; i < n; ++i) a.push_back(v[i]);
  Rec("glLight", a);
}
// Recorded under the same name as the vector form, so Light finds a value whichever way it was
// set.
void APIENTRY FakeLightf(GLenum l, GLenum p, GLfloat v) { Rec("glLight", {double(l), double(p), v}); }

}  // namespace

// FSaved copies the table before the body overwrites it, and the destructor puts that copy back.
TGLRecorder::TGLRecorder() : FSaved(engine3d::GL) {
  RecordedCalls().clear();
  auto& gl = engine3d::GL;
  gl.glFrustum = &FakeFrustum;
  gl.glOrtho = &FakeOrtho;
  gl.glMultMatrixf = &FakeMultMatrixf;
  gl.gluLookAt = &FakeLookAt;
  gl.glEnable = &FakeEnable;
  gl.glDisable = &FakeDisable;
  gl.glPushMatrix = &FakePushMatrix;
  gl.glPopMatrix = &FakePopMatrix;
  gl.glLightfv = &FakeLightfv;
  gl.glLightf = &FakeLightf;
}

TGLRecorder::~TGLRecorder() { engine3d::GL = FSaved; }

std::vector<TGLCall> TGLRecorder::Named(const std::string& Name) const {
  std::vector<TGLCall> r;
  for (const TGLCall& c : RecordedCalls())
    if (c.Name == Name) r.push_back(c);
  return r;
}

std::vector<TGLCall> TGLRecorder::Light(GLenum Light, GLenum Param) const {
  std::vector<TGLCall> r;
  for (const TGLCall& c : RecordedCalls())
    if (c.Name == "glLight" && c.Args[0] == Light && c.Args[1] == Param) r.push_back(c);
  return r;
}

}  // namespace scenetest
