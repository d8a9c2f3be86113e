// The dummy cube: an invisible grouping node, optionally drawn as a wire cube, that can
// compile its whole subtree into one display list; and the wire-frame drawing helpers.
#pragma once

#include <memory>

#include "engine3d/base/color.h"
#include "engine3d/material/custom_scene_objects.h"
#include "platform/rtl/events.h"

namespace engine3d {

class TGLListHandle;

// False: neither the cube nor its children are drawn in this pass.
using TGLVisibilityDeterminationEvent = platform::TEvent<bool(platform::TObject* Sender, TRenderContextInfo& rci)>;

class TGLDummyCube : public TGLCameraInvariantObject {
  PLATFORM_CLASS(TGLDummyCube, TGLCameraInvariantObject)
public:
  explicit TGLDummyCube(platform::TComponent* AOwner);
  ~TGLDummyCube() override;

  void Assign(const platform::TPersistent* Source) override;
  TVector4f BarycenterPosition() override;
  TVector4f HalfExtents() override;
  bool RayIntersect(const TVector4f&, const TVector4f&, TVector4f* = nullptr, TVector4f* = nullptr) override {
    return false;
  }
  void BuildGeometry(TRenderContextInfo& rci) override;
  void RenderSelf(TRenderContextInfo& rci, bool ARenderSelf, bool ARenderChildren) override;
  void StructureChanged() override;

  float CubeSize() const { return FCubeSize; }
  void SetCubeSize(float V);
  TGLColor* EdgeColor() const { return FEdgeColor.get(); }
  void SetEdgeColor(const TGLColor* V);
  bool VisibleAtRunTime() const { return FVisibleAtRunTime; }
  void SetVisibleAtRunTime(bool V);
  bool Amalgamate() const { return FAmalgamate; }
  void SetAmalgamate(bool V);
  TGLVisibilityDeterminationEvent OnVisibilityDetermination;

private:
  float FCubeSize = 1;
  std::unique_ptr<TGLColor> FEdgeColor;
  bool FVisibleAtRunTime = false;
  bool FAmalgamate = false;
  std::unique_ptr<TGLListHandle> FGroupList;
};

// Twelve edges of a cube of the given size around the origin, unlit in the given colour.
void DrawWireCube(TRenderContextInfo& rci, bool Stippled, const TColorVector& Color, float Size);
// Twelve pentagons as triangle fans.
void DrawDodecahedron();

}  // namespace engine3d
