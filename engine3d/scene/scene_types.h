// Small types shared by the scene graph: render-order and culling modes, object styles.
#pragma once

#include <cstdint>

#include "platform/rtl/classes.h"

namespace engine3d {

// Child render order. osInherited takes the parent's (or the scene's) mode.
enum class TGLObjectsSorting : uint8_t {
  osInherited,
  osNone,
  osRenderFarthestFirst,
  osRenderBlendedLast,
  osRenderNearestFirst
};
using enum TGLObjectsSorting;

enum class TGLVisibilityCulling : uint8_t { vcInherited, vcNone, vcObjectBased, vcHierarchical };
using enum TGLVisibilityCulling;

// Object style bits: how the render traversal treats an object.
enum class TGLObjectStyle : uint8_t {
  RenderWithoutList,       // BuildGeometry every frame instead of a display list
  ResetsStateAfterRender,  // the state cache forgets polygon modes, material colours, textures, winding
  IgnoresDepthTest,        // depth testing is off around the object's own drawing
  NeverCulled,
  NeverCulledObjectBased
};
using TGLObjectStyles = platform::TSet<TGLObjectStyle>;

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGLObjectsSorting, "osInherited", "osNone", "osRenderFarthestFirst",
                   "osRenderBlendedLast", "osRenderNearestFirst")
PLATFORM_ENUM_INFO(engine3d::TGLVisibilityCulling, "vcInherited", "vcNone", "vcObjectBased", "vcHierarchical")
