// The cube: a solid box whose six faces can be switched on and off.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/material/custom_scene_objects.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"

namespace engine3d {

// The registration at the end of this header lists the names in the order of these enumerators, so
// a new face has to be added to both lists, and to cAllCubeParts if cubes should show it by
// default.
enum class TCubePart : uint8_t { cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight };
using enum TCubePart;
using TCubeParts = platform::TSet<TCubePart>;

enum class TNormalDirection : uint8_t { ndInside, ndOutside };
using enum TNormalDirection;

// Starting value of FParts, so a new cube has its six faces switched on.
inline constexpr TCubeParts cAllCubeParts{cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight};

class TGLCube : public TGLSceneObject {
  PLATFORM_CLASS(TGLCube, TGLSceneObject)
public:
  explicit TGLCube(platform::TComponent* AOwner);

  void Assign(const platform::TPersistent* Source) override;
  TVector4f HalfExtents() override;
  void BuildGeometry(TRenderContextInfo& rci) override;
  // Both result pointers default to null, so a caller can ask just whether the ray hits.
  bool RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint = nullptr,
                    TVector4f* IntersectNormal = nullptr) override;
  std::unique_ptr<TGLSilhouette> BuildSilhouette(const TGLSilhouetteRequest& Request) override;

  float CubeWidth() const { return FCubeSize.X; }
  void SetCubeWidth(float V);
  float CubeHeight() const { return FCubeSize.Y; }
  void SetCubeHeight(float V);
  float CubeDepth() const { return FCubeSize.Z; }
  void SetCubeDepth(float V);
  // Returns a copy of the set; changing it leaves the cube as it was until SetParts is called.
  TCubeParts Parts() const { return FParts; }
  void SetParts(TCubeParts V);
  TNormalDirection NormalDirection() const { return FNormalDirection; }
  void SetNormalDirection(TNormalDirection V);

  // The form's binary property "CubeSize": width, height and depth as little-endian singles,
  // stored only when one of them is not 1. A short read raises and changes nothing.
  static constexpr const char* cCubeSizePropertyName = "CubeSize";
  // Exact comparison with 1. A cube of 1 x 1 x 2 counts as stored because of its depth alone, and
  // the record then holds its three sizes, 12 bytes in total.
  bool CubeSizeStored() const { return FCubeSize.X != 1 || FCubeSize.Y != 1 || FCubeSize.Z != 1; }
  void DefineProperties(platform::TFiler& Filer) override;
  void ReadCubeSize(platform::TStream& Stream);
  void WriteCubeSize(platform::TStream& Stream) const;

private:
  // X is the width, Y the height and Z the depth, as the accessors above read them.
  TVector3f FCubeSize{1, 1, 1};
  TCubeParts FParts = cAllCubeParts;
  TNormalDirection FNormalDirection = ndOutside;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TCubePart, "cpTop", "cpBottom", "cpFront", "cpBack", "cpLeft", "cpRight")
PLATFORM_ENUM_INFO(engine3d::TNormalDirection, "ndInside", "ndOutside")
