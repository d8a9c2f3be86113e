/*
 * Turns the version and extension texts of the current OpenGL context into boolean flags held in
 * three global records. Detection reads the texts through the entry-point table GL and hands them
 * to the setters, which parse each version pair and look up each known name by expanding the lists
 * of the header. The setters need no context, so given texts take the same path as detected ones.
 * Detection needs the GL entry points loaded and a context current; the flags then keep their
 * values until the next set or clear.
 */
#include "engine3d/opengl/gl_capabilities.h"

#include <cstdint>
#include <string_view>

#include "engine3d/opengl/gl_entry_points.h"

namespace engine3d {

TGLFlags GLFlags;
TGLUFlags GLUFlags;
TWGLFlags WGLFlags;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits to an integer; false on an empty text or overflow of 32 bits.
bool DigitsToInt(std::string_view s, int& v) {
  if (s.empty()) return false;
  int64_t r = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    r = r * 10 + (c - '0');
    // Tested after each digit, so r is at most INT32_MAX before the next multiplication and the
    // 64-bit value cannot overflow, however long the text.
    if (r > INT32_MAX) return false;
  }
  v = int(r);
  return true;
}

bool HasToken(std::string_view List, std::string_view Name) {
  if (Name.empty()) return false;
  size_t i = 0;
  while (i < List.size()) {
    while (i < List.size() && List[i] == ' ') ++i;
    size_t e = i;
    while (e < List.size() && List[e] != ' ') ++e;
    // Blanks at the end of the list leave an empty piece here, which cannot match because Name is
    // not empty.
    if (List.substr(i, e - i) == Name) return true;
    i = e;
  }
  return false;
}

std::string GLString(GLenum Name) {
  const GLubyte* s = GL.glGetString(Name);
  // glGetString returns null on an error, and a std::string must not be built from null. The empty
  // text then reads as version 0.0 with no extensions.
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

std::string GLUString(GLenum Name) {
  const GLubyte* s = GL.gluGetString(Name);
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

}  // namespace

void ParseGLVersion(const std::string& Text, int& Major, int& Minor) {
  Major = 0;
  Minor = 0;
  const size_t dot = Text.find('.');
  if (dot == std::string::npos || dot == 0 || Text.size() <= dot + 1) return;
  if (!IsDigit(Text[dot - 1]) || !IsDigit(Text[dot + 1])) return;
  size_t start = dot - 1;
  while (start > 0 && IsDigit(Text[start - 1])) --start;
  size_t end = dot + 1;
  while (end < Text.size() && IsDigit(Text[end])) ++end;
  // Both numbers are parsed before either output changes, so an overflow in one leaves 0 and 0,
  // not half a version.
  int major = 0, minor = 0;
  const std::string_view t(Text);
  if (!DigitsToInt(t.substr(start, dot - start), major) || !DigitsToInt(t.substr(dot + 1, end - dot - 1), minor))
    return;
  Major = major;
  Minor = minor;
}

bool VersionAtLeast(int NeedMajor, int NeedMinor, int Major, int Minor) {
  return NeedMajor < Major || (NeedMajor == Major && NeedMinor <= Minor);
}

bool HasGLExtension(const std::string& Extensions, const std::string& Name) { return HasToken(Extensions, Name); }

bool HasWGLExtension(const std::string& Extensions, const std::string& Name) { return HasToken(Extensions, Name); }

void SetGLCapabilities(const std::string& GLVersion, const std::string& GLExtensions, const std::string& GLUVersion,
                       const std::string& GLUExtensions) {
  int major, minor;
  ParseGLVersion(GLVersion, major, minor);
#define ENGINE3D_SET_VERSION(n, needMajor, needMinor) GLFlags.n = VersionAtLeast(needMajor, needMinor, major, minor);
  ENGINE3D_GL_VERSION_FLAGS(ENGINE3D_SET_VERSION)
  GLFlags.VERSION_1_0 = true;
  // The GLU macro reads the same two locals as the GL one, so they may be overwritten only after
  // the GL flags are set.
  ParseGLVersion(GLUVersion, major, minor);
#undef ENGINE3D_SET_VERSION
#define ENGINE3D_SET_VERSION(n, needMajor, needMinor) GLUFlags.n = VersionAtLeast(needMajor, needMinor, major, minor);
  ENGINE3D_GLU_VERSION_FLAGS(ENGINE3D_SET_VERSION)
#undef ENGINE3D_SET_VERSION
  GLUFlags.VERSION_1_1 = true;
#define ENGINE3D_SET_GL_EXTENSION(n, text) GLFlags.n = HasGLExtension(GLExtensions, text);
  ENGINE3D_GL_EXTENSION_FLAGS(ENGINE3D_SET_GL_EXTENSION)
#undef ENGINE3D_SET_GL_EXTENSION
#define ENGINE3D_SET_GLU_EXTENSION(n, text) GLUFlags.n = HasGLExtension(GLUExtensions, text);
  ENGINE3D_GLU_EXTENSION_FLAGS(ENGINE3D_SET_GLU_EXTENSION)
#undef ENGINE3D_SET_GLU_EXTENSION
}

void SetWGLCapabilities(const std::string& WGLExtensions) {
#define ENGINE3D_SET_WGL_EXTENSION(n, text) WGLFlags.n = HasWGLExtension(WGLExtensions, text);
  ENGINE3D_WGL_EXTENSION_FLAGS(ENGINE3D_SET_WGL_EXTENSION)
#undef ENGINE3D_SET_WGL_EXTENSION
}

void DetectGLCapabilities() {
  SetGLCapabilities(GLString(GL_VERSION), GLString(GL_EXTENSIONS), GLUString(GLU_VERSION),
                    GLUString(GLU_EXTENSIONS));
  DetectWGLCapabilities();
}

void DetectWGLCapabilities() {
  std::string text;
  if (GL.wglGetExtensionsStringARB) {
    const char* s = GL.wglGetExtensionsStringARB(platform::gl::wglGetCurrentDC());
    if (s) text = s;
  }
  SetWGLCapabilities(text);
}

void ClearGLCapabilities() {
  // VERSION_1_0 and the GLU VERSION_1_1 go false here too, although SetGLCapabilities makes them
  // true whatever the texts say.
  GLFlags = TGLFlags();
  GLUFlags = TGLUFlags();
  WGLFlags = TWGLFlags();
}

}  // namespace engine3d
