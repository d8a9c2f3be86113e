// The engine's view of the OpenGL driver: one table of entry points through which every
// OpenGL, GLU and WGL call of the engine goes, so a test can put a recording fake in place
// of any of them.
//
// OpenGL 1.1 and GLU are bound directly (the table starts with the library functions);
// everything above 1.1 is looked up at run time by LoadGLEntryPoints while a context is
// current, and stays null when the context does not offer it. Callers test the matching
// capability flag (gl_capabilities.h) before calling such a pointer.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>
#include <string>

#include "platform/opengl/pixel_format.h"
#include "platform/opengl/wgl_context.h"

namespace engine3d {

// OpenGL 1.1 and GLU functions the engine calls, bound to the libraries.
#define ENGINE3D_GL_DIRECT_ENTRY_POINTS(X)                                                                        \
  X(glAlphaFunc) X(glBegin) X(glBindTexture) X(glBlendFunc) X(glCallList) X(glCallLists) X(glClear)               \
  X(glClearColor) X(glClearDepth) X(glClearStencil) X(glClipPlane) X(glColor3f) X(glColor3fv) X(glColor4f)         \
  X(glColor4fv) X(glColor4ub) X(glColorMask) X(glColorMaterial) X(glColorPointer) X(glCopyTexImage2D)             \
  X(glCopyTexSubImage2D) X(glCullFace) X(glDeleteLists) X(glDeleteTextures) X(glDepthFunc) X(glDepthMask)         \
  X(glDepthRange) X(glDisable) X(glDisableClientState) X(glDrawArrays) X(glDrawBuffer) X(glDrawElements)          \
  X(glEnable) X(glEnableClientState) X(glEnd) X(glEndList) X(glEvalCoord1f) X(glFinish) X(glFlush) X(glFogf) X(glFogfv) X(glFogi)   \
  X(glFrontFace) X(glFrustum) X(glGenLists) X(glGenTextures) X(glGetBooleanv) X(glGetDoublev) X(glGetError)       \
  X(glGetFloatv) X(glGetIntegerv) X(glGetString) X(glGetTexImage) X(glGetTexLevelParameteriv) X(glHint)           \
  X(glInterleavedArrays) X(glIsEnabled) X(glIsList) X(glIsTexture) X(glLightModelf) X(glLightModelfv)             \
  X(glLightModeli) X(glLightf) X(glLightfv) X(glLineStipple) X(glLineWidth) X(glLoadIdentity) X(glLoadMatrixf)    \
  X(glLoadName) X(glMap1f) X(glMaterialf) X(glMaterialfv) X(glMateriali) X(glMatrixMode) X(glMultMatrixf) X(glNewList)       \
  X(glNormal3f) X(glNormal3fv) X(glNormalPointer) X(glOrtho) X(glPixelStorei) X(glPointSize) X(glPolygonMode)     \
  X(glPolygonOffset) X(glPopAttrib) X(glPopMatrix) X(glPopName) X(glPushAttrib) X(glPushMatrix) X(glPushName)     \
  X(glReadBuffer) X(glReadPixels) X(glRenderMode) X(glRotatef) X(glScalef) X(glScissor) X(glSelectBuffer)         \
  X(glShadeModel) X(glStencilFunc) X(glStencilMask) X(glStencilOp) X(glTexCoord2f) X(glTexCoord2fv)               \
  X(glTexCoord3f) X(glTexCoord3fv) X(glTexCoord4f) X(glTexCoord4fv) X(glTexCoordPointer) X(glTexEnvf)             \
  X(glTexEnvfv) X(glTexEnvi) X(glTexGenf) X(glTexGenfv) X(glTexGeni) X(glTexGeniv) X(glTexImage1D)                \
  X(glTexImage2D) X(glTexParameterf) X(glTexParameterfv) X(glTexParameteri) X(glTexSubImage2D) X(glTranslatef)    \
  X(glVertex2f) X(glVertex3f) X(glVertex3fv) X(glVertex4fv) X(glVertexPointer) X(glViewport)                      \
  X(gluErrorString) X(gluGetString) X(gluScaleImage) X(gluPerspective) X(gluLookAt) X(gluProject)                 \
  X(gluUnProject) X(gluPickMatrix) X(gluBuild2DMipmaps)

// Entry points looked up at run time: type, name.
#define ENGINE3D_GL_LOOKED_UP_ENTRY_POINTS(X)                                                                     \
  /* OpenGL 1.2 */                                                                                                \
  X(PFNGLBLENDCOLORPROC, glBlendColor) X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                                 \
  X(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements) X(PFNGLTEXIMAGE3DPROC, glTexImage3D)                         \
  X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D) X(PFNGLCOPYTEXSUBIMAGE3DPROC, glCopyTexSubImage3D)                   \
  /* OpenGL 1.3 */                                                                                                \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                                      \
  X(PFNGLSAMPLECOVERAGEPROC, glSampleCoverage) X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)           \
  X(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage)                                                      \
  /* OpenGL 1.4 */                                                                                                \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate) X(PFNGLPOINTPARAMETERFPROC, glPointParameterf)               \
  X(PFNGLPOINTPARAMETERFVPROC, glPointParameterfv) X(PFNGLWINDOWPOS3FPROC, glWindowPos3f)                         \
  /* OpenGL 1.5 */                                                                                                \
  X(PFNGLGENBUFFERSPROC, glGenBuffers) X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                 \
  X(PFNGLBINDBUFFERPROC, glBindBuffer) X(PFNGLBUFFERDATAPROC, glBufferData)                                       \
  X(PFNGLGENQUERIESPROC, glGenQueries) X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                                 \
  X(PFNGLBEGINQUERYPROC, glBeginQuery) X(PFNGLENDQUERYPROC, glEndQuery)                                           \
  X(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv)                                                              \
  /* OpenGL 2.0 */                                                                                                \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate) X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)               \
  X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate) X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)       \
  /* OpenGL 3.0 */                                                                                                \
  X(PFNGLGETSTRINGIPROC, glGetStringi) X(PFNGLCLAMPCOLORPROC, glClampColor)                                       \
  /* ARB extensions */                                                                                            \
  X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB)   \
  X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB) X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB)     \
  X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB) X(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB)     \
  X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB) X(PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB)     \
  X(PFNGLLOADTRANSPOSEMATRIXFARBPROC, glLoadTransposeMatrixfARB)                                                  \
  X(PFNGLMULTTRANSPOSEMATRIXFARBPROC, glMultTransposeMatrixfARB) X(PFNGLSAMPLECOVERAGEARBPROC, glSampleCoverageARB) \
  X(PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, glCompressedTexImage2DARB)                                                  \
  X(PFNGLGETCOMPRESSEDTEXIMAGEARBPROC, glGetCompressedTexImageARB)                                                \
  X(PFNGLPOINTPARAMETERFARBPROC, glPointParameterfARB) X(PFNGLPOINTPARAMETERFVARBPROC, glPointParameterfvARB)     \
  X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB) X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB)                     \
  X(PFNGLBINDBUFFERARBPROC, glBindBufferARB) X(PFNGLBUFFERDATAARBPROC, glBufferDataARB)                           \
  X(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB) X(PFNGLMAPBUFFERARBPROC, glMapBufferARB)                       \
  X(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB) X(PFNGLISBUFFERARBPROC, glIsBufferARB)                             \
  X(PFNGLGENQUERIESARBPROC, glGenQueriesARB) X(PFNGLDELETEQUERIESARBPROC, glDeleteQueriesARB)                     \
  X(PFNGLBEGINQUERYARBPROC, glBeginQueryARB) X(PFNGLENDQUERYARBPROC, glEndQueryARB)                               \
  X(PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuivARB) X(PFNGLDRAWBUFFERSARBPROC, glDrawBuffersARB)           \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers) X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)             \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer) X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)         \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                                                  \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus) X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)   \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers) X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)         \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage) X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)             \
  /* EXT and vendor extensions */                                                                                 \
  X(PFNGLBLENDCOLOREXTPROC, glBlendColorEXT) X(PFNGLPOLYGONOFFSETEXTPROC, glPolygonOffsetEXT)                     \
  X(PFNGLTEXIMAGE3DEXTPROC, glTexImage3DEXT) X(PFNGLBLENDEQUATIONEXTPROC, glBlendEquationEXT)                     \
  X(PFNGLLOCKARRAYSEXTPROC, glLockArraysEXT) X(PFNGLUNLOCKARRAYSEXTPROC, glUnlockArraysEXT)                       \
  X(PFNGLDRAWRANGEELEMENTSEXTPROC, glDrawRangeElementsEXT) X(PFNGLSECONDARYCOLOR3FEXTPROC, glSecondaryColor3fEXT) \
  X(PFNGLMULTIDRAWARRAYSEXTPROC, glMultiDrawArraysEXT) X(PFNGLFOGCOORDFEXTPROC, glFogCoordfEXT)                   \
  X(PFNGLBLENDFUNCSEPARATEEXTPROC, glBlendFuncSeparateEXT)                                                        \
  X(PFNGLBLENDEQUATIONSEPARATEEXTPROC, glBlendEquationSeparateEXT)                                                \
  X(PFNGLACTIVESTENCILFACEEXTPROC, glActiveStencilFaceEXT) X(PFNGLDEPTHBOUNDSEXTPROC, glDepthBoundsEXT)           \
  X(PFNGLDRAWBUFFERSATIPROC, glDrawBuffersATI) X(PFNGLRESIZEBUFFERSMESAPROC, glResizeBuffersMESA)                 \
  X(PFNGLPRIMITIVERESTARTNVPROC, glPrimitiveRestartNV)                                                            \
  X(PFNGLPRIMITIVERESTARTINDEXNVPROC, glPrimitiveRestartIndexNV)                                                  \
  X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT) X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT) \
  X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT)                                                            \
  X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT)                                                  \
  X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT)                                            \
  X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT)                                              \
  X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT)                                                          \
  X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT)                                                    \
  X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT)                                                          \
  X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT) X(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmapEXT) \
  X(PFNGLBLITFRAMEBUFFEREXTPROC, glBlitFramebufferEXT)

// The WGL extension functions this platform offers (the others of the family are never
// offered, so the engine's capability flags for them stay false).
#define ENGINE3D_WGL_ENTRY_POINTS(X)                                                                              \
  X(wglGetExtensionsStringARB) X(wglGetPixelFormatAttribivARB) X(wglGetPixelFormatAttribfvARB)                    \
  X(wglChoosePixelFormatARB) X(wglCreatePbufferARB) X(wglGetPbufferDCARB) X(wglReleasePbufferDCARB)               \
  X(wglDestroyPbufferARB) X(wglQueryPbufferARB) X(wglSwapIntervalEXT) X(wglGetSwapIntervalEXT)

struct TGLEntryPoints {
#define ENGINE3D_DIRECT(n) decltype(&::n) n = &::n;
  ENGINE3D_GL_DIRECT_ENTRY_POINTS(ENGINE3D_DIRECT)
#undef ENGINE3D_DIRECT
#define ENGINE3D_LOOKED_UP(t, n) t n = nullptr;
  ENGINE3D_GL_LOOKED_UP_ENTRY_POINTS(ENGINE3D_LOOKED_UP)
#undef ENGINE3D_LOOKED_UP
#define ENGINE3D_WGL(n) decltype(&platform::gl::n) n = nullptr;
  ENGINE3D_WGL_ENTRY_POINTS(ENGINE3D_WGL)
#undef ENGINE3D_WGL
};

// The process-wide table. Tests save it, replace members with fakes and restore it.
extern TGLEntryPoints GL;

// The entry point of that name for the current context, or null.
void* GetGLProcAddress(const char* Name);
// Answers GetGLProcAddress for one name with Proc (null removes the override), so a fake
// survives the reloads that context activations make.
void OverrideGLProcAddress(const std::string& Name, void* Proc);
// Fills every looked-up entry point for the current context, ending with LoadWGLEntryPoints.
void LoadGLEntryPoints();
// Fills only the WGL extension entry points.
void LoadWGLEntryPoints();
// The driver offers glResizeBuffersMESA (an old software driver without the extended
// pixel-format search).
bool IsMesaDriver();

// Start-up step of the module: the x87 control word := $133F (exceptions masked, 64-bit
// precision, round to nearest), which holds for the rest of the program. Shut-down: the
// libraries are released.
void InitOpenGL1x();
void DoneOpenGL1x();
uint16_t X87ControlWord();

// The OpenGL and GLU libraries, held by the process.
bool EnsureOpenGLLoaded();
bool LoadOpenGLLibraries(const std::string& GLName, const std::string& GLUName);
void UnloadOpenGLLibraries();
bool OpenGLLibrariesLoaded();

}  // namespace engine3d
