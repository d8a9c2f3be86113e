// The sphere: optionally cut to a band of latitudes and a range of longitudes and closed
// with caps. Angles are in degrees.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/objects/quadrics.h"

namespace engine3d {

enum class TCapType : uint8_t { ctNone, ctCenter, ctFlat };
using enum TCapType;

using TAngleLimit1 = int8_t;    // -90..90
using TAngleLimit2 = uint16_t;  // 0..360

class TGLSphere : public TGLQuadricObject {
  PLATFORM_CLASS(TGLSphere, TGLQuadricObject)
public:
  explicit TGLSphere(platform::TComponent* AOwner);

  void Assign(const platform::TPersistent* Source) override;
  TVector4f HalfExtents() override;
  void BuildGeometry(TRenderContextInfo& rci) override;
  int64_t GeneratedVertexCount() const override;
  bool RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint = nullptr,
                    TVector4f* IntersectNormal = nullptr) override;
  std::unique_ptr<TGLSilhouette> BuildSilhouette(const TGLSilhouetteRequest& Request) override;

  float Radius() const { return FRadius; }
  void SetRadius(float V);
  int32_t Slices() const { return FSlices; }
  void SetSlices(int32_t V);
  int32_t Stacks() const { return FStacks; }
  void SetStacks(int32_t V);
  TAngleLimit1 Top() const { return FTop; }
  void SetTop(TAngleLimit1 V);
  TAngleLimit1 Bottom() const { return FBottom; }
  void SetBottom(TAngleLimit1 V);
  TAngleLimit2 Start() const { return FStart; }
  // Raises an assertion error when above Stop; nothing is stored then.
  void SetStart(TAngleLimit2 V);
  TAngleLimit2 Stop() const { return FStop; }
  // Raises an assertion error when below Start; nothing is stored then.
  void SetStop(TAngleLimit2 V);
  TCapType TopCap() const { return FTopCap; }
  void SetTopCap(TCapType V);
  TCapType BottomCap() const { return FBottomCap; }
  void SetBottomCap(TCapType V);

private:
  float FRadius = 0.5f;
  int32_t FSlices = 16;
  int32_t FStacks = 16;
  TAngleLimit1 FTop = 90;
  TAngleLimit1 FBottom = -90;
  TAngleLimit2 FStart = 0;
  TAngleLimit2 FStop = 360;
  TCapType FTopCap = ctNone;
  TCapType FBottomCap = ctNone;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TCapType, "ctNone", "ctCenter", "ctFlat")
