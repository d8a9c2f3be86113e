// Two flat objects: the sprite, a rectangle that always faces the viewer, and the plane,
// a rectangle in the object's XY plane with texture tiling.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/material/custom_scene_objects.h"

namespace engine3d {

// Its orientation comes from the matrix current in BuildGeometry, not from stored state; the
// fields hold just size, turn, opacity and mirroring.
class TGLSprite : public TGLSceneObject {
  PLATFORM_CLASS(TGLSprite, TGLSceneObject)
public:
  explicit TGLSprite(platform::TComponent* AOwner);

  void Assign(const platform::TPersistent* Source) override;
  TVector4f HalfExtents() override;
  void BuildGeometry(TRenderContextInfo& rci) override;

  float Width() const { return FWidth; }
  void SetWidth(float V);
  float Height() const { return FHeight; }
  void SetHeight(float V);
  // Degrees about the viewing axis.
  float Rotation() const { return FRotation; }
  void SetRotation(float V);
  float AlphaChannel() const { return FAlphaChannel; }
  // Clamped to 0..1.
  void SetAlphaChannel(float V);
  bool MirrorU() const { return FMirrorU; }
  void SetMirrorU(bool V);
  bool MirrorV() const { return FMirrorV; }
  void SetMirrorV(bool V);

private:
  float FWidth = 1;
  float FHeight = 1;
  float FRotation = 0;
  // Kept within 0..1 by the setter; at 1 BuildGeometry leaves the material's alpha untouched.
  float FAlphaChannel = 1;
  bool FMirrorU = false;
  bool FMirrorV = false;
};

// The two flags are independent: the first chooses one quad over a grid, the second lets tiles and
// offsets shape the texture span.
enum class TPlaneStyle : uint8_t { psSingleQuad, psTileTexture };
using TPlaneStyles = platform::TSet<TPlaneStyle>;

// The rectangle is centred on the local origin and its front looks along +Z.
class TGLPlane : public TGLSceneObject {
  PLATFORM_CLASS(TGLPlane, TGLSceneObject)
public:
  explicit TGLPlane(platform::TComponent* AOwner);

  void Assign(const platform::TPersistent* Source) override;
  TVector4f HalfExtents() override;
  int64_t GeneratedVertexCount() const override;
  void BuildGeometry(TRenderContextInfo& rci) override;
  // Hits from either side count, edges included. The outputs are optional and are written on a hit
  // alone.
  bool RayIntersect(const TVector4f& RayStart, const TVector4f& RayVector, TVector4f* IntersectPoint = nullptr,
                    TVector4f* IntersectNormal = nullptr) override;
  std::unique_ptr<TGLSilhouette> BuildSilhouette(const TGLSilhouetteRequest& Request) override;

  float XOffset() const { return FXOffset; }
  void SetXOffset(float V);
  float YOffset() const { return FYOffset; }
  void SetYOffset(float V);
  float XScope() const { return FXScope; }
  // At most 1.
  void SetXScope(float V);
  float YScope() const { return FYScope; }
  // At most 1, like XScope; the limit is applied when the value is stored.
  void SetYScope(float V);
  float Width() const { return FWidth; }
  void SetWidth(float V);
  float Height() const { return FHeight; }
  void SetHeight(float V);
  uint32_t XTiles() const { return FXTiles; }
  // Limited to cMaxObjectDivisions, which also keeps the value within the signed range
  // BuildGeometry casts it to.
  void SetXTiles(uint32_t V);
  uint32_t YTiles() const { return FYTiles; }
  void SetYTiles(uint32_t V);
  TPlaneStyles Style() const { return FStyle; }
  void SetStyle(TPlaneStyles V);

private:
  float FXOffset = 0, FYOffset = 0;
  float FXScope = 1, FYScope = 1;
  float FWidth = 1, FHeight = 1;
  // These set both the grid's cells and, with psTileTexture, the texture repeats, so they matter
  // for a single quad too.
  uint32_t FXTiles = 1, FYTiles = 1;
  TPlaneStyles FStyle{TPlaneStyle::psSingleQuad, TPlaneStyle::psTileTexture};
};

}  // namespace engine3d

// The names stand in the order of the enumerators.
PLATFORM_ENUM_INFO(engine3d::TPlaneStyle, "psSingleQuad", "psTileTexture")
