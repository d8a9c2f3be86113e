// Run-time look-up of entry points above OpenGL 1.1, answered only for what the current
// context offers, and the OpenGL and GLU libraries by the names the engine uses.
#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/opengl/egl_backend.h"
#include "platform/opengl/pixel_format.h"
#include "platform/opengl/wgl_context.h"

namespace platform::gl {

namespace {

// What a name needs: an OpenGL version ("1.3") or an extension name. GLU names are looked
// up in the GLU library, WGL names are this platform's own functions.
struct TProcGate {
  // Compared as a whole, case-sensitive string. A plain name and its suffixed form are separate
  // rows with separate gates: glActiveTexture needs version 1.3, while glActiveTextureARB needs
  // GL_ARB_multitexture, so one can be answered when the other is not.
  const char* Name;
  // The prefix of this text selects the test in wglGetProcAddress: GLU_ searches the GLU extension
  // list, GL_ searches the context's extension list, and anything else is parsed as a version. A
  // mistyped prefix would therefore parse as version 0.0 and let the name through on practically
  // any context.
  const char* Needs;
};

// A new entry point needs a row here before it can be looked up, because a name without one is
// refused even if the driver has it. OpenGL 1.1 functions such as glBegin have no row and get
// null. The framebuffer and vertex array names are gated by their ARB extension although they
// carry no suffix, so a high version number alone does not offer them.
constexpr TProcGate kGates[] = {
    // OpenGL 1.2
    {"glBlendColor", "1.2"}, {"glBlendEquation", "1.2"}, {"glDrawRangeElements", "1.2"},
    {"glTexImage3D", "1.2"}, {"glTexSubImage3D", "1.2"}, {"glCopyTexSubImage3D", "1.2"},
    // OpenGL 1.3
    {"glActiveTexture", "1.3"}, {"glClientActiveTexture", "1.3"}, {"glMultiTexCoord1f", "1.3"},
    {"glMultiTexCoord2f", "1.3"}, {"glMultiTexCoord2fv", "1.3"}, {"glMultiTexCoord3f", "1.3"},
    {"glMultiTexCoord3fv", "1.3"}, {"glMultiTexCoord4f", "1.3"}, {"glMultiTexCoord4fv", "1.3"},
    {"glSampleCoverage", "1.3"}, {"glCompressedTexImage1D", "1.3"}, {"glCompressedTexImage2D", "1.3"},
    {"glCompressedTexImage3D", "1.3"}, {"glCompressedTexSubImage1D", "1.3"}, {"glCompressedTexSubImage2D", "1.3"},
    {"glCompressedTexSubImage3D", "1.3"}, {"glGetCompressedTexImage", "1.3"}, {"glLoadTransposeMatrixf", "1.3"},
    {"glMultTransposeMatrixf", "1.3"},
    // OpenGL 1.4
    {"glBlendFuncSeparate", "1.4"}, {"glFogCoordf", "1.4"}, {"glFogCoordPointer", "1.4"},
    {"glMultiDrawArrays", "1.4"}, {"glMultiDrawElements", "1.4"}, {"glPointParameterf", "1.4"},
    {"glPointParameterfv", "1.4"}, {"glSecondaryColor3f", "1.4"}, {"glSecondaryColorPointer", "1.4"},
    {"glWindowPos2f", "1.4"}, {"glWindowPos3f", "1.4"},
    // OpenGL 1.5
    {"glGenQueries", "1.5"}, {"glDeleteQueries", "1.5"}, {"glBeginQuery", "1.5"}, {"glEndQuery", "1.5"},
    {"glGetQueryObjectuiv", "1.5"}, {"glGenBuffers", "1.5"}, {"glDeleteBuffers", "1.5"}, {"glBindBuffer", "1.5"},
    {"glBufferData", "1.5"}, {"glBufferSubData", "1.5"}, {"glMapBuffer", "1.5"}, {"glUnmapBuffer", "1.5"},
    {"glIsBuffer", "1.5"},
    // OpenGL 2.0
    {"glBlendEquationSeparate", "2.0"}, {"glDrawBuffers", "2.0"}, {"glStencilOpSeparate", "2.0"},
    {"glStencilFuncSeparate", "2.0"}, {"glCreateShader", "2.0"}, {"glShaderSource", "2.0"},
    {"glCompileShader", "2.0"}, {"glDeleteShader", "2.0"}, {"glCreateProgram", "2.0"}, {"glAttachShader", "2.0"},
    {"glLinkProgram", "2.0"}, {"glUseProgram", "2.0"}, {"glDeleteProgram", "2.0"},
    {"glGetUniformLocation", "2.0"}, {"glUniform1i", "2.0"}, {"glUniform1f", "2.0"}, {"glUniform4f", "2.0"},
    {"glVertexAttribPointer", "2.0"}, {"glEnableVertexAttribArray", "2.0"}, {"glDisableVertexAttribArray", "2.0"},
    // OpenGL 3.0
    {"glGetStringi", "3.0"}, {"glClampColor", "3.0"},
    // ARB extensions
    {"glActiveTextureARB", "GL_ARB_multitexture"}, {"glClientActiveTextureARB", "GL_ARB_multitexture"},
    {"glMultiTexCoord1fARB", "GL_ARB_multitexture"}, {"glMultiTexCoord2fARB", "GL_ARB_multitexture"},
    {"glMultiTexCoord2fvARB", "GL_ARB_multitexture"}, {"glMultiTexCoord3fARB", "GL_ARB_multitexture"},
    {"glMultiTexCoord3fvARB", "GL_ARB_multitexture"}, {"glMultiTexCoord4fARB", "GL_ARB_multitexture"},
    {"glMultiTexCoord4fvARB", "GL_ARB_multitexture"},
    {"glLoadTransposeMatrixfARB", "GL_ARB_transpose_matrix"}, {"glMultTransposeMatrixfARB", "GL_ARB_transpose_matrix"},
    {"glSampleCoverageARB", "GL_ARB_multisample"},
    {"glCompressedTexImage2DARB", "GL_ARB_texture_compression"},
    {"glCompressedTexSubImage2DARB", "GL_ARB_texture_compression"},
    {"glGetCompressedTexImageARB", "GL_ARB_texture_compression"},
    {"glPointParameterfARB", "GL_ARB_point_parameters"}, {"glPointParameterfvARB", "GL_ARB_point_parameters"},
    {"glWindowPos2fARB", "GL_ARB_window_pos"}, {"glWindowPos3fARB", "GL_ARB_window_pos"},
    {"glGenBuffersARB", "GL_ARB_vertex_buffer_object"}, {"glDeleteBuffersARB", "GL_ARB_vertex_buffer_object"},
    {"glBindBufferARB", "GL_ARB_vertex_buffer_object"}, {"glBufferDataARB", "GL_ARB_vertex_buffer_object"},
    {"glBufferSubDataARB", "GL_ARB_vertex_buffer_object"}, {"glMapBufferARB", "GL_ARB_vertex_buffer_object"},
    {"glUnmapBufferARB", "GL_ARB_vertex_buffer_object"}, {"glIsBufferARB", "GL_ARB_vertex_buffer_object"},
    {"glGetBufferParameterivARB", "GL_ARB_vertex_buffer_object"},
    {"glGenQueriesARB", "GL_ARB_occlusion_query"}, {"glDeleteQueriesARB", "GL_ARB_occlusion_query"},
    {"glBeginQueryARB", "GL_ARB_occlusion_query"}, {"glEndQueryARB", "GL_ARB_occlusion_query"},
    {"glGetQueryObjectuivARB", "GL_ARB_occlusion_query"},
    {"glDrawBuffersARB", "GL_ARB_draw_buffers"},
    {"glGenFramebuffers", "GL_ARB_framebuffer_object"}, {"glDeleteFramebuffers", "GL_ARB_framebuffer_object"},
    {"glBindFramebuffer", "GL_ARB_framebuffer_object"}, {"glFramebufferTexture2D", "GL_ARB_framebuffer_object"},
    {"glFramebufferRenderbuffer", "GL_ARB_framebuffer_object"},
    {"glCheckFramebufferStatus", "GL_ARB_framebuffer_object"}, {"glGenRenderbuffers", "GL_ARB_framebuffer_object"},
    {"glDeleteRenderbuffers", "GL_ARB_framebuffer_object"}, {"glBindRenderbuffer", "GL_ARB_framebuffer_object"},
    {"glRenderbufferStorage", "GL_ARB_framebuffer_object"}, {"glGenerateMipmap", "GL_ARB_framebuffer_object"},
    {"glBlitFramebuffer", "GL_ARB_framebuffer_object"},
    {"glGenVertexArrays", "GL_ARB_vertex_array_object"}, {"glBindVertexArray", "GL_ARB_vertex_array_object"},
    {"glDeleteVertexArrays", "GL_ARB_vertex_array_object"},
    // EXT and vendor extensions
    {"glBlendColorEXT", "GL_EXT_blend_color"}, {"glPolygonOffsetEXT", "GL_EXT_polygon_offset"},
    {"glTexImage3DEXT", "GL_EXT_texture3D"}, {"glBlendEquationEXT", "GL_EXT_blend_minmax"},
    {"glLockArraysEXT", "GL_EXT_compiled_vertex_array"}, {"glUnlockArraysEXT", "GL_EXT_compiled_vertex_array"},
    {"glDrawRangeElementsEXT", "GL_EXT_draw_range_elements"},
    {"glSecondaryColor3fEXT", "GL_EXT_secondary_color"}, {"glSecondaryColorPointerEXT", "GL_EXT_secondary_color"},
    {"glMultiDrawArraysEXT", "GL_EXT_multi_draw_arrays"}, {"glMultiDrawElementsEXT", "GL_EXT_multi_draw_arrays"},
    {"glFogCoordfEXT", "GL_EXT_fog_coord"}, {"glFogCoordPointerEXT", "GL_EXT_fog_coord"},
    {"glBlendFuncSeparateEXT", "GL_EXT_blend_func_separate"},
    {"glBlendEquationSeparateEXT", "GL_EXT_blend_equation_separate"},
    {"glActiveStencilFaceEXT", "GL_EXT_stencil_two_side"}, {"glDepthBoundsEXT", "GL_EXT_depth_bounds_test"},
    {"glDrawBuffersATI", "GL_ATI_draw_buffers"}, {"glResizeBuffersMESA", "GL_MESA_resize_buffers"},
    {"glAddSwapHintRectWIN", "GL_WIN_swap_hint"},
    {"glPrimitiveRestartNV", "GL_NV_primitive_restart"}, {"glPrimitiveRestartIndexNV", "GL_NV_primitive_restart"},
    {"glTessellationFactorAMD", "GL_AMD_vertex_shader_tessellator"},
    {"glTessellationModeAMD", "GL_AMD_vertex_shader_tessellator"},
    {"glGenFramebuffersEXT", "GL_EXT_framebuffer_object"}, {"glDeleteFramebuffersEXT", "GL_EXT_framebuffer_object"},
    {"glBindFramebufferEXT", "GL_EXT_framebuffer_object"},
    {"glFramebufferTexture2DEXT", "GL_EXT_framebuffer_object"},
    {"glFramebufferRenderbufferEXT", "GL_EXT_framebuffer_object"},
    {"glCheckFramebufferStatusEXT", "GL_EXT_framebuffer_object"},
    {"glGenRenderbuffersEXT", "GL_EXT_framebuffer_object"},
    {"glDeleteRenderbuffersEXT", "GL_EXT_framebuffer_object"},
    {"glBindRenderbufferEXT", "GL_EXT_framebuffer_object"},
    {"glRenderbufferStorageEXT", "GL_EXT_framebuffer_object"},
    {"glGenerateMipmapEXT", "GL_EXT_framebuffer_object"},
    {"glBlitFramebufferEXT", "GL_EXT_framebuffer_blit"},
    {"glRenderbufferStorageMultisampleEXT", "GL_EXT_framebuffer_multisample"},
    // GLU extensions
    {"gluNurbsCallbackDataEXT", "GLU_EXT_nurbs_tessellator"},
    {"gluNewNurbsTessellatorEXT", "GLU_EXT_nurbs_tessellator"},
    {"gluDeleteNurbsTessellatorEXT", "GLU_EXT_nurbs_tessellator"},
};

// Searches a space-separated extension list for one whole name. A plain substring search would be
// wrong here: GL_EXT_texture would be found inside GL_EXT_texture3D although the driver lists only
// the longer name.
bool HasToken(const char* List, std::string_view Name) {
  // The string getters can return null, for example when a context has no such string; that counts
  // as an empty list, so nothing is offered.
  if (!List) return false;
  for (const char* p = List; *p;) {
    while (*p == ' ') ++p;
    // The token runs from p up to, but not including, the next space or the terminator. Runs of
    // several spaces are skipped beforehand, so they produce no empty tokens between names.
    const char* e = p;
    while (*e && *e != ' ') ++e;
    if (std::string_view(p, size_t(e - p)) == Name) return true;
    // Continues at the space or terminator that ended this token. The terminator also ends the
    // outer loop, so the scan cannot run past the text.
    p = e;
  }
  return false;
}

// Major and minor of the first "digits.digits" in a version text.
void ParseVersion(const char* Text, int& Major, int& Minor) {
  // Both results are set before anything can return, so callers may leave their variables
  // uninitialised. A null text yields 0.0, which satisfies none of the version gates in the table.
  Major = Minor = 0;
  if (!Text) return;
  char* end = nullptr;
  // Parsing starts at the very beginning of the text and stops at the first non-digit. "4.6
  // (Compatibility Profile)" gives 4 and 6, and whatever follows the minor number is ignored. A
  // text that starts with a word gives major 0.
  Major = int(std::strtol(Text, &end, 10));
  if (end && *end == '.') Minor = int(std::strtol(end + 1, nullptr, 10));
}

// Opens GLU on the first call and keeps that handle for the rest of the process; the static
// initialisation is thread-safe. A failed load is remembered as null too, so it is not retried and
// the GLU names stay unavailable.
void* GLULibrary() {
  static void* handle = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// The platform's own WGL extension functions, by name.
void* WGLProc(std::string_view Name) {
  // Functions with different signatures are stored as plain pointers so that they fit one table.
  // Callers must cast the result back to the exact function type before calling it.
  struct TEntry {
    const char* Name;
    void* Proc;
  };
  static const TEntry table[] = {
      {"wglGetExtensionsStringARB", reinterpret_cast<void*>(&wglGetExtensionsStringARB)},
      {"wglGetPixelFormatAttribivARB", reinterpret_cast<void*>(&wglGetPixelFormatAttribivARB)},
      {"wglGetPixelFormatAttribfvARB", reinterpret_cast<void*>(&wglGetPixelFormatAttribfvARB)},
      {"wglChoosePixelFormatARB", reinterpret_cast<void*>(&wglChoosePixelFormatARB)},
      {"wglCreatePbufferARB", reinterpret_cast<void*>(&wglCreatePbufferARB)},
      {"wglGetPbufferDCARB", reinterpret_cast<void*>(&wglGetPbufferDCARB)},
      {"wglReleasePbufferDCARB", reinterpret_cast<void*>(&wglReleasePbufferDCARB)},
      {"wglDestroyPbufferARB", reinterpret_cast<void*>(&wglDestroyPbufferARB)},
      {"wglQueryPbufferARB", reinterpret_cast<void*>(&wglQueryPbufferARB)},
      {"wglSwapIntervalEXT", reinterpret_cast<void*>(&wglSwapIntervalEXT)},
      {"wglGetSwapIntervalEXT", reinterpret_cast<void*>(&wglGetSwapIntervalEXT)},
  };
  for (const TEntry& e : table)
    if (Name == e.Name) return e.Proc;
  // An unknown name gives null here, which wglGetProcAddress relies on to refuse WGL names that
  // its extension mapping does not recognise.
  return nullptr;
}

}  // namespace

void* wglGetProcAddress(const char* Name) {
  // A current context is required because the answer depends on its version and extension strings,
  // which glGetString can report only while a context is current. The null test comes first
  // because the string_view built below would read through the pointer.
  if (!Name || !wglGetCurrentContext()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::string_view name(Name);
  if (name.substr(0, 3) == "wgl") {
    // Derives the owning extension from the name instead of keeping a second table:
    // wglGetPbufferDCARB contains Pbuffer and so needs WGL_ARB_pbuffer. The last branch also
    // catches unrecognised names, which does no harm because WGLProc has no pointer for them. A
    // new WGL function from another extension needs its own branch here as well as a row in
    // WGLProc.
    const std::string_view ext =
        name == "wglGetExtensionsStringARB" ? "WGL_ARB_extensions_string"
        : name.find("Pbuffer") != std::string_view::npos ? "WGL_ARB_pbuffer"
        : name.find("SwapInterval") != std::string_view::npos ? "WGL_EXT_swap_control"
                                                              : "WGL_ARB_pixel_format";
    void* p = WGLProc(name);
    // Having the function is not enough: the extension must also be listed for the current device,
    // so that the look-up and the advertised string agree.
    return p && HasToken(wglGetExtensionsStringARB(wglGetCurrentDC()), ext) ? p : nullptr;
  }
  const TProcGate* gate = nullptr;
  // A linear scan over the whole table, so callers should look an entry point up once and keep the
  // pointer instead of asking on each draw.
  for (const TProcGate& g : kGates)
    if (name == g.Name) {
      gate = &g;
      break;
    }
  if (!gate) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const std::string_view needs(gate->Needs);
  bool offered = false;
  if (needs.substr(0, 4) == "GLU_") {
    // GLU functions live in their own library and are resolved with dlsym, not through EGL. The
    // null test on the handle comes first, so a missing library ends in a null result without a
    // symbol look-up.
    void* glu = GLULibrary();
    offered = glu && HasToken(reinterpret_cast<const char*>(gluGetString(GLU_EXTENSIONS)), needs);
    return offered ? dlsym(glu, Name) : nullptr;
  }
  if (needs.substr(0, 3) == "GL_") {
    // Extension gates look only at the list, not at the version: a context whose version includes
    // the feature but whose list lacks the name is still refused.
    offered = HasToken(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), needs);
  } else {
    int haveMajor, haveMinor, needMajor, needMinor;
    ParseVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)), haveMajor, haveMinor);
    ParseVersion(gate->Needs, needMajor, needMinor);
    // The major number decides first and the minor counts only when the majors are equal. A 2.1
    // context offers a 1.5 name because 2 > 1, although its minor is lower; a 1.4 context refuses
    // it because 4 < 5.
    offered = haveMajor > needMajor || (haveMajor == needMajor && haveMinor >= needMinor);
  }
  if (!offered) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // Reached only after the gate has passed. A non-null pointer from EGL does not prove that the
  // function is usable, so the tests above must stay ahead of this call.
  return reinterpret_cast<void*>(eglGetProcAddress(Name));
}

void* LoadGLLibrary(const std::string& Name) {
  // Names that match none of the spellings below pass through unchanged. The comparison is
  // case-sensitive, so a spelling such as OPENGL32.DLL is handed to the loader as a file name.
  std::string file = Name;
  if (Name == "OpenGL32.dll" || Name == "opengl32.dll" || Name == "opengl32") file = "libOpenGL.so.0";
  if (Name == "GLU32.dll" || Name == "glu32.dll" || Name == "glu32") file = "libGLU.so.1";
  // RTLD_NOW resolves the symbols at load time, so an incomplete library fails here and not at a
  // later call. RTLD_LOCAL keeps its symbols out of the global scope; they are reached through the
  // handle.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) SetLastError(ERROR_INVALID_HANDLE);
  return h;
}

void FreeGLLibrary(void* Handle) {
  // Null is accepted, so the result of a failed load can be passed back unchecked. dlclose drops
  // one reference, so each successful load needs its own release, and releasing GLU here does not
  // unload the copy that GLULibrary holds.
  if (Handle) dlclose(Handle);
}

}  // namespace platform::gl
