// The state cache of one rendering context: it mirrors the OpenGL state the engine changes
// most often and issues an OpenGL call only when a state really changes.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "engine3d/base/vector_types.h"
#include "platform/rtl/classes.h"

namespace engine3d {

enum class TGLStateCapability : uint8_t {
  gsAlphaTest,
  gsAutoNormal,
  gsBlend,
  gsColorMaterial,
  gsCullFace,
  gsDepthTest,
  gsDither,
  gsFog,
  gsLighting,
  gsLineSmooth,
  gsLineStipple,
  gsLogicOp,
  gsNormalize,
  gsPointSmooth,
  gsPointSprite,
  gsPolygonSmooth,
  gsPolygonStipple,
  gsScissorTest,
  gsStencilTest,
  gsTexture1D,
  gsTexture2D,
  gsTextureCubeMap,
  gsTextureRectangle,
  gsTexture3D,
};
using enum TGLStateCapability;
using TGLStates = platform::TSet<TGLStateCapability>;

// The OpenGL capability a row switches.
GLenum GLCapabilityOf(TGLStateCapability State);

class TGLStateCache {
public:
  TGLStateCache();
  TGLStateCache(const TGLStateCache&) = delete;
  TGLStateCache& operator=(const TGLStateCache&) = delete;

  TGLStates States() const { return FStates; }

  void EnableState(TGLStateCapability State);
  void DisableState(TGLStateCapability State);
  void ForceEnableState(TGLStateCapability State);
  void ForceDisableState(TGLStateCapability State);

  void SetPolygonMode(GLenum Face, GLenum Mode);
  void ResetPolygonModeCache();

  // Face is GL_FRONT or GL_BACK.
  void SetMaterialColors(GLenum Face, const TVector4f& Emission, const TVector4f& Ambient,
                         const TVector4f& Diffuse, const TVector4f& Specular, int32_t Shininess);
  void SetMaterialAlpha(GLenum Face, float Alpha);
  void ResetMaterialColors();

  void SetBlendFunc(GLenum Src, GLenum Dst);
  void ResetBlendFuncCache();
  void SetAlphaFunc(GLenum Func, float Ref);
  void ResetAlphaFuncCache();
  void SetDepthFunc(GLenum Func);
  void SetDepthRange(float ZNear, float ZFar);
  void ResetDepthState();

  // Does not select the unit: the caller activates it first. Unit is 0..7.
  void BindTextureCached(int32_t Unit, GLenum Target, GLuint Name);
  void ResetTextureBindings();
  void SetTextureMatrix(const TMatrix4f& M);
  void ResetTextureMatrix();

  void SetColorWriting(bool Flag);
  void SetDepthWriting(bool Flag);
  void InvertFrontFace();
  void ResetFrontFace();

  // Run at the start of every scene pass; the enabled set is kept.
  void ResetAll();

private:
  static int FaceIndex(GLenum Face);

  TGLStates FStates;
  // Per face (front, back): emission, ambient, diffuse, specular.
  TVector4f FColors[2][4];
  int32_t FShininess[2];
  int64_t FBlendSrc = 0;
  int64_t FBlendDst = 0;
  int64_t FAlphaFunc = 0;
  float FAlphaRef = 0;
  int64_t FDepthFunc = 0;
  float FDepthNear = 0;
  float FDepthFar = 0;
  bool FColorWriting = false;
  bool FDepthWriting = false;
  uint32_t FTextureBindings[8];
  bool FFrontFaceCCW = true;
  bool FTextureMatrixIsIdentity = true;
  GLenum FPolygonModeFront = 0;
  GLenum FPolygonModeBack = 0;
};

}  // namespace engine3d
