// A light source: a scene object standing for one fixed-function OpenGL light. It draws
// nothing; the scene gives it a light slot and sends it with SetupLights before each frame.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>

#include "engine3d/base/color.h"
#include "engine3d/base/links.h"
#include "engine3d/scene/scene_object.h"

namespace engine3d {

enum TLightStyle : uint8_t { lsSpot, lsOmni, lsParallel };

class TGLLightSource : public TGLBaseSceneObject {
  PLATFORM_CLASS(TGLLightSource, TGLBaseSceneObject)
public:
  explicit TGLLightSource(platform::TComponent* AOwner);
  ~TGLLightSource() override;

  // GL_LIGHT0 + slot once the scene gave it one, 0 before.
  GLenum LightID() const { return FLightID; }
  void SetLightID(GLenum V) { FLightID = V; }

  TGLCoordinates3* SpotDirection() const { return FSpotDirection.get(); }
  void SetSpotDirection(const TGLCoordinates3* Value);
  float SpotExponent() const { return FSpotExponent; }
  void SetSpotExponent(float Value);
  float SpotCutOff() const { return FSpotCutOff; }
  // 0..90 or exactly 180; anything else is ignored.
  void SetSpotCutOff(float Value);
  float ConstAttenuation() const { return FConstAttenuation; }
  void SetConstAttenuation(float Value);
  float LinearAttenuation() const { return FLinearAttenuation; }
  void SetLinearAttenuation(float Value);
  float QuadraticAttenuation() const { return FQuadraticAttenuation; }
  void SetQuadraticAttenuation(float Value);
  bool Shining() const { return FShining; }
  void SetShining(bool Value);
  TGLColor* Ambient() const { return FAmbient.get(); }
  void SetAmbient(const TGLColor* Value);
  TGLColor* Diffuse() const { return FDiffuse.get(); }
  void SetDiffuse(const TGLColor* Value);
  TGLColor* Specular() const { return FSpecular.get(); }
  void SetSpecular(const TGLColor* Value);
  TLightStyle LightStyle() const { return FLightStyle; }
  void SetLightStyle(TLightStyle Value);

  // The values sent to OpenGL, by address.
  float* SpotExponentAddress() { return &FSpotExponent; }
  float* SpotCutOffAddress() { return &FSpotCutOff; }
  float* ConstAttenuationAddress() { return &FConstAttenuation; }
  float* LinearAttenuationAddress() { return &FLinearAttenuation; }
  float* QuadraticAttenuationAddress() { return &FQuadraticAttenuation; }

  void CoordinateChanged(TGLCustomCoordinates* Sender) override;
  uint32_t GetListHandle(TRenderContextInfo&) override { return 0; }
  bool RayIntersect(const TVector4f&, const TVector4f&, TVector4f* = nullptr, TVector4f* = nullptr) override {
    return false;
  }
  std::unique_ptr<TGLSilhouette> BuildSilhouette(const TGLSilhouetteRequest&) override { return nullptr; }
  void RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) override;

private:
  GLenum FLightID = 0;
  std::unique_ptr<TGLCoordinates3> FSpotDirection;
  float FSpotExponent = 0;
  float FSpotCutOff = 180;
  float FConstAttenuation = 1;
  float FLinearAttenuation = 0;
  float FQuadraticAttenuation = 0;
  bool FShining = true;
  std::unique_ptr<TGLColor> FAmbient, FDiffuse, FSpecular;
  TLightStyle FLightStyle = lsSpot;
  // The scenes whose light slots hold this light; a freed light leaves them all.
  friend class TGLScene;
  TLinks<TGLLightSource, TGLScene> FSlotScenes{this};
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TLightStyle, "lsSpot", "lsOmni", "lsParallel")
