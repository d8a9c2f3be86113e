// Fog parameters of a render buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/base/color.h"
#include "engine3d/base/notification_bases.h"

namespace engine3d {

// fmLinear blends between FogStart and FogEnd; the other two use the fog colour's alpha as
// density.
enum class TFogMode : uint8_t { fmLinear, fmExp, fmExp2 };
using enum TFogMode;
// Takes effect only where the driver offers NV_fog_distance.
enum class TFogDistance : uint8_t { fdDefault, fdEyeRadial, fdEyePlane };
using enum TFogDistance;

class TGLSceneBuffer;

class TGLFogEnvironment : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TGLFogEnvironment, TGLUpdateAbleObject)
public:
  // Without an owner the object can still hold and copy settings, but ApplyFog does nothing.
  explicit TGLFogEnvironment(platform::TPersistent* AOwner = nullptr);
  ~TGLFogEnvironment() override;

  // The colour stays owned by this object and must not be freed by the caller.
  TGLColor* FogColor() const { return FFogColor.get(); }
  void SetFogColor(const TGLColor* Value);
  float FogStart() const { return FFogStart; }
  void SetFogStart(float Value);
  float FogEnd() const { return FFogEnd; }
  void SetFogEnd(float Value);
  TFogMode FogMode() const { return FFogMode; }
  void SetFogMode(TFogMode Value);
  TFogDistance FogDistance() const { return FFogDistance; }
  void SetFogDistance(TFogDistance Value);

  void Assign(const platform::TPersistent* Source) override;
  // True while colour, range, mode and distance all equal their initial values.
  bool IsAtDefaultValues() const;
  // Sends the fog parameters, activating the owning buffer's context when it is not active.
  void ApplyFog();

private:
  std::unique_ptr<TGLColor> FFogColor;
  // Eye distances for linear fog: with 10 and 1000, fog begins at 10 and is complete at 1000.
  float FFogStart = 10;
  float FFogEnd = 1000;
  TFogMode FFogMode = fmLinear;
  TFogDistance FFogDistance = fdDefault;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TFogMode, "fmLinear", "fmExp", "fmExp2")
PLATFORM_ENUM_INFO(engine3d::TFogDistance, "fdDefault", "fdEyeRadial", "fdEyePlane")
