// Binding a texture for rendering: units, environment, coordinate generation and the
// cube-map texture matrix.
#include <cmath>

#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "engine3d/opengl/texture_unit_scope.h"
#include "engine3d/scene/light_source.h"
#include "engine3d/scene/scene.h"
#include "engine3d/texture/gl_texture.h"

namespace engine3d {

namespace {

TMatrix4f Transposed(const TMatrix4f& M) {
  TMatrix4f r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = M[j][i];
  return r;
}

TVector4f Cross3(const TVector4f& A, const TVector4f& B) {
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X, 0};
}

TVector4f Normalized3(TVector4f V) {
  const float l = std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
  if (l > 0) {
    V.X /= l;
    V.Y /= l;
    V.Z /= l;
  }
  V.W = 0;
  return V;
}

// X and Y rows normalised, Z := X × Y, X := Y × Z, last row (0, 0, 0, 1).
TMatrix4f Reduced(const TMatrix4f& M) {
  TMatrix4f r = M;
  r[0] = Normalized3(r[0]);
  r[1] = Normalized3(r[1]);
  r[2] = Cross3(r[0], r[1]);
  r[0] = Cross3(r[1], r[2]);
  r[3] = {0, 0, 0, 1};
  return r;
}

void LoadTransposed(const TMatrix4f& M) {
  if (GLFlags.ARB_transpose_matrix && GL.glLoadTransposeMatrixfARB) {
    GL.glLoadTransposeMatrixfARB(&M[0].X);
  } else {
    const TMatrix4f t = Transposed(M);
    GL.glLoadMatrixf(&t[0].X);
  }
}

void MultTransposed(const TMatrix4f& M) {
  if (GLFlags.ARB_transpose_matrix && GL.glMultTransposeMatrixfARB) {
    GL.glMultTransposeMatrixfARB(&M[0].X);
  } else {
    const TMatrix4f t = Transposed(M);
    GL.glMultMatrixf(&t[0].X);
  }
}

bool HasRQGeneration() { return GLFlags.ARB_texture_cube_map || GLFlags.EXT_texture3D; }

// The cache state of a texture target; array targets have none.
bool TargetState(GLenum Target, TGLStateCapability& State) {
  switch (Target) {
    case GL_TEXTURE_1D: State = gsTexture1D; return true;
    case GL_TEXTURE_2D: State = gsTexture2D; return true;
    case GL_TEXTURE_3D: State = gsTexture3D; return true;
    case GL_TEXTURE_RECTANGLE: State = gsTextureRectangle; return true;
    case GL_TEXTURE_CUBE_MAP: State = gsTextureCubeMap; return true;
    default: return false;
  }
}

void SetEnvironment(TGLTextureMode Mode, TGLColor& EnvColor) {
  GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(TextureModeToGL(Mode)));
  GL.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, EnvColor.ColorAddress());
}

void ActiveUnit(GLenum Unit) {
  if (GL.glActiveTextureARB) GL.glActiveTextureARB(Unit);
  else if (GL.glActiveTexture) GL.glActiveTexture(Unit);
}

}  // namespace

void TGLTexture::LoadCubeMapTextureMatrix(TRenderContextInfo& Info) {
  const TMatrix4f modelView = Info.modelView ? *Info.modelView : IdentityHmgMatrix;
  switch (FMappingMode) {
    case tmmCubeMapReflection:
    case tmmCubeMapNormal:
      GL.glMatrixMode(GL_TEXTURE);
      LoadTransposed(Reduced(modelView));
      GL.glMatrixMode(GL_MODELVIEW);
      break;
    case tmmCubeMapCamera: {
      const TVector4f d = Info.cameraDirection, u = Info.cameraUp;
      TMatrix4f m;
      m[0] = Cross3(u, d);
      m[1] = {-d.X, -d.Y, -d.Z, 0};
      m[2] = {u.X, u.Y, u.Z, 0};
      m[3] = {0, 0, 0, 1};
      GL.glMatrixMode(GL_TEXTURE);
      LoadTransposed(m);
      MultTransposed(Reduced(modelView));
      GL.glMatrixMode(GL_MODELVIEW);
      break;
    }
    case tmmCubeMapLight0: {
      TGLLightSource* light = nullptr;
      for (int32_t i = 0; Info.scene && !light && i < cSceneLightSlots; ++i) light = Info.scene->LightInSlot(i);
      if (!light) break;
      GL.glMatrixMode(GL_TEXTURE);
      LoadTransposed(Reduced(light->AbsoluteMatrix()));
      MultTransposed(Reduced(modelView));
      GL.glMatrixMode(GL_MODELVIEW);
      break;
    }
    default:
      break;
  }
}

void TGLTexture::Apply(TRenderContextInfo& Info) {
  TGLStateCache& cache = *Info.stateCache;
  if (FDisabled) {
    for (auto s : {gsTexture1D, gsTexture2D, gsTextureRectangle, gsTextureCubeMap, gsTexture3D}) cache.DisableState(s);
    MapTexCoordToMain();
    return;
  }
  // Asking for the target (reported to the texture the first time it changes) and fetching
  // the name send notices whose handlers may free this texture.
  TFreeWatch watch(this);
  const GLenum target = FImage->NativeTarget();
  if (watch.Freed()) return;
  const GLuint handle = GetHandle();
  if (watch.Freed()) return;
  cache.BindTextureCached(0, target, handle);
  if (FHandle->Handle() == 0) return;
  TGLStateCapability state;
  if (TargetState(target, state)) cache.EnableState(state);
  if (target == GL_TEXTURE_CUBE_MAP) LoadCubeMapTextureMatrix(Info);
  SetEnvironment(FTextureMode, *FEnvColor);
  SetupTexGen();
  MapTexCoordToMain();
}

void TGLTexture::UnApply(TRenderContextInfo& Info) {
  if (FDisabled) return;
  TGLStateCache& cache = *Info.stateCache;
  for (auto s : {gsTexture1D, gsTexture2D, gsTextureRectangle, gsTextureCubeMap, gsTexture3D}) {
    if (!cache.States().Contains(s)) continue;
    cache.DisableState(s);
    if (s == gsTextureCubeMap) {
      GL.glMatrixMode(GL_TEXTURE);
      GL.glLoadIdentity();
      GL.glMatrixMode(GL_MODELVIEW);
    }
    break;
  }
  UnSetupTexGen();
}

void TGLTexture::ApplyAsTextureN(int32_t N, TRenderContextInfo& Info, const TMatrix4f* TextureMatrix) {
  if (FDisabled) return;
  // As in Apply, the target and the name may cost this texture; fetching the name may raise (a
  // picture that cannot be read). The first unit is selected again however this ends.
  const TTextureUnitScope unit(GL_TEXTURE0 + static_cast<GLenum>(N - 1));
  TFreeWatch watch(this);
  const GLenum target = FImage->NativeTarget();
  const GLuint handle = watch.Freed() ? 0 : GetHandle();
  if (watch.Freed()) return;
  if (target == GL_TEXTURE_CUBE_MAP && GLFlags.ARB_texture_cube_map) {
    GL.glEnable(GL_TEXTURE_CUBE_MAP);
    Info.stateCache->BindTextureCached(N - 1, GL_TEXTURE_CUBE_MAP, handle);
    GL.glMatrixMode(GL_TEXTURE);
    LoadTransposed(Reduced(Info.modelView ? *Info.modelView : IdentityHmgMatrix));
    GL.glMatrixMode(GL_MODELVIEW);
  } else {
    GL.glEnable(target);
    Info.stateCache->BindTextureCached(N - 1, target, handle);
    if (TextureMatrix) {
      GL.glMatrixMode(GL_TEXTURE);
      GL.glLoadMatrixf(&(*TextureMatrix)[0].X);
      GL.glMatrixMode(GL_MODELVIEW);
    }
  }
  SetEnvironment(FTextureMode, *FEnvColor);
  SetupTexGen();
}

void TGLTexture::UnApplyAsTextureN(int32_t N, TRenderContextInfo&, bool ResetTextureMatrix) {
  ActiveUnit(GL_TEXTURE0 + static_cast<GLenum>(N - 1));
  UnSetupTexGen();
  // Nothing of the texture is touched once its target is known: a handler told of a new one
  // may free it.
  const GLenum target = FImage->NativeTarget();
  if ((target == GL_TEXTURE_CUBE_MAP && GLFlags.ARB_texture_cube_map) || ResetTextureMatrix) {
    GL.glMatrixMode(GL_TEXTURE);
    GL.glLoadIdentity();
    GL.glMatrixMode(GL_MODELVIEW);
  }
  GL.glDisable(target);
  ActiveUnit(GL_TEXTURE0);
}

void TGLTexture::SetupTexGen() {
  const bool rq = HasRQGeneration();
  auto gen = [](GLenum Mode, bool R) {
    GL.glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLint>(Mode));
    GL.glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLint>(Mode));
    GL.glEnable(GL_TEXTURE_GEN_S);
    GL.glEnable(GL_TEXTURE_GEN_T);
    if (R) {
      GL.glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, static_cast<GLint>(Mode));
      GL.glEnable(GL_TEXTURE_GEN_R);
    }
  };
  switch (FMappingMode) {
    case tmmUser: break;
    case tmmObjectLinear:
    case tmmEyeLinear: {
      const GLenum mode = FMappingMode == tmmObjectLinear ? GL_OBJECT_LINEAR : GL_EYE_LINEAR;
      const GLenum plane = FMappingMode == tmmObjectLinear ? GL_OBJECT_PLANE : GL_EYE_PLANE;
      if (mode == GL_EYE_LINEAR) {
        GL.glPushMatrix();
        GL.glLoadIdentity();
      }
      GL.glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
      GL.glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
      GL.glTexGenfv(GL_S, plane, MappingSCoordinates()->AsAddress());
      GL.glTexGenfv(GL_T, plane, MappingTCoordinates()->AsAddress());
      GL.glEnable(GL_TEXTURE_GEN_S);
      GL.glEnable(GL_TEXTURE_GEN_T);
      if (rq) {
        GL.glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
        GL.glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
        GL.glTexGenfv(GL_R, plane, MappingRCoordinates()->AsAddress());
        GL.glTexGenfv(GL_Q, plane, MappingQCoordinates()->AsAddress());
        GL.glEnable(GL_TEXTURE_GEN_R);
        GL.glEnable(GL_TEXTURE_GEN_Q);
      }
      if (mode == GL_EYE_LINEAR) GL.glPopMatrix();
      break;
    }
    case tmmSphere: gen(GL_SPHERE_MAP, false); break;
    case tmmCubeMapReflection:
    case tmmCubeMapCamera:
      if (GLFlags.ARB_texture_cube_map) gen(GL_REFLECTION_MAP, true);
      break;
    case tmmCubeMapNormal:
    case tmmCubeMapLight0:
      if (GLFlags.ARB_texture_cube_map) gen(GL_NORMAL_MAP, true);
      break;
    default: PLATFORM_ASSERT(false);
  }
}

void TGLTexture::UnSetupTexGen() {
  if (FMappingMode == tmmUser) return;
  GL.glDisable(GL_TEXTURE_GEN_S);
  GL.glDisable(GL_TEXTURE_GEN_T);
  if (HasRQGeneration()) {
    GL.glDisable(GL_TEXTURE_GEN_R);
    GL.glDisable(GL_TEXTURE_GEN_Q);
  }
}

}  // namespace engine3d
