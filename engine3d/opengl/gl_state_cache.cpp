/*
 * Mirrors a context's OpenGL state so that a setter given the value already stored can return
 * without a driver call. Most setters compare, store and then call OpenGL, so the mirror holds
 * true only while changes to that state go through this object. The reset methods bring the two
 * back in step: some write a known value to OpenGL and store it, others store a marker that no
 * real value equals, so the next setter call gets through. ResetAll combines them for a new pass
 * and leaves the enabled set and the texture matrix alone.
 */
#include "engine3d/opengl/gl_state_cache.h"

#include <cstring>

#include "engine3d/opengl/gl_entry_points.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

namespace {

// Indexed by the enum's numeric value, so the entries must stay in the order of
// TGLStateCapability. The assertion below checks the number of entries, not their order.
constexpr GLenum kCapabilities[] = {
    GL_ALPHA_TEST,      GL_AUTO_NORMAL,     GL_BLEND,           GL_COLOR_MATERIAL,   GL_CULL_FACE,
    GL_DEPTH_TEST,      GL_DITHER,          GL_FOG,             GL_LIGHTING,         GL_LINE_SMOOTH,
    GL_LINE_STIPPLE,    0x0BF1 /* logic op */, GL_NORMALIZE,    GL_POINT_SMOOTH,     GL_POINT_SPRITE,
    GL_POLYGON_SMOOTH,  GL_POLYGON_STIPPLE, GL_SCISSOR_TEST,    GL_STENCIL_TEST,     GL_TEXTURE_1D,
    GL_TEXTURE_2D,      GL_TEXTURE_CUBE_MAP, 0x84F5 /* rectangle */, GL_TEXTURE_3D,
};
static_assert(sizeof(kCapabilities) / sizeof(kCapabilities[0]) == size_t(gsTexture3D) + 1);

// Colours compare bit for bit: equal values never cost a driver call.
bool SameBits(const float* A, const float* B, size_t N) { return std::memcmp(A, B, N * sizeof(float)) == 0; }

// Second index into FColors; the order matches the layout noted at that field.
enum { ciEmission, ciAmbient, ciDiffuse, ciSpecular };

}  // namespace

GLenum GLCapabilityOf(TGLStateCapability State) { return kCapabilities[size_t(State)]; }

TGLStateCache::TGLStateCache() {
  // The arrays have no initialisers in the class, so they are cleared here before a setter
  // compares against them.
  std::memset(FColors, 0, sizeof FColors);
  FShininess[0] = FShininess[1] = 0;
  std::memset(FTextureBindings, 0, sizeof FTextureBindings);
}

int TGLStateCache::FaceIndex(GLenum Face) {
  // GL_FRONT_AND_BACK is rejected because each face has its own cache row.
  PLATFORM_ASSERT_MSG(Face == GL_FRONT || Face == GL_BACK, "Material face must be GL_FRONT or GL_BACK");
  return Face == GL_FRONT ? 0 : 1;
}

void TGLStateCache::EnableState(TGLStateCapability State) {
  if (FStates.Contains(State)) return;
  FStates.Include(State);
  GL.glEnable(GLCapabilityOf(State));
}

void TGLStateCache::DisableState(TGLStateCapability State) {
  if (!FStates.Contains(State)) return;
  FStates.Exclude(State);
  GL.glDisable(GLCapabilityOf(State));
}

// Skips the membership test, so OpenGL is told even when the set already holds the state; this
// repairs a mirror that other code has put out of step.
void TGLStateCache::ForceEnableState(TGLStateCapability State) {
  FStates.Include(State);
  GL.glEnable(GLCapabilityOf(State));
}

void TGLStateCache::ForceDisableState(TGLStateCapability State) {
  FStates.Exclude(State);
  GL.glDisable(GLCapabilityOf(State));
}

// The faces are remembered separately. With front at GL_LINE and back at GL_FILL, a request for
// GL_LINE on GL_FRONT_AND_BACK still reaches OpenGL because the back differs. An unknown face
// changes nothing.
void TGLStateCache::SetPolygonMode(GLenum Face, GLenum Mode) {
  switch (Face) {
    case GL_FRONT:
      if (FPolygonModeFront == Mode) return;
      FPolygonModeFront = Mode;
      break;
    case GL_BACK:
      if (FPolygonModeBack == Mode) return;
      FPolygonModeBack = Mode;
      break;
    case GL_FRONT_AND_BACK:
      if (FPolygonModeFront == Mode && FPolygonModeBack == Mode) return;
      FPolygonModeFront = FPolygonModeBack = Mode;
      break;
    default: return;
  }
  GL.glPolygonMode(Face, Mode);
}

// Zero is not a polygon mode, so the next SetPolygonMode for either face is sent.
void TGLStateCache::ResetPolygonModeCache() { FPolygonModeFront = FPolygonModeBack = 0; }

void TGLStateCache::SetMaterialColors(GLenum Face, const TVector4f& Emission, const TVector4f& Ambient,
                                      const TVector4f& Diffuse, const TVector4f& Specular, int32_t Shininess) {
  const int f = FaceIndex(Face);
  if (FShininess[f] != Shininess) {
    GL.glMateriali(Face, GL_SHININESS, Shininess);
    FShininess[f] = Shininess;
  }
  struct {
    int Index;
    const TVector4f* Value;
    GLenum Name;
    size_t Compared;  // the alpha of emission, ambient and specular is not compared
  } parts[] = {{ciEmission, &Emission, GL_EMISSION, 3},
               {ciAmbient, &Ambient, GL_AMBIENT, 3},
               {ciDiffuse, &Diffuse, GL_DIFFUSE, 4},
               {ciSpecular, &Specular, GL_SPECULAR, 3}};
  for (const auto& p : parts) {
    TVector4f& cached = FColors[f][p.Index];
    // A change in an uncompared alpha alone sends nothing and leaves the cached alpha as it was.
    // Once a compared component differs, all four values are sent and stored.
    if (SameBits(&cached.X, &p.Value->X, p.Compared)) continue;
    GL.glMaterialfv(Face, p.Name, &p.Value->X);
    cached = *p.Value;
  }
}

// OpenGL takes the diffuse colour as a whole, so red, green and blue are resent from the cache.
// They are meaningful once SetMaterialColors has stored them for this face.
void TGLStateCache::SetMaterialAlpha(GLenum Face, float Alpha) {
  TVector4f& diffuse = FColors[FaceIndex(Face)][ciDiffuse];
  if (SameBits(&diffuse.W, &Alpha, 1)) return;
  diffuse.W = Alpha;
  GL.glMaterialfv(Face, GL_DIFFUSE, &diffuse.X);
}

void TGLStateCache::ResetMaterialColors() {
  static const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  static const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  GL.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  GL.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  GL.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  GL.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  GL.glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  // The "unknown" marker: every byte 0x7F (3.39e38), a value no caller uses.
  std::memset(FColors, 0x7F, sizeof FColors);
  // Unlike the colours, shininess is stored as the value just sent, so asking for 0 next costs no
  // call.
  FShininess[0] = FShininess[1] = 0;
}

void TGLStateCache::SetBlendFunc(GLenum Src, GLenum Dst) {
  if (FBlendSrc == int64_t(Src) && FBlendDst == int64_t(Dst)) return;
  FBlendSrc = Src;
  FBlendDst = Dst;
  GL.glBlendFunc(Src, Dst);
}

// Zero is a valid blend factor (GL_ZERO), so it cannot mean "unknown". The fields are 64 bits wide
// so that -1 differs from every 32-bit GLenum.
void TGLStateCache::ResetBlendFuncCache() { FBlendSrc = FBlendDst = -1; }

void TGLStateCache::SetAlphaFunc(GLenum Func, float Ref) {
  if (FAlphaFunc == int64_t(Func) && FAlphaRef == Ref) return;
  FAlphaFunc = Func;
  FAlphaRef = Ref;
  GL.glAlphaFunc(Func, Ref);
}

void TGLStateCache::ResetAlphaFuncCache() {
  FAlphaFunc = -1;
  FAlphaRef = -1.0f;
}

void TGLStateCache::SetDepthFunc(GLenum Func) {
  if (FDepthFunc == int64_t(Func)) return;
  FDepthFunc = Func;
  GL.glDepthFunc(Func);
}

void TGLStateCache::SetDepthRange(float ZNear, float ZFar) {
  // The comparison is exact, and a change in either bound resends both.
  if (FDepthNear == ZNear && FDepthFar == ZFar) return;
  FDepthNear = ZNear;
  FDepthFar = ZFar;
  GL.glDepthRange(ZNear, ZFar);
}

void TGLStateCache::ResetDepthState() {
  // Depth function and range become unknown, with -1 outside the 0 to 1 depth range, while the
  // write mask is really set and recorded as on.
  FDepthFunc = -1;
  FDepthNear = -1.0f;
  FDepthFar = -1.0f;
  FDepthWriting = true;
  GL.glDepthMask(GL_TRUE);
}

void TGLStateCache::BindTextureCached(int32_t Unit, GLenum Target, GLuint Name) {
  PLATFORM_ASSERT_MSG(Unit >= 0 && Unit < 8, "Texture unit out of range");
  // One name is kept per unit, whatever the target, so the comparison looks at the name alone.
  if (FTextureBindings[Unit] == Name) return;
  GL.glBindTexture(Target, Name);
  FTextureBindings[Unit] = Name;
}

void TGLStateCache::ResetTextureBindings() {
  // Zero will not do as the marker because binding texture 0 is a real request.
  for (uint32_t& b : FTextureBindings) b = 0xFFFFFFFFu;
}

// Loads the matrix without comparing. Both texture matrix methods leave GL_MODELVIEW selected,
// whatever mode was active before.
void TGLStateCache::SetTextureMatrix(const TMatrix4f& M) {
  FTextureMatrixIsIdentity = false;
  GL.glMatrixMode(GL_TEXTURE);
  GL.glLoadMatrixf(&M.Row[0].X);
  GL.glMatrixMode(GL_MODELVIEW);
}

void TGLStateCache::ResetTextureMatrix() {
  if (FTextureMatrixIsIdentity) return;
  GL.glMatrixMode(GL_TEXTURE);
  GL.glLoadIdentity();
  GL.glMatrixMode(GL_MODELVIEW);
  FTextureMatrixIsIdentity = true;
}

void TGLStateCache::SetColorWriting(bool Flag) {
  if (FColorWriting == Flag) return;
  FColorWriting = Flag;
  const GLboolean b = Flag ? GL_TRUE : GL_FALSE;
  GL.glColorMask(b, b, b, b);
}

void TGLStateCache::SetDepthWriting(bool Flag) {
  if (FDepthWriting == Flag) return;
  FDepthWriting = Flag;
  GL.glDepthMask(Flag ? GL_TRUE : GL_FALSE);
}

// Each call flips the winding, so calls must come in pairs to return to the starting order.
void TGLStateCache::InvertFrontFace() {
  FFrontFaceCCW = !FFrontFaceCCW;
  GL.glFrontFace(FFrontFaceCCW ? GL_CCW : GL_CW);
}

void TGLStateCache::ResetFrontFace() {
  GL.glFrontFace(GL_CCW);
  FFrontFaceCCW = true;
}

void TGLStateCache::ResetAll() {
  ResetPolygonModeCache();
  ResetMaterialColors();
  ResetTextureBindings();
  ResetFrontFace();
  ResetBlendFuncCache();
  ResetAlphaFuncCache();
  FColorWriting = true;
  // Sent directly because SetColorWriting(true) would return early if the flag were already true.
  GL.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ResetDepthState();
}

}  // namespace engine3d
