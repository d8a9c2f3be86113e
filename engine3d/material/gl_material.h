// The material: lit colours of both faces, depth settings, culling, blending, fog and
// lighting opt-outs, a texture and extra textures, or a link to a library material that
// renders in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine3d/base/free_watch.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/material/face_properties.h"
#include "engine3d/material/texture_ex.h"
#include "engine3d/texture/gl_texture.h"

namespace engine3d {

class TGLLibMaterial;
class TGLMaterialLibrary;

enum class TBlendingMode : uint8_t {
  bmOpaque, bmTransparency, bmAdditive, bmAlphaTest50, bmAlphaTest100, bmModulate, bmCustom
};
using enum TBlendingMode;
enum class TFaceCulling : uint8_t { fcBufferDefault, fcCull, fcNoCull };
using enum TFaceCulling;
enum class TMaterialOption : uint8_t { moIgnoreFog, moNoLighting };
using enum TMaterialOption;
using TMaterialOptions = platform::TSet<TMaterialOption>;
enum class TGlAlphaFunc : uint8_t {
  af_GL_NEVER, af_GL_LESS, af_GL_EQUAL, af_GL_LEQUAL, af_GL_GREATER, af_GL_NOTEQUAL, af_GL_GEQUAL, af_GL_ALWAYS
};
using enum TGlAlphaFunc;
enum class TGLBlendFuncFactor : uint8_t {
  bff_GL_ZERO, bff_GL_ONE, bff_GL_DST_COLOR, bff_GL_ONE_MINUS_DST_COLOR, bff_GL_SRC_ALPHA,
  bff_GL_ONE_MINUS_SRC_ALPHA, bff_GL_DST_ALPHA, bff_GL_ONE_MINUS_DST_ALPHA, bff_GL_SRC_ALPHA_SATURATE,
  bff_GL_CONSTANT_COLOR, bff_GL_ONE_MINUS_CONSTANT_COLOR, bff_GL_CONSTANT_ALPHA, bff_GL_ONE_MINUS_CONSTANT_ALPHA
};
using enum TGLBlendFuncFactor;
GLenum AlphaFuncToGL(TGlAlphaFunc F);
GLenum BlendFuncFactorToGL(TGLBlendFuncFactor F);

class EGLMaterial : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EGLMaterialException"; }
};

// The settings of bmCustom. Its edits send no notice: they show at the next frame.
class TGLBlendingParameters : public TGLOwnedPersistent {
  PLATFORM_CLASS(TGLBlendingParameters, TGLOwnedPersistent)
public:
  explicit TGLBlendingParameters(platform::TPersistent* AOwner = nullptr) : TGLOwnedPersistent(AOwner) {}
  // The six values are copied (the refusing base would leave no way to set them as a whole).
  void Assign(const platform::TPersistent* Source) override;

  bool UseAlphaFunc = false;
  TGlAlphaFunc AlphaFunctType = af_GL_GREATER;
  float AlphaFuncRef = 0;
  bool UseBlendFunc = true;
  TGLBlendFuncFactor BlendFuncSFactor = bff_GL_SRC_ALPHA;
  TGLBlendFuncFactor BlendFuncDFactor = bff_GL_ONE_MINUS_SRC_ALPHA;
};

class TGLMaterial : public TGLUpdateAbleObject, public ITextureNotifiable {
  PLATFORM_CLASS(TGLMaterial, TGLUpdateAbleObject)
public:
  explicit TGLMaterial(platform::TPersistent* AOwner = nullptr);
  ~TGLMaterial() override;

  TGLFaceProperties* GetBackProperties();
  bool HasBackProperties() const { return FBackProperties != nullptr; }
  TGLFaceProperties* FrontProperties() const { return FFrontProperties.get(); }
  TGLDepthProperties* DepthProperties() const { return FDepthProperties.get(); }
  void SetBackProperties(const TGLFaceProperties* V);
  void SetFrontProperties(const TGLFaceProperties* V);
  void SetDepthProperties(const TGLDepthProperties* V);
  TBlendingMode BlendingMode() const { return FBlendingMode; }
  void SetBlendingMode(TBlendingMode V);
  TGLBlendingParameters* BlendingParams() const { return FBlendingParams.get(); }
  void SetBlendingParams(const TGLBlendingParameters* V) { FBlendingParams->Assign(V); }
  TMaterialOptions MaterialOptions() const { return FMaterialOptions; }
  void SetMaterialOptions(TMaterialOptions V);
  TGLTexture* GetTexture();
  bool HasTexture() const { return FTexture != nullptr; }
  void SetTexture(const TGLTexture* V);
  TFaceCulling FaceCulling() const { return FFaceCulling; }
  void SetFaceCulling(TFaceCulling V);
  TGLMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TGLMaterialLibrary* V);
  const std::string& LibMaterialName() const { return FLibMaterialName; }
  void SetLibMaterialName(const std::string& Name);
  TGLTextureEx* GetTextureEx();
  bool HasTextureEx() const { return FTextureEx != nullptr; }
  int32_t TextureExCount() const { return FTextureEx ? FTextureEx->Count() : 0; }
  void SetTextureEx(const TGLTextureEx* V);
  TGLLibMaterial* GetLibMaterial() const { return FLibMaterial; }

  void Apply(TRenderContextInfo& Info);
  // True asks for another rendering pass.
  bool UnApply(TRenderContextInfo& Info);
  // After a raise from what was drawn with the material: every pass left is unapplied (its
  // shader's too), and what that raises is dropped, the first raise being the one reported.
  void UnApplyAfterRaise(TRenderContextInfo& Info) noexcept;
  bool Blended() const;
  void NotifyChange(platform::TObject* Sender) override;
  void NotifyTexMapChange(platform::TObject* Sender) override;
  void DestroyHandles();
  void PrepareBuildList();
  void Loaded();
  void DetachLibMaterial();
  // The scene object that owned the material is gone (it handed the material over to be
  // unapplied): no notice goes to it any more.
  void OwnerFreed() { ForgetOwner(); }
  void Assign(const platform::TPersistent* Source) override;

private:
  // Stores the library, moving this material from the old library's list of materials that
  // name it to the new one's, so that a freed library detaches it.
  void AttachLibrary(TGLMaterialLibrary* V);
  bool ExtraTextureOnUnitZero() const;
  std::unique_ptr<TGLFaceProperties> FBackProperties, FFrontProperties;
  std::unique_ptr<TGLDepthProperties> FDepthProperties;
  TBlendingMode FBlendingMode = bmOpaque;
  std::unique_ptr<TGLBlendingParameters> FBlendingParams;
  TMaterialOptions FMaterialOptions;
  std::unique_ptr<TGLTexture> FTexture;
  TFaceCulling FFaceCulling = fcBufferDefault;
  TGLMaterialLibrary* FMaterialLibrary = nullptr;
  std::string FLibMaterialName;
  std::unique_ptr<TGLTextureEx> FTextureEx;
  TGLLibMaterial* FLibMaterial = nullptr;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGlAlphaFunc, "af_GL_NEVER", "af_GL_LESS", "af_GL_EQUAL", "af_GL_LEQUAL", "af_GL_GREATER",
                   "af_GL_NOTEQUAL", "af_GL_GEQUAL", "af_GL_ALWAYS")
PLATFORM_ENUM_INFO(engine3d::TGLBlendFuncFactor, "bff_GL_ZERO", "bff_GL_ONE", "bff_GL_DST_COLOR",
                   "bff_GL_ONE_MINUS_DST_COLOR", "bff_GL_SRC_ALPHA", "bff_GL_ONE_MINUS_SRC_ALPHA", "bff_GL_DST_ALPHA",
                   "bff_GL_ONE_MINUS_DST_ALPHA", "bff_GL_SRC_ALPHA_SATURATE", "bff_GL_CONSTANT_COLOR",
                   "bff_GL_ONE_MINUS_CONSTANT_COLOR", "bff_GL_CONSTANT_ALPHA", "bff_GL_ONE_MINUS_CONSTANT_ALPHA")

PLATFORM_ENUM_INFO(engine3d::TBlendingMode, "bmOpaque", "bmTransparency", "bmAdditive", "bmAlphaTest50",
                   "bmAlphaTest100", "bmModulate", "bmCustom")
PLATFORM_ENUM_INFO(engine3d::TFaceCulling, "fcBufferDefault", "fcCull", "fcNoCull")
PLATFORM_ENUM_INFO(engine3d::TMaterialOption, "moIgnoreFog", "moNoLighting")
