// The texture object: a texture image as pixel source, sampling parameters, environment
// and coordinate generation, and a per-context texture name made, configured and filled
// lazily the next time a renderer asks for it.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>
#include <string>

#include "engine3d/base/color.h"
#include "engine3d/base/coordinates.h"
#include "engine3d/base/notification_bases.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_texture_format.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/texture/texture_image.h"

namespace engine3d {

// What the textures uploaded without pixels at sizes a file or a form gave (blank and
// float-data images, TGLTextureImage::SizeFromFileOrForm) may reserve in the driver together,
// in bytes. Sizes the program asks for are not held to it.
inline constexpr int64_t cBlankImageBudget = int64_t{256} << 20;

// An owner that also cares when the need for texture coordinates changes.
class ITextureNotifiable : public INotifiable {
public:
  virtual void NotifyTexMapChange(platform::TObject* Sender) = 0;

protected:
  ~ITextureNotifiable() = default;
};

enum class TGLTextureImageAlpha : uint8_t {
  tiaDefault, tiaAlphaFromIntensity, tiaSuperBlackTransparent, tiaLuminance, tiaLuminanceSqrt, tiaOpaque,
  tiaTopLeftPointColorTransparent, tiaInverseLuminance, tiaInverseLuminanceSqrt, tiaBottomRightPointColorTransparent
};
using enum TGLTextureImageAlpha;
enum class TGLMagFilter : uint8_t { maNearest, maLinear };
using enum TGLMagFilter;
enum class TGLMinFilter : uint8_t {
  miNearest, miLinear, miNearestMipmapNearest, miLinearMipmapNearest, miNearestMipmapLinear, miLinearMipmapLinear
};
using enum TGLMinFilter;
enum class TGLTextureMode : uint8_t { tmDecal, tmModulate, tmBlend, tmReplace, tmAdd };
using enum TGLTextureMode;
enum class TGLTextureWrap : uint8_t { twBoth, twNone, twVertical, twHorizontal, twSeparate };
using enum TGLTextureWrap;
enum class TGLSeparateTextureWrap : uint8_t {
  twRepeat, twClamp, twClampToEdge, twClampToBorder, twMirrorRepeat, twMirrorClamp, twMirrorClampToEdge,
  twMirrorClampToBorder
};
using enum TGLSeparateTextureWrap;
enum class TGLTextureFormat : uint8_t {
  tfDefault, tfRGB, tfRGBA, tfRGB16, tfRGBA16, tfAlpha, tfLuminance, tfLuminanceAlpha, tfIntensity, tfNormalMap,
  tfRGBAFloat16, tfRGBAFloat32, tfExtended
};
using enum TGLTextureFormat;
enum class TGLTextureFilteringQuality : uint8_t { tfIsotropic, tfAnisotropic };
using enum TGLTextureFilteringQuality;
enum class TGLTextureMappingMode : uint8_t {
  tmmUser, tmmObjectLinear, tmmEyeLinear, tmmSphere, tmmCubeMapReflection, tmmCubeMapNormal, tmmCubeMapLight0,
  tmmCubeMapCamera
};
using enum TGLTextureMappingMode;
enum class TGLTextureCompareMode : uint8_t { tcmNone, tcmCompareRtoTexture };
using enum TGLTextureCompareMode;
enum class TGLDepthCompareFunc : uint8_t { dcfLequal, dcfGequal, dcfLess, dcfGreater, dcfEqual, dcfNotequal, dcfAlways, dcfNever };
using enum TGLDepthCompareFunc;
enum class TGLDepthTextureMode : uint8_t { dtmLuminance, dtmIntensity, dtmAlpha };
using enum TGLDepthTextureMode;

GLenum DepthCompareFuncToGL(TGLDepthCompareFunc F);
GLenum TextureModeToGL(TGLTextureMode M);

class ETextureWrap : public platform::Exception {
public:
  using Exception::Exception;
  const char* ClassName() const override { return "EGLTexture"; }
};

// GetHandle, Apply and ApplyAsTextureN fire the image's texture-needed handler, which may
// free the texture (or what owns it): they then return at once, GetHandle with 0.
class TGLTexture : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TGLTexture, TGLUpdateAbleObject)
public:
  explicit TGLTexture(platform::TPersistent* AOwner = nullptr);
  ~TGLTexture() override;

  void Assign(const platform::TPersistent* Source) override;
  void NotifyChange(platform::TObject* Sender) override;
  void NotifyImageChange();
  void NotifyParamsChange();
  void NotifyTargetChange();

  TGLTextureImage* Image() const { return FImage.get(); }
  void SetImage(TGLTextureImage* Value);
  std::string ImageClassName() const { return FImage->ClassName(); }
  void SetImageClassName(const std::string& Name);

  GLuint GetHandle();
  GLuint AllocateHandle();
  bool IsHandleAllocated() const { return FHandle && FHandle->Handle() != 0; }
  void DestroyHandles();
  virtual void PrepareImage(GLenum Target);
  virtual void PrepareParams(GLenum Target);

  // Binding for rendering.
  void Apply(TRenderContextInfo& Info);
  void UnApply(TRenderContextInfo& Info);
  void ApplyAsTextureN(int32_t N, TRenderContextInfo& Info, const TMatrix4f* TextureMatrix);
  void UnApplyAsTextureN(int32_t N, TRenderContextInfo& Info, bool ResetTextureMatrix);
  void ApplyAsTexture2(TRenderContextInfo& Info, const TMatrix4f* TextureMatrix) { ApplyAsTextureN(2, Info, TextureMatrix); }
  void UnApplyAsTexture2(TRenderContextInfo& Info, bool ResetTextureMatrix) { UnApplyAsTextureN(2, Info, ResetTextureMatrix); }
  void SetupTexGen();
  void UnSetupTexGen();

  int32_t RequiredMemory();
  // What the textures uploaded without pixels at sizes a file or a form gave reserve in the
  // driver together (each counted from its upload to its next one, or until its name goes:
  // DestroyHandles, its end, its context's end), and the most they may: such an upload that
  // would take them past it is made at a smaller size (TBlankUploadBudget), and the texture
  // tells so (BlankUploadReduced). The image keeps its own size.
  static int64_t BlankImagesReserved();
  static int64_t BlankImageBudget;
  // The last upload was made smaller than the image asks, held to BlankImageBudget.
  bool BlankUploadReduced() const { return FBlankUploadReduced; }
  bool IsFloatType() const { return IsFloatInternalFormat(FTextureFormatEx); }
  GLenum OpenGLTextureFormat() const;
  void SetErrorImage();

  // Properties.
  TGLTextureImageAlpha ImageAlpha() const { return FImageAlpha; }
  void SetImageAlpha(TGLTextureImageAlpha V);
  float ImageBrightness() const { return FImageBrightness; }
  void SetImageBrightness(float V);
  float ImageGamma() const { return FImageGamma; }
  void SetImageGamma(float V);
  TGLMagFilter MagFilter() const { return FMagFilter; }
  void SetMagFilter(TGLMagFilter V);
  TGLMinFilter MinFilter() const { return FMinFilter; }
  void SetMinFilter(TGLMinFilter V);
  TGLTextureMode TextureMode() const { return FTextureMode; }
  void SetTextureMode(TGLTextureMode V);
  TGLTextureWrap TextureWrap() const { return FTextureWrap; }
  void SetTextureWrap(TGLTextureWrap V);
  TGLSeparateTextureWrap TextureWrapS() const { return FWrapS; }
  void SetTextureWrapS(TGLSeparateTextureWrap V);
  TGLSeparateTextureWrap TextureWrapT() const { return FWrapT; }
  void SetTextureWrapT(TGLSeparateTextureWrap V);
  TGLSeparateTextureWrap TextureWrapR() const { return FWrapR; }
  void SetTextureWrapR(TGLSeparateTextureWrap V);
  TGLTextureFormat TextureFormat() const;
  void SetTextureFormat(TGLTextureFormat V);
  TGLInternalFormat TextureFormatEx() const { return FTextureFormatEx; }
  void SetTextureFormatEx(TGLInternalFormat V);
  TGLInternalCompression Compression() const { return FCompression; }
  void SetCompression(TGLInternalCompression V);
  TGLTextureFilteringQuality FilteringQuality() const { return FFilteringQuality; }
  void SetFilteringQuality(TGLTextureFilteringQuality V);
  TGLTextureMappingMode MappingMode() const { return FMappingMode; }
  void SetMappingMode(TGLTextureMappingMode V);
  // Created on first use.
  TGLCoordinates4* MappingSCoordinates();
  TGLCoordinates4* MappingTCoordinates();
  TGLCoordinates4* MappingRCoordinates();
  TGLCoordinates4* MappingQCoordinates();
  // Forms store mapping coordinates (index 0..3: S, T, R, Q) only once created and changed.
  bool MappingCoordinatesStored(int32_t Index) const;
  TGLColor* EnvColor() const { return FEnvColor.get(); }
  TGLColor* BorderColor() const { return FBorderColor.get(); }
  bool Disabled() const { return FDisabled; }
  void SetDisabled(bool V);
  bool Enabled() const { return !FDisabled; }
  void SetEnabled(bool V) { SetDisabled(!V); }
  float NormalMapScale() const { return FNormalMapScale; }
  void SetNormalMapScale(float V);
  TGLTextureCompareMode TextureCompareMode() const { return FCompareMode; }
  void SetTextureCompareMode(TGLTextureCompareMode V);
  TGLDepthCompareFunc TextureCompareFunc() const { return FCompareFunc; }
  void SetTextureCompareFunc(TGLDepthCompareFunc V);
  TGLDepthTextureMode DepthTextureMode() const { return FDepthTextureMode; }
  void SetDepthTextureMode(TGLDepthTextureMode V);

  int32_t TexWidth = 0;
  int32_t TexHeight = 0;
  int32_t TexDepth = 0;
  TTextureNeededEvent OnTextureNeeded;

  // The pending change flags (for tests and the scene buffer's copy-to-texture).
  bool ImageChangedFlag() const { return FChangedImage; }
  bool ParamsChangedFlag() const { return FChangedParams; }
  bool TargetChangedFlag() const { return FChangedTarget; }

private:
  void DoTextureNeeded(platform::TObject* Sender, std::string& FileName);
  void InstallImage(std::unique_ptr<TGLTextureImage> NewImage);
  void CoordinatesChanged(platform::TObject* Sender);
  TGLCoordinates4* MappingCoordinates(std::unique_ptr<TGLCoordinates4>& Slot, const TVector4f& Default);
  void NotifyTexMap();
  void LoadCubeMapTextureMatrix(TRenderContextInfo& Info);

  std::unique_ptr<TGLTextureImage> FImage;
  // Images replaced while their OnTextureNeeded handler ran: the call that fired it is still
  // on the stack, so they are kept until the next GetHandle or the texture's end.
  std::vector<std::unique_ptr<TGLTextureImage>> FRetiredImages;
  std::unique_ptr<TGLTextureHandle> FHandle;
  bool FChangedImage = true, FChangedParams = true, FChangedTarget = false;
  int32_t FRequiredMemory = -1;
  bool FBlankUploadReduced = false;
  TGLTextureImageAlpha FImageAlpha = tiaDefault;
  float FImageBrightness = 1, FImageGamma = 1;
  TGLMagFilter FMagFilter = maLinear;
  TGLMinFilter FMinFilter = miLinearMipmapLinear;
  TGLTextureMode FTextureMode = tmDecal;
  TGLTextureWrap FTextureWrap = twBoth;
  TGLSeparateTextureWrap FWrapS = twRepeat, FWrapT = twRepeat, FWrapR = twRepeat;
  TGLInternalFormat FTextureFormatEx;
  TGLInternalCompression FCompression = tcDefault;
  TGLTextureFilteringQuality FFilteringQuality = tfIsotropic;
  TGLTextureMappingMode FMappingMode = tmmUser;
  std::unique_ptr<TGLCoordinates4> FMapS, FMapT, FMapR, FMapQ;
  std::unique_ptr<TGLColor> FEnvColor, FBorderColor;
  bool FDisabled = true;
  float FNormalMapScale = 0.125f;
  TGLTextureCompareMode FCompareMode = tcmNone;
  TGLDepthCompareFunc FCompareFunc = dcfLequal;
  TGLDepthTextureMode FDepthTextureMode = dtmLuminance;
};

// The 64 x 64 picture of a texture that could not be uploaded: GL_RGB bytes, OpenGL row order.
const uint8_t* TextureErrorPicture();

void InitGLTextureClasses();

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGLTextureImageAlpha, "tiaDefault", "tiaAlphaFromIntensity", "tiaSuperBlackTransparent",
                   "tiaLuminance", "tiaLuminanceSqrt", "tiaOpaque", "tiaTopLeftPointColorTransparent",
                   "tiaInverseLuminance", "tiaInverseLuminanceSqrt", "tiaBottomRightPointColorTransparent")
PLATFORM_ENUM_INFO(engine3d::TGLMagFilter, "maNearest", "maLinear")
PLATFORM_ENUM_INFO(engine3d::TGLMinFilter, "miNearest", "miLinear", "miNearestMipmapNearest", "miLinearMipmapNearest",
                   "miNearestMipmapLinear", "miLinearMipmapLinear")
PLATFORM_ENUM_INFO(engine3d::TGLTextureMode, "tmDecal", "tmModulate", "tmBlend", "tmReplace", "tmAdd")
PLATFORM_ENUM_INFO(engine3d::TGLTextureWrap, "twBoth", "twNone", "twVertical", "twHorizontal", "twSeparate")
PLATFORM_ENUM_INFO(engine3d::TGLSeparateTextureWrap, "twRepeat", "twClamp", "twClampToEdge", "twClampToBorder",
                   "twMirrorRepeat", "twMirrorClamp", "twMirrorClampToEdge", "twMirrorClampToBorder")
PLATFORM_ENUM_INFO(engine3d::TGLTextureFormat, "tfDefault", "tfRGB", "tfRGBA", "tfRGB16", "tfRGBA16", "tfAlpha",
                   "tfLuminance", "tfLuminanceAlpha", "tfIntensity", "tfNormalMap", "tfRGBAFloat16", "tfRGBAFloat32",
                   "tfExtended")
PLATFORM_ENUM_INFO(engine3d::TGLTextureFilteringQuality, "tfIsotropic", "tfAnisotropic")
PLATFORM_ENUM_INFO(engine3d::TGLTextureCompareMode, "tcmNone", "tcmCompareRtoTexture")
PLATFORM_ENUM_INFO(engine3d::TGLDepthCompareFunc, "dcfLequal", "dcfGequal", "dcfLess", "dcfGreater", "dcfEqual",
                   "dcfNotequal", "dcfAlways", "dcfNever")
PLATFORM_ENUM_INFO(engine3d::TGLDepthTextureMode, "dtmLuminance", "dtmIntensity", "dtmAlpha")
PLATFORM_ENUM_INFO(engine3d::TGLTextureMappingMode, "tmmUser", "tmmObjectLinear", "tmmEyeLinear", "tmmSphere",
                   "tmmCubeMapReflection", "tmmCubeMapNormal", "tmmCubeMapLight0", "tmmCubeMapCamera")
